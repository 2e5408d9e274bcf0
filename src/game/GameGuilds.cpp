// A player's copy of its guild data follows the guild registry: on entering the world and after
// every change to the registry by its name.
#include "creatures/Player.h"
#include "game/ChannelManager.h"
#include "game/Game.h"

void Game::refreshPlayerGuild(const std::string& playerName)
{
    ScopedLock lock(gameLock, "Game::refreshPlayerGuild()");
    // The name is looked up among all creatures, as the script functions that change guilds do.
    if (Player* player = dynamic_cast<Player*>(getCreatureByName(playerName))) refreshPlayerGuild(player);
}

void Game::refreshPlayerGuild(Player* player)
{
    ScopedLock lock(gameLock, "Game::refreshPlayerGuild()");
    const int32_t oldGuildId = player->getGuildId();
    guilds.RefreshPlayerGuildInfo(player);
    if (player->getGuildId() != oldGuildId) playerGuildChanged(player);
}

void Game::playerGuildChanged(Player* player)
{
    chatChannels.onGuildChange(player);
}
