// The guild members' operations, the registry's look-ups and changes by player name, and the
// guilds.xml reader and writer. Names, ranks and nicks are Latin-1 in the game and UTF-8 in the
// file, as every free text of the server's files.
#include "game/Guilds.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/XmlFile.h"

namespace {

// A refused change is told on the error stream, where a script's author looks, and answered
// false; the script carries on.
bool refused(const char* failure)
{
    consoleErr.line(failure);
    return false;
}

}  // namespace

// Appends without looking for the name, so a caller that needs it unique checks first, as
// setMemberInfo does. Of two entries with one name, only the first is reached by the operations by
// name.
void Guild::addMember(const std::string& playerName, int32_t status, const std::string& rank, const std::string& nick)
{
    members.push_back({status, playerName, rank, nick});
}

// The one place where members are matched by name; without a match it gives members.end(). The
// iterator holds only until the list next changes.
std::vector<GuildMember>::const_iterator Guild::firstNamed(const std::string& playerName) const
{
    return std::find_if(members.begin(), members.end(),
                        [&playerName](const GuildMember& m) { return m.name == playerName; });
}

const GuildMember* Guild::findMember(const std::string& playerName) const
{
    const auto found = firstNamed(playerName);
    return found != members.end() ? &*found : nullptr;
}

// The cast only takes back the const that findMember adds: this method is not const itself, so the
// guild may be changed. The pointer must not be kept across addMember or removeMember, which can
// move the entries.
GuildMember* Guild::member(const std::string& playerName)
{
    return const_cast<GuildMember*>(findMember(playerName));
}

// A member stored with status 0 gives the same answer as a name that is not listed. GetGuildNameOf
// and GetGuildStatusOf rely on that to go on to the next guild.
int32_t Guild::getMemberStatus(const std::string& playerName) const
{
    const GuildMember* found = findMember(playerName);
    return found ? found->status : 0;
}

bool Guild::setMemberStatus(const std::string& playerName, int32_t status)
{
    GuildMember* found = member(playerName);
    if (found) found->status = status;
    return found != nullptr;
}

void Guild::setMemberInfo(const std::string& playerName, int32_t status, const std::string& rank)
{
    if (GuildMember* found = member(playerName)) {
        found->status = status;
        found->rank = rank;
        // Returning here keeps the nick and prevents a second entry for the same name.
        return;
    }
    addMember(playerName, status, rank, "");
}

// The members behind the removed one move up and keep their order. If the name stands in the list
// again, that later entry answers from then on.
bool Guild::removeMember(const std::string& playerName)
{
    const auto found = firstNamed(playerName);
    if (found == members.end()) return false;
    members.erase(found);
    return true;
}

bool Guild::setMemberNick(const std::string& playerName, const std::string& nick)
{
    GuildMember* found = member(playerName);
    if (found) found->nick = nick;
    return found != nullptr;
}

// A listed member with status 0 counts as found here, unlike in the look-ups by player name. The
// answer tells RefreshPlayerGuildInfo whether to try the next guild.
bool Guild::pushInfoToPlayer(Player* player) const
{
    const GuildMember* found = findMember(player->getName());
    if (!found) return false;
    player->setGuildInfo(found->status, id, name, found->rank, found->nick);
    return true;
}

void Guild::saveMembers(xmlNodePtr guildElement) const
{
    for (const GuildMember& m : members) {
        xmlNodePtr element = xmlNewChild(guildElement, nullptr, BAD_CAST "member", nullptr);
        writeXmlAttribute(element, "status", std::to_string(m.status));
        writeXmlText(element, "name", m.name);
        writeXmlText(element, "rank", m.rank);
        writeXmlText(element, "nick", m.nick);
    }
}

std::string Guilds::filePath()
{
    return serverConfig.read(configkey::datadir) + "guilds.xml";
}

bool Guilds::Load()
{
    return Load(filePath());
}

// Guilds are appended to those already held and nothing is cleared, so this is for an empty
// registry. Both false answers come before the first guild is added and leave the registry as it
// was.
bool Guilds::Load(const std::string& path)
{
    std::lock_guard<Lock> guard(xmlFileLock());
    const XmlDocument doc = readXmlFile(path);
    if (!doc) return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!isXmlElement(root, "guilds")) return false;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "guild")) continue;
        const std::optional<std::string> guildName = readXmlText(node, "name");
        if (!guildName) continue;  // a guild nobody could name is no guild
        // The guild is added before its members are read, so it exists even when every member
        // element is skipped. Ids follow the order in the file: in a fresh registry the first
        // named guild gets 16, the next 17.
        Guild* guild = addGuild(*guildName);
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (!isXmlElement(child, "member")) continue;
            const std::optional<int32_t> status = readXmlNumber(child, "status");
            const std::optional<std::string> name = readXmlText(child, "name");
            const std::optional<std::string> rank = readXmlText(child, "rank");
            // These test whether a value was read, not what it is: a status of 0 or an empty rank
            // still makes a member.
            if (!status || !name || !rank) continue;
            std::optional<std::string> nick = readXmlText(child, "nick");
            if (!nick) nick = readXmlText(child, "title");  // the older name of the nick
            guild->addMember(*name, *status, *rank, nick.value_or(""));
        }
    }
    return true;
}

