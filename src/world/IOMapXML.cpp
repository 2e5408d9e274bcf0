// XML map loading: the root's size and spawn file, then each tile element with its items in
// document order, appended to the tile's lists rather than placed by the tile's own rules.
#include "world/IOMapXML.h"

#include <cstdlib>

#include <libxml/tree.h>

#include "foundation/Console.h"
#include "foundation/XmlFile.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Map.h"
#include "world/Tile.h"

namespace {

// An item element read as an item: made from its "id" (0 when absent), then its attributes.
Item* readItemElement(const xmlNode* element)
{
    Item* item = Item::create(uint16_t(readXmlNumber(element, "id").value_or(0)));
    item->readXml(element);
    return item;
}

}  // namespace

bool IOMapXML::loadMap(Map* map, const std::string& fileName)
{
    consoleOut.line(":: Loaded map ", fileName);
    XmlDocument doc = readXmlFile(fileName);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isXmlElement(root, "map")) {
        doc.reset();  // the exit below runs no destructors
        // The system's own text, spelling and all.
        consoleOut.line("FATAL: couldnt load map. exiting");
        std::exit(1);
    }

    if (const auto width = readXmlNumber(root, "width")) map->setWidth(*width);
    if (const auto height = readXmlNumber(root, "height")) map->setHeight(*height);
    consoleOut.line(":: W: ", map->getWidth(), "  H: ", map->getHeight());
    if (const auto spawnFile = readXmlAttribute(root, "spawnfile")) map->setSpawnFile(besideMapFile(fileName, *spawnFile));

    // A tile is any child with all three coordinates, whatever its name.
    for (const xmlNode* node = root->children; node; node = node->next) {
        const auto x = readXmlNumber(node, "x");
        const auto y = readXmlNumber(node, "y");
        const auto z = readXmlNumber(node, "z");
        if (x && y && z) loadTile(*map, node, Position(uint16_t(*x), uint16_t(*y), uint8_t(*z)));
    }
    return true;
}

void IOMapXML::loadTile(Map& map, const xmlNode* node, const Position& pos)
{
    map.setTile(pos.x, pos.y, pos.z, uint16_t(readXmlNumber(node, "ground").value_or(0)));
    Tile* tile = map.getTile(pos);
    if (!tile) reportTileOffTheMap(pos);
    if (tile && readXmlAttribute(node, "pz") == "1") tile->setProtectionZone();

    for (const xmlNode* child = node->children; child; child = child->next) {
        if (!isXmlElement(child, "item")) continue;
        Item* item = readItemElement(child);
        item->setLoadedFromMap(true);
        if (Container* container = dynamic_cast<Container*>(item)) {
            if (const auto depot = readXmlNumber(child, "depot")) container->setDepotId(uint32_t(*depot));
            loadContainerItems(child, container, pos);
        }
        item->pos = pos;
        if (!tile) {
            item->release();  // its tile was reported already
        } else if (!tile->appendItem(item)) {
            dropItemRefusedByTile(item, *tile, pos);
        }
    }
}

bool IOMapXML::loadContainerItems(const xmlNode* element, Container* container, const Position& tilePos)
{
    if (!element) return false;
    // An indented document puts a text node (the line break) before "inside"; it is not content.
    const xmlNode* inside = element->children;
    while (inside && inside->type != XML_ELEMENT_NODE) inside = inside->next;
    if (!isXmlElement(inside, "inside")) return false;

    // Each item goes to the front, so the contents end up in the reverse of the document order.
    for (const xmlNode* child = inside->children; child; child = child->next) {
        if (!isXmlElement(child, "item")) continue;
        Item* item = readItemElement(child);
        if (!container->addItem(item)) {
            dropItemRefusedByContainer(item, *container, tilePos);
            continue;
        }
        if (Container* inner = dynamic_cast<Container*>(item)) loadContainerItems(child, inner, tilePos);
    }
    return true;
}
