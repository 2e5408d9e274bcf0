// Game-login threads, counted while pending and while they run. A thread leaves its count as the
// very last thing it does, so a wait for all of them ends only when none touches anything more.
#include "server/GameSessions.h"

#include <thread>

namespace {

// The address of the login the calling thread serves while that login is pending.
struct PendingLogin {
    bool pending = false;
    uint32_t address = 0;
};
thread_local PendingLogin currentLogin;

}  // namespace

bool GameSessions::start(uint32_t address, std::function<void()> serve)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t& ofAddress = pendingByAddress[address];
        if (refusing || ofAddress >= limits.pendingPerAddress || pending >= limits.pendingInAll) {
            if (ofAddress == 0) pendingByAddress.erase(address);
            return false;
        }
        ++ofAddress;
        ++pending;
        ++running;
    }
    try {
        std::thread([this, address, serve = std::move(serve)] { run(address, serve); }).detach();
    } catch (...) {
        // No thread to be had: the login is not served, and counts no more.
        std::lock_guard<std::mutex> lock(mutex);
        endPending(address);
        --running;
        allEnded.notify_all();
        return false;
    }
    return true;
}

void GameSessions::run(uint32_t address, const std::function<void()>& serve)
{
    currentLogin = {true, address};
    try {
        serve();
    } catch (...) {
        // Whatever failed ends this session only.
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (currentLogin.pending) endPending(address);
    currentLogin.pending = false;
    --running;
    allEnded.notify_all();
}

void GameSessions::entered()
{
    if (!currentLogin.pending) return;
    std::lock_guard<std::mutex> lock(mutex);
    endPending(currentLogin.address);
    currentLogin.pending = false;
}

void GameSessions::endPending(uint32_t address)
{
    const auto found = pendingByAddress.find(address);
    if (found != pendingByAddress.end() && --found->second == 0) pendingByAddress.erase(found);
    --pending;
}

void GameSessions::refuseNew()
{
    std::lock_guard<std::mutex> lock(mutex);
    refusing = true;
}

bool GameSessions::closing() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return refusing;
}

void GameSessions::waitForAll()
{
    std::unique_lock<std::mutex> lock(mutex);
    allEnded.wait(lock, [this] { return running == 0; });
}

size_t GameSessions::pendingCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pending;
}

size_t GameSessions::runningCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return running;
}
