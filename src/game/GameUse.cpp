// Using items: a plain use, a use on a place or thing, a use on a creature of the battle list,
// and turning an item. A use that is not a rune cast goes to the item actions, which keep the
// rules of near and far use; rune casts join before them, through the spells. Each request takes
// the game lock once, for its test that the player is in the world and for its work.
#include <cstdlib>

#include "creatures/Player.h"
#include "game/Game.h"
#include "scripting/Actions.h"
#include "world/Item.h"

namespace {

constexpr int32_t BATTLE_RANGE_X = 7;  // squares east or west of a creature picked in the battle list
constexpr int32_t BATTLE_RANGE_Y = 5;  // squares north or south

bool isNextTo(const Position& at, const Position& pos)
{
    return pos.x != OFF_MAP_X && pos.z == at.z && std::abs(pos.x - at.x) <= 1 && std::abs(pos.y - at.y) <= 1;
}

}  // namespace

bool Game::playerUseItem(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId, uint8_t windowIndex)
{
    ScopedLock lock(gameLock, "Game::playerUseItem()");
    if (player->removed || !actions) return false;
    actions->useItem(player, pos, stackPos, itemId, windowIndex);
    return true;
}

bool Game::playerUseItemEx(Player* player, const Position& fromPos, uint8_t fromStackPos, const Position& toPos,
                           uint8_t toStackPos, uint16_t itemId)
{
    ScopedLock lock(gameLock, "Game::playerUseItemEx()");
    if (player->removed || !actions) return false;
    Thing* thing = thingAt(fromPos, fromStackPos, player);
    if (!thing || !thing->getItem()) return false;
    // A rune is cast on the target as the client gave it, by its spell, before any action is asked.
    actions->useItemEx(player, fromPos, fromStackPos, toPos, toStackPos, itemId);
    return true;
}

bool Game::playerUseBattleWindow(Player* player, const Position& /*pos*/, uint8_t /*stackPos*/, uint16_t /*itemId*/,
                                 uint32_t creatureId)
{
    ScopedLock lock(gameLock, "Game::playerUseBattleWindow");
    if (player->removed) return false;
    const Creature* creature = findCreature(creatureId);
    if (!creature || dynamic_cast<const Player*>(creature)) return false;
    if (creature->pos.z != player->pos.z || std::abs(creature->pos.x - player->pos.x) > BATTLE_RANGE_X ||
        std::abs(creature->pos.y - player->pos.y) > BATTLE_RANGE_Y)
        return false;
    // Only a rune does anything aimed at a creature: it is cast by its spell on the creature's
    // position. Anything else is no use here.
    return false;
}

void Game::playerRotateItem(Player* player, const Position& pos, uint8_t stackPos, uint16_t /*itemId*/)
{
    ScopedLock lock(gameLock, "Game::playerRotateItem()");
    if (player->removed) return;
    if (!isNextTo(player->pos, pos)) {
        player->sendCancel("Too far away.");
        return;
    }
    Thing* thing = thingAt(pos, stackPos, player);
    Item* item = thing ? thing->getItem() : nullptr;
    if (item && item->rotate()) sendUpdateThing(player, pos, item, stackPos);
}
