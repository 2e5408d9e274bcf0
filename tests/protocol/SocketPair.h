// A connected pair of stream sockets for feeding messages to the code under test, and a helper
// that turns a body into a received message.
#pragma once

#include <sys/socket.h>

#include <string>

#include "foundation/Socket.h"
#include "foundation/Time.h"
#include "protocol/NetworkMessage.h"

struct SocketPair {
    SocketHandle near = NO_SOCKET;  // the side the test writes to or reads from
    SocketHandle far = NO_SOCKET;   // the side the code under test uses

    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            near = fds[0];
            far = fds[1];
        }
    }
    ~SocketPair()
    {
        closeSocket(near);
        closeSocket(far);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    void write(const std::string& bytes) const
    {
        sendBytes(near, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bytes.size(), 10, 100);
    }
    // What has arrived at the near side within the time.
    std::string readAvailable(int timeoutMs = 200) const
    {
        std::string bytes;
        uint8_t chunk[4096];
        long n;
        while ((n = receiveSome(near, chunk, sizeof(chunk), monotonicMillis() + timeoutMs)) > 0)
            bytes.append(reinterpret_cast<const char*>(chunk), size_t(n));
        return bytes;
    }
};

inline std::string framed(const std::string& body)
{
    return std::string{char(body.size() & 0xFF), char(body.size() >> 8)} + body;
}

// The message as receiveFrame leaves it after the body arrived.
inline bool receiveBody(const std::string& body, NetworkMessage& msg)
{
    SocketPair pair;
    pair.write(framed(body));
    return msg.receiveFrame(pair.far, monotonicMillis() + 1000);
}
