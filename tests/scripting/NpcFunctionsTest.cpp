// The native functions of NPC scripts, each called from a few lines of Lua that the NPC runs
// when a player beside it says "go": what the player's client is told (the NPC's answers as its
// speech), what the functions give back, and what they change; a missing argument and a Lua
// error are rows of the same table. The NPC trade has a table of its own, which counts the money
// and the items on both sides.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Npc.h"
#include "creatures/Player.h"
#include "support/ScriptWorld.h"
#include "world/Container.h"

using namespace std::string_literals;
using namespace testitems;

namespace {

// Runs short pieces of Lua in a live NPC and compares exact results, one fresh ScriptWorld per
// row, so rows share no state. onGo wraps a row's Lua into a script, and sayGo speaks the trigger
// and returns what reached Ann's client together with the error stream. Players are equipped
// before they enter and the NPC enters last; sayGo then empties the log, so lines from setting up
// never count as answers. Effects that no client line shows are read afterwards from the player,
// the NPC or the tile.
const Position ANN_AT(100, 100, 7);
// One square east of Ann, near enough to hear her. The movement rows count from here: selfMove(1)
// ends on 102 100 7, and selfMoveTo towards 101 102 7 gets one step, to 101 101 7.
const Position BOT_AT(101, 100, 7);
const Position BOSS_AT(110, 110, 7);  // out of earshot of both

// The NPC's script: the row's lines run when a player says "go". Scripts have no table library;
// "three" joins three values with blanks.
std::string onGo(const std::string& lua)
{
    // The row's text becomes the body of onCreatureSay, so it can use cid, the speaker's id,
    // directly. A call that returns three values passes them all when it is the only argument of
    // "three". Joining a nil with .. is a Lua error, which is why the row expecting three nils
    // puts them in locals and uses tostring instead.
    return "function three(a, b, c) return a .. ' ' .. b .. ' ' .. c end\n"
           "function onCreatureSay(cid, speech, msg)\n"
           "  if msg ~= 'go' then return end\n" +
           lua + "\nend\n";
}

// What Ann's client was told after her own words, and the error stream meanwhile.
struct Heard {
    // In the order they arrived, each still with its "Ann " prefix; lines for other viewers are
    // left out.
    std::vector<std::string> lines;
    std::string errors;
};

// The world must already hold Ann and the NPC. The speech is handled within the call to say, so
// the answers are in the log when it returns.
Heard sayGo(ScriptWorld& world, Player* ann)
{
    // Throws away what entering and preparing the world logged; without this, those lines would be
    // compared as answers.
    world.takeLog();
    testing::internal::CaptureStderr();
    world.say(ann, "go");
    // Fetching the text also ends the capture. Google Test allows one capture of a stream at a
    // time, so it has to end before the next row starts another.
    Heard heard{{}, testing::internal::GetCapturedStderr()};
    // rfind with position 0 is a prefix test: it matches only at the start of the line. Ann's
    // client also hears her own "go", and that echo is the one line of hers that is dropped.
    for (const std::string& line : world.takeLog())
        if (line.rfind("Ann ", 0) == 0 && line != "Ann hears Ann 1 go") heard.lines.push_back(line);
    return heard;
}

}  // namespace

