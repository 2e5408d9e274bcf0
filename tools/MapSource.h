// The demo world's map source: a readable description of tiles (ASCII rows through a legend,
// and single tiles with their items), written out as a node-tree map and as an XML map that
// load into the same tiles, and for the tests also in the older binary map format.
//
//   items "../items/items.vkb"           the item types the map is made for (needed to write it)
//   map 128 128                          width and height
//   description "text"   spawnfile "name.xml"
//   key "." ground 4526                  a legend character: tile contents, see below
//   area X Y Z { "..##.." "..##.." }     rows of legend characters from (X, Y); blank: no tile
//   tile X Y Z <tile contents>           adds to the tile there (made when missing)
//   temple X Y Z R                       the older binary map only: the temple it states
//   spawn "name" X Y Z radius R count N interval S
//                                        the older binary map only (the others name a spawn file):
//                                        N monsters at random within R of the centre, every S seconds
//
//   tile contents:  ground ID | pz | <item> ...
//   item:       item ID [count N] [actionid N] [uniqueid N] [text "t"] [description "t"]
//               [teleport X Y Z] [depot N (on a tile only)] [{ <item> ... }]
//
// Items of a tile lie in the order given: always-on-top items on top in that order, the others
// below them, the first given uppermost; a container's contents likewise, the first given in
// front. Constructs that the two map formats would load differently are refused: grounds and
// splashes among a tile's items, texts the XML map cannot carry unchanged, a unique id given
// twice, more items than a tile or a container takes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Position.h"

struct SourceItem {
    uint16_t id = 0;
    std::optional<uint8_t> count;
    uint16_t actionId = 0;
    uint16_t uniqueId = 0;
    std::optional<std::string> text;
    std::optional<std::string> description;
    std::optional<Position> teleport;
    std::optional<uint16_t> depot;
    std::vector<SourceItem> contents;  // front first
};

struct SourceTile {
    uint16_t ground = 0;
    std::optional<uint8_t> groundCount;
    bool protectionZone = false;
    std::vector<SourceItem> items;  // as given
};

struct SourceSpawn {
    std::string name;   // of the monster type
    Position centre;
    int32_t radius = 1;     // 1 to 256
    uint8_t count = 1;
    uint16_t interval = 0;  // s
};

struct MapSource {
    std::string itemsPath;
    uint16_t width = 0;
    uint16_t height = 0;
    std::string description;
    std::string spawnFile;
    std::map<Position, SourceTile> tiles;
    std::optional<std::pair<Position, uint8_t>> temple;  // and its radius
    std::vector<SourceSpawn> spawns;
};

// Parses a source file; throws CompileError (DescriptionLexer.h) with the line on a fault.
MapSource parseMapSource(const std::string& path);
// Both return an empty text on success, else the error. They need the item types loaded.
std::string writeNodeTreeMap(const MapSource& source, const std::string& path);
std::string writeXmlMap(const MapSource& source, const std::string& path);
// The older binary map, which carries no action or unique ids, texts, depots or contents, and no
// ground or item below id 100: a source with any of them is refused.
std::string writeBinaryMap(const MapSource& source, const std::string& path);
// Reads the source, loads its item types and writes the node-tree map and, when a path is
// given, the XML map.
std::string compileMapSource(const std::string& sourcePath, const std::string& nodeTreePath,
                             const std::string& xmlPath = "");
// Reads the source, loads its item types and writes the older binary map.
std::string compileBinaryMap(const std::string& sourcePath, const std::string& binaryPath);
