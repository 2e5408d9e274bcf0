// Item-type databases for tests, written as node-tree descriptions: names for the format's
// groups, flag bits and attributes, and the root with its version record around type nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/TestSupport.h"
#include "world/Item.h"
#include "world/Items.h"

inline const char* const ITEM_DEFINES = R"(
define GROUP_NONE 0
define GROUP_GROUND 1
define GROUP_CONTAINER 2
define GROUP_RUNE 6
define GROUP_TELEPORT 7
define GROUP_WRITEABLE 9
define GROUP_KEY 10
define GROUP_SPLASH 11
define GROUP_FLUID 12

define FLAG_BLOCK_SOLID 0x1
define FLAG_BLOCK_PROJECTILE 0x2
define FLAG_BLOCK_PATHFIND 0x4
define FLAG_ACCEPTS_ITEMS 0x8
define FLAG_USEABLE 0x10
define FLAG_PICKUPABLE 0x20
define FLAG_MOVEABLE 0x40
define FLAG_STACKABLE 0x80
define FLAG_FLOORCHANGE_DOWN 0x100
define FLAG_FLOORCHANGE_NORTH 0x200
define FLAG_FLOORCHANGE_EAST 0x400
define FLAG_FLOORCHANGE_SOUTH 0x800
define FLAG_FLOORCHANGE_WEST 0x1000
define FLAG_ALWAYS_ON_TOP 0x2000
define FLAG_READABLE 0x4000
define FLAG_ROTATABLE 0x8000
define FLAG_NO_DECAY 0x80000
define FLAGS_ITEM 0x60

define ATTR_SERVER_ID 0x10
define ATTR_CLIENT_ID 0x11
define ATTR_NAME 0x12
define ATTR_DESCRIPTION 0x13
define ATTR_SPEED 0x14
define ATTR_SLOT 0x15
define ATTR_MAX_ITEMS 0x16
define ATTR_WEIGHT 0x17
define ATTR_RUNE_MAGIC_LEVEL 0x1B
define ATTR_ROTATE_TO 0x1E
define ATTR_DECAY 0x25
define ATTR_WEAPON 0x26
define ATTR_AMMO 0x27
define ATTR_ARMOR 0x28
define ATTR_WRITTEN_ID 0x29
define ATTR_LIGHT 0x2A
)";

// The 128 unused bytes that close the version record.
inline std::string versionPadding()
{
    return "x\"" + std::string(256, '0') + "\"";
}

// A whole database: the defines, the root with the version attribute, then the type nodes.
inline std::string itemDatabase(const std::string& typeNodes, uint32_t minor = 3, uint32_t major = 2,
                                uint32_t build = 7)
{
    return std::string(ITEM_DEFINES) + "node 0 {\n  u32 0\n  u8 1 [ u32 " + std::to_string(major) + " u32 " +
           std::to_string(minor) + " u32 " + std::to_string(build) + " " + versionPadding() + " ]\n" + typeNodes +
           "\n}\n";
}

// Load options with the cap system on or off (weights kept or not) and no rune spells.
inline ItemLoadOptions capSystem(bool on)
{
    ItemLoadOptions options;
    options.capsystem = on;
    return options;
}

// Compiles the database into the folder and loads it (and the item XML, when given) into the
// registry; fails the test when either load fails.
inline void loadItemTypes(Items& registry, const ScratchDir& dir, const std::string& typeNodes,
                          const std::string& itemXml = "", const ItemLoadOptions& options = {})
{
    const std::string database = dir.nodeTree("items/items.vkb", itemDatabase(typeNodes));
    ASSERT_EQ(registry.loadFromBinary(database, options), 0);
    if (!itemXml.empty()) {
        ASSERT_TRUE(registry.loadFromXml(dir.write("items/items.xml", itemXml)));
    }
}

// Holds the reference that Item::create hands out and drops it at the end of the scope.
struct ReleaseItem {
    void operator()(Item* item) const { item->release(); }
};
using ItemPtr = std::unique_ptr<Item, ReleaseItem>;
inline ItemPtr makeItem(uint16_t id, uint16_t count = 0)
{
    return ItemPtr(Item::create(id, count));
}