TEST(NpcFunctions, EachFunctionDoesWhatItsScriptAsksAndAnswersWhatItFinds)
{
    // The last two fields have defaults, so most rows stop after "told"; a row that wants "looked"
    // must spell out errorHas first, even when it is empty.
    struct Row {
        const char* what;
        std::string lua;
        std::vector<std::string> told;      // Ann's client, after her own words
        // Matched as a part of the stream, since Lua's own message follows the fixed beginning.
        // The empty default is a check too: an unexpected Lua error fails the row.
        const char* errorHas = "";          // in the error stream; "" for nothing there
        bool looked = false;                // Ann's look text follows the lines, as "look <text>"
    };
    // The first row's expected text needs the s suffix: a plain C string would end at the zero
    // byte and lose "two". Where a function is called twice, the log shows which call took effect.
    // In the pay row, 30 of 100 gold are taken, the 1000 are then refused, and the single
    // "inventory 6" line shows that the refusal touched nothing.
    const std::vector<Row> rows = {
        {"selfSay says the text as a say, zero bytes and all", "selfSay('one' .. string.char(0) .. 'two')",
         {"Ann hears Bot 1 one\0two"s}},
        {"selfGetPosition gives the NPC's square", "selfSay(three(selfGetPosition()))",
         {"Ann hears Bot 1 101 100 7"}},
        {"selfMove steps by its code", "selfMove(1) selfSay(three(selfGetPosition()))",
         {"Ann sees move of Bot from 101 100 7 at 1", "Ann hears Bot 1 102 100 7"}},
        {"selfMoveTo takes its square from the last three of four arguments",
         "selfMoveTo(7, 101, 102, 7) selfSay(three(selfGetPosition()))",
         {"Ann sees move of Bot from 101 100 7 at 1", "Ann hears Bot 1 101 101 7"}},
        {"selfMoveTo with one argument reads x and y as 0 and finds no way there",
         "selfMoveTo(7) selfSay(three(selfGetPosition()))", {"Ann hears Bot 1 101 100 7"}},
        {"creatureGetName names any creature and gives nil for none",
         "selfSay(creatureGetName(cid) .. ' ' .. creatureGetName(creatureGetName2('bot')) .. ' ' .. "
         "tostring(creatureGetName(1)))",
         {"Ann hears Bot 1 Ann Bot nil"}},
        {"creatureGetName2 finds in any letter case, not the privileged nor the unknown",
         "selfSay(tostring(creatureGetName2('aNN') == cid) .. ' ' .. creatureGetName2('Boss') .. ' ' .. "
         "creatureGetName2('Nobody') .. ' ' .. creatureGetName2())",
         {"Ann hears Bot 1 true 0 0 0"}},
        {"creatureGetPosition gives a square, or three nils",
         "local x, y, z = creatureGetPosition(1)\n"
         "selfSay(three(creatureGetPosition(cid)) .. ' ' .. tostring(x) .. tostring(y) .. tostring(z))",
         {"Ann hears Bot 1 100 100 7 nilnilnil"}},
        {"storage values: -1 for a key never set, then what was set, under unsigned keys",
         "local before = getPlayerStorageValue(cid, 4000000000)\n"
         "setPlayerStorageValue(cid, 4000000000, 0) setPlayerStorageValue(cid, 9, -7)\n"
         "selfSay(before .. ' ' .. getPlayerStorageValue(cid, 4000000000) .. ' ' .. getPlayerStorageValue(cid, 9) .. "
         "' ' .. getPlayerStorageValue(1, 9))",
         {"Ann hears Bot 1 -1 0 -7 -1"}},
        {"doPlayerRemoveItem takes one item: 0, then -1 when none is left",
         "selfSay(doPlayerRemoveItem(cid, " + std::to_string(SWORD) + ") .. ' ' .. doPlayerRemoveItem(cid, " +
             std::to_string(SWORD) + "))",
         {"Ann inventory 5", "Ann hears Bot 1 0 -1"}},
        {"getPlayerLevel by name; -1 for an NPC's name, an unknown one and none",
         "selfSay(getPlayerLevel('ann') .. ' ' .. getPlayerLevel('Bot') .. ' ' .. getPlayerLevel('Nobody') .. ' ' .. "
         "getPlayerLevel())",
         {"Ann hears Bot 1 8 -1 -1 -1"}},
        {"vocations: read, given once, -1 for no player",
         "local before = getPlayerVocation(cid) setPlayerVocation(cid, 4)\n"
         "selfSay(before .. ' ' .. getPlayerVocation(cid) .. ' ' .. getPlayerVocation(1))",
         {"Ann hears Bot 1 0 4 -1"}},
        {"isPremium and isPromoted, false for no player",
         "selfSay(tostring(isPremium(cid)) .. ' ' .. tostring(isPromoted(cid)) .. ' ' .. tostring(isPremium(1)) .. "
         "' ' .. tostring(isPromoted(1)))",
         {"Ann hears Bot 1 true true false false"}},
        {"pay takes what it can and nothing it cannot",
         "selfSay(tostring(pay(cid, 30)) .. ' ' .. tostring(pay(cid, 1000)) .. ' ' .. tostring(pay(1, 1)))",
         {"Ann inventory 6", "Ann hears Bot 1 true false false"}},
        {"foundNewGuild: 1 for a new guild, 0 for one that exists, -1 for no text",
         "selfSay(foundNewGuild('Rangers') .. ' ' .. foundNewGuild('Rangers') .. ' ' .. foundNewGuild({}) .. ' ' .. "
         "foundNewGuild())",
         {"Ann hears Bot 1 1 0 -1 -1"}},
        {"setPlayerGuild joins a guild that exists and the player in the world carries it",
         "foundNewGuild('Rangers') setPlayerGuild('Ann', 2, 'Scout', 'Rangers') setPlayerGuildNick('Ann', 'Hawk')\n"
         "selfSay(getPlayerGuildName('Ann') .. ' ' .. getPlayerGuildStatus('Ann'))",
         {"Ann hears Bot 1 Rangers 2", "look Ann (Level 8). She is Scout of Rangers (Hawk)."}, "", true},
        {"setPlayerGuildTitle is setPlayerGuildNick, setPlayerGuildStatus changes the status",
         "foundNewGuild('Rangers') setPlayerGuild('Ann', 2, 'Scout', 'Rangers') setPlayerGuildTitle('Ann', 'Owl')\n"
         "setPlayerGuildStatus('Ann', 3) selfSay(getPlayerGuildStatus('Ann'))",
         {"Ann hears Bot 1 3", "look Ann (Level 8). She is Scout of Rangers (Owl)."}, "", true},
        {"clearPlayerGuild leaves the guild; no guild gives an empty name and status 0",
         "foundNewGuild('Rangers') setPlayerGuild('Ann', 2, 'Scout', 'Rangers') clearPlayerGuild('Ann')\n"
         "selfSay('[' .. getPlayerGuildName('Ann') .. '] ' .. getPlayerGuildStatus('Ann'))",
         {"Ann hears Bot 1 [] 0", "look Ann (Level 8)."}, "", true},
        {"setPlayerGuild into a guild that does not exist changes nothing",
         "setPlayerGuild('Ann', 2, 'Scout', 'Nowhere') selfSay('[' .. getPlayerGuildName('Ann') .. ']')",
         {"Ann hears Bot 1 []", "look Ann (Level 8)."}, "Guilds: SetGuildInfo: guild not found", true},
        {"a function given no argument reads it as nil, 0 or an empty text", "selfSay() selfMove()",
         {"Ann hears Bot 1 ", "Ann sees move of Bot from 101 100 7 at 1"}},
        {"addressOfNpc is a number, and changing it changes nothing the functions do",
         "local kind = type(addressOfNpc) addressOfNpc = 0 selfSay(kind)", {"Ann hears Bot 1 number"}},
        {"a Lua error ends the call and is reported with the callback's name",
         "selfSay('before') error('broken here') selfSay('after')", {"Ann hears Bot 1 before"},
         "NpcScript: onCreatureSay: lua error: "},
    };
    for (const Row& row : rows) {
        // The Boss below gets access 3, equal to accessprotect here, and so
        // creatureGetName2('Boss') answers 0 although he is in the world.
        ScriptWorld world("accessprotect = 3\nfreepremmy = \"no\"\n");
        // Created but not yet in the world, so that level, premium time, promotion and inventory
        // are set before she enters.
        Player* ann = world.player("Ann", ANN_AT);
        ann->level = 8;
        ann->premiumTicks = 60000;
        ann->promoted = true;
        // The right hand appears in the log as "inventory 5" and the left as "inventory 6", so the
        // rows can tell a change to the sword from a change to the gold.
        ann->setInventoryItem(Item::create(SWORD), SLOT_RIGHT, true);
        ann->setInventoryItem(Item::create(GOLD, 100), SLOT_LEFT, true);
        world.enter(ann);
        world.enter(world.player("Boss", BOSS_AT))->access = 3;
        // Entering last means no creature is placed in the NPC's view afterwards; its script
        // defines onCreatureSay only and has no callback for that.
        world.enterNpc("Bot", onGo(row.lua), BOT_AT);

        Heard heard = sayGo(world, ann);
        // Read from the player object after the script has run, so it shows the guild, rank and
        // nick as the script left them.
        if (row.looked) heard.lines.push_back("look " + ann->getDescription(false));
        EXPECT_EQ(heard.lines, row.told) << row.what;
        // Tests the first character, so an empty string selects the stricter branch, where the
        // stream must be empty.
        if (*row.errorHas) {
            EXPECT_NE(heard.errors.find(row.errorHas), std::string::npos) << row.what << ": " << heard.errors;
        } else {
            EXPECT_EQ(heard.errors, "") << row.what;
        }
    }
}

