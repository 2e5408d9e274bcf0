// Item scripts run as a player's use runs them: a TestWorld whose game has the item actions of a
// scratch data folder, with the item types uses need (a useable rope, levers, doors, a depot
// locker, a sack of a thousand places, food). A table row's few lines of Lua become the body of
// an onUse, and what the clients were told and what the server printed are read back as text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scripting/Actions.h"
#include "support/ItemFixtures.h"
#include "support/TestSupport.h"
#include "support/WorldFixtures.h"

namespace scriptitems {
enum : uint16_t {
    CLOSED_DOOR = 1209,   // a house door, on top, blocks
    OPEN_DOOR = 1210,     // a house door, on top
    LEVER = 1945,         // blocks, immovable
    LEVER_PULLED = 1946,
    ROPE = 2120,          // can be used with things
    LOCKER = 2589,        // container of one place, immovable
    DEPOT_CHEST = 2594,   // container of 30 places
    APPLE = 2674,         // stackable
    SACK = 3600,          // container of 1000 places, 1.0 oz
};
}  // namespace scriptitems

inline const char* const SCRIPT_ITEM_TYPES = R"(
node GROUP_NONE { u32 0x2003 u8 ATTR_SERVER_ID [u16 1209] u8 ATTR_NAME ["closed door"] }
node GROUP_NONE { u32 0x2000 u8 ATTR_SERVER_ID [u16 1210] u8 ATTR_NAME ["open door"] }
node GROUP_NONE { u32 0x5 u8 ATTR_SERVER_ID [u16 1945] u8 ATTR_NAME ["lever"] }
node GROUP_NONE { u32 0x5 u8 ATTR_SERVER_ID [u16 1946] u8 ATTR_NAME ["lever"] }
node GROUP_NONE { u32 0x70 u8 ATTR_SERVER_ID [u16 2120] u8 ATTR_NAME ["rope"] u8 ATTR_WEIGHT [f64 18.0] }
node GROUP_CONTAINER { u32 0x5 u8 ATTR_SERVER_ID [u16 2589] u8 ATTR_NAME ["locker"] u8 ATTR_MAX_ITEMS [u16 1] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 2594] u8 ATTR_NAME ["depot chest"] u8 ATTR_MAX_ITEMS [u16 30] }
node GROUP_NONE { u32 0xE0 u8 ATTR_SERVER_ID [u16 2674] u8 ATTR_NAME ["apple"] u8 ATTR_WEIGHT [f64 1.5] }
node GROUP_CONTAINER { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 3600] u8 ATTR_NAME ["sack"] u8 ATTR_MAX_ITEMS [u16 1000] u8 ATTR_WEIGHT [f64 1.0] }
)";

inline const char* const SCRIPT_ITEM_XML = R"(<?xml version="1.0"?>
<items><item id="1209" door="1"/><item id="1210" door="1"/></items>
)";

// The shared test types and those above, once per process.
inline void loadScriptItemTypes()
{
    static bool loaded = false;
    loadTestItemTypes();
    if (loaded) return;
    const ScratchDir dir;
    loadItemTypes(itemTypeRegistry, dir, SCRIPT_ITEM_TYPES, SCRIPT_ITEM_XML, capSystem(true));
    loaded = !::testing::Test::HasFatalFailure();
}

// The library of every test's data folder: say(...) shows its values to the user of the call as
// one text message of class 20, separated by blanks; a position table as "x,y,z,stackpos" and a
// thing table as "uid:itemid:type:actionid".
inline const char* const TEST_ACTION_LIBRARY = R"(
local function show(v)
  if type(v) == "table" then
    if v.x ~= nil then return v.x .. "," .. v.y .. "," .. v.z .. "," .. v.stackpos end
    return v.uid .. ":" .. v.itemid .. ":" .. v.type .. ":" .. v.actionid
  end
  return tostring(v)
end
function say(...)
  local text = ""
  for i = 1, select("#", ...) do
    if i > 1 then text = text .. " " end
    text = text .. show((select(i, ...)))
  end
  doPlayerSendTextMessage(user, 20, text)
end
)";

// What a use printed on the standard output and the error stream.
struct Printed {
    std::string out;
    std::string err;
};

class ScriptWorld {
public:
    ScriptWorld() : actions(world.game)
    {
        loadScriptItemTypes();
        world.game.setActions(&actions);
        dir.write("actions/lib/actions.lua", TEST_ACTION_LIBRARY);
    }
    ~ScriptWorld() { world.game.setActions(nullptr); }
    ScriptWorld(const ScriptWorld&) = delete;
    ScriptWorld& operator=(const ScriptWorld&) = delete;

    // The data directory, ending in its separator as a configured one does.
    std::string dataDir() const { return dir.path() + "/"; }
    void writeScript(const std::string& name, const std::string& text) const
    {
        dir.write("actions/scripts/" + name, text);
    }
    // Writes actions.xml with the elements given and loads it; what the loader printed goes to printed.
    bool load(const std::string& elements)
    {
        dir.write("actions/actions.xml", "<?xml version=\"1.0\"?>\n<actions>\n" + elements + "\n</actions>\n");
        testing::internal::CaptureStdout();
        const bool ok = actions.loadFromXml(dataDir());
        printed.out = testing::internal::GetCapturedStdout();
        return ok;
    }
    // One action by the key (for instance itemid="3300") whose onUse sets user to cid, runs the
    // body and answers the result.
    void script(const std::string& key, const std::string& body, const std::string& result = "1")
    {
        writeScript("row.lua", "function onUse(cid, item, frompos, item2, topos)\n  user = cid\n" + body +
                                   "\n  return " + result + "\nend\n");
        ASSERT_TRUE(load("<action " + key + " script=\"row.lua\"/>"));
    }
    // The game's use requests with what they printed kept.
    void use(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId, uint8_t window = 0)
    {
        capture([&] { world.game.playerUseItem(player, pos, stackPos, itemId, window); });
    }
    void useWith(Player* player, const Position& from, uint8_t fromStackPos, uint16_t itemId, const Position& to,
                 uint8_t toStackPos)
    {
        capture([&] { world.game.playerUseItemEx(player, from, fromStackPos, to, toStackPos, itemId); });
    }
    template <typename Call>
    void capture(Call&& call)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        call();
        printed.out = testing::internal::GetCapturedStdout();
        printed.err = testing::internal::GetCapturedStderr();
    }
    // The top item of a tile's down items, null when none.
    Item* itemAt(const Position& pos) { return world.tile(pos)->getFirstDownItem(); }
    Item* put(uint16_t id, const Position& pos, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        EXPECT_TRUE(world.game.placeThing(nullptr, pos, item));
        return item;
    }

    TestWorld world;
    ScratchDir dir;
    Actions actions;  // after the world it acts in, before the folder goes
    Printed printed;
};
