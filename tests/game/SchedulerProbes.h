// Probes for scheduler tests: a log that tasks write their runs into and the test thread waits
// on, and a hold that keeps the event thread inside one task, so that tasks queued meanwhile
// come due together and their order is the scheduler's alone, whatever the machine's load.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Lock.h"
#include "foundation/Time.h"
#include "game/Game.h"

// Generous: a wait that runs out means the awaited thing never happened.
constexpr auto PROBE_WAIT = std::chrono::seconds(60);

class TaskLog {
public:
    struct Run {
        int label;
        int64_t at;  // monotonicMillis when the task ran
        std::thread::id thread;
    };

    void record(int label)
    {
        // Notified under the lock, so a waiter cannot return and destroy the log before it.
        std::lock_guard<std::mutex> guard(mutex);
        runs.push_back({label, monotonicMillis(), std::this_thread::get_id()});
        changed.notify_all();
    }

    // A task that records the label when it runs.
    GameTaskFunction recorder(int label)
    {
        return [this, label](Game*) { record(label); };
    }

    bool waitForRuns(size_t count)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, PROBE_WAIT, [&] { return runs.size() >= count; });
    }

    std::vector<Run> snapshot()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return runs;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Run> runs;
};

// Returns once a task queued now with this delay has run, and with it every live task due
// before it; false when it never ran.
inline bool runsPast(Game& game, int64_t delayMs)
{
    auto log = std::make_shared<TaskLog>();
    game.scheduleTask(createTask(delayMs, [log](Game*) { log->record(0); }));
    return log->waitForRuns(1);
}

// Queues a task that holds the event thread until release() or the end of the hold.
class EventThreadHold {
public:
    explicit EventThreadHold(Game& game) : state(std::make_shared<State>())
    {
        game.scheduleTask(createTask(0, [state = state](Game*) {
            state->entered.set();
            state->released.waitFor(uint32_t(std::chrono::milliseconds(PROBE_WAIT).count()));
        }));
        held = state->entered.waitFor(uint32_t(std::chrono::milliseconds(PROBE_WAIT).count()));
    }
    ~EventThreadHold() { release(); }
    EventThreadHold(const EventThreadHold&) = delete;
    EventThreadHold& operator=(const EventThreadHold&) = delete;

    bool isHeld() const { return held; }
    void release() { state->released.set(); }

private:
    struct State {
        Signal entered;
        Signal released;
    };
    std::shared_ptr<State> state;  // shared with the task, which may outlive the hold
    bool held = false;
};
