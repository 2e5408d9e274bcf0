// Creatures speaking in a test world: who hears a say, a whisper and a yell at which distance and
// on which floor, private messages and broadcasts with their refusals and classes, talk commands
// (a player's only), speech into chat channels, and the two floor-change words with their costs,
// refusals and the floors they reach.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Npc.h"
#include "game/ChannelManager.h"
#include "support/WorldFixtures.h"

namespace {

// Settings the speech reads, made plain so the expected numbers below follow from them.
const char* const SPEECH_CONFIG = "exhausted = 2000\nexhaustedadd = 500\naccessprotect = 3\naccesstalk = 3\n";

// Used where a test fixes who hears something but not the order in which the clients are told. It
// sorts a copy, so the caller's list stays as it was.
std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Keeps the order of the lines, so a test can check one kind of line in sequence and leave the
// rest of the log aside.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// An NPC without a script: what it hears goes into the shared log.
class ListeningNpc : public Npc {
public:
    // The log is held by reference and belongs to the world, so the NPC must be out of use before
    // the world goes.
    ListeningNpc(std::vector<std::string>& sharedLog, const std::string& npcName, Game& game)
        : Npc(npcName, game), log(sharedLog)
    {
    }
    // These three stay empty so that things coming, changing and going leave no lines, and the log
    // shows only what the NPC hears.
    void onThingDisappear(Thing*, uint8_t) override {}
    void onThingTransform(Thing*, uint8_t) override {}
    void onThingAppear(Thing*) override {}
    void onCreatureSay(Creature* creature, int32_t speechClass, const std::string& text) override
    {
        // The line has the same form as a player's, which lets one expected list hold players and
        // NPCs together.
        log.push_back(getName() + " hears " + creature->getName() + " " + std::to_string(speechClass) + " " + text);
    }

private:
    std::vector<std::string>& log;
};

class GameSpeech : public ::testing::Test {
protected:
    // The settings are loaded anew for each test, and a world made inside a test uses them too.
    void SetUp() override { loadTestConfig(SPEECH_CONFIG); }
    void TearDown() override
    {
        // NPCs still in the world are taken out while it is alive. One that a test has already
        // removed is skipped, so none is removed twice.
        for (const auto& made : npcs)
            if (!made->removed) world.game.removeCreature(made.get());
        world.game.flushSendBuffers();
        // The settings are not part of this fixture's world, so the plain ones are put back for
        // the tests that follow.
        loadTestConfig("");
    }

    ListeningNpc* npc(const std::string& name, const Position& at)
    {
        // The NPC is counted by references. The fixture adds one of its own before handing it to
        // the world, so the pointer in the list stays valid even if a test takes the NPC out of
        // the world.
        auto* made = new ListeningNpc(world.log, name, world.game);
        made->pos = at;
        made->addRef();  // the test's, let go after the world's
        npcs.emplace_back(made);
        return world.enter(made);
    }

    TestWorld world;

private:
    // Gives back the fixture's reference where a plain unique_ptr would delete an object that
    // others may still hold.
    struct Release {
        void operator()(Creature* creature) const { creature->release(); }
    };
    std::vector<std::unique_ptr<Creature, Release>> npcs;  // declared after the world: out of it first
};

}  // namespace

