// POSIX implementation of the socket calls. Interrupted calls are repeated; a deadline turns
// each blocking receive into a poll for the time that is left. Descriptors are not inherited by
// programs the process may start.
#include "foundation/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "foundation/Time.h"

namespace {

// Polls for the events until the deadline; true when they came.
bool pollUntil(SocketHandle socket, short events, int64_t deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline != NO_DEADLINE) {
            const int64_t left = deadline - monotonicMillis();
            if (left <= 0) return false;
            timeout = left > 1000000 ? 1000000 : int(left);
        }
        pollfd p{socket, events, 0};
        const int n = ::poll(&p, 1, timeout);
        if (n > 0) return true;  // also on POLLHUP/POLLERR: the next call reports them
        if (n < 0 && errno != EINTR) return false;
        if (n == 0 && deadline == NO_DEADLINE) continue;
    }
}

// Marks the result failed at the step with the error number (errno by default) and returns it.
template <typename T>
SocketResult<T> failure(SocketResult<T>& result, SocketError::Step step, int code = errno)
{
    result.error = {step, code};
    return result;
}

}  // namespace

std::string SocketError::reason() const
{
    return std::strerror(code);
}

void ignoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void closeSocket(SocketHandle socket)
{
    if (socket != NO_SOCKET) ::close(socket);
}

void shutdownSocket(SocketHandle socket)
{
    if (socket != NO_SOCKET) ::shutdown(socket, SHUT_RDWR);
}

long receiveSome(SocketHandle socket, uint8_t* into, size_t size, int64_t deadline)
{
    for (;;) {
        if (deadline != NO_DEADLINE && !pollUntil(socket, POLLIN, deadline)) return -1;
        const ssize_t n = ::recv(socket, into, size, 0);
        if (n >= 0) return long(n);
        if (errno != EINTR) return -1;
    }
}

SocketResult<size_t> receiveWaiting(SocketHandle socket, uint8_t* into, size_t size)
{
    SocketResult<size_t> result;
    for (;;) {
        const ssize_t n = ::recv(socket, into, size, MSG_DONTWAIT);
        if (n >= 0) {
            result.value = size_t(n);
            return result;
        }
        if (errno != EINTR) return failure(result, SocketError::Step::Receive);
    }
}

bool receiveExactly(SocketHandle socket, uint8_t* into, size_t size, int64_t deadline)
{
    size_t got = 0;
    while (got < size) {
        const long n = receiveSome(socket, into + got, size - got, deadline);
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

SocketResult<SendProgress> sendBytes(SocketHandle socket, const uint8_t* bytes, size_t size, size_t chunk,
                                     int stallWaitMs, int maxStalls)
{
    SocketResult<SendProgress> result;
    SendProgress& progress = result.value;
    while (progress.sent < size) {
        const size_t piece = size - progress.sent < chunk ? size - progress.sent : chunk;
        const ssize_t n = ::send(socket, bytes + progress.sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            progress.sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return failure(result, SocketError::Step::Send);
        // The socket is full: wait for room, and give up once it has been waited for maxStalls times.
        pollfd p{socket, POLLOUT, 0};
        if (::poll(&p, 1, stallWaitMs) < 0 && errno != EINTR) return failure(result, SocketError::Step::Send);
        if (++progress.waits >= maxStalls) return failure(result, SocketError::Step::Send, EAGAIN);
    }
    return result;
}

SocketResult<SocketHandle> openListeningSocket(uint16_t port, int backlog)
{
    SocketResult<SocketHandle> result{NO_SOCKET, {}};
    const SocketHandle s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return failure(result, SocketError::Step::Create);
    // A restarted server must not wait for the old connections' TIME_WAIT; a port that another
    // process listens on still fails to bind.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0)
        failure(result, SocketError::Step::Bind);
    else if (::listen(s, backlog) < 0)
        failure(result, SocketError::Step::Listen);
    if (result.ok())
        result.value = s;
    else
        ::close(s);
    return result;
}

uint16_t localPort(SocketHandle socket)
{
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) < 0) return 0;
    return ntohs(local.sin_port);
}

SocketResult<SocketHandle> acceptConnection(SocketHandle listener, int waitMs)
{
    SocketResult<SocketHandle> result{NO_SOCKET, {}};
    if (waitMs > 0) {
        pollfd p{listener, POLLIN, 0};
        while (::poll(&p, 1, waitMs) < 0 && errno == EINTR) {
        }
    }
    for (;;) {
        const SocketHandle s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0) {
            // Frames go out in chunks; left to itself the kernel would hold a frame's last chunk
            // until the client acknowledged the one before, which its delayed acknowledgement
            // makes tens of milliseconds.
            const int on = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
            result.value = s;
            return result;
        }
        if (errno != EINTR) return failure(result, SocketError::Step::Accept);
    }
}

AcceptFailure classifyAcceptFailure(const SocketError& error)
{
    switch (error.code) {
    // Linux reports the network errors of the pending connection through accept.
    case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN: case ENONET:
    case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH: case EAGAIN:
        return AcceptFailure::Gone;
    case EMFILE: case ENFILE: case ENOBUFS: case ENOMEM:
        return AcceptFailure::Exhausted;
    default:
        return AcceptFailure::Failed;
    }
}

SocketResult<SocketHandle> connectTo(uint32_t address, uint16_t port, uint32_t localAddress)
{
    SocketResult<SocketHandle> result{NO_SOCKET, {}};
    const SocketHandle s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return failure(result, SocketError::Step::Create);
    if (localAddress != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = localAddress;
        if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) {
            failure(result, SocketError::Step::Bind);
            ::close(s);
            return result;
        }
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(port);
    int connected;
    do {
        connected = ::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof(remote));
    } while (connected < 0 && errno == EINTR);
    if (connected < 0) {
        failure(result, SocketError::Step::Connect);
        ::close(s);
        return result;
    }
    result.value = s;
    return result;
}

std::optional<uint32_t> peerAddress(SocketHandle socket)
{
    sockaddr_in peer{};
    socklen_t size = sizeof(peer);
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) < 0 || peer.sin_family != AF_INET)
        return std::nullopt;
    return peer.sin_addr.s_addr;
}

std::string localHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof(name) - 1) < 0) return "";
    return name;
}

std::vector<uint32_t> hostAddresses(const std::string& hostName)
{
    std::vector<uint32_t> result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(hostName.c_str(), nullptr, &hints, &list) != 0) return result;
    for (addrinfo* a = list; a; a = a->ai_next) {
        const uint32_t address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (uint32_t known : result) seen = seen || known == address;
        if (!seen) result.push_back(address);
    }
    ::freeaddrinfo(list);
    return result;
}

uint32_t parseIPv4(const std::string& text)
{
    return ::inet_addr(text.c_str());
}

void ipv4Octets(uint32_t address, uint8_t octets[4])
{
    std::memcpy(octets, &address, 4);  // network order: the first octet is the first byte
}

std::string formatIPv4(uint32_t address)
{
    uint8_t o[4];
    ipv4Octets(address, o);
    return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
           std::to_string(o[3]);
}
