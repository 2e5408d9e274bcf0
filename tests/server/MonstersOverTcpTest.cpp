// Monsters of the server process, spoken to over TCP as the game client speaks, in the demo
// world with spawns and monster types of the test's own on the meadow south of the town: the
// record a monster is shown with, the player it takes as its target, its turn and walk toward it,
// its blows and yells, one that keeps its distance and throws, one that calls a summon, one that
// runs once it is hurt, and a death with its corpse holding the loot, after which the spawn renews
// the monster only when no player watches.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "support/WorldServer.h"

namespace {

constexpr uint32_t TEST_ACCOUNT = 700;
constexpr uint32_t MONSTER_ID_TAG = 0x40000000;
const Position TEMPLE(106, 104, 7);
// Quick checks of the spawns, and a player's blows every half second.
const char* const MONSTER_CONFIG = "spawncheck = 300\nspeed = {0.5, 0.5, 0.5, 0.5, 0.5}\n";

enum : uint8_t { STEP_EAST = 0x66, STEP_WEST = 0x68, USE = 0x82, ATTACK = 0xA1 };
enum : uint8_t {
    ADD_THING = 0x6A, CHANGE_THING = 0x6B, REMOVE_THING = 0x6C, CREATURE_MOVE = 0x6D, ANIMATED_TEXT = 0x84,
    PROJECTILE = 0x85, STATS = 0xA0, TEXT = 0xB4, SPEECH = 0xAA, MAP = 0x64, OPEN_CONTAINER = 0x6E,
};
constexpr uint16_t CORPSE = 3128;           // the demo items' client ids equal their server ids
constexpr uint16_t SWORD = 2376;
constexpr uint32_t BLOOD_COLOR = 180;       // of a player's numbers, and of these monsters'
constexpr uint32_t MONSTER_SPEECH = 16;
constexpr uint32_t WIRE_SMALL_STONE = 10;   // projectile 9; the wire counts them from 1

struct Character {
    std::string name;
    Position at;
    int32_t access = 0;
};

std::string position(const Position& at)
{
    return "x=\"" + std::to_string(at.x) + "\" y=\"" + std::to_string(at.y) + "\" z=\"" + std::to_string(at.z) + "\"";
}

// A knight of level 20 with 1000 hit points and no weapon, its temple at the town's.
std::string characterFile(const Character& c)
{
    return "<player name=\"" + c.name + "\" account=\"" + std::to_string(TEST_ACCOUNT) +
           "\" sex=\"1\" lookdir=\"2\" exp=\"98800\" voc=\"4\" level=\"20\" access=\"" + std::to_string(c.access) +
           "\" cap=\"400\" maglevel=\"0\" lastlogin=\"0\" premticks=\"0\" promoted=\"0\" banned=\"0\" "
           "maxdepotitems=\"1000\"><spawn " + position(c.at) + "/><temple " + position(TEMPLE) +
           "/><health now=\"1000\" max=\"1000\" food=\"0\"/><mana now=\"50\" max=\"50\" spent=\"0\"/>"
           "<look type=\"128\" head=\"0\" body=\"0\" legs=\"0\" feet=\"0\"/></player>";
}

// A monster file of the name with its health and the elements given.
std::string monsterFile(const std::string& name, int32_t health, const std::string& elements,
                        const std::string& attributes = "")
{
    return "<monster name=\"" + name + "\" experience=\"10\" speed=\"400\" " + attributes + "><health now=\"" +
           std::to_string(health) + "\" max=\"" + std::to_string(health) +
           "\"/><look type=\"30\" corpse=\"3128\"/><blood color=\"180\" splash=\"2\"/>" + elements + "</monster>";
}

bool isMonster(const SeenCreature& creature, const std::string& name)
{
    return (creature.id & 0xF0000000u) == MONSTER_ID_TAG && creature.name == name;
}

// A message that shows a new monster of the name: a map or a thing that appears.
auto showsMonster(const std::string& name)
{
    return [name](const ServerMessage& msg) {
        for (const SeenCreature& creature : msg.creatures)
            if (isMonster(creature, name)) return true;
        return false;
    };
}

int32_t chebyshev(const Position& a, const Position& b)
{
    return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

class MonstersOverTcp : public WorldServerTest {
protected:
    // The characters, the monster types by name with their files, and the spawns of the map.
    void start(const std::vector<Character>& characters, const std::vector<std::pair<std::string, std::string>>& types,
               const std::string& spawns)
    {
        std::string account = "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters>";
        for (const Character& c : characters) {
            account += "<character name=\"" + c.name + "\"/>";
            dir.write("players/" + lowerCasedName(c.name) + ".xml", characterFile(c));
        }
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml", account + "</characters></account>");
        startServer(MONSTER_CONFIG, SERVER_BINARY, [&] {
            std::string list = "<monsters>";
            for (const auto& [name, file] : types) {
                dir.write("monster/" + lowerCasedName(name) + ".xml", file);
                list += "<monster file=\"" + lowerCasedName(name) + ".xml\" name=\"" + name + "\"/>";
            }
            dir.write("monster/monsters.xml", list + "</monsters>");
            dir.write("world/town-spawn.xml", "<spawns>" + spawns + "</spawns>");
        });
    }
    std::unique_ptr<GameClient> enterAs(const std::string& name) const { return enter(name, TEST_ACCOUNT, "pw"); }
    static std::string lowerCasedName(std::string name)
    {
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }
    // Follows the monster's steps as the client sees them, from where it stood, until it stands
    // where the test wants it; the square it stands on then, or nothing when that never came.
    static std::optional<Position> follow(GameClient& client, Position at, const std::function<bool(const Position&)>& until)
    {
        while (!until(at)) {
            const std::optional<ServerMessage> move =
                client.waitFor(CREATURE_MOVE, [&at](const ServerMessage& msg) { return msg.from == at; });
            if (!move) return std::nullopt;
            at = move->pos;
        }
        return at;
    }
};

}  // namespace

TEST_F(MonstersOverTcp, AMonsterIsShownTakesThePlayerInViewTurnsWalksToItHitsItAndYells)
{
    const Position slot(120, 130, 7);
    const Position hunterHome(120, 124, 7);
    start({{"Hunter", hunterHome}},
          {{"Test Brute", monsterFile("Test Brute", 100,
                                      "<attacks><attack type=\"melee\" mindamage=\"7\" maxdamage=\"7\" cycleticks=\"500\" "
                                      "probability=\"100\"/></attacks><voices><voice sentence=\"Stand and fight!\" "
                                      "cycleticks=\"500\" probability=\"100\"/></voices>")}},
          "<spawn centerx=\"120\" centery=\"130\" centerz=\"7\" radius=\"2\">"
          "<monster name=\"Test Brute\" x=\"0\" y=\"0\" spawntime=\"60\" direction=\"2\"/></spawn>");
    auto hunter = enterAs("Hunter");

    // The login's map holds the brute's record: a monster's id, its type's name, its health whole.
    const ServerMessage* map = nullptr;
    for (const ServerMessage& msg : hunter->received())
        if (msg.opcode == MAP) map = &msg;
    ASSERT_NE(map, nullptr);
    const SeenCreature* brute = nullptr;
    for (const SeenCreature& creature : map->creatures)
        if (isMonster(creature, "Test Brute")) brute = &creature;
    ASSERT_NE(brute, nullptr) << server->output();
    EXPECT_EQ(brute->health, 100);
    const uint32_t bruteId = brute->id;

    // It faces the player to the north (at once, or by a turn the client is shown) and walks to it.
    const bool facedNorth = brute->direction == 0 || hunter->waitFor(CHANGE_THING, [&](const ServerMessage& msg) {
        return msg.id == bruteId && msg.numbers.size() == 1 && msg.numbers[0] == 0;
    });
    EXPECT_TRUE(facedNorth);
    const std::optional<Position> beside =
        follow(*hunter, slot, [&](const Position& at) { return chebyshev(at, hunterHome) == 1; });
    ASSERT_TRUE(beside);

    // Its blow: the number over the player in the player's blood colour, what it lost and its stats.
    const std::optional<ServerMessage> number = hunter->waitFor(ANIMATED_TEXT, [&](const ServerMessage& msg) {
        return msg.pos == hunterHome && msg.value == BLOOD_COLOR;
    });
    ASSERT_TRUE(number);
    EXPECT_EQ(number->text, "7");
    EXPECT_TRUE(hunter->waitFor(TEXT, [](const ServerMessage& msg) {
        return msg.value == 20 && msg.text == "You lose 7 hitpoints due to an attack by a test brute.";
    }));
    bool hurt = false;
    for (const ServerMessage& msg : hunter->received())
        hurt |= msg.opcode == STATS && !msg.numbers.empty() && msg.numbers[0] < 1000;
    EXPECT_TRUE(hurt);

    // And its voice, as monster speech.
    EXPECT_TRUE(hunter->waitFor(SPEECH, [](const ServerMessage& msg) {
        return msg.value == MONSTER_SPEECH && msg.text == "Test Brute: Stand and fight!";
    }));
}

TEST_F(MonstersOverTcp, AMonsterWithADistanceAttackStepsBackToItsDistanceAndThrowsFromThere)
{
    const Position slot(120, 128, 7);
    const Position home(120, 126, 7);
    start({{"Hunter", home}},
          {{"Test Slinger",
            monsterFile("Test Slinger", 100,
                        "<combat targetdistance=\"4\"/><attacks><attack type=\"distance\" name=\"smallstone\" "
                        "mindamage=\"5\" maxdamage=\"5\" cycleticks=\"500\" probability=\"100\"/></attacks>")}},
          "<spawn centerx=\"120\" centery=\"128\" centerz=\"7\" radius=\"1\">"
          "<monster name=\"Test Slinger\" x=\"0\" y=\"0\" spawntime=\"60\"/></spawn>");
    auto hunter = enterAs("Hunter");
    // Four squares straight back from the target, the one square of that distance nearest to it.
    const std::optional<Position> kept =
        follow(*hunter, slot, [&](const Position& at) { return at == Position(120, 130, 7); });
    ASSERT_TRUE(kept);
    const std::optional<ServerMessage> stone = hunter->waitFor(PROJECTILE, [&](const ServerMessage& msg) {
        return msg.from == Position(120, 130, 7) && msg.pos == home;
    });
    ASSERT_TRUE(stone);
    EXPECT_EQ(stone->value, WIRE_SMALL_STONE);
}

TEST_F(MonstersOverTcp, AFightingMonsterCallsItsSummon)
{
    start({{"Hunter", Position(120, 126, 7)}},
          {{"Test Caller", monsterFile("Test Caller", 100,
                                       "<summons maxSummons=\"1\"><summon name=\"Test Pup\" chance=\"100000\"/></summons>")},
           {"Test Pup", monsterFile("Test Pup", 20, "")}},
          "<spawn centerx=\"120\" centery=\"129\" centerz=\"7\" radius=\"1\">"
          "<monster name=\"Test Caller\" x=\"0\" y=\"0\" spawntime=\"60\"/></spawn>");
    auto hunter = enterAs("Hunter");
    const std::optional<ServerMessage> pup = hunter->waitFor(ADD_THING, showsMonster("Test Pup"));
    ASSERT_TRUE(pup) << server->output();
    EXPECT_LE(chebyshev(pup->pos, Position(120, 129, 7)), 4) << pup->pos;
}

TEST_F(MonstersOverTcp, AMonsterThatRunsWhenHurtTurnsAwayAtTheFirstBlowThatTakesItBelowItsLimit)
{
    const Position home(120, 124, 7);
    start({{"Hunter", home}},
          {{"Test Coward", monsterFile("Test Coward", 100, "<combat runonhealth=\"99\"/>")}},
          "<spawn centerx=\"120\" centery=\"127\" centerz=\"7\" radius=\"1\">"
          "<monster name=\"Test Coward\" x=\"0\" y=\"0\" spawntime=\"60\"/></spawn>");
    auto hunter = enterAs("Hunter");
    uint32_t cowardId = 0;
    for (const ServerMessage& msg : hunter->received())
        for (const SeenCreature& creature : msg.creatures)
            if (isMonster(creature, "Test Coward")) cowardId = creature.id;
    ASSERT_NE(cowardId, 0u);
    // It comes beside the player and takes blows until one hurts it, the number over where it stands.
    const std::optional<Position> beside =
        follow(*hunter, Position(120, 127, 7), [&](const Position& at) { return chebyshev(at, home) == 1; });
    ASSERT_TRUE(beside);
    ASSERT_TRUE(hunter->send(std::string(1, char(ATTACK)) + wireU32(cowardId)));
    Position at = *beside;
    const std::optional<ServerMessage> hurt = hunter->waitForAny([&at](const ServerMessage& msg) {
        if (msg.opcode == CREATURE_MOVE && msg.from == at) at = msg.pos;
        return msg.opcode == ANIMATED_TEXT && msg.pos == at && msg.value == BLOOD_COLOR;
    });
    ASSERT_TRUE(hurt);
    // Then it runs for a square far from the player.
    const std::optional<Position> away = follow(*hunter, at, [&](const Position& square) { return chebyshev(square, home) >= 4; });
    EXPECT_TRUE(away) << "it stayed near";
}

TEST_F(MonstersOverTcp, ADeadMonsterLeavesItsCorpseWithItsLootAndComesBackAfterItsIntervalOnlyWhenNoPlayerWatches)
{
    const Position slot(120, 130, 7);
    // The gamemaster beside the slot watches without holding the spawn back; the walker comes
    // into the spawn's view and goes again.
    const Position walkerHome(130, 130, 7);
    start({{"Gamemaster", Position(121, 130, 7), 3}, {"Walker", walkerHome}},
          {{"Test Weakling", monsterFile("Test Weakling", 1, "<loot><item id=\"2376\" chance=\"100000\"/></loot>")}},
          "<spawn centerx=\"120\" centery=\"130\" centerz=\"7\" radius=\"1\">"
          "<monster name=\"Test Weakling\" x=\"0\" y=\"0\" spawntime=\"1\"/></spawn>");
    auto gm = enterAs("Gamemaster");
    auto walker = enterAs("Walker");
    uint32_t weaklingId = 0;
    for (const ServerMessage& msg : gm->received())
        for (const SeenCreature& creature : msg.creatures)
            if (isMonster(creature, "Test Weakling")) weaklingId = creature.id;
    ASSERT_NE(weaklingId, 0u);

    ASSERT_TRUE(gm->send(std::string(1, char(ATTACK)) + wireU32(weaklingId)));
    ASSERT_TRUE(gm->waitFor(REMOVE_THING, [&](const ServerMessage& msg) { return msg.pos == slot; }));
    const std::optional<ServerMessage> corpse = gm->waitFor(ADD_THING, [&](const ServerMessage& msg) {
        return msg.pos == slot && msg.items == std::vector<uint16_t>{CORPSE};
    });
    ASSERT_TRUE(corpse);
    // The sword, certain at a chance of the whole range, lies in the corpse: on the slot's tile
    // the ground is first, the pool of blood second, the corpse third.
    ASSERT_TRUE(gm->send(wireOpcode(USE) + wirePosition(slot) + wireU16(CORPSE) + wireByte(2) + wireByte(0)));
    const std::optional<ServerMessage> opened = gm->waitFor(OPEN_CONTAINER);
    ASSERT_TRUE(opened) << server->output();
    EXPECT_EQ(opened->text, "dead body");
    EXPECT_EQ(opened->items, std::vector<uint16_t>{SWORD});

    // Two squares west, the walker is within nine squares of the slot: a second passes, and more,
    // and the slot stays empty while it stands there.
    for (int i = 0; i < 2; ++i) {
        const Position from = walker->ownPosition();
        ASSERT_TRUE(walker->send(std::string(1, char(STEP_WEST))));
        ASSERT_TRUE(walker->waitFor(CREATURE_MOVE, [&](const ServerMessage& msg) { return msg.from == from; }));
    }
    ASSERT_EQ(walker->ownPosition(), Position(128, 130, 7));
    gm->setTimeout(2500);  // some eight checks of the spawns
    EXPECT_FALSE(gm->waitFor(ADD_THING, showsMonster("Test Weakling")));
    gm->setTimeout(30000);

    // Once it is gone again, the monster comes back to its slot.
    for (int i = 0; i < 2; ++i) {
        const Position from = walker->ownPosition();
        ASSERT_TRUE(walker->send(std::string(1, char(STEP_EAST))));
        ASSERT_TRUE(walker->waitFor(CREATURE_MOVE, [&](const ServerMessage& msg) { return msg.from == from; }));
    }
    const std::optional<ServerMessage> back = gm->waitFor(ADD_THING, showsMonster("Test Weakling"));
    ASSERT_TRUE(back) << server->output();
    EXPECT_EQ(back->pos, slot);
    EXPECT_NE(back->creatures.at(0).id, weaklingId) << "a new monster";
}