TEST_F(GameSpeech, SayWhisperAndYellReachTheirCrowdsAtTheirDistances)
{
    // The speaker at the west edge, so that 19 squares east still lie on the map.
    Player* sam = world.enterPlayer("Sam", Position(91, 100, 7));
    // The distances count from Sam at x 91: Nine at 100 is 9 squares off and Ten is 10, Eighteen
    // at 109 is 18 and Nineteen is 19. Each pair stands on the two sides of a limit, so a range
    // that is off by one square changes the list of hearers.
    world.enterPlayer("Diag", Position(92, 101, 7));   // next to it, diagonally
    world.enterPlayer("Two", Position(93, 100, 7));    // two squares east
    world.enterPlayer("Nine", Position(100, 100, 7));  // the edge of the say
    world.enterPlayer("Ten", Position(101, 100, 7));
    world.enterPlayer("Eighteen", Position(109, 100, 7));  // the edge of the yell
    world.enterPlayer("Nineteen", Position(110, 100, 7));
    world.enterPlayer("Above", Position(92, 100, 6));  // a floor up
    world.enter(world.monster("rat", Position(92, 99, 7)));  // monsters ignore speech
    world.takeLog();

    world.game.creatureSay(sam, SPEAK_SAY, "hello");
    EXPECT_EQ(sorted(world.takeLog()), sorted({"Sam hears Sam 1 hello", "Diag hears Sam 1 hello",
                                               "Two hears Sam 1 hello", "Nine hears Sam 1 hello"}));

    // The words are clear only on Sam's own square and the ones touching it, a diagonal one
    // included. From two squares on, up to the same 9 as a say, the hearers get "pspsps" in their
    // place.
    world.game.creatureWhisper(sam, "psst");
    EXPECT_EQ(sorted(world.takeLog()), sorted({"Sam hears Sam 2 psst", "Diag hears Sam 2 psst",
                                               "Two hears Sam 2 pspsps", "Nine hears Sam 2 pspsps"}));

    // The yell writes its capitals back into the string it is given, so the text has to be a
    // variable and not a literal.
    std::string yelled = "hi \xE9!";
    world.game.creatureYell(sam, yelled);
    EXPECT_EQ(yelled, "HI \xC9!") << "upper-cased in place, Latin-1 letters too";
    const std::string heard = " hears Sam 3 HI \xC9!";
    // The yell reaches 18 squares and also the floor above, which neither the say nor the whisper
    // did.
    EXPECT_EQ(sorted(world.takeLog()), sorted({"Sam" + heard, "Diag" + heard, "Two" + heard, "Nine" + heard,
                                               "Ten" + heard, "Eighteen" + heard, "Above" + heard}));
}

TEST_F(GameSpeech, AYellSetsTheExhaustionAndAnExhaustedPlainPlayerIsRefused)
{
    struct Case {
        const char* what;
        int32_t access;
        int32_t exhaustedBefore;
        bool heard;
        int32_t exhaustedAfter;
    };
    // A yell that goes out sets the exhaustion to the 2000 of the settings whatever was left, so
    // 800 becomes 2000 and not 2800. A refused one adds 500: 1000 becomes 1500. Near the top of
    // the 32-bit range, 2147483500 plus 500 would overflow, and the sum is held at 2147483647.
    const Case cases[] = {
        {"rested", 0, 0, true, 2000},
        {"800 ms left are replaced, not kept", 0, 800, true, 2000},
        {"exhausted: refused, and more exhausted", 0, 1000, false, 1500},
        {"refused 147 ms below the top: the 500 added stop at the top", 0, 2147483500, false, 2147483647},
        {"privileged: never refused", 3, 5000, true, 2000},
    };
    for (const Case& c : cases) {
        // The exhaustion of one case must not reach the next, so each has its own world. It is
        // made after SetUp, which loaded the settings these numbers come from.
        TestWorld fresh;
        Player* sam = fresh.enterPlayer("Sam", Position(100, 100, 7));
        sam->access = c.access;
        sam->exhaustedTicks = c.exhaustedBefore;
        fresh.takeLog();
        std::string text = "hey";
        fresh.game.creatureYell(sam, text);
        const std::vector<std::string> expected = {c.heard ? "Sam hears Sam 3 HEY" : "Sam text 23 You are exhausted."};
        EXPECT_EQ(fresh.takeLog(), expected) << c.what;
        EXPECT_EQ(sam->exhaustedTicks, c.exhaustedAfter) << c.what;
    }
}

TEST_F(GameSpeech, APrivateMessageReachesOnlyItsOnlineAddresseeInTheClassTheSpeakerMayUse)
{
    Player* sam = world.enterPlayer("Sam", Position(100, 100, 7));
    world.enterPlayer("Bob", Position(101, 100, 7));
    world.enterPlayer("Nearby", Position(100, 101, 7));
    world.takeLog();

    // The name is found whatever its case, and the confirmation gives it as the player bears it:
    // "bOB" is answered with "Bob". Nearby stands right beside Sam and gets no line in any of the
    // three messages.
    world.game.creatureSpeakTo(sam, SPEAK_PRIVATE_RED, "bOB", "psst");
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Bob hears Sam 4 psst", "Sam text 23 Message sent to Bob."}))
        << "a plain player's red message arrives as a plain one";

    // With access 3, the value of accesstalk, the red class is kept and arrives as 11, where the
    // same request arrived as 4 before.
    sam->access = 3;
    world.game.creatureSpeakTo(sam, SPEAK_PRIVATE_RED, "Bob", "now red");
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Bob hears Sam 11 now red", "Sam text 23 Message sent to Bob."}));

    world.game.creatureSpeakTo(sam, SPEAK_PRIVATE, "Nobody", "hello?");
    EXPECT_EQ(world.takeLog(), std::vector<std::string>{"Sam text 23 A player with this name is not online."});
}

