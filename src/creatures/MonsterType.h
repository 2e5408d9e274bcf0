// A monster type: the record one monster file gives (statistics, looks, blood, fighting style,
// physical attacks, spells, immunities, voices, summons and loot), read once and read by every
// monster of the type for its whole life. The timers of the attacks, spells and voices belong to
// the type, so all its monsters advance and fire the same ones. Rolling the loot into a corpse
// lives here too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "creatures/ChanceTimer.h"

class Container;
class Item;

// One physical attack. Monsters keep a copy of the one they fired last, so a reload of the types
// never leaves them pointing at a record that is gone.
struct MonsterAttack {
    uint32_t kind = 0;      // FIGHT_MELEE or FIGHT_DISTANCE
    int32_t shotKind = 0;   // projectile effect of a distance attack, 0 none
    int32_t minDamage = 0;
    int32_t maxDamage = 1;
};

struct PhysicalAttack {
    MonsterAttack attack;
    ChanceTimer timer;
};

struct MonsterVoice {
    std::string sentence;
    ChanceTimer timer;  // the extra value is not used
};

struct MonsterSummon {
    std::string name;         // a monster type name
    uint32_t chance = 100000; // per 100000 at each attempt, 100 to 100000
};

constexpr uint32_t LOOT_CHANCE_RANGE = 100000;  // loot and summon chances are per this many
constexpr uint16_t MAX_LOOT_COUNT = 100;

struct LootEntry {
    uint16_t itemId = 0;      // 0 none
    uint16_t countmax = 0;    // stackables only, at most 100
    uint32_t chance = 0;      // per 100000
    uint32_t chancemax = 0;   // per 100000, stackables only: below it the whole countmax drops
    std::vector<LootEntry> children;  // what a container entry holds
};

// Two draws of the game's generator combined into 0 to 99999, for loot and summon chances.
uint32_t lootRoll();

// The immunity bit of a "defense" keyword of a monster file, 0 for a keyword it does not know.
uint32_t immunityOfKeyword(const std::string& keyword);
// The projectile of a distance attack's "name", 0 for a name it does not know.
int32_t shotKindOfKeyword(const std::string& keyword);

constexpr uint8_t NO_BLOOD_SPLASH = 255;

struct MonsterType {
    explicit MonsterType(std::string typeName = "") : name(std::move(typeName)) {}

    // Every default again; the name stays.
    void reset() { *this = MonsterType(name); }

    // Rolls every loot entry into the corpse; the last item rolled lies first. A container of
    // the loot whose contents all missed is not put in, and what the corpse cannot hold is let go.
    void createLoot(Container* corpse) const;
    // One entry: a new item (the caller holds its reference) or null when the roll missed.
    Item* createLootItem(const LootEntry& entry) const;
    // The children of a container entry, rolled into the container.
    void createLootContainer(Container* container, const LootEntry& entry) const;

    std::string name;
    int64_t experience = 0;
    int32_t armor = 0;
    int32_t defense = 0;
    bool hasRangedAttack = false;   // a distance attack or a spell: it can hit from where it stands
    bool canpushitems = false;      // walks through moveable items, pushing or destroying them
    int32_t staticattack = 1;       // 1 to 32767: beside its target it moves with the chance 1 in this
    uint16_t changetarget = 1;      // per 10000, at each re-evaluation: look for a new target nearby
    int32_t maxSummons = 0;         // at most 100
    int32_t targetdistance = 1;     // squares kept from the target, at least 1 (1: close combat)
    int32_t runonhealth = 0;        // hit points at or below which it flees, 0 never
    bool pushable = true;
    int32_t speed = 200;
    int32_t level = 1;
    int32_t magLevel = 1;
    int32_t health = 100;
    int32_t healthMax = 100;
    int32_t lookHead = 10, lookBody = 10, lookLegs = 10, lookFeet = 10;
    int32_t lookType = 10;
    int32_t lookCorpse = 1000;      // item type of the corpse
    int32_t lookMaster = 10;        // the look type a temporary outfit returns to
    uint32_t immunities = 0;        // DamageKind bits
    int32_t bloodColor = 180;       // text colour of the damage numbers shown when it is hurt
    uint8_t bloodEffect = 0;        // effect shown on its square when it is hit
    uint8_t bloodSplash = 2;        // fluid of the splash it leaves, NO_BLOOD_SPLASH none

    std::map<std::string, std::vector<ChanceTimer>> instantSpells;  // by spell words
    std::map<uint16_t, std::vector<ChanceTimer>> runeSpells;        // by rune item id
    std::vector<PhysicalAttack> physicalAttacks;                    // in file order
    std::vector<MonsterVoice> voices;                               // in file order
    std::vector<MonsterSummon> summonEntries;                       // in file order
    std::vector<LootEntry> loot;                                    // in file order
};
