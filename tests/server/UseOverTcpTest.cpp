// Using items in the server process, spoken to over TCP as the game client speaks: containers
// and depot lockers, house doors, the demo world's scripts (food, the cave lever and chest), a
// script that teleports, using a key on things and creatures, the battle list, turning a chair,
// and the refusals of the near and far use rules with their texts.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "support/WorldServer.h"

namespace {

constexpr uint32_t TEST_ACCOUNT = 701;

// Opcodes of the requests this test sends. Messages from the server are matched by their own
// numbers, written out where they are awaited.
enum : uint8_t {
    STEP_EAST = 0x66, STEP_SOUTHEAST = 0x6B, USE = 0x82, USE_WITH = 0x83, BATTLE_WINDOW = 0x84, ROTATE = 0x85,
    LOOK = 0x8C,
};
enum : uint16_t {  // the demo items; their client ids equal their server ids
    CLOSED_DOOR = 1209, OPEN_DOOR = 1210, BAG = 1987, GOLD = 2148, APPLE = 2674, CHAIR = 1650, CHAIR_TURNED = 1651,
    LOCKER = 2589, AXE = 2386, SWORD = 2376, KEY = 2087, SCARF = 2661, SIGN = 1818, LEVER = 1945,
    // CREATURE is not an item of the demo world. It goes into a request's item id field when a
    // creature is meant instead of a thing.
    LEVER_PULLED = 1946, TORCH = 2050, CREATURE = 0x63,
};
constexpr uint8_t TEXT_EVENT = 22;
constexpr uint8_t TEXT_STATUS = 23;

const Position OAKHOUSE_DOOR(118, 106, 7);
const Position OAKHOUSE_BAG(118, 103, 7);   // 50 gold coins in front of 3 apples
const Position OAKHOUSE_CHAIR(117, 103, 7);
const Position TEMPLE(106, 104, 7);

Position slot(uint8_t number)
{
    return Position(0xFFFF, number, 0);
}
// Addresses an item inside an open container: the bit 0x40 in y sets a window apart from a slot
// number, and z is the place in the window. window(2, 1) becomes (0xFFFF, 0x42, 1), the second
// item of window 2.
Position window(uint8_t index, uint8_t item)
{
    return Position(0xFFFF, 0x40 | index, item);
}
// windowIndex is the window in which a container should open. It makes no difference for things
// that do not open, so most callers leave it at 0.
std::string useBody(const Position& at, uint16_t itemId, uint8_t stackPos, uint8_t windowIndex = 0)
{
    return wireOpcode(USE) + wirePosition(at) + wireU16(itemId) + wireByte(stackPos) + wireByte(windowIndex);
}
std::string useWithBody(const Position& from, uint16_t itemId, uint8_t fromStackPos, const Position& to,
                        uint8_t toStackPos)
{
    // The target's item id is sent as 0, so the position and the stack position alone say what the
    // item is used on.
    return wireOpcode(USE_WITH) + wirePosition(from) + wireU16(itemId) + wireByte(fromStackPos) + wirePosition(to) +
           wireU16(0) + wireByte(toStackPos);
}
std::string lookBody(const Position& at, uint16_t itemId)
{
    return wireOpcode(LOOK) + wirePosition(at) + wireU16(itemId) + wireByte(0);
}

// A file that cannot be opened gives an empty string and no error.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test's own scripts beside the demo world's: a key used on things and creatures (with far
// use) and a scarf that takes its wearer to the temple.
const char* const KEY_SCRIPT = R"(
function onUse(cid, item, frompos, item2, topos)
  if item2.itemid == 1 then
    doPlayerSendTextMessage(cid, 22, "The key points at " .. getPlayerName(item2.uid) .. ".")
    return 1
  end
  if item2.itemid ~= 0 then
    doPlayerSendTextMessage(cid, 22, "You tap the " .. getItemName(item2.itemid) .. ".")
    return 1
  end
  return 0
end
)";
// The coordinates are those of TEMPLE. The effect is placed by asking for the player's position
// after the teleport, so the puff appears at the temple and not where the scarf was used.
const char* const SCARF_SCRIPT = R"(
function onUse(cid, item, frompos, item2, topos)
  doTeleportThing(cid, {x = 106, y = 104, z = 7})
  doSendMagicEffect(getPlayerPosition(cid), 12)
  return 1
