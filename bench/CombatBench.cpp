// Load of fighting: 1000 clients logged into a server process on a generated map of 1024 x 512
// squares, in 500 pairs that see each other and no other pair, each client attacking its partner
// for a minute (COMBAT_BENCH_SECONDS sets another length) with hit points enough that nobody
// dies. Each client asks for its attack again as soon as a blow of it is shown, which puts the
// next blow's tick exactly 2000 ms after the request; the latency is from that tick to the blow's
// number (or the puff of a miss) at the client. Reports the server's processor use in cores and
// the latency percentiles, next to the same clients in the same run against the machine's limit:
// a trivial thread-per-connection server that answers the login and, 2000 ms after every attack
// request, replays the frame of a blow the real server sent.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <latch>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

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

namespace {

constexpr int CLIENTS = 1000;              // in pairs: 2k attacks 2k + 1 and back
constexpr int PROBE = CLIENTS;             // the pair whose frames the trivial server replays
constexpr int MAP_X = 100, MAP_Y = 100;    // the map's north-west corner
constexpr int MAP_WIDTH = 1024, MAP_HEIGHT = 512;
constexpr int PAIRS_PER_ROW = 25;          // 25 x 20 pairs for 1000 clients, the probe's pair after
constexpr int PAIR_SPACING = 20;           // wider than a view (18) and taller (14)
constexpr uint16_t GRASS = 4526;
constexpr int32_t VOCATION = 4;            // players without vocation may not fight each other
constexpr int32_t HIT_POINTS = 100000;     // a minute of fist blows takes a few hundred
constexpr int FIRST_BLOW_MS = 2000;        // from the attack request to its tick
constexpr int BLOW_TIMEOUT_MS = 10000;     // a blow not shown by then is lost
constexpr int DEFAULT_SECONDS = 60;
constexpr std::ptrdiff_t LOGINS_AT_ONCE = 192;  // within the server's bound on pending logins

constexpr uint8_t ATTACK = 0xA1, CANCEL_MOVE = 0xBE, LOGOUT = 0x14;
constexpr uint8_t MAGIC_EFFECT = 0x83, ANIMATED_TEXT = 0x84;
constexpr uint32_t WIRE_PUFF = 3;  // magic effect 2, counted from 1 on the wire

int fightSeconds()
{
    const char* given = std::getenv("COMBAT_BENCH_SECONDS");
    const int seconds = given ? std::atoi(given) : DEFAULT_SECONDS;
    return seconds > 0 ? seconds : DEFAULT_SECONDS;
}

const BenchRoster ROSTER{5000, "Fighter"};

Position homeOf(int character)
{
    const int pair = character / 2;
    return Position(MAP_X + 10 + (pair % PAIRS_PER_ROW) * PAIR_SPACING + character % 2,
                    MAP_Y + 10 + (pair / PAIRS_PER_ROW) * PAIR_SPACING, 7);
}

int partnerOf(int character)
{
    return character ^ 1;
}

bool isLastLoginText(const ServerMessage& msg)
{
    return msg.text == "It is your first visit." || msg.text.rfind("Your last visit was on ", 0) == 0;
}

// A blow of the client's own: its number or a miss's puff over another square than its own.
bool isOwnBlow(const ServerMessage& msg, const Position& own)
{
    return msg.pos != own && ((msg.opcode == ANIMATED_TEXT) || (msg.opcode == MAGIC_EFFECT && msg.value == WIRE_PUFF));
}

std::string attackRequest(uint32_t creatureId)
{
    return wireFrame(std::string(1, char(ATTACK)) + wireU32(creatureId));
}

std::string wirePos(const Position& at)
{
    return wireU16(uint16_t(at.x)) + wireU16(uint16_t(at.y)) + std::string(1, char(at.z));
}

// The creature id of the named creature the client has seen, 0 when it saw none.
uint32_t idOf(const GameClient& client, const std::string& name)
{
    for (const ServerMessage& msg : client.received())
        for (const SeenCreature& creature : msg.creatures)
            if (creature.name == name) return creature.id;
    return 0;
}

// What the real server sent the probe: its login packet and the frame of one blow of its own.
struct RecordedFrames {
    std::string login, blow;
    bool complete() const { return !login.empty() && !blow.empty(); }
};

// The trivial server's side of a connection: the login packet for the login, then 2000 ms after
// every attack request the recorded blow, until the client logs out or goes.
void fightLikeTheServer(SocketHandle socket, const RecordedFrames& frames)
{
    uint8_t body[0x10000];
    if (!receiveExactly(socket, body, 2, NO_DEADLINE) || !receiveExactly(socket, body, readLE16(body), NO_DEADLINE))
        return;
    sendRaw(socket, frames.login);
    while (receiveExactly(socket, body, 2, NO_DEADLINE)) {
        const uint16_t size = readLE16(body);
        if (!receiveExactly(socket, body, size, NO_DEADLINE) || size == 0 || body[0] == LOGOUT) return;
        if (body[0] != ATTACK) continue;
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(FIRST_BLOW_MS));
        sendRaw(socket, frames.blow);
    }
}

