// The account record that the account store hands to the login: number, type, premium days,
// stored password and the names of its characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Account {
    uint32_t number = 0;                  // 0: no account was loaded
    int32_t type = 0;
    int32_t premiumDays = 0;
    std::string password;                 // as stored: plain text or an MD5 digest
    std::vector<std::string> characters;  // sorted ascending by byte value
};