end
)";

class UseOverTcp : public WorldServerTest {
protected:
    // The account's characters, each "name" with its file, and the server started on the demo
    // world with the test scripts; Oakhouse is Walker's, Wanda its guest.
    void start(const std::vector<std::pair<std::string, std::string>>& characters)
    {
        std::string listed;
        for (const auto& [name, file] : characters) {
            // The file name is the character's name in lower case, while the account list below
            // keeps the name as it was given.
            dir.write("players/" + lowerName(name) + ".xml", file);
            listed += "<character name=\"" + name + "\"/>";
        }
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml",
                  "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters>" + listed + "</characters></account>");
        // Taken from the source tree because the scratch directory does not hold the demo world
        // yet; it is copied only inside startServerWith.
        std::string actions = readFile(std::string(SOURCE_ROOT) + "/data/actions/actions.xml");
        // The new actions go in front of the last closing tag, which keeps the demo world's own
        // actions and leaves the file well-formed. Only the key allows far use. Without the
        // closing tag rfind returns npos and insert throws.
        actions.insert(actions.rfind("</actions>"),
                       "  <action itemid=\"2087\" script=\"testkey.lua\" allowfaruse=\"1\"/>\n"
                       "  <action itemid=\"2661\" script=\"testscarf.lua\"/>\n");
        // These files go through the callback because the demo world has its own versions of some
        // of them. Written any earlier, they would be overwritten by the copy.
        startServerWith([&] {
            dir.write("houses/Oakhouse.xml",
                      "<house><frontdoor x=\"118\" y=\"106\" z=\"7\"/><owner name=\"Walker\"/><guest name=\"Wanda\"/></house>");
            dir.write("actions/actions.xml", actions);
            dir.write("actions/scripts/testkey.lua", KEY_SCRIPT);
            dir.write("actions/scripts/testscarf.lua", SCARF_SCRIPT);
        });
    }
    // Copies the demo world, lets the test write over it, then starts the server.
    template <typename Write>
    void startServerWith(Write&& write)
    {
        port = findFreePort();
        ASSERT_NE(port, 0);
        copyDemoWorld(dir.path());
        write();
        // Written after the callback, so the server listens on the port chosen here whatever the
        // test has put into the directory.
        dir.write("config.lua", frontDoorConfig(port));
        server = std::make_unique<ServerProcess>(SERVER_BINARY, dir.path());
        // An ASSERT in a helper leaves only the helper, so the calling test still goes on to its
        // login after a failed start.
        ASSERT_TRUE(server->waitUntilRunning()) << server->output();
    }
    static std::string lowerName(std::string name)
    {
        // tolower is defined only for values of unsigned char and EOF. A char above 127 may be
        // negative and must be converted first.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    std::unique_ptr<GameClient> login(const std::string& name) { return enter(name, TEST_ACCOUNT, "pw"); }

    // The next text message of the class.
    static std::string textOf(GameClient& client, uint8_t messageClass)
    {
        const auto text = client.waitFor(0xB4, [messageClass](const ServerMessage& msg) { return msg.value == messageClass; });
        // A missing message becomes a text that no test expects. The comparison then fails with a
        // readable result, and an empty optional is never read.
        return text ? text->text : "(no text)";
    }
    // A thing at the position changed into the item.
    static bool seesChange(GameClient& client, const Position& at, uint16_t itemId)
    {
        return bool(client.waitFor(0x6B, [&](const ServerMessage& msg) {
            // Both the place and the new item must fit, so a change on another square or to
            // another item is not taken for the awaited one.
            return msg.pos == at && msg.items == std::vector<uint16_t>{itemId};
        }));
    }
};

// Adds nothing to the fixture and only provides a separate suite name. Most of the tests under it
// have two players online at once.
class UseOverTcpConcurrency : public UseOverTcp {};

}  // namespace

