// The accept loop in this process, on a listener of its own: which connections it keeps waiting
// for their first message and which it drops when they are too many, and that once stopped it
// has closed what waited and left no thread running.
#include "server/AcceptLoop.h"

#include <poll.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "LoginClient.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"
#include "protocol/NetworkMessage.h"

namespace {

// An accept loop in this process on a listener of its own, its loop on a thread of the test, and an
// answer that sends the body back; so what it keeps waiting, drops and runs can be watched directly.
class AcceptLoopConcurrency : public ::testing::Test {
protected:
    void start(size_t maxWaiting)
    {
        const SocketResult<SocketHandle> listening = openListeningSocket(0, 64);
        ASSERT_TRUE(listening.ok());
        listener = listening.value;
        port = localPort(listener);
        AcceptLoopLimits limits;
        limits.firstMessageTimeoutMs = 600000;  // nothing runs out while a test runs
        limits.maxWaiting = maxWaiting;
        limits.answerThreads = 3;
        loop = std::make_unique<AcceptLoop>(limits, [](SocketHandle socket, NetworkMessage& msg) {
            NetworkMessage reply;
            for (const char c : msg.body()) reply.addByte(uint8_t(c));
            reply.sendFrame(socket);
            closeSocket(socket);
        });
        serving = std::thread([this] { loop->serve(listener); });
    }
    // Makes the loop give its listener up, as after failed accepts, and stops it.
    void finish()
    {
        if (!serving.joinable()) return;
        shutdownSocket(listener);  // every accept fails from now on
        serving.join();
        loop->stop();
        closeSocket(listener);
    }
    void TearDown() override { finish(); }

    SocketHandle connectFrom(const char* address) const
    {
        const SocketResult<SocketHandle> s = connectTo(parseIPv4("127.0.0.1"), port, parseIPv4(address));
        EXPECT_TRUE(s.ok()) << s.error.reason();
        return s.value;
    }
    // The reply to a request sent from the address, "" when none came.
    std::string request(const char* address, const std::string& body) const
    {
        const std::optional<std::string> reply =
            LoginClient::singleFrameBody(LoginClient(port, 60000, parseIPv4(address)).exchange(wireFrame(body)).bytes);
        return reply ? *reply : "";
    }

    SocketHandle listener = NO_SOCKET;
    uint16_t port = 0;
    std::unique_ptr<AcceptLoop> loop;
    std::thread serving;
};

// Whether the server closed the connection (a reset included); waits for that up to the deadline.
bool closedByServer(SocketHandle s, int64_t deadline)
{
    uint8_t byte;
    const long n = receiveSome(s, &byte, 1, deadline);
    return n == 0 || (n < 0 && monotonicMillis() < deadline);
}

bool stillOpen(SocketHandle s)
{
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

long threadsOfThisProcess()
{
    long count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.is_directory();
    return count;
}

// A joined thread's entry may stay in /proc a moment longer, so the count is watched for a while
// (generously: only a thread that still runs keeps it up). The count taken before may itself still
// hold such an entry, so coming back means no more than it.
bool threadCountComesBackTo(long count)
{
    const int64_t deadline = monotonicMillis() + 60000;
    while (threadsOfThisProcess() > count && monotonicMillis() < deadline) sleepMillis(1);
    return threadsOfThisProcess() <= count;
}

}  // namespace

TEST_F(AcceptLoopConcurrency, AtTheBoundTheAddressHoldingTheMostLosesItsOldest)
{
    start(3);
    const SocketHandle first = connectFrom("127.0.0.1");
    const SocketHandle second = connectFrom("127.0.0.1");
    const SocketHandle third = connectFrom("127.0.0.1");
    // A fourth connection, from another address: it is read and answered, and the first goes.
    EXPECT_EQ(request("127.0.0.2", wireString("hello")), wireString("hello"));
    EXPECT_TRUE(closedByServer(first, monotonicMillis() + 60000));
    EXPECT_TRUE(stillOpen(second));
    EXPECT_TRUE(stillOpen(third));

    // Another address holding one waits beside them; the next newcomer takes from the most again.
    const SocketHandle other = connectFrom("127.0.0.3");
    EXPECT_EQ(request("127.0.0.4", "x"), "x");
    EXPECT_TRUE(closedByServer(second, monotonicMillis() + 60000));
    EXPECT_TRUE(stillOpen(third));
    EXPECT_TRUE(stillOpen(other));
    for (SocketHandle s : {first, second, third, other}) closeSocket(s);
}

TEST_F(AcceptLoopConcurrency, StoppedLoopHasClosedWhatWaitedAndEndedItsThreads)
{
    // Once the loop has given its listener up and been stopped, nothing of it runs on:
    // the process may then take its globals down.
    std::thread([] {}).join();  // a sanitizer's own thread starts with a process's first thread
    const long before = threadsOfThisProcess();
    start(16);
    const SocketHandle idle = connectFrom("127.0.0.1");
    const SocketHandle halfway = connectFrom("127.0.0.1");
    const std::string partFrame = wireU16(5) + "ab";  // three bytes of the body never come
    sendBytes(halfway, reinterpret_cast<const uint8_t*>(partFrame.data()), partFrame.size(), partFrame.size(), 10, 10);
    EXPECT_EQ(request("127.0.0.2", "ping"), "ping");
    finish();
    EXPECT_TRUE(threadCountComesBackTo(before));
    EXPECT_TRUE(closedByServer(idle, monotonicMillis() + 60000));
    EXPECT_TRUE(closedByServer(halfway, monotonicMillis() + 60000));
    closeSocket(idle);
    closeSocket(halfway);
}
