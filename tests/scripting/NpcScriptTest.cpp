// NPC scripts: what the NPC hands its script (its think, creatures placed and removed in view,
// players' speech) and what it keeps from it (its own appearance and words, other creatures'
// speech, creatures walking by), the reports of a failing callback, a script that keeps its
// conversation in its globals, and a script that did not load.
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "creatures/Npc.h"
#include "scripting/NpcScript.h"
#include "support/ScriptWorld.h"

namespace {

const Position ANN_AT(100, 100, 7);
const Position BOT_AT(101, 100, 7);

// Each callback says what it was told; Ann hears it as the NPC's speech.
const char* const TELLING_SCRIPT = R"(
function onThink() end
function onCreatureAppear(cid) selfSay('appear ' .. creatureGetName(cid)) end
function onCreatureDisappear(cid) selfSay('disappear ' .. tostring(creatureGetName(cid))) end
function onCreatureSay(cid, speech, msg) selfSay('say ' .. creatureGetName(cid) .. ' ' .. speech .. ' ' .. msg) end
)";

// The NPC's words among the lines, without the "<viewer> hears Bot 1 " before them.
std::vector<std::string> botSaid(const std::vector<std::string>& lines, const std::string& viewer)
{
    const std::string prefix = viewer + " hears Bot 1 ";
    std::vector<std::string> said;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) said.push_back(line.substr(prefix.size()));
    return said;
}

// A native that runs the script's onThink again from inside a call of the same state.
int thinkAgain(lua_State* L)
{
    static_cast<NpcScript*>(lua_touserdata(L, lua_upvalueindex(1)))->onThink();
    return 0;
}

