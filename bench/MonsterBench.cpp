// Monsters under load. monsterLoad: 10 000 monsters from spawns on a generated map of 1024 x 512
// squares, 1000 clients in groups of five walking among them (each stepping south and north
// again every 300 ms for a minute; MONSTER_BENCH_SECONDS sets another length). Four monsters of
// each group see it, take a walker as their target, keep four squares from it and throw at it
// (for no damage); the other 9200 sleep where no player sees them. Reports the server's processor
// use in cores, the step-to-echo latency percentiles, the steps lost and those refused because a
// monster stood on the square (the client is told so at once), next to the same clients
// in the same run against a trivial server that replays the real server's frames. Goal: at most
// one core in all, a step-to-echo p99 within 10 ms.
// monsterThinkPass: the same world in this process, its event thread held; one pass of the think
// ticks of all 10 000 monsters, and of the hunting ones alone, next to a pass that only finds
// each monster by its id, the least a tick does. A monster that no player sees costs next to that.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <latch>
#include <mutex>
#include <optional>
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
#include "creatures/Monster.h"
#include "creatures/MonsterTypes.h"
#include "creatures/Player.h"
#include "foundation/LittleEndian.h"
#include "foundation/ServerConfig.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"
#include "game/Game.h"
#include "game/SchedulerProbes.h"
#include "world/Items.h"

namespace {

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
constexpr std::ptrdiff_t LOGINS_AT_ONCE = 192;

constexpr int MONSTERS = 10000;
constexpr int WATCHERS_PER_GROUP = 4;
constexpr int WATCHERS = CLIENTS / GROUP * WATCHERS_PER_GROUP;  // 800
constexpr int SLEEPERS = MONSTERS - WATCHERS;                  // 9200
// The sleepers' spawns lie with their slots at y 446 and south of it: beyond what the southmost
// walkers (y 390) and the probe (y 430) see, and beyond where they see either.
constexpr int SLEEPERS_FROM_Y = 452;
constexpr int SLEEPER_SPAWN_SPACING = 13;
constexpr int SLEEPER_SLOT_SPACING = 3;     // a spawn's 5 x 5 slots, three squares apart
constexpr int SLEEPER_RADIUS = 6;
constexpr double GOAL_CORES = 1.0;
constexpr double GOAL_P99_MS = 10.0;

constexpr uint8_t STEP_NORTH = 0x65, STEP_SOUTH = 0x67, LOGOUT = 0x14, CREATURE_MOVE = 0x6D, CANCEL_WALK = 0xB5;

int walkSeconds()
{
    const char* given = std::getenv("MONSTER_BENCH_SECONDS");
    const int seconds = given ? std::atoi(given) : DEFAULT_SECONDS;
    return seconds > 0 ? seconds : DEFAULT_SECONDS;
}

const BenchRoster ROSTER{3000, "Walker"};

Position homeOf(int character)
{
    const int group = character / GROUP;
    return Position(MAP_X + 10 + (group % GROUPS_PER_ROW) * GROUP_SPACING_X + 2 * (character % GROUP),
                    MAP_Y + 10 + (group / GROUPS_PER_ROW) * GROUP_SPACING_Y, 7);
}

bool isLastLoginText(const ServerMessage& msg)
{
    return msg.text == "It is your first visit." || msg.text.rfind("Your last visit was on ", 0) == 0;
}

// The two monster types: one that keeps four squares from its target and throws for nothing,
// and one that would strike for nothing, which sleeps where nobody comes.
const char* const WATCHER_TYPE = R"(<monster name="Bench Watcher" experience="1" speed="220">
  <health now="100" max="100"/><look type="30"/><combat targetdistance="4"/>
  <attacks><attack type="distance" name="smallstone" mindamage="0" maxdamage="0" cycleticks="2000" probability="100"/></attacks>
</monster>)";
const char* const SLEEPER_TYPE = R"(<monster name="Bench Sleeper" experience="1" speed="220">
  <health now="100" max="100"/><look type="31"/>
  <attacks><attack type="melee" mindamage="0" maxdamage="0"/></attacks>
