// The map's unit of tile storage: the 8 x 8 tiles of one floor that share x / 8 and y / 8, found
// straight from a position, with one bit per tile for the tiles the map made and for the tiles
// someone stands on, so that a spectator search reads only the tiles with creatures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "world/Tile.h"

constexpr int32_t TILE_BLOCK_SHIFT = 3;
constexpr int32_t TILE_BLOCK_SIDE = 1 << TILE_BLOCK_SHIFT;  // tiles along x and along y
constexpr int32_t TILE_BLOCK_TILES = TILE_BLOCK_SIDE * TILE_BLOCK_SIDE;

struct TileBlock {
    TileBlock()
    {
        for (int32_t i = 0; i < TILE_BLOCK_TILES; ++i) tiles[i].blockIndex = uint8_t(i);
    }
    TileBlock(const TileBlock&) = delete;
    TileBlock& operator=(const TileBlock&) = delete;

    // Column by column: the tiles of one x lie together, as a spectator search reads them, and
    // the bits of one column are one byte of the masks.
    static int32_t indexOf(int32_t x, int32_t y)
    {
        return (x & (TILE_BLOCK_SIDE - 1)) << TILE_BLOCK_SHIFT | (y & (TILE_BLOCK_SIDE - 1));
    }
    // The block that holds a tile of a block; the tiles are its first member.
    static TileBlock* of(Tile* tile) { return reinterpret_cast<TileBlock*>(tile - tile->blockIndex); }

    Tile tiles[TILE_BLOCK_TILES];  // first: a tile finds its block from its own place
    uint64_t made = 0;             // bit i: tiles[i] was made by the map
    uint64_t withCreatures = 0;    // bit i: someone stands on tiles[i]; kept by the tile
};

static_assert(std::is_standard_layout_v<TileBlock> && offsetof(TileBlock, tiles) == 0,
              "a tile finds its block from its own address");
static_assert(TILE_BLOCK_TILES <= 64, "one bit per tile in a 64-bit mask");
