// The item script host. Of it, this holds the process-wide registry of items by unique id: an
// item that gets a unique id registers here, so scripts can name a fixed item of the map by a
// number, and leaves again when it is destroyed, so the registry never points at a freed item.
#pragma once

#include <cstdint>

#include "foundation/Position.h"

class Item;
class Thing;

// A thing as a script knows it; the record holds no reference to the thing.
struct ScriptedThing {
    Thing* thing = nullptr;
    int32_t kind = 0;        // 0 item, 1 player, 2 monster, 3 NPC, 4 any other thing
    StackPosition position;  // where the script saw it
};

class ActionScript {
public:
    // Records an item under its unique id; a second item with the same id is refused with
    // "Duplicate uniqueId" on standard output and the first keeps the id.
    static void registerUniqueItem(Thing* thing);
    // Drops the item's entry, if the entry is this item's; called when the item is destroyed.
    static void unregisterUniqueItem(const Item* item);
    // The item registered under the id, or null.
    static Item* findUniqueItem(uint32_t uniqueId);
};
