// The threads of game logins. Each serves one login and, once its player is in the world, the
// player's whole stay. Until then (the login's second of pause, the password, the load) the login
// is pending, and pending logins are bounded per address and in all, so that no address can make
// threads without bound. Every thread is counted until it ends, so that the process can wait for
// the last one before it lets go of what they use.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class GameSessions {
public:
    struct Limits {
        size_t pendingPerAddress;
        size_t pendingInAll;
    };
    explicit GameSessions(Limits limits) : limits(limits) {}
    GameSessions(const GameSessions&) = delete;
    GameSessions& operator=(const GameSessions&) = delete;

    // Runs serve on a thread of its own as a pending login of the address. False, and nothing
    // runs, when the address or the server holds as many pending logins as the limits allow, or
    // once the sessions are closing.
    bool start(uint32_t address, std::function<void()> serve);
    // Called on a session's thread: its login is no longer pending, its player being in the world.
    void entered();

    // From now on start() refuses and closing() answers true.
    void refuseNew();
    bool closing() const;
    // Returns once every thread started has ended.
    void waitForAll();

    size_t pendingCount() const;
    size_t runningCount() const;

private:
    void run(uint32_t address, const std::function<void()>& serve);
    void endPending(uint32_t address);  // under the mutex

    const Limits limits;
    mutable std::mutex mutex;
    std::condition_variable allEnded;
    std::map<uint32_t, size_t> pendingByAddress;
    size_t pending = 0;
    size_t running = 0;
    bool refusing = false;
};
