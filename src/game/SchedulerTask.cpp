// Scheduler tasks: due times on the monotonic clock, so a change of the system clock never
// freezes or bursts the world's timers.
#include "game/SchedulerTask.h"

#include "foundation/Time.h"

void SchedulerTask::setDelay(int64_t delayMs)
{
    dueTime = monotonicMillis() + delayMs;
}

std::unique_ptr<SchedulerTask> createTask(int64_t delayMs, GameTaskFunction function)
{
    auto task = std::make_unique<TSchedulerTask>(std::move(function));
    task->setDelay(delayMs);
    return task;
}

std::unique_ptr<SchedulerTask> createTask(GameTaskFunction function)
{
    return std::make_unique<TSchedulerTask>(std::move(function));
}
