// Creature numbers: the start, the wrap above 0xFFFFFE, numbers in use skipped, numbers given
// back, the ids the type tags make of them, and many threads making and destroying creatures.
#include "creatures/AutoID.h"

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AutoIDTestAccess.h"
#include "support/CreatureFixtures.h"

namespace {

// Takes a number out of circulation by handing it out; the one above the last number is reached
// only from below a last number in use.
std::unique_ptr<AutoID> occupy(uint32_t number)
{
    // A number is handed out one above the counter, so the counter goes one below the wanted
    // number: 1002 needs 1001. At AUTO_ID_LAST the next number would be 1000 again, so
    // AUTO_ID_LAST + 1 has to be reached from AUTO_ID_LAST - 1 by skipping AUTO_ID_LAST. The
    // caller must therefore already hold AUTO_ID_LAST.
    AutoIDTestAccess::setCounter(number == AUTO_ID_LAST + 1 ? AUTO_ID_LAST - 1 : number - 1);
    auto holder = std::make_unique<AutoID>();
    EXPECT_EQ(holder->getAutoID(), number);
    // The number stays in use for as long as the caller keeps this holder alive.
    return holder;
}

TEST(AutoID, NumbersCountUpFromTheStartForCreaturesOfEveryKind)
{
    // The counter holds the last number handed out, not the next one, so a counter of 1000 makes
    // the first creature 1001. One counter serves the three kinds, in the order they are
    // constructed.
    AutoIDTestAccess::setCounter(AUTO_ID_START);
    TestPlayer player(nullptr, "Alice");
    TestMonster monster;
    TestNpc npc(nullptr, "Sam");
    EXPECT_EQ(player.getAutoID(), 1001u);
    EXPECT_EQ(monster.getAutoID(), 1002u);
    EXPECT_EQ(npc.getAutoID(), 1003u);

    EXPECT_EQ(player.getID(), 0u);  // until the game places it
    player.setID();
    monster.setID();
    npc.setID();
    // The kind's tag is or-ed over the number, so player 1001, which is 0x3E9, gets the id
    // 0x100003E9.
    EXPECT_EQ(player.getID(), 0x10000000u | 1001u);
    EXPECT_EQ(monster.getID(), 0x40000000u | 1002u);
    EXPECT_EQ(npc.getID(), 0x30000000u | 1003u);
    // Setting the id again must leave it as it is, with no new number drawn.
    player.setID();
    EXPECT_EQ(player.getID(), 0x10000000u | 1001u);
}

TEST(AutoID, CounterWrapsAboveTheLastNumberAndSkipsNumbersInUse)
{
    struct Case {
        const char* name;
        uint32_t counter;
        std::vector<uint32_t> inUse;
        uint32_t expected;
    };
    // The numbers in inUse are taken in list order, so AUTO_ID_LAST has to stand before
    // AUTO_ID_LAST + 1.
    const Case cases[] = {
        {"plain next number", 5000, {}, 5001},
        {"numbers in use are skipped", 1001, {1002, 1003}, 1004},
        {"wraps from the last number to the start", AUTO_ID_LAST, {}, 1000},
        {"wraps and skips", AUTO_ID_LAST, {1000, 1001}, 1002},
        {"one above the last when the last is in use", AUTO_ID_LAST - 1, {AUTO_ID_LAST}, AUTO_ID_LAST + 1},
        {"then wraps", AUTO_ID_LAST - 1, {AUTO_ID_LAST, AUTO_ID_LAST + 1}, 1000},
        {"then wraps and skips", AUTO_ID_LAST - 1, {AUTO_ID_LAST, AUTO_ID_LAST + 1, 1000}, 1001},
    };
    for (const Case& c : cases) {
        // The holders die at the end of the round and give their numbers back, so one case does
        // not leave numbers taken for the next.
        std::vector<std::unique_ptr<AutoID>> holders;
        for (const uint32_t number : c.inUse) holders.push_back(occupy(number));
        // This has to come after the holders are made, since occupy moves the same counter.
        AutoIDTestAccess::setCounter(c.counter);
        const AutoID next;
        EXPECT_EQ(next.getAutoID(), c.expected) << c.name;
    }
}

TEST(AutoID, DestroyedCreatureGivesItsNumberBack)
{
    uint32_t number;
    {
        AutoIDTestAccess::setCounter(7000);
        const TestCreature creature;
        number = creature.getAutoID();
        EXPECT_TRUE(AutoIDTestAccess::inUse(number));
        // The counter goes back to 7000 while 7001 is still held, so the second creature has to
        // skip to 7002.
        AutoIDTestAccess::setCounter(number - 1);
        const TestCreature other;
        EXPECT_EQ(other.getAutoID(), number + 1);  // still taken
    }
    EXPECT_FALSE(AutoIDTestAccess::inUse(number));
    // With both creatures gone the same counter position yields 7001 again, which shows that
    // destruction freed it.
    AutoIDTestAccess::setCounter(number - 1);
    const TestCreature again;
    EXPECT_EQ(again.getAutoID(), number);
}

TEST(AutoIDConcurrency, CreaturesMadeAndDestroyedOnManyThreadsGetDistinctNumbers)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 20;
    constexpr int PER_ROUND = 100;
    AutoIDTestAccess::setCounter(AUTO_ID_START);
    // Both outer vectors get their full size before the threads start, and a thread touches only
    // the element at its own index, so the test needs no lock of its own.
    std::vector<std::vector<uint32_t>> kept(THREADS);  // numbers of the creatures alive at the end
    std::vector<std::vector<std::unique_ptr<TestCreature>>> alive(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &kept, &alive] {
            for (int round = 0; round < ROUNDS; ++round) {
                std::vector<std::unique_ptr<TestCreature>> batch;
                for (int i = 0; i < PER_ROUND; ++i) batch.push_back(std::make_unique<TestCreature>());
                // Keep one of each round, destroy the rest while the others are still making theirs.
                kept[size_t(t)].push_back(batch.front()->getAutoID());
                // Moving the first creature out leaves a null pointer in the batch, so the end of
                // the round destroys the other 99 and frees their numbers while other threads may
                // be drawing.
                alive[size_t(t)].push_back(std::move(batch.front()));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    // A set drops duplicates, so a size of 8 * 20 = 160 means that no two survivors share a
    // number.
    std::set<uint32_t> distinct;
    for (const auto& numbers : kept) distinct.insert(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), size_t(THREADS * ROUNDS));
    for (const uint32_t number : distinct) EXPECT_TRUE(AutoIDTestAccess::inUse(number));

    // The joined threads must go before new ones are added, because joining a thread a second time
    // throws.
    threads.clear();
    for (int t = 0; t < THREADS; ++t) threads.emplace_back([t, &alive] { alive[size_t(t)].clear(); });
    for (std::thread& thread : threads) thread.join();
    for (const uint32_t number : distinct) EXPECT_FALSE(AutoIDTestAccess::inUse(number));
}

TEST(AutoIDConcurrency, NumbersLiveAtOnceAreNeverHandedOutTwice)
{
    constexpr int THREADS = 8;
    constexpr int PER_THREAD = 2000;
    // 16000 numbers are drawn from about 500 below the last one, so the counter wraps early and
    // most numbers come from the range above the start. The holders stay alive until the checks
    // are done, so a repeated number would be a real clash.
    AutoIDTestAccess::setCounter(AUTO_ID_LAST - 500);  // every thread crosses the wrap
    std::vector<std::vector<std::unique_ptr<AutoID>>> held(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &held] {
            for (int i = 0; i < PER_THREAD; ++i) held[size_t(t)].push_back(std::make_unique<AutoID>());
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<uint32_t> distinct;
    for (const auto& list : held) {
        for (const auto& holder : list) {
            distinct.insert(holder->getAutoID());
            EXPECT_GE(holder->getAutoID(), AUTO_ID_START);
            // One above the last number is valid too, as it is handed out when the counter passes
            // a last number already in use.
            EXPECT_LE(holder->getAutoID(), AUTO_ID_LAST + 1);
        }
    }
    EXPECT_EQ(distinct.size(), size_t(THREADS * PER_THREAD));
}

}  // namespace
