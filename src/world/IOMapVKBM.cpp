// Node-tree map loading: the header checks, the map data attributes, and the walk over tile
// areas, tiles and items. Items go onto their tiles through Tile::addThing in file order.
#include "world/IOMapVKBM.h"

#include "foundation/Console.h"
#include "foundation/LittleEndian.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Items.h"
#include "world/Map.h"
#include "world/Teleport.h"
#include "world/Tile.h"

namespace {

// The attributes after an item's id and count; false for one that cannot be read or does not
// belong on this item.
bool readItemAttributes(PropertyStream& props, Item* item)
{
    uint8_t attribute = 0;
    // Running out of bytes where an attribute would begin is the normal end and gives true;
    // running out inside a value gives false. On false the item may be partly filled, and the
    // caller releases it.
    while (props.readU8(attribute)) {
        switch (attribute) {
        case VKBM_ATTR_ACTION_ID: {
            uint16_t value = 0;
            if (!props.readU16(value)) return false;
            item->setActionId(value);
            break;
        }
        case VKBM_ATTR_UNIQUE_ID: {
            uint16_t value = 0;
            if (!props.readU16(value)) return false;
            item->setUniqueId(value);
            break;
        }
        case VKBM_ATTR_TEXT: {
            std::string text;
            if (!props.readString(text)) return false;
            item->setText(text);
            break;
        }
        case VKBM_ATTR_SPECIAL_DESCRIPTION: {
            std::string text;
            if (!props.readString(text)) return false;
            item->setSpecialDescription(text);
            break;
        }
        case VKBM_ATTR_TELEPORT_DEST: {
            Teleport* teleport = dynamic_cast<Teleport*>(item);
            const uint8_t* dest = nullptr;
            // A destination on an item that is no teleport is a fault, not something to skip. The
            // pointer is tested first, so setDestPos below has both a teleport and five readable
            // bytes.
            if (!teleport || !props.readStruct<VKBM_DEST_SIZE>(dest)) return false;
            teleport->setDestPos(Position(readLE16(dest), readLE16(dest + 2), dest[4]));
            break;
        }
        case VKBM_ATTR_DEPOT_ID: {
            Container* container = dynamic_cast<Container*>(item);
            uint16_t value = 0;
            // As with teleports, the attribute must suit the item: a depot id on anything but a
            // container fails the item.
            if (!container || !props.readU16(value)) return false;
            container->setDepotId(value);
            break;
        }
        case VKBM_ATTR_RUNE_CHARGES: {
            uint8_t value = 0;
            if (!props.readU8(value)) return false;
            item->setRuneCharges(value);
            break;
        }
        default:
            // Attributes carry no length, so an unknown one cannot be stepped over to find the
            // next.
            return false;
        }
    }
    return true;
}

}  // namespace