TEST_F(UseOverTcp, AContainerOpensInItsWindowTheFoodInItIsEatenAndUsingItAgainClosesIt)
{
    start({{"Walker", knightOf("Walker", TEST_ACCOUNT, 1, Position(118, 104, 7), "")}});
    auto walker = login("Walker");

    // Stack position 1 is the bag on top of the ground at 0. It is asked to open in window 2 so
    // that the checks can tell the chosen window from the default 0.
    walker->send(useBody(OAKHOUSE_BAG, BAG, 1, 2));
    const auto opened = walker->waitFor(0x6E);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->value, 2u);
    EXPECT_EQ(opened->text, "bag");
    // The order matters for the next request: the gold is item 0 and the apples are item 1, which
    // is why the food is addressed as window(2, 1).
    EXPECT_EQ(opened->items, (std::vector<uint16_t>{GOLD, APPLE}));

    // The food script takes a piece, then the player says it was tasty.
    walker->send(useBody(window(2, 1), APPLE, 0));
    // Three apples become two, so the stack is updated in its place in window 2 and does not
    // vanish.
    EXPECT_TRUE(walker->waitFor(0x71, [](const ServerMessage& msg) { return msg.value == 2; })) << "one apple fewer";
    const auto munch = walker->waitFor(0xAA);
    ASSERT_TRUE(munch);
    EXPECT_EQ(munch->text, "Walker: Mmm, tasty.");
    EXPECT_EQ(munch->value, 16u);

    // This asks for window 0 on purpose. An open container is closed by a second use, and the
    // message must name window 2, where it was shown.
    walker->send(useBody(OAKHOUSE_BAG, BAG, 1, 0));
    const auto closed = walker->waitFor(0x6F);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 2u) << "closed where it was shown";
}

TEST_F(UseOverTcpConcurrency, ADepotLockerShowsThePlayersDepotAndNothingToOneWithoutIt)
{
    // Dora's file holds a depot chest with an axe for depot 1, while Wanda's has no depot at all.
    // Each stands directly south of the locker she uses.
    start({{"Dora", knightOf("Dora", TEST_ACCOUNT, 0, Position(130, 105, 7), "",
                             "<depot depotid=\"1\"><item id=\"2594\"><inside><item id=\"2386\"/></inside></item></depot>")},
           {"Wanda", knightOf("Wanda", TEST_ACCOUNT, 0, Position(132, 105, 7), "")}});
    auto dora = login("Dora");
    auto wanda = login("Wanda");

    dora->send(useBody(Position(130, 104, 7), LOCKER, 1, 0));
    const auto depot = dora->waitFor(0x6E);
    ASSERT_TRUE(depot);
    // What opens is the chest from the player's file with its axe, not the locker that stands on
    // the map.
    EXPECT_EQ(depot->text, "depot chest");
    EXPECT_EQ(depot->items, std::vector<uint16_t>{AXE});

    wanda->send(useBody(Position(132, 104, 7), LOCKER, 1, 0));
    EXPECT_EQ(textOf(*wanda, TEXT_STATUS), "You can not use this object.");
}

TEST_F(UseOverTcpConcurrency, AHouseDoorOpensForItsOwnerAndNotForAGuest)
{
    start({{"Walker", knightOf("Walker", TEST_ACCOUNT, 1, Position(119, 107, 7), "")},
           {"Wanda", knightOf("Wanda", TEST_ACCOUNT, 0, Position(118, 107, 7), "")}});
    auto walker = login("Walker");
    auto wanda = login("Wanda");

    // Wanda is listed as a guest in the house file written by start(). That does not let her open
    // the door, and she is refused before Walker has touched it.
    wanda->send(useBody(OAKHOUSE_DOOR, CLOSED_DOOR, 1));
    EXPECT_EQ(textOf(*wanda, TEXT_STATUS), "You are not allowed to open this door.");

    walker->send(useBody(OAKHOUSE_DOOR, CLOSED_DOOR, 1));
    EXPECT_TRUE(seesChange(*walker, OAKHOUSE_DOOR, OPEN_DOOR));
    EXPECT_TRUE(seesChange(*wanda, OAKHOUSE_DOOR, OPEN_DOOR)) << "who sees the door sees it open";
    // The request now has to name the open door, since a use that names another item than the one
    // on the square is refused.
    walker->send(useBody(OAKHOUSE_DOOR, OPEN_DOOR, 1));
    EXPECT_TRUE(seesChange(*wanda, OAKHOUSE_DOOR, CLOSED_DOOR));
}

