// The game object: its initial state, world type and command prefixes, the day and night light,
// the process's one game and its stop at exit, and many threads working the game at once.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Time.h"
#include "game/Game.h"
#include "GameTestAccess.h"
#include "SchedulerProbes.h"

// The plain numbers pin the values behind the enumerators: closed is 1, enforced PvP is 2 and no
// PvP is 0. Reordering the enumerators would fail here.
TEST(Game, StartsOpenInAPvpWorldAtNightAndKeepsTheStateAndTypeItIsGiven)
{
    Game game;
    EXPECT_EQ(game.getGameState(), 0);
    EXPECT_EQ(game.getWorldType(), 1);
    {
        ScopedLock lock(game.gameLock);
        EXPECT_EQ(game.worldLightLevel(), 25);
        game.setGameState(GAME_STATE_CLOSED);
    }
    EXPECT_EQ(GameTestAccess::lightState(game), LIGHT_STATE_NIGHT);
    EXPECT_EQ(GameTestAccess::lightHour(game), 0);
    EXPECT_EQ(game.getGameState(), 1);
    game.setWorldType(WORLD_TYPE_PVP_ENFORCED);
    EXPECT_EQ(game.getWorldType(), 2);
    game.setWorldType(WORLD_TYPE_NO_PVP);
    EXPECT_EQ(game.getWorldType(), 0);
}

TEST(Game, ConstructorQueuesItsRepeatingTasksTenSecondsAhead)
{
    // The constructor reads the clock somewhere between these two readings, so each due time is
    // checked against a range. With readings of 5000 and 5003 it must lie from 15000 to 15003.
    const int64_t before = monotonicMillis();
    Game game;
    const int64_t after = monotonicMillis();
    const auto due = GameTestAccess::queuedDueTimes(game);
    // Without this check an empty queue would pass, as the loop would have nothing to test.
    ASSERT_FALSE(due.empty());
    for (const int64_t at : due) {
        EXPECT_GE(at, before + 10000);
        EXPECT_LE(at, after + 10000);
    }
}

TEST(Game, CommandPrefixesAreKeptOnceEachInTheOrderAdded)
{
    Game game;
    game.addCommandPrefix("/");
    game.addCommandPrefix("!");
    game.addCommandPrefix("/");
    ScopedLock lock(game.gameLock);
    EXPECT_EQ(game.getCommandPrefixes(), (std::vector<std::string>{"/", "!"}));
    // Clearing also forgets which prefixes were seen, so "!" can be added again. That last add
    // runs with the lock already held by this thread, unlike the first three.
    game.clearCommandPrefixes();
    EXPECT_TRUE(game.getCommandPrefixes().empty());
    game.addCommandPrefix("!");
    EXPECT_EQ(game.getCommandPrefixes(), (std::vector<std::string>{"!"}));
}

// Each tick adds 4 to the hour, which wraps past 1440. In sunrise the level gains 6 a tick: tick
// 137 gives 25 + 32 * 6 = 217, and the next would give 223 but is held at 220. Sunset mirrors
// this: tick 356 gives 220 - 32 * 6 = 28, and the next stops at 25 instead of 22.
TEST(Game, LightRisesAtSunriseHoldsThroughTheDayAndFallsAtSunset)
{
    struct Checkpoint {
        int tick, hour, level, state;
    };
    const Checkpoint checkpoints[] = {
        {1, 4, 25, LIGHT_STATE_NIGHT},        {105, 420, 25, LIGHT_STATE_NIGHT},
        {106, 424, 31, LIGHT_STATE_SUNRISE},  {107, 428, 37, LIGHT_STATE_SUNRISE},
        {137, 548, 217, LIGHT_STATE_SUNRISE}, {138, 552, 220, LIGHT_STATE_DAY},
        {324, 1296, 220, LIGHT_STATE_DAY},    {325, 1300, 214, LIGHT_STATE_SUNSET},
        {356, 1424, 28, LIGHT_STATE_SUNSET},  {357, 1428, 25, LIGHT_STATE_NIGHT},
        {360, 1440, 25, LIGHT_STATE_NIGHT},   {361, 4, 25, LIGHT_STATE_NIGHT},  // 1444 is 4
    };
    Game game;
    const size_t queuedBefore = GameTestAccess::queuedDueTimes(game).size();
    int tick = 0;
    for (const Checkpoint& c : checkpoints) {
        // The tick count runs on from one checkpoint to the next, so the table must stay in rising
        // order.
        for (; tick < c.tick; ++tick) game.checkLight(LIGHT_TICK_MS);
        ScopedLock lock(game.gameLock);
        EXPECT_EQ(GameTestAccess::lightHour(game), c.hour) << "tick " << c.tick;
        EXPECT_EQ(game.worldLightLevel(), c.level) << "tick " << c.tick;
        EXPECT_EQ(GameTestAccess::lightState(game), c.state) << "tick " << c.tick;
    }
    EXPECT_EQ(GameTestAccess::queuedDueTimes(game).size(), queuedBefore + size_t(tick)) << "each tick queues the next";
}

