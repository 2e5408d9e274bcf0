// The base of everything that can lie on a tile, items and creatures: where it is, whether it
// is in the world, how far it can be thrown, and the reference counting both implement.
#pragma once

#include <cstdint>

#include "foundation/Position.h"

class Tile;

constexpr int32_t OFF_MAP_X = 0xFFFF;  // x of a thing inside a container or an inventory slot

class Thing {
public:
    Thing() = default;
    virtual ~Thing() = default;

    // Whether the thing may be put on that tile.
    virtual bool canMoveTo(const Tile* /*tile*/) const { return false; }
    virtual void addRef() = 0;
    virtual void release() = 0;

    int32_t maxThrowDistance = 1;
    bool removed = true;  // not (or no longer) in the world
    Position pos;

protected:
    // A copy is a new thing: it takes none of the place or the world state of the original.
    Thing(const Thing&) : Thing() {}
    Thing& operator=(const Thing&) = delete;
};
