// The accept loop over epoll, level-triggered: the listener and every waiting connection in
// one set, each connection tagged by its admission number so a descriptor reused within one round
// of events is never taken for the connection it replaced. Waiting connections are read without
// blocking, the length prefix first, then exactly the body it announces.
#include "server/AcceptLoop.h"

#include <sys/epoll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "foundation/LittleEndian.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "protocol/NetworkMessage.h"

namespace {

constexpr uint64_t LISTENER_TAG = 0;
constexpr int MAX_ACCEPT_ERRORS = 99;      // failed accepts before a listening socket is given up
constexpr int ACCEPT_WAIT_MS = 1000;       // the longest single wait
constexpr int EXHAUSTED_PAUSE_MS = 100;    // out of descriptors with none to free: listen again later
constexpr int ACCEPTS_PER_WAKE = 64;       // then the waiting connections get their turn
constexpr int EVENTS_PER_WAIT = 256;
constexpr size_t QUEUED_PER_ANSWER_THREAD = 64;
constexpr size_t MAX_WAITING_CONNECTIONS = 1024;
constexpr int MIN_ANSWER_THREADS = 4;
constexpr int MAX_ANSWER_THREADS = 16;

}  // namespace

AcceptLoopLimits AcceptLoopLimits::ofThisProcess()
{
    AcceptLoopLimits limits;
    const int32_t timeout = serverConfig.read(configkey::logintimeout);
    limits.firstMessageTimeoutMs = timeout > 0 ? timeout : configkey::logintimeout.def;  // always a limit
    limits.maxWaiting = MAX_WAITING_CONNECTIONS;
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
        limits.maxWaiting = std::clamp<size_t>(size_t(descriptors.rlim_cur / 2), 1, MAX_WAITING_CONNECTIONS);
    limits.answerThreads = std::clamp(int(std::thread::hardware_concurrency()), MIN_ANSWER_THREADS, MAX_ANSWER_THREADS);
    return limits;
}

AcceptLoop::AcceptLoop(const AcceptLoopLimits& limits, FirstMessageAnswer answer)
    : limits(limits), answer(std::move(answer)), poller(::epoll_create1(EPOLL_CLOEXEC))
{
    for (int i = 0; i < std::max(1, limits.answerThreads); ++i) answerThreads.emplace_back([this] { answerLoop(); });
}

AcceptLoop::~AcceptLoop()
{
    stop();
    closeSocket(poller);
}

void AcceptLoop::serve(SocketHandle listener, const std::function<bool()>& ended)
{
    epoll_event listening{};
    listening.events = EPOLLIN;
    listening.data.u64 = LISTENER_TAG;
    if (::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &listening) < 0) return;  // no wait is possible
    listeningPausedUntil = 0;
    epoll_event events[EVENTS_PER_WAIT];
    int errors = 0;
    bool waitFailed = false;
    while (errors <= MAX_ACCEPT_ERRORS && !waitFailed && !(ended && ended())) {
        const int64_t now = monotonicMillis();
        int64_t timeout = ACCEPT_WAIT_MS;
        if (!waiting.empty()) timeout = std::min(timeout, waiting.begin()->second.deadline - now);
        if (listeningPausedUntil != 0) timeout = std::min(timeout, listeningPausedUntil - now);
        const int n = ::epoll_wait(poller, events, EVENTS_PER_WAIT, int(std::max<int64_t>(timeout, 0)));
        if (n < 0) {
            waitFailed = errno != EINTR;
            continue;
        }
        if (listeningPausedUntil != 0 && monotonicMillis() >= listeningPausedUntil) resumeListening(listener);
        for (int i = 0; i < n && !waitFailed; ++i) {
            if (events[i].data.u64 != LISTENER_TAG)
                readFrom(events[i].data.u64);
            else if (events[i].events & EPOLLERR)
                waitFailed = true;
            else
                errors += acceptPending(listener);
        }
        closeExpired();
    }
    ::epoll_ctl(poller, EPOLL_CTL_DEL, listener, nullptr);
}

int AcceptLoop::acceptPending(SocketHandle listener)
{
    for (int accepted = 0; accepted < ACCEPTS_PER_WAKE; ++accepted) {
        const SocketResult<SocketHandle> connection = acceptConnection(listener);
        if (connection.ok()) {
            admit(connection.value);
            continue;
        }
        switch (classifyAcceptFailure(connection.error)) {
        case AcceptFailure::Gone: return 0;  // nothing more pending
        case AcceptFailure::Failed: return 1;
        case AcceptFailure::Exhausted:
            // Only a failure of the listening socket counts towards giving it up: a client holding
            // many connections must not end the server. A waiting connection makes room.
            if (evictOne()) continue;
            pauseListening(listener);
            return 0;
        }
    }
    return 0;
}