// A second create returns the running game instead of building another. Destroying it sets the
// pointer back to null, the state this test itself asks for at its start.
TEST(GameWorldConcurrency, CreateMakesTheOneGameWhoseThreadRunsAndDestroyStopsIt)
{
    ASSERT_EQ(gameWorld, nullptr);
    Game& game = createGameWorld();
    EXPECT_EQ(gameWorld, &game);
    EXPECT_EQ(&createGameWorld(), &game);
    EXPECT_TRUE(runsPast(game, 0));
    destroyGameWorld();
    EXPECT_EQ(gameWorld, nullptr);
}

namespace {

// Static, so built before main and destroyed after the exit hook: a task that still ran once
// statics are going away would see it gone.
struct StaticsWatch {
    // Set only inside the death test's child process, so a normal end of the test program does not
    // wait.
    std::atomic<bool> armed{false};
    std::atomic<bool> gone{false};
    ~StaticsWatch()
    {
        // Set before the sleep, so that a task running during those 100 ms finds it true.
        gone = true;
        if (armed) sleepMillis(100);  // time for a thread left running to show itself
    }
} staticsWatch;

// Requeues itself 1 ms ahead on each run, so there is nearly always a task about to run when the
// process exits.
void tickUntilExit(Game* game)
{
    if (staticsWatch.gone) {
        const char text[] = "a task ran while statics were destroyed\n";
        // Writes straight to the error descriptor, because stream objects may already be destroyed
        // at this point. The size leaves out the closing zero byte.
        [[maybe_unused]] auto written = write(2, text, sizeof text - 1);
        // Ends the process at once, without exit handlers or further destructors. Code 3 differs
        // from the expected 0 and so fails the test.
        _exit(3);
    }
    game->scheduleNextRun(createTask(1, tickUntilExit));
}

}  // namespace

TEST(GameWorldConcurrency, ProcessExitStopsTheEventThreadBeforeStaticsAreDestroyed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            staticsWatch.armed = true;
            Game& game = createGameWorld();
            game.scheduleTask(createTask(0, tickUntilExit));
            sleepMillis(50);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GameWorldConcurrency, ATaskMayEndTheProcessWhileHoldingTheGameLock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Game& game = createGameWorld();
            game.scheduleTask(createTask(0, [](Game* g) {
                // std::exit does not unwind the stack, so this lock is still held while the exit
                // handlers run, and they run on the event thread itself. A handler that waited for
                // that thread to finish would hang.
                ScopedLock lock(g->gameLock, "shutdown");
                std::exit(1);
            }));
            sleepMillis(60000);  // ended by the task long before
            std::exit(5);
        },
        testing::ExitedWithCode(1), "");
}

