// World maintenance on a test world: the shutdown countdown's warnings and their minutes, its end
// (the world closed, every player logged out and saved, the world saved, then the process told to
// end without the game lock), the player limit and the cleaning of the map.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Time.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "support/WorldFixtures.h"

using namespace testitems;

namespace {

// The tasks queued since `before`, with how long after `at` each is due.
std::vector<int64_t> newTaskDelays(Game& game, const std::vector<uint32_t>& before, int64_t at)
{
    std::vector<int64_t> delays;
    // Ids already in the snapshot are skipped, so tasks queued during setup do not count. What
    // remains was queued by the call under test; with nothing new, the result is empty.
    for (uint32_t id : GameTestAccess::liveTaskIds(game))
        if (std::find(before.begin(), before.end(), id) == before.end())
            delays.push_back(GameTestAccess::dueTimeOf(game, id) - at);
    return delays;
}

}  // namespace

TEST(ShutdownCountdown, EachMinuteWarnsEveryPlayerAndQueuesTheNextAMinuteLater)
{
    struct Step {
        int32_t minutesLeft;
        const char* text;
    };
    const Step steps[] = {{3, "SERVER SHUTDOWN IN 3 MINUTES"},
                          {2, "SERVER SHUTDOWN IN 2 MINUTES"},
                          {1, "SERVER SHUTDOWN IN 1 MINUTE"}};
    TestWorld world;
    world.enterPlayer("Ann", Position(95, 95, 7));
    world.enterPlayer("Bob", Position(96, 95, 7));
    world.takeLog();
    for (const Step& step : steps) {
        const std::vector<uint32_t> before = GameTestAccess::liveTaskIds(world.game);
        // The clock is read before and after the call, because the moment at which the game reads
        // it is unknown. It lies between the two readings.
        const int64_t earliest = monotonicMillis();
        // The first step goes through the public start. The later ones call the check by hand with
        // the next number, so the test need not wait out real minutes.
        if (step.minutesLeft == 3)
            world.game.startShutdownCountdown(3);
        else
            world.game.checkShutdown(step.minutesLeft);
        const int64_t latest = monotonicMillis();
        EXPECT_EQ(world.takeLog(), (std::vector<std::string>{std::string("Ann text 18 ") + step.text,
                                                              std::string("Bob text 18 ") + step.text}));
        const std::vector<int64_t> delays = newTaskDelays(world.game, before, earliest);
        // An assertion, not an expectation, since the next lines read the first element.
        ASSERT_EQ(delays.size(), 1u) << step.minutesLeft;
        EXPECT_GE(delays[0], 60000) << step.minutesLeft;
        // If the call took 3 ms, the task may be due 60000 to 60003 ms after the first reading. A
        // fixed upper bound would fail on a slow machine.
        EXPECT_LE(delays[0], 60000 + (latest - earliest)) << step.minutesLeft;
    }
    EXPECT_EQ(world.game.getGameState(), GAME_STATE_OPEN);
}

TEST(ShutdownCountdown, NoMinutesOrLessStartNothing)
{
    // Starting with zero is not an immediate shutdown: nothing is said, queued or closed. Calling
    // the check itself with zero does end the world, as the next tests show.
    for (const int32_t minutes : {0, -1, -60}) {
        TestWorld world;
        world.enterPlayer("Ann", Position(95, 95, 7));
        world.takeLog();
        const std::vector<uint32_t> before = GameTestAccess::liveTaskIds(world.game);
        world.game.startShutdownCountdown(minutes);
        EXPECT_TRUE(world.takeLog().empty()) << minutes;
        EXPECT_EQ(GameTestAccess::liveTaskIds(world.game), before) << minutes;
        EXPECT_EQ(world.game.getGameState(), GAME_STATE_OPEN) << minutes;
    }
}

