// Clocks, sleeping and the start-up stopwatch.
#include "foundation/Time.h"

#include <chrono>
#include <thread>

// Reads the system clock for wall time and the steady clock for intervals, each cut to whole
// milliseconds. The stopwatch keeps its state between calls in function statics and times by the
// wall clock.
int64_t currentTimeMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t monotonicMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMillis(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double stopwatch()
{
    static bool running = false;
    static int64_t startedAt = 0;
    if (!running) {
        running = true;
        startedAt = currentTimeMillis();
        return 0.0;
    }
    running = false;
    const int64_t now = currentTimeMillis();
    // Whole seconds and remainders are subtracted apart: from 1900 to 3100 gives 2 + (100 - 900) /
    // 1000 = 1.2.
    return (now / 1000 - startedAt / 1000) + double(now % 1000 - startedAt % 1000) / 1000.0;
}
