// Address lists and the two process-wide ones.
#include "server/AddressList.h"

// Keeps address and mask pairs in insertion order, each call locking the mutex, so lookups can run
// while another thread adds.
AddressList serverIPs;
AddressList bannedIPs;

void AddressList::add(uint32_t address, uint32_t mask)
{
    std::lock_guard<std::mutex> guard(mutex);
    list.push_back({address, mask});
}

void AddressList::clear()
{
    std::lock_guard<std::mutex> guard(mutex);
    list.clear();
}

std::vector<AddressEntry> AddressList::entries() const
{
    std::lock_guard<std::mutex> guard(mutex);
    // The copy is made before the guard unlocks, so callers iterate without the lock.
    return list;
}

std::optional<uint32_t> AddressList::firstMatch(uint32_t address) const
{
    std::lock_guard<std::mutex> guard(mutex);
    // Masking both sides lets an entry hold a full host address; a zero mask matches everything,
    // hiding later entries.
    for (const AddressEntry& entry : list)
        if ((entry.address & entry.mask) == (address & entry.mask)) return entry.address;
    return std::nullopt;
}