TEST(NpcFunctions, SelfAttackCreatureRecordsTheTargetAndStartsNoAttack)
{
    ScriptWorld world;
    Player* ann = world.enterPlayer("Ann", ANN_AT);
    Npc* bot = world.enterNpc("Bot", onGo("selfAttackCreature(cid)"), BOT_AT);
    // Taken after both have entered, so whatever their entry scheduled is in the baseline and only
    // a task added by the script would change the count.
    const size_t tasks = GameTestAccess::liveTaskIds(world.game).size();
    EXPECT_TRUE(sayGo(world, ann).lines.empty());
    EXPECT_EQ(bot->attackedCreature, ann->getID());
    EXPECT_EQ(bot->attackEventId, 0u);
    EXPECT_EQ(GameTestAccess::liveTaskIds(world.game).size(), tasks);
}

// The two calls run in one script, the valid square first. The final position is therefore still
// 95 96 7 only if the refused call left the earlier value alone.
TEST(NpcFunctions, SetPlayerMasterPosTakesASquareWithATileAndRefusesOneWithout)
{
    ScriptWorld world;
    Player* ann = world.enterPlayer("Ann", ANN_AT);
    world.enterNpc("Bot", onGo("setPlayerMasterPos(cid, 95, 96, 7) setPlayerMasterPos(cid, 500, 500, 7)"), BOT_AT);
    // This refusal is printed to standard output, while sayGo captures standard error, so the two
    // captures do not collide. The exact match also shows that the first call printed nothing.
    testing::internal::CaptureStdout();
    sayGo(world, ann);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NpcScript: luaSetPlayerMasterPos: given position is invalid!\n");
    EXPECT_EQ(ann->masterPos, Position(95, 96, 7));
}

