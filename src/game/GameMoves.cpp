// Moving things: the five requests, the move on the ground with its climbing, edge, teleport,
// house and floor-change roads, and the rules every move passes (reach, throw line, blocking,
// protection zones, capacity, house tiles, depots, wear slots). A refusal tells the acting
// creature why; a monster or an NPC is told nothing. Every move runs inside the game lock, and a
// creature out of the world (kicked, logged out, dead: its items saved or gone) moves nothing.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "game/House.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/ItemType.h"
#include "world/SpectatorRange.h"
#include "world/Teleport.h"
#include "world/Tile.h"

namespace {

const std::string TOO_FAR = "Too far away...";
const std::string OUT_OF_REACH = "Destination is out of reach.";
const std::string NOT_ENOUGH_ROOM = "There is not enough room.";
const std::string CANNOT_THROW_THERE = "You cannot throw there.";
const std::string SORRY_NOT_POSSIBLE = "Sorry, not possible.";
const std::string SORRY_NOT_POSSIBLE_PLAIN = "Sorry not possible.";  // the throw line's own text
const std::string CANNOT_MOVE_OBJECT = "You cannot move this object.";
const std::string HOUSE_TILE_FULL = "You cannot put more items on a house tile.";
const std::string PZ_AFTER_ATTACK = "You can not enter a protection zone after attacking another player.";
const std::string CONTAINER_FULL = "Sorry, not enough room.";
const std::string SLOT_OVERFLOW = "Sorry not enough room.";  // the part of a merge a slot cannot take
const std::string IMPOSSIBLE = "This is impossible.";
const std::string TOO_HEAVY = "This object is too heavy.";
const std::string DEPOT_FULL = "You can not put more items in this depot.";
const std::string WRONG_SLOT = "You cannot put that object in that place.";
const std::string TWO_HANDED = "First remove the two-handed item.";
const std::string NOT_INVITED = "You are not invited.";

// Grounds that never carry a player climbing up from a pile.
constexpr uint16_t GROUND_NO_CLIMB_A = 459;
constexpr uint16_t GROUND_NO_CLIMB_B = 460;
// A pile this high lets a player climb a floor; a step onto a pile is refused from lower ones.
constexpr uint8_t CLIMB_PILE = 3;
constexpr uint8_t HIGH_STEP_PILE = 2;

// Gives null for a null thing, an item, a monster or an NPC, so callers can use it as a test as
// well as a cast.
Player* asPlayer(Thing* thing)
{
    return thing ? dynamic_cast<Player*>(thing->getCreature()) : nullptr;
}

// Diagonal neighbours and the square itself count as adjacent.
bool isAdjacent(const Position& at, const Position& pos)
{
    return std::abs(at.x - pos.x) <= 1 && std::abs(at.y - pos.y) <= 1 && at.z == pos.z;
}

// The reach is a square, not a circle: with a distance of 5, a target 5 east and 5 north is still
// within it.
bool withinThrowReach(const Position& from, const Position& to, int32_t distance)
{
    return std::abs(from.x - to.x) <= distance && std::abs(from.y - to.y) <= distance && from.z == to.z;
}

int32_t itemThrowDistance(const Item* item)
{
    return item->maxThrowDistance;
}

// A stack weighs only the pieces being moved: 30 pieces of weight 0.1 weigh 3, whatever the stack
// holds. A count of 0 weighs as one piece. Other items give their own weight.
double weightFor(const Item* item, uint8_t count)
{
    if (item->isStackable()) return std::max<int32_t>(1, count) * itemTypeRegistry.getType(item->getId()).weight;
    return item->getWeight();
}

// A stack of the same id below the full count takes the item, else a free place of the container.
bool hasRoomFor(const Container* container, const Item* item, const Item* toItem)
{
    // One free piece on the target stack is enough to pass here, even when the whole count does
    // not fit. transferStack deals with the surplus and asks for a free place then.
    if (item->isStackable() && toItem && toItem->getId() == item->getId() &&
        toItem->getCountOrSubtype() < MAX_STACK_COUNT)
        return true;
    return container->size() + 1 <= container->capacity();
}

// A full stack is a merge target as well, and so is the item itself; passesMoveGuards and
// transferStack rule out the latter.
bool isMergeTarget(const Item* item, const Item* toItem)
{
    return toItem && item->isStackable() && toItem->getId() == item->getId();
}

// What an item counts against the house-tile and depot limits: itself and all it holds.
uint32_t movedItemCount(const Item* item)
{
    // A stack counts as one item whatever its count, and a bag holding five items counts as six.
    const auto* container = dynamic_cast<const Container*>(item);
    return container ? 1 + container->countNestedItems() : 1;
}

// Guards against putting a container into itself or into something it holds, which would close a
// circle of containers.
bool isOrHolds(const Item* item, const Container* container)
{
    const auto* moved = dynamic_cast<const Container*>(item);
    if (!moved) return false;
    return moved == container || moved->containsItem(container);
}

Container* outermostOf(Container* container)
{
    return container->getOutermostContainer();
}

// The map position of a container: where its outermost container lies, or where its holder
// stands when that one is carried. A nested container stands where the one holding it stands.
Position containerPosition(const Player* player, Container* container)
{
    const Container* outermost = outermostOf(container);
    return outermost->pos.x != OFF_MAP_X ? outermost->pos : player->pos;
}

// Trading partners stay within two squares of each other, on one floor.
bool withinTradeReach(const Player* player, const Player* partner)
{
    return player->pos.z == partner->pos.z && std::abs(player->pos.x - partner->pos.x) <= 2 &&
           std::abs(player->pos.y - partner->pos.y) <= 2;
}

// A refusal of a step: the text and the cancel of the walk, for a player only.
void refuseWalk(Creature* creature, const std::string& text)
{
    // The walk is cancelled along with the text, as the player's client would otherwise go on with
    // a step that did not happen.
    if (Player* player = asPlayer(creature)) {
        player->sendTextMessage(TEXTMSG_STATUS, text);
        player->sendCancelWalk();
    }
}

Direction facingOfStep(Direction facing, const Position& from, const Position& to)
{
    // The later tests win, so a diagonal step faces east or west: from (100,100) to (101,99) NORTH
    // is set first and then replaced by EAST. Without any change in x and y the facing stays.
    if (to.y < from.y) facing = NORTH;
    if (to.y > from.y) facing = SOUTH;
    if (to.x > from.x) facing = EAST;
    if (to.x < from.x) facing = WEST;
    return facing;
}

// Where the floor-change directions of a tile below carry a creature, as offsets from a base
// position one floor down: the corner rows reach two squares, the sides one.
struct FloorLanding {
    bool found = false;
    int32_t dx = 0;
    int32_t dy = 0;
};

// The offset points away from the tile's direction: with corner 2 and side 1, north alone gives
// (0,1) and north with east gives (-2,2). The pairs must be tested before the single directions,
// which would otherwise catch them. found tells a tile without directions from a landing.
FloorLanding landingBelow(const Tile& lower, int32_t corner, int32_t side)
{
    const bool north = lower.changesFloor(NORTH);
    const bool east = lower.changesFloor(EAST);
    const bool south = lower.changesFloor(SOUTH);
    const bool west = lower.changesFloor(WEST);
    if (north && east) return {true, -corner, corner};
    if (north && west) return {true, corner, corner};
    if (south && east) return {true, -corner, -corner};
    if (south && west) return {true, corner, -corner};
    if (north) return {true, 0, side};
    if (south) return {true, 0, -side};
    if (east) return {true, -side, 0};
    if (west) return {true, side, 0};
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The requests.

void Game::thingMove(Creature* creature, Thing* thing, uint16_t toX, uint16_t toY, uint8_t toZ, uint8_t count)
{
    // This form starts from the thing itself and derives its tile and stack index. The index also
    // proves that the thing really lies there. The item id is passed as 0, since moveOnGround does
    // not read it.
    ScopedLock lock(gameLock, "Game::thingMove() - 1");
    if (!creature || creature->removed || !thing) return;
    Tile* fromTile = tileAt(thing->pos);
    if (!fromTile) return;
    const int32_t stackPos = fromTile->getStackIndexOf(thing);
    if (stackPos == STACK_INDEX_NONE) return;
    moveOnGround(creature, uint16_t(thing->pos.x), uint16_t(thing->pos.y), uint8_t(thing->pos.z), uint8_t(stackPos),
                 0, toX, toY, toZ, count);
}

// This form starts from a position and index named by the request, which may be out of date. An
// item must therefore still have the named id and be the tile's first down item; a creature at
// that index is taken as it is.
void Game::thingMove(Creature* creature, uint16_t fromX, uint16_t fromY, uint8_t fromZ, uint8_t stackPos,
                     uint16_t itemId, uint16_t toX, uint16_t toY, uint8_t toZ, uint8_t count)
{
    ScopedLock lock(gameLock, "Game::thingMove() - 2");
    if (!creature || creature->removed) return;
    Tile* fromTile = tileAt(fromX, fromY, fromZ);
    if (!fromTile) return;
    Thing* thing = fromTile->getThingAtStackIndex(stackPos);
    if (!thing) return;
    if (Item* item = thing->getItem()) {
        if (item->getId() != itemId || item != fromTile->getFirstDownItem()) return;
    }
    moveOnGround(creature, fromX, fromY, fromZ, stackPos, itemId, toX, toY, toZ, count);
}

// The flags decide how the ids are read: as an inventory slot when set, otherwise as the number of
// an open container window. The index counts only for a window.
void Game::thingMove(Player* player, uint8_t fromId, uint8_t fromIndex, uint16_t itemId, bool fromInventory,
                     uint8_t toId, uint8_t toIndex, bool toInventory, uint8_t count)
{
    ScopedLock lock(gameLock, "Game::thingMove() - 3");
    if (!player || player->removed) return;
    moveContainerToContainer(player, fromId, fromIndex, itemId, fromInventory, toId, toIndex, toInventory, count);
}

void Game::thingMove(Player* player, uint8_t fromId, uint8_t fromIndex, uint16_t itemId, bool fromInventory,
                     const Position& toPos, uint8_t count)
{
    ScopedLock lock(gameLock, "Game::thingMove() - 4");
    if (!player || player->removed) return;
    moveContainerToGround(player, fromId, fromIndex, itemId, fromInventory, toPos, count);
}

// The stack index of the request is not used: moveGroundToContainer always takes the tile's first
// down item and compares its id.
void Game::thingMove(Player* player, const Position& fromPos, uint8_t stackPos, uint16_t itemId, uint8_t toId,
                     uint8_t toIndex, bool toInventory, uint8_t count)
{
    ScopedLock lock(gameLock, "Game::thingMove() - 5");
    if (!player || player->removed) return;
    moveGroundToContainer(player, fromPos, stackPos, itemId, toId, toIndex, toInventory, count);
}

// ---------------------------------------------------------------------------------------------
// The rules.

bool Game::checkThrowReach(Creature* creature, Thing* thing, const Position& from, const Position& to)
{
    // A creature is dragged only from beside the mover and one square at a time, whoever
    // drags it; an item may be moved from afar by the privileged.
    const bool distanceRules =
        creature->access < serverConfig.settings.accessremote || thing->getCreature() != nullptr;
    if (!distanceRules) return true;
    if (!isAdjacent(creature->pos, from)) {
        creature->sendCancel(TOO_FAR);
        return false;
    }
    // The reach is measured from where the thing lies, not from the mover, and also demands the
    // same floor.
    if (!withinThrowReach(from, to, thing->maxThrowDistance)) {
        creature->sendCancel(OUT_OF_REACH);
        return false;
    }
    return true;
}

// Only items need a clear throw line; a creature is done once the reach is checked. A refused line
// is told by what stopped it.
bool Game::canThrowThing(Creature* creature, Thing* thing, const Position& from, const Position& to,
                         uint8_t /*count*/)
{
    if (!checkThrowReach(creature, thing, from, to)) return false;
    const Item* item = thing->getItem();
    if (!item) return true;
    // The item's own nature decides what may stop it: a blocking item needs a line free of solid
    // things. An item that gets no flag at all passes here, and canPlaceOnTile then refuses it as
    // immovable.
    int32_t flags = 0;
    if (item->isBlocking()) flags |= BLOCK_SOLID;
    if (item->isPickupable() || !item->isImmovable()) flags |= BLOCK_PICKUPABLE;
    if (flags == 0) return true;
    switch (map->checkLineOfThrow(from, to, flags)) {
    case BLOCK_FREE: return true;
    case BLOCKED_BY_ITEM:
    case BLOCKED_BY_CREATURE: creature->sendCancel(NOT_ENOUGH_ROOM); return false;
    case BLOCKED_PROJECTILE: creature->sendCancel(CANNOT_THROW_THERE); return false;
    default: creature->sendCancel(SORRY_NOT_POSSIBLE_PLAIN); return false;
    }
}

// The order of the tests decides which text the mover sees when more than one rule is broken.
bool Game::canPlaceOnTile(Creature* creature, Thing* thing, Tile* /*fromTile*/, Tile* toTile, uint8_t /*count*/)
{
    const Item* item = thing->getItem();
    if (item && !item->canMoveTo(toTile)) {
        creature->sendCancel(SORRY_NOT_POSSIBLE);
        return false;
    }
    if (const Creature* moved = thing->getCreature(); moved && !moved->canMoveTo(toTile)) {
        refuseWalk(creature, SORRY_NOT_POSSIBLE);
        return false;
    }
    // Only players may be put onto a tile that changes floors, as moveOnGround carries only them
    // on to the other floor.
    if (!asPlayer(thing) && toTile->changesFloor()) {
        creature->sendCancel(SORRY_NOT_POSSIBLE);
        return false;
    }
    if (item && item->isImmovable()) {
        creature->sendCancel(CANNOT_MOVE_OBJECT);
        return false;
    }
    // A tile may be filled up to the limit but not past it: with a limit of 10 and 8 items lying
    // there, a bag with one item makes 10 and passes, a bag with two makes 11 and is refused. A
    // negative setting is raised to 0 first, because as an unsigned number it would lift the
    // limit.
    if (item && toTile->isHouse() &&
        toTile->getItemCount() + movedItemCount(item) > uint32_t(std::max(0, serverConfig.settings.maxhousetileitems))) {
        creature->sendCancel(HOUSE_TILE_FULL);
        return false;
    }
    return true;
}

// Creature and moved differ when one pushes the other, and the rules are stricter then.
bool Game::canMoveCreature(Creature* creature, Creature* moved, Tile* fromTile, Tile* toTile)
{
    const bool push = creature != moved;
    if (push && creature->access < serverConfig.settings.accessprotect && !moved->isPushable()) {
        creature->sendCancel(SORRY_NOT_POSSIBLE);
        return false;
    }
    const bool movedIsPlayer = asPlayer(moved) != nullptr;
    // A player locked by a fight gets into a protection zone neither by walking nor by being
    // pushed. Only the one who walks is told about the attack; a pusher gets the general refusal.
    if (movedIsPlayer && toTile->isProtectionZone() && moved->pzLocked) {
        if (push)
            creature->sendCancel(SORRY_NOT_POSSIBLE);
        else
            refuseWalk(creature, PZ_AFTER_ATTACK);
        return false;
    }
    // Nobody, whatever their access, may push a player out of a protection zone or push any
    // creature onto a floor change or a teleport. Walking there oneself is allowed.
    if (push && ((movedIsPlayer && fromTile->isProtectionZone() && !toTile->isProtectionZone()) ||
                 toTile->changesFloor() || toTile->getTeleport())) {
        creature->sendCancel(SORRY_NOT_POSSIBLE);
        return false;
    }
    return true;
}

// Serves moves from the ground and from other containers; fromContainer is null for the ground.
// transferStack calls it again for the surplus of a merge, without a target item, so that the new
// stack needs a free place.
bool Game::canMoveIntoContainer(Player* player, const Position& from, Container* fromContainer, Item* item,
                                const Position& to, Container* toContainer, Item* toItem, uint8_t count)
{
    if (player->access < serverConfig.settings.accessremote) {
        if (!isAdjacent(player->pos, from)) {
            player->sendCancel(TOO_FAR);
            return false;
        }
        if (!withinThrowReach(from, to, itemThrowDistance(item))) {
            player->sendCancel(OUT_OF_REACH);
            return false;
        }
    }
    if (!item->isPickupable()) {
        player->sendCancel(CANNOT_MOVE_OBJECT);
        return false;
    }
    if (!hasRoomFor(toContainer, item, toItem)) {
        player->sendCancel(CONTAINER_FULL);
        return false;
    }
    if (isOrHolds(item, toContainer)) {
        player->sendCancel(IMPOSSIBLE);
        return false;
    }
    // Weight matters only when the item comes into the player's holdings from outside. A move
    // between two containers the player holds adds nothing, so it passes even with no capacity
    // left. An item that weighs exactly the free capacity is accepted.
    if (player->isHoldingContainer(toContainer) && (!fromContainer || !player->isHoldingContainer(fromContainer)) &&
        player->access < serverConfig.settings.accessprotect && weightFor(item, count) > player->getFreeCapacity()) {
        player->sendCancel(TOO_HEAVY);
        return false;
    }
    return checkDepotLimit(player, item, toContainer);
}

// The limit belongs to the outermost container, so a bag inside a depot counts as the depot. The
// total must stay below the limit: at 100, 98 items and one more pass, 99 and one more do not. A
// limit of 0 on the player means none.
bool Game::checkDepotLimit(Player* player, const Item* item, Container* toContainer)
{
    const Container* outermost = outermostOf(toContainer);
    if (outermost->getDepotId() != 0 && player->maxDepotItems != 0 &&
        int64_t(outermost->countNestedItems()) + movedItemCount(item) >= player->maxDepotItems) {
        player->sendCancel(DEPOT_FULL);
        return false;
    }
    return true;
}

// There is no reach or capacity test here, since the item comes from one of the player's own
// slots.
bool Game::canMoveSlotToContainer(Player* player, Item* item, uint8_t /*fromSlot*/, Container* toContainer,
                                  Item* toItem, uint8_t /*count*/)
{
    if (!item->isPickupable()) {
        player->sendCancel(SORRY_NOT_POSSIBLE);
        return false;
    }
    if (isOrHolds(item, toContainer)) {
        player->sendCancel(IMPOSSIBLE);
        return false;
    }
    if (!hasRoomFor(toContainer, item, toItem)) {
        player->sendCancel(CONTAINER_FULL);
        return false;
    }
    return checkDepotLimit(player, item, toContainer);
}

// An occupied slot is no reason to refuse here: putIntoPlace lays the worn item on the tile the
// new one came from.
bool Game::canPickUpToSlot(Player* player, const Position& from, Item* item, uint8_t /*toSlot*/, uint8_t count)
{
    if (player->access < serverConfig.settings.accessremote && !isAdjacent(player->pos, from)) {
        player->sendCancel(TOO_FAR);
        return false;
    }
    if (!item->isPickupable()) {
        player->sendCancel(CANNOT_MOVE_OBJECT);
        return false;
    }
    if (player->access < serverConfig.settings.accessprotect && weightFor(item, count) > player->getFreeCapacity()) {
        player->sendCancel(TOO_HEAVY);
        return false;
    }
    return true;
}

// An occupied slot takes only a stack of the same id. This road hands transferStack no swap
// position, so a worn item has nowhere to go.
bool Game::canMoveSlotToSlot(Player* player, uint8_t /*fromSlot*/, Item* item, uint8_t /*toSlot*/, Item* toItem,
                             uint8_t /*count*/)
{
    if (toItem && !isMergeTarget(item, toItem)) {
        player->sendCancel(CONTAINER_FULL);
        return false;
    }
    return true;
}

bool Game::canMoveContainerToSlot(Player* player, Container* fromContainer, Item* item, uint8_t /*toSlot*/,
                                  Item* toItem, uint8_t count)
{
    if (toItem && !isMergeTarget(item, toItem)) {
        player->sendCancel(CONTAINER_FULL);
        return false;
    }
    // Taking an item out of a container the player already holds adds no weight, so capacity is
    // asked for only with a container that is not held.
    if (player->access < serverConfig.settings.accessprotect && !player->isHoldingContainer(fromContainer) &&
        weightFor(item, count) > player->getFreeCapacity()) {
        player->sendCancel(TOO_HEAVY);
        return false;
    }
    return true;
}

bool Game::canWearInSlot(Player* player, Item* item, uint8_t toSlot, uint8_t /*count*/)
{
    // The slot number picks one bit of the mask: slot 4 reads bit 3, the value 8. The range is
    // tested first, so that the shift never gets a number outside the slots.
    const uint16_t wear = item->getWearSlots();
    if (toSlot < SLOT_FIRST || toSlot > SLOT_LAST || (wear & (1u << (toSlot - 1))) == 0) {
        player->sendCancel(WRONG_SLOT);
        return false;
    }
    // A two-handed item needs the other hand empty, whether it is the item being put on or the one
    // already held.
    if (toSlot == SLOT_RIGHT || toSlot == SLOT_LEFT) {
        const Item* otherHand = player->getInventoryItem(toSlot == SLOT_RIGHT ? SLOT_LEFT : SLOT_RIGHT);
        const bool twoHanded = (wear & SLOTP_TWO_HAND) != 0;
        if (otherHand && (twoHanded || (otherHand->getWearSlots() & SLOTP_TWO_HAND) != 0)) {
            player->sendCancel(TWO_HANDED);
            return false;
        }
    }
    return true;
}

// Rights are asked for on entering a house; steps between tiles of the same house skip the test
// until checkHouseRights is set again. A tile without a house is open to all. A refusal also
// cancels the walk.
bool Game::mayEnterHouseTile(Player* player, const Tile* fromTile, const Tile* toTile)
{
    House* house = toTile->getHouse();
    if (!house) return true;
    if (fromTile && fromTile->getHouse() == house && !player->checkHouseRights) return true;
    if (player->access < serverConfig.settings.accesshouse && house->getPlayerRights(player->getName()) == 0) {
        player->sendTextMessage(TEXTMSG_STATUS, NOT_INVITED);
        player->sendCancelWalk();
        return false;
    }
    player->checkHouseRights = false;
    return true;
}

// Tests the rules of the tile on the other floor before the player is carried there; the texts of
// the refusal are sent from here, so the caller only has to stop.
bool Game::mayChangeFloorTo(Player* player, const Tile* fromTile, const Position& dest)
{
    const Tile* toTile = tileAt(dest);
    if (!toTile) return true;  // the teleport will not take the player anywhere
    if (player->pzLocked && toTile->isProtectionZone()) {
        refuseWalk(player, PZ_AFTER_ATTACK);
        return false;
    }
    return mayEnterHouseTile(player, fromTile, toTile);
}

// ---------------------------------------------------------------------------------------------
// Moving on the ground.

std::optional<Position> Game::stairsDestination(const Tile& tile, const Position& p) const
{
    if (!tile.leadsDown()) {
        // Each offset is subtracted rather than added: a tile at (100,100,7) with north alone
        // gives (0,1) and leads to (100,99,6).
        const FloorLanding up = landingBelow(tile, 1, 1);
        // The tile's own directions lead up, the other way round from those of a tile below.
        if (!up.found) return std::nullopt;
        return Position(p.x - up.dx, p.y - up.dy, p.z - 1);
    }
    // A tile that leads down takes its landing from the tile underneath: with north alone there,
    // (100,100,7) leads to (100,101,8). Without directions there both offsets are 0 and the player
    // lands straight below.
    const Tile* lower = tileAt(p.x, p.y, uint8_t(p.z + 1));
    if (!lower) return std::nullopt;
    const FloorLanding down = landingBelow(*lower, 1, 1);
    return Position(p.x + down.dx, p.y + down.dy, p.z + 1);
}

// Carries a step, a push or a throw through its stages: the reach, the roads to other floors, the
// rules of the target tile, the change of tiles, the news to the spectators and what follows for
// trade, target and field. Up to the change of tiles nothing has been moved, so every refusal can
// simply return.
void Game::moveOnGround(Creature* creature, uint16_t fromX, uint16_t fromY, uint8_t fromZ, uint8_t stackPos,
                        uint16_t /*itemId*/, uint16_t toX, uint16_t toY, uint8_t toZ, uint8_t count)
{
    if (!creature || creature->removed) return;
    const Position fromPos(fromX, fromY, fromZ);
    const Position toPos(toX, toY, toZ);
    Tile* fromTile = tileAt(fromPos);
    if (!fromTile) return;
    // May be null: a player can step down onto a pile below, or a creature off an edge.
    Tile* toTile = tileAt(toPos);
    Thing* thing = fromTile->getThingAtStackIndex(stackPos);
    if (!thing) return;
    Creature* moved = thing->getCreature();
    Player* movedPlayer = asPlayer(thing);
    Player* actingPlayer = asPlayer(creature);
    const bool self = moved == creature;

    // The roads that take a creature to another floor go no farther than a drag or a step may.
    if (!checkThrowReach(creature, thing, fromPos, toPos)) return;

    if (movedPlayer && actingPlayer) {
        const uint8_t fromPile = fromTile->getSpecialItemCount();
        if (!toTile) {
            // With no tile ahead, a pile of three or more one floor down is high enough to step
            // onto. When the rules of that tile refuse the player, the step ends here and does not
            // go on to the edge below.
            const Position below(toPos.x, toPos.y, toPos.z + 1);
            Tile* lower = tileAt(below);
            if (lower && lower->getSpecialItemCount() >= CLIMB_PILE && movedPlayer->canMoveTo(lower)) {
                if (mayChangeFloorTo(movedPlayer, fromTile, below)) teleport(movedPlayer, below);
                return;
            }
        } else {
            const uint8_t toPile = toTile->getSpecialItemCount();
            // From bare ground a player gets onto a pile of 1 at most, and from a pile of 1 onto
            // one of 2. From 2 or more any height will do.
            if ((toPile >= CLIMB_PILE && fromPile <= 1) || (toPile >= HIGH_STEP_PILE && fromPile == 0)) {
                movedPlayer->sendCancelWalk();
                creature->sendCancel(SORRY_NOT_POSSIBLE);
                return;
            }
        }
        // Climbing up is for the player's own step only, and only when nothing is overhead. When
        // the square above the target has no fitting ground, the step goes on as an ordinary one.
        if (fromPile >= CLIMB_PILE && self && fromPos.z > 0 && !tileAt(fromPos.x, fromPos.y, uint8_t(fromPos.z - 1))) {
            const Position above(toPos.x, toPos.y, toPos.z - 1);
            Tile* higher = toPos.z > 0 ? tileAt(above) : nullptr;
            const Item* ground = higher ? higher->getGround() : nullptr;
            if (ground && ground->getId() != GROUND_NO_CLIMB_A && ground->getId() != GROUND_NO_CLIMB_B &&
                movedPlayer->canMoveTo(higher)) {
                if (mayChangeFloorTo(movedPlayer, fromTile, above)) teleport(movedPlayer, above);
                return;
            }
        }
    }

    if (!toTile) {
        // Only a creature's own step leads over an edge; a push or a throw into nothing is dropped
        // without a word.
        if (!self) return;
        const Tile* lower = tileAt(toPos.x, toPos.y, uint8_t(toPos.z + 1));
        const FloorLanding landing = lower ? landingBelow(*lower, 2, 1) : FloorLanding{};
        if (!landing.found) {
            refuseWalk(creature, SORRY_NOT_POSSIBLE);
            return;
        }
        // The corner rows count from where the creature stood, the sides from the edge it stepped off.
        const bool corner = landing.dx != 0 && landing.dy != 0;
        // A side landing counts from the edge: stepping to (100,99,7) above a tile with north
        // alone leads to (100,100,8). A corner landing counts from the start: from (100,100,7)
        // above a tile with north and east it leads to (98,102,8).
        const Position base = corner ? fromPos : toPos;
        const Position dest(base.x + landing.dx, base.y + landing.dy, fromPos.z + 1);
        if (movedPlayer && !mayChangeFloorTo(movedPlayer, fromTile, dest)) return;
        teleport(creature, dest);
        return;
    }

    if (!canThrowThing(creature, thing, fromPos, toPos, count)) return;
    if (moved && !canMoveCreature(creature, moved, fromTile, toTile)) return;
    if (!canPlaceOnTile(creature, thing, fromTile, toTile, count)) return;

    // The gate's tile never holds the thing: it goes straight to the destination. A creature that
    // gets this far walked in by itself, since canMoveCreature refuses a push.
    if (const Teleport* gate = toTile->getTeleport()) {
        teleport(thing, gate->getDestPos());
        return;
    }

    if (movedPlayer && !mayEnterHouseTile(movedPlayer, fromTile, toTile)) return;
    // Stairs, ladders and holes lead where the rules of that tile must hold too.
    std::optional<Position> floorChange;
    if (movedPlayer) {
        // The destination is worked out and tested before the step, so a refusal leaves the player
        // where it stood. The teleport itself waits until the step has been shown. The stairs'
        // tile is passed as the one the player comes from, so stairs within one house do not ask
        // for its rights again.
        floorChange = stairsDestination(*toTile, toPos);
        if (floorChange && !mayChangeFloorTo(movedPlayer, toTile, *floorChange)) return;
    }

    // A tile of 255 things takes no more: refused as a tile that blocks the thing is.
    if (!toTile->hasRoom()) {
        if (moved)
            refuseWalk(creature, SORRY_NOT_POSSIBLE);
        else
            creature->sendCancel(SORRY_NOT_POSSIBLE);
        return;
    }

    // Turned before the spectators are told, so that they find the new facing.
    if (moved) moved->setDirection(facingOfStep(moved->getDirection(), fromPos, toPos));

    // Read before the removal, because the thing has no index on the old tile afterwards and the
    // viewers are told which one it had.
    const uint8_t oldStackPos = uint8_t(fromTile->getStackIndexOf(thing));
    if (!fromTile->removeThing(thing)) return;
    // The position is changed only after both tiles have agreed; until then the thing still
    // carries the old one and can go back.
    if (!toTile->addThing(thing)) {
        fromTile->addThing(thing);  // the thing stays where it was
        return;
    }
    thing->pos = toPos;

    SpectatorList spectators;
    // The range spans both ends, so those who see only the start or only the end are told as well.
    collectSpectators(SpectatorRange(fromPos, toPos), spectators);
    for (Creature* spectator : spectators) {
        Player* viewer = asPlayer(spectator);
        if (!viewer) continue;
        // The steps of a player hidden by command are kept from players with less access.
        if (movedPlayer && movedPlayer->commandInvisible && viewer != movedPlayer &&
            viewer->access < movedPlayer->access)
            continue;
        if (viewer->attackedCreature != 0 && viewer->attackedCreature == creature->getID())
            checkTargetInRange(viewer, creature);
        viewer->onThingMove(creature, thing, fromPos, oldStackPos, 1, 1);
    }
    // Monsters and NPCs hear of the move only after all the players have, and the hiding by
    // command does not apply to them.
    for (Creature* spectator : spectators)
        if (!asPlayer(spectator)) spectator->onThingMove(creature, thing, fromPos, oldStackPos, 1, 1);

    cancelTradeOfItem(thing->getItem(), true);

    if (movedPlayer) {
        // The mover's own target may have been left behind by this step.
        if (movedPlayer->attackedCreature != 0)
            if (Creature* target = findCreature(movedPlayer->attackedCreature)) checkTargetInRange(movedPlayer, target);
        // With no trade open the partner is 0, for which findPlayer gives null. A step that takes
        // the two more than two squares apart ends the trade.
        if (Player* partner = findPlayer(movedPlayer->trade.partner); partner && !withinTradeReach(movedPlayer, partner))
            playerCloseTrade(movedPlayer);
        if (floorChange) teleport(movedPlayer, *floorChange);
    }
    // The field of the tile stepped on, also when stairs carried the player on.
    if (moved) creatureEnterField(moved, *toTile);
}

// ---------------------------------------------------------------------------------------------
// Moving into, out of and between containers and inventory slots.

enum class PlaceKind { SLOT, CONTAINER, TILE };

// One end of a move off the ground or onto it.
struct MovePlace {
    // The kind decides which of the other fields count: slot for SLOT, container for CONTAINER,
    // and pos alone for TILE. pos is filled in for all three, because the reach and the spectators
    // are worked out from it.
    PlaceKind kind = PlaceKind::TILE;
    uint8_t slot = 0;
    Container* container = nullptr;
    uint8_t index = 0;  // of the item in its container, for the source
    Position pos;       // the map position this place stands for
};

namespace {

// A worn item stands where its wearer stands.
MovePlace slotPlace(const Player* player, uint8_t slot)
{
    MovePlace place;
    place.kind = PlaceKind::SLOT;
    place.slot = slot;
    place.pos = player->pos;
    return place;
}

// The index matters only for a source; destinations pass 0.
MovePlace containerPlace(const Player* player, Container* container, uint8_t index)
{
    MovePlace place;
    place.kind = PlaceKind::CONTAINER;
    place.container = container;
    place.index = index;
    place.pos = containerPosition(player, container);
    return place;
}

MovePlace tilePlace(const Position& pos)
{
    MovePlace place;
    place.pos = pos;
    return place;
}

// The item a request names in a slot or an open container, and that place; null when there is
// none (a missing container, an index past its items).
Item* sourceOfMove(Player* player, uint8_t fromId, uint8_t fromIndex, bool fromInventory, MovePlace& from)
{
    // When the window is missing, from keeps its defaults, so callers must test the item before
    // they use it. passesMoveGuards does that.
    if (fromInventory) {
        from = slotPlace(player, fromId);
        return player->getInventoryItem(fromId);
    }
    Container* container = player->getContainer(fromId);
    if (!container) return nullptr;
    from = containerPlace(player, container, fromIndex);
    return container->getItem(fromIndex);
}

// Where a request's move into a slot or an open container lands: the slot's item, a container
// there taking the item in; or the window's container and its item at the index, a bag there
// taking the item in. False when no window of that index is open, or when the index must lie
// inside the window's capacity (between containers) and does not.
bool destinationOfMove(Player* player, uint8_t toId, uint8_t toIndex, bool toInventory, bool indexWithinCapacity,
                       Container*& toContainer, Item*& toItem)
{
    // For a slot, toContainer stays null unless a container is worn there, and callers tell
    // wearing from putting into by that. toItem then still names the worn container, whereas a bag
    // in a window leaves it null.
    if (toInventory) {
        toItem = player->getInventoryItem(toId);
        toContainer = dynamic_cast<Container*>(toItem);
        return true;
    }
    toContainer = player->getContainer(toId);
    if (!toContainer || (indexWithinCapacity && toIndex >= toContainer->capacity())) return false;
    toItem = toContainer->getItem(toIndex);
    if (auto* bag = dynamic_cast<Container*>(toItem)) {
        toContainer = bag;  // dropped onto a bag: into the bag
        toItem = nullptr;
    }
    return true;
}

// The creatures of the list, players first, each told by the call.
void tellInTwoPasses(const SpectatorList& list, const std::function<void(Creature*)>& tell)
{
    for (Creature* creature : list)
        if (asPlayer(creature)) tell(creature);
    for (Creature* creature : list)
        if (!asPlayer(creature)) tell(creature);
}

}  // namespace

// Takes the item out only if it is still there, and reports whether it was. The item belongs to
// the caller until it is put somewhere else.
bool Game::takeOutOfPlace(Player* player, const MovePlace& place, Item* item)
{
    switch (place.kind) {
    case PlaceKind::SLOT: return player->getInventoryItem(place.slot) == item && player->clearInventorySlot(place.slot, true);
    case PlaceKind::CONTAINER: return place.container->removeItem(item);
    case PlaceKind::TILE: {
        Tile* tile = tileAt(place.pos);
        return tile && tile->removeThing(item);
    }
    }
    return false;
}

// Puts an item that has already left its old place into a new one. False means that it was not
// taken and the caller still has to find a place for it. swapTo is given only where an item worn
// in the slot may be laid on the ground.
bool Game::putIntoPlace(Player* player, const MovePlace& place, Item* item, const Position* swapTo)
{
    switch (place.kind) {
    case PlaceKind::SLOT: {
        Item* old = player->getInventoryItem(place.slot);
        Tile* swapTile = old && swapTo ? tileAt(*swapTo) : nullptr;
        // An item already worn there goes where the new one came from, or the move does not happen.
        if (old && !swapTile) return false;
        // The slot is cleared before the worn item goes to the tile, so that the item is never in
        // two places. When the tile refuses it, it is worn again.
        if (!player->clearInventorySlot(place.slot, true)) return false;
        if (old) {
            cancelTradeOfItem(old, false);
            if (!swapTile->addThing(old)) {
                player->setInventoryItem(old, place.slot, true);
                return false;
            }
            old->pos = *swapTo;
        }
        return player->setInventoryItem(item, place.slot, true);
    }
    case PlaceKind::CONTAINER:
        // What a container on offer holds is part of the offer.
        cancelTradeOfItem(place.container, false);
        return place.container->addItem(item);
    case PlaceKind::TILE: {
        Tile* tile = tileAt(place.pos);
        if (!tile || !tile->addThing(item)) return false;
        item->pos = place.pos;
        return true;
    }
    }
    return false;
}

// Moves count pieces in one of three ways: merging into toItem, splitting off a new stack, or
// moving the item as a whole. False means that nothing was moved. told becomes the number of
// pieces reported to the spectators, which is smaller than count when a surplus had to stay in its
// container or tile source.
bool Game::transferStack(Player* player, const MovePlace& from, Item* item, const MovePlace& to, Item* toItem,
                         uint8_t count, const Position* swapTo, uint8_t& told)
{
    told = count;
    // Done before anything changes, so an item on offer does not move while its trade is still
    // open.
    cancelTradeOfItem(item, true);
    const uint8_t pieces = item->getCountOrSubtype();
    const auto moveWhole = [&]() {
        // Within one container there is nothing to take out: the item is only moved to the front.
        if (from.kind == PlaceKind::CONTAINER && to.kind == PlaceKind::CONTAINER && from.container == to.container) {
            from.container->moveItem(from.index, 0);
            return true;
        }
        if (!takeOutOfPlace(player, from, item)) return false;
        if (!putIntoPlace(player, to, item, swapTo)) {
            putIntoPlace(player, from, item, nullptr);  // where it came from, never lost
            return false;
        }
        return true;
    };
    if (!item->isStackable()) return moveWhole();

    if (isMergeTarget(item, toItem) && toItem != item) {
        const uint8_t oldToCount = toItem->getCountOrSubtype();
        // The sum is made in 32 bits and then cut to a full stack. Taking a full count of 100, 50
        // pieces put onto 80 give 100 and a surplus of 30, which the switch below places.
        toItem->setCountOrSubtype(uint8_t(std::min<int32_t>(MAX_STACK_COUNT, oldToCount + count)));
        // A stack that was already full has not changed, so its trade may go on.
        if (toItem->getCountOrSubtype() != oldToCount) cancelTradeOfItem(toItem, false);
        item->setCountOrSubtype(uint8_t(pieces - count));
        const int32_t surplus = count + oldToCount - MAX_STACK_COUNT;
        if (surplus > 0) {
            switch (to.kind) {
            case PlaceKind::SLOT:
                // A slot holds one stack only, so the surplus goes back to the source: 50 pieces
                // onto 80 leave 30 behind, again with a full count of 100.
                item->setCountOrSubtype(uint8_t(item->getCountOrSubtype() + surplus));
                player->sendCancel(SLOT_OVERFLOW);
                break;
            case PlaceKind::CONTAINER: {
                // The surplus becomes a new stack in the same container. If the rules or the
                // container refuse it, the new item is released and its pieces return to the
                // source, with told lowered from 50 to 20 in the example above.
                Item* extra = Item::create(item->getId(), uint16_t(surplus));
                if (canMoveIntoContainer(player, from.pos, from.kind == PlaceKind::CONTAINER ? from.container : nullptr,
                                         extra, to.pos, to.container, nullptr, count) &&
                    putIntoPlace(player, to, extra, nullptr)) {
                    break;
                }
                extra->release();
                item->setCountOrSubtype(uint8_t(item->getCountOrSubtype() + surplus));
                told = uint8_t(count - surplus);
                break;
            }
            case PlaceKind::TILE: {
                Item* extra = Item::create(item->getId(), uint16_t(surplus));
                if (!putIntoPlace(player, to, extra, nullptr)) {
                    // A full tile: the surplus stays with the source.
                    extra->release();
                    item->setCountOrSubtype(uint8_t(item->getCountOrSubtype() + surplus));
                    told = uint8_t(count - surplus);
                }
                break;
            }
            }
        }
        // A source left with no pieces is taken out of its place. FreeThing drops it only once the
        // request is done, so the callers can still name it to the spectators.
        if (item->getCountOrSubtype() == 0 && takeOutOfPlace(player, from, item)) {
            item->removed = true;
            FreeThing(item);
        }
        return true;
    }

    if (count < pieces) {
        // The new stack is placed before the source is reduced, so a refusal costs no pieces:
        // moving 40 of 100 puts down 40 and then leaves 60.
        Item* part = Item::create(item->getId(), count);
        if (!putIntoPlace(player, to, part, swapTo)) {
            part->release();
            return false;
        }
        item->setCountOrSubtype(uint8_t(pieces - count));
        return true;
    }
    return moveWhole();
}

// Handles four roads: slot to slot, container to slot, slot to container and container to
// container. Each runs its own rules, then transferStack, then the weight, then the news. A
// container worn in the target slot turns the move into one into that container.
void Game::moveContainerToContainer(Player* player, uint8_t fromId, uint8_t fromIndex, uint16_t itemId,
                                    bool fromInventory, uint8_t toId, uint8_t toIndex, bool toInventory,
                                    uint8_t count)
{
    MovePlace from;
    Item* item = sourceOfMove(player, fromId, fromIndex, fromInventory, from);

    Container* toContainer = nullptr;
    Item* toItem = nullptr;
    if (!destinationOfMove(player, toId, toIndex, toInventory, true, toContainer, toItem)) return;
    // Must come before the item is used, as sourceOfMove may have given null.
    if (!passesMoveGuards(item, toItem, itemId, count)) return;
    // The counts are kept now, because transferStack changes both stacks and the viewers are told
    // what they held before.
    const uint8_t oldCount = item->getCountOrSubtype();
    const uint8_t oldToCount = isMergeTarget(item, toItem) ? toItem->getCountOrSubtype() : 0;

    if (fromInventory && toInventory && !toContainer) {
        if (!canWearInSlot(player, item, toId, count) || !canMoveSlotToSlot(player, fromId, item, toId, toItem, count))
            return;
        uint8_t moved = 0;
        if (!transferStack(player, from, item, slotPlace(player, toId), toItem, count, nullptr, moved)) return;
        player->updateInventoryWeight();
        // Nobody else is told of a move between two slots.
        player->onThingMove(player, fromId, item, oldCount, toId, toItem, oldToCount, moved);
        return;
    }
    if (!fromInventory && toInventory && !toContainer) {
        if (!canWearInSlot(player, item, toId, count) ||
            !canMoveContainerToSlot(player, from.container, item, toId, toItem, count))
            return;
        uint8_t moved = 0;
        if (!transferStack(player, from, item, slotPlace(player, toId), toItem, count, nullptr, moved)) return;
        player->updateInventoryWeight();
        tellNearContainer(player, from.container, [&](Creature* viewer) {
            viewer->onThingMove(player, from.container, fromIndex, item, oldCount, toId, toItem, oldToCount, moved);
        });
        return;
    }
    if (!toContainer) return;
    const MovePlace to = containerPlace(player, toContainer, 0);
    if (fromInventory) {
        if (!canMoveSlotToContainer(player, item, fromId, toContainer, toItem, count)) return;
        uint8_t moved = 0;
        if (!transferStack(player, from, item, to, toItem, count, nullptr, moved)) return;
        player->updateInventoryWeight();
        tellNearContainer(player, toContainer, [&](Creature* viewer) {
            viewer->onThingMove(player, fromId, item, oldCount, toContainer, toIndex, toItem, oldToCount, moved);
        });
        return;
    }
    // This is the only one of the four roads that asks for reach on both sides, since either
    // container may lie on the ground.
    if (!canMoveIntoContainer(player, from.pos, from.container, item, to.pos, toContainer, toItem, count)) return;
    uint8_t moved = 0;
    if (!transferStack(player, from, item, to, toItem, count, nullptr, moved)) return;
    player->updateInventoryWeight();
    SpectatorList spectators;
    // Two places need a range that spans both; containers at the same position need only that one.
    if (from.pos != to.pos)
        collectSpectators(SpectatorRange(from.pos, to.pos), spectators);
    else
        collectSpectators(SpectatorRange(from.pos, false), spectators);
    // The player is told even when the range finds nobody.
    if (spectators.empty()) spectators.push_back(player);
    tellInTwoPasses(spectators, [&](Creature* viewer) {
        viewer->onThingMove(player, from.container, fromIndex, item, oldCount, toContainer, toIndex, toItem,
                            oldToCount, moved);
    });
}

// Drops an item from a slot or an open container onto a tile. The target item is the tile's first
// down item, and it is merged with when it is a stack of the same id.
void Game::moveContainerToGround(Player* player, uint8_t fromId, uint8_t fromIndex, uint16_t itemId,
                                 bool fromInventory, const Position& toPos, uint8_t count)
{
    Tile* toTile = tileAt(toPos);
    if (!toTile) return;
    MovePlace from;
    Item* item = sourceOfMove(player, fromId, fromIndex, fromInventory, from);
    Item* toItem = toTile->getFirstDownItem();
    if (!passesMoveGuards(item, toItem, itemId, count)) return;
    // For a worn item or one in a carried bag, the throw starts at the player's own square.
    if (!canThrowThing(player, item, from.pos, toPos, count) || !canPlaceOnTile(player, item, nullptr, toTile, count))
        return;
    const uint8_t oldCount = item->getCountOrSubtype();
    const bool merge = isMergeTarget(item, toItem);
    const uint8_t oldToCount = merge ? toItem->getCountOrSubtype() : 0;
    uint8_t moved = 0;
    if (!transferStack(player, from, item, tilePlace(toPos), merge ? toItem : nullptr, count, nullptr, moved)) return;
    player->updateInventoryWeight();

    SpectatorList spectators;
    collectSpectators(SpectatorRange(from.pos, false), spectators);
    SpectatorList arriving;
    collectSpectators(SpectatorRange(toPos, true), arriving);
    // Someone near both ends is added only once and so hears of the move only once.
    for (Creature* creature : arriving)
        if (std::find(spectators.begin(), spectators.end(), creature) == spectators.end()) spectators.push_back(creature);
    tellInTwoPasses(spectators, [&](Creature* viewer) {
        if (fromInventory)
            viewer->onThingMove(player, fromId, item, oldCount, toPos, toItem, oldToCount, moved);
        else
            viewer->onThingMove(player, from.container, fromIndex, item, oldCount, toPos, toItem, oldToCount, moved);
    });
}

// Picks an item up from a tile into a slot or an open container. The id is compared because the
// tile may have changed since the request was made.
void Game::moveGroundToContainer(Player* player, const Position& fromPos, uint8_t /*stackPos*/, uint16_t itemId,
                                 uint8_t toId, uint8_t toIndex, bool toInventory, uint8_t count)
{
    Tile* fromTile = tileAt(fromPos);
    if (!fromTile) return;
    // What a player picks up from a tile is always its first down item.
    Item* item = fromTile->getFirstDownItem();
    if (!item || item->getId() != itemId) return;

    Container* toContainer = nullptr;
    Item* toItem = nullptr;
    // Here the index is not held against the window's capacity.
    if (!destinationOfMove(player, toId, toIndex, toInventory, false, toContainer, toItem)) return;
    if (!passesMoveGuards(item, toItem, itemId, count)) return;
    const uint8_t oldCount = item->getCountOrSubtype();
    // Taken before the move, since the item has no index on the tile once it is gone.
    const uint8_t oldStackPos = uint8_t(fromTile->getStackIndexOf(item));
    const MovePlace from = tilePlace(fromPos);

    uint8_t moved = 0;
    if (!toContainer) {
        if (!toInventory) return;
        if (!canPickUpToSlot(player, fromPos, item, toId, count) || !canWearInSlot(player, item, toId, count)) return;
        const bool merge = isMergeTarget(item, toItem);
        const uint8_t oldToCount = merge ? toItem->getCountOrSubtype() : 0;
        // Of the roads that lead to a slot, this one alone passes a swap position: an item worn
        // there is laid where the new one came from.
        if (!transferStack(player, from, item, slotPlace(player, toId), merge ? toItem : nullptr, count, &fromPos, moved)) return;
        player->updateInventoryWeight();
        notifySpectators(fromPos, [&](Creature* viewer) {
            viewer->onThingMove(player, fromPos, oldStackPos, item, oldCount, toId, toItem, oldToCount, moved);
        });
        return;
    }
    const MovePlace to = containerPlace(player, toContainer, 0);
    // The null source container marks the ground, so capacity is asked for when the target is held
    // by the player.
    if (!canMoveIntoContainer(player, fromPos, nullptr, item, to.pos, toContainer, toItem, count)) return;
    const uint8_t oldToCount = isMergeTarget(item, toItem) ? toItem->getCountOrSubtype() : 0;
    if (!transferStack(player, from, item, to, toItem, count, nullptr, moved)) return;
    player->updateInventoryWeight();
    notifySpectators(fromPos, [&](Creature* viewer) {
        viewer->onThingMove(player, fromPos, oldStackPos, item, oldCount, toContainer, toIndex, toItem, oldToCount,
                            moved);
    });
}

// Refuses a missing item, one dropped onto itself and one whose id is no longer the requested one.
// The limit on the count protects the 8-bit sums in transferStack: 5 pieces less 10 would leave
// 251.
bool Game::passesMoveGuards(const Item* item, const Item* toItem, uint16_t itemId, uint8_t count) const
{
    if (!item || toItem == item || item->getId() != itemId) return false;
    // A stack gives no more pieces than it has, and at least one.
    return !item->isStackable() || (count >= 1 && count <= item->getCountOrSubtype());
}

// A container that is carried concerns only the player holding it; one lying on the map is seen by
// everybody around its outermost container.
void Game::tellNearContainer(Player* player, Container* container, const std::function<void(Creature*)>& tell)
{
    const Container* outermost = outermostOf(container);
    if (outermost->pos.x == OFF_MAP_X) {
        tell(player);
        return;
    }
    SpectatorList spectators;
    collectSpectators(SpectatorRange(outermost->pos, false), spectators);
    tellInTwoPasses(spectators, tell);
}
