// Players for tests: the item types an inventory needs beyond the shared test types (worn slots,
// every weapon kind, the items with rules of their own), a configuration read from a few lines
// of Lua, and a game with a map on which a player can stand.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "support/ItemFixtures.h"
#include "support/ProtocolFixtures.h"
#include "support/TestSupport.h"
#include "world/Container.h"
#include "world/Tile.h"

namespace playeritems {
enum : uint16_t {
    AMULET_OF_LOSS = 2173,  // necklace
    WAND = 2190,            // wand, shoots type 5
    ROD = 2184,             // a wand kind the wand test passes over
    HASTE_BOOTS = 2195,     // feet
    FIST_RING = 2203,       // ring, fist +6 while worn
    SWORD_RING = 2210,
    AXE_RING = 2211,
    CLUB_RING = 2212,
    TWO_HANDED_SWORD = 2377,  // Atk 30, two hands, 70.0 oz
    CLUB = 2382,            // Atk 10 Def 8
    AXE = 2386,             // Atk 12 Def 6
    SPEAR = 2389,           // thrown itself, Atk 25, not stackable
    CROSSBOW = 2455,        // takes ammunition kind 2
    HELMET = 2457,          // head, Arm 6
    PLATE_ARMOR = 2463,     // armor slot, Arm 10
    BOLT = 2543,            // ammunition kind 2, Atk 30
    BURST_ARROW = 2546,     // ammunition kind 1
    DEPOT_CHEST = 2594,     // container of 30 places
    PLATE_LEGS = 2647,      // legs, Arm 7
    THROWING_STAR = 2399,   // thrown itself, stackable, Atk 28
    ANVIL = 3500,           // 500.0 oz
    GLOW_ARROW = 3501,      // ammunition, light level 5 colour 206
    EMBER_ARROW = 3502,     // ammunition, light level 5 colour 199
    STAR_ARROW = 3503,      // ammunition, light level 8 colour 215
};
}  // namespace playeritems

inline const char* const PLAYER_ITEM_TYPES = R"(
define STACKABLE 0xE0
define SLOT_HEAD 1
define SLOT_ARMOR 2
define SLOT_LEGS 3
define SLOT_TWO_HANDS 6
define SLOT_FEET 7
define SLOT_NECKLACE 8
define SLOT_RING 9
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2173] u8 ATTR_NAME ["amulet of loss"] u8 ATTR_SLOT [u16 SLOT_NECKLACE] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2184] u8 ATTR_NAME ["rod"] u8 ATTR_WEAPON [u8 6 u8 0 u8 6 u8 0 u8 0] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2190] u8 ATTR_NAME ["wand"] u8 ATTR_WEAPON [u8 6 u8 0 u8 5 u8 0 u8 0] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2195] u8 ATTR_NAME ["boots of haste"] u8 ATTR_SLOT [u16 SLOT_FEET] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2203] u8 ATTR_NAME ["fist ring"] u8 ATTR_SLOT [u16 SLOT_RING] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2210] u8 ATTR_NAME ["sword ring"] u8 ATTR_SLOT [u16 SLOT_RING] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2211] u8 ATTR_NAME ["axe ring"] u8 ATTR_SLOT [u16 SLOT_RING] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2212] u8 ATTR_NAME ["club ring"] u8 ATTR_SLOT [u16 SLOT_RING] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2377] u8 ATTR_NAME ["two handed sword"] u8 ATTR_WEAPON [u8 1 u8 0 u8 0 u8 30 u8 25] u8 ATTR_SLOT [u16 SLOT_TWO_HANDS] u8 ATTR_WEIGHT [f64 70.0] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2382] u8 ATTR_NAME ["club"] u8 ATTR_WEAPON [u8 2 u8 0 u8 0 u8 10 u8 8] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2386] u8 ATTR_NAME ["axe"] u8 ATTR_WEAPON [u8 3 u8 0 u8 0 u8 12 u8 6] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2389] u8 ATTR_NAME ["spear"] u8 ATTR_WEAPON [u8 5 u8 0 u8 1 u8 25 u8 0] u8 ATTR_WEIGHT [f64 20.0] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 2399] u8 ATTR_NAME ["throwing star"] u8 ATTR_WEAPON [u8 5 u8 0 u8 7 u8 28 u8 0] u8 ATTR_WEIGHT [f64 0.2] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2455] u8 ATTR_NAME ["crossbow"] u8 ATTR_WEAPON [u8 5 u8 2 u8 0 u8 0 u8 0] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2457] u8 ATTR_NAME ["steel helmet"] u8 ATTR_ARMOR [u16 6 f64 46.0 u16 0] u8 ATTR_SLOT [u16 SLOT_HEAD] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2463] u8 ATTR_NAME ["plate armor"] u8 ATTR_ARMOR [u16 10 f64 120.0 u16 0] u8 ATTR_SLOT [u16 SLOT_ARMOR] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 2543] u8 ATTR_NAME ["bolt"] u8 ATTR_AMMO [u8 2 u8 4 u8 30] u8 ATTR_WEIGHT [f64 0.8] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 2546] u8 ATTR_NAME ["burst arrow"] u8 ATTR_AMMO [u8 1 u8 3 u8 27] u8 ATTR_WEIGHT [f64 0.9] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 2594] u8 ATTR_NAME ["depot chest"] u8 ATTR_MAX_ITEMS [u16 30] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2647] u8 ATTR_NAME ["plate legs"] u8 ATTR_ARMOR [u16 7 f64 70.0 u16 0] u8 ATTR_SLOT [u16 SLOT_LEGS] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 3500] u8 ATTR_NAME ["anvil"] u8 ATTR_WEIGHT [f64 500.0] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 3501] u8 ATTR_NAME ["glow arrow"] u8 ATTR_AMMO [u8 1 u8 3 u8 20] u8 ATTR_LIGHT [u16 5 u16 206] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 3502] u8 ATTR_NAME ["ember arrow"] u8 ATTR_AMMO [u8 1 u8 3 u8 20] u8 ATTR_LIGHT [u16 5 u16 199] }
node GROUP_NONE { u32 STACKABLE u8 ATTR_SERVER_ID [u16 3503] u8 ATTR_NAME ["star arrow"] u8 ATTR_AMMO [u8 1 u8 3 u8 20] u8 ATTR_LIGHT [u16 8 u16 215] }
)";

