// Tiles: stack numbering, adding and taking things, the look-ups built on the stack, the floor
// changes, the blocking test and cleaning.
#include "world/Tile.h"

#include <algorithm>

#include "world/Container.h"
#include "world/Item.h"
#include "world/Teleport.h"

namespace {

bool leadsSideways(const Item* item)
{
    return item->floorChangeNorth() || item->floorChangeEast() || item->floorChangeSouth() ||
           item->floorChangeWest();
}

bool leadsTo(const Item* item, Direction direction)
{
    switch (direction) {
    case NORTH: return item->floorChangeNorth();
    case EAST: return item->floorChangeEast();
    case SOUTH: return item->floorChangeSouth();
    case WEST: return item->floorChangeWest();
    default: return false;
    }
}

// The tests that ground, top and down items share; moveable blockers count unless ignored.
int32_t itemBlocking(const Item* item, int32_t flags, bool ignoreMoveableBlockers)
{
    if ((flags & BLOCK_PROJECTILE) && item->isBlockingProjectile()) return BLOCKED_PROJECTILE;
    // An item may be put on a solid one that has height and is not carried around itself.
    if ((flags & BLOCK_PICKUPABLE) && item->isBlocking() && (!item->hasHeight() || item->isPickupable()))
        return BLOCKED_BY_ITEM;
    if ((flags & BLOCK_SOLID) && item->isBlocking() && !(ignoreMoveableBlockers && !item->isImmovable()))
        return BLOCKED_BY_ITEM;
    return BLOCK_FREE;
}

template <typename T>
int32_t indexIn(const std::vector<T*>& list, const Thing* thing)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (static_cast<const Thing*>(list[i]) == thing) return int32_t(i);
    }
    return -1;
}

template <typename T>
bool eraseFrom(std::vector<T*>& list, const Thing* thing)
{
    const int32_t index = indexIn(list, thing);
    if (index < 0) return false;
    list.erase(list.begin() + index);
    return true;
}

}  // namespace

Tile::~Tile()
{
    for (Item* item : topItems) item->release();
    for (Item* item : downItems) item->release();
    if (splash) splash->release();
    if (ground) ground->release();
}

int32_t Tile::countThings() const
{
    return 1 + (splash ? 1 : 0) + int32_t(topItems.size() + creatures.size() + downItems.size());
}

int32_t Tile::getStackIndexOf(const Thing* thing) const
{
    if (!thing) return STACK_INDEX_NONE;
    if (thing == ground) return 0;
    if (thing == splash) return 1;
    int32_t index = 1 + (splash ? 1 : 0);
    if (const int32_t found = indexIn(topItems, thing); found >= 0) return index + found;
    index += int32_t(topItems.size());
    if (const int32_t found = indexIn(creatures, thing); found >= 0) return index + found;
    index += int32_t(creatures.size());
    if (const int32_t found = indexIn(downItems, thing); found >= 0) return index + found;
    return STACK_INDEX_NONE;
}

int32_t Tile::getCreatureStackIndex(const Creature* creature) const
{
    for (size_t i = 0; i < creatures.size(); ++i) {
        if (creature && creatures[i]->getCreature() == creature)
            return 1 + (splash ? 1 : 0) + int32_t(topItems.size() + i);
    }
    return STACK_INDEX_NONE;
}

Thing* Tile::getThingAtStackIndex(int32_t index) const
{
    if (index == 0) return ground;
    if (index < 0) return nullptr;
    if (splash && index == 1) return splash;
    size_t place = size_t(index - 1 - (splash ? 1 : 0));
    if (place < topItems.size()) return topItems[place];
    place -= topItems.size();
    if (place < creatures.size()) return creatures[place];
    place -= creatures.size();
    if (place < downItems.size()) return downItems[place];
    return nullptr;
}

bool Tile::addThing(Thing* thing)
{
    if (!thing) return false;
    if (thing->getCreature()) {
        if (!hasRoom()) return false;
        creatures.insert(creatures.begin(), thing);
        return true;
    }
    Item* item = thing->getItem();
    if (!item) return false;
    if (item->isGround()) {
        setGround(item);
        return true;
    }
    if (!hasRoom()) return false;
    if (item->isSplash()) {
        if (splash) return false;
        splash = item;
    } else if (item->isAlwaysOnTop()) {
        topItems.push_back(item);
    } else {
        downItems.insert(downItems.begin(), item);
        countSpecialItem(item, +1);
    }
    return true;
}

bool Tile::appendItem(Item* item)
{
    if (!item || !hasRoom()) return false;
    if (item->isAlwaysOnTop()) {
        topItems.push_back(item);
    } else {
        downItems.push_back(item);
        countSpecialItem(item, +1);
    }
    return true;
}

bool Tile::insertThing(Item* item, int32_t index)
{
    if (!item || index <= 0 || !hasRoom()) return false;
    if (splash && index == 1) return false;
    size_t place = size_t(index - (splash ? 2 : 1));
    if (place < topItems.size()) {
        topItems.insert(topItems.begin() + place, item);
        return true;
    }
    place -= topItems.size();
    if (place < creatures.size()) return false;
    place -= creatures.size();
    downItems.insert(downItems.begin() + std::min(place, downItems.size()), item);
    countSpecialItem(item, +1);
    return true;
}

