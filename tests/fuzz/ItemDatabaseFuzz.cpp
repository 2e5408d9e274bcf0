// The item-type database loader on any file, into a registry of its own each run, with the cap
// system on or off.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "world/Items.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::Scratch::get().write("items.vkb", data, size);
    Items registry;
    ItemLoadOptions options;
    options.capsystem = size % 2 == 0;
    options.runeMagicLevels[2270] = 15;
    registry.loadFromBinary(path, options);
    return 0;
}
