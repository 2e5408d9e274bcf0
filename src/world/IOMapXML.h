// The XML map loader: one document whose root "map" holds the size and the spawn file, and one
// element per tile with its ground, protection-zone mark and "item" elements; a container's
// contents lie in an "inside" element. Items keep the document's order on their tile.
#pragma once

#include <string>

#include "world/IOMap.h"

struct _xmlNode;
class Container;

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
    static void loadTile(Map& map, const _xmlNode* node, const Position& pos);
};