class CombatServers : public BenchServers {
public:
    CombatServers() : BenchServers("combat-bench")
    {
        if (folder.empty() || !writeWorld() || !startServer()) return;
        const RecordedFrames frames = recordFrames();
        if (!frames.complete()) return;
        startTrivialServer([frames](SocketHandle socket) { fightLikeTheServer(socket, frames); });
    }

    std::set<uint16_t> counted;  // the client ids whose items carry a count

private:
    std::string readWhole(const std::string& name) const;
    bool writeWorld()
    {
        // Grass, and the blood a hit leaves, in a database of the benchmark's own.
        const std::string itemsPath = folder + "/items/items.vkb";
        const std::string description =
            "node 0 {\n u32 0\n u8 1 [ u32 2 u32 3 u32 7 x\"" + std::string(256, '0') + "\" ]\n"
            " node 1 { u32 0 u8 0x10 [u16 4526] u8 0x11 [u16 4526] u8 0x12 [\"grass\"] u8 0x14 [u16 150] }\n"
            " node 11 { u32 0 u8 0x10 [u16 2019] u8 0x11 [u16 2019] u8 0x12 [\"splash\"] u8 0x25 [u16 0 u16 60] }\n"
            " node 11 { u32 0 u8 0x10 [u16 2025] u8 0x11 [u16 2025] u8 0x12 [\"pool\"] u8 0x25 [u16 0 u16 120] }\n}\n";
        if (!compileNodeTree(description, itemsPath).empty() || itemTypeRegistry.loadFromBinary(itemsPath) != 0)
            return false;
        counted = GameClient::countedItems(itemsPath);
        MapSource source;
        source.width = uint16_t(MAP_X + MAP_WIDTH);
        source.height = uint16_t(MAP_Y + MAP_HEIGHT);
        source.description = "combat benchmark";
        for (int y = MAP_Y; y < MAP_Y + MAP_HEIGHT; ++y)
            for (int x = MAP_X; x < MAP_X + MAP_WIDTH; ++x) source.tiles[Position(x, y, 7)].ground = GRASS;
        if (!writeNodeTreeMap(source, folder + "/world/bench.vkbm").empty()) return false;

        write("items/items.xml", "<items/>");
        writeSettings("world/bench.vkbm");
        // Then no fight time to wait out before the clients log out, and no skulls to show.
        write("config.lua", readWhole("config.lua") + "worldtype = \"pvp-enforced\"\npzlocked = 0\n");
        writeCharacters(ROSTER, PROBE + 1, homeOf, VOCATION, HIT_POINTS);
        return true;
    }
    // The probe pair logs in and the first attacks the second; the first frame after the request
    // that shows a blow over the target (its number, or the puff of a miss) is recorded.
    RecordedFrames recordFrames() const
    {
        RecordedFrames frames;
        GameClient target(port, counted, 30000);
        if (!target.login(ROSTER.accountOf(PROBE + 1), ROSTER.nameOf(PROBE + 1), "bench") ||
            !target.waitFor(0xB4, isLastLoginText))
            return frames;
        const SocketResult<SocketHandle> connection = connectTo(parseIPv4("127.0.0.1"), port);
        if (!connection.ok()) return frames;
        const SocketHandle s = connection.value;
        const int64_t deadline = monotonicMillis() + 30000;
        sendRaw(s, wireFrame(GameClient::loginBody(ROSTER.accountOf(PROBE), ROSTER.nameOf(PROBE), "bench")));
        frames.login = readRawFrame(s, deadline);
        sendRaw(s, attackRequest(target.ownId()));
        const std::string at = wirePos(homeOf(PROBE + 1));
        const std::string number = std::string(1, char(ANIMATED_TEXT)) + at;
        const std::string puff = std::string(1, char(MAGIC_EFFECT)) + at + char(WIRE_PUFF);
        std::string frame;
        do frame = readRawFrame(s, deadline);
        while (!frame.empty() && frame.find(number) == std::string::npos && frame.find(puff) == std::string::npos);
        frames.blow = frame;
        sendRaw(s, wireFrame(std::string(1, char(CANCEL_MOVE))));
        logOutRaw(s, deadline);
        target.logout();
        target.waitForClose();
        return frames;
    }
};

