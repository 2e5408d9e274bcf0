// The item script host: what onUse is handed (the user's id, the item and the target with their
// places), the script ids of one call and the unique ids that hold across calls, which answers
// count as handled, and how a script that fails to load or to run is reported.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripting/ActionScript.h"
#include "support/ScriptWorld.h"
#include "world/Container.h"
#include "world/UniqueItems.h"

namespace {

using namespace testitems;

const Position SAM_HOME(100, 100, 7);
const Position STATUE_AT(101, 100, 7);

// A fresh world with Sam and a statue on the square next to him, so a use of the statue is within
// near reach and only the script decides the outcome.
struct HostWorld : ActionWorld {
    HostWorld()
    {
        sam = enterPlayer("Sam", SAM_HOME);
        statue = put(STATUE, STATUE_AT);
    }
    // The statue is the one thing put on its square and is found at stack position 1; any other
    // index would make the request miss it.
    void useStatue(uint8_t stackPos = 1) { use(sam, STATUE_AT, stackPos, STATUE); }
    Player* sam = nullptr;
    Item* statue = nullptr;
};

}  // namespace

// Each row has the script repeat its five arguments as text. A thing table prints its uid first
// and its item id second, a place as x, y, z and stack position.
TEST(ActionScript, OnUseIsHandedTheUserTheItemAndTheTargetWithTheirPlaces)
{
    const Position rope(99, 100, 7);
    struct Case {
        const char* what;
        Position to;
        uint8_t toStackPos;
        std::string told;
    };
    // In the first row the rope is both item and target, so both tables carry uid 2, while the
    // user already holds 1. In the second row the target is Sam himself, and his table therefore
    // repeats uid 1. Without a target every printed field of the table is 0, and the place is the
    // fixed 31,31,7,0 and not the square that was asked for.
    const Case cases[] = {
        {"a plain use: the item is its own target, the user the first id", rope, 1,
         "Sam text 20 1 2:2120:0:0 99,100,7,1 2:2120:0:0 99,100,7,1"},
        {"a use on a creature: the target's thing table names it", SAM_HOME, 1,
         "Sam text 20 1 2:2120:0:0 99,100,7,1 1:1:1:0 100,100,7,1"},
        {"a use on another thing of the item's own square: no target, and the place 31, 31, 7", rope, 0,
         "Sam text 20 1 2:2120:0:0 99,100,7,1 0:0:0:0 31,31,7,0"},
        {"a use on a square with nothing at the stack position: no target", Position(100, 101, 7), 4,
         "Sam text 20 1 2:2120:0:0 99,100,7,1 0:0:0:0 31,31,7,0"},
    };
    for (const Case& c : cases) {
        HostWorld w;
        w.put(scriptitems::ROPE, rope);
        w.script("itemid=\"2120\"", "say(cid, item, frompos, item2, topos)");
        // Drops the lines that entering and setting up produced; the comparison below is for the
        // whole log, so a leftover line would fail it.
        w.takeLog();
        w.useWith(w.sam, rope, 1, scriptitems::ROPE, c.to, c.toStackPos);
        EXPECT_EQ(w.takeLog(), std::vector<std::string>{c.told}) << c.what;
        w.game.flushSendBuffers();
    }
}

// The script looks up its own item and user again by place and compares the uids with those it was
// handed. Its global kept carries a uid over into the next call, where it must not be taken for
// the same thing.
TEST(ActionScript, OneThingHasOneIdInACallAndIdsMeanNothingInTheNext)
{
    HostWorld w;
    // In the first call kept is still nil, so the level is asked of cid. The assignment to kept
    // comes after say, so only the second call sees it.
    w.script("itemid=\"3300\"",
             "local again = getThingfromPos({x=101,y=100,z=7,stackpos=1}) "
             "local me = getThingfromPos({x=100,y=100,z=7,stackpos=253}) "
             "say(again.uid == item.uid, me.uid == cid, getPlayerLevel(kept or cid)) kept = item.uid");
    // Gives the first call an answer, 5, that cannot be confused with the -1 returned for
    // something that is no player.
    w.sam->level = 5;
    w.takeLog();
    w.useStatue();
    // The second call's item.uid is 2 again, but kept was handed out in the call before: the user
    // is 1 and the statue 2 in every call, so a kept 2 names the statue, which is no player.
    w.useStatue();
    EXPECT_EQ(w.takeLog(), (std::vector<std::string>{"Sam text 20 true true 5", "Sam text 20 true true -1"}));
}

