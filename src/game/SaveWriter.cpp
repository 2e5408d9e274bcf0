// The save writer's thread: it takes the queued saves in turn, writes every file of each, whatever
// the others gave, and ends the save's console line with "ok (" and the seconds since it began,
// or with "failed (" when a file could not be taken or written.
#include "game/SaveWriter.h"

#include <string>
#include <unordered_set>

#include "foundation/Console.h"
#include "foundation/Time.h"

void SaveWriter::hand(Save save)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (stopping) {
        lock.unlock();
        write(save);
        return;
    }
    queue.push_back(std::move(save));
    ++handedOver;
    if (!thread.joinable()) thread = std::thread([this] { run(); });
    changed.notify_all();
}

void SaveWriter::waitUntilWritten()
{
    std::unique_lock<std::mutex> lock(mutex);
    const uint64_t target = handedOver;
    changed.wait(lock, [&] { return written >= target; });
}

void SaveWriter::stop()
{
    std::thread ending;
    {
        const std::lock_guard<std::mutex> guard(mutex);
        stopping = true;
        ending = std::move(thread);
    }
    changed.notify_all();
    if (ending.joinable()) ending.join();
}

void SaveWriter::setFileWrite(FileWrite write)
{
    const std::lock_guard<std::mutex> guard(mutex);
    fileWrite = std::move(write);
}

void SaveWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) return;  // stopping, with everything written
        Save save = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        write(save);
        lock.lock();
        ++written;
        changed.notify_all();
    }
}

void SaveWriter::write(Save& save)
{
    FileWrite writeOne;
    {
        const std::lock_guard<std::mutex> guard(mutex);
        writeOne = fileWrite;
    }
    // A file the save holds twice (an account's VIP list, once for each of its players) is written
    // once, with its later image: the earlier would be replaced at once.
    std::vector<bool> superseded(save.files.size(), false);
    std::unordered_set<std::string> later;
    for (size_t i = save.files.size(); i-- > 0;) superseded[i] = !later.insert(save.files[i].path).second;
    bool all = save.complete;
    for (size_t i = 0; i < save.files.size(); ++i)
        if (!superseded[i]) all = writeOne(save.files[i]) && all;
    const double seconds = double(monotonicMillis() - save.startedAt) / 1000.0;
    // A save that lost a file never reads as done: the files that failed are named above.
    consoleOut.line(all ? "ok (" : "failed (", seconds, "s)");
    if (save.then) save.then();
}