TEST_F(GameSpeech, ABroadcastReachesEveryPlayerOnlyFromTheAccessToTalk)
{
    Player* sam = world.enterPlayer("Sam", Position(90, 90, 7));
    // Far is 20 squares away and on another floor, beyond the reach of a yell, so hearing the
    // broadcast can't be due to its distance. The rat beside Sam adds no line.
    world.enterPlayer("Far", Position(110, 110, 6));
    world.enter(world.monster("rat", Position(91, 90, 7)));
    world.takeLog();

    world.game.creatureBroadcastMessage(sam, "hear me");
    EXPECT_EQ(world.takeLog(), std::vector<std::string>{}) << "below accesstalk: nobody, not even a refusal";

    sam->access = 3;
    world.game.creatureBroadcastMessage(sam, "hear me");
    EXPECT_EQ(sorted(world.takeLog()), sorted({"Sam hears Sam 9 hear me", "Far hears Sam 9 hear me"}));
}

TEST_F(GameSpeech, APlayersTextWithACommandPrefixGoesToTheTalkCommandsButAnNpcsNever)
{
    std::vector<std::string> offered;
    world.game.addCommandPrefix("/");
    world.game.addCommandPrefix("!");
    // The answer of this function decides what happens to the text: true means that a command took
    // it and it is not said, false lets it go on as ordinary speech. It writes down every text
    // first, which shows an offer that was declined as well.
    world.game.setTalkCommands([&offered](Creature* speaker, const std::string& text) {
        offered.push_back(speaker->getName() + " " + text);
        return text.rfind("/run", 0) == 0 || text == "!run";
    });
    Player* sam = world.enterPlayer("Sam", Position(100, 100, 7));
    ListeningNpc* guide = npc("Guide", Position(101, 100, 7));
    world.takeLog();

    struct Case {
        Creature* speaker;
        const char* text;
        bool offered;
        bool said;
    };
    // A prefix counts only at the start of the text, so "hello /run" is not even offered.
    // "/nothing" is offered, declined and then said.
    const Case cases[] = {
        {sam, "/run now", true, false},  // a command ran: not said
        {sam, "!run", true, false},
        {sam, "/nothing", true, true},   // no command: ordinary speech
        {sam, "hello /run", false, true},
        {guide, "/run now", false, true},  // an NPC's words never run a command
    };
    for (const Case& c : cases) {
        // The list is emptied for each case, because a row states only whether its own text was
        // offered.
        offered.clear();
        world.game.creatureSay(c.speaker, SPEAK_SAY, c.text);
        const std::vector<std::string> expectOffered =
            c.offered ? std::vector<std::string>{c.speaker->getName() + " " + c.text} : std::vector<std::string>{};
        EXPECT_EQ(offered, expectOffered) << c.text;
        const std::string words = " hears " + c.speaker->getName() + " 1 " + c.text;
        // Sam and the guide stand side by side, so whichever of them speaks, both hear it, the
        // speaker included.
        const std::vector<std::string> expectSaid =
            c.said ? sorted({"Sam" + words, "Guide" + words}) : std::vector<std::string>{};
        EXPECT_EQ(sorted(world.takeLog()), expectSaid) << c.text;
    }
}

TEST_F(GameSpeech, WithoutTalkCommandsInstalledAPrefixedTextIsSaid)
{
    // The prefix is known but there is nothing to offer the text to. It must then be heard like
    // any other and not be swallowed.
    world.game.addCommandPrefix("/");
    Player* sam = world.enterPlayer("Sam", Position(100, 100, 7));
    world.takeLog();
    world.game.creatureSay(sam, SPEAK_SAY, "/pos");
    EXPECT_EQ(world.takeLog(), std::vector<std::string>{"Sam hears Sam 1 /pos"});
}

