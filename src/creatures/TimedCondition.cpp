// Timed conditions: counting down to the next firing, and the table's look-up.
#include "creatures/TimedCondition.h"

TimedCondition::TimedCondition(int32_t intervalMs, int32_t firings, const MagicEffectTargetCreatureCondition& conditionEffect)
    : interval(intervalMs), count(firings), ticksLeft(intervalMs), effect(conditionEffect)
{
}

bool TimedCondition::onTick(int32_t elapsedMs)
{
    ticksLeft -= elapsedMs;
    if (ticksLeft > 0 || count <= 0) return false;
    ticksLeft = interval;
    --count;
    return true;
}

bool ConditionTable::hasCondition(int32_t key) const
{
    const auto found = find(key);
    return found != end() && !found->second.empty();
}
