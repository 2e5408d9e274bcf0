// The resident size of the benchmark process, for counters of what a built world takes.
#pragma once

#include <fstream>
#include <string>

// KiB of the process that are in memory now; 0 where /proc does not tell.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}