TEST_F(GameSpeech, AnNpcHearsTheSpeechInItsRangeAndAMonsterYellReachesPlayersOnly)
{
    Player* sam = world.enterPlayer("Sam", Position(100, 100, 7));
    npc("Guide", Position(102, 100, 7));
    WatchingMonster* rat = world.enter(world.monster("rat", Position(101, 100, 7)));
    world.takeLog();

    // The rat is only one square away, nearer than the guide, and still adds no line.
    world.game.creatureSay(sam, SPEAK_SAY, "hi");
    EXPECT_EQ(sorted(world.takeLog()), sorted({"Sam hears Sam 1 hi", "Guide hears Sam 1 hi"}));

    // This yell skips the guide although it is within two squares. The words also keep their small
    // letters, unlike those of a creature's ordinary yell.
    world.game.creatureMonsterYell(rat, "Squeak!");
    EXPECT_EQ(world.takeLog(), std::vector<std::string>{"Sam hears rat 16 Squeak!"});
}

TEST_F(GameSpeech, ChannelSpeechReachesTheMembersOfTheChannelOnly)
{
    Player* sam = world.enterPlayer("Sam", Position(100, 100, 7));
    Player* bob = world.enterPlayer("Bob", Position(110, 110, 6));  // far away: channels know no distance
    world.enterPlayer("Nearby", Position(101, 100, 7));            // not a member
    Player* guildmate = world.enterPlayer("Guildmate", Position(90, 90, 7));
    // Both players get the same guild values, so the channel made for Sam is also the one
    // Guildmate enters as channel 0.
    sam->setGuildInfo(2, 41, "Red Rose", "", "");
    guildmate->setGuildInfo(2, 41, "Red Rose", "", "");
    chatChannels.getChannelList(sam);  // the guild channel is made with the first list
    // The expected lists below rest on these memberships, so the test stops here if one is
    // refused.
    ASSERT_TRUE(chatChannels.addUserToChannel(sam, 5));
    ASSERT_TRUE(chatChannels.addUserToChannel(bob, 5));
    ASSERT_TRUE(chatChannels.addUserToChannel(guildmate, 0));
    world.takeLog();

    world.game.creatureTalkToChannel(sam, SPEAK_CHANNEL_YELLOW, "who trades?", 5);
    EXPECT_EQ(sorted(world.takeLog()), sorted({"Sam channel 5 Sam 5 who trades?", "Bob channel 5 Sam 5 who trades?"}));

    // Sam may speak in its guild's channel but was never added to it, so the words come back to
    // Guildmate alone. Their class is 5, as for yellow words, because Sam's access is still 0.
    world.game.creatureTalkToChannel(sam, SPEAK_CHANNEL_RED, "guild meeting", 0);
    EXPECT_EQ(world.takeLog(), std::vector<std::string>{"Guildmate channel 0 Sam 5 guild meeting"})
        << "the guild channel, and a plain player's red words come out yellow";

    sam->access = 3;
    world.game.creatureTalkToChannel(sam, SPEAK_CHANNEL_RED, "listen", 5);
    EXPECT_EQ(sorted(world.takeLog()), sorted({"Sam channel 5 Sam 10 listen", "Bob channel 5 Sam 10 listen"}));

    // Bob was a member of channel 5 until now. Leaving the world must end that too, or the channel
    // would go on sending to a player that is gone.
    world.game.removeCreature(bob);
    world.takeLog();
    world.game.creatureTalkToChannel(sam, SPEAK_CHANNEL_YELLOW, "still there?", 5);
    EXPECT_EQ(world.takeLog(), std::vector<std::string>{"Sam channel 5 Sam 5 still there?"})
        << "a player that left the world is in no channel";
}

