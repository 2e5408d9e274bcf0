// Walking, turning, outfits, looking and moving things in the server process, spoken to over TCP
// as the game client speaks: what the walker and a player beside it are told, the step timer
// of the ground, the automatic walk and its end, and activity that keeps an idle client in.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "foundation/Time.h"
#include "support/WorldServer.h"

namespace {

constexpr uint32_t TEST_ACCOUNT = 700;
constexpr int64_t SETTLE_MS = 30000;  // generous: a wait that runs out means it never happened

// On the sand street south of the houses; every square from 115 to 120 and 107 to 109 is sand.
const Position WALKER_HOME(118, 108, 7);
const Position WATCHER_HOME(121, 108, 7);
const Position OAKHOUSE_DOOR(118, 106, 7);
// A level 8 player walks at 2 * 8 + 218 = 234; sand has speed 150.
constexpr int64_t SAND_STEP_MS = 150 * 1000 / 234;  // 641

constexpr uint16_t SWORD = 2376;  // the demo items' client ids equal their server ids
constexpr uint16_t CREATURE_ID = 0x63;  // the item id the client sends for a creature
constexpr uint8_t SLOT_RIGHT = 5;

enum : uint8_t {
    AUTO_WALK = 0x64, STEP_NORTH = 0x65, STEP_EAST = 0x66, STEP_SOUTH = 0x67, STEP_WEST = 0x68,
    TURN_EAST = 0x70, TURN_WEST = 0x72, THROW = 0x78, CLOSE_CONTAINER = 0x87, UP_ARROW = 0x88,
    TEXT_WINDOW = 0x89, LOOK = 0x8C, OUTFIT_WINDOW = 0xD2, SET_OUTFIT = 0xD3,
};

// A knight of level 8 in the outfit 128 with every colour 0, a sword in the right hand.
std::string knightFile(const std::string& name, int32_t sex, const Position& at)
{
    const std::string pos =
        "x=\"" + std::to_string(at.x) + "\" y=\"" + std::to_string(at.y) + "\" z=\"" + std::to_string(at.z) + "\"";
    return "<player name=\"" + name + "\" account=\"" + std::to_string(TEST_ACCOUNT) + "\" sex=\"" +
           std::to_string(sex) +
           "\" lookdir=\"2\" exp=\"4200\" voc=\"4\" level=\"8\" access=\"0\" cap=\"400\" maglevel=\"1\" "
           "lastlogin=\"0\" premticks=\"0\" promoted=\"0\" banned=\"0\" maxdepotitems=\"1000\"><spawn " +
           pos + "/><temple " + pos +
           "/><health now=\"185\" max=\"185\" food=\"0\"/><mana now=\"35\" max=\"35\" spent=\"0\"/>"
           "<look type=\"128\" head=\"0\" body=\"0\" legs=\"0\" feet=\"0\"/><inventory><slot slotid=\"5\"><item id=\"" +
           std::to_string(SWORD) + "\"/></slot></inventory></player>";
}

std::string op(uint8_t opcode)
{
    return std::string(1, char(opcode));
}
std::string wirePos(const Position& at)
{
    return wireU16(uint16_t(at.x)) + wireU16(uint16_t(at.y)) + std::string(1, char(at.z));
}
std::string throwBody(const Position& from, uint16_t itemId, uint8_t stackPos, const Position& to)
{
    return op(THROW) + wirePos(from) + wireU16(itemId) + std::string(1, char(stackPos)) + wirePos(to) + '\x01';
}
std::string lookBody(const Position& at, uint16_t itemId)
{
    return op(LOOK) + wirePos(at) + wireU16(itemId) + '\x01';
}
const Position slot(uint8_t number)
{
    return Position(0xFFFF, number, 0);
}

bool isMoveFrom(const ServerMessage& msg, const Position& from, const Position& to)
{
    return msg.from == from && msg.pos == to;
}

class WalkingOverTcp : public WorldServerTest {
protected:
    // The walker (a he) and the watcher three squares east of it (a she), logged in.
    void enterBoth(const std::string& extraConfig = "")
    {
        dir.write("players/walker.xml", knightFile("Walker", 1, WALKER_HOME));
        dir.write("players/wanda.xml", knightFile("Wanda", 0, WATCHER_HOME));
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml",
                  "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters><character name=\"Walker\"/>"
                  "<character name=\"Wanda\"/></characters></account>");
        startServer(extraConfig);
        walker = enter("Walker", TEST_ACCOUNT, "pw");
        watcher = enter("Wanda", TEST_ACCOUNT, "pw");
        ASSERT_EQ(walker->ownPosition(), WALKER_HOME);
        ASSERT_EQ(watcher->ownPosition(), WATCHER_HOME);
    }
    // The walker's own step from the square to the next, as the walker and the watcher see it.
    void expectStep(const Position& from, const Position& to)
    {
        const auto step = [&](const ServerMessage& msg) { return isMoveFrom(msg, from, to); };
        EXPECT_TRUE(walker->waitFor(0x6D, step)) << from << " to " << to;
        EXPECT_EQ(walker->ownPosition(), to);
        EXPECT_TRUE(watcher->waitFor(0x6D, step)) << from << " to " << to;
    }
    // The next text message of the look class.
    std::string lookedAt(const Position& at, uint16_t itemId)
    {
        walker->send(lookBody(at, itemId));
        const auto text = walker->waitFor(0xB4, [](const ServerMessage& msg) { return msg.value == 22; });
        return text ? text->text : "(no answer)";
    }
    std::unique_ptr<GameClient> walker, watcher;
};

