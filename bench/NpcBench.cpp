// NPCs under load: the walking load of WalkingLoad.h (1000 clients in groups of five, a step
// every 300 ms) in a world where 1000 NPCs think with the demo world's NPC library, five beside
// each group, strolling a square around where they stand; next to it, in the same run, the same
// walkers in the same world without NPCs and against the trivial server. Reports the server's
// processor use with and without the NPCs (npc_cpu_cores is what the NPCs add) and the
// step-to-echo latencies of all three (NPC_BENCH_SECONDS sets the seconds of each walk, 60 by
// default). Then, in this process, one NPC's think with its script's Lua call next to a bare Lua
// call of an empty function: the think of an empty onThink, and of the library's onThink.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "WalkingLoad.h"
#include "creatures/Npc.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "scripting/NpcScript.h"

namespace {

using namespace walking;

constexpr int NPCS = CLIENTS;                // one beside each walker
constexpr int NPC_ROWS_SOUTH = 3;            // of the walkers' row: in their view, out of their steps
const BenchRoster NPC_NAMES{0, "Keeper"};    // only the names

// The NPC script of the load: the demo world's library, strolling one square around its place.
const char* const KEEPER_SCRIPT = R"(
walkRadius = 1
function onThink() npcThink() end
function onCreatureAppear(cid) end
function onCreatureDisappear(cid) npcForget(cid) end
function onCreatureSay(cid, type, msg) npcHear(cid, msg) end
function onTalk(cid, msg) selfSay("I keep this spot.") end
)";

// The NPC files and the list that places them (the library comes with the demo world's copy).
bool writeNpcs(WalkingServers& servers)
{
    servers.write("npc/scripts/keeper.lua", KEEPER_SCRIPT);
    std::string list = "<npclist>";
    for (int n = 0; n < NPCS; ++n) {
        const std::string name = NPC_NAMES.nameOf(n);
        servers.write("npc/" + lowerCased(name) + ".xml",
                      "<npc name=\"" + name + "\" script=\"npc/scripts/keeper.lua\"><look type=\"130\"/></npc>");
        const Position walker = homeOf(n);
        list += "<npc name=\"" + name + "\" x=\"" + std::to_string(walker.x) + "\" y=\"" +
                std::to_string(walker.y + NPC_ROWS_SOUTH) + "\" z=\"7\"/>";
    }
    servers.write("world/npc.xml", list + "</npclist>");
    return true;
}

WalkingServers& plainServers()
{
    static WalkingServers instance("npc-bench-plain");
    return instance;
}

WalkingServers& npcServers()
{
    static WalkingServers instance("npc-bench", writeNpcs, false);
    return instance;
}

void npcLoad(benchmark::State& state)
{
    if (!plainServers().running() || !npcServers().serverRunning()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    const int clients = int(state.range(0));
    const int seconds = int(state.range(1));
    WalkFigures withNpcs, plain, trivial;
    for (auto _ : state) {
        trivial = runWalks(plainServers().trivialPort, plainServers().trivialProcess(), plainServers().counted,
                           clients, seconds);
        plain = runWalks(plainServers().port, plainServers().serverProcess(), plainServers().counted, clients, seconds);
        withNpcs = runWalks(npcServers().port, npcServers().serverProcess(), npcServers().counted, clients, seconds);
        state.SetIterationTime(withNpcs.seconds);
    }
    state.counters["npcs"] = NPCS;
    state.counters["steps"] = double(withNpcs.steps);
    state.counters["lost"] = double(withNpcs.lost + withNpcs.refused + withNpcs.dropped);
    state.counters["cpu_cores"] = withNpcs.cores();
    state.counters["echo_p50_ms"] = percentile(withNpcs.latencies, 0.50);
    state.counters["echo_p99_ms"] = percentile(withNpcs.latencies, 0.99);
    // What the NPCs add over the same walkers without them, and the machine's limit.
    state.counters["plain_cpu_cores"] = plain.cores();
    state.counters["npc_cpu_cores"] = withNpcs.cores() - plain.cores();
    state.counters["plain_p99_ms"] = percentile(plain.latencies, 0.99);
    state.counters["plain_lost"] = double(plain.lost + plain.refused + plain.dropped);
    state.counters["trivial_p99_ms"] = percentile(trivial.latencies, 0.99);
    state.counters["trivial_lost"] = double(trivial.lost + trivial.refused + trivial.dropped);
}

// An NPC of the game of this process, made from files in a folder of its own.
class ThinkingNpc {
public:
    explicit ThinkingNpc(const std::string& script)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "npc-think-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        const std::string data = folder + "/";
        std::filesystem::create_directories(data + "npc/scripts/lib");
        std::filesystem::copy_file(std::string(DEMO_NPC_LIBRARY), data + "npc/scripts/lib/npc.lua");
        std::ofstream(data + "npc/scripts/keeper.lua") << script;
        std::ofstream(data + "npc/keeper.xml") << "<npc name=\"Keeper\" script=\"" << data << "npc/scripts/keeper.lua\"/>";
        std::ofstream(data + "config.lua") << "datadir = \"" << data << "\"\n";
        if (!serverConfig.loadConfigFile((data + "config.lua").c_str())) return;
        npc = ThingRef<Npc>(new Npc("Keeper", createGameWorld()));
        npc->pos = Position(100, 100, 7);
    }
    ~ThinkingNpc()
    {
        npc.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    bool ready() const { return npc && npc->isLoaded(); }
    void think()
    {
        int32_t interval = 0;
        benchmark::DoNotOptimize(npc->onThink(interval));
    }

private:
    std::string folder;
    ThingRef<Npc> npc;
};

void npcThink(benchmark::State& state, const char* script)
{
    ThinkingNpc keeper(script);
    if (!keeper.ready()) {
        state.SkipWithError("the NPC did not load");
        return;
    }
    // The game lock, as the think task holds it.
    ScopedLock lock(gameWorld->gameLock);
    for (auto _ : state) keeper.think();
}

void npcThinkEmpty(benchmark::State& state)
{
    npcThink(state, "function onThink() end");
}

void npcThinkLibrary(benchmark::State& state)
{
    npcThink(state, KEEPER_SCRIPT);
}

// The anchor: a protected call of an empty global function, the least a script call costs.
void bareLuaCall(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, "function onThink() end");
    for (auto _ : state) {
        lua_getfield(L, LUA_GLOBALSINDEX, "onThink");
        benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
    }
    lua_close(L);
}

}  // namespace

// The load first: its trivial server is forked before this process runs threads of its own.
BENCHMARK(npcLoad)
    ->ArgNames({"clients", "seconds"})
    ->Args({CLIENTS, walkSeconds("NPC_BENCH_SECONDS")})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(bareLuaCall);
BENCHMARK(npcThinkEmpty);
BENCHMARK(npcThinkLibrary);
