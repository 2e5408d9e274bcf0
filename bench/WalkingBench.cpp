// Load of walking: 1000 clients logged into a server process on a generated map, in groups of
// five, each stepping south and north again every 300 ms for a minute (WALK_BENCH_SECONDS sets
// another length; WalkingLoad.h has the world and the walk). Reports the server's processor use
// in cores, the step-to-echo latency percentiles and the steps lost, clients refused and
// connections dropped, next to the same clients in the same run against the machine's limit: a
// trivial thread-per-connection server that answers the login and every step with the frames the
// real server sent.
#include <benchmark/benchmark.h>

#include "WalkingLoad.h"

namespace {

using namespace walking;

WalkingServers& servers()
{
    static WalkingServers instance("walking-bench");
    return instance;
}

void walkingLoad(benchmark::State& state)
{
    if (!servers().running()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    const int clients = int(state.range(0));
    const int seconds = int(state.range(1));
    WalkFigures server, trivial;
    for (auto _ : state) {
        trivial = runWalks(servers().trivialPort, servers().trivialProcess(), servers().counted, clients, seconds);
        server = runWalks(servers().port, servers().serverProcess(), servers().counted, clients, seconds);
        state.SetIterationTime(server.seconds);
    }
    state.counters["steps"] = double(server.steps);
    state.counters["lost"] = double(server.lost);
    state.counters["refused"] = double(server.refused);
    state.counters["dropped"] = double(server.dropped);
    state.counters["cpu_cores"] = server.cores();
    state.counters["echo_p50_ms"] = percentile(server.latencies, 0.50);
    state.counters["echo_p99_ms"] = percentile(server.latencies, 0.99);
    // The machine's limit for the same clients and frames.
    state.counters["trivial_cpu_cores"] = trivial.cores();
    state.counters["trivial_p50_ms"] = percentile(trivial.latencies, 0.50);
    state.counters["trivial_p99_ms"] = percentile(trivial.latencies, 0.99);
    state.counters["trivial_lost"] = double(trivial.lost + trivial.refused + trivial.dropped);
}

}  // namespace

BENCHMARK(walkingLoad)
    ->ArgNames({"clients", "seconds"})
    ->Args({CLIENTS, walkSeconds("WALK_BENCH_SECONDS")})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
