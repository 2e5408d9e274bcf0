// Chance timers: setting them from a monster file's values and rolling when their time is up.
#include "creatures/ChanceTimer.h"

#include <algorithm>

#include "foundation/Tools.h"

namespace {

constexpr int32_t MAX_CHANCE = 100;

}  // namespace

ChanceTimer::ChanceTimer(int32_t intervalMs, int32_t chancePercent, int32_t extraValue)
{
    set(intervalMs, chancePercent, extraValue);
}

void ChanceTimer::set(int32_t intervalMs, int32_t chancePercent, int32_t extraValue)
{
    if (intervalMs >= 0) {
        interval = intervalMs;
        ticksLeft = intervalMs;
    }
    if (chancePercent >= 0) chance = std::min(chancePercent, MAX_CHANCE);
    if (extraValue >= 0) extra = extraValue;
}

bool ChanceTimer::onTick(int32_t elapsedMs) const
{
    ticksLeft -= elapsedMs;
    if (ticksLeft > 0) return false;
    ticksLeft = interval;
    return chance >= randomRange(1, MAX_CHANCE);
}
