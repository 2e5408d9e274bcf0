// The first message of a connection, as a client sends it: the bytes go over loopback to the accept
// loop of this process, which frames them and answers through the server's own answer (account
// login against the demo account, the two status queries, the game login's header in a process
// without a world). An incomplete or refused frame gets no reply; a reply is one whole frame, or
// for the XML query a well-formed document.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include <libxml/parser.h>

#include "FuzzSupport.h"
#include "foundation/LittleEndian.h"
#include "foundation/Socket.h"
#include "protocol/NetworkMessage.h"
#include "server/AcceptLoop.h"
#include "server/ConnectionThread.h"

namespace {

uint16_t listeningPort = 0;

// The accept loop lives as long as the process, on a thread of its own.
void startServer()
{
    ignoreBrokenPipes();
    const SocketResult<SocketHandle> listener = openListeningSocket(0, 64);
    if (!listener.ok()) std::abort();
    listeningPort = localPort(listener.value);
    AcceptLoopLimits limits;
    limits.answerThreads = 1;
    auto* loop = new AcceptLoop(limits, answerFirstMessage);
    std::thread([loop, socket = listener.value] { loop->serve(socket); }).detach();
}

void sendAll(SocketHandle socket, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the server closed its end after the first frame
        data += n;
        size -= size_t(n);
    }
}

// Everything until the server closes; a reset after the reply ends it the same way.
std::string receiveAll(SocketHandle socket)
{
    std::string reply;
    uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return reply;
        reply.append(reinterpret_cast<const char*>(chunk), size_t(n));
    }
}

// A game login of the client's version waits a second before its password is looked at, and
// without a world it then ends without a reply: such an input would only make the run wait.
bool waitsForTheWorld(const uint8_t* body, size_t size)
{
    constexpr uint16_t CLIENT_VERSION = 760;
    return size >= 5 && readLE16(body) == REQUEST_GAME_LOGIN && readLE16(body + 3) == CLIENT_VERSION;
}

bool isWholeFrame(const std::string& reply)
{
    return reply.size() >= 2 && readLE16(reinterpret_cast<const uint8_t*>(reply.data())) == reply.size() - 2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    fuzz::Scratch::get().write("accounts/123456.xml", fuzz::readFile(fuzz::demoDataFile("accounts/123456.xml")));
    fuzz::configureScratchDataDir();
    startServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 2 && waitsForTheWorld(data + 2, std::min<size_t>(size - 2, readLE16(data)))) return 0;
    const SocketResult<SocketHandle> client = connectTo(parseIPv4("127.0.0.1"), listeningPort);
    FUZZ_CHECK(client.ok());
    sendAll(client.value, data, size);
    ::shutdown(client.value, SHUT_WR);
    const std::string reply = receiveAll(client.value);
    closeSocket(client.value);

    const size_t bodySize = size >= 2 ? readLE16(data) : 0;
    const bool framed = NetworkMessage::isAcceptedBodySize(int64_t(bodySize)) && size >= 2 + bodySize;
    if (!framed || reply.empty()) {
        FUZZ_CHECK(reply.empty());
        return 0;
    }
    const uint16_t request = bodySize >= 2 ? readLE16(data + 2) : 0;
    switch (request) {
    case REQUEST_ACCOUNT_LOGIN:
    case REQUEST_GAME_LOGIN:
    case REQUEST_BINARY_STATUS: FUZZ_CHECK(isWholeFrame(reply)); break;
    case REQUEST_XML_STATUS: {
        xmlDoc* doc = xmlReadMemory(reply.data(), int(reply.size()), nullptr, nullptr, XML_PARSE_NONET);
        FUZZ_CHECK(doc != nullptr);
        xmlFreeDoc(doc);
        break;
    }
    default: FUZZ_CHECK(!"a reply to a request that has none"); break;
    }
    return 0;
}
