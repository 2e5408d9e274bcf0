// Load on the server's front door: N clients at once, each making a run of requests back to back
// (account logins, XML or binary status queries, one connection per request as real clients do),
// against a server process this benchmark starts on a free loopback port. Reports requests per
// second and the latency percentiles of single requests, connection set-up included.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "LoginClient.h"
#include "ServerProcess.h"

namespace {

constexpr int REQUESTS_PER_CLIENT = 10;

// One server for the whole run, in a folder of its own that goes with it.
class BenchServer {
public:
    BenchServer()
    {
        raiseOpenFileLimit();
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
    }
    ~BenchServer()
    {
        process.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    bool running() const { return process && process->isRunning(); }
    uint16_t port = 0;

private:
    // A thousand clients and their thousand server threads each need a descriptor; the server
    // inherits the limit.
    static void raiseOpenFileLimit()
    {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    void write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    std::string folder;
    std::unique_ptr<ServerProcess> process;
};

BenchServer& server()
{
    static BenchServer instance;
    return instance;
}

enum class Request { AccountLogin, XmlStatus, BinaryStatus };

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

void frontDoorLoad(benchmark::State& state, Request kind)
{
    if (!server().running()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const int clients = int(state.range(0));
    const LoginClient client(server().port, 60000);
    std::vector<double> latencies;  // ms
    int64_t failures = 0;
    double seconds = 0.0;
    for (auto _ : state) {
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
        const double elapsed = elapsedMs(begin) / 1000.0;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        for (const std::vector<double>& one : perClient) latencies.insert(latencies.end(), one.begin(), one.end());
        failures += failed;
    }
    std::sort(latencies.begin(), latencies.end());
    const double requests = double(latencies.size());
    state.counters["req/s"] = seconds > 0 ? requests / seconds : 0.0;
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p90_ms"] = percentile(latencies, 0.90);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = latencies.empty() ? 0.0 : latencies.back();
    state.counters["failed"] = double(failures);
}

void clientCounts(benchmark::internal::Benchmark* b)
{
    b->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(frontDoorLoad, account_login, Request::AccountLogin)->Apply(clientCounts);
BENCHMARK_CAPTURE(frontDoorLoad, xml_status, Request::XmlStatus)->Apply(clientCounts);
BENCHMARK_CAPTURE(frontDoorLoad, binary_status, Request::BinaryStatus)->Apply(clientCounts);
