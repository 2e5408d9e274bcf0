// Walking a large node-tree file (every node, every property) against a plain read of the same
// bytes, the machine's limit. The file is made once per run with the loader's own write side.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "world/FileLoader.h"

namespace {

constexpr int AREAS = 4000;
constexpr int TILES_PER_AREA = 256;

// Areas of tiles with one item each, properties with some bytes that need escaping; the file
// is this process's own and goes again at exit.
struct BenchFile {
    BenchFile()
        : path((std::filesystem::temp_directory_path() / ("nodetree-bench-" + std::to_string(::getpid()) + ".bin"))
                   .string())
    {
        write();
        size = int64_t(std::filesystem::file_size(path));
    }
    ~BenchFile() { std::remove(path.c_str()); }

    void write() const
    {
        FileLoader writer;  // closes the file when it goes
        writer.open(path.c_str(), true, false);
        std::vector<uint8_t> props(40);
        writer.writeNodeStart(0);
        for (int a = 0; a < AREAS; ++a) {
            writer.writeNodeStart(4);
            for (size_t i = 0; i < props.size(); ++i) props[i] = uint8_t(a * 31 + i);
            writer.writeProperties(props.data(), uint16_t(props.size()));
            for (int t = 0; t < TILES_PER_AREA; ++t) {
                writer.writeNodeStart(5);
                for (size_t i = 0; i < props.size(); ++i) props[i] = uint8_t(t * 7 + i * 13);
                writer.writeProperties(props.data(), uint16_t(props.size()));
                writer.writeNodeStart(6);
                writer.writeProperties(props.data(), 8);
                writer.writeNodeEnd();
                writer.writeNodeEnd();
            }
            writer.writeNodeEnd();
        }
        writer.writeNodeEnd();
    }

    std::string path;
    int64_t size = 0;
};

const BenchFile& benchFile()
{
    static const BenchFile file;
    return file;
}

bool walk(FileLoader& loader, NodeOffset node, uint64_t& sum)
{
    const uint8_t* props = nullptr;
    uint32_t size = 0;
    if (!loader.readNodeProperties(node, props, size)) return false;
    sum += size + (size ? props[0] : 0);
    return loader.forEachChild(node, [&](NodeOffset child, uint8_t) { return walk(loader, child, sum); });
}

void BM_WalkNodeTree(benchmark::State& state)
{
    const BenchFile& file = benchFile();
    uint64_t scanned = 0;
    for (auto _ : state) {
        FileLoader loader;
        loader.open(file.path.c_str(), false, true);
        NodeOffset root = NO_NODE;
        uint8_t type = 0;
        uint64_t sum = 0;
        if (!loader.firstChild(NO_NODE, root, type) || !walk(loader, root, sum)) {
            state.SkipWithError("the walk failed");
            return;
        }
        benchmark::DoNotOptimize(sum);
        scanned = loader.getBytesScanned();
    }
    state.SetBytesProcessed(state.iterations() * file.size);
    state.counters["file_MB"] = double(file.size) / 1e6;
    state.counters["scanned_per_byte"] = double(scanned) / double(file.size);  // 1 is a single pass
}

void BM_PlainRead(benchmark::State& state)
{
    const BenchFile& file = benchFile();
    std::vector<char> chunk(1 << 16);
    for (auto _ : state) {
        FILE* f = std::fopen(file.path.c_str(), "rb");
        uint64_t sum = 0;
        size_t n;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) sum += n + uint8_t(chunk[0]);
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * file.size);
}

}  // namespace

BENCHMARK(BM_WalkNodeTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
