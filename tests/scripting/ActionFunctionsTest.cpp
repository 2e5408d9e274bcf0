// The native functions of item scripts, each called from the onUse of a statue that Sam uses:
// what it does to the world, what the clients are told and what it answers, also for an id of
// the wrong kind, an unknown id and a missing argument.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/MonsterTypes.h"
#include "game/FieldItem.h"
#include "support/ScriptWorld.h"
#include "world/Container.h"

namespace {

using namespace testitems;

// Every other square below except Bob's is at most one step from here, so Sam can use the statue
// and sees what happens to the things around him.
const Position SAM_HOME(100, 100, 7);
const Position STATUE_AT(101, 100, 7);  // the used item: cid is 1, item.uid 2
const Position GOLD_AT(99, 100, 7);     // 30 gold coins
const Position SIGN_AT(100, 101, 7);
const Position LETTER_AT(100, 99, 7);
const Position SPLASH_AT(101, 101, 7);
const Position PZ_AT(99, 99, 7);
// Ten squares away on both axes. One row looks Bob up by his position, which shows that a script
// can find a player the user does not see.
const Position BOB_HOME(110, 110, 7);   // out of Sam's view

// Sam, a knight of level 8 with 80 gold coins in the ammunition slot, beside the things above.
struct FunctionWorld : ActionWorld {
    // The values given to Sam are what the expected answers below are worked out from, so changing
    // one here means recalculating the rows that read it.
    FunctionWorld()
    {
        sam = enterPlayer("Sam", SAM_HOME);
        // Level, magic level, health, mana, vocation, guild and food in seconds all give different
        // answers (8, 3, 150, 20, 4, 7 and 5), so a function that read the wrong one of these
        // fields would fail its row.
        sam->level = 8;
        sam->magLevel = 3;
        sam->health = 150;
        // Health 150 of 185 and mana 20 of 35 leave room in both directions, so one fixture serves
        // the rows that add a little and those that run into a bound.
        sam->healthMax = 185;
        sam->mana = 20;
        sam->manaMax = 35;
        sam->vocation = 4;
        // Kept in milliseconds while scripts see whole seconds: 5999 / 1000 gives 5, which shows
        // that the answer is cut off and not rounded to 6.
        sam->food = 5999;
        sam->masterPos = Position(95, 95, 7);
        sam->guildId = 7;
        // The scripts name this skill by the number 2.
        sam->skills[SKILL_SWORD].level = 20;
        sam->capacity = 400;
        // The 80 coins leave both hands free for the row that gives Sam a sword, and they are the
        // money and the gold that the last test takes away.
        sam->setInventoryItem(Item::create(GOLD, 80), SLOT_AMMO, true);
        bob = enterPlayer("Bob", BOB_HOME);
        put(STATUE, STATUE_AT);
        put(GOLD, GOLD_AT, 30);
        put(SIGN, SIGN_AT);
        put(LETTER, LETTER_AT);
        put(SPLASH, SPLASH_AT);
        // The only square here that the fixture makes a protection zone, so getTilePzInfo has both
        // a 1 and a 0 to answer.
        tile(PZ_AT)->setProtectionZone();
    }
    // Runs the body in the statue's onUse as Sam uses it.
    void run(const std::string& body)
    {
        // The script is bound to the item type, so the statue needs no action id, and its actionid
        // reads as 0 in the rows.
        script("itemid=\"" + std::to_string(STATUE) + "\"", body);
        // Throws away what the clients were told while the world and the case were set up, so that
        // the next takeLog holds only the effects of this use.
        takeLog();
        // The 1 is the statue's index on its square, just above the ground, the same index the
        // clients are told when it changes or goes.
        use(sam, STATUE_AT, 1, STATUE);
    }
    Player* sam = nullptr;
    Player* bob = nullptr;
};

// A kind of monster a script may summon.
void loadHare()
{
    // The directory object lives only as long as this function, so the registry has to read both
    // files before it returns.
    const ScratchDir dir;
    dir.write("monster/hare.xml", R"(<monster name="Hare"><health now="15" max="15"/></monster>)");
    // The list gives the file name relative to its own directory, monster/, and the name under
    // which the kind is summoned.
    dir.write("monster/monsters.xml", R"(<monsters><monster file="hare.xml" name="Hare"/></monsters>)");
    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void
    // and is called from the before step of a row.
    ASSERT_TRUE(monsterTypeRegistry.loadFromXml(dir.path() + "/", false));
}

// A thing table of the first down item of a tile, in the Lua of a row.
std::string thingAt(const Position& pos, int32_t stackpos = 1)
{
    // Index 0 is the ground, so the default 1 is the first thing above it. On Sam's own square he
    // takes index 1 himself, and an item there is at 2. The values 253, 254 and 255 do not count
    // along the stack but ask for the first creature, the field and the top moveable thing.
    return "getThingfromPos({x=" + std::to_string(pos.x) + ",y=" + std::to_string(pos.y) +
           ",z=" + std::to_string(pos.z) + ",stackpos=" + std::to_string(stackpos) + "})";
}

// The rows fill these fields by position, so their order matters: a new field belongs at the end
// with a default, and a row that needs only check passes nullptr for before.
struct Case {
    const char* what;
    std::string lua;                      // the body of onUse
    // Lua works out the arguments of say before it calls it, so the text with the answers comes
    // after whatever the functions under test sent.
    std::vector<std::string> told;        // what the clients were told, in order
    // Compared as a whole, so a refusal has to be listed here with its line break, and a row that
    // expects silence gives an empty string.
    std::string printed;                  // on standard output
    // Runs before the script is loaded and before the log is emptied, so what it changes in the
    // world never shows up in told.
    std::function<void(FunctionWorld&)> before = nullptr;
    // Looks at the world after the script has run, for effects that neither the clients nor the
    // answers reveal, such as an action id or a text.
    std::function<void(FunctionWorld&)> check = nullptr;
    bool textsOnly = false;               // only the text messages of what the clients were told
};

// The comparisons are EXPECT and not ASSERT, so a row that fails is reported by its name and the
// rows after it still run.
void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // A new world for each row: no change carries over, and the ids handed to scripts start
        // again, with the user at 1, the statue at 2 and the next thing found or made at 3.
        FunctionWorld w;
        if (c.before) c.before(w);
        w.run(c.lua);
        std::vector<std::string> told = w.takeLog();
        // rfind with position 0 can match only at the start of the line, so this tests for the
        // prefix. A line about a text window begins the same way and would be kept too.
        if (c.textsOnly) std::erase_if(told, [](const std::string& line) { return line.rfind("Sam text ", 0) != 0; });
        EXPECT_EQ(told, c.told) << c.what;
        EXPECT_EQ(w.printed.out, c.printed) << c.what;
        // Refusals belong on standard output; anything on the error stream fails the row, whatever
        // the row is about.
        EXPECT_EQ(w.printed.err, "") << c.what;
        if (c.check) c.check(w);
        // Done while the world of this row still exists, since w ends with the loop body.
        w.game.flushSendBuffers();
    }
}

}  // namespace

