// The scheduler: task ordering and due times, the event thread's wake-ups, cancelling, event
// ids and their wrap, repeating chains that are cancelled mid-run, failing tasks and stopping.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <queue>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/Time.h"
#include "game/Game.h"
#include "game/SchedulerTask.h"
#include "GameTestAccess.h"
#include "SchedulerProbes.h"

namespace {

// For tasks whose ids or due times matter and whose run does not.
const GameTaskFunction nothing = [](Game*) {};
// The same sixty seconds as PROBE_WAIT, as the plain millisecond count that Signal::waitFor()
// takes.
constexpr uint32_t PROBE_WAIT_MS = 60000;

}  // namespace

TEST(SchedulerTask, IsDueAtOnceWithoutADelayAndNowPlusTheDelayWithOne)
{
    const auto plain = createTask(nothing);
    EXPECT_EQ(plain->getEventId(), 0u);
    EXPECT_EQ(plain->getDueTime(), 0);

    // The clock may tick while the task is made, so it is read on both sides. With readings of
    // 1000 and 1002, a delay of -40 must give a due time from 960 to 962: a negative delay counts
    // as it is and is not raised to zero.
    for (const int64_t delay : {int64_t(0), int64_t(250), int64_t(-40)}) {
        const int64_t before = monotonicMillis();
        const auto task = createTask(delay, nothing);
        const int64_t after = monotonicMillis();
        EXPECT_EQ(task->getEventId(), 0u);
        EXPECT_GE(task->getDueTime(), before + delay) << delay;
        EXPECT_LE(task->getDueTime(), after + delay) << delay;
    }
}

TEST(SchedulerTask, HeapOrderPutsTheEarliestOnTopAndEqualTimesAreNeitherLater)
{
    // The vector owns the tasks and the heap holds plain pointers to them. The pointers stay good
    // as the vector grows, since only the unique_ptrs move.
    std::vector<std::unique_ptr<SchedulerTask>> tasks;
    std::priority_queue<SchedulerTask*, std::vector<SchedulerTask*>, TaskDueOrder> heap;
    for (const int64_t delay : {500, -100, 300, 0, 100000}) {
        tasks.push_back(createTask(delay, nothing));
        heap.push(tasks.back().get());
    }
    std::vector<int64_t> popped;
    // The pops should give the delays as -100, 0, 300, 500, 100000. The due times are compared
    // rather than the delays, as that is what the heap sorts by.
    for (; !heap.empty(); heap.pop()) popped.push_back(heap.top()->getDueTime());
    EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));

    const auto plain = createTask(nothing);
    const auto other = createTask(nothing);
    // Both are due at 0. The comparison has to be strict, because std::priority_queue needs an
    // order in which equal elements come before each other in neither direction.
    EXPECT_FALSE(plain->isLaterThan(*other));
    EXPECT_FALSE(other->isLaterThan(*plain));
    EXPECT_TRUE(tasks[0]->isLaterThan(*tasks[1]));
}

TEST(SchedulerTask, AnEmptyFunctionThrowsBadFunctionCall)
{
    // An empty std::function throws before it looks at its argument, so the null game is never
    // touched.
    EXPECT_THROW(createTask(0, GameTaskFunction())->run(nullptr), std::bad_function_call);
}

