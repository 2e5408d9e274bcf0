// The world's tiles by position, and the questions asked of space: where a creature entering
// the world can stand, who sees a position, whether a thing can fly from one square to another,
// whether a stored route is still open, and walking paths (MapPathSearch.cpp). The map owns its
// tiles, stored in blocks that a position addresses directly; they are only ever added while it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Position.h"
#include "world/SpectatorRange.h"
#include "world/Tile.h"
#include "world/TileBlock.h"

class Creature;
class House;

using SpectatorList = std::vector<Creature*>;  // the map takes no references for it
using PositionList = std::list<Position>;      // a path, from its start to its end

constexpr int32_t MAP_MAX_XY = 0xFFFF;  // x and y are stored as 16 bits

// Whether a creature entering the world may stand on the tile at the position, which belongs to
// the house. The map knows houses only as tile marks; the game, which knows the rights, gives it.
using HouseEntryRule = std::function<bool(const House& house, const Position& pos)>;

// What Map::loadMap answers.
enum : int32_t {
    MAP_LOAD_FAILED = 0,
    MAP_LOADED = 2,
};

class Map {
public:
    Map();
    ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    // Null off the stored floors (0 to 15) and x and y (0 to 0xFFFF), and where no tile was made.
    Tile* getTile(int32_t x, int32_t y, int32_t z);
    Tile* getTile(const Position& pos) { return getTile(pos.x, pos.y, pos.z); }
    const Tile* getTile(int32_t x, int32_t y, int32_t z) const;
    const Tile* getTile(const Position& pos) const { return getTile(pos.x, pos.y, pos.z); }
    // Makes an empty tile where there is none; refuses (null) where getTile would never find it.
    Tile* getOrCreateTile(int32_t x, int32_t y, int32_t z);
    // Releases the ground there was; a ground-type id (not 0) gets a new ground item there.
    void setTile(int32_t x, int32_t y, int32_t z, uint16_t groundId);
    size_t tileCount() const { return tilesMade; }
    // Cleans every tile; the number of items it took away.
    uint32_t clean();

    // Reads the map file with the loader of its kind and answers MAP_LOADED or MAP_LOAD_FAILED;
    // an unknown kind ends the process.
    int32_t loadMap(const std::string& fileName, const std::string& kind);

    // Puts a creature entering the world on the tile at the position, else on the first free
    // one of the 3x3 square around it, else on the fallback position when the caller gives one
    // (the game gives a player's home). A house tile of the square is free only when the house
    // rule, if given, lets the creature in; the fallback is not asked. On success the position is
    // where it stands, and it is the first creature there. The creature is passed as the thing it is.
    bool placeCreature(Position& pos, Thing* creature, const HouseEntryRule& mayEnterHouse = {},
                       const std::optional<Position>& fallback = std::nullopt);
    bool removeCreature(Thing* creature);

    // Appends every creature in the range, floor by floor in scan order.
    void getSpectators(const SpectatorRange& range, SpectatorList& list) const;
    // 0 when a thing can fly from one square to the other on the first one's floor, else the
    // blocking code of the first tile in the way; the destination is tested with the flags.
    int32_t checkLineOfThrow(const Position& from, const Position& to, int32_t flags) const;
    // Tests the first lastIndex + 1 steps of a stored path against the world as it is now; 0
    // when they are open, else the blocking code of the first closed one (5 for a missing tile).
    int32_t checkPathSteps(const Creature* walker, const PositionList& path, int32_t lastIndex,
                           bool ignoreMoveableBlockers) const;

    // Greedy best-first searches on the start's floor; empty when the target is not reached
    // within limit expanded nodes. The eight-way search steps diagonally only where two straight
    // steps could not replace it; the orthogonal one steps west, north, south and east only.
    PositionList findPath(const Creature* walker, const Position& start, const Position& target,
                          bool creaturesBlock, bool ignoreMoveableBlockers, int32_t limit) const;
    PositionList findOrthogonalPath(const Creature* walker, const Position& start, const Position& target,
                                    bool creaturesBlock, bool ignoreMoveableBlockers, int32_t limit) const;

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    void setWidth(int32_t value) { width = value; }
    void setHeight(int32_t value) { height = value; }
    const std::string& getSpawnFile() const { return spawnFile; }
    void setSpawnFile(const std::string& name) { spawnFile = name; }

private:
    // Tiles live in blocks of 8 x 8 (TileBlock), blocks in sectors of 128 x 128 blocks, sectors in
    // a table per floor: a position finds its tile in three steps, each made on first use.
    static constexpr int32_t SECTOR_SHIFT = 7;
    static constexpr int32_t SECTOR_SIDE = 1 << SECTOR_SHIFT;  // blocks along x and along y
    static constexpr int32_t FLOOR_SIDE = (MAP_MAX_XY + 1) >> (SECTOR_SHIFT + TILE_BLOCK_SHIFT);  // sectors
    struct Sector {
        std::unique_ptr<TileBlock> blocks[SECTOR_SIDE * SECTOR_SIDE];
    };
    struct Floor {
        std::unique_ptr<Sector> sectors[FLOOR_SIDE * FLOOR_SIDE];
    };

    static bool isStored(int32_t x, int32_t y, int32_t z);
    // Where the block of block coordinates (x / 8, y / 8) lies: its sector on the floor, and its
    // place in the sector.
    static size_t sectorIndex(int32_t blockX, int32_t blockY);
    static size_t blockIndex(int32_t blockX, int32_t blockY);
    // The block of block coordinates (x / 8, y / 8) on a floor, null when none was made.
    static const TileBlock* findBlock(const Floor& floor, int32_t blockX, int32_t blockY);
    // Appends the creatures of the floor's window (x outer, y inner, both ascending and inside
    // the store) in scan order.
    static void collectCreatures(const Floor& floor, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                 SpectatorList& list);

    // Whether a walker may step there: the walking and path-finding test, in which the walker
    // alone on the tile does not block itself.
    static bool isWalkable(const Tile* tile, const Creature* walker, bool creaturesBlock,
                           bool ignoreMoveableBlockers);
    static int32_t walkBlocking(const Tile& tile, const Creature* walker, bool creaturesBlock,
                                bool ignoreMoveableBlockers);
    PositionList searchPath(const Creature* walker, const Position& start, const Position& target,
                            bool creaturesBlock, bool ignoreMoveableBlockers, int32_t limit, bool diagonal) const;

    int32_t width = 0;   // as the map file states it
    int32_t height = 0;
    std::unique_ptr<Floor> floors[MAX_FLOOR + 1];
    size_t tilesMade = 0;
    std::string spawnFile;    // named by the map file
};