bool Guilds::Save()
{
    return Save(filePath());
}

// The lock that takeImage holds is released when it returns, before the write begins. Without an
// image nothing is written.
bool Guilds::Save(const std::string& path)
{
    const std::optional<FileImage> image = takeImage(path);
    return image && writeFileImage(*image);
}

std::optional<FileImage> Guilds::takeImage() const
{
    return takeImage(filePath());
}

// Guilds and members are written in list order. Look-ups take the first match, so the order has to
// survive a restart for them to give the same answers. Guild ids are left out, as a load hands out
// new ones.
std::optional<FileImage> Guilds::takeImage(const std::string& path) const
{
    std::lock_guard<Lock> guard(xmlFileLock());
    const XmlDocument doc = newXmlDocument("guilds");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    for (const auto& guild : guilds) {
        xmlNodePtr element = xmlNewChild(root, nullptr, BAD_CAST "guild", nullptr);
        writeXmlText(element, "name", guild->getName());
        guild->saveMembers(element);
    }
    return takeXmlFileImage(doc.get(), path, "Failed to save " + path);
}

// The counter only goes up, so a deleted guild's id is not given out again in the same run: after
// 16 and 17, deleting 17 makes the next guild 18. Names are not checked here; CreateGuild does
// that first. The pointer stays good while other guilds come and go, until this guild is erased.
Guild* Guilds::addGuild(const std::string& guildName)
{
    guilds.push_back(std::make_unique<Guild>(nextGuildId++, guildName));
    return guilds.back().get();
}

Guild* Guilds::findGuild(const std::string& guildName) const
{
    for (const auto& guild : guilds)
        if (guild->getName() == guildName) return guild.get();
    return nullptr;
}

// Any entry counts here, even one with status 0. With status 0 in the first guild and 2 in the
// second, GetGuildStatusOf answers 2, while the changes by player name act on the entry in the
// first.
Guild* Guilds::guildListing(const std::string& playerName) const
{
    for (const auto& guild : guilds)
        if (guild->findMember(playerName)) return guild.get();
    return nullptr;
}

bool Guilds::CreateGuild(const std::string& guildName)
{
    // A name already taken is answered without a line on the error stream, unlike the refusals
    // below.
    if (findGuild(guildName)) return false;
    addGuild(guildName);
    return true;
}

bool Guilds::DeleteGuild(const std::string& guildName)
{
    const auto found = std::find_if(guilds.begin(), guilds.end(),
                                    [&guildName](const auto& guild) { return guild->getName() == guildName; });
    if (found == guilds.end()) return refused("Guilds: DeleteGuild: guild not found");
    // The list owns the guild, so this destroys it with its members, and pointers to it end here.
    // Online players are not touched; RefreshPlayerGuildInfo brings their data up to date.
    guilds.erase(found);
    return true;
}

std::string Guilds::GetGuildNameOf(const std::string& playerName) const
{
    for (const auto& guild : guilds)
        if (guild->getMemberStatus(playerName) != 0) return guild->getName();
    return "";
}

int32_t Guilds::GetGuildStatusOf(const std::string& playerName) const
{
    for (const auto& guild : guilds)
        if (const int32_t status = guild->getMemberStatus(playerName)) return status;
    return 0;
}

bool Guilds::SetGuildStatus(const std::string& playerName, int32_t status)
{
    Guild* guild = guildListing(playerName);
    if (!guild) return refused("Guilds: SetGuildStatus: player does not belong to any guild");
    // The guild was picked because it lists the player, so the member is found and the answer is
    // true.
    return guild->setMemberStatus(playerName, status);
}

// An entry in another guild is left alone. A player may then be listed in two, and the earlier
// guild in the list goes first in the look-ups.
bool Guilds::SetGuildInfo(const std::string& playerName, int32_t status, const std::string& rank,
                          const std::string& guildName)
{
    Guild* guild = findGuild(guildName);
    if (!guild) return refused("Guilds: SetGuildInfo: guild not found");
    guild->setMemberInfo(playerName, status, rank);
    return true;
}

bool Guilds::ClearGuildInfo(const std::string& playerName)
{
    Guild* guild = guildListing(playerName);
    if (!guild) return refused("Guilds: ClearGuildInfo: player does not belong to any guild");
    // Only one entry goes. If a later guild lists the player too, that membership is the one found
    // next.
    return guild->removeMember(playerName);
}

bool Guilds::SetGuildTitle(const std::string& playerName, const std::string& nick)
{
    Guild* guild = guildListing(playerName);
    if (!guild) return refused("Guilds: SetGuildTitle: player does not belong to any guild");
    return guild->setMemberNick(playerName, nick);
}

void Guilds::RefreshPlayerGuildInfo(Player* player) const
{
    for (const auto& guild : guilds)
        if (guild->pushInfoToPlayer(player)) return;
    // Overwrites what the player still carries from a guild that was deleted or that dropped it.
    player->setGuildInfo(0, 0, "", "", "");
}
