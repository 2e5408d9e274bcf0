// The interface of the map loaders: each reads one map file format into a Map. A loader object
// lives for one load only. The helpers below are the rules the loaders share: where the spawn
// file lies, and what becomes of a tile or an item the map cannot hold.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Position.h"

class Container;
class Item;
class Map;
class Tile;

class IOMap {
public:
    IOMap() = default;
    virtual ~IOMap() = default;
    IOMap(const IOMap&) = delete;
    IOMap& operator=(const IOMap&) = delete;

    virtual const char* getFormatName() const = 0;
    // True when the file was read into the map.
    virtual bool loadMap(Map* map, const std::string& fileName) = 0;

protected:
    // The spawn file a map names lies in the map file's folder: the map path up to and including
    // its last "/" (nothing without one), then the name.
    static std::string besideMapFile(const std::string& mapFile, const std::string& name);
    // The map stores no tile off floors 0 to 15 nor beyond x and y of 0 to 65535: such a tile
    // is named on the console once and passed over.
    static void reportTileOffTheMap(int64_t x, int64_t y, int64_t z);
    // A number of the file beyond what its field holds, which would wrap round to another tile
    // or item: named on the console with its attribute and place, and the entry passed over.
    static void reportNumberBeyondItsField(const char* attribute, int64_t value, int64_t low, int64_t high,
                                           const Position& pos, const char* entry);
    // An item that its tile or container refused: named on the console with where it was to go
    // and why, then released, so nothing is lost without a word or kept without an owner.
    static void dropItemRefusedByTile(Item* item, const Tile& tile, const Position& pos);
    static void dropItemRefusedByContainer(Item* item, const Container& container, const Position& tilePos);
};
