// Items by unique id, for the whole process: an item that gets a unique id registers here, so
// that item scripts can name a fixed item of the map by its number, and leaves again when it is
// destroyed, so the registry never points at a freed item. It belongs to the world because the
// items fill it; the scripts only look items up in it.
#pragma once

#include <cstdint>

class Item;

class UniqueItems {
public:
    // Records the item under its unique id; a second item with the same id is refused with
    // "Duplicate uniqueId" on standard output and the first keeps the id. An item without a
    // unique id is not recorded.
    static void registerItem(Item* item);
    // Drops the item's entry, if the entry is this item's; called when the item is destroyed.
    static void unregisterItem(const Item* item);
    // The item registered under the id, or null.
    static Item* findItem(uint32_t uniqueId);
};
