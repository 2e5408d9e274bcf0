// A logged-in player's think tick seen from its client over TCP: the stats that regeneration
// changes by the vocation's tables, the ping of every fifth tick, and the idle warning and kick.
// Every tick sends in order, so what is checked is the order of the messages, never their times.
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "foundation/Time.h"
#include "support/WorldServer.h"

namespace {

constexpr uint32_t TEST_ACCOUNT = 600;
constexpr int64_t SETTLE_MS = 60000;  // generous: a wait that runs out means it never happened

struct Character {
    const char* name;
    int32_t vocation;
    bool promoted;
    Position at;
    int32_t health, healthMax, mana, manaMax;
    int32_t food;  // ms
};

std::string characterFile(const Character& c)
{
    const std::string pos = "x=\"" + std::to_string(c.at.x) + "\" y=\"" + std::to_string(c.at.y) + "\" z=\"" +
                            std::to_string(c.at.z) + "\"";
    return std::string("<player name=\"") + c.name + "\" account=\"" + std::to_string(TEST_ACCOUNT) +
           "\" sex=\"1\" lookdir=\"2\" exp=\"4200\" voc=\"" + std::to_string(c.vocation) +
           "\" level=\"8\" access=\"0\" cap=\"400\" maglevel=\"1\" lastlogin=\"0\" premticks=\"0\" promoted=\"" +
           (c.promoted ? "1" : "0") + "\" banned=\"0\" maxdepotitems=\"1000\"><spawn " + pos + "/><temple " + pos +
           "/><health now=\"" + std::to_string(c.health) + "\" max=\"" + std::to_string(c.healthMax) + "\" food=\"" +
           std::to_string(c.food) + "\"/><mana now=\"" + std::to_string(c.mana) + "\" max=\"" +
           std::to_string(c.manaMax) + "\" spent=\"0\"/><look type=\"128\" head=\"0\" body=\"0\" legs=\"0\" feet=\"0\"/>"
           "</player>";
}

std::string lowerCased(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The messages of those opcodes that came after the login packet, in order.
std::vector<ServerMessage> sinceLogin(const GameClient& game, std::initializer_list<uint8_t> opcodes)
{
    std::vector<ServerMessage> found;
    bool afterLogin = false;
    for (const ServerMessage& msg : game.received()) {
        if (!afterLogin) {
            afterLogin = msg.opcode == 0xB4 && isLastLoginText(msg);
        } else if (std::find(opcodes.begin(), opcodes.end(), msg.opcode) != opcodes.end()) {
            found.push_back(msg);
        }
    }
    return found;
}

// What the ticks told the client about itself since the login packet, reading until there are
// `count` of them: "health mana" for the stats, "ping".
std::vector<std::string> tickEvents(GameClient& game, size_t count)
{
    const int64_t deadline = monotonicMillis() + SETTLE_MS;
    while (sinceLogin(game, {0xA0, 0x1E}).size() < count && monotonicMillis() < deadline && game.readFor(200)) {
    }
    std::vector<std::string> events;
    for (const ServerMessage& msg : sinceLogin(game, {0xA0, 0x1E})) {
        if (events.size() == count) break;
        events.push_back(msg.opcode == 0x1E ? "ping" : std::to_string(msg.numbers[0]) + " " + std::to_string(msg.numbers[6]));
    }
    return events;
}

class CreatureTicksOverTcp : public WorldServerTest {
protected:
    void addCharacters(const std::vector<Character>& characters)
    {
        std::string list;
        for (const Character& c : characters) {
            list += std::string("<character name=\"") + c.name + "\"/>";
            dir.write("players/" + lowerCased(c.name) + ".xml", characterFile(c));
        }
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml",
                  "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters>" + list + "</characters></account>");
    }
};

class CreatureTicksOverTcpConcurrency : public CreatureTicksOverTcp {};

}  // namespace

