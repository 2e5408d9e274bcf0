// The XML map loader on any document rooted in "map" (any other ends the process, as start-up
// wants), with the demo world's item types.
#include <cstddef>
#include <cstdint>

#include <libxml/tree.h>

#include "FuzzSupport.h"
#include "foundation/XmlFile.h"
#include "world/IOMapXML.h"
#include "world/Map.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    fuzz::loadDemoItemTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::Scratch::get().write("map.xml", data, size);
    {
        const XmlDocument doc = readXmlFile(path);
        if (!doc || !isXmlElement(xmlDocGetRootElement(doc.get()), "map")) return 0;
    }
    Map map;
    IOMapXML loader;
    FUZZ_CHECK(loader.loadMap(&map, path));
    return 0;
}