bool IOMapVKBM::loadMap(Map* map, const std::string& fileName)
{
    FileLoader loader;
    if (!loader.open(fileName.c_str(), false, true)) return false;

    NodeOffset root = NO_NODE;
    uint8_t type = 0;
    PropertyStream props;
    const uint8_t* header = nullptr;
    // The order matters: each step needs what the one before it yielded, the root node first, then
    // its properties, then the header record in them.
    if (!loader.firstChild(NO_NODE, root, type) || !loader.readNodePropertyStream(root, props) ||
        !props.readStruct<VKBM_HEADER_SIZE>(header))
        return false;
    const uint32_t version = readLE32(header);
    const uint16_t width = readLE16(header + 4);
    const uint16_t height = readLE16(header + 6);
    const uint32_t itemsMajor = readLE32(header + 8);
    const uint32_t itemsMinor = readLE32(header + 12);
    // With a registry at 2.5, a map made for items 3.0 is refused, while one made for 2.7 loads
    // after the warning below.
    if (version != VKBM_FORMAT_VERSION || itemsMajor > itemTypeRegistry.getMajorVersion()) return false;
    if (itemsMinor > itemTypeRegistry.getMinorVersion())
        consoleOut.line("Warning: This map needs an updated items VKB file.");
    consoleOut.line("Map size: ", width, "x", height);
    // The size is set only after the version checks, so a refused header leaves the map untouched.
    map->setWidth(width);
    map->setHeight(height);

    NodeOffset mapData = NO_NODE;
    if (!loader.firstChild(root, mapData, type) || mapData == NO_NODE || !loader.readNodePropertyStream(mapData, props))
        return false;
    std::string description;
    uint8_t attribute = 0;
    while (props.readU8(attribute)) {
        // Both attributes accepted here hold a text, which lets one readString below serve them.
        // If either is repeated, the last one counts.
        if (attribute != VKBM_ATTR_DESCRIPTION && attribute != VKBM_ATTR_SPAWN_FILE) return false;
        std::string text;
        if (!props.readString(text)) return false;
        if (attribute == VKBM_ATTR_DESCRIPTION) {
            description = text;
        } else {
            // Only the path is recorded here; this loader does not read the spawns.
            map->setSpawnFile(besideMapFile(fileName, text));
        }
    }
    consoleOut.line("Map description: ", description);

    return loader.forEachChild(mapData, [&](NodeOffset area, uint8_t areaType) {
        // Nodes of other types count as success and are passed over. A false from a tile or item
        // travels up through loadTile and loadTileArea to here and becomes the result of the load.
        return areaType != VKBM_NODE_TILE_AREA || loadTileArea(loader, *map, area);
    });
}

bool IOMapVKBM::loadTileArea(FileLoader& loader, Map& map, NodeOffset area)
{
    PropertyStream props;
    const uint8_t* record = nullptr;
    if (!loader.readNodePropertyStream(area, props) || !props.readStruct<VKBM_AREA_SIZE>(record)) return false;
    // Tiles store one byte per axis as an offset from this base, so an area spans at most 256 by
    // 256 tiles on a single floor.
    const uint16_t baseX = readLE16(record);
    const uint16_t baseY = readLE16(record + 2);
    const uint8_t z = record[4];

    return loader.forEachChild(area, [&](NodeOffset tile, uint8_t type) {
        return type != VKBM_NODE_TILE || loadTile(loader, map, tile, baseX, baseY, z);
    });
}

bool IOMapVKBM::loadTile(FileLoader& loader, Map& map, NodeOffset node, uint16_t baseX, uint16_t baseY, uint8_t z)
{
    PropertyStream props;
    const uint8_t* record = nullptr;
    if (!loader.readNodePropertyStream(node, props) || !props.readStruct<VKBM_TILE_SIZE>(record)) return false;
    // Areas at the east and south edges wrap round to 0.
    const Position pos(uint16_t(baseX + record[0]), uint16_t(baseY + record[1]), z);
    // With base 65500 and offset 100 the sum 65600 has wrapped to 64. As x and y always fit 16
    // bits, only the floor can be off the map here.
    Tile* tile = map.getOrCreateTile(pos.x, pos.y, pos.z);
    if (!tile) reportTileOffTheMap(pos.x, pos.y, pos.z);  // what the file puts on it is read and released

    uint8_t attribute = 0;
    while (props.readU8(attribute)) {
        if (attribute == VKBM_ATTR_TILE_FLAGS) {
            uint32_t flags = 0;
            // The flags are read before the tile is tested, so the stream stays in step when there
            // is no tile.
            if (!props.readU32(flags)) return false;
            if (tile && (flags & VKBM_TILE_PROTECTION_ZONE)) tile->setProtectionZone();
        } else if (attribute == VKBM_ATTR_GROUND) {
            Item* ground = readGroundItem(props);
            // Attributes are handled before the child nodes, so a ground given here is placed
            // before the tile's other items.
            if (!ground) return false;
            ground->pos = pos;
            placeItem(tile, ground, pos);
        } else {
            return false;
        }
    }

    return loader.forEachChild(node, [&](NodeOffset child, uint8_t type) {
        if (type != VKBM_NODE_ITEM) return true;
        Item* item = readItemNode(loader, child, pos);
        // An item that cannot be read ends the whole load, whereas one the tile refuses is only
        // reported by placeItem and the load goes on.
        if (!item) return false;
        item->pos = pos;
        // Position and mark are set on the item that goes onto the tile; the items inside a
        // container get neither here.
        item->setLoadedFromMap(true);
        placeItem(tile, item, pos);
        return true;
    });
}

