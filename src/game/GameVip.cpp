// VIP presence: the players whose VIP name list holds a player's name learn that it entered or
// left the world, and whether a character of a name exists at all, which the player store
// answers from its files. The client edits the name list: a name of an existing character goes
// into the first free slot, as often as it is added; the player store keeps the list with the
// account.
#include "creatures/Player.h"
#include "game/Game.h"
#include "game/PlayerStorage.h"

void Game::vipLogin(Player* player)
{
    ScopedLock lock(gameLock, "Game::vipLogin()");
    const std::string name = player->getName();
    for (const auto& entry : creatures)
        if (const Player* watcher = dynamic_cast<const Player*>(entry.second)) watcher->sendVipNameLogin(name);
}

void Game::vipLogout(const std::string& name)
{
    ScopedLock lock(gameLock, "Game::vipLogout()");
    for (const auto& entry : creatures)
        if (const Player* watcher = dynamic_cast<const Player*>(entry.second)) watcher->sendVipNameLogout(name);
}

bool Game::isPlayer(const std::string& name)
{
    ScopedLock lock(gameLock, "Game::isPlayer()");
    return playerStore && playerStore->playerExists(name);
}

uint32_t Game::playerAddVipName(Player* player, const std::string& name, bool& online)
{
    ScopedLock lock(gameLock, "Game::playerAddVipName()");
    if (player->removed) return 0;
    online = dynamic_cast<Player*>(getCreatureByName(name)) != nullptr;
    if (!isPlayer(name)) {
        player->sendCancel("A player with that name does not exist.");
        return 0;
    }
    for (size_t slot = 0; slot < VIP_NAME_SLOTS; ++slot) {
        if (!player->vipNames[slot].empty()) continue;
        player->vipNames[slot] = name;
        return uint32_t(slot + 1);
    }
    player->sendCancel("Your VIP list is currently full, please remove some of your VIP's before adding more.");
    return 0;
}

void Game::playerRemoveVipName(Player* player, uint32_t entryId)
{
    ScopedLock lock(gameLock, "Game::playerRemoveVipName()");
    if (!player->removed && entryId >= 1 && entryId <= VIP_NAME_SLOTS) player->vipNames[entryId - 1].clear();
}
