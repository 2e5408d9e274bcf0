// Putting things into their three places (map tiles, inventory slots, open containers), taking
// them out and changing them in place, with whoever must know told; the place a position stands
// for on the map and the thing found at a place. Every caller holds the game lock.
#include "creatures/Player.h"
#include "foundation/Console.h"
#include "game/Game.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/SpectatorRange.h"
#include "world/Tile.h"

namespace {

constexpr int32_t CONTAINER_VIEW_RANGE = 2;  // squares each way, on the container's floor

enum class Place { MAP_TILE, INVENTORY_SLOT, OPEN_CONTAINER };

// A position doubles as an address. Any x other than OFF_MAP_X is a real square; with OFF_MAP_X, y
// is read instead: with CONTAINER_PLACE_FLAG set it names an open container window, without it y
// is the inventory slot number itself.
Place placeOf(const Position& pos)
{
    if (pos.x != OFF_MAP_X) return Place::MAP_TILE;
    return (pos.y & CONTAINER_PLACE_FLAG) != 0 ? Place::OPEN_CONTAINER : Place::INVENTORY_SLOT;
}

// The window number sits in the low bits of y, under the flag. A container comes back only when a
// player was given, so callers that got one may use the player without testing it again.
Container* openContainerAt(const Player* player, const Position& pos)
{
    return player ? player->getContainer(uint8_t(pos.y & CONTAINER_WINDOW_MASK)) : nullptr;
}

// Climbs the parents until a container has none; one that lies in no other is its own outermost.
// The container must not be null.
const Container* outermostOf(const Container* container)
{
    while (container->getParent()) container = container->getParent();
    return container;
}

}  // namespace

void Game::notifySpectators(const Position& pos, const std::function<void(Creature*)>& notify)
{
    notifySpectators(SpectatorRange(pos, true), notify);
}

// The list is collected once, before the first call, so both passes walk the same creatures
// whatever the callback changes.
void Game::notifySpectators(const SpectatorRange& range, const std::function<void(Creature*)>& notify)
{
    SpectatorList spectators;
    collectSpectators(range, spectators);
    for (Creature* creature : spectators)
        if (dynamic_cast<Player*>(creature)) notify(creature);
    for (Creature* creature : spectators)
        if (!dynamic_cast<Player*>(creature)) notify(creature);
}

// Returns the players near the container without asking whether they have it open. The container's
// own position is no use when it is nested, so the outermost one decides: if that lies on the map
// its square is the centre, otherwise the player's square is. With the range of 2, a chest at x
// 100 reaches players from x 98 to 102.
std::vector<Player*> Game::containerViewers(Player* player, const Container* container) const
{
    const Container* outermost = outermostOf(container);
    const Position& centre = outermost->pos.x != OFF_MAP_X ? outermost->pos : player->pos;
    SpectatorList spectators;
    collectSpectators(SpectatorRange(centre, CONTAINER_VIEW_RANGE, CONTAINER_VIEW_RANGE, CONTAINER_VIEW_RANGE,
                                     CONTAINER_VIEW_RANGE, false),
                      spectators);
    std::vector<Player*> viewers;
    for (Creature* creature : spectators)
        if (Player* viewer = dynamic_cast<Player*>(creature)) viewers.push_back(viewer);
    return viewers;
}

// Called once the thing is in its place. For a slot only the slot number is sent on, so the thing
// may be null there; the other two places need it.
void Game::sendAddThing(Player* player, const Position& pos, Thing* thing)
{
    switch (placeOf(pos)) {
    case Place::INVENTORY_SLOT:
        if (player) player->sendInventory(uint8_t(pos.y));
        return;
    case Place::OPEN_CONTAINER: {
        Container* container = openContainerAt(player, pos);
        Item* item = thing ? thing->getItem() : nullptr;
        if (!container || !item) return;
        std::vector<Player*> viewers = containerViewers(player, container);
        // With nobody found around the centre, the player whose window it is still gets the
        // change.
        if (viewers.empty()) viewers.push_back(player);
        for (Player* viewer : viewers) viewer->sendAddContainerItem(container, item);
        return;
    }
    case Place::MAP_TILE:
        if (!thing) return;
        notifySpectators(pos, [thing](Creature* spectator) { spectator->onThingAppear(thing); });
        return;
    }
}

