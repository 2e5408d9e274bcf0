// Tiles: stack numbering, adding and taking things, the look-ups built on the stack, the floor
// changes, the blocking test and cleaning.
#include "world/Tile.h"

#include <algorithm>

#include "world/Container.h"
#include "world/Item.h"
#include "world/Teleport.h"
#include "world/TileBlock.h"

namespace {

// Leading down is left out on purpose of the name: callers that care about it test floorChangeDown
// themselves.
bool leadsSideways(const Item* item)
{
    return item->floorChangeNorth() || item->floorChangeEast() || item->floorChangeSouth() ||
           item->floorChangeWest();
}

// Diagonal or other directions give false, since an item has no flag for them.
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
    // ignoreMoveableBlockers spares an item from this test alone; the projectile and put-down
    // tests above still apply to it.
    if ((flags & BLOCK_SOLID) && item->isBlocking() && !(ignoreMoveableBlockers && !item->isImmovable()))
        return BLOCKED_BY_ITEM;
    return BLOCK_FREE;
}

// Compares addresses as Thing pointers and does not look into the thing, so any thing can be asked
// for; -1 means it is not in the list.
template <typename T>
int32_t indexIn(const std::vector<T*>& list, const Thing* thing)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (static_cast<const Thing*>(list[i]) == thing) return int32_t(i);
    }
    return -1;
}

// Takes the pointer out without releasing it: the list's reference passes to whoever asked for the
// removal.
template <typename T>
bool eraseFrom(std::vector<T*>& list, const Thing* thing)
{
    const int32_t index = indexIn(list, thing);
    if (index < 0) return false;
    list.erase(list.begin() + index);
    return true;
}

}  // namespace

// A world holds millions of tiles: a tile of ground alone takes 32 bytes.
static_assert(sizeof(Tile) <= 32, "a tile outgrew its size");

// Shared stand-by for tiles without a contents record, so that the list getters can return a
// reference in either case.
const std::vector<Item*> Tile::NO_ITEMS;
const Position Tile::NO_ARENA_EXIT;

// Items give back the references the tile took over. For creatures just the array of pointers is
// freed; their references are not touched here.
Tile::~Tile()
{
    if (contents) {
        for (Item* item : contents->topItems) item->release();
        for (Item* item : contents->downItems) item->release();
        if (contents->splash) contents->splash->release();
        // Contents has no virtual destructor, so the record must be deleted as the type it was
        // made with, and marked tells which one that is.
        if (marked) {
            delete static_cast<MarkedContents*>(contents);
        } else {
            delete contents;
        }
    }
    if (ground) ground->release();
    delete[] creatureList;
}

// Makes the record on first need. Callers do their refusal tests first, so that a refused item
// does not leave an empty record behind.
Tile::Contents& Tile::editContents()
{
    if (!contents) contents = new Contents;
    return *contents;
}

// Swaps a plain record for the larger one, once. References to the old record or its lists, such
// as one from getTopItems, are dead afterwards and must be fetched again.
Tile::MarkedContents& Tile::editMarks()
{
    if (!marked) {
        auto* larger = new MarkedContents;
        if (contents) {
            // Moves the splash pointer and both lists across. The items keep their reference
            // counts, because the same pointers just change their holder.
            static_cast<Contents&>(*larger) = std::move(*contents);
            delete contents;
        }
        contents = larger;
        marked = true;
    }
    return *static_cast<MarkedContents*>(contents);
}

// Called after an item has left. A marked record stays even without items, because it still holds
// the house or arena data.
void Tile::dropContentsIfEmpty()
{
    if (contents && !marked && !contents->splash && contents->topItems.empty() && contents->downItems.empty()) {
        delete contents;
        contents = nullptr;
    }
}

void Tile::insertCreature(Thing* creature)
{
    // The room grows 1, 2, 4 and so on to 128, then 255: the cap also keeps 256 from wrapping to 0
    // in a byte. Callers check hasRoom first, so there is a place left after growing.
    if (creatureCount == creatureRoom) {
        // Room doubles, and never passes what a full tile can hold.
        const uint8_t room = uint8_t(std::min(creatureRoom ? 2 * creatureRoom : 1, MAX_THINGS_ON_TILE));
        Thing** grown = new Thing*[room];
        std::copy(creatureList, creatureList + creatureCount, grown);
        delete[] creatureList;
        creatureList = grown;
        creatureRoom = room;
    }
    // Shifts everyone one place back, starting at the end: the ranges overlap, and a front-to-back
    // copy would overwrite creatures not yet moved.
    std::copy_backward(creatureList, creatureList + creatureCount, creatureList + creatureCount + 1);
    creatureList[0] = creature;
    // The block's bit changes only between none and some, so a second creature needs no update.
    if (++creatureCount == 1) markCreatures();
}

