// World maintenance: the shutdown countdown and the end of the world it leads to, the player limit
// and the cleaning of the map. The countdown's last step does its work under the game lock and
// lets go of it before the process is told to end: the files are written outside the lock, and
// no thread ends the process while another may be inside the world.
#include <string>
#include <vector>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "game/Game.h"
#include "world/ThingRef.h"

void Game::startShutdownCountdown(int32_t minutes)
{
    if (minutes > 0) checkShutdown(minutes);  // the last step, at 0, always runs as a task
}

void Game::checkShutdown(int32_t minutesLeft)
{
    if (minutesLeft > 0) {
        ScopedLock lock(gameLock, "Game::checkShutdown()");
        const std::string text =
            "SERVER SHUTDOWN IN " + std::to_string(minutesLeft) + (minutesLeft == 1 ? " MINUTE" : " MINUTES");
        for (const auto& entry : playerRegistry) entry.second->sendTextMessage(TEXTMSG_WARNING, text);
        flushSendBuffers();
        scheduleTask(createTask(minuteMs, [minutesLeft](Game* game) { game->checkShutdown(minutesLeft - 1); }));
        return;
    }
    {
        ScopedLock lock(gameLock, "Game::checkShutdown()");
        setGameState(GAME_STATE_CLOSED);
        // Each logout takes its player out of the registry: the walk goes over a copy of it.
        std::vector<ThingRef<Player>> online;
        for (const auto& entry : playerRegistry) online.emplace_back(entry.second);
        for (const ThingRef<Player>& player : online) player->kick();
        flushSendBuffers();  // which ends their connections
        serverSave();
        shutDown = true;
    }
    waitForSaves();
    consoleOut.line(":: shutdown...");
    if (processEnd) processEnd();
}

void Game::setMaxPlayers(int32_t limit)
{
    ScopedLock lock(gameLock, "Game::setMaxPlayers()");
    playerLimit = limit;
    if (playerLimitListener) playerLimitListener(limit);
}

uint32_t Game::cleanMap()
{
    ScopedLock lock(gameLock, "Game::cleanMap()");
    return map ? map->clean() : 0;
}