bool Tile::removeThing(Thing* thing)
{
    if (!thing) return false;
    if (thing->getCreature()) return eraseFrom(creatures, thing);
    if (thing == splash) {
        splash = nullptr;
        return true;
    }
    Item* item = thing->getItem();
    if (!item) return false;
    // Both lists are searched: an item put at a stack index (a decayed item's successor) may lie
    // among the top items without being one, or the other way round.
    if (eraseFrom(topItems, item)) return true;
    if (!eraseFrom(downItems, item)) return false;
    countSpecialItem(item, -1);
    return true;
}

void Tile::setGround(Item* item)
{
    if (ground == item) return;
    if (ground) ground->release();
    ground = item;
}

void Tile::countSpecialItem(const Item* item, int32_t change)
{
    if (item->isTileCountedItem()) specialItemCount = uint8_t(specialItemCount + change);
}

Teleport* Tile::getTeleport() const
{
    for (Item* item : topItems) {
        if (Teleport* teleport = dynamic_cast<Teleport*>(item)) return teleport;
    }
    return nullptr;
}

Thing* Tile::getTopVisibleThing() const
{
    if (!creatures.empty()) return creatures.front();
    if (!downItems.empty()) return downItems.front();
    if (!topItems.empty()) return topItems.back();
    if (splash) return splash;
    return ground;
}

Thing* Tile::getFirstMoveableThing() const
{
    const auto moveable = [](const Item* item) { return item && !item->isImmovable(); };
    if (moveable(ground)) return ground;
    if (moveable(splash)) return splash;
    for (Item* item : topItems) {
        if (moveable(item)) return item;
    }
    if (!creatures.empty()) return creatures.front();
    for (Item* item : downItems) {
        if (moveable(item)) return item;
    }
    return nullptr;
}

Item* Tile::getMoveableBlocker() const
{
    for (Item* item : downItems) {
        if ((item->isBlocking() || item->isBlockingPathFind()) && !item->isImmovable()) return item;
    }
    return nullptr;
}

uint32_t Tile::getItemCount() const
{
    uint32_t count = 0;
    for (const auto* list : {&topItems, &downItems}) {
        for (const Item* item : *list) {
            ++count;
            if (const Container* container = dynamic_cast<const Container*>(item))
                count += container->countNestedItems();
        }
    }
    return count;
}

std::string Tile::getDescription() const
{
    // The system's own text, spelling and all.
    return "You dont know why, but you cant see anything!";
}

bool Tile::changesFloor() const
{
    if (ground && ground->floorChangeDown()) return true;
    return std::any_of(topItems.begin(), topItems.end(), leadsSideways) ||
           std::any_of(downItems.begin(), downItems.end(), leadsSideways);
}

bool Tile::changesFloor(Direction direction) const
{
    const auto leads = [direction](const Item* item) { return leadsTo(item, direction); };
    return std::any_of(topItems.begin(), topItems.end(), leads) ||
           std::any_of(downItems.begin(), downItems.end(), leads);
}

bool Tile::leadsDown() const
{
    const auto down = [](const Item* item) { return item->floorChangeDown(); };
    return (ground && ground->floorChangeDown()) || std::any_of(topItems.begin(), topItems.end(), down) ||
           std::any_of(downItems.begin(), downItems.end(), down);
}

int32_t Tile::checkBlocking(int32_t flags, bool ignoreCreatures, bool ignoreMoveableBlockers) const
{
    if ((flags & BLOCK_PZ) && protectionZone) return BLOCKED_BY_PZ;
    if ((flags & BLOCK_PATHFIND) && (changesFloor() || getTeleport())) return BLOCKED_FLOOR_CHANGE;
    if (ground) {
        // The ground's solid test does not spare a moveable ground.
        const int32_t result = itemBlocking(ground, flags, false);
        if (result != BLOCK_FREE) return result;
    } else if (!(flags & BLOCK_PROJECTILE)) {
        return BLOCKED_NO_GROUND;  // a projectile may fly over a missing ground
    }
    if ((flags & BLOCK_SOLID) && !ignoreCreatures && !creatures.empty()) return BLOCKED_BY_CREATURE;
    for (const auto* list : {&topItems, &downItems}) {
        for (const Item* item : *list) {
            const int32_t result = itemBlocking(item, flags, ignoreMoveableBlockers);
            if (result != BLOCK_FREE) return result;
        }
    }
    return BLOCK_FREE;
}

uint32_t Tile::clean()
{
    if (isHouse()) return 0;
    std::vector<Item*> loose;
    for (int32_t index = 0; index < countThings(); ++index) {
        Thing* thing = getThingAtStackIndex(index);
        Item* item = thing ? thing->getItem() : nullptr;
        if (item && item->isPickupable() && !item->isLoadedFromMap()) loose.push_back(item);
    }
    for (Item* item : loose) {
        if (removeThing(item)) item->release();
    }
    return uint32_t(loose.size());
}

bool Tile::setHouse(House* owner)
{
    if (house) return false;
    house = owner;
    return true;
}

void Tile::setPvpArena(const Position& exit)
{
    pvpArena = true;
    arenaExit = exit;
}
