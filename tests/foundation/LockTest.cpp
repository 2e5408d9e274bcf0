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

TEST(Signal, SetWhileNobodyWaitsEndsTheNextWait)
{
    Lock lock;
    Signal signal;
    signal.set();
    ScopedLock held(lock);
    EXPECT_EQ(waitForSignal(signal, lock), SIGNAL_WAIT_FOREVER_DONE);
    EXPECT_NE(SIGNAL_WAIT_FOREVER_DONE, SIGNAL_WAIT_TIMEOUT);
}

TEST(SignalConcurrency, WaiterLeavesTheLockWhileWaitingAndHoldsItAgainAfter)
{
    Lock lock;
    Signal signal;
    std::atomic<bool> resumed{false};
    std::atomic<bool> checked{false};
    std::thread waiter([&] {
        ScopedLock held(lock);
        EXPECT_EQ(waitForSignalUntil(signal, lock, monotonicMillis() + 60000), SIGNAL_WAIT_OK);
        resumed = true;
        while (!checked) sleepMillis(1);
    });
    // The waiter sleeps with the lock left, so this thread can take it.
    while (!lock.try_lock()) sleepMillis(1);
    lock.unlock();
    signal.set();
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
