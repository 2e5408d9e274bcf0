// The summons list: what a player pays in mana to summon a creature by spell words, by creature
// name, read from summons.xml under the data directory at start-up. The creature itself comes
// from its monster type.
#pragma once

#include <cstdint>
#include <map>
#include <string>

constexpr int32_t NOT_SUMMONABLE = -1;  // the cost of a name the list does not hold

// Reads the list into the table, adding to what is there (a name given again takes the later
// cost). False when the file is missing, malformed or not rooted in "summons". A "summon" without
// "name" or "mana" is passed over.
bool loadSummons(const std::string& dataDir);
// The cost stored for the name in any letter case, NOT_SUMMONABLE when it is not listed.
int32_t getSummonMana(const std::string& name);

// The mana cost by lower-cased creature name.
extern std::map<std::string, int32_t> summonTable;