TEST(ActionFunctions, ThePlayerValuesOfTheUserAndNotFoundForAnyOtherId)
{
    // Most rows ask twice, for the user and for the statue, whose id is valid but names an item:
    // the first gives the value, the second -1 and one printed line. The number in GetPlayerInfo
    // tells which value was asked for. For getPlayerSkill, 258 is 256 + 2, so its low 8 bits are 2
    // and it answers 20 like skill 2. In the storage row the arguments run from left to right: -1
    // before anything is stored, 0 for the successful store, then 42.
    runCases({
        {"getPlayerFood: whole seconds", "say(getPlayerFood(cid), getPlayerFood(item.uid))", {"Sam text 20 5 -1"},
         "GetPlayerInfo(0): player not found\n"},
        {"getPlayerHealth", "say(getPlayerHealth(cid), getPlayerHealth(item.uid))", {"Sam text 20 150 -1"},
         "GetPlayerInfo(5): player not found\n"},
        {"getPlayerMana", "say(getPlayerMana(cid), getPlayerMana(item.uid))", {"Sam text 20 20 -1"},
         "GetPlayerInfo(4): player not found\n"},
        {"getPlayerLevel", "say(getPlayerLevel(cid), getPlayerLevel(item.uid))", {"Sam text 20 8 -1"},
         "GetPlayerInfo(2): player not found\n"},
        {"getPlayerMagLevel", "say(getPlayerMagLevel(cid), getPlayerMagLevel(item.uid))", {"Sam text 20 3 -1"},
         "GetPlayerInfo(3): player not found\n"},
        {"getPlayerName", "say(getPlayerName(cid), getPlayerName(item.uid))", {"Sam text 20 Sam -1"},
         "GetPlayerInfo(6): player not found\n"},
        {"getPlayerAccess", "say(getPlayerAccess(cid), getPlayerAccess(item.uid))", {"Sam text 20 0 -1"},
         "GetPlayerInfo(1): player not found\n"},
        {"getPlayerPosition: the player stands at index 1 above the ground",
         "say(getPlayerPosition(cid), getPlayerPosition(item.uid))", {"Sam text 20 100,100,7,1 -1"},
         "GetPlayerInfo(7): player not found\n"},
        {"getPlayerMasterPos", "say(getPlayerMasterPos(cid), getPlayerMasterPos(item.uid))",
         {"Sam text 20 95,95,7,0 -1"}, "GetPlayerInfo(9): player not found\n"},
        {"getPlayerVocation", "say(getPlayerVocation(cid), getPlayerVocation(item.uid))", {"Sam text 20 4 -1"},
         "GetPlayerInfo(8): player not found\n"},
        {"getPlayerGuildId", "say(getPlayerGuildId(cid), getPlayerGuildId(item.uid))", {"Sam text 20 7 -1"},
         "GetPlayerInfo(10): player not found\n"},
        {"a missing cid is no player", "say(getPlayerLevel())", {"Sam text 20 -1"},
         "GetPlayerInfo(2): player not found\n"},
        {"a player not handed to this call is not found by its creature id",
         "say(getPlayerName(" + std::to_string(0x10000000) + "))", {"Sam text 20 -1"},
         "GetPlayerInfo(6): player not found\n"},
        {"getPlayerSkill: 8 bits of the skill id; 7 is none; an unknown cid whatever the skill",
         "say(getPlayerSkill(cid, 2), getPlayerSkill(cid, 258), getPlayerSkill(cid, 7), getPlayerSkill(item.uid, 2))",
         {"Sam text 20 20 20 -1 -1"}, "GetPlayerSkill: invalid skillid\nGetPlayerSkill: player not found\n"},
        {"storage values: none is -1, a stored one reads back",
         "say(getPlayerStorageValue(cid, 500), setPlayerStorageValue(cid, 500, 42), getPlayerStorageValue(cid, 500), "
         "getPlayerStorageValue(item.uid, 500), setPlayerStorageValue(item.uid, 500, 1))",
         {"Sam text 20 -1 0 42 -1 -1"},
         "GetPlayerStorageValue: player not found\nSetPlayerStorageValue: player not found\n",
         nullptr,
         [](FunctionWorld& w) {
             // Starts at neither 42 nor -1, so the value checked below can only come from the
             // player's storage.
             int32_t value = 0;
             EXPECT_TRUE(w.sam->getStorageValue(500, value));
             EXPECT_EQ(value, 42);
         }},
    });
}

