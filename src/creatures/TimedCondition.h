// Timed conditions: a magic effect that repeats on its creature (burning, poison and the like),
// and the table a creature keeps them in, by the attack type of their effect.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game/MagicEffect.h"

class TimedCondition {
public:
    // The first firing is due one interval from now; it fires count times.
    TimedCondition(int32_t intervalMs, int32_t count, const MagicEffectTargetCreatureCondition& effect);

    // Counts the time down; true when the condition fires now, re-armed for the next interval.
    // Once its count is used up it stays due and never fires again.
    bool onTick(int32_t elapsedMs);
    const MagicEffectTargetCreatureCondition& getEffect() const { return effect; }
    int32_t getCount() const { return count; }
    int32_t getTicksLeft() const { return ticksLeft; }

private:
    int32_t interval;   // ms between two firings
    int32_t count;      // firings still to come
    int32_t ticksLeft;  // ms to the next firing
    MagicEffectTargetCreatureCondition effect;
};

// The conditions of a creature by attack-type key, each kind in the order added. The game's think
// tick runs the first of the fire, energy and poison kinds; the others are only looked up.
class ConditionTable : public std::map<int32_t, std::vector<TimedCondition>> {
public:
    bool hasCondition(int32_t key) const;
};
