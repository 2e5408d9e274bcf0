// The spawn check on its timer: every spawn of the game's spawn manager looks at its slots again.
#include <algorithm>

#include "foundation/ServerConfig.h"
#include "game/Game.h"

namespace {

std::unique_ptr<SchedulerTask> spawnTask(int32_t interval)
{
    return createTask(interval, [interval](Game* game) { game->checkSpawns(interval); });
}

}  // namespace

void Game::startSpawnChecks()
{
    // An interval below 1 ms would keep the event thread at nothing else.
    scheduleTask(spawnTask(std::max(1, serverConfig.read(configkey::spawncheck))));
}

void Game::checkSpawns(int32_t interval)
{
    ScopedLock lock(gameLock, "Game::checkSpawns()");
    spawns.checkSpawns();
    scheduleNextRun(spawnTask(interval));
}
