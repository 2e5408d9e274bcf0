// A list of (address, mask) pairs, both IPv4 in network byte order: the server's own addresses,
// from which the account login picks the one to send a client, and the banned client addresses.
// An address matches an entry when both agree on the bits of the entry's mask.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

struct AddressEntry {
    uint32_t address;
    uint32_t mask;
};

class AddressList {
public:
    void add(uint32_t address, uint32_t mask);
    void clear();
    std::vector<AddressEntry> entries() const;
    // The address of the first entry the given address matches, in list order.
    std::optional<uint32_t> firstMatch(uint32_t address) const;
    bool matches(uint32_t address) const { return firstMatch(address).has_value(); }

private:
    mutable std::mutex mutex;  // the ban list grows at run time while logins test it
    std::vector<AddressEntry> list;
};

// Filled by start-up and unchanged afterwards.
extern AddressList serverIPs;
// Empty at start; grows by a talk command.
extern AddressList bannedIPs;
