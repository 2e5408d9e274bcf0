// The waiting list of accounts that try to enter a full world. Each entry keeps its place while
// its account goes on retrying; entries age from active to dead and then leave. The list is kept
// in queue.xml across restarts. It has no lock: every use runs under the game lock.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FileImage.h"

struct LoginQueueEntry {
    enum State : int32_t { LOGGED = 0, ACTIVE = 1, DEAD = 2 };

    int32_t account = 0;
    int64_t lastTry = 0;    // wall-clock seconds
    int32_t state = ACTIVE;
};

class LoginQueue {
public:
    static constexpr int64_t ACTIVE_TIMEOUT = 60;   // s without a retry before an entry is dead
    static constexpr int64_t LOGGED_TIMEOUT = 30;   // s an admitted entry keeps its place
    static constexpr int64_t DEAD_TIMEOUT = 900;    // s a dead entry stays

    // The clock gives wall-clock seconds; tests pass their own.
    explicit LoginQueue(std::function<int64_t()> clock = {});

    // The admission test: ages the list, refreshes the account's entry and admits it when the
    // players online plus its effective place stay within the limit. `place` (may be null)
    // receives its place counted from 1.
    bool login(int32_t account, int32_t playersOnline, int32_t playerLimit, int32_t* place = nullptr);
    // The account's first entry, or null. Place counts every entry from the front; the effective
    // place leaves out the dead ones met on the way. Both receive -1 without an entry.
    LoginQueueEntry* findAccount(int32_t account, int32_t* place = nullptr, int32_t* effectivePlace = nullptr);
    void addOrRefresh(int32_t account);
    void removeDeadEntries();

    // <datadir>queue.xml
    static std::string filePath();
    // False when the file is missing, malformed or not rooted in "queue".
    bool load();
    bool load(const std::string& path);
    // Writes an entry in state "0" for each online player's account (in ascending creature id
    // order, as the caller lists them), then the queue. A failed write prints "Failed to save ".
    bool save(const std::vector<int32_t>& onlineAccounts);
    bool save(const std::vector<int32_t>& onlineAccounts, const std::string& path);
    // The same file, taken for a write later (a server save writes it outside the game lock);
    // nothing, with the same line printed, when it cannot be made.
    std::optional<FileImage> takeImage(const std::vector<int32_t>& onlineAccounts);
    std::optional<FileImage> takeImage(const std::vector<int32_t>& onlineAccounts, const std::string& path);

    int32_t size() const { return int32_t(entries.size()); }
    const std::list<LoginQueueEntry>& getEntries() const { return entries; }
    void show() const;

private:
    int64_t now() const;

    std::function<int64_t()> clock;
    std::list<LoginQueueEntry> entries;  // in order of arrival
};
