// Loading a generated node-tree map of 1024 x 1024 tiles (grass, walls on a room grid, some
// items and containers) next to the limit of the machine: one plain pass over the file's bytes
// that allocates a 64-byte record per tile and item node, timed in the same run. The map is
// written once per run by a child process, so the loaded map's resident memory is measured on a
// heap the map source never used; the counters give the load's time over the pass's, MB/s and
// the resident bytes per tile.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// The map source of the benchmark, written as a node-tree map; the number of tiles it holds.
int64_t writeBenchMap(const std::string& path)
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
    const std::string error = writeNodeTreeMap(source, path);
    if (!error.empty()) throw std::runtime_error(error);
    return int64_t(source.tiles.size());
}

struct BenchMap {
    std::string path;
    int64_t tiles = int64_t(SIDE) * SIDE;
    int64_t bytes = 0;

    BenchMap()
        : path((std::filesystem::temp_directory_path() / ("map-load-bench-" + std::to_string(getpid()) + ".vkbm"))
                   .string())
    {
        loadItemTypes();
        // Written by a child: the source's memory never enters this process's heap.
        const pid_t child = fork();
        if (child == 0) _exit(writeBenchMap(path) == tiles ? 0 : 1);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("the benchmark map was not written");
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

// The file's bytes per second, the same for every benchmark of the file.
void reportRate(benchmark::State& state, const BenchMap& file)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * file.bytes);
    state.counters["MB_per_s"] = benchmark::Counter(double(file.bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = double(file.bytes) / 1e6;
}

struct Record {
    unsigned char bytes[64];
};

// The limit a loader is held to: one pass over the file's bytes, in blocks of the size the
// loader's cache uses at most, reading each node's type past the escapes and allocating one
// record for every tile and item node, all kept as a map keeps its tiles.
void plainPass(const BenchMap& file, std::vector<std::unique_ptr<Record>>& records)
{
    FILE* in = std::fopen(file.path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot open " + file.path);
    std::vector<unsigned char> block(32768);
    bool escaped = false, typeNext = false;
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;) {
        for (size_t i = 0; i < n; ++i) {
            const unsigned char byte = block[i];
            if (escaped) {
                escaped = false;
            } else if (typeNext) {
                typeNext = false;
                if (byte == VKBM_NODE_TILE || byte == VKBM_NODE_ITEM) records.push_back(std::make_unique<Record>());
            } else if (byte == NODE_ESCAPE) {
                escaped = true;
            } else if (byte == NODE_START) {
                typeNext = true;
            }
        }
    }
    std::fclose(in);
}

using Clock = std::chrono::steady_clock;

// Gives what was freed back, so the next load or pass meets a heap like that of a fresh start.
void settleHeap()
{
    malloc_trim(0);
}

// Seconds of one plain pass, its records freed outside the time.
double timePlainPass(const BenchMap& file)
{
    std::vector<std::unique_ptr<Record>> records;
    const Clock::time_point start = Clock::now();
    plainPass(file, records);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(records.data());
    records.clear();
    settleHeap();
    return seconds;
}

// KiB of resident memory that one loaded map takes, measured once, on the fresh heap before
// anything else of the benchmark ran.
long loadedMapKiB(const BenchMap& file)
{
    static const long kib = [&file] {
        const long before = residentKiB();
        std::unique_ptr<Map> measured = loadQuietly(file.path);
        const long after = residentKiB();
        if (int64_t(measured->tileCount()) != file.tiles) throw std::runtime_error("tiles missing after the load");
        measured.reset();
        settleHeap();
        return after - before;
    }();
    return kib;
}

void BM_LoadNodeTreeMap(benchmark::State& state)
{
    const BenchMap& file = benchMap();
    const long mapKiB = loadedMapKiB(file);

    // Each load comes after a plain pass of its own, so both meet the machine in the same state.
    double loadSeconds = 0, passSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        passSeconds += timePlainPass(file);
        const Clock::time_point start = Clock::now();
        state.ResumeTiming();
        std::unique_ptr<Map> map = loadQuietly(file.path);
        benchmark::DoNotOptimize(map.get());
        state.PauseTiming();
        loadSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        map.reset();  // freeing 1 million tiles is not part of the load
        settleHeap();
        state.ResumeTiming();
    }
    reportRate(state, file);
    state.counters["tiles"] = double(file.tiles);
    state.counters["tiles_per_s"] = benchmark::Counter(double(file.tiles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pass_ms"] = passSeconds * 1e3 / double(state.iterations());
    state.counters["load_per_pass"] = passSeconds > 0 ? loadSeconds / passSeconds : 0.0;
    state.counters["map_MiB"] = double(mapKiB) / 1024.0;
    state.counters["B_per_tile"] = double(mapKiB) * 1024.0 / double(file.tiles);
}
BENCHMARK(BM_LoadNodeTreeMap)->Unit(benchmark::kMillisecond);

// The limit alone.
void BM_PlainPassWithRecords(benchmark::State& state)
{
    const BenchMap& file = benchMap();
    for (auto _ : state) {
        std::vector<std::unique_ptr<Record>> records;
        plainPass(file, records);
        state.PauseTiming();
        records.clear();
        settleHeap();
        state.ResumeTiming();
    }
    reportRate(state, file);
}
BENCHMARK(BM_PlainPassWithRecords)->Unit(benchmark::kMillisecond);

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
