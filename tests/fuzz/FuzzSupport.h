// What the fuzz targets share: a scratch folder of the process for the files a loader reads, quiet
// consoles (a run prints nothing but the fuzzer's own lines and a fault's report), the demo world's
// item types, a configuration naming a data directory, and the check that stops a run on a broken
// property.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include <libxml/xmlerror.h>

#include "foundation/ServerConfig.h"
#include "world/Items.h"

// A failed property is a finding like a crash: named on the error stream, then the run aborts.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace fuzz {

inline std::string demoDataFile(const std::string& name)
{
    return std::string(SOURCE_ROOT) + "/data/" + name;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process's own folder, on a memory file system where there is one, removed at exit; its path
// ends in "/".
class Scratch {
public:
    static const Scratch& get()
    {
        static const Scratch scratch;
        return scratch;
    }
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + name; }
    // Writes the bytes (making folders on the way) and answers the file's path.
    std::string write(const std::string& name, std::string_view bytes) const
    {
        const std::filesystem::path path = dir + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        return path.string();
    }
    std::string write(const std::string& name, const uint8_t* data, size_t size) const
    {
        return write(name, std::string_view(reinterpret_cast<const char*>(data), size));
    }

private:
    Scratch()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        std::string pattern = base + "/fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern + "/";
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string dir;
};

inline void ignoreXmlError(void*, const char*, ...) {}

// Console lines and libxml2's reports of malformed documents would drown the fuzzer's output.
inline void quiet()
{
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    xmlSetGenericErrorFunc(nullptr, ignoreXmlError);
}

// The demo world's item types in the process's registry, which the map, player and house loaders
// read.
inline void loadDemoItemTypes()
{
    ItemLoadOptions options;
    options.capsystem = true;
    if (itemTypeRegistry.loadFromBinary(demoDataFile("items/items.vkb"), options) != 0 ||
        !itemTypeRegistry.loadFromXml(demoDataFile("items/items.xml")))
        std::abort();
}

// A configuration whose data directory is the scratch folder, with the lines given.
inline void configureScratchDataDir(const std::string& moreLua = "")
{
    const Scratch& scratch = Scratch::get();
    const std::string config = scratch.write("config.lua", "datadir = \"" + scratch.path() + "\"\n" + moreLua);
    if (!serverConfig.loadConfigFile(config.c_str())) std::abort();
}

}  // namespace fuzz
