// The move notifications: what the client changes when an item or a creature moves between the
// map, containers and inventory slots, with the container windows of a moved container kept and
// refreshed or closed, and for the own player's steps the map row or column that comes into view.
// Stats and window refreshes go out as messages of their own before the move message.
#include <cstdlib>

#include "creatures/Player.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"
#include "protocol/ProtocolMessages.h"
#include "world/Container.h"
#include "world/Tile.h"

namespace {

constexpr int32_t CROWDED_TILE = 8;  // things beyond which a step off the tile shows a hidden one

// The moved item went onto a destination item of its kind.
bool mergedInto(const Item* item, const Item* toItem, uint8_t oldToCount)
{
    // A merge shows as a changed count on a destination item of the same id. A full destination
    // stack keeps its old count, so it is no merge and the moved item is shown as an entry of its
    // own. An empty destination (null toItem) is no merge either.
    return toItem && toItem->getId() == item->getId() && toItem->getCountOrSubtype() != oldToCount;
}

// The counts are those from before the move. A sum of exactly MAX_STACK_COUNT still fits.
bool overflowed(uint8_t oldToCount, uint8_t count)
{
    return int32_t(oldToCount) + count > MAX_STACK_COUNT;
}

// The count the part of a merge that did not fit makes on its own.
uint8_t overflowCount(uint8_t oldToCount, uint8_t count)
{
    // Holds only after overflowed() said yes, as a negative difference would wrap to a large byte.
    // With MAX_STACK_COUNT - 10 at the destination and 25 moved, 15 are left over.
    return uint8_t(int32_t(oldToCount) + count - MAX_STACK_COUNT);
}

// The container must not be null. One without a parent is its own outermost, and the position of
// the result tells whether the whole nest lies on the map and where.
const Container* outermostOf(const Container* container)
{
    while (container->getParent()) container = container->getParent();
    return container;
}

// A container counts as inside itself, which keepsWindowsAt() relies on to skip the moved
// container's own window.
bool isInside(const Container* container, const Container* outer)
{
    for (const Container* walk = container; walk; walk = walk->getParent())
        if (walk == outer) return true;
    return false;
}

}  // namespace

// The eight tiles around the player and its own tile count as near. The floor is not compared
// here; callers for which it matters test z themselves.
bool Protocol76::isNear(const Position& pos) const
{
    return std::abs(player->pos.x - pos.x) <= 1 && std::abs(player->pos.y - pos.y) <= 1;
}

void Protocol76::sendStatsWhenChanged()
{
    if (player->statsChanged()) player->sendStats();
}

// Adds one change for each window that shows the source. With 20 of 50 moved the slot is updated
// from item, which now holds the rest; with all 50 moved the entry is removed.
void Protocol76::addSourceSlot(NetworkMessage& msg, const Container* from, uint8_t fromSlot, const Item* item,
                               uint8_t oldFromCount, uint8_t count)
{
    for (uint8_t window : windowsShowing(from)) {
        if (item->isStackable() && item->getCountOrSubtype() != 0 && oldFromCount != count)
            addUpdateContainerItem(msg, window, fromSlot, item);
        else
            addRemoveContainerItem(msg, window, fromSlot);
    }
}

// Adds the change for each window that shows the destination. If 25 go onto a stack of
// MAX_STACK_COUNT - 10, the slot is updated to the full stack and a new entry of 15 follows.
void Protocol76::addDestinationSlot(NetworkMessage& msg, const Container* to, uint8_t toSlot, const Item* item,
                                    const Item* toItem, uint8_t oldToCount, uint8_t count)
{
    for (uint8_t window : windowsShowing(to)) {
        if (!item->isStackable()) {
            addContainerItem(msg, window, item);
        } else if (mergedInto(item, toItem, oldToCount)) {
            addUpdateContainerItem(msg, window, toSlot, toItem);
            if (overflowed(oldToCount, count))
                addContainerItem(msg, window, item->getId(), overflowCount(oldToCount, count));
        } else {
            // The moved count is sent and not the item's own, because after a split item stands
            // for what stayed at the source.
            addContainerItem(msg, window, item->getId(), count);
        }
    }
}

