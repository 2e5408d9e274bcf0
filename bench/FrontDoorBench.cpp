// Load on the server's front door: N clients at once, each making a run of requests back to back
// (account logins, XML or binary status queries, one connection per request as real clients do),
// against a server process this benchmark starts on a free loopback port. Reports requests per
// second and the latency percentiles of single requests, connection set-up included, next to the
// same load in the same run on the machine's limit: a trivial thread-per-connection server that
// reads each frame and answers it with the bytes the real server sent for that request.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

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

// The bare minimum a server does per connection: a thread, one frame read, a fixed answer sent.
// Runs in a child process of its own, as the real server does, until it is killed.
[[noreturn]] void runTrivialServer(SocketHandle listener, std::map<uint16_t, std::string> replies)
{
    for (;;) {
        const SocketResult<SocketHandle> connection = acceptConnection(listener, 1000);
        if (!connection.ok()) continue;
        std::thread([socket = connection.value, &replies] {
            uint8_t body[0x10000];
            const int64_t deadline = monotonicMillis() + 10000;
            if (receiveExactly(socket, body, 2, deadline) && receiveExactly(socket, body, readLE16(body), deadline)) {
                const auto reply = replies.find(readLE16(body));
                if (reply != replies.end())
                    sendBytes(socket, reinterpret_cast<const uint8_t*>(reply->second.data()), reply->second.size(), 1000,
                              10, 10);
            }
            closeSocket(socket);
        }).detach();
    }
}

// The real server in a folder of its own that goes with it, and the trivial one beside it.
class BenchServers {
public:
    BenchServers()
    {
        raiseOpenFileLimit(65536);  // a thousand clients and a connection each on both sides
        std::string pattern = (std::filesystem::temp_directory_path() / "frontdoor-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        port = findFreePort();
        copyDemoWorld(folder);
        write("config.lua", frontDoorConfig(port) + "servername = \"Bench\"\nmotd = \"Welcome.\"\n");
        write("queue.xml", "<queue/>");
        write("accounts/1000.xml", "<account pass=\"bench\" type=\"1\" premDays=\"10\"><characters>"
                                   "<character name=\"First\"/><character name=\"Second\"/>"
                                   "<character name=\"Third\"/></characters></account>");
        process = std::make_unique<ServerProcess>(SERVER_BINARY, folder);
        if (!process->waitUntilRunning()) process.reset();
        if (process) startTrivialServer();
    }
    ~BenchServers()
    {
        if (trivialPid > 0) {
            ::kill(trivialPid, SIGKILL);
            ::waitpid(trivialPid, nullptr, 0);
        }
        process.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    bool running() const { return process && process->isRunning() && trivialPid > 0; }

    uint16_t port = 0;
    uint16_t trivialPort = 0;

private:
    // Forked before any client thread runs; it answers each request with what the real server
    // answered to it.
    void startTrivialServer()
    {
        std::map<uint16_t, std::string> replies;
        for (Request kind : ALL_REQUESTS) {
            const std::string request = requestBytes(kind);
            replies[readLE16(reinterpret_cast<const uint8_t*>(request.data()) + 2)] = LoginClient(port).exchange(request).bytes;
        }
        const SocketResult<SocketHandle> listener = openListeningSocket(0, SOMAXCONN_BACKLOG);
        if (!listener.ok()) return;
        trivialPort = localPort(listener.value);
        const pid_t parent = ::getpid();
        trivialPid = ::fork();
        if (trivialPid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            runTrivialServer(listener.value, std::move(replies));
        }
        closeSocket(listener.value);
    }
    void write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    static constexpr int SOMAXCONN_BACKLOG = 4096;
    std::string folder;
    std::unique_ptr<ServerProcess> process;
    pid_t trivialPid = -1;
};

BenchServers& servers()
{
    static BenchServers instance;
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

double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

double percentile(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty()) return 0.0;
    const size_t index = std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())));
    return sorted[index];
}

struct LoadFigures {
    double seconds = 0.0;
    std::vector<double> latencies;  // ms, sorted
    int64_t failures = 0;

    double rate() const { return seconds > 0 ? double(latencies.size()) / seconds : 0.0; }
};

// The clients, all started at once, each making its run of requests.
LoadFigures runLoad(uint16_t port, int clients, Request kind)
{
    const LoginClient client(port, 60000);
    std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
    std::atomic<int64_t> failed{0};
    std::latch start(clients + 1);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            start.arrive_and_wait();
            for (int i = 0; i < REQUESTS_PER_CLIENT; ++i) {
                const auto begin = std::chrono::steady_clock::now();
                const bool ok = makeRequest(client, kind);
                perClient[size_t(c)].push_back(elapsedMs(begin));
                if (!ok) ++failed;
            }
        });
    const auto begin = std::chrono::steady_clock::now();
    start.arrive_and_wait();
    for (std::thread& t : threads) t.join();
    LoadFigures figures;
    figures.seconds = elapsedMs(begin) / 1000.0;
    for (const std::vector<double>& one : perClient)
        figures.latencies.insert(figures.latencies.end(), one.begin(), one.end());
    std::sort(figures.latencies.begin(), figures.latencies.end());
    figures.failures = failed;
    return figures;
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
    state.counters["p50_ms"] = percentile(server.latencies, 0.50);
    state.counters["p99_ms"] = percentile(server.latencies, 0.99);
    state.counters["max_ms"] = server.latencies.empty() ? 0.0 : server.latencies.back();
    state.counters["failed"] = double(server.failures + trivial.failures);
    // The machine's limit, and how near the server comes to it (goal for logins: rate at least
    // 0.7 of the trivial server's, p99 within twice).
    state.counters["trivial_req/s"] = trivial.rate();
    state.counters["trivial_p99_ms"] = percentile(trivial.latencies, 0.99);
    state.counters["rate_ratio"] = trivial.rate() > 0 ? server.rate() / trivial.rate() : 0.0;
    const double trivialP99 = percentile(trivial.latencies, 0.99);
    state.counters["p99_ratio"] = trivialP99 > 0 ? percentile(server.latencies, 0.99) / trivialP99 : 0.0;
}

void clientCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(frontDoorLoad, account_login, Request::AccountLogin)->Apply(clientCounts);
BENCHMARK_CAPTURE(frontDoorLoad, xml_status, Request::XmlStatus)->Apply(clientCounts);
BENCHMARK_CAPTURE(frontDoorLoad, binary_status, Request::BinaryStatus)->Apply(clientCounts);
