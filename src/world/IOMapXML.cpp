// XML map loading: the root's size and spawn file, then each tile element with its items in
// document order, appended to the tile's lists rather than placed by the tile's own rules.
#include "world/IOMapXML.h"

#include <cstdlib>
#include <optional>

#include <libxml/tree.h>

#include "foundation/Console.h"
#include "foundation/XmlFile.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Map.h"
#include "world/Tile.h"

const IOMapXML::NumberField IOMapXML::TILE_GROUND{"ground", 0, 0xFFFF, "tile is passed over"};
const IOMapXML::NumberField IOMapXML::ITEM_ID{"id", 0, 0xFFFF, "item is left out"};
const IOMapXML::NumberField IOMapXML::DEPOT_ID{"depot", 0, 0xFFFFFFFF, "item is left out"};

bool IOMapXML::readNumber(const xmlNode* node, const NumberField& field, const Position& pos, int64_t& value)
{
    const std::optional<int64_t> number = readXmlWideNumber(node, field.attribute);
    if (!number) return true;
    if (*number < field.low || *number > field.high) {
        reportNumberBeyondItsField(field.attribute, *number, field.low, field.high, pos, field.entry);
        return false;
    }
    value = *number;
    return true;
}

Item* IOMapXML::readItemElement(const xmlNode* element, const Position& tilePos)
{
    int64_t id = 0;
    if (!readNumber(element, ITEM_ID, tilePos, id)) return nullptr;
    Item* item = Item::create(uint16_t(id));
    item->readXml(element);
    return item;
}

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
        const auto x = readXmlWideNumber(node, "x");
        const auto y = readXmlWideNumber(node, "y");
        const auto z = readXmlWideNumber(node, "z");
        if (x && y && z) loadTile(*map, node, *x, *y, *z);
    }
    return true;
}

void IOMapXML::loadTile(Map& map, const xmlNode* node, int64_t x, int64_t y, int64_t z)
{
    if (x < 0 || x > MAP_MAX_XY || y < 0 || y > MAP_MAX_XY || z < 0 || z > MAX_FLOOR) {
        reportTileOffTheMap(x, y, z);
        return;
    }
    const Position pos{int32_t(x), int32_t(y), int32_t(z)};
    int64_t ground = 0;
    if (!readNumber(node, TILE_GROUND, pos, ground)) return;
    map.setTile(pos.x, pos.y, pos.z, uint16_t(ground));
    Tile* tile = map.getTile(pos);
    if (readXmlAttribute(node, "pz") == "1") tile->setProtectionZone();

    for (const xmlNode* child = node->children; child; child = child->next) {
        if (!isXmlElement(child, "item")) continue;
        Item* item = readItemElement(child, pos);
        if (!item) continue;
        item->setLoadedFromMap(true);
        if (Container* container = dynamic_cast<Container*>(item)) {
            int64_t depot = container->getDepotId();
            if (!readNumber(child, DEPOT_ID, pos, depot)) {
                item->release();
                continue;
            }
            container->setDepotId(uint32_t(depot));
            loadContainerItems(child, container, pos);
        }
        item->pos = pos;
        if (!tile->appendItem(item)) dropItemRefusedByTile(item, *tile, pos);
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
        Item* item = readItemElement(child, tilePos);
        if (!item) continue;
        if (!container->addItem(item)) {
            dropItemRefusedByContainer(item, *container, tilePos);
            continue;
        }
        if (Container* inner = dynamic_cast<Container*>(item)) loadContainerItems(child, inner, tilePos);
    }
    return true;
}