// The types the item and container tests use, in the process-wide registry.
namespace testitems {
enum : uint16_t {
    WATER = 1,
    BLOOD = 2,
    WALL = 1100,          // on top; blocks walking, projectiles and paths
    BOULDER = 1101,       // blocks walking and paths, immovable
    TABLE = 1102,         // blocks walking, has height, moveable
    STAIRS = 1103,        // on top, leads north
    LADDER = 1104,        // on top, leads down
    RAMP_EAST = 1105,     // leads east
    RAMP_SOUTH = 1106,    // on top, leads south
    RAMP_WEST = 1107,     // leads west
    COUNTER = 1108,       // blocks walking, has height, immovable
    BARREL = 1109,        // moveable; blocks path finding only
    TELEPORT = 1387,      // on top
    CHAIR = 1650,         // rotates to CHAIR_TURNED
    CHAIR_TURNED = 1651,  // rotatable, but to nothing
    CHAIR_FIXED = 1652,   // has a rotation target but is not rotatable
    BAG = 1987,           // capacity 8, 8.0 oz
    BACKPACK = 1988,      // capacity 20, 18.0 oz
    VIAL = 2006,
    SPLASH = 2019,
    POOL = 2025,          // the splash a death leaves
    KEY = 2087,
    GOLD = 2148,
    PLATINUM = 2152,
    CRYSTAL = 2160,
    RING = 2164,          // 20 charges
    RUNE = 2268,
    SWORD = 2376,         // Atk 14 Def 12, 35.0 oz
    BOW = 2456,           // distance weapon without attack or defence
    ARMOR = 2467,         // Arm 4
    SHIELD = 2512,        // Def 14
    ARROW = 2544,         // ammunition, stackable
    PARCEL = 2595,        // one of the items creatures climb on; blocks, has height, pickupable
    LETTER = 2597,        // becomes WRITTEN_LETTER once written on
    WRITTEN_LETTER = 2598,
    TIMED = 3000,         // 120000 ms
    BRAND_NEW = 3001,     // 60000 ms
    NAMELESS = 3100,
    TORCH = 3200,         // decays in place to BURNT_TORCH after 300 s
    BURNT_TORCH = 3201,   // vanishes when it decays
    MYSTERY_BOX = 3202,   // decays into a BAG
    BODY = 3203,          // container, decays in place to REMAINS_BOX
    REMAINS_BOX = 3204,   // container, decays into the plain REMAINS
    REMAINS = 3205,       // does not decay
    EVERLASTING = 3206,   // a decay time of 0
    STATUE = 3300,        // 100.0 oz, with a description
    SIGN = 3301,
    CRATE = 3400,         // container of 300 places
    GRASS = 4526,
    HOLE = 4527,          // ground leading down
    WATER_GROUND = 4528,  // ground that blocks walking and paths
    ROCK_GROUND = 4529,   // ground that blocks walking and projectiles
    SLOPE_GROUND = 4530,  // ground marked as leading north
};
}  // namespace testitems