namespace {

// Leaves room on the tile for that many more things.
void fillTile(ScriptWorld& world, const Position& at, int32_t room)
{
    // Things already on the tile count towards the limit, so the number of letters added varies; a
    // tile that is already full enough gets none. ASSERT_TRUE needs a function returning void, and
    // on failure it leaves this function only, not the calling test.
    Tile* tile = world.tile(at);
    while (tile->countThings() < MAX_THINGS_ON_TILE - room) ASSERT_TRUE(tile->addThing(Item::create(LETTER)));
}

// The value of the coins and the pieces of the type on the tile.
uint32_t moneyOn(const Tile& tile)
{
    uint32_t total = 0;
    for (const Item* item : tile.getDownItems()) total += uint32_t(item->getMoneyValue());
    return total;
}
uint32_t piecesOn(const Tile& tile, uint16_t type)
{
    uint32_t count = 0;
    // A stack adds its count; another item adds 1, because its count or subtype is not a number of
    // pieces. Only items lying directly on the tile are compared, not the contents of a container
    // there.
    for (const Item* item : tile.getDownItems())
        if (item->getId() == type) count += item->isStackable() ? item->getCountOrSubtype() : 1;
    return count;
}

}  // namespace

TEST(NpcFunctions, TheTradeChangesHandsWholeOrRefusesBeforeAnythingMoves)
{
    // The underscore keeps this from hiding the game's Item class, whose Item::create the test
    // calls below.
    struct Item_ {
        int32_t slot;
        uint16_t id;
        uint16_t count;
    };
    struct Case {
        const char* what;
        std::vector<Item_> carried;      // Ann's, before
        // 0 leaves the tile full and 2 leaves room for two more things. Both rows that use it
        // expect a refusal.
        int32_t roomOnTile;              // -1: the tile as it is
        std::string lua;
        std::vector<std::string> told;   // Ann's client
        uint16_t goods;                  // the type whose pieces are counted
        // Adding both places makes the totals independent of whether goods or coins end up in her
        // hands or at her feet.
        uint32_t moneyAfter, goodsAfter; // carried and on the tile, together
        bool learned = false;
    };
    const std::string key = std::to_string(KEY), sword = std::to_string(SWORD);
    const std::vector<Case> cases = {
        {"a purchase with exactly the money carried", {{SLOT_RIGHT, GOLD, 5}}, -1, "buy(cid, " + key + ", 1, 5)",
         {"Ann inventory 5", "Ann stats", "Ann inventory 5", "Ann hears Bot 1 Here you are."}, KEY, 0, 1},
        {"a purchase one gold short", {{SLOT_RIGHT, GOLD, 4}}, -1, "buy(cid, " + key + ", 1, 5)",
         {"Ann hears Bot 1 Sorry, you do not have enough money."}, KEY, 4, 0},
        {"a purchase from a platinum coin gets its change", {{SLOT_RIGHT, PLATINUM, 1}}, -1,
         "buy(cid, " + key + ", 1, 30)",
         {"Ann stats", "Ann inventory 5", "Ann inventory 5", "Ann stats", "Ann inventory 6",
          "Ann hears Bot 1 Here you are."},
         KEY, 70, 1},
        {"a purchase whose goods and change might find no room", {{SLOT_RIGHT, GOLD, 10}}, 2,
         "buy(cid, " + key + ", 1, 5)", {"Ann hears Bot 1 Sorry, you have no room for it."}, KEY, 10, 0},
        {"a purchase for no player", {{SLOT_RIGHT, GOLD, 10}}, -1, "buy(1, " + key + ", 1, 5)", {}, KEY, 10, 0},
        {"a sale of what is carried", {{SLOT_RIGHT, SWORD, 0}}, -1, "sell(cid, " + sword + ", 1, 25)",
         {"Ann inventory 5", "Ann stats", "Ann inventory 5", "Ann hears Bot 1 Thanks for this item!"}, SWORD, 25, 0},
        {"a sale of what is not carried", {{SLOT_RIGHT, GOLD, 3}}, -1, "sell(cid, " + sword + ", 1, 25)",
         {"Ann hears Bot 1 Sorry, you do not have that item."}, SWORD, 3, 0},
        {"a sale for the most that can be paid", {{SLOT_RIGHT, SWORD, 0}}, -1, "sell(cid, " + sword + ", 1, 1009999)",
         {"Ann inventory 5", "Ann stats", "Ann inventory 5", "Ann stats", "Ann inventory 6", "Ann stats",
          "Ann inventory 10", "Ann hears Bot 1 Thanks for this item!"},
         SWORD, 1009999, 0},
        {"a sale for more than can be paid keeps the item", {{SLOT_RIGHT, SWORD, 0}}, -1,
         "sell(cid, " + sword + ", 1, 1010000)", {"Ann hears Bot 1 Sorry, I cannot pay you that much."}, SWORD, 0, 1},
        {"a sale whose coins might find no room keeps the item", {{SLOT_RIGHT, SWORD, 0}}, 0,
         "sell(cid, " + sword + ", 1, 25)", {"Ann hears Bot 1 Sorry, I cannot pay you that much."}, SWORD, 0, 1},
        {"a spell taught for its price", {{SLOT_RIGHT, GOLD, 60}}, -1, "learnSpell(cid, 'lux lanterna', 50)",
         {"Ann inventory 5", "Ann effect 12 at 100 100 7", "Ann hears Bot 1 To use it say: lux lanterna."}, GOLD,
         10, 10, true},
        {"a spell known already costs nothing", {{SLOT_RIGHT, GOLD, 60}}, -1,
         "learnSpell(cid, 'lux lanterna', 50) learnSpell(cid, 'lux lanterna', 50)",
         {"Ann inventory 5", "Ann effect 12 at 100 100 7", "Ann hears Bot 1 To use it say: lux lanterna.",
          "Ann hears Bot 1 You already know this spell."},
         GOLD, 10, 10, true},
        {"a spell without the money for it", {{SLOT_RIGHT, GOLD, 49}}, -1, "learnSpell(cid, 'lux lanterna', 50)",
         {"Ann hears Bot 1 Sorry, you do not have enough money."}, GOLD, 49, 49},
    };
    for (const Case& c : cases) {
        ScriptWorld world;
        Player* ann = world.player("Ann", ANN_AT);
        for (const Item_& item : c.carried) ann->setInventoryItem(Item::create(item.id, item.count), item.slot, true);
        world.enter(ann);
        world.enterNpc("Bot", onGo(c.lua), BOT_AT);
        // Done once Ann stands there, so that whatever she adds to the tile's count is included.
        // Anything the filling logs is emptied by sayGo before she speaks.
        if (c.roomOnTile >= 0) fillTile(world, ANN_AT, c.roomOnTile);

        // Natives may report trouble on standard output, as setPlayerMasterPos does; a trade,
        // refused or not, must print nothing there.
        testing::internal::CaptureStdout();
        EXPECT_EQ(sayGo(world, ann).lines, c.told) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.what;
        const Tile& tile = *world.tile(ANN_AT);
        EXPECT_EQ(ann->getMoney() + moneyOn(tile), c.moneyAfter) << c.what;
        EXPECT_EQ(ann->countItemsOfType(c.goods) + piecesOn(tile, c.goods), c.goodsAfter) << c.what;
        // Checked for the purchases and sales as well, where the spell must stay unknown.
        EXPECT_EQ(ann->knowsSpell("lux lanterna"), c.learned) << c.what;
    }
}
