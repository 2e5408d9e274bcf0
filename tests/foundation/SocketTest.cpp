// The socket calls' one failure shape: the step that failed and the system's reason, an accepted
// connection that sends each chunk at once, and a send to a socket that stays full, which waits a
// fixed number of times before it gives up.
#include "foundation/Socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

TEST(Socket, FailedCallsNameTheirStepAndTheSystemsReason)
{
    const SocketResult<SocketHandle> taken = openListeningSocket(0, 1);
    ASSERT_TRUE(taken.ok()) << taken.error.reason();
    const uint16_t port = localPort(taken.value);
    ASSERT_NE(port, 0);

    const SocketResult<SocketHandle> again = openListeningSocket(port, 1);
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.value, NO_SOCKET);
    EXPECT_EQ(again.error.step, SocketError::Step::Bind);
    EXPECT_EQ(again.error.code, EADDRINUSE);
    EXPECT_EQ(again.error.reason(), std::strerror(EADDRINUSE));

    // Nothing pending on a listener: the accept answers at once, and that is no fault of the listener.
    const SocketResult<SocketHandle> none = acceptConnection(taken.value);
    EXPECT_FALSE(none.ok());
    EXPECT_EQ(none.error.step, SocketError::Step::Accept);
    EXPECT_EQ(classifyAcceptFailure(none.error), AcceptFailure::Gone);
    closeSocket(taken.value);

    const SocketResult<SocketHandle> refused = connectTo(parseIPv4("127.0.0.1"), port);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.error.step, SocketError::Step::Connect);
    EXPECT_EQ(refused.error.code, ECONNREFUSED);
}

TEST(Socket, AnAcceptedConnectionSendsEachChunkAtOnce)
{
    const SocketResult<SocketHandle> listener = openListeningSocket(0, 1);
    ASSERT_TRUE(listener.ok()) << listener.error.reason();
    const SocketResult<SocketHandle> client = connectTo(parseIPv4("127.0.0.1"), localPort(listener.value));
    ASSERT_TRUE(client.ok()) << client.error.reason();
    const SocketResult<SocketHandle> accepted = acceptConnection(listener.value, 5000);
    ASSERT_TRUE(accepted.ok()) << accepted.error.reason();
    int noDelay = 0;
    socklen_t size = sizeof(noDelay);
    ASSERT_EQ(::getsockopt(accepted.value, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0) << "no chunk waits for the acknowledgement of the one before";
    closeSocket(accepted.value);
    closeSocket(client.value);
    closeSocket(listener.value);
}

TEST(Socket, AcceptFailuresSayWhetherTheListenerIsToBlame)
{
    struct Case {
        int code;
        AcceptFailure kind;
    };
    const Case cases[] = {
        {ECONNABORTED, AcceptFailure::Gone}, {EAGAIN, AcceptFailure::Gone},      {EPROTO, AcceptFailure::Gone},
        {EMFILE, AcceptFailure::Exhausted},  {ENFILE, AcceptFailure::Exhausted}, {ENOMEM, AcceptFailure::Exhausted},
        {EINVAL, AcceptFailure::Failed},     {EBADF, AcceptFailure::Failed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyAcceptFailure({SocketError::Step::Accept, c.code}), c.kind) << std::strerror(c.code);
}

TEST(Socket, SendToASocketThatStaysFullWaitsTenTimesThenGivesUp)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int small = 4096;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    // Nobody reads the other end, so the socket never takes the whole of it.
    const std::string bytes(1 << 20, 'x');
    const SocketResult<SendProgress> result =
        sendBytes(fds[0], reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000, 1, 10);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error.step, SocketError::Step::Send);
    EXPECT_EQ(result.error.code, EAGAIN);
    EXPECT_EQ(result.value.waits, 10);
    EXPECT_GT(result.value.sent, 0u);
    EXPECT_LT(result.value.sent, bytes.size());
    closeSocket(fds[0]);
    closeSocket(fds[1]);
}
