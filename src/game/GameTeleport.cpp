// Moving a creature or an item to any position that has a tile, without distance, reach,
// blocking or house rules and without running what lies there; the players of a crowd are told
// before its other creatures.
#include <cstdlib>

#include "creatures/Player.h"
#include "game/Game.h"
#include "world/Item.h"
#include "world/SpectatorRange.h"
#include "world/Tile.h"

namespace {

// The facing after a teleport: the later rule wins; a change of floor alone keeps the facing.
Direction facingAfterTeleport(Direction facing, const Position& from, const Position& to)
{
    const int32_t dx = std::abs(to.x - from.x);
    const int32_t dy = std::abs(to.y - from.y);
    if (to.y < from.y) facing = NORTH;
    if (to.y > from.y) facing = SOUTH;
    if (to.x > from.x && dx >= dy) facing = EAST;
    if (to.x < from.x && dx >= dy) facing = WEST;
    return facing;
}

}  // namespace

void Game::teleport(Thing* thing, const Position& dest)
{
    if (thing->pos == dest) return;
    ScopedLock lock(gameLock, "Game::teleport()");
    if (Creature* creature = thing->getCreature()) {
        if (Tile* toTile = tileAt(dest)) teleportCreature(creature, *toTile, dest);
        return;
    }
    Item* item = thing->getItem();
    if (!item || (dest.x != OFF_MAP_X && !tileAt(dest))) return;
    const Position from = item->pos;
    if (!takeThing(nullptr, from, item, false)) return;
    if (placeThing(nullptr, dest, item)) return;
    // A place that does not take the item (a slot or container without its player, a full tile)
    // gives it back, so a teleport never loses an item.
    if (placeThing(nullptr, from, item)) return;
    item->removed = true;
    FreeThing(item);
}

void Game::teleportCreature(Creature* creature, Tile& toTile, const Position& dest)
{
    Tile* fromTile = tileAt(creature->pos);
    if (!fromTile) return;
    const uint8_t oldStackPos = uint8_t(fromTile->getStackIndexOf(creature));
    if (!fromTile->removeThing(creature)) return;
    if (!toTile.addThing(creature)) {
        // A full tile: the creature stays where it was rather than standing nowhere.
        fromTile->addThing(creature);
        return;
    }
    const Position oldPos = creature->pos;  // the creature reads its old position until it has arrived

    SpectatorList left;
    collectSpectators(SpectatorRange(oldPos, true), left);
    for (Creature* spectator : left) {
        Player* viewer = dynamic_cast<Player*>(spectator);
        if (!viewer) continue;
        if (viewer->attackedCreature == creature->getID()) checkTargetInRange(viewer, creature);
        viewer->onCreatureDisappear(creature, oldStackPos, true);
    }
    for (Creature* spectator : left)
        if (!dynamic_cast<Player*>(spectator)) spectator->onCreatureDisappear(creature, oldStackPos, true);

    creature->setDirection(facingAfterTeleport(creature->getDirection(), oldPos, dest));
    creature->pos = dest;
    Player* teleported = dynamic_cast<Player*>(creature);
    if (teleported && teleported->attackedCreature != 0)
        if (Creature* target = findCreature(teleported->attackedCreature)) checkTargetInRange(teleported, target);

    SpectatorList arrived;
    collectSpectators(SpectatorRange(dest, true), arrived);
    if (teleported) {
        for (Creature* spectator : arrived) {
            Player* viewer = dynamic_cast<Player*>(spectator);
            if (!viewer) continue;
            // Hidden by the talk command: only itself and viewers of its access or higher see it come.
            if (teleported->commandInvisible && viewer != teleported && viewer->access < teleported->access) continue;
            if (viewer->attackedCreature == creature->getID()) checkTargetInRange(viewer, creature);
            viewer->onTeleport(creature, oldPos, oldStackPos);
        }
    } else {
        // The players around redraw the tile, once for each creature in the crowd.
        for (size_t i = 0; i < arrived.size(); ++i) creatureBroadcastTileUpdated(dest);
    }
    for (Creature* spectator : arrived)
        if (!dynamic_cast<Player*>(spectator)) spectator->onTeleport(creature, oldPos, oldStackPos);
}

void Game::creatureBroadcastTileUpdated(const Position& pos)
{
    ScopedLock lock(gameLock, "Game::creatureBroadcastTileUpdated()");
    SpectatorList spectators;
    collectSpectators(SpectatorRange(pos, true), spectators);
    for (Creature* spectator : spectators)
        if (dynamic_cast<Player*>(spectator)) spectator->onTileUpdated(pos);
}