// Works on an empty tile too: the null list has a count of 0, so the search ends at once and the
// answer is false.
bool Tile::eraseCreature(const Thing* creature)
{
    Thing** const end = creatureList + creatureCount;
    Thing** const found = std::find(creatureList, end, creature);
    if (found == end) return false;
    // Closes the gap and keeps the others in order; the array keeps its size until the last
    // creature leaves.
    std::copy(found + 1, end, found);
    if (--creatureCount == 0) {
        // A walker leaves nothing behind on the tiles it crossed.
        delete[] creatureList;
        creatureList = nullptr;
        creatureRoom = 0;
        markCreatures();
    }
    return true;
}

// Derives the bit from creatureCount, so the count must be up to date before the call. A tile with
// blockIndex 5 owns bit 32 of withCreatures; the 64-bit one is needed for indices from 32 up.
void Tile::markCreatures()
{
    if (blockIndex == NOT_IN_A_BLOCK) return;
    TileBlock* block = TileBlock::of(this);
    const uint64_t bit = uint64_t(1) << blockIndex;
    if (creatureCount != 0) {
        block->withCreatures |= bit;
    } else {
        block->withCreatures &= ~bit;
    }
}

// Starts at 1 for the ground place, so a bare tile counts 1 and indices 1 and up do not depend on
// there being a ground.
int32_t Tile::countThings() const
{
    int32_t count = 1 + creatureCount;
    if (contents) {
        count += (contents->splash ? 1 : 0) + int32_t(contents->topItems.size() + contents->downItems.size());
    }
    return count;
}

// Adds up the sizes of the groups passed on the way: ground, splash, top items, creatures, down
// items. With a splash, two top items and one creature, the first down item has index 1 + 1 + 2 +
// 1 = 5. The null test comes first, since a null thing would otherwise match a missing ground or
// splash.
int32_t Tile::getStackIndexOf(const Thing* thing) const
{
    if (!thing) return STACK_INDEX_NONE;
    if (thing == ground) return 0;
    const Item* splash = getSplash();
    if (thing == splash) return 1;
    const std::vector<Item*>& topItems = getTopItems();
    int32_t index = 1 + (splash ? 1 : 0);
    if (const int32_t found = indexIn(topItems, thing); found >= 0) return index + found;
    index += int32_t(topItems.size());
    for (int32_t i = 0; i < creatureCount; ++i) {
        if (creatureList[i] == thing) return index + i;
    }
    index += creatureCount;
    if (const int32_t found = indexIn(getDownItems(), thing); found >= 0) return index + found;
    return STACK_INDEX_NONE;
}

int32_t Tile::getCreatureStackIndex(const Creature* creature) const
{
    for (int32_t i = 0; i < creatureCount; ++i) {
        // The list holds things, so each is asked for its creature before the comparison; a null
        // creature matches nobody.
        if (creature && creatureList[i]->getCreature() == creature)
            return 1 + (getSplash() ? 1 : 0) + int32_t(getTopItems().size()) + i;
    }
    return STACK_INDEX_NONE;
}

// The reverse of getStackIndexOf, with the same group order; both must change together.
Thing* Tile::getThingAtStackIndex(int32_t index) const
{
    if (index == 0) return ground;
    if (index < 0) return nullptr;
    Item* splash = getSplash();
    if (splash && index == 1) return splash;
    // Cannot go below zero, as index 0, negative ones and the splash's index 1 have returned
    // already. With a splash, two top items and one creature, index 5 gives place 3, then 1 after
    // the top items and 0 after the creature: the first down item.
    size_t place = size_t(index - 1 - (splash ? 1 : 0));
    const std::vector<Item*>& topItems = getTopItems();
    if (place < topItems.size()) return topItems[place];
    place -= topItems.size();
    if (place < creatureCount) return creatureList[place];
    place -= creatureCount;
    const std::vector<Item*>& downItems = getDownItems();
    if (place < downItems.size()) return downItems[place];
    return nullptr;
}