</monster>)";
const char* const MONSTER_LIST = R"(<monsters><monster file="watcher.xml" name="Bench Watcher"/>
<monster file="sleeper.xml" name="Bench Sleeper"/></monsters>)";

struct Slot {
    std::string type;
    Position pos;
};
struct SpawnPlan {
    Position centre;
    int32_t radius;
    std::vector<Slot> slots;
};

// Four watchers of each walking group, at the corners of a box around it; the sleepers in
// spawns of 25 on a grid south of everybody.
std::vector<SpawnPlan> spawnPlans()
{
    std::vector<SpawnPlan> plans;
    for (int group = 0; group < CLIENTS / GROUP; ++group) {
        const Position first = homeOf(group * GROUP);
        const Position centre(first.x + GROUP - 1, first.y, 7);
        SpawnPlan plan{centre, 6, {}};
        for (const int dx : {-6, 6})
            for (const int dy : {-5, 5}) plan.slots.push_back({"Bench Watcher", Position(centre.x + dx, centre.y + dy, 7)});
        plans.push_back(plan);
    }
    int sleepers = 0;
    for (int y = SLEEPERS_FROM_Y; y + SLEEPER_RADIUS < MAP_Y + MAP_HEIGHT && sleepers < SLEEPERS;
         y += SLEEPER_SPAWN_SPACING) {
        for (int x = MAP_X + 16; x + SLEEPER_RADIUS < MAP_X + MAP_WIDTH && sleepers < SLEEPERS; x += SLEEPER_SPAWN_SPACING) {
            SpawnPlan plan{Position(x, y, 7), SLEEPER_RADIUS, {}};
            for (int dy = -SLEEPER_RADIUS; dy <= SLEEPER_RADIUS && sleepers < SLEEPERS; dy += SLEEPER_SLOT_SPACING)
                for (int dx = -SLEEPER_RADIUS; dx <= SLEEPER_RADIUS && sleepers < SLEEPERS; dx += SLEEPER_SLOT_SPACING) {
                    plan.slots.push_back({"Bench Sleeper", Position(x + dx, y + dy, 7)});
                    ++sleepers;
                }
            plans.push_back(plan);
        }
    }
    return plans;
}

std::string spawnFile(const std::vector<SpawnPlan>& plans)
{
    std::string xml = "<spawns>\n";
    for (const SpawnPlan& plan : plans) {
        xml += "<spawn centerx=\"" + std::to_string(plan.centre.x) + "\" centery=\"" + std::to_string(plan.centre.y) +
               "\" centerz=\"7\" radius=\"" + std::to_string(plan.radius) + "\">";
        for (const Slot& slot : plan.slots)
            xml += "<monster name=\"" + slot.type + "\" x=\"" + std::to_string(slot.pos.x - plan.centre.x) + "\" y=\"" +
                   std::to_string(slot.pos.y - plan.centre.y) + "\" spawntime=\"60\"/>";
        xml += "</spawn>\n";
    }
    return xml + "</spawns>\n";
}

