// The base of everything that can lie on a tile, items and creatures: where it is, whether it
// is in the world, how far it can be thrown, the reference counting both implement, and the class
// test by which the world tells them apart without the creatures' classes.
#pragma once

#include <cstdint>

#include "foundation/Position.h"

class Creature;
class Item;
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

    // The thing as the item or creature it is, null when it is none.
    virtual Item* getItem() { return nullptr; }
    virtual const Item* getItem() const { return nullptr; }
    virtual Creature* getCreature() { return nullptr; }
    virtual const Creature* getCreature() const { return nullptr; }

    int32_t maxThrowDistance = 1;
    bool removed = true;  // not (or no longer) in the world
    Position pos;

protected:
    // A copy is a new thing: it takes none of the place or the world state of the original.
    Thing(const Thing&) : Thing() {}
    Thing& operator=(const Thing&) = delete;
};
