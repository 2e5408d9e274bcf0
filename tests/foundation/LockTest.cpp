// Locks and the auto-reset signal: timed and endless waits, the lock left during a wait and held
// again after it, the start-up stopwatch and the clocks.
#include "foundation/Lock.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/Time.h"

TEST(Signal, PastDeadlineTimesOutAtOnceUnlessAlreadySet)
{
    Lock lock;
    Signal signal;
    ScopedLock held(lock);
    EXPECT_EQ(waitForSignalUntil(signal, lock, monotonicMillis() - 1000), SIGNAL_WAIT_TIMEOUT);
    signal.set();
    EXPECT_EQ(waitForSignalUntil(signal, lock, monotonicMillis() - 1000), SIGNAL_WAIT_OK);
    // Auto-reset: the signal was used up by the wait above.
    EXPECT_EQ(waitForSignalUntil(signal, lock, monotonicMillis()), SIGNAL_WAIT_TIMEOUT);
}

TEST(Signal, SetWhileNobodyWaitsEndsTheNextWaitOnlyAndIsUsedUpByIt)
{
    Lock lock;
    Signal signal;
    signal.set();
    signal.set();  // still one: a second set adds nothing
    ScopedLock held(lock);
    EXPECT_EQ(waitForSignal(signal, lock), SIGNAL_WAIT_FOREVER_DONE);
    EXPECT_EQ(waitForSignalUntil(signal, lock, monotonicMillis() - 1000), SIGNAL_WAIT_TIMEOUT);
}

TEST(SignalConcurrency, WaiterLeavesTheLockWhileWaitingAndHoldsItAgainAfter)
{
    // Every step waits for the state the one before it made, so no order of the two threads
    // lets the test pass without the wait leaving the lock and taking it again.
    Lock lock;
    Signal signal;
    std::atomic<bool> holding{false};
    std::atomic<bool> resumed{false};
    std::atomic<bool> checked{false};
    std::thread waiter([&] {
        ScopedLock held(lock);
        holding = true;
        EXPECT_EQ(waitForSignalUntil(signal, lock, monotonicMillis() + 60000), SIGNAL_WAIT_OK);
        resumed = true;
        while (!checked) sleepMillis(1);
    });
    while (!holding) sleepMillis(1);
    // The waiter took the lock and gives it up only inside the wait: taking it here proves that.
    while (!lock.try_lock()) sleepMillis(1);
    signal.set();
    EXPECT_FALSE(resumed);  // the wait cannot end before the lock is free again
    lock.unlock();
    while (!resumed) sleepMillis(1);
    EXPECT_FALSE(lock.try_lock());  // held by the waiter again
    checked = true;
    waiter.join();
    ASSERT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(Stopwatch, AlternatesBetweenStartAndElapsed)
{
    EXPECT_EQ(stopwatch(), 0.0);
    sleepMillis(20);
    const double elapsed = stopwatch();
    EXPECT_GT(elapsed, 0.0);
    EXPECT_LT(elapsed, 60.0);
    EXPECT_EQ(stopwatch(), 0.0);
    stopwatch();
}

TEST(Clock, WallClockIsEpochMilliseconds)
{
    const int64_t now = currentTimeMillis();
    EXPECT_GT(now, int64_t(1700000000) * 1000);  // after 2023
    const int64_t a = monotonicMillis();
    sleepMillis(5);
    EXPECT_GE(monotonicMillis() - a, 4);
}
