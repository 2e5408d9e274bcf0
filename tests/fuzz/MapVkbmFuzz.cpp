// The node-tree map loader on any file, with the demo world's item types: whatever it reads goes
// onto tiles or is released, nothing recurses or grows beyond what the file's size allows.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "world/IOMapVKBM.h"
#include "world/Map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    fuzz::loadDemoItemTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::Scratch::get().write("map.vkbm", data, size);
    Map map;
    IOMapVKBM loader;
    loader.loadMap(&map, path);
    // A tile takes at least its start, type, two offset bytes and end byte.
    FUZZ_CHECK(map.tileCount() <= size / 5 + 1);
    return 0;
}