bool Tile::addThing(Thing* thing)
{
    if (!thing) return false;
    if (thing->getCreature()) {
        if (!hasRoom()) return false;
        insertCreature(thing);
        return true;
    }
    Item* item = thing->getItem();
    if (!item) return false;
    // Ground comes before the room test: its place is counted even when empty, so it fits on a
    // full tile as well.
    if (item->isGround()) {
        setGround(item);
        return true;
    }
    if (!hasRoom()) return false;
    if (item->isSplash()) {
        if (getSplash()) return false;
        editContents().splash = item;
    } else if (item->isAlwaysOnTop()) {
        editContents().topItems.push_back(item);
    } else {
        std::vector<Item*>& downItems = editContents().downItems;
        // New items go to the front, which moves the index of the other down items up by one.
        downItems.insert(downItems.begin(), item);
    }
    return true;
}

bool Tile::appendItem(Item* item)
{
    if (!item || !hasRoom()) return false;
    Contents& held = editContents();
    (item->isAlwaysOnTop() ? held.topItems : held.downItems).push_back(item);
    return true;
}

// Finds the group by the same subtraction as getThingAtStackIndex. The index decides the list, not
// the item's own kind, so a down item can end up among the top items.
bool Tile::insertThing(Item* item, int32_t index)
{
    if (!item || index <= 0 || !hasRoom()) return false;
    const bool hasSplash = getSplash() != nullptr;
    if (hasSplash && index == 1) return false;
    size_t place = size_t(index - (hasSplash ? 2 : 1));
    const size_t topCount = getTopItems().size();
    if (place < topCount) {
        std::vector<Item*>& topItems = editContents().topItems;
        topItems.insert(topItems.begin() + std::ptrdiff_t(place), item);
        return true;
    }
    place -= topCount;
    // A place just past the last top item belongs to the first creature if there is one, and is
    // refused; without creatures it becomes the front of the down items.
    if (place < creatureCount) return false;
    place -= creatureCount;
    std::vector<Item*>& downItems = editContents().downItems;
    // An index beyond the end is cut to the end: with three down items, place 7 inserts at 3.
    downItems.insert(downItems.begin() + std::ptrdiff_t(std::min(place, downItems.size())), item);
    return true;
}

// The tile's reference is not released here; a caller that has no further use for the item must do
// so, as clean does. Ground is not looked for, so asking for it gives false.
bool Tile::removeThing(Thing* thing)
{
    if (!thing) return false;
    if (thing->getCreature()) return eraseCreature(thing);
    if (!contents) return false;
    if (thing == contents->splash) {
        contents->splash = nullptr;
        dropContentsIfEmpty();
        return true;
    }
    Item* item = thing->getItem();
    if (!item) return false;
    // Both lists are searched: an item put at a stack index (a decayed item's successor) may lie
    // among the top items without being one, or the other way round.
    if (!eraseFrom(contents->topItems, item) && !eraseFrom(contents->downItems, item)) return false;
    // Must come last, because it may delete the record that contents points to.
    dropContentsIfEmpty();
    return true;
}

// Setting the same ground again has to stop here: releasing it first could delete the very item
// that is then stored.
void Tile::setGround(Item* item)
{
    if (ground == item) return;
    if (ground) ground->release();
    ground = item;
}

// The count fits a byte, because a full tile has at most 254 things besides the ground place.
uint8_t Tile::getSpecialItemCount() const
{
    const std::vector<Item*>& downItems = getDownItems();
    return uint8_t(std::count_if(downItems.begin(), downItems.end(),
                                 [](const Item* item) { return item->isTileCountedItem(); }));
}

Teleport* Tile::getTeleport() const
{
    for (Item* item : getTopItems()) {
        if (Teleport* teleport = dynamic_cast<Teleport*>(item)) return teleport;
    }
    return nullptr;
}

MagicEffectItem* Tile::getFieldEffectItem() const
{
    for (Item* item : getDownItems()) {
        if (MagicEffectItem* field = item->getMagicEffectItem()) return field;
    }
    return nullptr;
}

// Goes by what is drawn over what: newest creature, first down item, last top item, splash,
// ground. Null on a tile with none of them.
Thing* Tile::getTopVisibleThing() const
{
    if (creatureCount != 0) return creatureList[0];
    if (Item* item = getFirstDownItem()) return item;
    if (Item* item = getLastTopItem()) return item;
    if (Item* splash = getSplash()) return splash;
    return ground;
}