std::string errorsOf(const std::function<void()>& run)
{
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(NpcScript, TheScriptIsToldOfPlacedCreaturesAndPlayersSpeechButNotOfItselfOthersWordsOrWalkers)
{
    ScriptWorld world;
    Player* ann = world.enterPlayer("Ann", ANN_AT);
    Npc* bot = world.enterNpc("Bot", TELLING_SCRIPT, BOT_AT);
    // Its own placement is not told; Ann's was before the NPC stood there.
    EXPECT_TRUE(botSaid(world.takeLog(), "Ann").empty());

    world.say(ann, "hello");
    world.game.creatureWhisper(ann, "psst");
    std::string yell = "hey";
    world.game.creatureYell(ann, yell);
    EXPECT_EQ(botSaid(world.takeLog(), "Ann"), (std::vector<std::string>{"say Ann 1 hello", "say Ann 2 psst", "say Ann 3 HEY"}));

    // Creatures of any kind placed in view are told; a monster's and another NPC's words, and
    // the NPC's own, reach no callback.
    world.game.creatureSay(world.enter(world.monster("rat", Position(99, 100, 7))), SPEAK_SAY, "squeak");
    world.writeNpc("Other", "function onThink() end");
    world.game.creatureSay(world.enter(world.npc("Other", Position(100, 101, 7))), SPEAK_SAY, "greetings");
    bot->doSay("to myself");
    EXPECT_EQ(botSaid(world.takeLog(), "Ann"), (std::vector<std::string>{"appear rat", "appear Other", "to myself"}));

    // A player placed in view is told; one who walks into view is not, nor is one out of view.
    Player* cid = world.enterPlayer("Cid", Position(102, 101, 7));
    EXPECT_EQ(botSaid(world.takeLog(), "Cid"), std::vector<std::string>{"appear Cid"});
    Player* far = world.enterPlayer("Far", Position(101, 110, 7));  // 10 squares south: out of view
    world.game.thingMove(far, far, 101, 109, 7, 1);
    world.game.thingMove(far, far, 101, 108, 7, 1);  // 8 squares south: in view now
    EXPECT_TRUE(botSaid(world.takeLog(), "Cid").empty());

    // A creature leaving the world is told while it is still known by its id.
    world.game.removeCreature(cid);
    EXPECT_EQ(botSaid(world.takeLog(), "Ann"), std::vector<std::string>{"disappear Cid"});
    // The NPC's own id reaches onCreatureDisappear, not onCreatureAppear.
    bot->getScript()->onCreatureAppear(bot->getID());
    bot->getScript()->onCreatureDisappear(bot->getID());
    EXPECT_EQ(botSaid(world.takeLog(), "Ann"), std::vector<std::string>{"disappear Bot"});
}

TEST(NpcScript, AScriptWithoutOnThinkThinksQuietlyAFailingOneIsReportedEveryTimeAMissingCallbackOnce)
{
    ScriptWorld world;
    Player* ann = world.enterPlayer("Ann", ANN_AT);
    Npc* quiet = world.enterNpc("Quiet", "x = 1", BOT_AT);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(errorsOf([&] { world.think(quiet); }), "") << i;
    EXPECT_NE(quiet->thinkEventId, 0u);  // it still thinks

    // The callback's name, Lua's message, and the calls under way: none from a think.
    Npc* failing = world.enterNpc("Failing", "function onThink() error('worn out') end", Position(102, 100, 7));
    for (int i = 0; i < 2; ++i) {
        const std::string report = errorsOf([&] { world.think(failing); });
        EXPECT_EQ(report.rfind("NpcScript: onThink: lua error: ", 0), 0u) << report;
        EXPECT_NE(report.find("worn out\nBacktrace: \n"), std::string::npos) << report;
        EXPECT_EQ(report.find("    "), std::string::npos) << report;
    }

    // A callback reached from inside a script call lists the calls under way, innermost first.
    lua_State* L = failing->getScript()->getLuaState();
    lua_pushlightuserdata(L, failing->getScript());
    lua_pushcclosure(L, thinkAgain, 1);
    lua_setglobal(L, "thinkAgain");
    ASSERT_EQ(luaL_dostring(L, "function outer()\n  thinkAgain()\nend"), 0);
    const std::string nested = errorsOf([&] { EXPECT_TRUE(failing->getScript()->callFunction("outer", 0)); });
    EXPECT_NE(nested.find("worn out\nBacktrace: \n    thinkAgain @ -1\n    ? @ 2\n"), std::string::npos) << nested;

    // The quiet NPC has no onCreatureSay: said once, not again.
    EXPECT_NE(errorsOf([&] { world.say(ann, "one"); }).find("NpcScript: onCreatureSay: lua error: "), std::string::npos);
    EXPECT_EQ(errorsOf([&] { world.say(ann, "two"); }).find("Quiet"), std::string::npos);
}

TEST(NpcScript, AConversationLivesInTheScriptsGlobalsOneStatePerNpc)
{
    ScriptWorld world;
    Player* ann = world.enterPlayer("Ann", ANN_AT);
    const std::string counting = "heard = 0\n"
                                 "function onCreatureSay(cid, speech, msg) heard = heard + 1 selfSay(heard) end\n";
    world.enterNpc("Bot", counting, BOT_AT);
    world.enterNpc("Two", counting, Position(101, 101, 7));
    world.say(ann, "a");
    world.say(ann, "b");
    std::vector<std::string> lines = world.takeLog();
    EXPECT_EQ(botSaid(lines, "Ann"), (std::vector<std::string>{"1", "2"}));
    std::vector<std::string> two;
    for (const std::string& line : lines)
        if (line.rfind("Ann hears Two 1 ", 0) == 0) two.push_back(line.substr(16));
    EXPECT_EQ(two, (std::vector<std::string>{"1", "2"}));
}

TEST(NpcScript, TheLibraryRunsFirstAndNeitherItNorTheScriptCanCallTheNativesAtTheirTopLevel)
{
    ScriptWorld world;
    world.data.write("npc/scripts/lib/npc.lua", "greeting = 'from the library'\n");
    Player* ann = world.enterPlayer("Ann", ANN_AT);
    std::string loadErrors;
    Npc* bot = nullptr;
    loadErrors = errorsOf([&] {
        bot = world.enterNpc("Bot", "function onCreatureSay() selfSay(greeting) end\nselfSay('too early')\n", BOT_AT);
    });
    EXPECT_NE(loadErrors.find("selfSay"), std::string::npos) << loadErrors;
    EXPECT_TRUE(bot->isLoaded());  // the file is there; its error does not unload it
    world.takeLog();
    world.say(ann, "hi");
    EXPECT_EQ(botSaid(world.takeLog(), "Ann"), std::vector<std::string>{"from the library"});
}

TEST(NpcScript, AScriptThatDidNotLoadAnswersNothing)
{
    struct Case {
        const char* what;
        std::string file;  // npc/mute.xml
    };
    const Case cases[] = {
        {"no script named", "<npc name=\"Mute\"/>"},
        {"a script that is not there", "<npc name=\"Mute\" script=\"/nowhere/mute.lua\"/>"},
    };
    for (const Case& c : cases) {
        ScriptWorld world;
        world.data.write("npc/mute.xml", c.file);
        Player* ann = world.enterPlayer("Ann", ANN_AT);
        Npc* mute = world.enter(world.npc("Mute", BOT_AT));
        EXPECT_FALSE(mute->isLoaded()) << c.what;
        const std::string errors = errorsOf([&] {
            world.think(mute);
            world.say(ann, "hello");
            mute->getScript()->onCreatureAppear(ann->getID());
            mute->getScript()->onCreatureDisappear(ann->getID());
        });
        EXPECT_EQ(errors, "") << c.what;
        EXPECT_TRUE(botSaid(world.takeLog(), "Ann").empty()) << c.what;
    }
}
