// Ageing, admission, and the queue.xml reader and writer of the login queue.
#include "game/LoginQueue.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/XmlFile.h"

LoginQueue::LoginQueue(std::function<int64_t()> clockSource) : clock(std::move(clockSource)) {}

// Wall-clock seconds from the injected clock, or from std::time when the constructor was given an
// empty function. The timeouts are compared with differences of these values, so an injected clock
// must count in seconds too.
int64_t LoginQueue::now() const
{
    return clock ? clock() : int64_t(std::time(nullptr));
}

// One walk from the front yields both places. With entries dead, active, active, a lookup of the
// third gives place 3 and effective place 2. Logged entries still count in both.
LoginQueueEntry* LoginQueue::findAccount(int32_t account, int32_t* place, int32_t* effectivePlace)
{
    int32_t counter = 1;
    int32_t dead = 0;
    for (LoginQueueEntry& entry : entries) {
        // Counted before the account is compared, so a dead entry that is itself the match is left
        // out of its own effective place. login avoids that case by refreshing the entry first.
        if (entry.state == LoginQueueEntry::DEAD) ++dead;
        if (entry.account == account) {
            if (place) *place = counter;
            if (effectivePlace) *effectivePlace = counter - dead;
            return &entry;
        }
        ++counter;
    }
    if (place) *place = -1;
    if (effectivePlace) *effectivePlace = -1;
    return nullptr;
}

// A known account keeps its position in the list even when its entry was dead or logged; only an
// unknown one joins at the back.
void LoginQueue::addOrRefresh(int32_t account)
{
    if (LoginQueueEntry* entry = findAccount(account)) {
        entry->lastTry = now();
        entry->state = LoginQueueEntry::ACTIVE;
        return;
    }
    entries.push_back({account, now(), LoginQueueEntry::ACTIVE});
}

// Moves each entry at most one step per pass. Marking an entry dead leaves lastTry alone, so both
// timeouts run from the last try: tried at 1000, it can turn dead from 1061 and be erased by a
// later pass from 1901.
void LoginQueue::removeDeadEntries()
{
    const int64_t t = now();
    for (auto it = entries.begin(); it != entries.end();) {
        const int64_t idle = t - it->lastTry;
        if (it->state == LoginQueueEntry::ACTIVE && idle > ACTIVE_TIMEOUT) {
            it->state = LoginQueueEntry::DEAD;
        } else if ((it->state == LoginQueueEntry::LOGGED && idle > LOGGED_TIMEOUT) ||
                   (it->state == LoginQueueEntry::DEAD && idle > DEAD_TIMEOUT)) {
            it = entries.erase(it);
            // erase already returned the next entry; stepping again would skip it.
            continue;
        }
        ++it;
    }
}

// Ageing must come before the refresh, or an entry past its time would be revived instead of
// dropped.
bool LoginQueue::login(int32_t account, int32_t playersOnline, int32_t playerLimit, int32_t* place)
{
    removeDeadEntries();
    addOrRefresh(account);
    int32_t counted = 0;
    int32_t effective = 0;
    // Cannot be null here, since addOrRefresh has just found or added the entry.
    LoginQueueEntry* entry = findAccount(account, &counted, &effective);
    if (place) *place = counted;
    // With a limit of 100 and 98 online, effective place 2 is admitted and 3 is refused. The sum
    // is made in 64 bits so that large counts cannot overflow.
    if (int64_t(playerLimit) < int64_t(playersOnline) + effective) return false;
    entry->state = LoginQueueEntry::LOGGED;
    return true;
}

std::string LoginQueue::filePath()
{
    return serverConfig.read(configkey::datadir) + "queue.xml";
}

bool LoginQueue::load()
{
    return load(filePath());
}

// Appends to the entries already held. The file stores no times, so each entry starts with the
// present one, and the time the server was down ages nobody.
bool LoginQueue::load(const std::string& path)
{
    // Declared before the document, so the document is freed while the lock is still held.
    std::lock_guard<Lock> guard(xmlFileLock());
    const XmlDocument doc = readXmlFile(path);
    if (!doc) return false;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    const bool ok = isXmlElement(root, "queue");
    if (ok) {
        const int64_t t = now();
        for (xmlNodePtr node = root->children; node; node = node->next) {
            if (!isXmlElement(node, "entry")) continue;
            const std::optional<std::string> account = readXmlAttribute(node, "account");
            const std::optional<std::string> state = readXmlAttribute(node, "state");
            if (!account || !state) continue;  // an entry without either says nothing usable
            entries.push_back({std::atoi(account->c_str()), t, std::atoi(state->c_str())});
        }
    }
    return ok;
}

bool LoginQueue::save(const std::vector<int32_t>& onlineAccounts)
{
    return save(onlineAccounts, filePath());
}

bool LoginQueue::save(const std::vector<int32_t>& onlineAccounts, const std::string& path)
{
    const std::optional<FileImage> image = takeImage(onlineAccounts, path);
    return image && writeFileImage(*image);
}

std::optional<FileImage> LoginQueue::takeImage(const std::vector<int32_t>& onlineAccounts)
{
    return takeImage(onlineAccounts, filePath());
}

// Ages the live list as well, so entries past their time are not written. The result is only an
// image in memory; writing it is left to the caller.
std::optional<FileImage> LoginQueue::takeImage(const std::vector<int32_t>& onlineAccounts, const std::string& path)
{
    std::lock_guard<Lock> guard(xmlFileLock());
    const XmlDocument doc = newXmlDocument("queue");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    removeDeadEntries();
    auto addEntry = [root](int32_t account, int32_t state) {
        xmlNodePtr node = xmlNewChild(root, nullptr, BAD_CAST "entry", nullptr);
        xmlSetProp(node, BAD_CAST "account", BAD_CAST std::to_string(account).c_str());
        xmlSetProp(node, BAD_CAST "state", BAD_CAST std::to_string(state).c_str());
    };
    // Online accounts come first, so a later load puts them ahead of the waiting ones. An account
    // that is also queued is written twice, and findAccount then meets the logged entry first.
    for (int32_t account : onlineAccounts) addEntry(account, LoginQueueEntry::LOGGED);
    for (const LoginQueueEntry& entry : entries) addEntry(entry.account, entry.state);
    return takeXmlFileImage(doc.get(), path, "Failed to save " + path);
}

void LoginQueue::show() const
{
    std::string text = " --- QUEUE --- (size: " + std::to_string(entries.size()) + ")\n";
    for (const LoginQueueEntry& entry : entries) {
        const char* state = entry.state == LoginQueueEntry::ACTIVE   ? "active"
                            : entry.state == LoginQueueEntry::LOGGED ? "logged"
                                                                     : "dead";
        text += "account: " + std::to_string(entry.account) + ", try: " + std::to_string(entry.lastTry) +
                ", state:" + state + "\n";
    }
    consoleOut.text(text);
}