// Walks in stack order from the ground up, unlike getTopVisibleThing. A creature counts as
// moveable without a test, so down items are reached only when nobody stands here.
Thing* Tile::getFirstMoveableThing() const
{
    const auto moveable = [](const Item* item) { return item && !item->isImmovable(); };
    if (moveable(ground)) return ground;
    if (moveable(getSplash())) return getSplash();
    for (Item* item : getTopItems()) {
        if (moveable(item)) return item;
    }
    if (creatureCount != 0) return creatureList[0];
    for (Item* item : getDownItems()) {
        if (moveable(item)) return item;
    }
    return nullptr;
}

Item* Tile::getMoveableBlocker() const
{
    for (Item* item : getDownItems()) {
        if ((item->isBlocking() || item->isBlockingPathFind()) && !item->isImmovable()) return item;
    }
    return nullptr;
}

// A container counts as one and adds its nested items: a bag with three things in it gives 4.
uint32_t Tile::getItemCount() const
{
    uint32_t count = 0;
    for (const auto* list : {&getTopItems(), &getDownItems()}) {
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

// An item leading down does not count here, while a ground leading down does; leadsDown tests
// both. checkBlocking relies on this answer for path searches.
bool Tile::changesFloor() const
{
    if (ground && ground->floorChangeDown()) return true;
    const std::vector<Item*>& topItems = getTopItems();
    const std::vector<Item*>& downItems = getDownItems();
    return std::any_of(topItems.begin(), topItems.end(), leadsSideways) ||
           std::any_of(downItems.begin(), downItems.end(), leadsSideways);
}

bool Tile::changesFloor(Direction direction) const
{
    const auto leads = [direction](const Item* item) { return leadsTo(item, direction); };
    const std::vector<Item*>& topItems = getTopItems();
    const std::vector<Item*>& downItems = getDownItems();
    return std::any_of(topItems.begin(), topItems.end(), leads) ||
           std::any_of(downItems.begin(), downItems.end(), leads);
}

// Unlike changesFloor, this includes top and down items whose floor change is down.
bool Tile::leadsDown() const
{
    const auto down = [](const Item* item) { return item->floorChangeDown(); };
    const std::vector<Item*>& topItems = getTopItems();
    const std::vector<Item*>& downItems = getDownItems();
    return (ground && ground->floorChangeDown()) || std::any_of(topItems.begin(), topItems.end(), down) ||
           std::any_of(downItems.begin(), downItems.end(), down);
}

// The order decides the answer when several tests apply: with BLOCK_PZ and BLOCK_SOLID, an
// occupied protection zone gives BLOCKED_BY_PZ, not BLOCKED_BY_CREATURE. A test whose flag is
// missing is skipped.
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
    // Creatures come before the items in both lists, so a solid item under a creature is reported
    // only when creatures are ignored.
    if ((flags & BLOCK_SOLID) && !ignoreCreatures && creatureCount != 0) return BLOCKED_BY_CREATURE;
    for (const auto* list : {&getTopItems(), &getDownItems()}) {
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
    // Items are gathered first and removed afterwards: removing during the walk would shift the
    // indices, and the thing after each removed one would be skipped.
    std::vector<Item*> loose;
    for (int32_t index = 0; index < countThings(); ++index) {
        Thing* thing = getThingAtStackIndex(index);
        Item* item = thing ? thing->getItem() : nullptr;
        if (item && item->isPickupable() && !item->isLoadedFromMap()) loose.push_back(item);
    }
    for (Item* item : loose) {
        // removeThing hands back the tile's reference, and release drops it, which deletes the
        // item if nobody else holds one.
        if (removeThing(item)) item->release();
    }
    return uint32_t(loose.size());
}

// A null owner on a tile without a house gives true and makes no record.
bool Tile::setHouse(House* owner)
{
    if (getHouse()) return false;
    if (owner) editMarks().house = owner;
    return true;
}

// Makes the marked record if needed, keeping the items and any house. A second call replaces the
// exit.
void Tile::setPvpArena(const Position& exit)
{
    MarkedContents& held = editMarks();
    held.pvpArena = true;
    held.arenaExit = exit;
}
