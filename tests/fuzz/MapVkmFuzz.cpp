// The older binary map loader on any file after a header it takes (a wrong header ends the process
// by design), with the demo world's item types and the spawns recorded: whatever it reads goes
// onto tiles or is released, and reading stops at the end of the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "world/IOMapBin.h"
#include "world/Map.h"

namespace {

// Counts what it is given; monsters of a spawn come only after the spawn.
class CountingSpawns : public SpawnTarget {
public:
    void beginSpawn(const Position&, int32_t radius) override
    {
        FUZZ_CHECK(radius >= 1 && radius <= 256);
        ++spawns;
    }
    bool addSpawnMonster(const std::string&, int32_t x, int32_t y, int32_t) override
    {
        FUZZ_CHECK(spawns > 0);
        ++monsters;
        (void)x;
        (void)y;
        return true;
    }
    void startSpawns() override {}

    size_t spawns = 0;
    size_t monsters = 0;
};

constexpr char HEADER[] = {'V', 'K', 'M', 1, 1, 1, 2, 0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    fuzz::loadDemoItemTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string file(reinterpret_cast<const char*>(data), size);
    if (size < sizeof HEADER || std::memcmp(data, HEADER, 5) != 0) file.insert(0, HEADER, sizeof HEADER);
    const std::string path = fuzz::Scratch::get().write("map.vkm", reinterpret_cast<const uint8_t*>(file.data()),
                                                        file.size());
    Map map;
    CountingSpawns spawns;
    IOMapBin(&spawns).loadMap(&map, path);
    // A tile record takes at least nine bytes; a spawn record at least eleven.
    FUZZ_CHECK(map.tileCount() <= file.size() / 9 + 1);
    FUZZ_CHECK(spawns.spawns <= file.size() / 11 + 1);
    FUZZ_CHECK(spawns.monsters <= spawns.spawns * 255);
    return 0;
}
