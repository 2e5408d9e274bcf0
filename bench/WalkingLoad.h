// The walking load that the load benchmarks of the world share: a server process on a generated
// map of 1024 x 512 squares of grass, 1000 characters in groups of five that see each other and no
// other group, each client stepping south and north again every 300 ms, and the step-to-echo
// latency (the step sent until the client reads its own move), the steps lost, clients refused
// and connections dropped, and the server's processor use while they walk. Beside the server, a
// trivial thread-per-connection server that answers the login and every step with the frames the
// real server sent stands for the machine's limit. The ground's speed makes a step take
// 50 * 1000 / 220 = 227 ms, so one every 300 ms never waits.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ClientLoad.h"
#include "GameClient.h"
#include "LoginClient.h"
#include "MapSource.h"
#include "NodeTreeText.h"
#include "ServerProcess.h"
#include "foundation/LittleEndian.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"
#include "world/Items.h"

namespace walking {


constexpr int CLIENTS = 1000;
constexpr int GROUP = 5;                   // who see each other, two squares apart in a row
constexpr int PROBE = CLIENTS;             // the character whose frames the trivial server replays
constexpr int MAP_X = 100, MAP_Y = 100;    // the map's north-west corner
constexpr int MAP_WIDTH = 1024, MAP_HEIGHT = 512;
constexpr int GROUPS_PER_ROW = 25;         // 25 x 8 groups for 1000 clients, the probe's group after
constexpr int GROUP_SPACING_X = 40;        // wider than a group (9 squares) and a view (18)
constexpr int GROUP_SPACING_Y = 40;        // taller than the step (1) and a view (14)
constexpr uint16_t GRASS = 4526;
constexpr uint16_t GROUND_SPEED = 50;
constexpr int STEP_INTERVAL_MS = 300;
constexpr int ECHO_TIMEOUT_MS = 5000;      // a step not echoed by then is lost
constexpr int DEFAULT_SECONDS = 60;
constexpr int MINUTE_MS = 60000;           // the test server's minute: its automatic save stays far off

// Clients log in from loopback addresses of their own (loadClientAddress), at most this many at
// a time, well inside the server's bound on pending game logins in all.
constexpr std::ptrdiff_t LOGINS_AT_ONCE = 192;

constexpr uint8_t STEP_NORTH = 0x65, STEP_SOUTH = 0x67, LOGOUT = 0x14, CREATURE_MOVE = 0x6D;

// The seconds of walking the environment variable names, DEFAULT_SECONDS without one.
inline int walkSeconds(const char* variable)
{
    const char* given = std::getenv(variable);
    const int seconds = given ? std::atoi(given) : DEFAULT_SECONDS;
    return seconds > 0 ? seconds : DEFAULT_SECONDS;
}

inline const BenchRoster ROSTER{3000, "Walker"};

inline Position homeOf(int character)
{
    const int group = character / GROUP;
    return Position(MAP_X + 10 + (group % GROUPS_PER_ROW) * GROUP_SPACING_X + 2 * (character % GROUP),
                    MAP_Y + 10 + (group / GROUPS_PER_ROW) * GROUP_SPACING_Y, 7);
}

inline bool isLastLoginText(const ServerMessage& msg)
{
    return msg.text == "It is your first visit." || msg.text.rfind("Your last visit was on ", 0) == 0;
}

// What the real server sent the probe: its login packet and the frames of a step south and back.
struct RecordedFrames {
    std::string login, south, north;
    bool complete() const { return !login.empty() && !south.empty() && !north.empty(); }
};

// The trivial server's side of a connection: the login packet for the login, then the recorded
// echo of each step, south and north in turn, until the client logs out or goes.
inline void walkLikeTheServer(SocketHandle socket, const RecordedFrames& frames)
{
    uint8_t body[0x10000];
    if (!receiveExactly(socket, body, 2, NO_DEADLINE) || !receiveExactly(socket, body, readLE16(body), NO_DEADLINE))
        return;
    sendRaw(socket, frames.login);
    for (bool south = true; receiveExactly(socket, body, 2, NO_DEADLINE);) {
        const uint16_t size = readLE16(body);
        if (!receiveExactly(socket, body, size, NO_DEADLINE) || size == 0 || body[0] == LOGOUT) return;
        if (body[0] != STEP_SOUTH && body[0] != STEP_NORTH) continue;
        sendRaw(socket, south ? frames.south : frames.north);
        south = !south;
    }
}

// The walkers' world in a server process, with what a benchmark adds to it written before the
// server starts, and the trivial server replaying the frames the real one sent, when asked for.
// With `hooked` the process is the test server (hookedserver) of the same world, whose "/save" a
// client may say.
class WalkingServers : public BenchServers {
public:
    using WorldAddition = std::function<bool(WalkingServers&)>;
    explicit WalkingServers(const std::string& folderPrefix, const WorldAddition& addToWorld = {}, bool trivial = true,
                            bool hooked = false)
        : BenchServers(folderPrefix)
    {
        if (folder.empty() || !writeWorld() || (addToWorld && !addToWorld(*this))) return;
        if (!(hooked ? startServer(HOOKED_SERVER_BINARY, {std::to_string(MINUTE_MS)}) : startServer())) return;
        started = true;
        if (!trivial) return;
        const RecordedFrames frames = recordFrames();
        if (!frames.complete()) return;
        startTrivialServer([frames](SocketHandle socket) { walkLikeTheServer(socket, frames); });
    }
    // The real server; the trivial one too when it was asked for.
    bool serverRunning() const { return started && serverProcess() > 0; }