inline const char* const TEST_ITEM_TYPES = R"(
define STACKABLE 0xE0
define WALL_FLAGS 0x2007     # on top, blocks solid, projectiles and paths
define BOULDER_FLAGS 0x5     # blocks solid and paths
define TABLE_FLAGS 0x49      # blocks solid, has height, moveable
define COUNTER_FLAGS 0x9     # blocks solid, has height
define BARREL_FLAGS 0x44     # blocks paths, moveable
define PARCEL_FLAGS 0x69     # blocks solid, has height, pickupable, moveable
define ON_TOP_NORTH 0x2200   # on top, leads north
define ON_TOP_DOWN 0x2100    # on top, leads down
define ON_TOP_SOUTH 0x2800   # on top, leads south
define WATER_FLAGS 0x5       # blocks solid and paths
define ROCK_FLAGS 0x3        # blocks solid and projectiles
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 20001] u8 ATTR_NAME ["water"] }
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 20002] u8 ATTR_NAME ["blood"] }
node GROUP_NONE { u32 WALL_FLAGS u8 ATTR_SERVER_ID [u16 1100] u8 ATTR_NAME ["stone wall"] }
node GROUP_NONE { u32 BOULDER_FLAGS u8 ATTR_SERVER_ID [u16 1101] u8 ATTR_NAME ["boulder"] }
node GROUP_NONE { u32 TABLE_FLAGS u8 ATTR_SERVER_ID [u16 1102] u8 ATTR_NAME ["table"] }
node GROUP_NONE { u32 ON_TOP_NORTH u8 ATTR_SERVER_ID [u16 1103] u8 ATTR_NAME ["stairs"] }
node GROUP_NONE { u32 ON_TOP_DOWN u8 ATTR_SERVER_ID [u16 1104] u8 ATTR_NAME ["ladder"] }
node GROUP_NONE { u32 FLAG_FLOORCHANGE_EAST u8 ATTR_SERVER_ID [u16 1105] u8 ATTR_NAME ["ramp"] }
node GROUP_NONE { u32 ON_TOP_SOUTH u8 ATTR_SERVER_ID [u16 1106] u8 ATTR_NAME ["ramp"] }
node GROUP_NONE { u32 FLAG_FLOORCHANGE_WEST u8 ATTR_SERVER_ID [u16 1107] u8 ATTR_NAME ["ramp"] }
node GROUP_NONE { u32 COUNTER_FLAGS u8 ATTR_SERVER_ID [u16 1108] u8 ATTR_NAME ["counter"] }
node GROUP_NONE { u32 BARREL_FLAGS u8 ATTR_SERVER_ID [u16 1109] u8 ATTR_NAME ["barrel"] }
node GROUP_TELEPORT { u32 FLAG_ALWAYS_ON_TOP u8 ATTR_SERVER_ID [u16 1387] u8 ATTR_NAME ["magic forcefield"] }
node GROUP_NONE { u32 FLAG_ROTATABLE u8 ATTR_SERVER_ID [u16 1650] u8 ATTR_NAME ["wooden chair"] u8 ATTR_ROTATE_TO [u16 1651] }
node GROUP_NONE { u32 FLAG_ROTATABLE u8 ATTR_SERVER_ID [u16 1651] u8 ATTR_NAME ["wooden chair"] }
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 1652] u8 ATTR_NAME ["wooden chair"] u8 ATTR_ROTATE_TO [u16 1650] }
node GROUP_CONTAINER { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 1987] u8 ATTR_NAME ["bag"] u8 ATTR_MAX_ITEMS [u16 8] u8 ATTR_WEIGHT [f64 8.0] }
node GROUP_CONTAINER { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 1988] u8 ATTR_NAME ["backpack"] u8 ATTR_MAX_ITEMS [u16 20] u8 ATTR_WEIGHT [f64 18.0] }
node GROUP_FLUID { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2006] u8 ATTR_NAME ["vial"] u8 ATTR_WEIGHT [f64 1.8] }
node GROUP_SPLASH { u32 0 u8 ATTR_SERVER_ID [u16 2019] u8 ATTR_NAME ["splash"] }
node GROUP_SPLASH { u32 0 u8 ATTR_SERVER_ID [u16 2025] u8 ATTR_NAME ["pool"] }
node GROUP_KEY { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2087] u8 ATTR_NAME ["wooden key"] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 2148] u8 ATTR_NAME ["gold coin"] u8 ATTR_WEIGHT [f64 0.1] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 2152] u8 ATTR_NAME ["platinum coin"] u8 ATTR_WEIGHT [f64 0.1] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 2160] u8 ATTR_NAME ["crystal coin"] u8 ATTR_WEIGHT [f64 0.1] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2164] u8 ATTR_NAME ["might ring"] }
node GROUP_RUNE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2268] u8 ATTR_NAME ["sudden death"] u8 ATTR_WEIGHT [f64 1.2] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2376] u8 ATTR_NAME ["sword"] u8 ATTR_WEAPON [u8 1 u8 0 u8 0 u8 14 u8 12] u8 ATTR_WEIGHT [f64 35.0] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2456] u8 ATTR_NAME ["bow"] u8 ATTR_WEAPON [u8 5 u8 1 u8 0 u8 0 u8 0] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2467] u8 ATTR_NAME ["leather armor"] u8 ATTR_ARMOR [u16 4 f64 60.0 u16 0] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2512] u8 ATTR_NAME ["wooden shield"] u8 ATTR_WEAPON [u8 4 u8 0 u8 0 u8 0 u8 14] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 2544] u8 ATTR_NAME ["arrow"] u8 ATTR_AMMO [u8 1 u8 3 u8 25] u8 ATTR_WEIGHT [f64 0.7] }
node GROUP_NONE { u32 PARCEL_FLAGS u8 ATTR_SERVER_ID [u16 2595] u8 ATTR_NAME ["parcel"] }
node GROUP_WRITEABLE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2597] u8 ATTR_NAME ["letter"] u8 ATTR_WRITTEN_ID [u16 2598] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2598] u8 ATTR_NAME ["written letter"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 3000] u8 ATTR_NAME ["time ring"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 3001] u8 ATTR_NAME ["energy ring"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 3100] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 3200] u8 ATTR_NAME ["torch"] u8 ATTR_DECAY [u16 3201 u16 300] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 3201] u8 ATTR_NAME ["burnt torch"] u8 ATTR_DECAY [u16 0 u16 60] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 3202] u8 ATTR_NAME ["mystery box"] u8 ATTR_DECAY [u16 1987 u16 10] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 3203] u8 ATTR_NAME ["dead body"] u8 ATTR_MAX_ITEMS [u16 5] u8 ATTR_DECAY [u16 3204 u16 30] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 3204] u8 ATTR_NAME ["dead body"] u8 ATTR_MAX_ITEMS [u16 9] u8 ATTR_DECAY [u16 3205 u16 30] }
node GROUP_NONE { u32 FLAG_NO_DECAY u8 ATTR_SERVER_ID [u16 3205] u8 ATTR_NAME ["remains"] }
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 3206] u8 ATTR_NAME ["everlasting flame"] u8 ATTR_DECAY [u16 0 u16 0] }
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 3300] u8 ATTR_NAME ["statue"] u8 ATTR_DESCRIPTION ["It is made of stone."] u8 ATTR_WEIGHT [f64 100.0] }
node GROUP_NONE { u32 FLAG_READABLE u8 ATTR_SERVER_ID [u16 3301] u8 ATTR_NAME ["sign"] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 3400] u8 ATTR_NAME ["crate"] u8 ATTR_MAX_ITEMS [u16 300] }
node GROUP_GROUND { u32 0 u8 ATTR_SERVER_ID [u16 4526] u8 ATTR_NAME ["grass"] u8 ATTR_SPEED [u16 150] }
node GROUP_GROUND { u32 FLAG_FLOORCHANGE_DOWN u8 ATTR_SERVER_ID [u16 4527] u8 ATTR_NAME ["hole"] }
node GROUP_GROUND { u32 WATER_FLAGS u8 ATTR_SERVER_ID [u16 4528] u8 ATTR_NAME ["water"] }
node GROUP_GROUND { u32 ROCK_FLAGS u8 ATTR_SERVER_ID [u16 4529] u8 ATTR_NAME ["rock"] }
node GROUP_GROUND { u32 FLAG_FLOORCHANGE_NORTH u8 ATTR_SERVER_ID [u16 4530] u8 ATTR_NAME ["slope"] }
)";

inline const char* const TEST_ITEM_XML = R"(<?xml version="1.0"?>
<items>
  <item id="2164" charges="20"/>
  <item id="3000" time="120000"/>
  <item id="3001" time="60000"/>
</items>
)";

// Loads the test types into itemTypeRegistry once per process, weights included.
inline void loadTestItemTypes()
{
    static bool loaded = false;
    if (loaded) return;
    const ScratchDir dir;
    loadItemTypes(itemTypeRegistry, dir, TEST_ITEM_TYPES, TEST_ITEM_XML, capSystem(true));
    loaded = !::testing::Test::HasFatalFailure();
}

// The demo world's item types into itemTypeRegistry, for the tests of the committed world; what
// the loaders print is swallowed.
inline void loadDemoItemTypes()
{
    const std::string items = std::string(SOURCE_ROOT) + "/data/items/";
    testing::internal::CaptureStdout();
    const bool loaded =
        itemTypeRegistry.loadFromBinary(items + "items.vkb") == 0 && itemTypeRegistry.loadFromXml(items + "items.xml");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
}
