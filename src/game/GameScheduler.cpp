// The scheduler of the game: the task heap with its live-task map, and the event thread that
// sleeps until the earliest due time or a signal. The event thread holds only the event lock,
// and never while a task runs, so tasks take the game lock and queue or cancel freely.
// A repeating task keeps its event id from run to run (scheduleNextRun), and a cancel of the id of
// the run going on stops the chain's next run, so a cancel always stops a chain, even one whose
// run has begun.
#include <exception>

#include "foundation/Console.h"
#include "foundation/Time.h"
#include "game/Game.h"

namespace {

// The game whose event loop runs on this thread, if any.
thread_local const Game* eventLoopOwner = nullptr;

}  // namespace

uint32_t Game::scheduleTask(std::unique_ptr<SchedulerTask> task)
{
    return queueTask(std::move(task), false);
}

uint32_t Game::scheduleNextRun(std::unique_ptr<SchedulerTask> task)
{
    return queueTask(std::move(task), eventLoopOwner == this);
}

uint32_t Game::queueTask(std::unique_ptr<SchedulerTask> task, bool continuesRunningTask)
{
    if (!task) return 0;
    uint32_t eventId;
    bool wake;
    {
        ScopedLock lock(eventLock, "Game::scheduleTask()");
        if (continuesRunningTask && runningEventId != 0) {
            if (runningCancelled) return 0;  // the task is dropped on return, outside the lock
            task->setEventId(runningEventId);
        }
        if (task->getEventId() == 0) task->setEventId(nextFreeEventId());
        eventId = task->getEventId();
        // Wake the event thread only when the new task is the earliest: its wait ends too late.
        wake = taskHeap.empty() || taskHeap.top()->isLaterThan(*task);
        liveTasks[eventId] = task.get();
        taskHeap.push(task.release());
    }
    if (wake) eventSignal.set();
    return eventId;
}

uint32_t Game::nextFreeEventId()
{
    // Past the top the count starts again at the first id; ids still in use are skipped, since
    // a repeating task keeps its id for as long as it repeats.
    do {
        lastEventId = lastEventId == UINT32_MAX ? FIRST_EVENT_ID : lastEventId + 1;
    } while (lastEventId == runningEventId || liveTasks.count(lastEventId) != 0);
    return lastEventId;
}

bool Game::cancelTask(uint32_t eventId)
{
    if (eventId == 0) return false;
    ScopedLock lock(eventLock, "Game::cancelTask()");
    // A run under way is not pending: the answer is false, but its chain must not go on.
    if (eventId == runningEventId) runningCancelled = true;
    return liveTasks.erase(eventId) != 0;
}

void Game::stop()
{
    {
        ScopedLock lock(eventLock, "Game::stop()");
        stopping = true;
    }
    eventSignal.set();
    saveWriter.stop();  // the saves begun so far are written first
    if (eventLoopOwner == this) return;  // a task stops its own thread: it ends after the task
    std::lock_guard<std::mutex> guard(stopMutex);
    if (eventThread.joinable()) eventThread.join();
}

void Game::eventLoop()
{
    eventLoopOwner = this;
    eventLock.lock();
    while (!stopping) {
        // A task already due is taken without a wait: even a wait of 0 ms sleeps for the
        // kernel's timer slack, which would cap the thread at some ten thousand tasks a second.
        if (taskHeap.empty() || taskHeap.top()->getDueTime() > monotonicMillis()) {
            const int32_t waited = taskHeap.empty()
                                       ? waitForSignal(eventSignal, eventLock)
                                       : waitForSignalUntil(eventSignal, eventLock, taskHeap.top()->getDueTime());
            // A signal means the heap or the stop flag changed: wait again from the new earliest.
            if (stopping || waited != SIGNAL_WAIT_TIMEOUT || taskHeap.empty()) continue;
        }

        SchedulerTask* task = taskHeap.top();
        taskHeap.pop();
        const auto live = liveTasks.find(task->getEventId());
        const bool runIt = live != liveTasks.end() && live->second == task;
        if (runIt) {
            liveTasks.erase(live);
            runningEventId = task->getEventId();
            runningCancelled = false;
        }
        eventLock.unlock();

        if (runIt) runTask(*task);
        delete task;

        eventLock.lock();
        runningEventId = 0;
    }
    eventLock.unlock();
}

void Game::runTask(SchedulerTask& task)
{
    // A failing task must not end the event thread and with it every timer of the world.
    try {
        task.run(this);
    } catch (const std::exception& e) {
        consoleErr.line("Game::eventLoop(): task ", task.getEventId(), " failed: ", e.what());
    } catch (...) {
        consoleErr.line("Game::eventLoop(): task ", task.getEventId(), " failed");
    }
}
