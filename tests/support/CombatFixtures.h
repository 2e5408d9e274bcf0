// Fights in a test world: the item types combat names (charms, burning weapons, a rod, corpses,
// pools, fields), players and monsters whose blow, armour and shield are fixed numbers so that a
// hit's damage follows from the case alone, and a world that makes them, sighted, in one shared
// log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Player.h"
#include "support/PlayerFixtures.h"
#include "support/WorldFixtures.h"

namespace combatitems {
enum : uint16_t {
    FIRE_FIELD = 1492,         // the stages of a field, in order
    FIRE_FIELD_LOW = 1493,
    FIRE_FIELD_EMBERS = 1494,
    MAGIC_WALL = 1497,         // a field that blocks walking
    STONE_AMULET = 2197,       // every kind x 0.05
    SILVER_AMULET = 2200,      // every kind x 0.95
    FLAME_AMULET = 2201,       // fire x 0.9
    GARLIC_NECKLACE = 2199,    // life drain x 0.05
    POOL = 2025,               // the blood a death leaves
    SPLASH = 2019,             // the blood a hit leaves
    FIRE_SWORD = 2392,         // burns what it hits
    POISON_DAGGER = 2411,      // poisons what it hits
    SHOCK_STAFF = 2396,        // shocks what it hits and breaks
    SHOCK_BLADE = 2436,        // shocks what it hits
    VENOM_ROD = 2182,          // a rod, shoots poison
    GOLDEN_HELMET = 2471,
    MAGIC_PLATE = 2472,
    SPEAR = 2389,
    CORPSE_MALE = 3058,
    CORPSE_FEMALE = 3065,
    CORPSE = 3128,             // a creature's
};
}  // namespace combatitems

inline const char* const COMBAT_ITEM_TYPES = R"(
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 1492] u8 ATTR_NAME ["fire field"] }
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 1493] u8 ATTR_NAME ["fire field"] }
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 1494] u8 ATTR_NAME ["embers"] }
node GROUP_NONE { u32 0x7 u8 ATTR_SERVER_ID [u16 1497] u8 ATTR_NAME ["magic wall"] }
node GROUP_SPLASH { u32 0 u8 ATTR_SERVER_ID [u16 2025] u8 ATTR_NAME ["pool"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2197] u8 ATTR_NAME ["stone amulet"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2199] u8 ATTR_NAME ["garlic necklace"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2200] u8 ATTR_NAME ["silver amulet"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2201] u8 ATTR_NAME ["flame amulet"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2392] u8 ATTR_NAME ["fire sword"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2396] u8 ATTR_NAME ["shock staff"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2436] u8 ATTR_NAME ["shock blade"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2182] u8 ATTR_NAME ["venom rod"] u8 ATTR_WEAPON [u8 6 u8 0 u8 5 u8 0 u8 0] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2411] u8 ATTR_NAME ["poison dagger"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2471] u8 ATTR_NAME ["golden helmet"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2472] u8 ATTR_NAME ["magic plate"] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 3058] u8 ATTR_NAME ["dead human"] u8 ATTR_MAX_ITEMS [u16 10] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 3065] u8 ATTR_NAME ["dead human"] u8 ATTR_MAX_ITEMS [u16 10] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 3128] u8 ATTR_NAME ["dead body"] u8 ATTR_MAX_ITEMS [u16 10] }
)";

// Charges of the charms; the might ring of the shared types has 20.
inline const char* const COMBAT_ITEM_XML = R"(<?xml version="1.0"?>
<items>
  <item id="2197" charges="2"/>
  <item id="2199" charges="5"/>
  <item id="2200" charges="1"/>
  <item id="2201" charges="5"/>
</items>
)";

// The shared test types, the player types and the combat types, in itemTypeRegistry.
inline void loadCombatItemTypes()
{
    static bool loaded = false;
    loadPlayerItemTypes();
    if (loaded) return;
    const ScratchDir dir;
    loadItemTypes(itemTypeRegistry, dir, COMBAT_ITEM_TYPES, COMBAT_ITEM_XML, capSystem(true));
    loaded = !::testing::Test::HasFatalFailure();
}

// A blow of a fixed damage against a fixed armour and shield: with both 0 a blow does exactly its
// damage, whatever the generator draws.
struct FixedBlow {
    int32_t weapon = 10;
    int32_t armor = 0;
    int32_t defense = 0;
};

class Fighter : public Player {
public:
    Fighter(std::vector<std::string>& log, const std::string& name)
        : Player(name, std::make_unique<SightedRecordingProtocol>(log, name))
    {
        // Far from the next skill level: one try tells nothing.
        for (PlayerSkill& skill : skills) skill.level = 10;
    }
    int32_t getWeaponDamage() const override { return blow.weapon; }
    int32_t getArmor() const override { return blow.armor; }
    int32_t getDefense() const override { return blow.defense; }

    FixedBlow blow;
};

class Beast : public WatchingMonster {
public:
    using WatchingMonster::WatchingMonster;
    int32_t getWeaponDamage() const override { return blow.weapon; }
    int32_t getArmor() const override { return blow.armor; }
    int32_t getDefense() const override { return blow.defense; }
    int64_t getLostExperience() override { return lostExperience; }

    FixedBlow blow;
    int64_t lostExperience = 0;  // what its death gives those who hurt it
};

// A test world with sighted fighters; "pzlocked", "exhausted" and the like come from the test's
// configuration.
class CombatWorld : public TestWorld {
public:
    CombatWorld() { loadCombatItemTypes(); }

    // In the world where it stands, its home (temple) there too.
    Fighter* fighter(const std::string& name, const Position& at)
    {
        auto* made = keep(new Fighter(log, name));
        made->pos = at;
        made->masterPos = at;
        return enter(made);
    }
    Beast* beast(const std::string& name, const Position& at)
    {
        auto* made = keep(new Beast(game, log, name));
        made->pos = at;
        return enter(made);
    }
    // The lines of the log that begin with the viewer's name and then the words.
    std::vector<std::string> linesOf(const std::string& viewer, const std::string& words) const
    {
        std::vector<std::string> found;
        const std::string start = viewer + " " + words;
        for (const std::string& line : log)
            if (line.rfind(start, 0) == 0) found.push_back(line);
        return found;
    }
};
