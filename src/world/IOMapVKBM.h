// The node-tree map loader ("VKBM"): a header with the map's size and the item-type version it
// was made for, a map data node with the description and the spawn file, then tile areas of
// tiles with their ground and items, containers holding their contents as child nodes.
#pragma once

#include <cstdint>
#include <string>

#include "world/FileLoader.h"
#include "world/IOMap.h"

class Item;
class Tile;

// Node types below the map data node; the root and the map data node may be of any type.
enum : uint8_t {
    VKBM_NODE_TILE_AREA = 4,
    VKBM_NODE_TILE = 5,
    VKBM_NODE_ITEM = 6,
};

// Attribute bytes of the map data, tile and item nodes, each followed by its value.
enum : uint8_t {
    VKBM_ATTR_DESCRIPTION = 1,          // map data: text
    VKBM_ATTR_TILE_FLAGS = 3,           // tile: u32, VKBM_TILE_PROTECTION_ZONE
    VKBM_ATTR_ACTION_ID = 4,            // item: u16
    VKBM_ATTR_UNIQUE_ID = 5,            // item: u16
    VKBM_ATTR_TEXT = 6,                 // item: text
    VKBM_ATTR_SPECIAL_DESCRIPTION = 7,  // item: text
    VKBM_ATTR_TELEPORT_DEST = 8,        // teleport: u16 x, u16 y, u8 z
    VKBM_ATTR_GROUND = 9,               // tile: u16 id, and a count byte for types that have one
    VKBM_ATTR_DEPOT_ID = 10,            // container: u16
    VKBM_ATTR_SPAWN_FILE = 11,          // map data: text, beside the map file
    VKBM_ATTR_RUNE_CHARGES = 12,        // item: u8
};

constexpr uint32_t VKBM_FORMAT_VERSION = 0;        // the only version read
constexpr uint32_t VKBM_TILE_PROTECTION_ZONE = 1;  // bit of the tile flags; the others are not used
constexpr size_t VKBM_HEADER_SIZE = 16;  // u32 version, u16 width, u16 height, u32 item major, u32 item minor
constexpr size_t VKBM_AREA_SIZE = 5;     // u16 base x, u16 base y, u8 floor
constexpr size_t VKBM_TILE_SIZE = 2;     // u8 x offset, u8 y offset
constexpr size_t VKBM_DEST_SIZE = 5;     // u16 x, u16 y, u8 z
// How deep items may nest, an item on its tile being at depth 1. Maps nest a few levels; a file
// that nests deeper is malformed, and the bound keeps the reading of contents from running deep.
constexpr int32_t VKBM_MAX_ITEM_DEPTH = 128;

class IOMapVKBM : public IOMap {
public:
    const char* getFormatName() const override { return "VKBM"; }
    // False at the first fault of the file, silently; what was placed before it stays.
    bool loadMap(Map* map, const std::string& fileName) override;

    // A tile's ground attribute: a new item, or null when the value is cut short.
    static Item* readGroundItem(PropertyStream& props);
    // An item node with its contents: a new item, or null for an unknown type, an attribute that
    // is unknown, cut short or wrong for the type, contents nested too deep, or such a fault
    // among the contents. Contents a container refuses are reported with the tile's position
    // and released.
    static Item* readItemNode(FileLoader& loader, NodeOffset node, const Position& tilePos);

private:
    static Item* readItemNode(FileLoader& loader, NodeOffset node, const Position& tilePos, int32_t depth);
    static bool loadTileArea(FileLoader& loader, Map& map, NodeOffset area);
    static bool loadTile(FileLoader& loader, Map& map, NodeOffset node, uint16_t baseX, uint16_t baseY, uint8_t z);
    // Puts an item of the file on its tile, or reports and releases what cannot go there.
    static void placeItem(Tile* tile, Item* item, const Position& pos);
};
