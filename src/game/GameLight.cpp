// The day and night cycle of the world light: every tick moves the time of day on, and around
// sunrise and sunset the light level climbs or falls between its darkest and brightest values.
// Nothing is sent here; players pick the world light up in their own think ticks.
#include <cstdlib>

#include "game/Game.h"

std::unique_ptr<SchedulerTask> Game::makeLightTask()
{
    return createTask(LIGHT_TICK_MS, [](Game* game) { game->checkLight(LIGHT_TICK_MS); });
}

void Game::checkLight(int32_t /*interval*/)
{
    ScopedLock lock(gameLock, "Game::checkLight()");
    scheduleNextRun(makeLightTask());

    lightHour += lightHourStep;
    if (lightHour > GAME_DAY_MINUTES) lightHour -= GAME_DAY_MINUTES;

    if (std::abs(lightHour - SUNRISE_MINUTE) < 2 * lightHourStep)
        lightState = LIGHT_STATE_SUNRISE;
    else if (std::abs(lightHour - SUNSET_MINUTE) < 2 * lightHourStep)
        lightState = LIGHT_STATE_SUNSET;

    int32_t newLevel = lightLevel;
    if (lightState == LIGHT_STATE_SUNSET)
        newLevel -= LIGHT_LEVEL_CHANGE;
    else if (lightState == LIGHT_STATE_SUNRISE)
        newLevel += LIGHT_LEVEL_CHANGE;

    if (newLevel <= LIGHT_LEVEL_NIGHT) {
        lightLevel = LIGHT_LEVEL_NIGHT;
        lightState = LIGHT_STATE_NIGHT;
    } else if (newLevel < LIGHT_LEVEL_DAY) {
        lightLevel = uint8_t(newLevel);
    } else {
        lightLevel = LIGHT_LEVEL_DAY;
        lightState = LIGHT_STATE_DAY;
    }
}