TEST(SchedulerConcurrency, TasksRunOnTheEventThreadInOrderOfTheirDueTimes)
{
    // Declared before the game so that it is destroyed after it. The recorders keep a plain
    // pointer to the log, and a task could otherwise write into a log that is gone. The tests
    // below keep the same order.
    TaskLog log;
    Game game;
    std::map<int, int64_t> dueOf;
    {
        // Queued while the event thread is held, so they all wait and only their due times
        // decide the order.
        EventThreadHold hold(game);
        // If the hold had not taken, tasks could run while others were still being queued, and the
        // order would prove nothing.
        ASSERT_TRUE(hold.isHeld());
        // The expected order of labels is 3 (-50), then 1 and 6 (both 0), 5, 2, 4, 0, 7. Labels 1
        // and 6 may share a due time, which is why the order check below accepts equal times.
        const int64_t delays[] = {120, 0, 60, -50, 90, 30, 0, 200};
        for (int label = 0; label < int(std::size(delays)); ++label) {
            auto task = createTask(delays[label], log.recorder(label));
            // Read before the task is moved into the game, after which this pointer is empty.
            dueOf[label] = task->getDueTime();
            game.scheduleTask(std::move(task));
        }
    }
    // The wait stands outside the block: the hold ends with the block, and until then none of
    // these tasks can run.
    ASSERT_TRUE(log.waitForRuns(dueOf.size()));

    const auto runs = log.snapshot();
    ASSERT_EQ(runs.size(), dueOf.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_GE(runs[i].at, dueOf[runs[i].label]) << "ran before it was due: " << runs[i].label;
        EXPECT_EQ(runs[i].thread, runs[0].thread);
        if (i > 0) {
            EXPECT_LE(dueOf[runs[i - 1].label], dueOf[runs[i].label]) << "out of order at " << i;
        }
    }
    EXPECT_NE(runs[0].thread, std::this_thread::get_id());
}

TEST(SchedulerConcurrency, AnEarlierTaskWakesTheSleepingThreadAndRunsAtItsOwnDueTime)
{
    TaskLog log;
    Game game;
    // Twice as long as the probes wait. A thread that slept on for this task would make the wait
    // below fail rather than be rescued by it.
    game.scheduleTask(createTask(120000, log.recorder(0)));
    sleepMillis(100);  // the event thread settles into its wait for the earliest task
    // The game queues tasks of its own, so the earliest due time need not be that of the task just
    // added and is read from the queue.
    const int64_t formerEarliest = GameTestAccess::queuedDueTimes(game).front();

    auto early = createTask(50, log.recorder(1));
    const int64_t due = early->getDueTime();
    // Checks the premise: a new task that were not earlier than the whole queue would need no
    // wake-up.
    ASSERT_LT(due, formerEarliest);
    game.scheduleTask(std::move(early));

    ASSERT_TRUE(log.waitForRuns(1));
    const auto run = log.snapshot().front();
    EXPECT_EQ(run.label, 1);
    EXPECT_GE(run.at, due);
    EXPECT_LT(run.at, formerEarliest) << "the thread slept on until the former earliest task";
}

TEST(SchedulerConcurrency, ACancelledTaskNeverRunsEvenWhenDueAndItsIdCancelsOnce)
{
    TaskLog log;
    Game game;
    uint32_t later = 0;
    {
        EventThreadHold hold(game);
        ASSERT_TRUE(hold.isHeld());
        // A thousand milliseconds overdue when it is queued, so only the hold keeps it from
        // running before the cancel.
        const uint32_t doomed = game.scheduleTask(createTask(-1000, log.recorder(0)));
        EXPECT_TRUE(game.cancelTask(doomed));
        EXPECT_FALSE(game.cancelTask(doomed));
        later = game.scheduleTask(createTask(20, log.recorder(1)));
    }
    ASSERT_TRUE(log.waitForRuns(1));
    // This probe is queued after the task with label 1 and with the same delay. Once it has run,
    // the cancelled task, due long before, would have run as well if it were still live.
    ASSERT_TRUE(runsPast(game, 20));
    const auto runs = log.snapshot();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].label, 1);

    EXPECT_FALSE(game.cancelTask(0));
    EXPECT_FALSE(game.cancelTask(later)) << "an id already run";
    EXPECT_FALSE(game.cancelTask(999999)) << "an id never handed out";
}