void Protocol76::addGroundDestination(NetworkMessage& msg, const Position& toPos, const Item* item,
                                      const Item* toItem, uint8_t oldToCount, uint8_t count)
{
    if (!canSee(toPos)) return;
    // A merge changes a thing already on the tile, so the tile is described again as a whole; that
    // also shows any overflow lying there, without an entry of its own.
    if (item->isStackable() && mergedInto(item, toItem, oldToCount)) {
        addTileUpdated(msg, toItem->pos);
        return;
    }
    msg.addByte(MSG_ADD_THING);
    msg.addPosition(toPos);
    if (item->isStackable())
        msg.addItem(item->getId(), count);
    else
        msg.addItem(item);
}

void Protocol76::addGroundSource(NetworkMessage& msg, const Position& fromPos, uint8_t fromStackPos, const Item* item,
                                 uint8_t oldFromCount, uint8_t oldToCount, uint8_t count)
{
    if (!canSee(fromPos)) return;
    // A removal by stack position is right only when the thing left entirely. After a split or an
    // overflow the tile is sent anew, so the client gets whatever count lies there now.
    if (item->isStackable() && (oldFromCount != count || overflowed(oldToCount, count)))
        addTileUpdated(msg, fromPos);
    else
        addRemoveThing(msg, fromPos, fromStackPos);
}

// Decides whether open windows of a moved container, and of those inside it, may stay open at the
// destination. They may when the player holds the destination, or when it is on the map within
// reach and the player has it in view through some other window.
bool Protocol76::keepsWindowsAt(const Container* moved, const Container* destination) const
{
    if (player->isHoldingContainer(destination)) return true;
    const Container* outer = outermostOf(destination);
    // The player does not hold the destination at this point, so an outermost container off the
    // map is out of its reach.
    if (outer->pos.x == OFF_MAP_X || !isNear(outer->pos)) return false;
    // Another window must show the destination, or a container whose tree holds it.
    for (auto window = player->getContainersBegin(); window != player->getContainersEnd(); ++window) {
        const Container* shown = window->second;
        // Windows of the moved container or of anything within it prove nothing: they are the very
        // ones whose right to stay open is being decided.
        if (isInside(shown, moved)) continue;
        if (shown == destination || outermostOf(shown)->containsItem(destination)) return true;
    }
    return false;
}

// Container to container. Between two containers the source and destination changes are
// independent; within one container each window gets both, so the order of the changes counts.
void Protocol76::sendThingMove(const Creature* /*creature*/, const Container* fromContainer, uint8_t fromSlot,
                               const Item* item, uint8_t oldFromCount, const Container* toContainer, uint8_t toSlot,
                               const Item* toItem, uint8_t oldToCount, uint8_t count)
{
    sendStatsWhenChanged();
    NetworkMessage msg;
    const Container* moved = dynamic_cast<const Container*>(item);
    if (moved && !keepsWindowsAt(moved, toContainer)) closeContainerWindows(moved, msg);
    if (fromContainer != toContainer) {
        addSourceSlot(msg, fromContainer, fromSlot, item, oldFromCount, count);
        addDestinationSlot(msg, toContainer, toSlot, item, toItem, oldToCount, count);
        queueOutput(msg);
        return;
    }
    for (uint8_t window : windowsShowing(fromContainer)) {
        const bool merged = mergedInto(item, toItem, oldToCount);
        if (item->isStackable() && merged) {
            // The slots are updated while both numbers still mean what they did before the move;
            // the overflow entry comes last, when it can no longer affect them.
            addUpdateContainerItem(msg, window, toSlot, toItem);
            if (item->getCountOrSubtype() != 0 && oldFromCount != count)
                addUpdateContainerItem(msg, window, fromSlot, item);
            else
                addRemoveContainerItem(msg, window, fromSlot);
            if (overflowed(oldToCount, count))
                addContainerItem(msg, window, item->getId(), overflowCount(oldToCount, count));
        } else if (item->isStackable()) {
            // Without a merge a whole stack is taken out and entered again, while a split keeps
            // its slot with the rest and adds the moved count as a second entry.
            if (oldFromCount == count)
                addRemoveContainerItem(msg, window, fromSlot);
            else
                addUpdateContainerItem(msg, window, fromSlot, item);
            addContainerItem(msg, window, item->getId(), count);
        } else {
            addRemoveContainerItem(msg, window, fromSlot);
            addContainerItem(msg, window, item);
        }
    }
    queueOutput(msg);
}