// When to call this depends on the place: for an open container before the item is taken out,
// because its index is looked up here; for a tile afterwards, with the stack position the caller
// read beforehand.
void Game::sendRemoveThing(Player* player, const Position& pos, Thing* thing, uint8_t stackPos, bool close)
{
    if (!thing) return;
    // Stays null unless closing was asked for and the thing is a container, so the tests of it
    // below cover both conditions.
    Item* closing = close ? dynamic_cast<Container*>(thing) : nullptr;
    switch (placeOf(pos)) {
    case Place::INVENTORY_SLOT:
        if (!player) return;
        // This branch also empties the slot itself, where the other two only tell the viewers.
        player->clearInventorySlot(pos.y, false);
        if (closing) player->onThingRemove(closing);
        return;
    case Place::OPEN_CONTAINER: {
        Container* container = openContainerAt(player, pos);
        const Item* item = thing->getItem();
        if (!container || !item) return;
        const uint8_t index = container->getItemIndex(item);  // while the item is still inside
        std::vector<Player*> viewers = containerViewers(player, container);
        if (viewers.empty()) viewers.push_back(player);
        for (Player* viewer : viewers) {
            viewer->sendRemoveContainerItem(container, index);
            if (closing) viewer->onThingRemove(closing);
        }
        return;
    }
    case Place::MAP_TILE:
        notifySpectators(pos, [thing, stackPos, closing](Creature* spectator) {
            spectator->onThingDisappear(thing, stackPos);
            if (closing)
                if (Player* viewer = dynamic_cast<Player*>(spectator)) viewer->onThingRemove(closing);
        });
        return;
    }
}

// The stack position counts only on the map; in a container the item's current index is looked up,
// so the item must still be inside.
void Game::sendUpdateThing(Player* player, const Position& pos, Thing* thing, uint8_t stackPos)
{
    if (!thing) return;
    switch (placeOf(pos)) {
    case Place::INVENTORY_SLOT:
        if (player) player->sendInventory(uint8_t(pos.y));
        return;
    case Place::OPEN_CONTAINER: {
        Container* container = openContainerAt(player, pos);
        const Item* item = thing->getItem();
        if (!container || !item) return;
        const std::vector<Player*> viewers = containerViewers(player, container);
        if (viewers.empty()) consoleOut.line("Error: sendUpdateThing");
        for (Player* viewer : viewers) viewer->sendUpdateContainerItem(container, item, container->getItemIndex(item));
        return;
    }
    case Place::MAP_TILE:
        notifySpectators(pos, [thing, stackPos](Creature* spectator) { spectator->onThingTransform(thing, stackPos); });
        return;
    }
}

// True means the place took the thing, or that a stack absorbed it, in which case the item itself
// lies nowhere afterwards. On false the caller still has the thing and must find it another place
// or free it, as the item teleport does.
bool Game::placeThing(Player* player, const Position& pos, Thing* thing)
{
    if (!thing) return false;
    Item* item = thing->getItem();
    switch (placeOf(pos)) {
    case Place::INVENTORY_SLOT:
        // The item the slot held before is released.
        if (!player || !item || !player->setInventoryItem(item, pos.y, true)) return false;
        sendAddThing(player, pos, item);
        return true;
    case Place::OPEN_CONTAINER: {
        Container* container = openContainerAt(player, pos);
        if (!item || !container || !container->addItem(item)) return false;
        sendAddThing(player, pos, item);
        // What the player carries weighs more, as taking an item out of it weighs less.
        if (player->isHoldingContainer(container)) {
            player->updateInventoryWeight();
            player->sendStats();
        }
        return true;
    }
    case Place::MAP_TILE:
        break;
    }

    Tile* tile = tileAt(pos);
    if (!tile) return false;
    // A new splash replaces the old one instead of joining it. The old stack position is read
    // before the removal and the change is sent as an update at that position, not as a removal
    // and an addition.
    if (item && item->isSplash() && tile->getSplash()) {
        Item* old = tile->getSplash();
        const int32_t stackPos = tile->getStackIndexOf(old);
        tile->removeThing(old);
        old->removed = true;
        FreeThing(old);
        tile->addThing(item);
        item->pos = pos;
        sendUpdateThing(player, pos, item, uint8_t(stackPos));
        return true;
    }
    if (item && item->isGround()) {
        // The ground it replaces may still be read by this request: it goes at the flush.
        if (Item* old = tile->getGround()) {
            // The added reference is the one the FreeThing below gives back.
            old->addRef();
            old->removed = true;
            FreeThing(old);
        }
        tile->setGround(item);
        item->pos = pos;
        notifySpectators(pos, [&pos](Creature* spectator) { spectator->onTileUpdated(pos); });
        return true;
    }
    if (item && item->isStackable()) {
        Item* stack = tile->getFirstDownItem();
        // Only the first down item is tried, and a merge is whole or not at all: if the limit were
        // 100, 60 onto 40 would merge, while 61 onto 40 would be added as a separate stack.
        if (stack && stack->getId() == item->getId() &&
            stack->getCountOrSubtype() + item->getCountOrSubtype() <= MAX_STACK_COUNT) {
            stack->setCountOrSubtype(uint8_t(stack->getCountOrSubtype() + item->getCountOrSubtype()));
            sendUpdateThing(player, pos, stack, uint8_t(tile->getStackIndexOf(stack)));
            // The absorbed item no longer lies on a tile, so its position must not name one while
            // it waits for the flush.
            item->pos.x = OFF_MAP_X;
            FreeThing(item);  // merged: the caller's reference goes at the flush
            return true;
        }
    }
    if (!tile->addThing(thing)) return false;  // a full tile
    // Set only after the tile accepted the thing, so a refusal leaves its old position, and before
    // the spectators are handed it.
    thing->pos = pos;
    sendAddThing(player, pos, thing);
    return true;
}