    std::set<uint16_t> counted;  // the client ids whose items carry a count

private:
    bool started = false;

    bool writeWorld()
    {
        // One ground, grass of the benchmark's speed, in a database of the benchmark's own.
        const std::string itemsPath = folder + "/items/items.vkb";
        const std::string description =
            "node 0 {\n u32 0\n u8 1 [ u32 2 u32 3 u32 7 x\"" + std::string(256, '0') + "\" ]\n"
            " node 1 { u32 0 u8 0x10 [u16 " + std::to_string(GRASS) + "] u8 0x11 [u16 " + std::to_string(GRASS) +
            "] u8 0x12 [\"grass\"] u8 0x14 [u16 " + std::to_string(GROUND_SPEED) + "] }\n}\n";
        if (!compileNodeTree(description, itemsPath).empty() || itemTypeRegistry.loadFromBinary(itemsPath) != 0)
            return false;
        counted = GameClient::countedItems(itemsPath);
        MapSource source;
        source.width = uint16_t(MAP_X + MAP_WIDTH);
        source.height = uint16_t(MAP_Y + MAP_HEIGHT);
        source.description = "walking benchmark";
        for (int y = MAP_Y; y < MAP_Y + MAP_HEIGHT; ++y)
            for (int x = MAP_X; x < MAP_X + MAP_WIDTH; ++x) source.tiles[Position(x, y, 7)].ground = GRASS;
        if (!writeNodeTreeMap(source, folder + "/world/bench.vkbm").empty()) return false;

        write("items/items.xml", "<items/>");  // the demo town's item settings name none of these types
        writeSettings("world/bench.vkbm");
        writeCharacters(ROSTER, PROBE, homeOf);
        return true;
    }
    // The probe logs in, steps south and north, and logs out; the first frame after each step
    // that begins with a creature move is its echo.
    RecordedFrames recordFrames() const
    {
        RecordedFrames frames;
        const SocketResult<SocketHandle> connection = connectTo(parseIPv4("127.0.0.1"), port);
        if (!connection.ok()) return frames;
        const SocketHandle s = connection.value;
        const int64_t deadline = monotonicMillis() + 30000;
        sendRaw(s, wireFrame(GameClient::loginBody(ROSTER.accountOf(PROBE), ROSTER.nameOf(PROBE), "bench")));
        frames.login = readRawFrame(s, deadline);
        for (const uint8_t step : {STEP_SOUTH, STEP_NORTH}) {
            sendRaw(s, wireFrame(std::string(1, char(step))));
            std::string frame;
            do frame = readRawFrame(s, deadline);
            while (!frame.empty() && uint8_t(frame[2]) != CREATURE_MOVE);
            (step == STEP_SOUTH ? frames.south : frames.north) = frame;
        }
        logOutRaw(s, deadline);
        return frames;
    }
};

struct WalkFigures {
    std::vector<double> latencies;  // ms from a step to its echo, sorted
    int64_t steps = 0;              // sent
    int64_t lost = 0;               // not echoed in time
    int64_t refused = 0;            // logins that did not reach the world
    int64_t dropped = 0;            // connections that ended while walking
    double seconds = 0.0;           // of walking
    double cpuSeconds = 0.0;        // the server's, while walking
    // Each step echoed: when it was sent (ms since the walk began) and its latency, by sending time.
    std::vector<std::pair<double, double>> samples;

