// POSIX implementation of the socket calls. Interrupted calls are repeated; a deadline turns
// each blocking receive into a poll for the time that is left.
#include "foundation/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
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

}  // namespace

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

size_t sendBytes(SocketHandle socket, const uint8_t* bytes, size_t size, size_t chunk, int stallWaitMs,
                 int maxStalls)
{
    size_t sent = 0;
    int stalls = 0;
    while (sent < size) {
        const size_t piece = size - sent < chunk ? size - sent : chunk;
        const ssize_t n = ::send(socket, bytes + sent, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        if (++stalls >= maxStalls) break;
        pollfd p{socket, POLLOUT, 0};
        if (::poll(&p, 1, stallWaitMs) < 0 && errno != EINTR) break;
    }
    return sent;
}

bool waitReadable(SocketHandle socket, int timeoutMs, bool& ready)
{
    ready = false;
    pollfd p{socket, POLLIN, 0};
    const int n = ::poll(&p, 1, timeoutMs);
    if (n < 0) return errno == EINTR;
    if (n > 0 && (p.revents & (POLLERR | POLLNVAL))) return false;
    ready = n > 0;
    return true;
}

SocketHandle openListeningSocket(uint16_t port, int backlog, ListenFailure& failure)
{
    failure = ListenFailure::None;
    const SocketHandle s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        failure = ListenFailure::Create;
        return NO_SOCKET;
    }
    // A restarted server must not wait for the old connections' TIME_WAIT; a port that another
    // process listens on still fails to bind.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) {
        failure = ListenFailure::Bind;
        ::close(s);
        return NO_SOCKET;
    }
    if (::listen(s, backlog) < 0) {
        failure = ListenFailure::Listen;
        ::close(s);
        return NO_SOCKET;
    }
    return s;
}

namespace {

AcceptFailure acceptFailureOf(int error)
{
    switch (error) {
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

}  // namespace

SocketHandle acceptConnection(SocketHandle listener, AcceptFailure* failure)
{
    for (;;) {
        const SocketHandle s = ::accept(listener, nullptr, nullptr);
        if (s < 0 && errno == EINTR) continue;
        if (failure) *failure = s >= 0 ? AcceptFailure::None : acceptFailureOf(errno);
        return s < 0 ? NO_SOCKET : s;
    }
}

SocketHandle connectTo(uint32_t address, uint16_t port)
{
    const SocketHandle s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return NO_SOCKET;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(port);
    int result;
    do {
        result = ::connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof(remote));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        ::close(s);
        return NO_SOCKET;
    }
    return s;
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
