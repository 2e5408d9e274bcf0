// Auto-reset signal and the two waits of the event thread.
#include "foundation/Lock.h"

#include <chrono>

#include "foundation/Time.h"

// Wakes a waiting thread through a flag that the wait itself clears, so a set made before the wait
// is not lost, and two sets with no wait between them count as one. The waitForSignal functions
// release the caller's lock while waiting and hold it again on return.
void Signal::set()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        set_ = true;
    }
    cond_.notify_one();
}

bool Signal::waitFor(uint32_t ms)
{
    std::unique_lock<std::mutex> guard(mutex_);
    if (!cond_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return set_; })) return false;
    set_ = false;
    return true;
}

void Signal::wait()
{
    std::unique_lock<std::mutex> guard(mutex_);
    cond_.wait(guard, [this] { return set_; });
    set_ = false;
}

int32_t waitForSignal(Signal& signal, Lock& lock)
{
    lock.unlock();
    signal.wait();
    lock.lock();
    return SIGNAL_WAIT_FOREVER_DONE;
}

int32_t waitForSignalUntil(Signal& signal, Lock& lock, int64_t deadline)
{
    const int64_t left = deadline - monotonicMillis();
    // A passed deadline becomes 0, which still picks up a signal already set.
    const uint32_t ms = left <= 0 ? 0 : left > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(left);
    lock.unlock();
    const bool signalled = signal.waitFor(ms);
    lock.lock();
    return signalled ? SIGNAL_WAIT_OK : SIGNAL_WAIT_TIMEOUT;
}