// The shared test types and the player types above, weights included, in itemTypeRegistry.
inline void loadPlayerItemTypes()
{
    static bool loaded = false;
    loadTestItemTypes();
    if (loaded) return;
    const ScratchDir dir;
    loadItemTypes(itemTypeRegistry, dir, PLAYER_ITEM_TYPES, "", capSystem(true));
    loaded = !::testing::Test::HasFatalFailure();
}

// Runs the Lua text as config.lua: every setting it does not name takes its default.
inline void loadTestConfig(const std::string& lua)
{
    const ScratchDir dir;
    const std::string path = dir.write("config.lua", lua);
    ASSERT_TRUE(serverConfig.loadConfigFile(path.c_str()));
}

inline const char* const TEST_VOCATIONS = R"(
vocations = {"a sorcerer", "a druid", "a paladin", "a knight"}
promoted_vocations = {"a master sorcerer", "an elder druid", "a royal paladin", "an elite knight"}
)";

// The game of the process with an empty map, made on first use; a grass tile where asked.
inline Tile& groundTile(const Position& pos)
{
    if (!gameWorld) createGameWorld();
    if (!gameWorld->getMap()) GameTestAccess::giveMap(*gameWorld);
    Tile* tile = gameWorld->getMap()->getOrCreateTile(pos.x, pos.y, pos.z);
    if (!tile->getGround()) tile->setGround(Item::create(testitems::GRASS));
    return *tile;
}

// A player whose client writes into a list of lines; the test holds the one reference.
template <typename Connection>
class RecordedPlayer : public Player {
public:
    explicit RecordedPlayer(const std::string& playerName = "Tester")
        : Player(playerName, std::make_unique<Connection>(calls))
    {
        addRef();
    }
    void onThingDisappear(Thing*, uint8_t) override {}
    void onThingTransform(Thing*, uint8_t) override {}
    void onThingAppear(Thing*) override {}

    std::vector<std::string> calls;  // what the client was sent, in order
};
using LoggedPlayer = RecordedPlayer<RecordingProtocol>;
using WatchedPlayer = RecordedPlayer<WatchingProtocol>;  // its client records the tick's sends too

struct ReleasePlayer {
    void operator()(Player* player) const { player->release(); }
};
using PlayerPtr = std::unique_ptr<LoggedPlayer, ReleasePlayer>;
inline PlayerPtr makePlayer(const std::string& name = "Tester")
{
    return PlayerPtr(new LoggedPlayer(name));
}
using WatchedPtr = std::unique_ptr<WatchedPlayer, ReleasePlayer>;
inline WatchedPtr makeWatchedPlayer(const std::string& name = "Tester")
{
    return WatchedPtr(new WatchedPlayer(name));
}