TEST(ActionFunctions, TilesAndTheThingsOnThemAreFoundByPosition)
{
    // A thing prints as four numbers, of which the first is its uid, the second its item type and
    // the third, for a stack, its count: the gold is 3:2148:30:0. The statue gives zeros for 255
    // because it cannot be moved. An index with nothing at it gives zeros silently, while a square
    // that does not exist also prints a line.
    runCases({
        {"getTilePzInfo: 0, 1, and -1 where there is no tile or no position",
         "say(getTilePzInfo({x=100,y=100,z=7}), getTilePzInfo({x=99,y=99,z=7}), getTilePzInfo({x=300,y=100,z=7}), "
         "getTilePzInfo())",
         {"Sam text 20 0 1 -1 -1"}, "luagetTilePzInfo: Tile not found\nluagetTilePzInfo: Tile not found\n"},
        {"getItemRWInfo: readable 1, writable 2, neither 0; a player is no item",
         "say(getItemRWInfo(item.uid), getItemRWInfo(" + thingAt(SIGN_AT) + ".uid), getItemRWInfo(" +
             thingAt(LETTER_AT) + ".uid), getItemRWInfo(cid))",
         {"Sam text 20 0 1 2 -1"}, "luagetItemRWInfo: Item not found\n"},
        {"getThingfromPos: the used item keeps its id, the user is its own first creature, the top moveable "
         "thing, and an empty table without a thing or a tile",
         "say(" + thingAt(STATUE_AT) + ", " + thingAt(SAM_HOME, 253) + ", " + thingAt(STATUE_AT, 255) + ", " +
             thingAt(GOLD_AT, 255) + ", " + thingAt(Position(300, 100, 7)) + ", " + thingAt(STATUE_AT, 2) + ")",
         {"Sam text 20 2:3300:0:0 1:1:1:0 0:0:0:0 3:2148:30:0 0:0:0:0 0:0:0:0"},
         "luagetItemfromPos: Tile not found\n"},
        {"getThingfromPos: 254 is the field of the square",
         "say(" + thingAt(Position(100, 102, 7), 254) + ", " + thingAt(STATUE_AT, 254) + ")",
         {"Sam text 20 3:1492:0:0 0:0:0:0"}, "",
         [](FunctionWorld& w) {
             // The field goes onto the tile directly and not through put, so its reference, its
             // removed flag and its position are set by hand first.
             auto* field = new MagicEffectItem(FieldDecayTable{{1492, FieldItemState{}}});
             field->addRef();
             field->removed = false;
             // Has to come before the next line, which finds the tile by this position.
             field->pos = Position(100, 102, 7);
             ASSERT_TRUE(w.tile(field->pos)->addThing(field));
         }},
        {"a creature found by position is a player the player functions accept",
         "local bob = " + thingAt(BOB_HOME, 253) + " say(bob, getPlayerName(bob.uid))", {"Sam text 20 3:1:1:0 Bob"},
         ""},
    });
}