namespace {

// A sorcerer in the world who may say both words: 100 mana, magic level 5, facing the way given.
Player* wordCaster(TestWorld& world, const Position& at, Direction facing = NORTH)
{
    // The values are enough for either word, which costs 50 mana, so a test changes only what it
    // wants refused. The log is emptied last, and what follows is the word's doing.
    Player* caster = world.enterPlayer("Sam", at);
    caster->setVocation(1);
    caster->mana = 100;
    caster->magLevel = 5;
    caster->setDirection(facing);
    world.takeLog();
    return caster;
}

// Floor 6 of the test world is a roof over floor 7; floor 5 has only the squares added here.
class FloorWords : public GameSpeech {
protected:
    void SetUp() override
    {
        // The base must run first: it loads the settings, and overriding SetUp would otherwise
        // leave it out.
        GameSpeech::SetUp();
        sam = wordCaster(world, start);
    }
    // Floor 5 is empty at first, so a word upward from the roof fails unless the test adds the
    // square it should land on.
    void addTile(const Position& pos) { world.game.getMap()->setTile(pos.x, pos.y, pos.z, testitems::GRASS); }

    const Position start{100, 100, 6};
    Player* sam = nullptr;
};

}  // namespace

TEST_F(FloorWords, TheUpwardWordLiftsThePlayerAFloorInFrontOfItAndItsWordsAreSaidOnBothFloors)
{
    addTile(Position(100, 99, 5));
    // Facing north from (100, 100, 6) leads one square north and one floor up, to (100, 99, 5),
    // the square just added.
    world.game.creatureSay(sam, SPEAK_SAY, "exani hur up");
    EXPECT_EQ(sam->pos, Position(100, 99, 5));
    EXPECT_EQ(sam->mana, 50);
    EXPECT_EQ(sam->manaSpent, 50);
    EXPECT_EQ(sam->exhaustedTicks, 2000);
    const std::vector<std::string> log = world.takeLog();
    // Sam gets its own words twice, once on the floor it leaves and once on the one it reaches.
    // The effect is likewise shown at both ends, the old square first.
    EXPECT_EQ(linesWith(log, "Sam hears"), (std::vector<std::string>{"Sam hears Sam 1 exani hur up",
                                                                     "Sam hears Sam 1 exani hur up"}));
    EXPECT_EQ(linesWith(log, "effect"), (std::vector<std::string>{"Sam effect 10 at 100 100 6",
                                                                  "Sam effect 10 at 100 99 5"}));
    // The mana and the mana spent change together but are sent to the client once.
    EXPECT_EQ(linesWith(log, "stats").size(), 1u);
}

TEST_F(FloorWords, TheWordsMatchInAnyCaseWithAnythingAfterThemButNotWithOtherBlanksOrCutShort)
{
    struct Case {
        const char* text;
        bool acts;
    };
    // Only the start of the text is compared, without regard to case, so words after it do no
    // harm. A doubled or leading blank, or a missing last letter, breaks the match: the player
    // stays and keeps its 100 mana.
    const Case cases[] = {
        {"EXANI HUR UP", true},
        {"eXaNi hUr Up! and more", true},
        {"exani  hur up", false},
        {"exani hur u", false},
        {" exani hur up", false},
    };
    for (const Case& c : cases) {
        TestWorld fresh;
        fresh.game.getMap()->setTile(100, 99, 5, testitems::GRASS);
        Player* p = wordCaster(fresh, start);
        fresh.game.creatureSay(p, SPEAK_SAY, c.text);
        EXPECT_EQ(p->pos, c.acts ? Position(100, 99, 5) : start) << c.text;
        EXPECT_EQ(p->mana, c.acts ? 50 : 100) << c.text;
    }
}

