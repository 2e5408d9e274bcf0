// Spectator searches, lines of throw and path searches on a large generated world: a surface
// floor of 1024 x 1024 tiles walled into rooms with doorways, two floors of buildings above and
// a cave floor below, with 52 000 creatures about. Time is per query; the counters give the
// resident size of the process once the world stands.
#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "ResidentMemory.h"
#include "creatures/Creature.h"
#include "world/Item.h"
#include "world/Map.h"

namespace {

using namespace benchworld;

constexpr int32_t SURFACE_SIDE = 1024;  // tiles per side of the surface floor
constexpr int32_t SMALL_SIDE = 256;     // tiles per side of the floors above and below
constexpr int32_t CREATURES = 50000;   // on the surface
constexpr int32_t CAVE_CREATURES = 2000;
constexpr int32_t WALK_LIMIT = 100;     // what monsters and NPCs ask for

class BenchCreature : public Creature {
public:
    std::string getName() const override { return "rat"; }
    uint32_t idRange() const override { return 0x40000000; }
    void onRemovedFromWorld() override {}
    void onAddedToWorld() override {}
    void onThingDisappear(Thing*, uint8_t) override {}
    void onThingTransform(Thing*, uint8_t) override {}
    void onThingAppear(Thing*) override {}
};

void drawFloor(Map& map, int32_t z, int32_t side, bool walled)
{
    for (int32_t x = ORIGIN; x < ORIGIN + side; ++x) {
        for (int32_t y = ORIGIN; y < ORIGIN + side; ++y) {
            map.setTile(x, y, z, GRASS);
            if (walled && isWall(x, y)) map.getTile(x, y, z)->addThing(Item::create(WALL));
        }
    }
}

struct World {
    Map map;
    std::vector<BenchCreature> creatures;
    long residentBefore = 0;  // KiB before the world was made
    long residentAfter = 0;
    int64_t tiles = 0;

    World() : creatures(CREATURES + CAVE_CREATURES)
    {
        loadItemTypes();
        residentBefore = residentKiB();
        drawFloor(map, 7, SURFACE_SIDE, true);
        drawFloor(map, 6, SMALL_SIDE, true);
        drawFloor(map, 5, SMALL_SIDE, true);
        drawFloor(map, 8, SMALL_SIDE, true);
        tiles = int64_t(SURFACE_SIDE) * SURFACE_SIDE + 3 * int64_t(SMALL_SIDE) * SMALL_SIDE;
        std::mt19937 random(7);
        std::uniform_int_distribution<int32_t> surface(ORIGIN + 1, ORIGIN + SURFACE_SIDE - 2);
        std::uniform_int_distribution<int32_t> cave(ORIGIN + 1, ORIGIN + SMALL_SIDE - 2);
        for (size_t i = 0; i < creatures.size(); ++i) {
            const bool inCave = i >= size_t(CREATURES);
            Position pos = inCave ? Position(cave(random), cave(random), 8) : Position(surface(random), surface(random), 7);
            if (!map.placeCreature(pos, &creatures[i])) throw std::runtime_error("no room for a creature");
        }
        residentAfter = residentKiB();
    }
};

World& world()
{
    static World instance;
    return instance;
}

void reportWorld(benchmark::State& state)
{
    const World& w = world();
    state.counters["tiles"] = double(w.tiles);
    state.counters["rss_MiB"] = double(w.residentAfter) / 1024.0;
    state.counters["world_MiB"] = double(w.residentAfter - w.residentBefore) / 1024.0;
    state.counters["B_per_tile"] = double(w.residentAfter - w.residentBefore) * 1024.0 / double(w.tiles);
}

// Centres on the surface floor (or below it), away from the edges.
std::vector<Position> centres(int32_t z, int32_t side)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> coordinate(ORIGIN + 20, ORIGIN + side - 20);
    std::vector<Position> result(4096);
    for (Position& pos : result) pos = Position(coordinate(random), coordinate(random), z);
    return result;
}