void IOMapVKBM::placeItem(Tile* tile, Item* item, const Position& pos)
{
    // Takes over the item in every case: it ends up on the tile or is released, so callers must
    // not use it afterwards.
    if (!tile) {
        item->release();  // its tile was reported already
    } else if (!tile->addThing(item)) {
        dropItemRefusedByTile(item, *tile, pos);
    }
}

Item* IOMapVKBM::readGroundItem(PropertyStream& props)
{
    uint16_t id = 0;
    if (!props.readU16(id)) return nullptr;
    Item* item = Item::create(id);
    // The registry decides whether a count byte follows. If it disagreed with the file, that byte
    // would be taken for the next attribute, or the next attribute for a count.
    if (itemTypeRegistry.getType(id).hasSubType()) {
        uint8_t count = 0;
        if (!props.readU8(count)) {
            // The item already exists at this point, so a missing count has to release it before
            // returning.
            item->release();
            return nullptr;
        }
        item->setCountOrSubtype(count);
    }
    return item;
}

Item* IOMapVKBM::readItemNode(FileLoader& loader, NodeOffset node, const Position& tilePos)
{
    return readItemNode(loader, node, tilePos, 1);
}

Item* IOMapVKBM::readItemNode(FileLoader& loader, NodeOffset node, const Position& tilePos, int32_t depth)
{
    // An item on the tile has depth 1 and its contents depth 2. An item at depth 129 gives null,
    // which fails every container around it and so the load.
    if (depth > VKBM_MAX_ITEM_DEPTH) return nullptr;
    PropertyStream props;
    uint16_t id = 0;
    if (!loader.readNodePropertyStream(node, props) || !props.readU16(id)) return nullptr;
    const ItemType& type = itemTypeRegistry.getType(id);
    if (type.id == 0) return nullptr;  // the registry's default: no such type
    uint8_t count = 0;
    // The count is read before the item is created, so the failures up to here have nothing to
    // release. Types without one keep 0.
    if (type.hasSubType() && !props.readU8(count)) return nullptr;

    Item* item = Item::create(id, count);
    if (!readItemAttributes(props, item)) {
        item->release();
        return nullptr;
    }
    // Item::create makes a container of every container type, and of no other.
    Container* container = type.isContainer() ? static_cast<Container*>(item) : nullptr;
    // Child nodes of an item that is no container are never visited, so they are ignored without a
    // fault.
    if (!container) return item;

    // Each item goes to the front, so the contents end up in the reverse of the file order.
    const bool read = loader.forEachChild(node, [&](NodeOffset child, uint8_t type) {
        if (type != VKBM_NODE_ITEM) return true;
        // The inner item comes back complete with its own contents before it is offered to the
        // container.
        Item* inner = readItemNode(loader, child, tilePos, depth + 1);
        if (!inner) return false;
        // A refused item does not count as a fault: it is reported and released, and the remaining
        // contents are still read.
        if (!container->addItem(inner)) dropItemRefusedByContainer(inner, *container, tilePos);
        return true;
    });
    // On a fault each level releases its own item and returns null; the inner item that failed has
    // already released itself, so nothing is released twice.
    if (read) return item;
    item->release();  // with what it holds so far
    return nullptr;
}