class WalkingOverTcpConcurrency : public WalkingOverTcp {};

}  // namespace

TEST_F(WalkingOverTcpConcurrency, StepsReachTheWalkerAndItsNeighbourOnTheGroundsStepTime)
{
    enterBoth();
    const int64_t begin = monotonicMillis();
    for (int i = 0; i < 3; ++i) walker->send(op(STEP_WEST));
    for (int i = 0; i < 3; ++i) expectStep(Position(118 - i, 108, 7), Position(117 - i, 108, 7));
    // The first step goes at once, each of the others waits for a whole step on sand.
    EXPECT_GE(monotonicMillis() - begin, 2 * SAND_STEP_MS);
    size_t columns = 0;
    for (const ServerMessage& msg : walker->received()) columns += msg.opcode == 0x68;
    EXPECT_EQ(columns, 3u) << "each step west shows the walker the column that came into view";

    walker->send(op(STEP_NORTH));
    expectStep(Position(115, 108, 7), Position(115, 107, 7));
    walker->send(op(STEP_EAST));
    expectStep(Position(115, 107, 7), Position(116, 107, 7));
    walker->send(op(STEP_SOUTH));
    expectStep(Position(116, 107, 7), Position(116, 108, 7));
    EXPECT_FALSE(walker->malformed());
    EXPECT_FALSE(watcher->malformed());
}

TEST_F(WalkingOverTcpConcurrency, TheAutomaticWalkFollowsItsPathAndAStepEndsIt)
{
    enterBoth();
    // West, north, a code the walk does not know, east, south: round a square and home.
    walker->send(op(AUTO_WALK) + std::string("\x05\x05\x03\x09\x01\x07", 6));
    expectStep(Position(118, 108, 7), Position(117, 108, 7));
    expectStep(Position(117, 108, 7), Position(117, 107, 7));
    expectStep(Position(117, 107, 7), Position(118, 107, 7));
    expectStep(Position(118, 107, 7), Position(118, 108, 7));

    // Ten steps west, ended by a step south once the first was taken.
    walker->send(op(AUTO_WALK) + '\x0A' + std::string(10, '\x05'));
    expectStep(Position(118, 108, 7), Position(117, 108, 7));
    walker->send(op(STEP_SOUTH));
    const auto cancel = walker->waitFor(0xB5);
    ASSERT_TRUE(cancel) << "the walk under way is cancelled";
    EXPECT_EQ(cancel->value, 3u) << "facing west";
    // Wherever the walk had got to on the street, the step goes south from there.
    const auto south = walker->waitFor(0x6D, [](const ServerMessage& msg) {
        return msg.pos == Position(msg.from.x, msg.from.y + 1, msg.from.z);
    });
    ASSERT_TRUE(south);
    EXPECT_EQ(south->from.y, 108);
    // The walk's next step would come within a step time; three pass without one.
    walker->readFor(int(3 * SAND_STEP_MS));
    EXPECT_EQ(walker->ownPosition(), south->pos);
    EXPECT_FALSE(walker->malformed());
}