TEST_F(FloorWords, WhatTheWordsCostDependsOnAccessAndFacing)
{
    struct Case {
        const char* text;
        int32_t access;
        Direction facing;
        Position front;  // the square the word leads to
        bool pays;
    };
    // The access that frees a player from the cost depends on the word and the way it faces.
    // Upward to the north it is free at 2 but not at 1, while to the east 2 still pays, and so
    // does 3 to the west. To the south both words are free at 4, and the downward one still costs
    // at 3.
    const Case cases[] = {
        {"exani hur up", 1, NORTH, Position(100, 99, 5), true},
        {"exani hur up", 2, NORTH, Position(100, 99, 5), false},
        {"exani hur up", 2, EAST, Position(101, 100, 5), true},
        {"exani hur up", 3, WEST, Position(99, 100, 5), true},
        {"exani hur up", 4, SOUTH, Position(100, 101, 5), false},
        {"exani hur down", 3, SOUTH, Position(100, 101, 6), true},
        {"exani hur down", 4, SOUTH, Position(100, 101, 6), false},
    };
    for (const Case& c : cases) {
        TestWorld fresh;
        // Up: from floor 6 to the square of floor 5 in front. Down: from a square of floor 5 with
        // nothing in front of it to floor 6.
        const bool down = std::string(c.text) == "exani hur down";
        const Position from = down ? Position(100, 100, 5) : start;
        // The downward case gets only the square Sam stands on. One in front of it on floor 5
        // would block the way down.
        fresh.game.getMap()->setTile(down ? from.x : c.front.x, down ? from.y : c.front.y, 5, testitems::GRASS);
        Player* p = wordCaster(fresh, from, c.facing);
        p->access = c.access;
        fresh.game.creatureSay(p, SPEAK_SAY, c.text);
        EXPECT_EQ(p->pos, c.front) << c.text << " access " << c.access;
        EXPECT_EQ(p->mana, c.pays ? 50 : 100) << c.text << " access " << c.access;
        // Mana and exhaustion go together: a word that is free of charge also leaves the player
        // rested.
        EXPECT_EQ(p->exhaustedTicks, c.pays ? 2000 : 0) << c.text << " access " << c.access;
    }
}

TEST_F(FloorWords, RefusalsEndTheSpeechWithThePuffAndTheirTextAndCostNothing)
{
    struct Case {
        const char* what;
        const char* text;
        int32_t mana, magLevel, exhausted, access;
        const char* reply;  // null: the word goes through
    };
    // 49 mana is one short of the 50 a word costs. Exhaustion holds back the upward word even at
    // access 4 but not the downward one, which is the one row without a reply.
    const Case cases[] = {
        {"no mana up", "exani hur up", 49, 5, 0, 0, "Sorry, you do not have enought mana."},
        {"no mana down", "exani hur down", 49, 5, 0, 0, "Sorry, you do not have enought mana."},
        {"low magic level", "exani hur down", 100, 2, 0, 0, "Your magic level is too low!"},
        {"exhausted up", "exani hur up", 100, 5, 1000, 0, "You are exhausted!"},
        {"exhausted up, access 4", "exani hur up", 100, 5, 1000, 4, "You are exhausted!"},
        {"exhausted down", "exani hur down", 100, 5, 1000, 3, "You are exhausted!"},
        {"exhausted down, access 4", "exani hur down", 100, 5, 1000, 4, nullptr},
    };
    for (const Case& c : cases) {
        TestWorld fresh;
        // Both ways are open from here, so each refusal comes from the player's values and not
        // from the map.
        fresh.game.getMap()->setTile(100, 100, 5, testitems::GRASS);
        fresh.game.getMap()->setTile(100, 99, 4, testitems::GRASS);
        // North: up to (100, 99, 4); down to (100, 99, 6), nothing being in front on floor 5.
        Player* p = wordCaster(fresh, Position(100, 100, 5));
        p->mana = c.mana;
        p->magLevel = c.magLevel;
        p->exhaustedTicks = c.exhausted;
        p->access = c.access;
        fresh.game.creatureSay(p, SPEAK_SAY, c.text);
        const std::vector<std::string> log = fresh.takeLog();
        if (c.reply) {
            // The log holds the effect and the text only. No line says that anyone heard the
            // words, so a refused word is not spoken either.
            EXPECT_EQ(log, (std::vector<std::string>{"Sam effect 2 at 100 100 5", std::string("Sam text 23 ") + c.reply}))
                << c.what;
            EXPECT_EQ(p->pos, Position(100, 100, 5)) << c.what;
            EXPECT_EQ(p->mana, c.mana) << c.what;
        } else {
            EXPECT_EQ(p->pos, Position(100, 99, 6)) << c.what;
        }
    }
}

