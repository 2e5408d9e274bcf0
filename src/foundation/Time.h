// Clocks and sleeping. Wall-clock milliseconds are for what is shown or stored; the monotonic
// clock is for due times, so a change of the system clock never freezes or bursts the scheduler.
#pragma once

#include <cstdint>

// Wall-clock milliseconds since the epoch.
int64_t currentTimeMillis();

// Milliseconds of a steady clock with an arbitrary origin; only differences mean anything.
int64_t monotonicMillis();

void sleepMillis(uint32_t ms);

// Alternates between starting a timing (returns 0.0) and ending it (returns the elapsed seconds).
// Process-wide and unguarded: one timing at a time.
double stopwatch();
