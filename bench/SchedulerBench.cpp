// Scheduler throughput: tasks scheduled and run per second on the event thread while 10 000
// other tasks wait in the queue, as the think ticks of a full world do. Batches of one measure
// a wake-up per task; larger batches let the thread drain several per wake-up.
#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

#include "game/Game.h"

namespace {

constexpr int PENDING_TASKS = 10000;
constexpr int64_t FAR_AHEAD_MS = 3600000;

// A game whose queue holds the pending tasks, with a count of the probe tasks that have run.
struct LoadedGame {
    std::atomic<int64_t> ran{0};
    int64_t queued = 0;
    Game game;  // last, so it stops before the count its tasks write goes

    LoadedGame()
    {
        for (int i = 0; i < PENDING_TASKS; ++i) game.scheduleTask(createTask(FAR_AHEAD_MS + i, [](Game*) {}));
    }

    void queueProbe()
    {
        game.scheduleTask(createTask(0, [this](Game*) { ran.fetch_add(1, std::memory_order_release); }));
        ++queued;
    }

    void waitForProbes()
    {
        while (ran.load(std::memory_order_acquire) < queued) std::this_thread::yield();
    }
};

void ScheduleAndRunWithPendingTasks(benchmark::State& state)
{
    const int batch = int(state.range(0));
    LoadedGame loaded;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) loaded.queueProbe();
        loaded.waitForProbes();
    }
    state.SetItemsProcessed(loaded.queued);
}

// The same with every task cancelled at once: the cost of a cancelled task reaching its due time.
void ScheduleCancelAndDropWithPendingTasks(benchmark::State& state)
{
    const int batch = int(state.range(0));
    LoadedGame loaded;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) loaded.game.cancelTask(loaded.game.scheduleTask(createTask(0, [](Game*) {})));
        loaded.queueProbe();  // behind the cancelled ones: once it ran, they have been dropped
        loaded.waitForProbes();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

}  // namespace

BENCHMARK(ScheduleAndRunWithPendingTasks)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime();
BENCHMARK(ScheduleCancelAndDropWithPendingTasks)->Arg(1000)->UseRealTime();
