// Walking a large node-tree file (every node, every property) against a plain read of the same
// bytes. The file is made once per run with the loader's own write side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "world/FileLoader.h"

namespace {

constexpr int AREAS = 4000;
constexpr int TILES_PER_AREA = 256;

const std::string& benchFile()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "nodetree-bench.bin").string();
        FileLoader writer;
        writer.open(p.c_str(), true, false);
        std::vector<uint8_t> props(40);
        writer.writeNodeStart(0);
        for (int a = 0; a < AREAS; ++a) {
            writer.writeNodeStart(4);
            for (size_t i = 0; i < props.size(); ++i) props[i] = uint8_t(a * 31 + i);
            writer.writeProperties(props.data(), uint16_t(props.size()));
            for (int t = 0; t < TILES_PER_AREA; ++t) {
                writer.writeNodeStart(5);
                for (size_t i = 0; i < props.size(); ++i) props[i] = uint8_t(t * 7 + i * 13);  // some escapes
                writer.writeProperties(props.data(), uint16_t(props.size()));
                writer.writeNodeStart(6);
                writer.writeProperties(props.data(), 8);
                writer.writeNodeEnd();
                writer.writeNodeEnd();
            }
            writer.writeNodeEnd();
        }
        writer.writeNodeEnd();
        return p;
    }();
    return path;
}

int64_t fileSize() { return int64_t(std::filesystem::file_size(benchFile())); }

uint64_t walk(FileLoader& loader, NodeOffset node)
{
    uint64_t sum = 0;
    uint32_t size = 0;
    if (const uint8_t* props = loader.readNodeProperties(node, size)) sum += size + (size ? props[0] : 0);
    uint8_t type;
    for (NodeOffset child = loader.firstChild(node, type); child; child = loader.nextSibling(child, type))
        sum += walk(loader, child);
    return sum;
}

void BM_WalkNodeTree(benchmark::State& state)
{
    const std::string& path = benchFile();
    for (auto _ : state) {
        FileLoader loader;
        loader.open(path.c_str(), false, true);
        uint8_t type;
        benchmark::DoNotOptimize(walk(loader, loader.firstChild(NO_NODE, type)));
    }
    state.SetBytesProcessed(state.iterations() * fileSize());
    state.counters["file_MB"] = double(fileSize()) / 1e6;
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string& path = benchFile();
    std::vector<char> chunk(1 << 16);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        uint64_t sum = 0;
        size_t n;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) sum += n + uint8_t(chunk[0]);
        std::fclose(f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * fileSize());
}

}  // namespace

BENCHMARK(BM_WalkNodeTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