// One spectator search per iteration, around the centres in turn.
template <typename MakeRange>
void spectatorSearch(benchmark::State& state, const std::vector<Position>& at, MakeRange makeRange)
{
    World& w = world();
    SpectatorList list;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        list.clear();
        w.map.getSpectators(makeRange(at[i++ % at.size()]), list);
        found += list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["spectators"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}

void BM_SpectatorsSurfaceAllFloors(benchmark::State& state)
{
    spectatorSearch(state, centres(7, SURFACE_SIDE), [](const Position& pos) { return SpectatorRange(pos, true); });
    reportWorld(state);
}
BENCHMARK(BM_SpectatorsSurfaceAllFloors);

void BM_SpectatorsOneFloor(benchmark::State& state)
{
    spectatorSearch(state, centres(7, SURFACE_SIDE), [](const Position& pos) { return SpectatorRange(pos, false); });
}
BENCHMARK(BM_SpectatorsOneFloor);

void BM_SpectatorsUnderground(benchmark::State& state)
{
    spectatorSearch(state, centres(8, SMALL_SIDE), [](const Position& pos) { return SpectatorRange(pos, true); });
}
BENCHMARK(BM_SpectatorsUnderground);

// The range of one step east, as a walk asks for it.
void BM_SpectatorsOfAStep(benchmark::State& state)
{
    spectatorSearch(state, centres(7, SURFACE_SIDE),
                    [](const Position& pos) { return SpectatorRange(pos, Position(pos.x + 1, pos.y, pos.z)); });
}
BENCHMARK(BM_SpectatorsOfAStep);

void BM_LineOfThrow(benchmark::State& state)
{
    World& w = world();
    const std::vector<Position> at = centres(7, SURFACE_SIDE);
    size_t i = 0, clear = 0;
    for (auto _ : state) {
        const Position& from = at[i++ % at.size()];
        clear += w.map.checkLineOfThrow(from, Position(from.x + 6, from.y + 3, 7), BLOCK_PROJECTILE) == 0;
    }
    state.counters["clear"] = benchmark::Counter(double(clear), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LineOfThrow);

// A walker and a target 4 to 12 squares apart, mostly in neighbouring rooms.
template <bool eightWay>
void pathSearch(benchmark::State& state)
{
    World& w = world();
    std::mt19937 random(13);
    std::uniform_int_distribution<int32_t> offset(-12, 12);
    std::vector<std::pair<Position, Position>> trips;
    std::vector<BenchCreature> walkers(1);
    const std::vector<Position> at = centres(7, SURFACE_SIDE);
    for (const Position& start : at) {
        Position target(start.x + offset(random), start.y + offset(random), 7);
        if (std::abs(target.x - start.x) + std::abs(target.y - start.y) < 4) target.x += 6;
        trips.emplace_back(start, target);
    }
    size_t i = 0, found = 0, steps = 0;
    for (auto _ : state) {
        const auto& [start, target] = trips[i++ % trips.size()];
        const PositionList path = eightWay ? w.map.findPath(&walkers[0], start, target, true, false, WALK_LIMIT)
                                           : w.map.findOrthogonalPath(&walkers[0], start, target, true, false, WALK_LIMIT);
        found += !path.empty();
        steps += path.size();
    }
    state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
    state.counters["steps"] = found ? double(steps) / double(found) : 0.0;
}

void BM_FindPath(benchmark::State& state)
{
    pathSearch<true>(state);
}
BENCHMARK(BM_FindPath);

void BM_FindOrthogonalPath(benchmark::State& state)
{
    pathSearch<false>(state);
}
BENCHMARK(BM_FindOrthogonalPath);

// The worst case: a target walled in, so every search expands its full limit.
void BM_FindPathUnreachable(benchmark::State& state)
{
    World& w = world();
    const Position start(ORIGIN + 3, ORIGIN + 3, 7);
    const Position target(ORIGIN + ROOM, ORIGIN + ROOM, 7);  // a wall corner
    BenchCreature walker;
    for (auto _ : state) benchmark::DoNotOptimize(w.map.findPath(&walker, start, target, true, false, WALK_LIMIT));
}
BENCHMARK(BM_FindPathUnreachable);

}  // namespace
