// Load on the server's front door: N clients at once, each making a run of requests back to back
// (account logins, XML or binary status queries, one connection per request as real clients do),
// against a server process this benchmark starts on a free loopback port. Reports requests per
// second and the latency percentiles of single requests, connection set-up included, next to the
// same load in the same run on the machine's limit: a trivial thread-per-connection server that
// reads each frame and answers it with the bytes the real server sent for that request.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClientLoad.h"
#include "LoginClient.h"
#include "ServerProcess.h"
#include "foundation/LittleEndian.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"

namespace {

constexpr int REQUESTS_PER_CLIENT = 10;

enum class Request { AccountLogin, XmlStatus, BinaryStatus };
constexpr Request ALL_REQUESTS[] = {Request::AccountLogin, Request::XmlStatus, Request::BinaryStatus};

std::string requestBytes(Request kind)
{
    switch (kind) {
    case Request::AccountLogin: return wireFrame(LoginClient::accountLoginBody(1000, "bench"));
    case Request::XmlStatus: return wireFrame(wireU16(0xFFFF) + "info");
    case Request::BinaryStatus: return wireFrame(wireU16(0xFF01) + std::string(5, '\x01'));
    }
    return "";
}

// A trivial server's answer to one connection: one frame read, the fixed answer to its request sent.
void answerLikeTheServer(SocketHandle socket, const std::map<uint16_t, std::string>& replies)
{
    uint8_t body[0x10000];
    const int64_t deadline = monotonicMillis() + 10000;
    if (!receiveExactly(socket, body, 2, deadline) || !receiveExactly(socket, body, readLE16(body), deadline)) return;
    const auto reply = replies.find(readLE16(body));
    if (reply != replies.end())
        sendBytes(socket, reinterpret_cast<const uint8_t*>(reply->second.data()), reply->second.size(), 1000, 10, 10);
}

// The server with the account of the requests, and the trivial server answering each request
// with what the real server answered to it.
class FrontDoorServers : public BenchServers {
public:
    FrontDoorServers() : BenchServers("frontdoor-bench")
    {
        write("config.lua", frontDoorConfig(port) + "servername = \"Bench\"\nmotd = \"Welcome.\"\n");
        write("queue.xml", "<queue/>");
        write("accounts/1000.xml", "<account pass=\"bench\" type=\"1\" premDays=\"10\"><characters>"
                                   "<character name=\"First\"/><character name=\"Second\"/>"
                                   "<character name=\"Third\"/></characters></account>");
        if (!startServer()) return;
        std::map<uint16_t, std::string> replies;
        for (Request kind : ALL_REQUESTS) {
            const std::string request = requestBytes(kind);
            replies[readLE16(reinterpret_cast<const uint8_t*>(request.data()) + 2)] = LoginClient(port).exchange(request).bytes;
        }
        startTrivialServer([replies](SocketHandle socket) { answerLikeTheServer(socket, replies); });
    }
};

FrontDoorServers& servers()
{
    static FrontDoorServers instance;
    return instance;
}

bool makeRequest(const LoginClient& client, Request kind)
{
    switch (kind) {
    case Request::AccountLogin: {
        const std::optional<CharacterListReply> reply = client.accountLogin(1000, "bench");
        return reply && !reply->refused && reply->characters.size() == 3;
    }
    case Request::XmlStatus: return client.xmlStatus().find("</qsqp>") != std::string::npos;
    case Request::BinaryStatus: {
        const std::optional<std::string> reply = client.binaryStatus({1, 1, 1, 1, 1});
        return reply && !reply->empty();
    }
    }
    return false;
}

// The clients, all started at once, each making its run of requests.
LoadFigures runLoad(uint16_t port, int clients, Request kind)
{
    const LoginClient client(port, 60000);
    return runClients(clients, REQUESTS_PER_CLIENT, [&](int) { return makeRequest(client, kind); });
}

void frontDoorLoad(benchmark::State& state, Request kind)
{
    if (!servers().running()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int clients = int(state.range(0));
    LoadFigures server, trivial;
    for (auto _ : state) {
        trivial = runLoad(servers().trivialPort, clients, kind);
        server = runLoad(servers().port, clients, kind);
        state.SetIterationTime(server.seconds);
    }
    state.counters["req/s"] = server.rate();
    state.counters["p50_ms"] = server.p50();
    state.counters["p99_ms"] = server.p99();
    state.counters["max_ms"] = server.latencies.empty() ? 0.0 : server.latencies.back();
    state.counters["failed"] = double(server.failures + trivial.failures);
    // The machine's limit, and how near the server comes to it (goal for logins: rate at least
    // 0.7 of the trivial server's, p99 within twice).
    state.counters["trivial_req/s"] = trivial.rate();
    state.counters["trivial_p99_ms"] = trivial.p99();
    state.counters["rate_ratio"] = trivial.rate() > 0 ? server.rate() / trivial.rate() : 0.0;
    state.counters["p99_ratio"] = trivial.p99() > 0 ? server.p99() / trivial.p99() : 0.0;
}

void clientCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(frontDoorLoad, account_login, Request::AccountLogin)->Apply(clientCounts);
BENCHMARK_CAPTURE(frontDoorLoad, xml_status, Request::XmlStatus)->Apply(clientCounts);
BENCHMARK_CAPTURE(frontDoorLoad, binary_status, Request::BinaryStatus)->Apply(clientCounts);
