// The socket calls of the server and of its test clients, over POSIX sockets: "no socket" is -1,
// a send never raises SIGPIPE and never switches a socket's blocking mode (another thread may be
// reading it), and every wait is a poll with a time limit. Addresses are IPv4, u32 in network order.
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

// Sends the bytes in pieces of at most `chunk` bytes. A socket that takes nothing is polled for
// `stallWaitMs`; the `maxStalls`-th time it is found full (counted over the whole send) the send
// gives up. Returns the number of bytes sent; fewer than `size` means the send failed.
size_t sendBytes(SocketHandle socket, const uint8_t* bytes, size_t size, size_t chunk, int stallWaitMs,
                 int maxStalls);

// Waits at most timeoutMs for the socket to become readable (a pending connection on a listening
// socket); false when the wait itself failed.
bool waitReadable(SocketHandle socket, int timeoutMs, bool& ready);

enum class ListenFailure { None, Create, Bind, Listen };
// A TCP socket listening on every local address at the port; NO_SOCKET and the failed step otherwise.
SocketHandle openListeningSocket(uint16_t port, int backlog, ListenFailure& failure);
// Why an accept gave no connection.
enum class AcceptFailure {
    None,
    Gone,       // the connection went away before it was taken; the listener is fine
    Exhausted,  // no descriptor or memory left for the moment; it passes as connections end
    Failed,     // the listening socket itself failed
};
SocketHandle acceptConnection(SocketHandle listener, AcceptFailure* failure = nullptr);
SocketHandle connectTo(uint32_t address, uint16_t port);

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