// The item types (one ground of the benchmark's speed) and the map with its spawn file, in the
// folder; the item types are loaded into this process too.
bool writeMapFiles(const std::string& folder, std::set<uint16_t>* counted)
{
    const std::string itemsPath = folder + "/items/items.vkb";
    std::filesystem::create_directories(folder + "/items");
    std::filesystem::create_directories(folder + "/world");
    const std::string description =
        "node 0 {\n u32 0\n u8 1 [ u32 2 u32 3 u32 7 x\"" + std::string(256, '0') + "\" ]\n"
        " node 1 { u32 0 u8 0x10 [u16 " + std::to_string(GRASS) + "] u8 0x11 [u16 " + std::to_string(GRASS) +
        "] u8 0x12 [\"grass\"] u8 0x14 [u16 " + std::to_string(GROUND_SPEED) + "] }\n}\n";
    if (!compileNodeTree(description, itemsPath).empty() || itemTypeRegistry.loadFromBinary(itemsPath) != 0) return false;
    if (counted) *counted = GameClient::countedItems(itemsPath);
    MapSource source;
    source.width = uint16_t(MAP_X + MAP_WIDTH);
    source.height = uint16_t(MAP_Y + MAP_HEIGHT);
    source.description = "monster benchmark";
    source.spawnFile = "bench-spawn.xml";
    for (int y = MAP_Y; y < MAP_Y + MAP_HEIGHT; ++y)
        for (int x = MAP_X; x < MAP_X + MAP_WIDTH; ++x) source.tiles[Position(x, y, 7)].ground = GRASS;
    if (!writeNodeTreeMap(source, folder + "/world/bench.vkbm").empty()) return false;
    std::ofstream(folder + "/world/bench-spawn.xml") << spawnFile(spawnPlans());
    std::filesystem::create_directories(folder + "/monster");
    std::ofstream(folder + "/monster/watcher.xml") << WATCHER_TYPE;
    std::ofstream(folder + "/monster/sleeper.xml") << SLEEPER_TYPE;
    std::ofstream(folder + "/monster/monsters.xml") << MONSTER_LIST;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The load over TCP.

struct RecordedFrames {
    std::string login, south, north;
    bool complete() const { return !login.empty() && !south.empty() && !north.empty(); }
};

// The trivial server's side of a connection: the login packet for the login, then the recorded
// echo of each step, south and north in turn, until the client logs out or goes.
void walkLikeTheServer(SocketHandle socket, const RecordedFrames& frames)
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

class MonsterServers : public BenchServers {
public:
    MonsterServers() : BenchServers("monster-bench")
    {
        if (folder.empty() || !writeMapFiles(folder, &counted)) return;
        write("items/items.xml", "<items/>");
        writeSettings("world/bench.vkbm");
        // The watchers' blows put the walkers in a fight; without a lock after it they may log out.
        std::ofstream(folder + "/config.lua", std::ios::app) << "pzlocked = 0\n";
        writeCharacters(ROSTER, PROBE, homeOf);
        if (!startServer()) return;
        const RecordedFrames frames = recordFrames();
        if (!frames.complete()) return;
        startTrivialServer([frames](SocketHandle socket) { walkLikeTheServer(socket, frames); });
    }

    std::set<uint16_t> counted;  // the client ids whose items carry a count

private:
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

MonsterServers& servers()
{
    static MonsterServers instance;
    return instance;
}

struct WalkFigures {
    std::vector<double> latencies;  // ms from a step to its echo, sorted
    int64_t steps = 0, lost = 0, refused = 0, dropped = 0;
    int64_t blocked = 0;      // steps a monster in the way refused, as the client is told
    double seconds = 0.0;     // of walking
    double cpuSeconds = 0.0;  // the server's, while walking

    double cores() const { return seconds > 0 ? cpuSeconds / seconds : 0.0; }
};

// Every client logs in; once all are in, each steps south and north in turn every interval
// (the clients spread over it) for the time, then logs out.
WalkFigures runWalks(uint16_t port, pid_t serverProcess, int clients, int seconds)
{
    WalkFigures figures;
    std::mutex mutex;
    std::atomic<int64_t> steps{0}, lost{0}, refused{0}, dropped{0}, blocked{0};
    std::latch in(clients + 1), walking(1), done(clients);
    std::counting_semaphore<LOGINS_AT_ONCE> logins(LOGINS_AT_ONCE);
    std::chrono::steady_clock::time_point begin;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            GameClient game(port, servers().counted, 60000);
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
            auto due = begin + std::chrono::milliseconds(STEP_INTERVAL_MS * c / clients);
            const auto end = begin + std::chrono::seconds(seconds);
            for (bool south = true; due < end; south = !south, due += std::chrono::milliseconds(STEP_INTERVAL_MS)) {
                std::this_thread::sleep_until(due);
                const Position from = game.ownPosition();
                const Position to(from.x, from.y + (south ? 1 : -1), from.z);
                const auto sent = std::chrono::steady_clock::now();
                ++steps;
                // The echo of the step, or the refusal of a step onto a monster's square.
                const std::optional<ServerMessage> answer =
                    game.send(std::string(1, char(south ? STEP_SOUTH : STEP_NORTH)))
                        ? game.waitForAny([&](const ServerMessage& msg) {
                              return (msg.opcode == CREATURE_MOVE && msg.from == from && msg.pos == to) ||
                                     msg.opcode == CANCEL_WALK;
                          })
                        : std::nullopt;
                if (answer && answer->opcode == CREATURE_MOVE) {
                    mine.push_back(elapsedMs(sent));
                } else if (answer) {
                    ++blocked;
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
        });
    in.arrive_and_wait();
    const double cpuBefore = cpuSecondsOf(serverProcess);
    begin = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    walking.count_down();
    std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
    figures.cpuSeconds = cpuSecondsOf(serverProcess) - cpuBefore;
    figures.seconds = elapsedMs(begin) / 1000.0;
    for (std::thread& t : threads) t.join();
    std::sort(figures.latencies.begin(), figures.latencies.end());
    figures.steps = steps;
    figures.lost = lost;
    figures.refused = refused;
    figures.dropped = dropped;
    figures.blocked = blocked;
    return figures;
}

void monsterLoad(benchmark::State& state)
{
    if (!servers().running()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    const int clients = int(state.range(0));
    const int seconds = int(state.range(1));
    WalkFigures server, trivial;
    for (auto _ : state) {
        trivial = runWalks(servers().trivialPort, servers().trivialProcess(), clients, seconds);
        server = runWalks(servers().port, servers().serverProcess(), clients, seconds);
        state.SetIterationTime(server.seconds);
    }
    state.counters["monsters"] = MONSTERS;
    state.counters["hunting"] = WATCHERS;
    state.counters["steps"] = double(server.steps);
    state.counters["blocked"] = double(server.blocked);
    state.counters["lost"] = double(server.lost);
    state.counters["refused"] = double(server.refused);
    state.counters["dropped"] = double(server.dropped);
    state.counters["cpu_cores"] = server.cores();
    state.counters["goal_cores"] = GOAL_CORES;
    state.counters["echo_p50_ms"] = percentile(server.latencies, 0.50);
    state.counters["echo_p99_ms"] = percentile(server.latencies, 0.99);
    state.counters["echo_p999_ms"] = percentile(server.latencies, 0.999);
    state.counters["goal_p99_ms"] = GOAL_P99_MS;
    // The machine's limit for the same clients and frames.
    state.counters["trivial_cpu_cores"] = trivial.cores();
    state.counters["trivial_p50_ms"] = percentile(trivial.latencies, 0.50);
    state.counters["trivial_p99_ms"] = percentile(trivial.latencies, 0.99);
    state.counters["trivial_lost"] = double(trivial.lost + trivial.refused + trivial.dropped);
}

// ---------------------------------------------------------------------------------------------
// One pass of monster thinking, in this process.

class ThinkWorld {
public:
    ThinkWorld()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "monster-think-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        std::ofstream(folder + "/config.lua") << "accessprotect = 3\n";
        if (!serverConfig.loadConfigFile((folder + "/config.lua").c_str()) || !writeMapFiles(folder, nullptr)) return;
        quietly([&] {
            if (!monsterTypeRegistry.loadFromXml(folder + "/", false)) return;
            game = std::make_unique<Game>();
            hold = std::make_unique<EventThreadHold>(*game);
            if (game->loadWorldMap(folder + "/world/bench.vkbm", "VKBM") != MAP_LOADED) return;
            for (int c = 0; c < CLIENTS; ++c) {
                auto* player = new Player(ROSTER.nameOf(c));
                Position at = homeOf(c);
                player->pos = at;
                player->masterPos = at;
                if (game->placeCreature(at, player)) players.push_back(player);
                else delete player;
            }
            game->spawns.loadSpawnsXML(game->getSpawnFile());
            for (const auto& spawn : game->spawns.getSpawns()) {
                for (const auto& [slotId, slot] : spawn->getSlots()) {
                    if (Monster* monster = spawn->respawn(slotId)) {
                        monsters.push_back(monster->getID());
                        if (slot.name == "Bench Watcher") watchers.push_back(monster->getID());
                    }
                }
            }
            // A step of every walker brings its watchers onto it.
            for (Player* player : players) {
                const Position from = player->pos;
                game->thingMove(player, player, uint16_t(from.x), uint16_t(from.y + 1), 7, 1);
            }
            game->flushSendBuffers();
        });
    }
    ~ThinkWorld()
    {
        // The world and what it holds go with the process; its thread is let go and stopped.
        hold.reset();
        if (game) game->stop();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // Every monster's think tick once, as its task would run it with its step time over.
    void thinkPass(const std::vector<uint32_t>& ids)
    {
        for (const uint32_t id : ids) game->checkCreature(id);
    }
    // Every monster's step time over again, as it would be at its next tick.
    void rest(const std::vector<uint32_t>& ids)
    {
        for (const uint32_t id : ids)
            if (Creature* creature = game->findCreature(id)) creature->lastStepTime = 0;
    }
    // The least a tick does for each: its creature found by its id.
    size_t findPass(const std::vector<uint32_t>& ids) const
    {
        size_t found = 0;
        for (const uint32_t id : ids) found += game->findCreature(id) != nullptr;
        return found;
    }
    size_t hunting() const
    {
        size_t count = 0;
        for (const uint32_t id : watchers)
            if (const Creature* creature = game->findCreature(id)) count += creature->attackedCreature != 0;
        return count;
    }

    std::unique_ptr<Game> game;
    std::vector<uint32_t> monsters, watchers;

private:
    template <typename Work>
    static void quietly(Work&& work)
    {
        std::streambuf* out = std::cout.rdbuf(nullptr);  // a console line for every player placed
        work();
        std::cout.rdbuf(out);
    }

    std::string folder;
    std::unique_ptr<EventThreadHold> hold;
    std::vector<Player*> players;
};

ThinkWorld& thinkWorld()
{
    static ThinkWorld instance;
    return instance;
}

void monsterThinkPass(benchmark::State& state)
{
    ThinkWorld& world = thinkWorld();
    if (!world.game || world.monsters.size() != size_t(MONSTERS)) {
        state.SkipWithError("the world was not made");
        return;
    }
    // The watchers settle at their distance first.
    for (int i = 0; i < 20; ++i) {
        world.rest(world.watchers);
        world.thinkPass(world.watchers);
    }
    double allMs = 0.0, huntingMs = 0.0, findMs = 0.0;
    size_t found = 0;
    for (auto _ : state) {
        world.rest(world.monsters);
        auto begin = std::chrono::steady_clock::now();
        world.thinkPass(world.monsters);
        allMs += elapsedMs(begin);

        world.rest(world.watchers);
        begin = std::chrono::steady_clock::now();
        world.thinkPass(world.watchers);
        huntingMs += elapsedMs(begin);

        begin = std::chrono::steady_clock::now();
        found += world.findPass(world.monsters);
        findMs += elapsedMs(begin);
        state.SetIterationTime(elapsedMs(begin) / 1000.0);
    }
    benchmark::DoNotOptimize(found);
    const double passes = double(state.iterations());
    state.counters["monsters"] = double(world.monsters.size());
    state.counters["hunting"] = double(world.hunting());
    state.counters["pass_ms"] = allMs / passes;
    state.counters["hunting_pass_ms"] = huntingMs / passes;
    // What the thousands that see nobody add to a pass, each, against finding them alone.
    state.counters["idle_ns_each"] = (allMs - huntingMs) / passes * 1e6 / double(world.monsters.size() - world.watchers.size());
    state.counters["find_pass_ms"] = findMs / passes;
    state.counters["find_ns_each"] = findMs / passes * 1e6 / double(world.monsters.size());
}

}  // namespace

BENCHMARK(monsterThinkPass)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(monsterLoad)
    ->ArgNames({"clients", "seconds"})
    ->Args({CLIENTS, walkSeconds()})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