TEST(SchedulerConcurrency, EventIdsCountFrom1001AndAPresetIdIsKept)
{
    Game game;
    // The game's constructor has already queued tasks. The test requires their ids to be
    // consecutive from 1001 but leaves their number open, so new tasks of the game do not break
    // it.
    const auto constructorIds = GameTestAccess::liveTaskIds(game);
    ASSERT_FALSE(constructorIds.empty());
    for (size_t i = 0; i < constructorIds.size(); ++i) EXPECT_EQ(constructorIds[i], 1001u + i);

    // The long delay keeps these tasks pending while the ids are compared.
    const uint32_t next = game.scheduleTask(createTask(60000, nothing));
    EXPECT_EQ(next, constructorIds.back() + 1);
    EXPECT_EQ(game.scheduleTask(createTask(60000, nothing)), next + 1);

    auto preset = createTask(60000, nothing);
    preset->setEventId(777777);
    EXPECT_EQ(game.scheduleTask(std::move(preset)), 777777u);
    // A preset id uses up no number: after next and next + 1 the count goes on with next + 2, as
    // if 777777 had not been there.
    EXPECT_EQ(game.scheduleTask(createTask(60000, nothing)), next + 2);
}

TEST(SchedulerConcurrency, EventIdsWrapPastTheTopWithoutZeroOrAnIdStillInUse)
{
    TaskLog log;
    Game game;
    const auto inUse = GameTestAccess::liveTaskIds(game);
    ASSERT_FALSE(inUse.empty());

    // The next id is the largest 32-bit value, and counting on from it would give 0. The search
    // must pass over 0 and over the ids the game still uses: with 1001 to 1004 taken, it hands out
    // 1005.
    GameTestAccess::setLastEventId(game, UINT32_MAX - 1);
    EXPECT_EQ(game.scheduleTask(createTask(60000, nothing)), UINT32_MAX);
    const uint32_t wrapped = game.scheduleTask(createTask(0, log.recorder(0)));
    EXPECT_NE(wrapped, 0u);
    EXPECT_EQ(std::count(inUse.begin(), inUse.end(), wrapped), 0) << wrapped;
    EXPECT_EQ(wrapped, inUse.back() + 1) << "counting starts again at the first free id from 1001";
    ASSERT_TRUE(log.waitForRuns(1));

    const uint32_t pending = game.scheduleTask(createTask(60000, nothing));
    // Makes the id of a waiting task the next candidate. If pending is 1006, the counter stands at
    // 1005, 1006 is found in use and the new task gets 1007.
    GameTestAccess::setLastEventId(game, pending - 1);
    EXPECT_EQ(game.scheduleTask(createTask(60000, nothing)), pending + 1);
}

namespace {

constexpr int64_t CHAIN_INTERVAL_MS = 30;

// A body that queues its own next run, as the world's repeating tasks do, under the game lock.
struct Chain {
    // HOLD_FIRST_RUN stops the first run before it queues its successor, which gives a test time
    // to cancel in between.
    enum Hold { FREE, HOLD_FIRST_RUN };
    explicit Chain(Hold hold) : hold(hold) {}

    const Hold hold;
    // Counted on the event thread and read by the test thread, hence atomic.
    std::atomic<int> runs{0};
    Signal firstRunStarted;
    Signal firstRunMayEnd;
    TaskLog nextIds;  // what each run's queueing of the next one returned, as labels

    // The function holds its own share of the chain, so the chain lives as long as a task that may
    // still run it, even after the test has let go.
    static GameTaskFunction body(const std::shared_ptr<Chain>& chain)
    {
        return [chain](Game* game) { step(game, chain); };
    }

    static void step(Game* game, const std::shared_ptr<Chain>& chain)
    {
        if (++chain->runs == 1) {
            // Signalled before the game lock is taken. One test waits for this signal while it
            // holds that lock, and with the order reversed both threads would wait for each other
            // until the time ran out.
            chain->firstRunStarted.set();
            if (chain->hold == HOLD_FIRST_RUN) chain->firstRunMayEnd.waitFor(PROBE_WAIT_MS);
        }
        ScopedLock lock(game->gameLock, "Chain::step()");
        // Gives the chain's id again while it goes on, and 0 once the run has been cancelled. The
        // tests tell from this value whether a next run was queued.
        const uint32_t next = game->scheduleNextRun(createTask(CHAIN_INTERVAL_MS, body(chain)));
        chain->nextIds.record(int(next));
    }