TEST_F(UseOverTcpConcurrency, TheCaveLeverOpensTheNicheAndTheOldChestGivesATorchOnce)
{
    start({{"Caver", knightOf("Caver", TEST_ACCOUNT, 1, Position(140, 106, 8), "")}});
    auto caver = login("Caver");

    // In the order the lever's script acts: the stone goes, the lever turns, a puff, the text.
    caver->send(useBody(Position(141, 105, 8), LEVER, 1));
    EXPECT_TRUE(caver->waitFor(0x6C, [](const ServerMessage& msg) { return msg.pos == Position(142, 107, 8); }))
        << "the stone goes";
    EXPECT_TRUE(seesChange(*caver, Position(141, 105, 8), LEVER_PULLED));
    EXPECT_TRUE(caver->waitFor(0x83, [](const ServerMessage& msg) { return msg.pos == Position(142, 107, 8); }));
    EXPECT_EQ(textOf(*caver, TEXT_EVENT), "With a grinding noise the stone slides aside.");

    // From (140, 106) the first step leads to (141, 107) and the second to (142, 107), the square
    // where the stone lay. Arriving there shows that the way is really open and puts the player
    // next to the chest.
    caver->send(wireOpcode(STEP_SOUTHEAST));
    caver->send(wireOpcode(STEP_EAST));
    ASSERT_TRUE(caver->waitFor(0x6D, [](const ServerMessage& msg) { return msg.pos == Position(142, 107, 8); }));
    caver->send(useBody(Position(143, 107, 8), 1740, 1));
    const auto torch = caver->waitFor(0x78, [](const ServerMessage& msg) { return msg.items == std::vector<uint16_t>{TORCH}; });
    ASSERT_TRUE(torch) << "the torch is given into a hand";
    EXPECT_EQ(textOf(*caver, TEXT_EVENT), "You have found a torch.");
    caver->send(useBody(Position(143, 107, 8), 1740, 1));
    EXPECT_EQ(textOf(*caver, TEXT_EVENT), "The old chest is empty.");

    // Leaving writes the player file, so the torch and the chest's mark can be looked up only
    // after the connection has closed.
    ASSERT_TRUE(caver->logout());
    EXPECT_TRUE(caver->waitForClose());
    const std::string saved = playerFile("caver");
    EXPECT_NE(saved.find("<item id=\"2050\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("key=\"2002\""), std::string::npos) << "the chest's mark is kept: " << saved;
}

TEST_F(UseOverTcp, AScriptTakesItsUserToTheTemple)
{
    start({{"Walker", knightOf("Walker", TEST_ACCOUNT, 1, Position(118, 108, 7),
                               "<slot slotid=\"10\"><item id=\"2661\"/></slot>")}});
    auto walker = login("Walker");
    walker->send(useBody(slot(10), SCARF, 0));
    // The teleport brings a new map description. Waiting for it makes sure that the client's own
    // position is the new one when it is compared.
    ASSERT_TRUE(walker->waitFor(0x64));
    EXPECT_EQ(walker->ownPosition(), TEMPLE);
    EXPECT_TRUE(walker->waitFor(0x83, [](const ServerMessage& msg) { return msg.pos == TEMPLE; }));
}

