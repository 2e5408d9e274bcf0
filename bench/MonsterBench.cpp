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
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchWorld.h"
#include "WalkingLoad.h"
#include "creatures/Monster.h"
#include "creatures/MonsterTypes.h"
#include "creatures/Player.h"
#include "creatures/Spawn.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "game/SchedulerProbes.h"

namespace {

using namespace walking;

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
constexpr int SLOT_SECONDS = 60;
constexpr double GOAL_CORES = 1.0;
constexpr double GOAL_P99_MS = 10.0;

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

// The monster types and the spawns into the walkers' world; the watchers' blows put the walkers
// in a fight, and without a lock after it they may log out at the end.
bool writeMonsters(WalkingServers& servers)
{
    servers.write("monster/watcher.xml", WATCHER_TYPE);
    servers.write("monster/sleeper.xml", SLEEPER_TYPE);
    servers.write("monster/monsters.xml", MONSTER_LIST);
    std::string xml = "<spawns>\n";
    for (const SpawnPlan& plan : spawnPlans()) {
        xml += "<spawn centerx=\"" + std::to_string(plan.centre.x) + "\" centery=\"" + std::to_string(plan.centre.y) +
               "\" centerz=\"7\" radius=\"" + std::to_string(plan.radius) + "\">";
        for (const Slot& slot : plan.slots)
            xml += "<monster name=\"" + slot.type + "\" x=\"" + std::to_string(slot.pos.x - plan.centre.x) + "\" y=\"" +
                   std::to_string(slot.pos.y - plan.centre.y) + "\" spawntime=\"" + std::to_string(SLOT_SECONDS) + "\"/>";
        xml += "</spawn>\n";
    }
    servers.write("world/bench-spawn.xml", xml + "</spawns>\n");
    std::ofstream(servers.folder + "/config.lua", std::ios::app) << "pzlocked = 0\n";
    return true;
}

WalkingServers& servers()
{
    static WalkingServers instance("monster-bench", writeMonsters);
    return instance;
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
        trivial = runWalks(servers().trivialPort, servers().trivialProcess(), servers().counted, clients, seconds);
        server = runWalks(servers().port, servers().serverProcess(), servers().counted, clients, seconds);
        state.SetIterationTime(server.seconds);
    }
    state.counters["monsters"] = MONSTERS;
    state.counters["hunting"] = WATCHERS;
    state.counters["steps"] = double(server.steps);
    state.counters["blocked"] = double(server.blocked);
    state.counters["lost"] = double(server.lost + server.refused + server.dropped);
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
        std::filesystem::create_directories(folder + "/monster");
        std::ofstream(folder + "/config.lua") << "accessprotect = 3\n";
        std::ofstream(folder + "/monster/watcher.xml") << WATCHER_TYPE;
        std::ofstream(folder + "/monster/sleeper.xml") << SLEEPER_TYPE;
        std::ofstream(folder + "/monster/monsters.xml") << MONSTER_LIST;
        benchworld::loadItemTypes();
        if (!serverConfig.loadConfigFile((folder + "/config.lua").c_str())) return;
        quietly([&] {
            if (!monsterTypeRegistry.loadFromXml(folder + "/", false)) return;
            game = std::make_unique<Game>();
            hold = std::make_unique<EventThreadHold>(*game);
            Map& map = GameTestAccess::giveMap(*game);
            GameTestAccess::setPlayerLimit(*game, NO_PLAYER_LIMIT);
            for (int y = MAP_Y; y < MAP_Y + MAP_HEIGHT; ++y)
                for (int x = MAP_X; x < MAP_X + MAP_WIDTH; ++x) map.setTile(x, y, 7, benchworld::GRASS);
            for (int c = 0; c < CLIENTS; ++c) {
                auto* player = new Player(ROSTER.nameOf(c));
                Position at = homeOf(c);
                player->pos = player->masterPos = at;
                if (game->placeCreature(at, player)) players.push_back(player);
                else delete player;
            }
            for (const SpawnPlan& plan : spawnPlans()) {
                auto spawn = std::make_unique<Spawn>(*game, plan.centre, plan.radius);
                for (const Slot& slot : plan.slots)
                    spawn->addMonster(slot.type, NORTH, slot.pos.x - plan.centre.x, slot.pos.y - plan.centre.y,
                                      SLOT_SECONDS * 1000);
                for (const auto& [slotId, entry] : spawn->getSlots()) {
                    Monster* monster = spawn->respawn(slotId);
                    if (!monster) continue;
                    monsters.push_back(monster->getID());
                    if (entry.name == "Bench Watcher") watchers.push_back(monster->getID());
                }
                game->spawns.addSpawn(std::move(spawn));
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
    // Every monster's attack tick once, its volley with it.
    void attackPass(const std::vector<uint32_t>& ids)
    {
        for (const uint32_t id : ids) game->checkCreatureAttacking(id);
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
    double allMs = 0.0, huntingMs = 0.0, attackMs = 0.0, spawnMs = 0.0, findMs = 0.0;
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
        world.attackPass(world.watchers);
        attackMs += elapsedMs(begin);

        begin = std::chrono::steady_clock::now();
        world.game->spawns.checkSpawns();
        spawnMs += elapsedMs(begin);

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
    // The hunters' attack ticks, a quarter of them firing their shared 2000 ms timer.
    state.counters["attack_pass_ms"] = attackMs / passes;
    // One check of all the spawns and their 10 000 slots, every 20 s in the server.
    state.counters["spawn_check_ms"] = spawnMs / passes;
    // What the thousands that see nobody add to a pass, each, against finding them alone.
    state.counters["idle_ns_each"] = (allMs - huntingMs) / passes * 1e6 / double(world.monsters.size() - world.watchers.size());
    state.counters["find_pass_ms"] = findMs / passes;
    state.counters["find_ns_each"] = findMs / passes * 1e6 / double(world.monsters.size());
}

}  // namespace

BENCHMARK(monsterThinkPass)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(monsterLoad)
    ->ArgNames({"clients", "seconds"})
    ->Args({CLIENTS, walkSeconds("MONSTER_BENCH_SECONDS")})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