    std::vector<uint32_t> snapshot()
    {
        std::vector<uint32_t> ids;
        for (const TaskLog::Run& run : nextIds.snapshot()) ids.push_back(uint32_t(run.label));
        return ids;
    }
};

std::shared_ptr<Chain> makeChain(Chain::Hold hold)
{
    return std::make_shared<Chain>(hold);
}

// The chain has stopped for good: no run comes after it, however long the scheduler runs on.
void expectStopped(Game& game, Chain& chain)
{
    // The first stretch of 120 ms lets a run already under way finish before the count is taken. A
    // live chain with its 30 ms interval would add runs in the second stretch and change the
    // count.
    ASSERT_TRUE(runsPast(game, CHAIN_INTERVAL_MS * 4));
    const int settled = chain.runs;
    ASSERT_TRUE(runsPast(game, CHAIN_INTERVAL_MS * 4));
    EXPECT_EQ(chain.runs, settled);
}

}  // namespace

TEST(SchedulerConcurrency, ARepeatingTaskKeepsItsEventIdFromRunToRun)
{
    Game game;
    auto chain = makeChain(Chain::FREE);
    const uint32_t id = game.scheduleTask(createTask(0, Chain::body(chain)));
    // Three recorded ids mean that three runs have each queued their successor.
    ASSERT_TRUE(chain->nextIds.waitForRuns(3));
    for (const uint32_t next : chain->snapshot()) EXPECT_EQ(next, id);
    game.cancelTask(id);  // pending or under way: either way the chain ends
    expectStopped(game, *chain);
}

TEST(SchedulerConcurrency, ACancelledChainStopsForGoodEvenWhenItsRunHadBegun)
{
    {
        SCOPED_TRACE("cancelled while its run is going on");
        Game game;
        auto chain = makeChain(Chain::HOLD_FIRST_RUN);
        const uint32_t id = game.scheduleTask(createTask(0, Chain::body(chain)));
        ASSERT_TRUE(chain->firstRunStarted.waitFor(PROBE_WAIT_MS));
        EXPECT_FALSE(game.cancelTask(id)) << "a run under way is not pending";
        // Released only after the cancel, so the cancel is certain to come before the run tries to
        // queue the next one.
        chain->firstRunMayEnd.set();
        ASSERT_TRUE(chain->nextIds.waitForRuns(1));
        EXPECT_EQ(chain->snapshot().front(), 0u) << "the next run was queued after all";
        expectStopped(game, *chain);
        EXPECT_EQ(chain->runs, 1);
    }
    {
        SCOPED_TRACE("cancelled under the game lock while its run waits for that lock");
        Game game;
        auto chain = makeChain(Chain::FREE);
        uint32_t id = 0;
        {
            // The lock is held from before the task is queued until after the cancel. The run can
            // signal its start but cannot reach scheduleNextRun(), so the cancel falls within the
            // run. The lock must be let go before the wait for nextIds, which the run fills under
            // it.
            ScopedLock lock(game.gameLock);
            id = game.scheduleTask(createTask(0, Chain::body(chain)));
            ASSERT_TRUE(chain->firstRunStarted.waitFor(PROBE_WAIT_MS));
            EXPECT_FALSE(game.cancelTask(id));
        }
        ASSERT_TRUE(chain->nextIds.waitForRuns(1));
        EXPECT_EQ(chain->snapshot().front(), 0u);
        expectStopped(game, *chain);
        EXPECT_EQ(chain->runs, 1);
    }
    {
        SCOPED_TRACE("cancelled between two runs");
        Game game;
        auto chain = makeChain(Chain::FREE);
        const uint32_t id = game.scheduleTask(createTask(0, Chain::body(chain)));
        ASSERT_TRUE(chain->nextIds.waitForRuns(2));
        // Read before the cancel, so one more run may start between the two lines. With 2 runs
        // counted here, a total of 3 is still right and 4 would mean the chain went on.
        const int runsAtCancel = chain->runs;
        game.cancelTask(id);  // true or false as the cancel finds the chain between runs or in one
        expectStopped(game, *chain);
        EXPECT_LE(chain->runs, runsAtCancel + 1) << "at most the run already under way";
    }
}

