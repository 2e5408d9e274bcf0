// An interval that fires with a chance: monster types time their attacks and their voices with
// it. The extra value rides along for the owner (the exhaustion of a monster attack). The count
// down is the timer's running state, apart from its settings: a monster type that every monster of
// it reads as const still ticks the timers they share.
#pragma once

#include <cstdint>

class ChanceTimer {
public:
    ChanceTimer() = default;
    // The defaults, then set with the three values.
    ChanceTimer(int32_t intervalMs, int32_t chancePercent, int32_t extraValue);

    void reset() { *this = ChanceTimer(); }
    // A negative argument leaves its field as it is; the chance is at most 100.
    void set(int32_t intervalMs, int32_t chancePercent, int32_t extraValue);
    // Counts down; when the time is up it re-arms and rolls 1 to 100 against the chance.
    bool onTick(int32_t elapsedMs) const;

    int32_t getExtra() const { return extra; }
    int32_t getInterval() const { return interval; }
    int32_t getChance() const { return chance; }
    int32_t getTicksLeft() const { return ticksLeft; }

private:
    mutable int32_t ticksLeft = 2000;  // ms to the next roll
    int32_t interval = 2000;           // ms between rolls
    int32_t chance = 80;               // percent
    int32_t extra = 0;
};
