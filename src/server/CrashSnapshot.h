// What a crash report tells about the machine and the process. The readers marked for signal
// handlers use only open, read and close on /proc files into fixed buffers, and plain arithmetic;
// the others run when a reporter is installed.
#pragma once

#include <cstdint>

// A moment as a calendar date and time of day.
struct CivilTime {
    int64_t year;
    uint32_t month;    // 1 to 12
    uint32_t day;      // 1 to 31
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t weekday;  // 0 Sunday to 6 Saturday
};

// Seconds since 1970-01-01 00:00:00 (in whatever zone the count was taken), as a calendar time.
CivilTime civilTime(int64_t seconds);

struct MemoryState {
    uint64_t totalKiB = 0;
    uint64_t availableKiB = 0;

    uint64_t loadPercent() const { return totalKiB ? (totalKiB - availableKiB) * 100 / totalKiB : 0; }
};

struct ProcessTimes {
    uint64_t userTicks = 0;    // clock ticks of CPU time, all threads
    uint64_t kernelTicks = 0;
    uint64_t startTicks = 0;   // clock ticks after the machine's boot
};

// For signal handlers; each answers false when its /proc file cannot be read or lacks the value.
bool readMemoryState(MemoryState& memory);
bool readProcessTimes(ProcessTimes& times);
bool readThreadCount(uint64_t& threads);
// The end of the memory mapping that holds the address; 0 when none does.
uint64_t mappingEnd(uint64_t address);

// Not for signal handlers.
int64_t readBootTime();      // seconds since 1970 (UTC) at the machine's boot; 0 when unknown
int64_t localUtcOffset();    // seconds the local time is ahead of UTC, now
uint64_t programLoadOffset();  // bytes the running program lies above its link-time addresses