TEST(ShutdownConcurrency, AtZeroEveryPlayerIsLoggedOutAndSavedThenTheWorldThenTheProcessEnds)
{
    // Five players: each logout leaves the registry, which the end must not be walking.
    SavedWorld saved;
    TestWorld& world = saved.world;
    const std::vector<std::string> names{"Ann", "Bob", "Cid", "Dee", "Eve"};
    // Players enter in the order of the names, on x 95 to 99. The list of saves below is compared
    // with the same order.
    for (size_t i = 0; i < names.size(); ++i) world.enterPlayer(names[i], Position(95 + int32_t(i), 95, 7));
    world.takeLog();
    int ends = 0;
    // Replaces the real end of the process with a counter. Otherwise the test program itself would
    // end, and a second call would go unseen.
    world.game.setProcessEnd([&] { ++ends; });

    testing::internal::CaptureStdout();
    world.game.checkShutdown(0);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(world.game.getGameState(), GAME_STATE_CLOSED);
    EXPECT_TRUE(world.game.hasShutDown());
    EXPECT_EQ(world.game.playerCount(), 0u);
    EXPECT_EQ(world.store.saved, names);  // each saved as it left, in registry order
    for (const std::string& name : names)
        EXPECT_NE(std::find(world.log.begin(), world.log.end(), name + " logged out"), world.log.end()) << name;
    // The world's save, then the shutdown line, then the end.
    const size_t save = printed.find(":: server save... ");
    // Finds the end of the save's line by searching from where that line starts. If it is missing,
    // the result is npos, the largest value, so the comparison with the shutdown line fails as
    // well.
    const size_t done = printed.find("s)\n", save);
    const size_t shutdown = printed.find(":: shutdown...\n");
    EXPECT_NE(save, std::string::npos) << printed;
    EXPECT_NE(shutdown, std::string::npos) << printed;
    EXPECT_LT(done, shutdown) << printed;
    EXPECT_EQ(ends, 1);
}

TEST(ShutdownConcurrency, TheProcessIsToldToEndWithTheGameLockFree)
{
    SavedWorld saved;
    TestWorld& world = saved.world;
    world.enterPlayer("Ann", Position(95, 95, 7));
    std::atomic<bool> lockFree{false};
    world.game.setProcessEnd([&] {
        // Another thread, which would wait for ever if the countdown still held the lock.
        std::thread other([&] {
            // The attempt returns at once. If the countdown still held the lock, the flag would
            // stay false and the test would fail instead of hanging.
            if (world.game.gameLock.try_lock()) {
                lockFree = true;
                world.game.gameLock.unlock();
            }
        });
        // Waiting here keeps the captured variables alive for the thread and settles the flag
        // before the countdown goes on.
        other.join();
    });
    testing::internal::CaptureStdout();
    world.game.checkShutdown(0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(lockFree);
}

TEST(WorldMaintenance, ThePlayerLimitGoesToTheGameAndToWhatFollowsIt)
{
    TestWorld world;
    std::vector<int32_t> told;
    // The listener must hear every change in order, including the 0, which is passed on like
    // another number.
    world.game.setPlayerLimitListener([&](int32_t limit) { told.push_back(limit); });
    for (const int32_t limit : {30, 0, 5}) world.game.setMaxPlayers(limit);
    EXPECT_EQ(world.game.getPlayerLimit(), 5);
    EXPECT_EQ(told, (std::vector<int32_t>{30, 0, 5}));
}

TEST(WorldMaintenance, CleaningTheMapTakesTheDroppedItemsAndCountsThem)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> dropped;
        uint32_t removed;
    };
    const Case cases[] = {
        {"nothing dropped", {}, 0},
        {"a sword and a key", {SWORD, KEY}, 2},
        {"a table, which cannot be picked up", {TABLE}, 0},
    };
    for (const Case& c : cases) {
        TestWorld world;
        for (uint16_t id : c.dropped) world.lay(id, Position(100, 100, 7));
        EXPECT_EQ(world.game.cleanMap(), c.removed) << c.what;
        // The table is still lying there on its second pass. It counts as 0 again because it is
        // not an item the cleaning takes.
        EXPECT_EQ(world.game.cleanMap(), 0u) << c.what << ": a second pass finds nothing";
    }
}