    double cores() const { return seconds > 0 ? cpuSeconds / seconds : 0.0; }
};

// Every client logs in; once all are in, each steps south and north in turn every interval
// (the clients spread over it) for the time, then logs out. `duringWalk`, when given, runs on the
// calling thread once the walk has begun, with the moment it began.
inline WalkFigures runWalks(uint16_t port, pid_t serverProcess, const std::set<uint16_t>& counted, int clients,
                           int seconds,
                           const std::function<void(std::chrono::steady_clock::time_point)>& duringWalk = {})
{
    WalkFigures figures;
    std::mutex mutex;
    std::atomic<int64_t> steps{0}, lost{0}, refused{0}, dropped{0};
    // Every client is in before the first step and done walking before the first logout, whose
    // save would hold up the steps of the others.
    std::latch in(clients + 1), walking(1), done(clients);
    std::counting_semaphore<LOGINS_AT_ONCE> logins(LOGINS_AT_ONCE);
    std::chrono::steady_clock::time_point begin;  // set before the clients are let go
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            GameClient game(port, counted, 60000);
            logins.acquire();
            const bool entered = game.login(ROSTER.accountOf(c), ROSTER.nameOf(c), "bench", 760, loadClientAddress(c)) &&
                                 game.waitFor(0xB4, isLastLoginText);
            logins.release();
            if (!entered) ++refused;
            in.count_down();
            walking.wait();
            if (!entered) {
                done.count_down();
                return;
            }
            game.forget();
            game.setTimeout(ECHO_TIMEOUT_MS);
            std::vector<double> mine;
            std::vector<std::pair<double, double>> mineSamples;
            auto due = begin + std::chrono::milliseconds(STEP_INTERVAL_MS * c / clients);
            const auto end = begin + std::chrono::seconds(seconds);
            for (bool south = true; due < end; south = !south, due += std::chrono::milliseconds(STEP_INTERVAL_MS)) {
                std::this_thread::sleep_until(due);
                const Position from = game.ownPosition();
                const Position to(from.x, from.y + (south ? 1 : -1), from.z);
                const auto sent = std::chrono::steady_clock::now();
                ++steps;
                const bool echoed =
                    game.send(std::string(1, char(south ? STEP_SOUTH : STEP_NORTH))) &&
                    game.waitFor(CREATURE_MOVE, [&](const ServerMessage& msg) { return msg.from == from && msg.pos == to; });
                if (echoed) {
                    mine.push_back(elapsedMs(sent));
                    mineSamples.emplace_back(std::chrono::duration<double, std::milli>(sent - begin).count(), mine.back());
                } else {
                    ++lost;
                    if (!game.readFor(0)) {
                        ++dropped;
                        break;
                    }
                }
                game.forget();
            }
            done.arrive_and_wait();
            game.setTimeout(60000);
            if (!(game.logout() && game.waitForClose())) ++dropped;
            const std::lock_guard<std::mutex> guard(mutex);
            figures.latencies.insert(figures.latencies.end(), mine.begin(), mine.end());
            figures.samples.insert(figures.samples.end(), mineSamples.begin(), mineSamples.end());
        });
    in.arrive_and_wait();
    const double cpuBefore = cpuSecondsOf(serverProcess);
    begin = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    walking.count_down();
    if (duringWalk) duringWalk(begin);
    std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
    figures.cpuSeconds = cpuSecondsOf(serverProcess) - cpuBefore;
    figures.seconds = elapsedMs(begin) / 1000.0;
    for (std::thread& t : threads) t.join();
    std::sort(figures.latencies.begin(), figures.latencies.end());
    std::sort(figures.samples.begin(), figures.samples.end());
    figures.steps = steps;
    figures.lost = lost;
    figures.refused = refused;
    figures.dropped = dropped;
    return figures;
}

}  // namespace walking
