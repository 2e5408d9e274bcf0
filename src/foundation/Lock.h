// The lock and signal primitives threads meet by: recursive locks held for a block, and an
// auto-reset signal with a timed wait, on which the scheduler's event thread sleeps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

using Lock = std::recursive_mutex;

// Holds a lock for the extent of a block. The label names the operation for readers of the code.
class ScopedLock {
public:
    explicit ScopedLock(Lock& lock) : lock_(lock) { lock_.lock(); }
    ScopedLock(Lock& lock, const char* /*label*/) : lock_(lock) { lock_.lock(); }
    ~ScopedLock() { lock_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Lock& lock_;
};

// Auto-reset event: setting it wakes one waiter and clears again; set while nobody waits, it
// stays set and ends the next wait at once.
class Signal {
public:
    void set();
    // Waits at most ms milliseconds; true when the signal ended the wait.
    bool waitFor(uint32_t ms);
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool set_ = false;
};

constexpr int32_t SIGNAL_WAIT_OK = 0;
constexpr int32_t SIGNAL_WAIT_TIMEOUT = 258;
constexpr int32_t SIGNAL_WAIT_FOREVER_DONE = -18193;
static_assert(SIGNAL_WAIT_FOREVER_DONE != SIGNAL_WAIT_TIMEOUT, "a wait without end must never read as timed out");

// The caller holds `lock` exactly once; it is left for the wait and entered again after it.
int32_t waitForSignal(Signal& signal, Lock& lock);
// Deadline in the milliseconds of monotonicMillis(); a past deadline waits 0 ms.
int32_t waitForSignalUntil(Signal& signal, Lock& lock, int64_t deadline);