// Both items get a unique id, but only the lever lies on the map. Two scripts then try both ids:
// the one run by the lever and the one run by the statue, which never receives the lever as an
// argument.
TEST(ActionScript, AUniqueIdOnTheMapIsTheItemsIdInEveryCallButNotInABackpack)
{
    HostWorld w;
    Item* lever = w.put(scriptitems::LEVER, Position(100, 101, 7));
    lever->setUniqueId(4100);
    Item* inBackpack = Item::create(SWORD);
    inBackpack->setUniqueId(4101);
    Container* backpack = dynamic_cast<Container*>(Item::create(BACKPACK));
    ASSERT_TRUE(backpack->addItem(inBackpack));
    w.sam->setInventoryItem(backpack, SLOT_BACKPACK, true);
    // item.uid is expected to be 4100 here and not the per-call number 2. The sword's 4101 is not
    // found, so the transform answers -1.
    w.writeScript("lever.lua",
                  "function onUse(cid, item, frompos, item2, topos) user = cid "
                  "say(cid, item.uid, doTransformItem(4101, 2376)) return 1 end");
    // The transform of 4100 succeeds with 0 although this script was handed only the statue.
    // Arguments are evaluated before say runs, which is why the update line comes before the text
    // in the log.
    w.writeScript("statue.lua",
                  "function onUse(cid, item, frompos, item2, topos) user = cid "
                  "say(doTransformItem(4100, 1946), getItemRWInfo(4101)) return 1 end");
    ASSERT_TRUE(w.load("<action uniqueid=\"4100\" script=\"lever.lua\"/><action itemid=\"3300\" script=\"statue.lua\"/>"));
    w.takeLog();

    // The lever has to be used before the statue: the statue's script changes it to item 1946, and
    // a request that still names the old item id would be refused.
    w.use(w.sam, Position(100, 101, 7), 1, scriptitems::LEVER);
    w.useStatue();
    EXPECT_EQ(w.takeLog(), (std::vector<std::string>{"Sam text 20 1 4100 -1", "Sam updates 1946 at 1",
                                                            "Sam text 20 0 -1"}))
        << "the lever is known by its unique id, also to a script that was not handed it; the sword in the "
           "backpack is not";
    EXPECT_EQ(w.printed.out, "luagetItemRWInfo: Item not found\n");
    // The transform changes the id of the same Item object, so the pointer taken at setup still
    // shows the result.
    EXPECT_EQ(lever->getId(), scriptitems::LEVER_PULLED);
}

// Setting an id that is already taken prints a message and leaves the first owner registered. This
// is checked twice: through a script that transforms 4200, and directly through UniqueItems.
TEST(ActionScript, ASecondItemWithAUniqueIdIsRefusedAndScriptsKeepFindingTheFirst)
{
    HostWorld w;
    Item* first = w.put(scriptitems::LEVER, Position(100, 101, 7));
    first->setUniqueId(4200);
    Item* second = w.put(scriptitems::LEVER, Position(99, 101, 7));
    // The duplicate is reported by setUniqueId itself, on standard output, so the capture has to
    // enclose just that call.
    testing::internal::CaptureStdout();
    second->setUniqueId(4200);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Duplicate uniqueId 4200\n");
    w.script("itemid=\"3300\"", "say(doTransformItem(4200, 1946))");
    w.takeLog();
    w.useStatue();
    EXPECT_EQ(first->getId(), scriptitems::LEVER_PULLED);
    EXPECT_EQ(second->getId(), scriptitems::LEVER);
    EXPECT_EQ(UniqueItems::findItem(4200), first);
}

// The answer is read as a whole number and then compared with zero: 0.5 + 1 is 1.5 and counts as
// 1, while 0.5 counts as 0 and is refused. The text '2' converts to a number, but true does not,
// so a script returning true leaves the use unhandled.
TEST(ActionScript, OnlyANumberOtherThanZeroCountsAsHandled)
{
    struct Case {
        const char* result;
        bool handled;
    };
    const Case cases[] = {
        {"1", true}, {"-3", true}, {"0.5 + 1", true}, {"'2'", true}, {"0", false}, {"0.5", false},
        {"true", false}, {"false", false}, {"nil", false}, {"'yes'", false},
    };
    for (const Case& c : cases) {
        HostWorld w;
        w.script("itemid=\"3300\"", "", c.result);
        w.takeLog();
        w.useStatue();
        // The script body is empty, so a handled use leaves no line at all. An unhandled one falls
        // through to the refusal, because the statue is no container either.
        const std::vector<std::string> refused{"Sam cancel You can not use this object."};
        EXPECT_EQ(w.takeLog(), c.handled ? std::vector<std::string>{} : refused) << c.result;
    }
}

