// A window into the creature-number allocator for the tests: its counter and numbers in use.
#pragma once

#include "creatures/AutoID.h"

class AutoIDTestAccess {
public:
    static void setCounter(uint32_t value)
    {
        AutoID::Numbers& numbers = AutoID::numbers();
        ScopedLock lock(numbers.lock);
        numbers.counter = value;
    }

    static bool inUse(uint32_t number)
    {
        AutoID::Numbers& numbers = AutoID::numbers();
        ScopedLock lock(numbers.lock);
        return numbers.inUse.count(number) != 0;
    }
};