TEST(SchedulerConcurrency, AnotherChainRepeatsOnAfterOneWasCancelledDuringItsRun)
{
    // The mark of a cancel during a run belongs to that run alone: the next task's chain goes on.
    Game game;
    auto cancelled = makeChain(Chain::HOLD_FIRST_RUN);
    const uint32_t cancelledId = game.scheduleTask(createTask(0, Chain::body(cancelled)));
    ASSERT_TRUE(cancelled->firstRunStarted.waitFor(PROBE_WAIT_MS));
    auto other = makeChain(Chain::FREE);
    // Queued while the first chain's run holds the event thread, so it cannot start before the
    // cancel below.
    const uint32_t otherId = game.scheduleTask(createTask(0, Chain::body(other)));  // runs after it
    game.cancelTask(cancelledId);
    cancelled->firstRunMayEnd.set();
    ASSERT_TRUE(other->nextIds.waitForRuns(3));
    for (const uint32_t next : other->snapshot()) EXPECT_EQ(next, otherId);
    // Exactly one entry, and it is 0: the chain ran once, asked once for a next run and was
    // refused.
    EXPECT_EQ(cancelled->snapshot(), std::vector<uint32_t>{0u});
    EXPECT_TRUE(game.cancelTask(otherId));
    expectStopped(game, *other);
}

TEST(SchedulerConcurrency, AFailingTaskIsReportedAndTheEventThreadRunsOn)
{
    TaskLog log;
    Game game;
    // Started before the failing tasks are queued, as the event thread may report them at once.
    testing::internal::CaptureStderr();
    const uint32_t throwing = game.scheduleTask(createTask(0, [](Game*) { throw std::runtime_error("no such tile"); }));
    // The empty function fails in the call itself, not in a body, and must be reported in the same
    // way.
    game.scheduleTask(createTask(0, GameTaskFunction()));
    // Due after both failing tasks. Its run shows that the thread survived them, and that their
    // messages were written before the capture ends.
    game.scheduleTask(createTask(20, log.recorder(0)));
    // Kept in a variable and asserted later, since an assertion that failed here would leave the
    // test with stderr still captured.
    const bool ran = log.waitForRuns(1);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran);
    EXPECT_NE(errors.find("task " + std::to_string(throwing) + " failed: no such tile"), std::string::npos) << errors;
    EXPECT_NE(errors.find("failed: bad_function_call"), std::string::npos) << errors;
}

TEST(SchedulerConcurrency, DestroyingTheGameWaitsForTheRunningTaskAndDropsTheQueuedOnes)
{
    auto game = std::make_unique<Game>();
    // A witness for the queued task: the copy in its function raises the count to 2, and the count
    // falls back to 1 only when that function is destroyed.
    auto heldByQueuedTask = std::make_shared<int>(0);
    game->scheduleTask(createTask(60000, [heldByQueuedTask](Game*) {}));

    Signal started, mayEnd;
    std::atomic<bool> finished{false};
    game->scheduleTask(createTask(0, [&](Game* g) {
        started.set();
        mayEnd.waitFor(PROBE_WAIT_MS);
        sleepMillis(50);
        g->getGameState();                             // the game is still whole
        g->scheduleTask(createTask(0, [](Game*) {}));  // queued as the thread stops: dropped
        finished = true;
    }));
    ASSERT_TRUE(started.waitFor(PROBE_WAIT_MS));

    // Destroying the game blocks until the running task ends, and that task waits for mayEnd,
    // which this thread sets. A reset made here directly would therefore sit out the task's whole
    // wait.
    std::thread destroyer([&] { game.reset(); });
    // Gives the destructor time to begin while the task is still running. The task then sleeps
    // another 50 ms after its release, so a destructor that did not wait would return before
    // finished is set.
    sleepMillis(50);
    mayEnd.set();
    destroyer.join();
    EXPECT_TRUE(finished) << "the game went before its running task had finished";
    EXPECT_EQ(heldByQueuedTask.use_count(), 1) << "a queued task outlived the game";
}