TEST(ActionFunctions, RemovingItemsTakesPiecesOrTheWholeItemAndNeverMakesAny)
{
    // Makes the check for a row from the number of coins that should be left. The inner function
    // copies count, because it is called long after goldLeft has returned.
    const auto goldLeft = [](int32_t count) {
        return [count](FunctionWorld& w) {
            Item* gold = w.itemAt(GOLD_AT);
            // Stops the check when the stack is gone, since the next line would follow a null
            // pointer.
            ASSERT_NE(gold, nullptr);
            EXPECT_EQ(gold->getCountOrSubtype(), count);
        };
    };
    // Put in front of a row's body, so the stack gets its uid, 3, before the function under test
    // is called. The space at the end keeps the two pieces of Lua apart.
    const std::string gold = "local gold = " + thingAt(GOLD_AT) + " ";
    // From 30 coins, taking 10 leaves 20, taking 30 removes the stack, and taking -5 leaves 30
    // although the viewers still get an update. 65536 + 3 has 3 in its low 16 bits and so names
    // the same gold. The statue does not stack, so a count of 5 takes the one there is, and its
    // uid finds nothing afterwards.
    runCases({
        {"fewer than the stack holds leave the difference", gold + "say(doRemoveItem(gold.uid, 10))",
         {"Sam updates 2148 at 1", "Sam text 20 0"}, "", nullptr, goldLeft(20)},
        {"only 16 bits of the uid count", gold + "say(doRemoveItem(65536 + gold.uid, 10))",
         {"Sam updates 2148 at 1", "Sam text 20 0"}, "", nullptr, goldLeft(20)},
        {"the whole stack goes for its count", gold + "say(doRemoveItem(gold.uid, 30))",
         {"Sam loses 2148 at 1", "Sam text 20 0"}, "", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(GOLD_AT), nullptr); }},
        {"a count below 0 takes nothing and makes nothing", gold + "say(doRemoveItem(gold.uid, -5))",
         {"Sam updates 2148 at 1", "Sam text 20 0"}, "", nullptr, goldLeft(30)},
        {"an item that does not stack goes whole, and a second time it is not found",
         "say(doRemoveItem(item.uid, 5), doRemoveItem(item.uid, 5), doRemoveItem(cid, 1))",
         {"Sam loses 3300 at 1", "Sam text 20 0 -1 -1"},
         "luaDoRemoveItem: item not found\nluaDoRemoveItem: item not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(STATUE_AT), nullptr); }},
        {"a splash stays", "say(doRemoveItem(" + thingAt(SPLASH_AT) + ".uid, 1))", {"Sam text 20 -1"},
         "luaDoRemoveItem: can not remove a splash\n"},
        {"an item that is not where its record says is not found",
         gold + "doTeleportThing(gold.uid, {x=300,y=100,z=7}) say(doRemoveItem(gold.uid, 100))", {"Sam text 20 -1"},
         "luaDoRemoveItem: item not found\n", nullptr, goldLeft(30)},
        {"moved by a teleport, it is removed from its new place",
         gold + "doTeleportThing(gold.uid, {x=102,y=100,z=7}) say(doRemoveItem(gold.uid, 30))",
         {"Sam loses 2148 at 1", "Sam sees 2148", "Sam loses 2148 at 1", "Sam text 20 0"}, "", nullptr,
         [](FunctionWorld& w) {
             // Both squares are looked at, so neither a coin left behind nor a second copy at the
             // new place goes unnoticed.
             EXPECT_EQ(w.itemAt(GOLD_AT), nullptr);
             EXPECT_EQ(w.itemAt(Position(102, 100, 7)), nullptr);
         }},
    });
}