// Both files load without error: the call of nosuch fails only when onUse runs, and the missing
// onUse is noticed only at the first use.
TEST(ActionScript, AScriptThatFailsIsReportedWithItsFileAndTheUseIsNotHandled)
{
    HostWorld w;
    w.writeScript("broken.lua", "function onUse(cid, item, frompos, item2, topos) return nosuch() end");
    w.writeScript("silent.lua", "-- defines no onUse");
    ASSERT_TRUE(w.load("<action itemid=\"3300\" script=\"broken.lua\"/><action itemid=\"3301\" script=\"silent.lua\"/>"));
    w.put(SIGN, Position(99, 100, 7));
    w.takeLog();

    w.useStatue();
    // Only the start of the message is compared, since the rest is Lua's own wording.
    EXPECT_NE(w.printed.err.find("Lua error in " + w.dataDir() + "actions/scripts/broken.lua: "), std::string::npos)
        << w.printed.err;
    w.useStatue();
    EXPECT_NE(w.printed.err.find("broken.lua"), std::string::npos) << "an error is reported every time";
    w.use(w.sam, Position(99, 100, 7), 1, SIGN);
    // An exact comparison works because printed holds the output of the latest use only; the lines
    // about broken.lua are gone by now.
    EXPECT_EQ(w.printed.err, "Lua error in " + w.dataDir() + "actions/scripts/silent.lua: no function onUse\n");
    w.use(w.sam, Position(99, 100, 7), 1, SIGN);
    EXPECT_EQ(w.printed.err, "") << "a missing function is reported once";
    // Four uses, two of each script, and each ends in the ordinary refusal for the player, whether
    // or not anything was reported.
    EXPECT_EQ(w.takeLog(), std::vector<std::string>(4, "Sam cancel You can not use this object."));
}

// The row's atLoad is set while the file itself runs and records nil for getPlayerLevel, whereas
// the same question inside onUse gives function. Top-level script code therefore cannot call the
// natives, but it can use what the library defines.
TEST(ActionScript, TheLibraryRunsFirstAndTheFunctionsComeOnlyAfterTheScript)
{
    HostWorld w;
    // The library must be written before load, and it keeps TEST_ACTION_LIBRARY in front so that
    // only one global is added to it.
    w.data.write("actions/lib/actions.lua", std::string(TEST_ACTION_LIBRARY) + "GREETING = 'from the library'\n");
    w.writeScript("row.lua",
                  "atLoad = type(getPlayerLevel)\n"
                  "function onUse(cid, item, frompos, item2, topos) user = cid "
                  "say(GREETING, atLoad, type(getPlayerLevel), type(addressOfActionScript)) return 1 end");
    ASSERT_TRUE(w.load("<action itemid=\"3300\" script=\"row.lua\"/>"));
    w.takeLog();
    w.useStatue();
    EXPECT_EQ(w.takeLog(), std::vector<std::string>{"Sam text 20 from the library nil function number"});
}

// The script overwrites addressOfActionScript with 12345 before calling a native. A native that
// took its script from that global would follow a wrong address; the right name shows that it does
// not.
TEST(ActionScript, NativesFindTheirScriptByItsStateWhateverTheScriptWritesInItsGlobals)
{
    HostWorld w;
    w.script("itemid=\"3300\"", "addressOfActionScript = 12345 say(getPlayerName(cid))");
    w.takeLog();
    w.useStatue();
    EXPECT_EQ(w.takeLog(), std::vector<std::string>{"Sam text 20 Sam"});
}

// The counter is a Lua global set to 0 when the file is run. The statue counts 1 and 2, and the
// sign starts again at 1; with a shared state its line would be 3.
TEST(ActionScript, EveryActionHasALuaStateOfItsOwnThoughTheyShareTheirFile)
{
    HostWorld w;
    w.put(SIGN, Position(99, 100, 7));
    w.writeScript("counter.lua", "uses = 0\nfunction onUse(cid, item, frompos, item2, topos) user = cid "
                                 "uses = uses + 1 say(uses) return 1 end");
    ASSERT_TRUE(w.load("<action itemid=\"3300\" script=\"counter.lua\"/><action itemid=\"3301\" script=\"counter.lua\"/>"));
    w.takeLog();
    w.useStatue();
    w.useStatue();
    w.use(w.sam, Position(99, 100, 7), 1, SIGN);
    EXPECT_EQ(w.takeLog(), (std::vector<std::string>{"Sam text 20 1", "Sam text 20 2", "Sam text 20 1"}));
}
