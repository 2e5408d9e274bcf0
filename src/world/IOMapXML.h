// The XML map loader: one document whose root "map" holds the size and the spawn file, and one
// element per tile with its ground, protection-zone mark and "item" elements; a container's
// contents lie in an "inside" element. Items keep the document's order on their tile.
#pragma once

#include <cstdint>
#include <string>

#include "world/IOMap.h"

struct _xmlNode;
class Container;
class Item;

class IOMapXML : public IOMap {
public:
    const char* getFormatName() const override { return "VKX (XML2-based)"; }
    // True; a file that does not parse or whose root is not "map" ends the process.
    bool loadMap(Map* map, const std::string& fileName) override;

    // Reads the "inside" element of an item element into the container, at every depth; false
    // when there is no element or its first child element is not "inside". Contents the
    // container refuses are reported with the tile's position and released.
    static bool loadContainerItems(const _xmlNode* element, Container* container, const Position& tilePos);

private:
    // The tile element at those coordinates, as the file gives them; a tile off the map or with
    // a ground beyond the item ids is reported and passed over.
    static void loadTile(Map& map, const _xmlNode* node, int64_t x, int64_t y, int64_t z);
    // An item element read as an item: made from its "id" (0 when absent), then its attributes;
    // null, reported, for an id beyond the item ids.
    static Item* readItemElement(const _xmlNode* element, const Position& tilePos);

    // A number attribute and what its field holds; the entry it belongs to is passed over when
    // the file gives more, since cutting the number down would make another tile or item of it.
    struct NumberField {
        const char* attribute;
        int64_t low;
        int64_t high;
        const char* entry;  // what goes when the number is beyond the field
    };
    static const NumberField TILE_GROUND;
    static const NumberField ITEM_ID;
    static const NumberField DEPOT_ID;
    // The attribute into `value`, which stays when it is absent; false, reported with the place,
    // when the number is beyond what the field holds.
    static bool readNumber(const _xmlNode* node, const NumberField& field, const Position& pos, int64_t& value);
};
