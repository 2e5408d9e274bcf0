// The thread that writes the files of server saves, so that neither the game lock nor the event
// thread waits for a disk: the game takes a save's files under its lock and hands them over, and
// the saves are written one at a time, in the order they were handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/FileImage.h"

class SaveWriter {
public:
    struct Save {
        std::vector<FileImage> files;
        bool complete = true;     // every file could be taken
        int64_t startedAt = 0;    // monotonic ms when the save began
        std::function<void()> then;  // runs on the writer's thread once the save is written
    };

    SaveWriter() = default;
    // Writes what it holds, then ends the thread.
    ~SaveWriter() { stop(); }
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Queues the save; the thread starts with the first one. Once stopped, writes it at once on
    // the calling thread.
    void hand(Save save);
    // Returns once every save handed over before the call is written.
    void waitUntilWritten();
    // Writes every save handed over, then ends the thread. Never called from a save's `then`.
    void stop();

    // Each file goes through it; writeFileImage but in tests that watch the writes.
    using FileWrite = std::function<bool(const FileImage&)>;
    void setFileWrite(FileWrite write);

private:
    void run();
    void write(Save& save);

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Save> queue;
    uint64_t handedOver = 0;  // saves ever handed over
    uint64_t written = 0;     // of them, written
    bool stopping = false;
    FileWrite fileWrite = writeFileImage;
    std::thread thread;
};