TEST(ActionFunctions, PlayersAreFedToldMovedAndHealedWithinTheirBounds)
{
    // Food: 5999 + 10 * 1000 is 15999, read as 15; 3000000 seconds would be 3000000000
    // milliseconds, above the 32-bit limit of 2147483647, so it stops there and reads as 2147483.
    // Health goes 150 to 170, or to 185 and then 1; mana goes 20 to 0, 5 and 35. With four
    // parameters doPlayerSendTextMessage takes 'b' as the text, 'a' as the class and 22 as the
    // player, who does not exist. Effect 268 is 256 + 12 and shows as 12, and the place with x
    // 65535 resolves to Sam's own square.
    runCases({
        {"doPlayerFeed adds seconds", "say(doPlayerFeed(cid, 10), getPlayerFood(cid), doPlayerFeed(item.uid, 10))",
         {"Sam text 20 0 15 -1"}, "luaDoFeedPlayer: player not found\n"},
        {"doPlayerFeed stops at the longest food time instead of overflowing",
         "doPlayerFeed(cid, 3000000) say(getPlayerFood(cid))", {"Sam text 20 2147483"}, "", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.sam->food, std::numeric_limits<int32_t>::max()); }},
        {"doPlayerSendCancel", "say(doPlayerSendCancel(cid, 'Not now.'), doPlayerSendCancel(item.uid, 'x'))",
         {"Sam cancel Not now.", "Sam text 20 0 -1"}, "luaSendCancel: player not found\n"},
        {"doPlayerSendTextMessage with its class", "say(doPlayerSendTextMessage(cid, 22, 'Look!'))",
         {"Sam text 22 Look!", "Sam text 20 0"}, ""},
        {"doPlayerSendTextMessage takes its parameters from the end: one too many or too few finds no player",
         "say(doPlayerSendTextMessage(cid, 22, 'a', 'b'), doPlayerSendTextMessage(22, 'a'), "
         "doPlayerSendTextMessage(item.uid, 22, 'a'))",
         {"Sam text 20 -1 -1 -1"},
         "luaSendTextMessage: player not found\nluaSendTextMessage: player not found\n"
         "luaSendTextMessage: player not found\n"},
        {"doPlayerSay in the class given", "say(doPlayerSay(cid, 'hello there', 1), doPlayerSay(item.uid, 'x', 1))",
         {"Sam hears Sam 1 hello there", "Sam text 20 0 -1"}, "luaDoPlayerSay: player not found\n"},
        {"doTeleportThing moves the player without the rules of walking", "say(doTeleportThing(cid, {x=103,y=102,z=7}))",
         {"Sam loses Sam at 1 by teleport", "Sam sees teleport of Sam from 100 100 7 at 1", "Sam text 20 0"}, "",
         nullptr, [](FunctionWorld& w) { EXPECT_EQ(w.sam->pos, Position(103, 102, 7)); }},
        {"doTeleportThing refuses an item that cannot be moved and an unknown id",
         "say(doTeleportThing(item.uid, {x=102,y=100,z=7}), doTeleportThing(99, {x=102,y=100,z=7}))",
         {"Sam text 20 -1 -1"}, "luaTeleport: item is not moveable\nluaTeleport: thing not found\n"},
        {"doPlayerAddHealth", "say(doPlayerAddHealth(cid, 20), getPlayerHealth(cid))",
         {"Sam stats", "Sam health Sam 170", "Sam text 20 0 170"}, ""},
        {"doPlayerAddHealth stops at the maximum and at 1",
         "doPlayerAddHealth(cid, 1000) local most = getPlayerHealth(cid) doPlayerAddHealth(cid, -5000) "
         "say(most, getPlayerHealth(cid), doPlayerAddHealth(item.uid, 1))",
         {"Sam stats", "Sam health Sam 185", "Sam stats", "Sam health Sam 1", "Sam text 20 185 1 -1"},
         "luaDoPlayerAddHealth: player not found\n"},
        {"doPlayerAddMana stops at the maximum and never goes below 0",
         "doPlayerAddMana(cid, -1000) local least = getPlayerMana(cid) doPlayerAddMana(cid, 5) local some = "
         "getPlayerMana(cid) doPlayerAddMana(cid, 100) say(least, some, getPlayerMana(cid), doPlayerAddMana(item.uid, 1))",
         {"Sam stats", "Sam stats", "Sam stats", "Sam text 20 0 5 35 -1"}, "luaDoPlayerAddMana: player not found\n"},
        {"doPlayerAddSkillTry adds tries to skills 0 to 6 only",
         "say(doPlayerAddSkillTry(cid, 2, 10), doPlayerAddSkillTry(cid, 7, 10), doPlayerAddSkillTry(item.uid, 2, 10))",
         {"Sam text 20 0 -1 -1"}, "luaDoPlayerAddSkillTry: invalid skillid\nluaDoPlayerAddSkillTry: player not found\n",
         nullptr, [](FunctionWorld& w) { EXPECT_EQ(w.sam->skills[SKILL_SWORD].tries, 10u); }},
        {"doPlayerSetMasterPos",
         "say(doPlayerSetMasterPos(cid, {x=96,y=97,z=7}), getPlayerMasterPos(cid), "
         "doPlayerSetMasterPos(item.uid, {x=1,y=1,z=7}))",
         {"Sam text 20 0 96,97,7,0 -1"}, "doPlayerSetMasterPos: player not found\n"},
        {"doPlayerSetVocation keeps to the vocations 0 to 4",
         "say(doPlayerSetVocation(cid, 2), getPlayerVocation(cid), doPlayerSetVocation(cid, 9), getPlayerVocation(cid), "
         "doPlayerSetVocation(item.uid, 1))",
         {"Sam text 20 0 2 -1 2 -1"}, "doPlayerSetVocation: invalid vocation\ndoPlayerSetVocation: player not found\n"},
        {"doSendMagicEffect where the place stands, 8 bits of the effect",
         "say(doSendMagicEffect({x=101,y=100,z=7}, 12), doSendMagicEffect({x=65535,y=3,z=0}, 268))",
         {"Sam effect 12 at 101 100 7", "Sam effect 12 at 100 100 7", "Sam text 20 0 0"}, ""},
        {"doSendAnimatedText", "say(doSendAnimatedText({x=101,y=100,z=7}, 'Ouch', 180))",
         {"Sam number Ouch in 180 at 101 100 7", "Sam text 20 0"}, ""},
    });
}

