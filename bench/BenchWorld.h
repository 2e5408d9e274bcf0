// What the map benchmarks build their worlds from: the item types (compiled from a description
// and loaded into the process's registry) and the layout of rooms, walled every 16 tiles with a
// doorway in the middle of each wall, that both the generated map file and the drawn world use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "NodeTreeText.h"
#include "world/Items.h"

namespace benchworld {

constexpr int32_t ORIGIN = 1000;  // x and y of the world's north-west corner
constexpr int32_t ROOM = 16;      // walls every 16 tiles, a doorway in the middle of each
constexpr uint16_t GRASS = 4526;
constexpr uint16_t WALL = 1100;   // on top; blocks walking, projectiles and paths
constexpr uint16_t SWORD = 2376;
constexpr uint16_t BAG = 1987;    // a container of 8
constexpr uint16_t GOLD = 2148;   // stackable

// The types above, and the type nodes given, in the same description language.
inline void loadItemTypes(const std::string& moreTypes = "")
{
    // Named by the process, so benchmarks that run at the same time never share the file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench-world-items-" + std::to_string(getpid()) + ".vkb")).string();
    const std::string description =
        "node 0 {\n u32 0\n u8 1 [ u32 2 u32 3 u32 7 x\"" + std::string(256, '0') + "\" ]\n"
        " node 1 { u32 0 u8 0x10 [u16 4526] u8 0x12 [\"grass\"] }\n"
        " node 0 { u32 0x2007 u8 0x10 [u16 1100] u8 0x12 [\"stone wall\"] }\n"
        " node 0 { u32 0x60 u8 0x10 [u16 2376] u8 0x12 [\"sword\"] }\n"
        " node 2 { u32 0x60 u8 0x10 [u16 1987] u8 0x12 [\"bag\"] u8 0x16 [u16 8] }\n"
        " node 0 { u32 0xE0 u8 0x10 [u16 2148] u8 0x12 [\"gold coin\"] }\n" +
        moreTypes + "}\n";
    const std::string error = compileNodeTree(description, path);
    const bool loaded = error.empty() && itemTypeRegistry.loadFromBinary(path) == 0;
    std::filesystem::remove(path);
    if (!loaded) throw std::runtime_error("item types: " + error);
}

// Whether the square holds a wall of the room grid.
inline bool isWall(int32_t x, int32_t y)
{
    const int32_t rx = (x - ORIGIN) % ROOM;
    const int32_t ry = (y - ORIGIN) % ROOM;
    return (rx == 0 && ry != ROOM / 2) || (ry == 0 && rx != ROOM / 2);
}

}  // namespace benchworld
