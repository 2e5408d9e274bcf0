// Loading a generated node-tree map of 1024 x 1024 tiles (grass, walls on a room grid, some
// items and containers) next to a plain read of the same file's bytes. The map is written once
// per run with the map source writer into the system's temporary folder; the counters give tiles
// per second, MB/s and the resident memory the loaded map takes per tile.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "MapSource.h"
#include "ResidentMemory.h"
#include "world/IOMapVKBM.h"
#include "world/Map.h"

namespace {

using namespace benchworld;

constexpr int32_t SIDE = 1024;  // tiles per side, all on the surface floor

SourceItem sourceItem(uint16_t id)
{
    SourceItem item;
    item.id = id;
    return item;
}

struct BenchMap {
    std::string path;
    int64_t tiles = 0;
    int64_t bytes = 0;

    BenchMap() : path((std::filesystem::temp_directory_path() / "map-load-bench.vkbm").string())
    {
        loadItemTypes();
        {
            MapSource source;
            source.width = uint16_t(ORIGIN + SIDE);
            source.height = uint16_t(ORIGIN + SIDE);
            source.description = "load benchmark";
            int64_t n = 0;
            for (int32_t y = ORIGIN; y < ORIGIN + SIDE; ++y) {
                for (int32_t x = ORIGIN; x < ORIGIN + SIDE; ++x, ++n) {
                    SourceTile& tile = source.tiles[Position(x, y, 7)];
                    tile.ground = GRASS;
                    if (isWall(x, y)) tile.items.push_back(sourceItem(WALL));
                    if (n % 10 == 3) tile.items.push_back(sourceItem(SWORD));
                    if (n % 97 == 5) {
                        SourceItem bag = sourceItem(BAG);
                        SourceItem coins = sourceItem(GOLD);
                        coins.count = uint8_t(n % 100);
                        bag.contents = {coins, coins};
                        tile.items.push_back(bag);
                    }
                }
            }
            tiles = int64_t(source.tiles.size());
            const std::string error = writeNodeTreeMap(source, path);
            if (!error.empty()) throw std::runtime_error(error);
        }
        malloc_trim(0);  // the source's memory goes back, so the loaded map's own shows
        bytes = int64_t(std::filesystem::file_size(path));
    }
    ~BenchMap() { std::filesystem::remove(path); }
};

const BenchMap& benchMap()
{
    static const BenchMap instance;
    return instance;
}

// Loads the map with the loader's console lines silenced.
std::unique_ptr<Map> loadQuietly(const std::string& path)
{
    auto map = std::make_unique<Map>();
    std::streambuf* console = std::cout.rdbuf(nullptr);
    const bool loaded = IOMapVKBM().loadMap(map.get(), path);
    std::cout.rdbuf(console);
    std::cout.clear();
    if (!loaded) throw std::runtime_error("the benchmark map did not load");
    return map;
}

// The file's bytes per second, the same for both benchmarks.
void reportRate(benchmark::State& state, const BenchMap& file)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * file.bytes);
    state.counters["MB_per_s"] = benchmark::Counter(double(file.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(file.bytes) / 1e6;
}

void BM_LoadNodeTreeMap(benchmark::State& state)
{
    const BenchMap& file = benchMap();
    // Resident memory of one loaded map, taken apart from the timed loads.
    const long before = residentKiB();
    std::unique_ptr<Map> measured = loadQuietly(file.path);
    const long after = residentKiB();
    if (int64_t(measured->tileCount()) != file.tiles) throw std::runtime_error("tiles missing after the load");
    measured.reset();
    malloc_trim(0);

    for (auto _ : state) {
        std::unique_ptr<Map> map = loadQuietly(file.path);
        benchmark::DoNotOptimize(map.get());
        state.PauseTiming();
        map.reset();  // freeing 1 million tiles is not part of the load
        state.ResumeTiming();
    }
    reportRate(state, file);
    state.counters["tiles"] = double(file.tiles);
    state.counters["tiles_per_s"] = benchmark::Counter(double(file.tiles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["map_MiB"] = double(after - before) / 1024.0;
    state.counters["B_per_tile"] = double(after - before) * 1024.0 / double(file.tiles);
}
BENCHMARK(BM_LoadNodeTreeMap)->Unit(benchmark::kMillisecond);

// The floor: the file's bytes read in blocks of the size the loader's cache uses at most.
void BM_ReadFileBytes(benchmark::State& state)
{
    const BenchMap& file = benchMap();
    std::vector<char> block(32768);
    for (auto _ : state) {
        FILE* in = std::fopen(file.path.c_str(), "rb");
        if (!in) throw std::runtime_error("cannot open " + file.path);
        size_t total = 0;
        for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;) total += n;
        std::fclose(in);
        benchmark::DoNotOptimize(total);
    }
    reportRate(state, file);
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

}  // namespace
