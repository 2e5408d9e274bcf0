// Creature numbers: every creature gets a running number, unique among all live creatures of
// every kind, which its type tag turns into its creature id. Numbers are handed out and given
// back under a lock of their own, so creatures may be made and destroyed on any thread.
#pragma once

#include <cstdint>
#include <set>

#include "foundation/Lock.h"

constexpr uint32_t AUTO_ID_START = 1000;       // the counter's start; 1001 is the first number
constexpr uint32_t AUTO_ID_LAST = 0xFFFFFE;    // above it the counter wraps back to the start

class AutoID {
public:
    AutoID();           // hands out the next free number
    virtual ~AutoID();  // gives the number back
    AutoID(const AutoID&) = delete;
    AutoID& operator=(const AutoID&) = delete;

    uint32_t getAutoID() const { return autoId; }

private:
    friend class AutoIDTestAccess;

    // The process's counter and numbers in use, touched only under their lock.
    struct Numbers {
        Lock lock;
        uint32_t counter = AUTO_ID_START;
        std::set<uint32_t> inUse;
    };
    static Numbers& numbers();

    uint32_t autoId;
};
