// The area of interest around a position: how far east, west, north and south creatures are
// told of a change there, and over which floors, scanned as the client draws them.
#pragma once

#include <cstdint>

#include "foundation/Position.h"

constexpr int32_t VIEW_RANGE_X = 9;  // tiles west and east
constexpr int32_t VIEW_RANGE_Y = 7;  // tiles north and south

struct SpectatorRange {
    // 9 tiles west and east, 7 north and south; every floor from which the centre's floor can
    // be seen, or the centre's floor alone.
    SpectatorRange(const Position& centre, bool multiFloor);
    // The same with other extents (non-negative tile counts).
    SpectatorRange(const Position& centre, int32_t west, int32_t east, int32_t north, int32_t south,
                   bool multiFloor);
    // Around both ends of a move, over the floors from which the first one's floor can be seen.
    SpectatorRange(const Position& from, const Position& to);

    void setup(const Position& position, bool multiFloor);
    bool isUnderground() const { return centre.z > SURFACE_FLOOR; }

    Position centre;
    Position low;           // x, y: west and north offsets (0 or below); z: first floor scanned
    Position high;          // x, y: east and south offsets (0 or above); z: last floor scanned
    int32_t floorStep = 1;  // +1 or -1
};
