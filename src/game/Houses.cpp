// The house list: the start-up load of houses.xml, the house files and houseitems.xml, the save
// of all houses and their items, the two counting queries, and the house rule of placement.
#include "game/Houses.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/XmlFile.h"
#include "game/Game.h"
#include "game/ListedTiles.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

// On the root of a house-items file that a save wrote: the file holds every movable item of the
// house tiles, the map's own included, and what the map's immovable containers there hold.
constexpr const char* SAVED_ATTRIBUTE = "saved";
constexpr const char* SAVED_VALUE = "1";
// The element of an immovable container the map put on a house tile (a chest): the container
// stays the map's, and its contents are filled in again from the "inside" of this element.
constexpr const char* FIXED_ELEMENT = "fixed";

const xmlNode* rootNamed(const XmlDocument& doc, const char* name)
{
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    return isXmlElement(root, name) ? root : nullptr;
}

// Calls the visit with each "house" element of the houses file in document order; false when the
// file is missing, malformed or not rooted in "houses", or as soon as a visit answers false.
bool forEachHouseElement(const std::string& path, const std::function<bool(const xmlNode*)>& visit)
{
    const XmlDocument doc(readXmlFile(path));
    const xmlNode* root = rootNamed(doc, "houses");
    if (!root) return false;
    for (const xmlNode* node = root->children; node; node = node->next)
        if (isXmlElement(node, "house") && !visit(node)) return false;
    return true;
}

const xmlNode* firstElementChild(const xmlNode* node)
{
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return child;
    return nullptr;
}

Container* asFixedContainer(Thing* thing)
{
    Item* item = dynamic_cast<Item*>(thing);
    return item && item->isImmovable() ? dynamic_cast<Container*>(item) : nullptr;
}

}  // namespace

bool Houses::load(Game& game, const std::string& directory)
{
    dataDir = directory;
    // The items are read first, so a missing file fails the load before any house; they go onto
    // their tiles last, once the house tiles are known and the map's own items left them.
    const XmlDocument items(readXmlFile(houseItemsFilePath()));
    const xmlNode* itemsRoot = rootNamed(items, "houseitems");
    if (!itemsRoot) return false;
    if (!loadHouseList(game)) return false;
    if (readXmlAttribute(itemsRoot, SAVED_ATTRIBUTE) == SAVED_VALUE) removeMapItemsOfHouseTiles(game);
    loadHouseItems(game, itemsRoot);
    return true;
}

bool Houses::loadHouseList(Game& game)
{
    return forEachHouseElement(housesFilePath(), [&](const xmlNode* node) {
        // An administrator writes this file: a house without a name stops start-up.
        const std::optional<std::string> name = readXmlAttribute(node, "name");
        if (!name) return false;
        auto house = std::make_unique<House>(*name, dataDir);
        if (!house->load()) return false;
        House& added = *houses.emplace_back(std::move(house));
        if (!forEachListedTile(node, [&](const Position& pos) { return assignTile(game, added, pos); })) return false;
        // The front door is marked for the door's rights, without joining the house's tiles.
        Tile* door = game.tileAt(added.getFrontDoor());
        if (door && !door->isHouse()) door->setHouse(&added);
        return true;
    });
}

bool Houses::assignTile(Game& game, House& house, const Position& pos)
{
    Tile* tile = game.tileAt(pos);
    if (tile && tile->setHouse(&house)) {
        house.addTile(pos);
        return true;
    }
    consoleOut.text("\nTile ", pos, tile ? " is already assigned to a house!" : " is not valid!");
    return false;
}

void Houses::removeMapItemsOfHouseTiles(Game& game)
{
    for (const auto& house : houses) {
        for (const Position& pos : house->getTiles()) {
            Tile* tile = game.tileAt(pos);
            // From the top down, so the indexes still to come stay where they are.
            for (int32_t index = tile->countThings() - 1; index > 0; --index) {
                Item* item = dynamic_cast<Item*>(tile->getThingAtStackIndex(index));
                if (!item || !item->isLoadedFromMap()) continue;
                if (Container* fixed = asFixedContainer(item)) {
                    // The chest stays; what the map puts in it gives way to what the save holds.
                    while (Item* inside = fixed->getItem(0)) {
                        fixed->removeItem(inside);
                        inside->release();
                    }
                } else if (!item->isImmovable() && tile->removeThing(item)) {
                    item->release();
                }
            }
        }
    }
}

Item* Houses::readItem(const xmlNode* element)
{
    const std::optional<int32_t> id = readXmlNumber(element, "id");
    if (!id) return nullptr;  // the system writes an id on every item: nothing to make without one
    Item* item = Item::create(uint16_t(*id), 0);
    item->readXml(element);
    if (Container* container = dynamic_cast<Container*>(item)) loadContainerItems(element, *container);
    return item;
}

void Houses::loadHouseItems(Game& game, const xmlNode* root)
{
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "tile")) continue;
        const std::optional<Position> pos = readXmlPosition(node);
        Tile* tile = pos ? game.tileAt(*pos) : nullptr;
        if (!tile) continue;
        std::vector<const Container*> filled;  // the tile's fixed containers given their contents
        for (const xmlNode* element = node->children; element; element = element->next) {
            if (isXmlElement(element, FIXED_ELEMENT)) {
                fillFixedContainer(*tile, *pos, element, filled);
                continue;
            }
            if (!isXmlElement(element, "item")) continue;
            if (Item* item = readItem(element)) layOnTile(*tile, *pos, item);
        }
    }
}

void Houses::layOnTile(Tile& tile, const Position& pos, Item* item)
{
    item->pos = pos;
    if (!tile.addThing(item)) item->release();  // a full tile
}