TEST_F(FloorWords, ABlockedWordIsNotSaidTheUpwardOneWithItsCancel)
{
    // Up from floor 7: floor 6 above is a roof.
    Player* low = world.enterPlayer("Low", Position(95, 95, 7));
    // Low is made by hand because the fixture's caster already stands on floor 6. It has the
    // vocation, the facing and the mana for the word, which leaves the roof as the obstacle.
    low->setVocation(1);
    low->mana = 100;
    low->setDirection(NORTH);
    world.takeLog();
    world.game.creatureSay(low, SPEAK_SAY, "exani hur up");
    EXPECT_EQ(world.takeLog(),
              (std::vector<std::string>{"Low effect 2 at 95 95 7", "Low cancel Sorry, not possible."}));
    EXPECT_EQ(low->mana, 100);

    // Down from floor 6 facing north: floor 6 goes on in front of it.
    world.game.creatureSay(sam, SPEAK_SAY, "exani hur down");
    EXPECT_EQ(world.takeLog(), std::vector<std::string>{}) << "silently";
    EXPECT_EQ(sam->pos, start);
    EXPECT_EQ(sam->mana, 100);
}

TEST_F(FloorWords, WithoutVocationOrFacingDiagonallyTheWordsAreOrdinarySpeech)
{
    struct Case {
        const char* what;
        const char* text;
        int32_t vocation;
        Direction facing;
    };
    // On floor 6 with a square of floor 5 in front, a sorcerer facing north would go up; with
    // floor 6 going on in front, its downward word would fail unsaid.
    const Case cases[] = {
        {"no vocation, up", "exani hur up", 0, NORTH},
        {"no vocation, down", "exani hur down", 0, NORTH},
        {"facing north-east, up", "exani hur up", 1, NORTHEAST},
        {"facing south-west, down", "exani hur down", 1, SOUTHWEST},
    };
    for (const Case& c : cases) {
        TestWorld fresh;
        const Position from(100, 100, 6);
        // There is a square to the north and one to the north-east, so the diagonal case can't
        // stay put merely for want of a place to land.
        for (const Position& pos : {Position(100, 99, 5), Position(101, 99, 5)})
            fresh.game.getMap()->setTile(pos.x, pos.y, pos.z, testitems::GRASS);
        Player* p = wordCaster(fresh, from, c.facing);
        // wordCaster gives every caster vocation 1, so the value of the case has to be set after
        // it.
        p->vocation = c.vocation;
        fresh.game.creatureSay(p, SPEAK_SAY, c.text);
        EXPECT_EQ(p->pos, from) << c.what;
        EXPECT_EQ(p->mana, 100) << c.what;
        // The words are heard once, as ordinary speech, with no effect and no refusal beside them.
        // A word that was tried and failed would not be heard.
        EXPECT_EQ(fresh.takeLog(), std::vector<std::string>{std::string("Sam hears Sam 1 ") + c.text}) << c.what;
    }
}

TEST_F(FloorWords, MoreThanTwoClimbableItemsLiftTheUpwardWordTwoFloors)
{
    // Floor 4 gets a square and floor 5 none, so the height Sam aims at decides the outcome: one
    // floor up fails, two floors up succeeds.
    addTile(Position(100, 99, 4));
    for (int i = 0; i < 2; ++i) world.lay(testitems::PARCEL, start);
    world.game.creatureSay(sam, SPEAK_SAY, "exani hur up");
    EXPECT_EQ(sam->pos, start) << "two parcels: one floor up, where floor 5 has no square";

    // The third parcel passes the limit of two, and the word now leads from floor 6 to floor 4.
    // The failed try before it must not have exhausted Sam, or this one would be refused.
    world.lay(testitems::PARCEL, start);
    world.game.creatureSay(sam, SPEAK_SAY, "exani hur up");
    EXPECT_EQ(sam->pos, Position(100, 99, 4));
}

TEST_F(FloorWords, WithoutTheExhaustionSettingAWordExhaustsFor1500MsWhileAYellSetsNone)
{
    // This replaces the settings from SetUp and has to come before the word, which reads them when
    // it is said.
    loadTestConfig("");
    addTile(Position(100, 99, 5));
    world.game.creatureSay(sam, SPEAK_SAY, "exani hur up");
    EXPECT_EQ(sam->exhaustedTicks, 1500);
    sam->exhaustedTicks = 800;  // no longer exhausted, so the yell goes out
    std::string text = "up here";
    world.game.creatureYell(sam, text);
    // Without the setting the yell puts 0 in place of the 800 that were left, so the value is
    // overwritten here too and not kept.
    EXPECT_EQ(sam->exhaustedTicks, 0);
}
