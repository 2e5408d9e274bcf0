// The creature-number allocator: one counter and one set of numbers in use for the process.
#include "creatures/AutoID.h"

// Never destroyed, so a creature released while the process exits can still give its number back.
AutoID::Numbers& AutoID::numbers()
{
    static auto* state = new Numbers;
    return *state;
}

AutoID::AutoID()
{
    Numbers& state = numbers();
    ScopedLock lock(state.lock, "AutoID::AutoID()");
    if (++state.counter > AUTO_ID_LAST) state.counter = AUTO_ID_START;
    // Tested before increasing, so AUTO_ID_LAST + 1 is handed out when AUTO_ID_LAST is in use.
    while (state.inUse.count(state.counter) != 0) {
        if (state.counter > AUTO_ID_LAST) {
            state.counter = AUTO_ID_START;
        } else {
            ++state.counter;
        }
    }
    state.inUse.insert(state.counter);
    autoId = state.counter;
}

AutoID::~AutoID()
{
    Numbers& state = numbers();
    ScopedLock lock(state.lock, "AutoID::~AutoID()");
    state.inUse.erase(autoId);
}