TEST_F(CreatureTicksOverTcp, RegenerationChangesTheStatsByTheVocationsTablesAndEveryFifthTickPings)
{
    // Health comes back by 2 and mana by 3 at each regeneration, so the two never look alike.
    startServer("healthtickmul = 2\nmanatickmul = 3\n");
    const Position TEMPLE_FLOOR(106, 104, 7);  // a protection zone
    // Vocations: 0 none, 1 sorcerer, 3 paladin, 4 knight. Each list is the ticks from the first
    // on: the first sends the stats, which nothing sent through the player before; then a stats
    // message on each tick that changed health or mana, and a ping on the 5th, 10th, 15th tick.
    struct Case {
        Character character;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        // Health every 3rd tick, mana every 6th.
        {{"Kay Plain", 4, false, Position(102, 101, 7), 100, 185, 10, 35, 600000},
         {"100 10", "102 10", "ping", "104 13", "106 13", "ping", "108 16"}},
        // Promoted: health every 2nd tick, mana every 6th still.
        {{"Kay Elite", 4, true, Position(103, 101, 7), 100, 185, 10, 35, 600000},
         {"100 10", "102 10", "104 10", "ping", "106 13", "108 13", "110 13", "ping", "112 16"}},
        // Promoted: mana every 2nd tick, health every 6th.
        {{"Sue Master", 1, true, Position(104, 101, 7), 50, 100, 20, 200, 600000},
         {"50 20", "50 23", "50 26", "ping", "52 29", "52 32", "52 35", "ping", "54 38"}},
        // Both every 4th tick; mana 1 below its maximum gains only that 1, and then nothing.
        {{"Pat Plain", 3, false, Position(105, 101, 7), 80, 90, 99, 100, 600000},
         {"80 99", "82 100", "ping", "84 100", "ping", "86 100"}},
        // No vocation, promoted or not: both every 6th tick; health 1 below its maximum gains 1.
        {{"Nia Nobody", 0, true, Position(106, 101, 7), 17, 20, 0, 10, 600000},
         {"17 0", "ping", "19 3", "ping", "20 6"}},
        // Food for three ticks: the third is the last that regenerates.
        {{"Kay Hungry", 4, false, Position(107, 101, 7), 100, 185, 10, 35, 3500},
         {"100 10", "102 10", "ping", "ping", "ping"}},
        // Nobody regenerates in a protection zone.
        {{"Kay Temple", 4, false, TEMPLE_FLOOR, 100, 185, 10, 35, 600000}, {"100 10", "ping", "ping", "ping"}},
    };
    std::vector<Character> characters;
    for (const Case& c : cases) characters.push_back(c.character);
    addCharacters(characters);

    std::vector<std::unique_ptr<GameClient>> clients;
    for (const Case& c : cases) {
        clients.push_back(enter(c.character.name, TEST_ACCOUNT, "pw"));
        EXPECT_EQ(clients.back()->ownPosition(), c.character.at) << c.character.name;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(tickEvents(*clients[i], c.events.size()), c.events) << c.character.name;
        EXPECT_FALSE(clients[i]->malformed()) << c.character.name;
    }
}

TEST_F(CreatureTicksOverTcpConcurrency, AnIdleClientIsWarnedThenKickedAndSavedThoughItAnswersEveryPing)
{
    // A minute: the warning comes as soon as the idle time is within the last minute, on the
    // first tick, and the kick on the sixtieth.
    startServer("kicktime = 1\n");
    addCharacters({{"Ida Idle", 4, false, Position(102, 101, 7), 185, 185, 35, 35, 0}});
    auto idle = enter("Ida Idle", TEST_ACCOUNT, "pw");
    idle->setTimeout(int(SETTLE_MS));

    // Pings are no activity: answering them keeps nobody in the world.
    constexpr int64_t KICK_MS = 60000;
    const int64_t giveUp = monotonicMillis() + KICK_MS + SETTLE_MS;
    int pings = 0;
    while (monotonicMillis() < giveUp && idle->waitFor(0x1E)) {
        ++pings;
        idle->send(std::string(1, '\x1E'));
    }
    ASSERT_LT(monotonicMillis(), giveUp) << "still in the world after " << pings << " pings";
    EXPECT_TRUE(idle->waitForClose());
    EXPECT_FALSE(idle->malformed());

    std::vector<std::string> afterLogin;
    for (const ServerMessage& msg : sinceLogin(*idle, {0xB4, 0x1E}))
        afterLogin.push_back(msg.opcode == 0x1E ? "ping" : std::to_string(msg.value) + " " + msg.text);
    // The warning once, before the first ping (the 5th tick); the 60th tick, which kicks, still
    // pings, so twelve pings in all.
    ASSERT_FALSE(afterLogin.empty());
    EXPECT_EQ(afterLogin.front(), "25 Warning: You have been afk for too long. You will be kicked in a minute.");
    EXPECT_EQ(std::vector<std::string>(afterLogin.begin() + 1, afterLogin.end()), std::vector<std::string>(12, "ping"));
    EXPECT_EQ(pings, 12);

    EXPECT_TRUE(server->waitForOutput("0 players online.", int(SETTLE_MS))) << server->output();
    EXPECT_EQ(playerFile("ida idle").find("lastlogin=\"0\""), std::string::npos);
}