TEST(ActionFunctions, ItemsChangeInPlaceAndTheirViewersAreTold)
{
    const std::string gold = "local gold = " + thingAt(GOLD_AT) + " ";
    const std::string sign = "local sign = " + thingAt(SIGN_AT) + " ";
    // The second call of most rows passes cid, a valid id that names a player and not an item, and
    // gets -1. 65536 + 3301 keeps 3301, so the statue turns into the type of the sign on its own
    // square. A writable flag of 256 has 0 in its low 8 bits and opens the window read-only. The
    // brackets around getItemName(9999) make an empty name visible in the text.
    runCases({
        {"doTransformItem keeps 16 bits of the new id",
         "say(doTransformItem(item.uid, 65536 + 3301), doTransformItem(cid, 3301))",
         {"Sam updates 3301 at 1", "Sam text 20 0 -1"}, "luaDoTransform: Item not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(STATUE_AT)->getId(), SIGN); }},
        {"doChangeTypeItem sets the count", gold + "say(doChangeTypeItem(gold.uid, 55), doChangeTypeItem(cid, 1))",
         {"Sam updates 2148 at 1", "Sam text 20 0 -1"}, "luaDoChangeTypeItem: Item not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(GOLD_AT)->getCountOrSubtype(), 55); }},
        {"doSetItemActionId: below 100 it is 100, and nothing is sent",
         "say(doSetItemActionId(item.uid, 50), doSetItemActionId(cid, 200))", {"Sam text 20 0 -1"},
         "luaDoSetActionId: Item not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(STATUE_AT)->getActionId(), 100); }},
        {"doSetItemText", sign + "say(doSetItemText(sign.uid, 'Keep out'), doSetItemText(cid, 'x'))",
         {"Sam text 20 0 -1"}, "luaDoSetText: Item not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(SIGN_AT)->getText(), "Keep out"); }},
        {"doSetItemSpecialDescription",
         "say(doSetItemSpecialDescription(item.uid, 'A marble figure'), doSetItemSpecialDescription(cid, 'x'))",
         {"Sam text 20 0 -1"}, "luaDoSetSpecialDescription: Item not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(STATUE_AT)->getSpecialDescription(), "A marble figure"); }},
        {"doShowTextWindow: 8 bits of the writable flag",
         sign + "say(doShowTextWindow(sign.uid, 100, 1), doShowTextWindow(sign.uid, 50, 256), doShowTextWindow(cid, 1, 1))",
         {"Sam text window 3301 100 writable", "Sam text window 3301 50 read-only", "Sam text 20 0 0 -1"},
         "luadoShowTextWindow: Item not found\n"},
        {"doDecayItem files the item for decay", "say(doDecayItem(item.uid), doDecayItem(cid))", {"Sam text 20 0 -1"},
         "luadoDecayItem: Item not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_TRUE(w.itemAt(STATUE_AT)->isDecaying()); }},
        {"getItemName, and the default type's empty name for an id without a type",
         "say(getItemName(3300), '[' .. getItemName(9999) .. ']')", {"Sam text 20 statue []"}, ""},
    });
}

TEST(ActionFunctions, ItemsAreGivenCreatedAndTakenWholeOrNotAtAll)
{
    // Both hands and the ammunition slot full, and no container: nowhere to carry a new item.
    const auto handsFull = [](FunctionWorld& w) {
        w.sam->setInventoryItem(Item::create(SWORD), SLOT_RIGHT, true);
        w.sam->setInventoryItem(Item::create(SHIELD), SLOT_LEFT, true);
    };
    // The new item is the first thing these scripts meet after the user and the statue, so its id
    // is 3. Using that id in a second call shows that it names the real item: the sword in Sam's
    // hand becomes a shield, and a stack of 30 + 10 coins is set to 99. Of Sam's 80 coins a price
    // of 1000 takes none and answers 0, a price of 80 takes all and answers 1. Taking 30 by type
    // leaves 50, and asking for 1000 more changes nothing, hence a single inventory update.
    runCases({
        {"doPlayerAddItem puts it into a free hand, and its id names it there",
         "local sword = doPlayerAddItem(cid, 2376, 1) say(sword, doTransformItem(sword, 2512))",
         {"Sam stats", "Sam inventory 5", "Sam inventory 5", "Sam text 20 3 0"}, "", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.sam->getInventoryItem(SLOT_RIGHT)->getId(), SHIELD); }},
        {"doPlayerAddItem puts what the player cannot carry on the user's square",
         "local sword = doPlayerAddItem(cid, 2376, 1) say(sword, " + thingAt(SAM_HOME, 2) + ".uid)",
         {"Sam sees 2376", "Sam text 20 3 3"}, "", handsFull},
        {"doPlayerAddItem joined to a stack on the square answers the stack",
         "local gold = doPlayerAddItem(cid, 2148, 10) say(gold, doChangeTypeItem(gold, 99))",
         {"Sam updates 2148 at 2", "Sam updates 2148 at 2", "Sam text 20 3 0"}, "",
         [handsFull](FunctionWorld& w) {
             // The ammunition slot still holds 80 gold coins, yet the ten new ones join the stack
             // on the square and not that one.
             handsFull(w);
             // The stack lies under Sam, who is at index 1, so its updates are told at index 2.
             w.put(GOLD, SAM_HOME, 30);
         },
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(SAM_HOME)->getCountOrSubtype(), 99); }},
        {"doPlayerAddItem for no player", "say(doPlayerAddItem(item.uid, 2376, 1))", {"Sam text 20 -1"},
         "luaDoPlayerAddItem: player not found\n"},
        {"doCreateItem on a square", "say(doCreateItem(2376, 1, {x=102,y=100,z=7}))", {"Sam sees 2376", "Sam text 20 3"},
         "", nullptr, [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(Position(102, 100, 7))->getId(), SWORD); }},
        {"doCreateItem joined to a stack answers the stack",
         "local gold = doCreateItem(2148, 10, {x=99,y=100,z=7}) say(gold, doChangeTypeItem(gold, 99))",
         {"Sam updates 2148 at 1", "Sam updates 2148 at 1", "Sam text 20 3 0"}, "", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.itemAt(GOLD_AT)->getCountOrSubtype(), 99); }},
        {"doCreateItem where there is no square makes nothing", "say(doCreateItem(2376, 1, {x=300,y=100,z=7}))",
         {"Sam text 20 -1"}, "luaDoCreateItem: can not place the item\n"},
        {"doSummonCreature of a kind of monster there is none of",
         "say(doSummonCreature('no such monster', {x=102,y=100,z=7}))", {"Sam text 20 0"},
         "luadoSummonCreature: Monster not found\n"},
        {"doSummonCreature places a monster of the kind, named in any letter case, and answers its id",
         "local m = doSummonCreature('hARe', {x=102,y=100,z=7})\n"
         "say(m, getThingfromPos({x=102,y=100,z=7,stackpos=253}).uid == m)",
         {"Sam text 20 3 true"}, "", [](FunctionWorld&) { loadHare(); },
         [](FunctionWorld& w) {
             Creature* hare = w.tile(Position(102, 100, 7))->getFirstCreature();
             // The summoned monster may be missing if the row fails, and its name is read through
             // this pointer next.
             ASSERT_NE(hare, nullptr);
             // The script asked for 'hARe'; the creature bears the name as written in the
             // monster's file.
             EXPECT_EQ(hare->getName(), "Hare");
             // One call places exactly one monster in the game, not just one on this square.
             EXPECT_EQ(w.game.monsterCount(), 1u);
         },
         true},
        {"doSummonCreature where no square takes the monster places none",
         "say(doSummonCreature('Hare', {x=300,y=100,z=7}))", {"Sam text 20 0"},
         "luadoSummonCreature: Can not place the monster\n", [](FunctionWorld&) { loadHare(); },
         [](FunctionWorld& w) { EXPECT_EQ(w.game.monsterCount(), 0u); }},
        {"doPlayerRemoveMoney pays when the player has the money",
         "say(doPlayerRemoveMoney(cid, 1000), doPlayerRemoveMoney(cid, 80), doPlayerRemoveMoney(item.uid, 1))",
         {"Sam text 20 0 1 -1"}, "doPlayerRemoveMoney: player not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.sam->getMoney(), 0u); }, true},
        {"doPlayerRemoveItem takes items of the type when there are enough",
         "say(doPlayerRemoveItem(cid, 2148, 30), doPlayerRemoveItem(cid, 2148, 1000), doPlayerRemoveItem(item.uid, 2148, 1))",
         {"Sam inventory 10", "Sam text 20 1 0 -1"}, "luaDoPlayerRemoveItem: player not found\n", nullptr,
         [](FunctionWorld& w) { EXPECT_EQ(w.sam->countItemsOfType(GOLD), 50u); }},
    });
}
