// The accept loop and every connection until its first message is in. One thread watches the
// listening socket and all connections still waiting for their first message, so an idle
// connection costs a descriptor and a few bytes, never a thread; a first message that has arrived
// whole goes to a few answer threads. The connections waiting are bounded in all: at the bound, or
// when descriptors run out, the address holding the most of them loses its oldest, so whatever
// one address does, another address's request is still read and answered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/Settings.h"
#include "foundation/Socket.h"

class NetworkMessage;

struct AcceptLoopLimits {
    // The time a new connection has to send its first message: "logintimeout" (Settings.h), whose
    // value of 0 or less means the default.
    int32_t firstMessageTimeoutMs = configkey::logintimeout.def;
    size_t maxWaiting = 1024;  // connections waiting for their first message, all addresses together
    int answerThreads = 8;

    // The server's own: the configured time limit, at most half the process's descriptors waiting
    // (the rest serve files and logged-in clients), an answer thread per core within bounds.
    static AcceptLoopLimits ofThisProcess();
};

// Answers a first message on an answer thread; it owns the socket from then on and lets no
// exception out. An answer that keeps its connection (a client that logs into the game) moves it
// to a thread of its own, so the answer threads stay free for the next first messages.
using FirstMessageAnswer = std::function<void(SocketHandle, NetworkMessage&)>;

class AcceptLoop {
public:
    // Starts the answer threads.
    AcceptLoop(const AcceptLoopLimits& limits, FirstMessageAnswer answer);
    ~AcceptLoop();
    AcceptLoop(const AcceptLoop&) = delete;
    AcceptLoop& operator=(const AcceptLoop&) = delete;

    // Accepts on the listening socket and reads first messages until the listener is given up:
    // a wait on it failed, or more than 99 accepts failed; or until `ended`, asked after every
    // wait (a second at most), answers true. The connections still waiting stay for the next
    // listener. Runs on one thread, the one that calls stop() too.
    void serve(SocketHandle listener, const std::function<bool()>& ended = {});
    // Closes the connections still waiting and lets the answer threads answer what they hold;
    // once it returns, no thread of the accept loop runs.
    void stop();

    size_t waitingCount() const { return waiting.size(); }

private:
    struct Waiting {
        SocketHandle socket;
        uint32_t address;  // the peer's, network order
        int64_t deadline;  // monotonic ms
        std::string frame;  // what has arrived of the first frame, its length prefix included
    };
    struct Request {
        SocketHandle socket = NO_SOCKET;
        std::string body;
    };
    using WaitingList = std::map<uint64_t, Waiting>;

    // Accepts what is pending; counts the failures that speak against the listener.
    int acceptPending(SocketHandle listener);
    void admit(SocketHandle socket);
    void readFrom(uint64_t id);
    // Drops a waiting connection, closing it or leaving it open for its answer.
    void drop(WaitingList::iterator entry, bool close);
    // Closes the oldest waiting connection of the address that holds the most; false when none waits.
    bool evictOne();
    void closeExpired();
    void pauseListening(SocketHandle listener);
    void resumeListening(SocketHandle listener);
    void handOver(Request request);
    void answerLoop();

    const AcceptLoopLimits limits;
    const FirstMessageAnswer answer;
    int poller = -1;                // the epoll descriptor
    uint64_t lastAdmitted = 0;      // admission numbers start at 1; 0 tags the listener
    int64_t listeningPausedUntil = 0;  // monotonic ms; 0 while listening
    WaitingList waiting;            // by admission, so the oldest, whose deadline is the earliest, first
    std::unordered_map<uint32_t, std::set<uint64_t>> waitingByAddress;

    std::mutex queueMutex;
    std::condition_variable requestQueued;
    std::condition_variable roomInQueue;
    std::deque<Request> queue;       // first messages in, waiting for an answer thread
    bool stopping = false;
    std::vector<std::thread> answerThreads;
};
