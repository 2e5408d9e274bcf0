// Counters of the status record and the XML and binary status replies.
#include "protocol/Status.h"

#include <libxml/chvalid.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "foundation/XmlFile.h"
#include "protocol/NetworkMessage.h"

// Keeps one process-wide record of player counts behind a mutex and turns it, with texts read from
// the configuration, into an XML or a binary reply. Each counter method takes the mutex for
// itself, and both reply builders go through those getters without holding it. The mutex is not
// recursive, so a builder that locked it before calling a getter would deadlock. The figures in
// one reply are therefore read one after another and may stem from slightly different moments.
Status& Status::instance()
{
    static Status* record = new Status;  // detached connection threads may use it at exit
    return *record;
}

Status::Status() : startTime(uint64_t(currentTimeMillis())) {}

void Status::addPlayer()
{
    std::lock_guard<std::mutex> guard(mutex);
    ++playersOnline;
    // Raised under the same lock as the count, so the peak is never seen below the players online.
    // With 4 online and a peak of 5, one arrival leaves the peak at 5 and the next lifts it to 6.
    if (playersOnline > playerPeak) playerPeak = playersOnline;
}

// Expects one earlier addPlayer for each call, as the count has no floor at zero. The peak stays
// as it is.
void Status::removePlayer()
{
    std::lock_guard<std::mutex> guard(mutex);
    --playersOnline;
}

bool Status::isBelowMaxPlayers() const
{
    std::lock_guard<std::mutex> guard(mutex);
    // With a limit of 100, 99 players give true and 100 give false. Until setMaxPlayers is called
    // the limit is 0.
    return playersOnline < maxPlayers;
}

void Status::setMaxPlayers(int32_t limit)
{
    std::lock_guard<std::mutex> guard(mutex);
    maxPlayers = limit;
}

void Status::setPlayersWaiting(int32_t count)
{
    std::lock_guard<std::mutex> guard(mutex);
    playersWaiting = count;
}

int32_t Status::getPlayersOnline() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return playersOnline;
}

int32_t Status::getMaxPlayers() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return maxPlayers;
}

int32_t Status::getPlayerPeak() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return playerPeak;
}

int32_t Status::getPlayersWaiting() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return playersWaiting;
}

int64_t Status::getUptime() const
{
    // The wall clock may be set back below the start time: that is no time up, not ages of it.
    const uint64_t now = uint64_t(currentTimeMillis());
    // Both times are unsigned, so they are compared before the subtraction, which would otherwise
    // wrap. Part seconds are dropped: 61,999 ms gives 61.
    return now > startTime ? int64_t((now - startTime) / 1000) : 0;
}

namespace {

// The document holds UTF-8, while game texts are single-byte Latin-1: a text that is not valid
// UTF-8 is taken as Latin-1 and converted, or the dump would garble it and break the document.
// Characters that XML cannot hold in any form (most control characters) are left out.
std::string documentText(const std::string& text)
{
    // The choice is made for the whole text: a single invalid byte has all of it converted. A lone
    // Latin-1 E9 becomes C3 A9.
    const std::string utf8 = xmlCheckUTF8(BAD_CAST text.c_str()) ? text : latin1ToUtf8(text);
    std::string kept;
    kept.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        // Goes in as the bytes left and comes back as the length of the character read, so it is
        // set anew each round. For C3 A9 with 5 bytes left it turns from 5 into 2.
        int size = int(utf8.size() - at);
        const int c = xmlGetUTF8Char(BAD_CAST utf8.c_str() + at, &size);
        if (c < 0 || size <= 0) break;  // cannot happen for checked UTF-8
        if (xmlIsCharQ(c)) kept.append(utf8, at, size_t(size));
        at += size_t(size);
    }
    return kept;
}

void setAttribute(xmlNodePtr node, const char* name, const std::string& value)
{
    xmlSetProp(node, BAD_CAST name, BAD_CAST documentText(value).c_str());
}

}  // namespace