TEST_F(UseOverTcpConcurrency, AKeyIsUsedOnThingsAndCreaturesWithinTheReachOfItsAction)
{
    start({{"Walker", knightOf("Walker", TEST_ACCOUNT, 1, Position(118, 108, 7),
                               "<slot slotid=\"5\"><item id=\"2087\"/></slot><slot slotid=\"6\"><item id=\"2376\"/></slot>")},
           {"Wanda", knightOf("Wanda", TEST_ACCOUNT, 0, Position(119, 108, 7), "")}});
    auto walker = login("Walker");
    auto wanda = login("Wanda");
    // Uses the key from the right hand. Only the target changes between the calls, so the
    // different answers come from the target alone.
    const auto keyOn = [&](const Position& to, uint8_t stackPos) {
        walker->send(useWithBody(slot(5), KEY, 0, to, stackPos));
    };

    // Stack position 0 is the ground itself, so the script receives the sand as item2 and names
    // it.
    keyOn(Position(118, 109, 7), 0);
    EXPECT_EQ(textOf(*walker, TEXT_EVENT), "You tap the sand.");
    // Stack position 1 on this square is Wanda. The script sees a creature as itemid 1 and takes
    // its first branch.
    keyOn(Position(119, 108, 7), 1);
    EXPECT_EQ(textOf(*walker, TEXT_EVENT), "The key points at Wanda.");
    // x 126 is eight squares from Walker at 118, beyond even the longer reach that the key's
    // action allows.
    keyOn(Position(126, 108, 7), 0);
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "Too far away.");
    keyOn(Position(118, 104, 7), 0);
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "You cannot throw there.") << "the closed door is in the way";
    // There is nothing at stack position 5, so item2.itemid is 0 and the script falls through to
    // return 0. The player is told of that as a refusal.
    keyOn(Position(117, 109, 7), 5);
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "You can not use this object.") << "the script does not take a use on nothing";
    // Here the used thing lies two squares away while its target is next to the player. Far use
    // applies to the target only.
    walker->send(useWithBody(Position(118, 110, 7), 231, 0, Position(118, 109, 7), 0));
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "Too far away.") << "what is used must lie next to the player";

    // Neither a sword used on a square nor a key aimed at a player in the battle list does anything:
    // the look that follows is the next thing told.
    walker->send(useWithBody(slot(6), SWORD, 0, Position(118, 109, 7), 0));
    walker->send(wireOpcode(BATTLE_WINDOW) + wirePosition(slot(5)) + wireU16(KEY) + wireByte(0) + wireU32(wanda->ownId()));
    walker->send(lookBody(Position(117, 108, 7), 231));
    // Waits for a text of any class, so a refusal or a script's text from the two requests before
    // would be caught here ahead of the look.
    const auto next = walker->waitFor(0xB4);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, "You see sand.");
}

TEST_F(UseOverTcp, AChairNextToThePlayerTurnsAndOneFartherIsTooFarAway)
{
    start({{"Walker", knightOf("Walker", TEST_ACCOUNT, 1, Position(118, 104, 7), "")}});
    auto walker = login("Walker");
    // The chair at (117, 103) touches Walker's square (118, 104) diagonally, which is near enough
    // to turn it.
    walker->send(wireOpcode(ROTATE) + wirePosition(OAKHOUSE_CHAIR) + wireU16(CHAIR) + wireByte(1));
    EXPECT_TRUE(seesChange(*walker, OAKHOUSE_CHAIR, CHAIR_TURNED));
    // One column farther west is two squares away, and the request is refused for the distance.
    walker->send(wireOpcode(ROTATE) + wirePosition(Position(116, 103, 7)) + wireU16(CHAIR) + wireByte(1));
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "Too far away.");
}

TEST_F(UseOverTcp, EveryRefusalOfAPlainUseHasItsText)
{
    start({{"Walker", knightOf("Walker", TEST_ACCOUNT, 1, Position(112, 108, 7), "")}});
    auto walker = login("Walker");
    // Two squares south of Walker, so the distance is what refuses it. The requests below aim at
    // neighbouring squares, where only their own reason is left.
    walker->send(useBody(Position(112, 110, 7), 4526, 0));
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "Too far away.");
    walker->send(useBody(Position(112, 109, 7), SIGN, 1));
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "You can not use this object.") << "no action, no container";
    // Names a bag on the square where the sign stands. The id in the request has to agree with the
    // thing found there.
    walker->send(useBody(Position(112, 109, 7), BAG, 1));
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "You can not use this object.") << "another item than the request names";
    walker->send(useBody(Position(111, 107, 7), CREATURE, 1));
    EXPECT_EQ(textOf(*walker, TEXT_STATUS), "You can not use this object.") << "nothing there";
}