TEST_F(WalkingOverTcp, TurningTheOutfitWindowAndAnOutfitChangeReachTheNeighbour)
{
    enterBoth();
    walker->send(op(TURN_EAST));
    const auto turned = watcher->waitFor(0x6B, [&](const ServerMessage& msg) { return msg.id == walker->ownId(); });
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pos, WALKER_HOME);
    EXPECT_EQ(turned->numbers, std::vector<uint32_t>{1});

    // The demo world makes everybody premium: a male player is offered 128 to 134.
    walker->send(op(OUTFIT_WINDOW));
    auto window = walker->waitFor(0xC8);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->numbers, (std::vector<uint32_t>{128, 0, 0, 0, 0, 128, 134}));

    walker->send(op(SET_OUTFIT) + std::string("\x86\x01\x02\x03\x04", 5));
    const auto worn = watcher->waitFor(0x8E, [&](const ServerMessage& msg) { return msg.id == walker->ownId(); });
    ASSERT_TRUE(worn);
    EXPECT_EQ(worn->numbers, (std::vector<uint32_t>{134, 1, 2, 3, 4}));
    // 135 is outside the range: nothing changes, and the window shows what is worn.
    walker->send(op(SET_OUTFIT) + std::string("\x87\x05\x05\x05\x05", 5));
    walker->send(op(OUTFIT_WINDOW));
    window = walker->waitFor(0xC8);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->numbers, (std::vector<uint32_t>{134, 1, 2, 3, 4, 128, 134}));
    // What the refused change would have told the watcher came before its own answer.
    watcher->send(op(OUTFIT_WINDOW));
    ASSERT_TRUE(watcher->waitFor(0xC8));
    for (const ServerMessage& msg : watcher->received())
        EXPECT_FALSE(msg.opcode == 0x8E && msg.numbers.front() == 135);
}

TEST_F(WalkingOverTcp, LookTexts)
{
    enterBoth();
    EXPECT_EQ(lookedAt(OAKHOUSE_DOOR, 1209), "You see a door.\n It belongs to house 'Oakhouse'.\n Demo Knight owns this house.");
    EXPECT_EQ(lookedAt(WATCHER_HOME, CREATURE_ID), "You see Wanda (Level 8). She is a knight.");
    EXPECT_EQ(lookedAt(WALKER_HOME, CREATURE_ID), "You see yourself. You are a knight.");
    EXPECT_EQ(lookedAt(slot(SLOT_RIGHT), SWORD), "You see a sword (Atk:14 Def:12).\nIt weighs 35.0 oz.");
    EXPECT_EQ(lookedAt(Position(117, 108, 7), 231), "You see sand.");
}

