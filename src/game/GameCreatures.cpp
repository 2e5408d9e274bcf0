// Creatures entering and leaving the world, the look-ups by id and by name, turning, and the
// range test of an attack target. Placement and removal keep the tile, the registries, the
// world's reference, the spectators, the ticks and a player's social state and file in step; the
// hooks of other subsystems sit at the numbered steps below, in the order they run.
#include <cstdlib>
#include <optional>
#include <string>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "game/ChannelManager.h"
#include "game/Game.h"
#include "game/Houses.h"
#include "game/PlayerStorage.h"
#include "world/Tile.h"

namespace {

constexpr int32_t TARGET_RANGE_X = 7;  // squares east and west an attack target may stand
constexpr int32_t TARGET_RANGE_Y = 5;  // squares north and south

// The first creature of the registry, in ascending id order, whose name upper-cased is the name.
template <typename T>
T* findByName(const CreatureRegistry<T>& registry, const std::string& name)
{
    const std::string wanted = upperCased(name);
    for (const auto& entry : registry)
        if (upperCased(entry.second->getName()) == wanted) return entry.second;
    return nullptr;
}

}  // namespace

Creature* Game::findCreature(uint32_t id) const
{
    return id == 0 ? nullptr : creatures.find(id);
}

Player* Game::findPlayer(uint32_t id) const
{
    return id == 0 ? nullptr : playerRegistry.find(id);
}

Creature* Game::getCreatureByName(const std::string& name)
{
    ScopedLock lock(gameLock, "Game::getCreatureByName()");
    return findByName(creatures, name);
}

Player* Game::getPlayerByName(const std::string& name)
{
    ScopedLock lock(gameLock, "Game::getPlayerByName()");
    return findByName(playerRegistry, name);
}

bool Game::placeCreature(Position& pos, Creature* creature, int32_t* queuePlace)
{
    ScopedLock lock(gameLock, "Game::placeCreature()");
    Player* player = dynamic_cast<Player*>(creature);

    // 1. The login queue, for players below the access that enters a full world at once.
    const Settings& settings = serverConfig.settings;
    if (player && player->access < settings.accessenter && (!player->isPremium() || settings.queuepremmy) &&
        playerLimit != NO_PLAYER_LIMIT &&
        !loginQueue.login(int32_t(player->accountNumber), int32_t(playerCount()), playerLimit, queuePlace))
        return false;

    // 2. A tile: the position, the 3x3 square around it, a player's temple.
    if (!map || !map->placeCreature(pos, creature, houseEntryRule(*creature),
                                    player ? std::optional<Position>(player->masterPos) : std::nullopt))
        return false;

    // 3. Registration; the creature is in the world from the moment its removed flag clears.
    creature->addRef();  // the world's reference
    creature->setID();
    creatures.add(creature);
    creature->onAddedToWorld();
    creature->removed = false;
    sendAddThing(nullptr, creature->pos, creature);

    // 4. A player's presence: its guild data, then the VIP notice.
    if (player) {
        consoleOut.line(playerCount(), " players online.");
        refreshPlayerGuild(player);
        vipLogin(player);
    }

    // 5. The first think tick.
    startThink(creature);
    return true;
}

bool Game::removeCreature(Creature* creature)
{
    ScopedLock lock(gameLock, "Game::removeCreature()");
    if (creature->removed) return false;
    if (!takeThing(nullptr, creature->pos, creature, false)) return false;

    creatures.remove(creature->getID());
    creature->onRemovedFromWorld();
    creature->removed = true;
    stopTicks(creature);

    if (Player* player = dynamic_cast<Player*>(creature)) {
        // Leaving the party and closing the trade come first, in that order; then the chat
        // channels, which must not keep a player that is gone.
        playerLeavesParties(player);
        if (player->trade.partner != 0) playerCloseTrade(player);
        chatChannels.removeUserFromAllChannels(player);
        if (!playerStore || !playerStore->savePlayer(player))
            consoleOut.line("Error while saving player: ", player->getName());
        consoleOut.line(playerCount(), " players online.");
        vipLogout(player->getName());
    }

    FreeThing(creature);  // the world's reference, dropped once this request is done
    return true;
}

void Game::creatureTurn(Creature* creature, Direction dir)
{
    ScopedLock lock(gameLock, "Game::creatureTurn()");
    if (creature->removed || creature->getDirection() == dir) return;
    creature->setDirection(dir);
    const Tile* tile = tileAt(creature->pos);
    const uint8_t stackPos = uint8_t(tile ? tile->getStackIndexOf(creature) : STACK_INDEX_NONE);
    notifySpectators(creature->pos, [creature, stackPos](Creature* spectator) {
        spectator->onCreatureTurn(creature, stackPos);
    });
}

void Game::checkTargetInRange(Player* player, const Creature* target)
{
    const Position& from = player->pos;
    const Position& to = target->pos;
    if (std::abs(to.x - from.x) <= TARGET_RANGE_X && std::abs(to.y - from.y) <= TARGET_RANGE_Y && to.z == from.z)
        return;
    player->sendCancel("Target lost.");
    playerSetAttackedCreature(player, 0);
}