void AcceptLoop::admit(SocketHandle socket)
{
    if (waiting.size() >= limits.maxWaiting) evictOne();
    const uint64_t id = ++lastAdmitted;
    epoll_event readable{};
    readable.events = EPOLLIN;
    readable.data.u64 = id;
    if (::epoll_ctl(poller, EPOLL_CTL_ADD, socket, &readable) < 0) {
        closeSocket(socket);
        return;
    }
    const uint32_t address = peerAddress(socket).value_or(0);
    waiting.emplace(id, Waiting{socket, address, monotonicMillis() + limits.firstMessageTimeoutMs, {}});
    waitingByAddress[address].insert(id);
}

void AcceptLoop::readFrom(uint64_t id)
{
    const WaitingList::iterator entry = waiting.find(id);
    if (entry == waiting.end()) return;  // dropped earlier in this round
    std::string& frame = entry->second.frame;
    for (;;) {
        const size_t wanted = frame.size() < 2 ? 2 : 2 + readLE16(reinterpret_cast<const uint8_t*>(frame.data()));
        const size_t had = frame.size();
        frame.resize(wanted);
        const SocketResult<size_t> got =
            receiveWaiting(entry->second.socket, reinterpret_cast<uint8_t*>(frame.data()) + had, wanted - had);
        if (!got.ok() && (got.error.code == EAGAIN || got.error.code == EWOULDBLOCK)) {
            frame.resize(had);
            return;
        }
        if (!got.ok() || got.value == 0) {  // failed, or closed by the peer
            drop(entry, true);
            return;
        }
        frame.resize(had + got.value);
        if (frame.size() == 2 && !NetworkMessage::isAcceptedBodySize(readLE16(reinterpret_cast<const uint8_t*>(frame.data())))) {
            drop(entry, true);
            return;
        }
        if (frame.size() > 2 && frame.size() == wanted) {
            Request request{entry->second.socket, frame.substr(2)};
            drop(entry, false);
            handOver(std::move(request));
            return;
        }
    }
}

void AcceptLoop::drop(WaitingList::iterator entry, bool close)
{
    const auto sameAddress = waitingByAddress.find(entry->second.address);
    sameAddress->second.erase(entry->first);
    if (sameAddress->second.empty()) waitingByAddress.erase(sameAddress);
    if (close)
        closeSocket(entry->second.socket);  // which also takes it out of the epoll set
    else
        ::epoll_ctl(poller, EPOLL_CTL_DEL, entry->second.socket, nullptr);
    waiting.erase(entry);
}

bool AcceptLoop::evictOne()
{
    if (waitingByAddress.empty()) return false;
    auto most = waitingByAddress.begin();
    for (auto a = waitingByAddress.begin(); a != waitingByAddress.end(); ++a) {
        const bool more = a->second.size() > most->second.size();
        const bool asManyButOlder = a->second.size() == most->second.size() && *a->second.begin() < *most->second.begin();
        if (more || asManyButOlder) most = a;
    }
    drop(waiting.find(*most->second.begin()), true);
    return true;
}

void AcceptLoop::closeExpired()
{
    const int64_t now = monotonicMillis();
    while (!waiting.empty() && waiting.begin()->second.deadline <= now) drop(waiting.begin(), true);
}

void AcceptLoop::pauseListening(SocketHandle listener)
{
    epoll_event none{};
    none.data.u64 = LISTENER_TAG;
    ::epoll_ctl(poller, EPOLL_CTL_MOD, listener, &none);
    listeningPausedUntil = monotonicMillis() + EXHAUSTED_PAUSE_MS;
}

void AcceptLoop::resumeListening(SocketHandle listener)
{
    epoll_event listening{};
    listening.events = EPOLLIN;
    listening.data.u64 = LISTENER_TAG;
    ::epoll_ctl(poller, EPOLL_CTL_MOD, listener, &listening);
    listeningPausedUntil = 0;
}

void AcceptLoop::handOver(Request request)
{
    {
        // The answer threads never wait for this one, so a full queue empties on its own.
        std::unique_lock<std::mutex> lock(queueMutex);
        roomInQueue.wait(lock, [this] { return queue.size() < answerThreads.size() * QUEUED_PER_ANSWER_THREAD; });
        queue.push_back(std::move(request));
    }
    requestQueued.notify_one();
}

void AcceptLoop::answerLoop()
{
    seedRandomFromClock();
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            requestQueued.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, and everything handed over is answered
            request = std::move(queue.front());
            queue.pop_front();
        }
        roomInQueue.notify_one();
        NetworkMessage msg;
        msg.setReceivedBody(request.body);
        try {
            answer(request.socket, msg);
        } catch (...) {
            // Whatever failed, this thread goes on answering the others.
        }
    }
}

void AcceptLoop::stop()
{
    while (!waiting.empty()) drop(waiting.begin(), true);
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopping = true;
    }
    requestQueued.notify_all();
    for (std::thread& thread : answerThreads)
        if (thread.joinable()) thread.join();
}