std::string Status::buildXmlStatus(int32_t monsterTotal) const
{
    const XmlDocument doc = newXmlDocument("qsqp");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    setAttribute(root, "version", "1.0");

    xmlNodePtr node = xmlNewChild(root, nullptr, BAD_CAST "serverinfo", nullptr);
    setAttribute(node, "uptime", std::to_string(getUptime()));
    // The configuration key's own name becomes the attribute name, so renaming a key changes the
    // reply.
    for (const ConfigText& key :
         {configkey::ip, configkey::servername, configkey::port, configkey::location, configkey::url})
        setAttribute(node, key.name, serverConfig.read(key));
    setAttribute(node, "server", SERVER_NAME);
    setAttribute(node, "version", SERVER_VERSION);

    node = xmlNewChild(root, nullptr, BAD_CAST "owner", nullptr);
    setAttribute(node, "name", serverConfig.read(configkey::ownername));
    setAttribute(node, "email", serverConfig.read(configkey::owneremail));

    node = xmlNewChild(root, nullptr, BAD_CAST "players", nullptr);
    setAttribute(node, "online", std::to_string(getPlayersOnline()));
    setAttribute(node, "max", std::to_string(getMaxPlayers()));
    setAttribute(node, "peak", std::to_string(getPlayerPeak()));
    setAttribute(node, "waiting", std::to_string(getPlayersWaiting()));

    node = xmlNewChild(root, nullptr, BAD_CAST "monsters", nullptr);
    setAttribute(node, "total", std::to_string(monsterTotal));

    node = xmlNewChild(root, nullptr, BAD_CAST "map", nullptr);
    setAttribute(node, "name", mapName);
    setAttribute(node, "author", mapAuthor);
    setAttribute(node, "width", "");
    setAttribute(node, "height", "");

    // Unlike xmlNewChild, this call escapes the content, so an ampersand in the message stays
    // plain text.
    xmlNewTextChild(root, nullptr, BAD_CAST "motd", BAD_CAST documentText(serverConfig.read(configkey::motd)).c_str());

    xmlChar* text = nullptr;
    int size = 0;
    // The dump allocates the buffer, which is freed below once copied. If it yields none, the
    // result is an empty string.
    xmlDocDumpMemory(doc.get(), &text, &size);
    std::string result;
    if (text) result.assign(reinterpret_cast<const char*>(text), size_t(size));
    xmlFree(text);
    return result;
}

bool Status::writeBinaryStatus(NetworkMessage& msg, uint16_t mapWidth, uint16_t mapHeight) const
{
    // The request bytes match this order by index: 1 0 0 1 0 asks for the server and players
    // sections.
    static constexpr uint8_t SECTIONS[5] = {SECTION_SERVER, SECTION_OWNER, SECTION_MISC, SECTION_PLAYERS,
                                            SECTION_MAP};
    bool requested[5];
    for (bool& r : requested) r = msg.getByte() == 1;
    // Tested before the reset, because the same message object carries the request and then the
    // reply.
    const bool complete = !msg.isOverrun();
    msg.reset();
    if (!complete) return false;

    const uint64_t uptime = uint64_t(getUptime());
    for (int i = 0; i < 5; ++i) {
        if (!requested[i]) continue;
        msg.addByte(SECTIONS[i]);
        switch (SECTIONS[i]) {
        case SECTION_SERVER:
            msg.addStringCut(serverConfig.read(configkey::servername));
            msg.addStringCut(serverConfig.read(configkey::ip));
            msg.addStringCut(serverConfig.read(configkey::port));
            break;
        case SECTION_OWNER:
            msg.addStringCut(serverConfig.read(configkey::ownername));
            msg.addStringCut(serverConfig.read(configkey::owneremail));
            break;
        case SECTION_MISC:
            msg.addStringCut(serverConfig.read(configkey::motd));
            msg.addStringCut(serverConfig.read(configkey::location));
            msg.addStringCut(serverConfig.read(configkey::url));
            // The 64-bit uptime goes out as two halves, high one first: 90,000 seconds are sent as
            // 0, then 90,000.
            msg.addU32(uint32_t(uptime >> 32));
            msg.addU32(uint32_t(uptime));
            msg.addString(SERVER_VERSION);
            break;
        case SECTION_PLAYERS:
            msg.addU32(uint32_t(getPlayersOnline()));
            msg.addU32(uint32_t(getMaxPlayers()));
            msg.addU32(uint32_t(getPlayerPeak()));
            break;
        case SECTION_MAP:
            msg.addStringCut(mapName);
            msg.addStringCut(mapAuthor);
            msg.addU16(mapWidth);
            msg.addU16(mapHeight);
            break;
        }
    }
    return true;
}
