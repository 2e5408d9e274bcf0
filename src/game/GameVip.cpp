// VIP presence: the players whose VIP name list holds a player's name learn that it entered or
// left the world, and whether a character of a name exists at all, which the player store
// answers from its files.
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