TEST_F(WalkingOverTcp, WindowRequestsWithoutTheirWindow)
{
    enterBoth();
    // Closing is answered whether or not the window was open; the up arrow and a text window's
    // answer without their windows are not, so the outfit window is the next thing to arrive.
    walker->forget();
    walker->send(op(CLOSE_CONTAINER) + '\x03');
    walker->send(op(UP_ARROW) + '\x03');
    walker->send(op(TEXT_WINDOW) + wireU32(1) + wireString("written"));
    walker->send(op(OUTFIT_WINDOW));
    ASSERT_TRUE(walker->waitFor(0xC8));
    const std::vector<uint8_t> windowAnswers = {0x6E, 0x6F, 0x96, 0xB4, 0xC8};
    std::vector<std::string> answers;
    for (const ServerMessage& msg : walker->received())
        if (std::find(windowAnswers.begin(), windowAnswers.end(), msg.opcode) != windowAnswers.end())
            answers.push_back(std::to_string(msg.opcode) + " " + std::to_string(msg.value));
    EXPECT_EQ(answers, (std::vector<std::string>{"111 3", "200 0"}));
}

TEST_F(WalkingOverTcp, ASwordGoesFromTheHandToTheGroundOverItAndBack)
{
    enterBoth();
    const Position beside(119, 108, 7);
    const Position north(119, 107, 7);

    walker->send(throwBody(slot(SLOT_RIGHT), SWORD, 0, beside));
    EXPECT_TRUE(walker->waitFor(0x79, [](const ServerMessage& msg) { return msg.value == SLOT_RIGHT; }));
    const auto dropped = watcher->waitFor(0x6A, [&](const ServerMessage& msg) { return msg.pos == beside; });
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->items, std::vector<uint16_t>{SWORD});

    walker->send(throwBody(beside, SWORD, 1, north));
    EXPECT_TRUE(watcher->waitFor(0x6C, [&](const ServerMessage& msg) { return msg.pos == beside; }));
    const auto moved = watcher->waitFor(0x6A, [&](const ServerMessage& msg) { return msg.pos == north; });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->items, std::vector<uint16_t>{SWORD});

    walker->send(throwBody(north, SWORD, 1, slot(SLOT_RIGHT)));
    const auto held = walker->waitFor(0x78, [](const ServerMessage& msg) { return msg.value == SLOT_RIGHT; });
    ASSERT_TRUE(held);
    EXPECT_EQ(held->items, std::vector<uint16_t>{SWORD});
    EXPECT_TRUE(watcher->waitFor(0x6C, [&](const ServerMessage& msg) { return msg.pos == north; }));
    EXPECT_EQ(lookedAt(slot(SLOT_RIGHT), SWORD), "You see a sword (Atk:14 Def:12).\nIt weighs 35.0 oz.");
}

TEST_F(WalkingOverTcp, DraggingOneselfIsAStepOnTheStepTimer)
{
    enterBoth();
    const int64_t begin = monotonicMillis();
    walker->send(op(STEP_WEST));
    walker->send(throwBody(Position(117, 108, 7), CREATURE_ID, 1, Position(117, 109, 7)));
    expectStep(Position(118, 108, 7), Position(117, 108, 7));
    expectStep(Position(117, 108, 7), Position(117, 109, 7));
    EXPECT_GE(monotonicMillis() - begin, SAND_STEP_MS);
}

TEST_F(WalkingOverTcpConcurrency, StepsAndTurnsKeepAnIdleClientInTheWorld)
{
    // Idle for a minute is kicked (kicktime is in minutes): this client turns or steps every
    // five seconds for eighty and is still there.
    enterBoth("kicktime = 1\n");
    walker->setTimeout(int(SETTLE_MS));
    const std::vector<uint8_t> acts = {TURN_EAST, STEP_EAST, TURN_WEST, STEP_WEST};
    for (size_t i = 0; i < 4 * acts.size(); ++i) {
        walker->send(op(acts[i % acts.size()]));
        ASSERT_TRUE(walker->readFor(5000)) << "closed after " << i << " acts";
        walker->forget();
    }
    walker->send(op(OUTFIT_WINDOW));
    EXPECT_TRUE(walker->waitFor(0xC8)) << "still in the world";
    EXPECT_EQ(walker->ownPosition(), WALKER_HOME);
}