// Takes the thing out of its place and tells the viewers, but frees nothing: the caller must place
// it again or release it. A caller that means to place it again passes false for setRemoved.
bool Game::takeThing(Player* player, const Position& pos, Thing* thing, bool setRemoved)
{
    if (!thing) return false;
    Item* item = thing->getItem();
    switch (placeOf(pos)) {
    case Place::MAP_TILE: {
        Tile* tile = tileAt(pos);
        if (!tile) return false;
        // Read before the removal, since afterwards the tile can no longer tell where the thing
        // stood.
        const int32_t stackPos = tile->getStackIndexOf(thing);
        if (!tile->removeThing(thing)) return false;
        sendRemoveThing(nullptr, pos, thing, uint8_t(stackPos), true);
        break;
    }
    case Place::INVENTORY_SLOT:
        // Only the item the slot holds: emptying it of another would lose that one.
        if (!player || !item || player->getInventoryItem(pos.y) != item) return false;
        player->clearInventorySlot(pos.y, false);
        player->onThingRemove(item);
        break;
    case Place::OPEN_CONTAINER: {
        Container* container = openContainerAt(player, pos);
        // Membership is tested before anything is sent, so viewers never hear of a removal that
        // does not happen.
        if (!item || !container || container->getItemIndex(item) == NOT_IN_CONTAINER) return false;
        // Must come before removeItem: the index sent to the viewers is found by searching the
        // container for the item.
        sendRemoveThing(player, pos, item, 0, true);
        container->removeItem(item);
        // Only a container the player carries affects the weight, and it is worked out after the
        // item has left.
        if (player->isHoldingContainer(container)) {
            player->updateInventoryWeight();
            player->sendStats();
        }
        break;
    }
    }
    if (setRemoved && item) item->removed = true;
    return true;
}

// Turns a place into a real square, for example to measure distance: things in a slot or a carried
// container count as being where the player stands. A place that cannot be resolved gives 0, 0, 0.
Position Game::thingWorldPosition(const Player* player, const Position& pos) const
{
    const Position nowhere(0, 0, 0);
    switch (placeOf(pos)) {
    case Place::MAP_TILE: return pos;
    case Place::INVENTORY_SLOT: return player ? player->pos : nowhere;
    case Place::OPEN_CONTAINER: {
        const Container* container = openContainerAt(player, pos);
        if (!container) return nowhere;
        const Container* outermost = outermostOf(container);
        return outermost->pos.x != OFF_MAP_X ? outermost->pos : player->pos;
    }
    }
    return nowhere;
}

// Each place has its own index: the stack position on a tile, y for a slot, z inside a container.
// So the container flag with window 2 in y and 5 in z finds the item at index 5 of window 2, and
// stackPos is ignored.
Thing* Game::thingAt(const Position& pos, uint8_t stackPos, const Player* player) const
{
    switch (placeOf(pos)) {
    case Place::MAP_TILE: {
        const Tile* tile = tileAt(pos);
        return tile ? tile->getThingAtStackIndex(stackPos) : nullptr;
    }
    case Place::INVENTORY_SLOT: return player ? player->getInventoryItem(pos.y) : nullptr;
    case Place::OPEN_CONTAINER: {
        const Container* container = openContainerAt(player, pos);
        return container ? container->getItem(pos.z) : nullptr;
    }
    }
    return nullptr;
}
