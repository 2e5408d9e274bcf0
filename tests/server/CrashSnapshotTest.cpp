// The crash report's calendar arithmetic and its readers of /proc, checked against dates worked
// out by hand and against what the test reads or sets up itself.
#include "server/CrashSnapshot.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(CrashSnapshot, SecondsBecomeTheCalendarDateWeekdayAndTime)
{
    struct Case {
        int64_t seconds;
        CivilTime expected;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 4}},                     // a Thursday
        {951825600, {2000, 2, 29, 12, 0, 0, 2}},            // leap day of a year divisible by 400
        {951868799, {2000, 2, 29, 23, 59, 59, 2}},
        {951868800, {2000, 3, 1, 0, 0, 0, 3}},
        {1700000000, {2023, 11, 14, 22, 13, 20, 2}},
        {4102444799, {2099, 12, 31, 23, 59, 59, 4}},
        {4107542400, {2100, 3, 1, 0, 0, 0, 1}},             // 2100 has no 29 February
        {-1, {1969, 12, 31, 23, 59, 59, 3}},
    };
    for (const Case& c : cases) {
        const CivilTime t = civilTime(c.seconds);
        const CivilTime& e = c.expected;
        EXPECT_EQ(t.year, e.year) << c.seconds;
        EXPECT_EQ(t.month, e.month) << c.seconds;
        EXPECT_EQ(t.day, e.day) << c.seconds;
        EXPECT_EQ(t.hour, e.hour) << c.seconds;
        EXPECT_EQ(t.minute, e.minute) << c.seconds;
        EXPECT_EQ(t.second, e.second) << c.seconds;
        EXPECT_EQ(t.weekday, e.weekday) << c.seconds;
    }
}

TEST(CrashSnapshot, MappingEndIsTheEndOfTheMappingThatHoldsTheAddress)
{
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // Three pages whose middle one differs from its neighbours, so the kernel keeps it apart.
    char* base = static_cast<char*>(mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(mprotect(base + page, page, PROT_READ), 0);
    const uint64_t middle = reinterpret_cast<uint64_t>(base) + page;
    EXPECT_EQ(mappingEnd(middle), middle + page);
    EXPECT_EQ(mappingEnd(middle + page - 1), middle + page);
    EXPECT_EQ(mappingEnd(middle - 1), middle);  // the first page is a mapping of its own
    munmap(base, 3 * page);
    EXPECT_EQ(mappingEnd(middle), 0u);
    EXPECT_EQ(mappingEnd(0), 0u);
}

TEST(CrashSnapshot, MemoryTotalIsTheMachinesAndTheAvailablePartLiesWithinIt)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t total = 0;
    while (meminfo >> key && key != "MemTotal:") meminfo.ignore(1 << 20, '\n');
    meminfo >> total;
    ASSERT_GT(total, 0u);

    MemoryState memory;
    ASSERT_TRUE(readMemoryState(memory));
    EXPECT_EQ(memory.totalKiB, total);
    EXPECT_LE(memory.availableKiB, memory.totalKiB);
    EXPECT_LE(memory.loadPercent(), 100u);
}

TEST(CrashSnapshot, MemoryLoadIsTheShareInUse)
{
    struct Case {
        uint64_t total, available, load;
    };
    const Case cases[] = {{1000, 250, 75}, {1000, 1000, 0}, {1000, 0, 100}, {3, 2, 33}, {0, 0, 0}};
    for (const Case& c : cases) {
        MemoryState memory;
        memory.totalKiB = c.total;
        memory.availableKiB = c.available;
        EXPECT_EQ(memory.loadPercent(), c.load) << c.total << " " << c.available;
    }
}

TEST(CrashSnapshotConcurrency, ThreadCountFollowsTheThreadsOfTheProcess)
{
    auto tasks = [] {
        uint64_t count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
        return count;
    };
    uint64_t before = 0;
    ASSERT_TRUE(readThreadCount(before));
    EXPECT_EQ(before, tasks());

    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            ++started;
            while (!done) std::this_thread::yield();
        });
    while (started < 3) std::this_thread::yield();
    uint64_t during = 0;
    ASSERT_TRUE(readThreadCount(during));
    EXPECT_EQ(during, tasks());
    EXPECT_GE(during, before + 3);  // a sanitizer's runtime may start a thread of its own with the first
    done = true;
    for (std::thread& t : threads) t.join();
}

TEST(CrashSnapshot, ProcessTimesAreReadAndTheProcessStartedAfterTheMachine)
{
    ProcessTimes times;
    ASSERT_TRUE(readProcessTimes(times));
    EXPECT_GT(times.startTicks, 0u);
    const int64_t boot = readBootTime();
    EXPECT_GT(boot, 0);
    // Started after boot and not in the future (boot time is whole seconds).
    EXPECT_LE(boot + int64_t(times.startTicks / uint64_t(sysconf(_SC_CLK_TCK))), int64_t(time(nullptr)) + 1);
}