// Inventory to container. Whoever has the container open sees the new entry, but the emptied slot
// and the moved container's windows concern only the player who moved it.
void Protocol76::sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* item, uint8_t /*oldFromCount*/,
                               const Container* toContainer, uint8_t toSlot, const Item* toItem, uint8_t oldToCount,
                               uint8_t count)
{
    sendStatsWhenChanged();
    NetworkMessage msg;
    addDestinationSlot(msg, toContainer, toSlot, item, toItem, oldToCount, count);
    if (creature == player) {
        addInventoryItem(msg, player, fromSlot);
        if (const Container* moved = dynamic_cast<const Container*>(item)) refreshContainerWindows(moved);
    }
    queueOutput(msg);
}

// Slot to slot, which nobody but the owner is told. Both slots are sent again by number from the
// player, so a swap, a split and a merge need no cases of their own and the counts go unused.
void Protocol76::sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* /*item*/, uint8_t /*oldCount*/,
                               uint8_t toSlot, const Item* /*toItem*/, uint8_t /*oldToCount*/, uint8_t /*count*/)
{
    if (creature != player) return;
    sendStatsWhenChanged();
    NetworkMessage msg;
    addInventoryItem(msg, player, fromSlot);
    addInventoryItem(msg, player, toSlot);
    queueOutput(msg);
}

// Container to inventory. Everyone with the container open gets its change; the slot itself goes
// to the owner alone.
void Protocol76::sendThingMove(const Creature* creature, const Container* fromContainer, uint8_t fromSlot,
                               const Item* item, uint8_t oldFromCount, uint8_t toSlot, const Item* toItem,
                               uint8_t oldToCount, uint8_t count)
{
    sendStatsWhenChanged();
    NetworkMessage msg;
    for (uint8_t window : windowsShowing(fromContainer)) {
        // An overflow also leaves part of the stack behind here: when all 25 were to go onto
        // MAX_STACK_COUNT - 10 in the slot, 15 stay, so the entry is updated although oldFromCount
        // equals count.
        if (item->isStackable() && (oldFromCount != count || overflowed(oldToCount, count)))
            addUpdateContainerItem(msg, window, fromSlot, item);
        else
            addRemoveContainerItem(msg, window, fromSlot);
        // What the slot held went into the container in its place.
        if (toItem && toItem->getId() != item->getId()) addContainerItem(msg, window, toItem);
    }
    const Container* moved = dynamic_cast<const Container*>(item);
    if (creature == player) {
        addInventoryItem(msg, player, toSlot);
        if (moved) refreshContainerWindows(moved);
    } else if (moved) {
        // Another creature now carries the container, so this player can no longer look into it.
        closeContainerWindows(moved, msg);
    }
    queueOutput(msg);
}

// Container to ground. A moved container keeps its windows only if it lands next to the player,
// whoever moved it.
void Protocol76::sendThingMove(const Creature* /*creature*/, const Container* fromContainer, uint8_t fromSlot,
                               const Item* item, uint8_t oldFromCount, const Position& toPos, const Item* toItem,
                               uint8_t oldToCount, uint8_t count)
{
    sendStatsWhenChanged();
    NetworkMessage msg;
    const Container* moved = dynamic_cast<const Container*>(item);
    const bool staysNear = isNear(toPos);
    if (moved && !staysNear) closeContainerWindows(moved, msg);
    addGroundDestination(msg, toPos, item, toItem, oldToCount, count);
    addSourceSlot(msg, fromContainer, fromSlot, item, oldFromCount, count);
    if (moved && staysNear) refreshContainerWindows(moved);
    queueOutput(msg);
}