// Eight threads queue 300 one-shot tasks each, cancel every third, and mix in state, prefix and
// light calls while a self-repeating chain runs per thread. Afterwards the separate atomic counts
// must add up to the plain counter kept under the lock.
TEST(GameConcurrency, ManyThreadsHammeringOperationsAndTasksKeepEveryRule)
{
    constexpr int THREADS = 8;
    constexpr int TASKS_PER_THREAD = 300;
    constexpr int SLOTS = THREADS * TASKS_PER_THREAD;

    struct Tally {
        std::atomic<int> runs[SLOTS];
        std::atomic<bool> cancelled[SLOTS];
        std::atomic<int> chainRuns[THREADS];
        std::atomic<int> nestedQueued{0};
        std::atomic<int> nestedRan{0};
        std::atomic<int> failedInnerCancels{0};
        // Deliberately not atomic: if two holders ever overlapped, increments could be lost and
        // the final sum would not match.
        int lockedChanges = 0;  // touched only under the game lock
    };
    // make_unique value-initialises the tally, so the arrays without an initialiser start at zero
    // as well.
    auto tally = std::make_unique<Tally>();
    Tally* t = tally.get();
    Game game;  // destroyed before the tally its tasks write into

    auto oneShot = [t](int slot) {
        return [t, slot](Game* g) {
            ScopedLock lock(g->gameLock, "oneShot");
            ++t->runs[slot];
            ++t->lockedChanges;
            if (slot % 5 == 0) {
                ++t->nestedQueued;
                g->scheduleTask(createTask(1, [t](Game* g2) {
                    ScopedLock inner(g2->gameLock, "nested");
                    ++t->nestedRan;
                    ++t->lockedChanges;
                }));
            }
            if (slot % 7 == 0) {
                // Due ten minutes ahead, so it cannot have started and the cancel right after it
                // has to succeed.
                const uint32_t never = g->scheduleTask(createTask(600000, [](Game*) {}));
                if (!g->cancelTask(never)) ++t->failedInnerCancels;
            }
        };
    };
    struct ChainStep {
        Tally* t;
        int thread;
        void operator()(Game* g) const
        {
            ScopedLock lock(g->gameLock, "chain");
            ++t->chainRuns[thread];
            ++t->lockedChanges;
            // Queues a copy of itself as the next run. The thread later cancels with the id from
            // the first scheduling, so that id has to stand for the later runs too.
            g->scheduleNextRun(createTask(1, *this));
        }
    };

    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
        threads.emplace_back([&, thread] {
            const uint32_t chain = game.scheduleTask(createTask(0, ChainStep{t, thread}));
            for (int i = 0; i < TASKS_PER_THREAD; ++i) {
                // Gives every task its own slot, such as 2 * 300 + 5 = 605 for thread 2, so no two
                // threads write the same entry.
                const int slot = thread * TASKS_PER_THREAD + i;
                // The delays spread over 0 to 19 ms: slot 3 gives 21 % 20 = 1. Any twenty slots in
                // a row get twenty different delays.
                const uint32_t id = game.scheduleTask(createTask((slot * 7) % 20, oneShot(slot)));
                if (i % 3 == 0) {
                    // Cancels with the lock held for even i and without it for odd i, so both ways
                    // of calling meet running tasks.
                    if (i % 2 == 0) {
                        ScopedLock lock(game.gameLock);
                        t->cancelled[slot] = game.cancelTask(id);
                    } else {
                        t->cancelled[slot] = game.cancelTask(id);
                    }
                }
                switch (i % 4) {
                case 0:
                    game.getGameState();
                    break;
                case 1: {
                    ScopedLock lock(game.gameLock);
                    game.setGameState(i % 2);
                    game.setWorldType(i % 3);
                    ++t->lockedChanges;
                    break;
                }
                case 2:
                    game.addCommandPrefix(i % 8 == 2 ? "/" : "!");
                    break;
                default: {
                    ScopedLock lock(game.gameLock);
                    if (game.getCommandPrefixes().size() > 1) game.clearCommandPrefixes();
                    break;
                }
                }
                if (i % 100 == 50) game.checkLight(LIGHT_TICK_MS);
            }
            // A chain step holds this lock while it counts and requeues, so the cancel falls
            // before or after that work and not in its middle.
            ScopedLock lock(game.gameLock);
            game.cancelTask(chain);  // false when its run is under way: it ends all the same
        });
    }
    for (std::thread& thread : threads) thread.join();

    ASSERT_TRUE(runsPast(game, 100));  // every one-shot was due before this
    int chainRunsSettled[THREADS];
    // Noted after the first wait. A chain that had survived its cancel would run on during the
    // second wait and differ from this count.
    for (int thread = 0; thread < THREADS; ++thread) chainRunsSettled[thread] = t->chainRuns[thread];
    ASSERT_TRUE(runsPast(game, 100));  // and every nested task they queued

    int oneShotRuns = 0;
    for (int slot = 0; slot < SLOTS; ++slot) {
        EXPECT_LE(t->runs[slot], 1) << slot;
        // Where the cancel failed or was not tried, the task must have run exactly once.
        if (!t->cancelled[slot]) {
            EXPECT_EQ(t->runs[slot], 1) << slot;
        }
        oneShotRuns += t->runs[slot];
    }
    int chainRuns = 0;
    for (int thread = 0; thread < THREADS; ++thread) {
        EXPECT_EQ(t->chainRuns[thread], chainRunsSettled[thread]) << "chain " << thread << " went on";
        chainRuns += t->chainRuns[thread];
    }
    EXPECT_EQ(t->failedInnerCancels, 0);
    EXPECT_EQ(t->nestedRan, t->nestedQueued);

    ScopedLock lock(game.gameLock);
    // Case 1 of the switch is taken 75 times per thread, 600 in all. The division is exact only
    // because 300 is a multiple of 4: with 302 tasks it would still give 75 while the case ran 76
    // times.
    const int stateChanges = THREADS * (TASKS_PER_THREAD / 4);
    EXPECT_EQ(t->lockedChanges, oneShotRuns + t->nestedRan + chainRuns + stateChanges);
}
