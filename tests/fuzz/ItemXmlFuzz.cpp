// The item XML on any document, over the demo world's item types loaded afresh each run.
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
    const std::string path = fuzz::Scratch::get().write("items.xml", data, size);
    Items registry;
    FUZZ_CHECK(registry.loadFromBinary(fuzz::demoDataFile("items/items.vkb")) == 0);
    registry.loadFromXml(path);
    return 0;
}