std::string CombatServers::readWhole(const std::string& name) const
{
    std::ifstream in(folder + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CombatServers& servers()
{
    static CombatServers instance;
    return instance;
}

struct FightFigures {
    std::vector<double> latencies;  // ms from a blow's tick to its sight at the client, sorted
    int64_t blows = 0;              // asked for
    int64_t lost = 0;               // not shown in time
    int64_t refused = 0;            // logins that did not reach the world, or no partner seen
    int64_t dropped = 0;            // connections that ended while fighting
    double seconds = 0.0;           // of fighting
    double cpuSeconds = 0.0;        // the server's, while fighting

    double cores() const { return seconds > 0 ? cpuSeconds / seconds : 0.0; }
};

// Every client logs in; once all are in (and have seen their partners), each attacks its partner
// and asks again after each of its blows, the first requests spread over one interval, for the
// time; then each stops and logs out.
FightFigures runFights(uint16_t port, pid_t serverProcess, int clients, int seconds, bool trivial)
{
    FightFigures figures;
    std::mutex mutex;
    std::atomic<int64_t> blows{0}, lost{0}, refused{0}, dropped{0};
    std::latch in(clients + 1), fighting(1), done(clients);
    std::counting_semaphore<LOGINS_AT_ONCE> logins(LOGINS_AT_ONCE);
    std::chrono::steady_clock::time_point begin;  // set before the clients are let go
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            GameClient game(port, servers().counted, 60000);
            logins.acquire();
            bool entered = game.login(ROSTER.accountOf(c), ROSTER.nameOf(c), "bench", 760, loadClientAddress(c)) &&
                           game.waitFor(0xB4, isLastLoginText);
            logins.release();
            in.count_down();
            fighting.wait();
            // The partner, seen in the login packet or on coming in later (the trivial server
            // shows nobody: its clients attack a made-up id).
            uint32_t partner = trivial ? 1 : 0;
            if (entered && !trivial) {
                const std::string partnerName = ROSTER.nameOf(partnerOf(c));
                partner = idOf(game, partnerName);
                if (partner == 0 && game.waitForAny([&](const ServerMessage& msg) {
                        return std::any_of(msg.creatures.begin(), msg.creatures.end(),
                                           [&](const SeenCreature& seen) { return seen.name == partnerName; });
                    }))
                    partner = idOf(game, partnerName);
            }
            if (!entered || partner == 0) {
                ++refused;
                done.count_down();
                return;
            }
            game.forget();
            game.setTimeout(FIRST_BLOW_MS + BLOW_TIMEOUT_MS);
            const Position own = game.ownPosition();
            std::vector<double> mine;
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(FIRST_BLOW_MS * c / clients));
            const auto end = begin + std::chrono::seconds(seconds);
            while (std::chrono::steady_clock::now() < end) {
                const auto asked = std::chrono::steady_clock::now();
                ++blows;
                const bool shown = game.send(std::string(1, char(ATTACK)) + wireU32(partner)) &&
                                   game.waitForAny([&](const ServerMessage& msg) { return isOwnBlow(msg, own); });
                if (shown) {
                    mine.push_back(elapsedMs(asked) - FIRST_BLOW_MS);
                } else {
                    ++lost;
                    if (!game.readFor(0)) {
                        ++dropped;
                        break;
                    }
                }
                game.forget();
            }
            game.send(std::string(1, char(CANCEL_MOVE)));
            done.arrive_and_wait();
            game.setTimeout(60000);
            if (!(game.logout() && game.waitForClose())) ++dropped;
            const std::lock_guard<std::mutex> guard(mutex);
            figures.latencies.insert(figures.latencies.end(), mine.begin(), mine.end());
        });
    in.arrive_and_wait();
    const double cpuBefore = cpuSecondsOf(serverProcess);
    begin = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    fighting.count_down();
    std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
    figures.cpuSeconds = cpuSecondsOf(serverProcess) - cpuBefore;
    figures.seconds = elapsedMs(begin) / 1000.0;
    for (std::thread& t : threads) t.join();
    std::sort(figures.latencies.begin(), figures.latencies.end());
    figures.blows = blows;
    figures.lost = lost;
    figures.refused = refused;
    figures.dropped = dropped;
    return figures;
}

void combatLoad(benchmark::State& state)
{
    if (!servers().running()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    const int clients = int(state.range(0));
    const int seconds = int(state.range(1));
    FightFigures server, trivial;
    for (auto _ : state) {
        trivial = runFights(servers().trivialPort, servers().trivialProcess(), clients, seconds, true);
        server = runFights(servers().port, servers().serverProcess(), clients, seconds, false);
        state.SetIterationTime(server.seconds);
    }
    state.counters["blows"] = double(server.blows);
    state.counters["lost"] = double(server.lost);
    state.counters["refused"] = double(server.refused);
    state.counters["dropped"] = double(server.dropped);
    state.counters["cpu_cores"] = server.cores();
    state.counters["blow_p50_ms"] = percentile(server.latencies, 0.50);
    state.counters["blow_p99_ms"] = percentile(server.latencies, 0.99);
    // The machine's limit for the same clients and frames.
    state.counters["trivial_cpu_cores"] = trivial.cores();
    state.counters["trivial_p50_ms"] = percentile(trivial.latencies, 0.50);
    state.counters["trivial_p99_ms"] = percentile(trivial.latencies, 0.99);
    state.counters["trivial_lost"] = double(trivial.lost + trivial.refused + trivial.dropped);
}

}  // namespace

BENCHMARK(combatLoad)
    ->ArgNames({"clients", "seconds"})
    ->Args({CLIENTS, fightSeconds()})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