void Houses::fillFixedContainer(Tile& tile, const Position& pos, const xmlNode* element,
                                std::vector<const Container*>& filled)
{
    // The tile's fixed containers of the id, from the top down as the save wrote them.
    const std::optional<int32_t> id = readXmlNumber(element, "id");
    for (int32_t index = tile.countThings() - 1; id && index > 0; --index) {
        Container* fixed = asFixedContainer(tile.getThingAtStackIndex(index));
        if (!fixed || fixed->getId() != *id || std::find(filled.begin(), filled.end(), fixed) != filled.end())
            continue;
        filled.push_back(fixed);
        loadContainerItems(element, *fixed);
        return;
    }
    // The map no longer puts that container there: what it held lies on the tile instead.
    const xmlNode* inside = firstElementChild(element);
    if (!isXmlElement(inside, "inside")) return;
    for (const xmlNode* child = inside->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            if (Item* item = readItem(child)) layOnTile(tile, pos, item);
}

void Houses::loadContainerItems(const xmlNode* element, Container& container)
{
    // White space between elements (a file edited by hand) is passed over, here and inside.
    const xmlNode* inside = firstElementChild(element);
    if (!isXmlElement(inside, "inside")) return;
    for (const xmlNode* child = inside->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        Item* item = readItem(child);
        if (item && !container.addItem(item)) item->release();  // a full container
    }
}

bool Houses::save(Game& game)
{
    // One file that cannot be written does not keep the others from being saved.
    std::vector<FileImage> images;
    const bool taken = takeImages(game, images);
    return writeFileImages(images) && taken;
}

bool Houses::takeImages(Game& game, std::vector<FileImage>& images)
{
    bool taken = true;
    const auto add = [&](std::optional<FileImage> image) {
        if (image)
            images.push_back(std::move(*image));
        else
            taken = false;
    };
    for (const auto& house : houses) add(house->takeImage());
    add(takeHouseItemsImage(game));
    return taken;
}

xmlNode* Houses::writeItem(const Item& item)
{
    xmlNode* element = item.writeXml();
    if (const Container* container = dynamic_cast<const Container*>(&item)) saveContainerItems(element, *container);
    return element;
}

void Houses::saveContainerItems(xmlNode* element, const Container& container)
{
    if (container.size() == 0) return;
    // The reader puts each item in front of the ones before it, so the last goes first.
    xmlNode* inside = xmlNewNode(nullptr, BAD_CAST "inside");
    for (int32_t index = container.size() - 1; index >= 0; --index)
        xmlAddChild(inside, writeItem(*container.getItem(index)));
    xmlAddChild(element, inside);
}

bool Houses::saveHouseItems(Game& game)
{
    const std::optional<FileImage> image = takeHouseItemsImage(game);
    return image && writeFileImage(*image);
}

std::optional<FileImage> Houses::takeHouseItemsImage(Game& game)
{
    std::lock_guard<Lock> guard(xmlFileLock());
    const XmlDocument doc = newXmlDocument("houseitems");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    writeXmlAttribute(root, SAVED_ATTRIBUTE, SAVED_VALUE);
    for (const auto& house : houses) {
        for (const Position& pos : house->getTiles()) {
            const Tile* tile = game.tileAt(pos);
            if (!tile) continue;
            xmlNode* tileElement = nullptr;
            for (int32_t index = tile->countThings() - 1; index >= 0; --index) {
                Thing* thing = tile->getThingAtStackIndex(index);
                const Item* item = dynamic_cast<const Item*>(thing);
                const Container* fixed = asFixedContainer(thing);
                // An immovable item stays the map's; a chest's contents are the house's. Every
                // chest is written, an empty one too, so that the load fills each from its own.
                if (!item || (item->isImmovable() && !fixed)) continue;
                if (!tileElement) {
                    tileElement = xmlNewNode(nullptr, BAD_CAST "tile");
                    writeXmlPosition(tileElement, pos);
                }
                xmlNode* element = writeItem(*item);
                if (fixed) xmlNodeSetName(element, BAD_CAST FIXED_ELEMENT);
                xmlAddChild(tileElement, element);
            }
            if (tileElement) xmlAddChild(root, tileElement);
        }
    }
    return takeHouseDocumentImage(doc.get(), houseItemsFilePath());
}

std::optional<int32_t> Houses::countHousesOwnedBy(const std::string& playerName) const
{
    int32_t count = 0;
    const bool read = forEachHouseElement(housesFilePath(), [&](const xmlNode* node) {
        const std::optional<std::string> name = readXmlAttribute(node, "name");
        if (!name) return false;
        House stored(*name, dataDir);
        if (!stored.load()) return false;
        if (stored.hasOwner() && stored.getOwner() == playerName) ++count;
        return true;
    });
    return read ? std::optional<int32_t>(count) : std::nullopt;
}

std::optional<int32_t> Houses::countHouseTiles(const std::string& houseName) const
{
    // Summed at most up to the largest answer, so that no count of many large boxes overflows.
    constexpr int64_t MOST = std::numeric_limits<int32_t>::max();
    int64_t count = 0;
    const bool read = forEachHouseElement(housesFilePath(), [&](const xmlNode* node) {
        if (readXmlAttribute(node, "name") != houseName) return true;
        const std::optional<int64_t> listed = countListedTiles(node);
        if (listed) count = std::min(count + std::min(*listed, MOST), MOST);
        return listed.has_value();
    });
    if (!read) return std::nullopt;
    return int32_t(count);
}

HouseEntryRule houseEntryRule(const Creature& creature)
{
    const Player* player = dynamic_cast<const Player*>(&creature);
    if (!player || player->access >= serverConfig.settings.accesshouse) return {};
    return [name = player->getName()](const House& house, const Position& pos) {
        return house.getPlayerRightsAt(pos, name) != HOUSE_RIGHTS_NONE;
    };
}