// Inventory to ground. Onlookers get just the change on the tile, if they see it; stats, the slot
// and the container windows are handled for the owner alone.
void Protocol76::sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* item, uint8_t /*oldFromCount*/,
                               const Position& toPos, const Item* toItem, uint8_t oldToCount, uint8_t count)
{
    const bool own = creature == player;
    if (own) sendStatsWhenChanged();
    NetworkMessage msg;
    const Container* moved = dynamic_cast<const Container*>(item);
    if (own && moved && !isNear(toPos)) closeContainerWindows(moved, msg);
    addGroundDestination(msg, toPos, item, toItem, oldToCount, count);
    if (own) addInventoryItem(msg, player, fromSlot);
    queueOutput(msg);
}

// Ground to container. The fate of the moved container's windows is settled first, and a refresh
// is made only for those that keepsWindowsAt() let stay.
void Protocol76::sendThingMove(const Creature* /*creature*/, const Position& fromPos, uint8_t fromStackPos,
                               const Item* item, uint8_t oldFromCount, const Container* toContainer, uint8_t toSlot,
                               const Item* toItem, uint8_t oldToCount, uint8_t count)
{
    sendStatsWhenChanged();
    NetworkMessage msg;
    const Container* moved = dynamic_cast<const Container*>(item);
    const bool keeps = moved && keepsWindowsAt(moved, toContainer);
    if (moved && !keeps) closeContainerWindows(moved, msg);
    addGroundSource(msg, fromPos, fromStackPos, item, oldFromCount, oldToCount, count);
    addDestinationSlot(msg, toContainer, toSlot, item, toItem, oldToCount, count);
    if (keeps) refreshContainerWindows(moved);
    queueOutput(msg);
}

// Ground to inventory. The owner gets the slot; for anyone else a container picked up is out of
// reach and its windows close. The tile change goes to each viewer who sees the place.
void Protocol76::sendThingMove(const Creature* creature, const Position& fromPos, uint8_t fromStackPos,
                               const Item* item, uint8_t oldFromCount, uint8_t toSlot, const Item* toItem,
                               uint8_t oldToCount, uint8_t count)
{
    sendStatsWhenChanged();
    NetworkMessage msg;
    const Container* moved = dynamic_cast<const Container*>(item);
    if (creature == player)
        addInventoryItem(msg, player, toSlot);
    else if (moved)
        closeContainerWindows(moved, msg);
    if (canSee(fromPos)) {
        if (item->isStackable() && (oldFromCount != count || overflowed(oldToCount, count))) {
            addTileUpdated(msg, fromPos);
        } else {
            addRemoveThing(msg, fromPos, fromStackPos);
            // What the slot held was dropped where the moved item lay.
            if (toItem && (!toItem->isStackable() || toItem->getId() != item->getId())) {
                msg.addByte(MSG_ADD_THING);
                msg.addPosition(fromPos);
                msg.addItem(toItem);
            }
        }
    }
    queueOutput(msg);
}

