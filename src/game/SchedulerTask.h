// Scheduled work of the game: a task is one call on the game object with an event id and a due
// time on the monotonic clock. The game's event thread runs each task when it is due; every
// repeating behaviour of the world (think ticks, decay, light, saves) is such a task.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class Game;

// A game operation bound to its arguments; the game it runs on is passed at run time.
using GameTaskFunction = std::function<void(Game*)>;

class SchedulerTask {
public:
    virtual ~SchedulerTask() = default;

    virtual void run(Game* game) = 0;
    virtual void setEventId(uint32_t id) { eventId = id; }
    // Due time = now + delay on the monotonic clock; a second call re-bases it on the clock.
    virtual void setDelay(int64_t delayMs);

    uint32_t getEventId() const { return eventId; }
    int64_t getDueTime() const { return dueTime; }
    bool isLaterThan(const SchedulerTask& other) const { return dueTime > other.dueTime; }

protected:
    SchedulerTask() = default;

private:
    uint32_t eventId = 0;  // 0 until the game queues the task
    int64_t dueTime = 0;   // ms of monotonicMillis; 0 is due at once
};

// A task that owns its own copy of a bound game operation.
class TSchedulerTask : public SchedulerTask {
public:
    explicit TSchedulerTask(GameTaskFunction function) : function(std::move(function)) {}

    // An empty function throws std::bad_function_call.
    void run(Game* game) override { function(game); }

private:
    GameTaskFunction function;
};

// Order of the game's task heap: the earliest due time on top.
struct TaskDueOrder {
    bool operator()(const SchedulerTask* a, const SchedulerTask* b) const { return a->isLaterThan(*b); }
};

// A new task due delayMs from now, to be handed to Game::scheduleTask.
std::unique_ptr<SchedulerTask> createTask(int64_t delayMs, GameTaskFunction function);
// A new task due the moment it is queued.
std::unique_ptr<SchedulerTask> createTask(GameTaskFunction function);
