// The base of everything that can lie on a tile, items and creatures: where it is, whether it
// is in the world, how far it can be thrown, its reference count, and the class test by which the
// world tells items and creatures apart without the creatures' classes. Every thing counts its
// references here by one rule: the last release deletes it.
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
    void addRef() { ++refCount; }
    // Drops one reference and deletes the thing with the last one. Dropping one that was never
    // taken is a fault of the caller, caught in debug builds.
    void release();
    int32_t getRefCount() const { return refCount; }

    // The thing as the item or creature it is, null when it is none.
    virtual Item* getItem() { return nullptr; }
    virtual const Item* getItem() const { return nullptr; }
    virtual Creature* getCreature() { return nullptr; }
    virtual const Creature* getCreature() const { return nullptr; }

protected:
    // A copy is a new thing: it takes none of the place, the world state or the references of
    // the original.
    Thing(const Thing&) : Thing() {}
    Thing& operator=(const Thing&) = delete;

    // The fields in this order, the flag last, so that an item's small fields fill the room
    // behind it: an item is one heap block of 64 bytes.
public:
    Position pos;
    int32_t maxThrowDistance = 1;

private:
    int32_t refCount = 0;  // 0 for a new thing; Item::create takes the first

public:
    bool removed = true;  // not (or no longer) in the world
};
