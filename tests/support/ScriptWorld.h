// A world for the tests of script hosts: a TestWorld laid out in a fresh game of the process (a
// player's money and items find their tile through it), with a data directory of its own in a
// scratch folder that the configuration names. A test writes its files and scripts there and
// reads what the clients were told from the world's log; the NPCs think only when it says so. The
// item script tests add the item actions of that folder and the item types uses need.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Npc.h"
#include "foundation/Tools.h"
#include "scripting/Actions.h"
#include "support/ItemFixtures.h"
#include "support/PlayerFixtures.h"
#include "support/TestSupport.h"
#include "support/WorldFixtures.h"

// Made fresh before the world is laid out in it, gone after the world.
struct FreshProcessGame {
    FreshProcessGame()
    {
        destroyGameWorld();
        createGameWorld();
    }
    ~FreshProcessGame() { destroyGameWorld(); }
};

class ScriptWorld : private FreshProcessGame, public TestWorld {
public:
    // The configuration's lines, then the data directory.
    explicit ScriptWorld(const std::string& config = "") : TestWorld(*gameWorld)
    {
        loadTestConfig(config + "\ndatadir = \"" + data.path() + "/\"\n");
        data.write("npc/scripts/lib/npc.lua", "");
    }
    ~ScriptWorld() { loadTestConfig(""); }

    // The file npc/<name>.xml: the root's attributes, its children, and the script it names.
    void writeNpc(const std::string& name, const std::string& script, const std::string& attributes = "",
                  const std::string& children = "")
    {
        const std::string scriptPath = data.write("npc/scripts/" + lowerCased(name) + ".lua", script);
        data.write("npc/" + lowerCased(name) + ".xml", "<npc name=\"" + name + "\" script=\"" + scriptPath +
                                                                "\" " + attributes + ">" + children + "</npc>");
    }
    // An NPC with that script, in the world at the position.
    Npc* enterNpc(const std::string& name, const std::string& script, const Position& at)
    {
        writeNpc(name, script);
        return enter(npc(name, at));
    }
    // One think of the creature, as its task runs it.
    void think(const Creature* creature) { game.checkCreature(creature->getID()); }
    // The player's words, said as the client says them.
    void say(Player* player, const std::string& text) { game.creatureSay(player, SPEAK_SAY, text); }

    ScratchDir data;
};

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

// The world of the item script tests: a ScriptWorld whose game has the item actions of its data
// directory, with the library above, and the game's use requests with what they printed kept.
class ActionWorld : public ScriptWorld {
public:
    explicit ActionWorld(const std::string& config = "") : ScriptWorld(config), actions(game)
    {
        loadScriptItemTypes();
        game.setActions(&actions);
        data.write("actions/lib/actions.lua", TEST_ACTION_LIBRARY);
    }
    ~ActionWorld() { game.setActions(nullptr); }

    // The data directory, ending in its separator as a configured one does.
    std::string dataDir() const { return data.path() + "/"; }
    void writeScript(const std::string& name, const std::string& text) const
    {
        data.write("actions/scripts/" + name, text);
    }
    // Writes actions.xml with the elements given and loads it; what the loader printed goes to printed.
    bool load(const std::string& elements)
    {
        data.write("actions/actions.xml", "<?xml version=\"1.0\"?>\n<actions>\n" + elements + "\n</actions>\n");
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
    void use(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId, uint8_t window = 0)
    {
        capture([&] { game.playerUseItem(player, pos, stackPos, itemId, window); });
    }
    void useWith(Player* player, const Position& from, uint8_t fromStackPos, uint16_t itemId, const Position& to,
                 uint8_t toStackPos)
    {
        capture([&] { game.playerUseItemEx(player, from, fromStackPos, to, toStackPos, itemId); });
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
    Item* itemAt(const Position& pos) { return tile(pos)->getFirstDownItem(); }
    Item* put(uint16_t id, const Position& pos, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        EXPECT_TRUE(game.placeThing(nullptr, pos, item));
        return item;
    }

    Actions actions;  // after the world it acts in
    Printed printed;
};
