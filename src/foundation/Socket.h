// The socket calls of the server and of its test clients, over POSIX sockets: "no socket" is -1,
// a send never raises SIGPIPE and never switches a socket's blocking mode (another thread may be
// reading it), and every wait is a poll with a time limit. Addresses are IPv4, u32 in network order.
// A call that can fail answers one shape, SocketResult: its value, and on failure the step that
// failed with the system's error number, so a console line can say why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using SocketHandle = int;
constexpr SocketHandle NO_SOCKET = -1;

// Deadlines are in the milliseconds of monotonicMillis().
constexpr int64_t NO_DEADLINE = -1;

struct SocketError {
    enum class Step : uint8_t { None, Create, Bind, Listen, Accept, Connect, Send, Receive };
    Step step = Step::None;
    int code = 0;  // the system's error number

    bool failed() const { return step != Step::None; }
    // The system's text for the error number.
    std::string reason() const;
};

template <typename T>
struct SocketResult {
    T value{};
    SocketError error;

    bool ok() const { return !error.failed(); }
};

// A peer that went away must end a send with an error, not end the process.
void ignoreBrokenPipes();

void closeSocket(SocketHandle socket);
// Ends both directions while the descriptor stays open, so a thread blocked reading it wakes up.
void shutdownSocket(SocketHandle socket);

// Receives exactly `size` bytes; false when the peer closed the stream, on an error, or when the
// deadline passed first.
bool receiveExactly(SocketHandle socket, uint8_t* into, size_t size, int64_t deadline = NO_DEADLINE);
// Receives what has arrived (at most `size` bytes), waiting until the deadline for the first of
// them: the count, 0 when the peer closed the stream, -1 on an error or at the deadline.
long receiveSome(SocketHandle socket, uint8_t* into, size_t size, int64_t deadline = NO_DEADLINE);
// Receives what has arrived without waiting: the count, 0 when the peer closed the stream. Fails
// with EAGAIN when nothing has arrived yet.
SocketResult<size_t> receiveWaiting(SocketHandle socket, uint8_t* into, size_t size);

struct SendProgress {
    size_t sent = 0;  // bytes
    int waits = 0;    // times the socket was found full and waited for
};
// Sends the bytes in pieces of at most `chunk` bytes. A socket that takes nothing is waited for
// `stallWaitMs`; once it has been waited for `maxStalls` times (counted over the whole send) the
// send gives up. Fails unless every byte went out.
SocketResult<SendProgress> sendBytes(SocketHandle socket, const uint8_t* bytes, size_t size, size_t chunk,
                                     int stallWaitMs, int maxStalls);

// A TCP socket listening on every local address at the port, non-blocking: an accept never waits.
SocketResult<SocketHandle> openListeningSocket(uint16_t port, int backlog);
// The local port a socket is bound to; 0 when it cannot be read.
uint16_t localPort(SocketHandle socket);

// Takes a pending connection, waiting at most waitMs for one. The connection is blocking.
SocketResult<SocketHandle> acceptConnection(SocketHandle listener, int waitMs = 0);
// What an accept that gave no connection means for the listening socket.
enum class AcceptFailure {
    Gone,       // nothing pending, or the connection went away before it was taken; the listener is fine
    Exhausted,  // no descriptor or memory left for the moment; it passes as connections end
    Failed,     // the listening socket itself failed
};
AcceptFailure classifyAcceptFailure(const SocketError& error);

// A blocking connection from the local address (0: any) to the address and port.
SocketResult<SocketHandle> connectTo(uint32_t address, uint16_t port, uint32_t localAddress = 0);

// The peer's IPv4 address, when the platform can tell it.
std::optional<uint32_t> peerAddress(SocketHandle socket);
// The host's name, empty when it cannot be read, and the IPv4 addresses the name resolves to.
std::string localHostName();
std::vector<uint32_t> hostAddresses(const std::string& hostName);

// Dotted-decimal text to address, as inet_addr reads it (255.255.255.255 for a malformed text).
uint32_t parseIPv4(const std::string& text);
std::string formatIPv4(uint32_t address);
// The four octets in their written order, first octet first.
void ipv4Octets(uint32_t address, uint8_t octets[4]);