// Map to map, for creatures and items. The thing already stands at its new position, so the
// destination is read from it. The short move message serves only a creature walking between two
// visible tiles; otherwise the client gets a removal, an addition or both, as far as it sees the
// places.
void Protocol76::sendThingMove(const Creature* /*creature*/, const Thing* thing, const Position& fromPos,
                               uint8_t fromStackPos, uint8_t /*oldCount*/, uint8_t /*count*/, bool teleported)
{
    const Creature* moving = thing->getCreature();
    if (moving && moving->removed) return;
    NetworkMessage msg;
    const Position& toPos = thing->pos;
    if (moving && !teleported && canSee(fromPos) && canSee(toPos)) {
        msg.addByte(MSG_CREATURE_MOVE);
        msg.addPosition(fromPos);
        msg.addByte(fromStackPos);
        msg.addPosition(toPos);
        // A thing hidden on a crowded tile comes into view at stack position 9.
        const Tile* left = game->tileAt(fromPos);
        // Example: of 11 things at positions 0 to 10 the client knew the first ten. When one of
        // those leaves, the eleventh slides to position 9, and only a new description of the tile
        // can show it.
        if (left && left->countThings() > CROWDED_TILE && left->getThingAtStackIndex(LAST_SHOWN_STACK_POS))
            addTileUpdated(msg, fromPos);
    } else {
        if (!teleported && canSee(fromPos)) addRemoveThing(msg, fromPos, fromStackPos);
        // The player's own teleport needs no addition, since addOwnMove() sends the whole map
        // around the new place.
        if (!(thing == player && teleported)) {
            if (canSee(toPos)) {
                msg.addByte(MSG_ADD_THING);
                msg.addPosition(toPos);
                if (moving)
                    addKnownCreature(msg, moving);
                else
                    msg.addItem(thing->getItem());
            }
            const Container* container = dynamic_cast<const Container*>(thing);
            // A container pushed or carried off beyond the neighbouring tiles, or to another
            // floor, closes its windows.
            if (container && (!isNear(container->pos) || container->pos.z != player->pos.z))
                closeContainerWindows(container, msg);
        }
    }
    // Comes after the move itself, so the client has shifted its player before it reads the new
    // rows and columns.
    if (thing == player) addOwnMove(msg, fromPos, teleported);
    queueOutput(msg);
}

// Expects the player's position to be the new one. Each strip is one tile wide, so a move that is
// not a teleport may shift the view by at most one tile each way.
void Protocol76::addOwnMove(NetworkMessage& msg, const Position& fromPos, bool teleported)
{
    const Position& at = player->pos;
    const uint8_t z = uint8_t(at.z);
    if (teleported) {
        addFullMap(msg);
    } else {
        // The rows use the old x, the columns the new position.
        if (at.y < fromPos.y) {
            msg.addByte(MSG_MAP_NORTH);
            addMapDescription(msg, uint16_t(fromPos.x - VIEW_WEST), uint16_t(at.y - VIEW_NORTH), z, VIEW_WIDTH, 1);
        } else if (at.y > fromPos.y) {
            msg.addByte(MSG_MAP_SOUTH);
            addMapDescription(msg, uint16_t(fromPos.x - VIEW_WEST), uint16_t(at.y + VIEW_SOUTH), z, VIEW_WIDTH, 1);
        }
        // Example: a step from (100, 100) to (101, 99) sends row 93 for x 92 to 109, then column
        // 110 for y 93 to 106. The column includes the corner that the row, still on the old x,
        // left out.
        if (at.x > fromPos.x) {
            msg.addByte(MSG_MAP_EAST);
            addMapDescription(msg, uint16_t(at.x + VIEW_EAST), uint16_t(at.y - VIEW_NORTH), z, 1, VIEW_HEIGHT);
        } else if (at.x < fromPos.x) {
            msg.addByte(MSG_MAP_WEST);
            addMapDescription(msg, uint16_t(at.x - VIEW_WEST), uint16_t(at.y - VIEW_NORTH), z, 1, VIEW_HEIGHT);
        }
    }
    // Containers left on the map out of reach close.
    std::vector<const Container*> leftBehind;
    // The containers are gathered first and closed after the loop, so closing cannot disturb the
    // walk over the player's windows. Those whose outermost container is off the map are not
    // affected by a step.
    for (auto window = player->getContainersBegin(); window != player->getContainersEnd(); ++window) {
        const Container* outer = outermostOf(window->second);
        if (outer->pos.x != OFF_MAP_X && (!isNear(outer->pos) || outer->pos.z != at.z))
            leftBehind.push_back(window->second);
    }
    for (const Container* container : leftBehind) closeContainerWindows(container, msg);
}
