// Walking while the world is saved: the walking load of WalkingLoad.h (1000 clients in groups of
// five, a step every 300 ms each) on the test server, whose probe character says "/save" three
// times during the walk; each save takes the files of the 1000 walkers and their accounts under
// the game lock and writes and syncs them outside it. Reports the step-to-echo latency of the
// steps sent while a save ran (from its "/save" to the end of its console line) beside the other
// steps, the saves' length and the steps lost, next to the same clients in the same run against
// the machine's limit, the trivial server replaying the same frames. The goal: a p99 within 10 ms
// during the saves.
#include <fstream>
#include <sstream>

#include <benchmark/benchmark.h>

#include "WalkingLoad.h"

namespace {

using namespace walking;

constexpr int SAVES = 3;
constexpr int FIRST_SAVE_S = 10;   // into the walk
constexpr int SAVE_EVERY_S = 15;
constexpr int SAVE_POLL_MS = 5;    // how often the server's log is read for the end of a save
constexpr double GOAL_P99_MS = 10.0;

WalkingServers& servers()
{
    static WalkingServers instance("save-walking-bench", {}, true, true);
    return instance;
}

// Reads what the server's log gained since the last call.
class LogTail {
public:
    explicit LogTail(std::string path) : path(std::move(path)) {}
    std::string more()
    {
        std::ifstream in(path, std::ios::binary);
        in.seekg(std::streamoff(read));
        std::ostringstream text;
        text << in.rdbuf();
        read += text.str().size();
        return text.str();
    }

private:
    std::string path;
    size_t read = 0;
};

struct SaveWindow {
    double from = 0.0, to = 0.0;  // ms since the walk began
};

// The probe character, logged in beside the walkers, says "/save" at its times and waits for the
// end of each save in the server's log.
std::vector<SaveWindow> saveDuringWalk(GameClient& probe, LogTail& log, std::chrono::steady_clock::time_point begin)
{
    std::vector<SaveWindow> windows;
    const std::string words = "/save";
    const std::string say = std::string{'\x96', '\x01', char(words.size()), '\0'} + words;
    log.more();
    for (int n = 0; n < SAVES; ++n) {
        std::this_thread::sleep_until(begin + std::chrono::seconds(FIRST_SAVE_S + n * SAVE_EVERY_S));
        SaveWindow window;
        window.from = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (!probe.send(say)) break;
        std::string seen;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(SAVE_EVERY_S * 4);
        while (seen.find("s)\n") == std::string::npos && std::chrono::steady_clock::now() < guard) {
            std::this_thread::sleep_for(std::chrono::milliseconds(SAVE_POLL_MS));
            seen += log.more();
            const size_t head = seen.find(":: server save... ");
            if (head == std::string::npos) seen.clear();
            else seen.erase(0, head);
        }
        window.to = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        windows.push_back(window);
    }
    return windows;
}

void walkingWhileSaving(benchmark::State& state)
{
    if (!servers().running()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    const int clients = int(state.range(0));
    const int seconds = std::max(int(state.range(1)), FIRST_SAVE_S + SAVES * SAVE_EVERY_S);
    WalkFigures server, trivial;
    std::vector<SaveWindow> windows;
    for (auto _ : state) {
        trivial = runWalks(servers().trivialPort, servers().trivialProcess(), servers().counted, clients, seconds);
        GameClient probe(servers().port, servers().counted, 60000);
        if (!probe.login(ROSTER.accountOf(PROBE), ROSTER.nameOf(PROBE), "bench") ||
            !probe.waitFor(0xB4, isLastLoginText)) {
            state.SkipWithError("the probe did not enter the world");
            return;
        }
        LogTail log(servers().folder + "/server.log");
        server = runWalks(servers().port, servers().serverProcess(), servers().counted, clients, seconds,
                          [&](std::chrono::steady_clock::time_point begin) { windows = saveDuringWalk(probe, log, begin); });
        state.SetIterationTime(server.seconds);
        probe.logout();
        probe.waitForClose();
    }
    std::vector<double> during, outside;
    for (const auto& [sentAt, latency] : server.samples) {
        const bool inSave = std::any_of(windows.begin(), windows.end(),
                                        [&](const SaveWindow& w) { return sentAt >= w.from && sentAt <= w.to; });
        (inSave ? during : outside).push_back(latency);
    }
    std::sort(during.begin(), during.end());
    std::sort(outside.begin(), outside.end());
    double saveMs = 0.0;
    for (const SaveWindow& w : windows) saveMs += w.to - w.from;
    state.counters["saves"] = double(windows.size());
    state.counters["save_s"] = windows.empty() ? 0.0 : saveMs / double(windows.size()) / 1000.0;
    state.counters["steps_in_saves"] = double(during.size());
    state.counters["save_p50_ms"] = percentile(during, 0.50);
    state.counters["save_p99_ms"] = percentile(during, 0.99);
    state.counters["save_max_ms"] = during.empty() ? 0.0 : during.back();
    state.counters["other_p99_ms"] = percentile(outside, 0.99);
    state.counters["goal_p99_ms"] = GOAL_P99_MS;
    state.counters["lost"] = double(server.lost + server.refused + server.dropped);
    // The machine's limit for the same clients and frames.
    state.counters["trivial_p99_ms"] = percentile(trivial.latencies, 0.99);
    state.counters["trivial_lost"] = double(trivial.lost + trivial.refused + trivial.dropped);
}

}  // namespace

BENCHMARK(walkingWhileSaving)
    ->ArgNames({"clients", "seconds"})
    ->Args({CLIENTS, walkSeconds("WALK_BENCH_SECONDS")})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
