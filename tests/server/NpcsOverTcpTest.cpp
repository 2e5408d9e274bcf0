// The demo world's NPCs in the server process, spoken to over TCP as the game client speaks:
// where the NPC list puts them, the guide's stroll within its radius, greetings answered with
// the scripts' words, a conversation kept with one player and ended by a goodbye or by walking
// away, the trader's sales and purchases counted on both sides in the player files, a spell
// taught and a guild joined. A client's messages arrive in the order the server queued them, so
// what did not reach a client is read from a later message that did.
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "support/WorldServer.h"

namespace {

constexpr uint32_t TEST_ACCOUNT = 700;

// Where the NPC list of the demo world puts its NPCs.
const Position GUIDE_HOME(104, 105, 7);
constexpr int32_t GUIDE_RADIUS = 1;
const Position TRADER_PLACE(134, 106, 7);
constexpr uint32_t FACING_SOUTH = 2;

enum : uint16_t { GOLD = 2148, PLATINUM = 2152, CRYSTAL = 2160, BACKPACK = 1988, SWORD = 2376, TORCH = 2050 };
enum : uint8_t { STEP_EAST = 0x66 };

struct Character {
    std::string name;
    Position at;
    std::string inventory;  // the "inventory" element's children
};

std::string characterFile(const Character& c)
{
    const std::string pos = "x=\"" + std::to_string(c.at.x) + "\" y=\"" + std::to_string(c.at.y) + "\" z=\"" +
                            std::to_string(c.at.z) + "\"";
    return "<player name=\"" + c.name + "\" account=\"" + std::to_string(TEST_ACCOUNT) +
           "\" level=\"8\" exp=\"4200\" voc=\"1\"><spawn " + pos + "/><temple " + pos + "/><inventory>" + c.inventory +
           "</inventory></player>";
}

std::string gold(uint16_t count)
{
    return "<item id=\"" + std::to_string(GOLD) + "\" count=\"" + std::to_string(count) + "\"/>";
}
std::string inSlot(int slot, const std::string& items)
{
    return "<slot slotid=\"" + std::to_string(slot) + "\">" + items + "</slot>";
}
std::string backpackOf(const std::string& items)
{
    return "<item id=\"" + std::to_string(BACKPACK) + "\"><inside>" + items + "</inside></item>";
}

std::string text16(const std::string& text)
{
    return std::string{char(text.size() & 0xFF), char(text.size() >> 8)} + text;
}
std::string say(const std::string& words)
{
    return std::string{'\x96', '\x01'} + text16(words);
}
std::string sayTo(const std::string& receiver, const std::string& words)
{
    return std::string{'\x96', '\x04'} + text16(receiver) + text16(words);
}

// What a player file holds: the coins' value and the pieces of every other item id.
struct Holdings {
    uint32_t money = 0;
    std::map<uint16_t, uint32_t> pieces;
};

Holdings holdingsOf(const std::string& file)
{
    Holdings held;
    const std::regex item("<item id=\"([0-9]+)\"( count=\"([0-9]+)\")?");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), item); it != std::sregex_iterator(); ++it) {
        const uint16_t id = uint16_t(std::stoi((*it)[1]));
        const uint32_t count = (*it)[3].matched ? uint32_t(std::stoul((*it)[3])) : 1;
        const uint32_t value = id == GOLD ? 1 : id == PLATINUM ? 100 : id == CRYSTAL ? 10000 : 0;
        if (value) {
            held.money += value * count;
        } else {
            held.pieces[id] += count;
        }
    }
    return held;
}

bool withinRadius(const Position& at, const Position& home, int32_t radius)
{
    return at.z == home.z && std::abs(at.x - home.x) <= radius && std::abs(at.y - home.y) <= radius;
}

const SeenCreature* seenNamed(const ServerMessage& map, const std::string& name)
{
    for (const SeenCreature& creature : map.creatures)
        if (creature.name == name) return &creature;
    return nullptr;
}

class NpcsOverTcp : public WorldServerTest {
protected:
    void startWith(const std::vector<Character>& characters)
    {
        startServer();
        std::string account = "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters>";
        for (const Character& c : characters) {
            account += "<character name=\"" + c.name + "\"/>";
            dir.write(fileOf(c.name), characterFile(c));
        }
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml", account + "</characters></account>");
    }
    static std::string fileOf(std::string name)
    {
        for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return "players/" + name + ".xml";
    }
    std::unique_ptr<GameClient> enterAs(const std::string& name) const { return enter(name, TEST_ACCOUNT, "pw"); }
    // Waits until the client hears the speech, "<speaker>: <words>", said as a say.
    static bool hears(GameClient& client, const std::string& text)
    {
        return bool(client.waitFor(0xAA, [&](const ServerMessage& msg) { return msg.value == 1 && msg.text == text; }));
    }
    // Sends the words and waits until the client hears the answer.
    static bool answered(GameClient& client, const std::string& words, const std::string& answer)
    {
        return client.send(say(words)) && hears(client, answer);
    }
    // Waits until the server has answered everything the client asked so far: the reply to a
    // marker of its own, a private message to itself; false when it never came.
    static bool synced(GameClient& client, const std::string& self, std::string* marker = nullptr)
    {
        static int markers = 0;
        const std::string words = "marker " + std::to_string(++markers);
        if (marker) *marker = self + ": " + words;
        client.send(sayTo(self, words));
        const std::string text = self + ": " + words;
        return bool(client.waitFor(0xAA, [&](const ServerMessage& msg) { return msg.text == text; }));
    }
    // Everything the NPC said in the client's hearing so far, in the order said.
    static std::vector<std::string> transcript(GameClient& client, const std::string& self, const std::string& npc)
    {
        std::string marker;
        if (!synced(client, self, &marker)) return {"no marker"};
        std::vector<std::string> said;
        for (const ServerMessage& msg : client.received()) {
            if (msg.opcode != 0xAA) continue;
            if (msg.text == marker) break;
            if (msg.text.rfind(npc + ": ", 0) == 0) said.push_back(msg.text.substr(npc.size() + 2));
        }
        return said;
    }
    // The first message of the opcode that passes the test, among those the client got already,
    // read or not, or the next one to come.
    template <typename Test>
    static std::optional<ServerMessage> firstOf(GameClient& client, uint8_t opcode, Test&& test)
    {
        for (const ServerMessage& msg : client.received())
            if (msg.opcode == opcode && test(msg)) return msg;
        return client.waitFor(opcode, test);
    }
    static std::optional<ServerMessage> firstOf(GameClient& client, uint8_t opcode)
    {
        return firstOf(client, opcode, [](const ServerMessage&) { return true; });
    }
    // Logs out and reads the file the server wrote on the way out.
    Holdings leave(GameClient& client, const std::string& name) const
    {
        client.logout();
        EXPECT_TRUE(client.waitForClose()) << name;
        return holdingsOf(readWholeFile(dir.file(fileOf(name))));
    }
};

}  // namespace

TEST_F(NpcsOverTcp, TheListPlacesTheTraderWhereItSaysAndTheGuideStrollsWithinItsRadius)
{
    startWith({{"Tara", Position(132, 106, 7), ""}, {"Wes", Position(108, 106, 7), ""}});
    auto tara = enterAs("Tara");
    const std::optional<ServerMessage> depotView = firstOf(*tara, 0x64);
    ASSERT_TRUE(depotView);
    const SeenCreature* trader = seenNamed(*depotView, "Odalie");
    ASSERT_NE(trader, nullptr);
    EXPECT_EQ(trader->at, TRADER_PLACE);
    EXPECT_EQ(trader->direction, FACING_SOUTH);
    EXPECT_EQ(trader->id & 0xF0000000u, 0x30000000u);

    auto wes = enterAs("Wes");
    const std::optional<ServerMessage> templeView = firstOf(*wes, 0x64);
    ASSERT_TRUE(templeView);
    const SeenCreature* guide = seenNamed(*templeView, "Brannock");
    ASSERT_NE(guide, nullptr);
    Position at = guide->at;
    EXPECT_TRUE(withinRadius(at, GUIDE_HOME, GUIDE_RADIUS)) << at;
    // Each step of the guide starts where the last one ended and stays near home. It steps at
    // random, one think in ten or so: a minute is a guard against a guide that never walks.
    wes->setTimeout(60000);
    for (int step = 0; step < 4; ++step) {
        const auto moved = wes->waitFor(0x6D, [&](const ServerMessage& msg) { return msg.from == at; });
        ASSERT_TRUE(moved) << "step " << step;
        EXPECT_EQ(std::abs(moved->pos.x - at.x) + std::abs(moved->pos.y - at.y), 1) << moved->pos;
        at = moved->pos;
        EXPECT_TRUE(withinRadius(at, GUIDE_HOME, GUIDE_RADIUS)) << at;
    }
}

TEST_F(NpcsOverTcp, TheTraderKeepsToOneCustomerAndSellsAndBuysWithNothingMadeOrLost)
{
    const Character taraBefore{"Tara", Position(133, 106, 7),
                               inSlot(3, backpackOf(gold(30))) + inSlot(5, "<item id=\"2376\"/>")};
    const Character bobBefore{"Bob", Position(133, 105, 7), inSlot(3, backpackOf(gold(1)))};
    startWith({taraBefore, bobBefore});
    auto tara = enterAs("Tara");
    auto bob = enterAs("Bob");

    const std::string greetTara = "Good day, Tara! I sell torches, bread and apples and buy swords and maces. Say "
                                  "'buy torch' or 'sell sword'.";
    const std::string greetBob = "Good day, Bob! I sell torches, bread and apples and buy swords and maces. Say "
                                 "'buy torch' or 'sell sword'.";
    ASSERT_TRUE(answered(*tara, "hi", "Odalie: " + greetTara));
    ASSERT_TRUE(answered(*bob, "Hello there", "Odalie: One moment, Bob, I have a customer."));
    ASSERT_TRUE(bob->send(say("buy torch")));  // not her customer: no answer, no torch
    ASSERT_TRUE(synced(*bob, "Bob"));
    ASSERT_TRUE(answered(*tara, "buy torch", "Odalie: Here you are."));
    ASSERT_TRUE(answered(*tara, "sell sword", "Odalie: Thanks for this item!"));
    ASSERT_TRUE(answered(*tara, "sell sword", "Odalie: Sorry, you do not have that item."));
    ASSERT_TRUE(answered(*tara, "bye", "Odalie: Come back soon, Tara."));
    ASSERT_TRUE(answered(*bob, "hi", "Odalie: " + greetBob));
    ASSERT_TRUE(answered(*bob, "buy bread", "Odalie: Sorry, you do not have enough money."));
    ASSERT_TRUE(answered(*bob, "bye", "Odalie: Come back soon, Bob."));

    const std::vector<std::string> said = {greetTara,
                                           "One moment, Bob, I have a customer.",
                                           "Here you are.",
                                           "Thanks for this item!",
                                           "Sorry, you do not have that item.",
                                           "Come back soon, Tara.",
                                           greetBob,
                                           "Sorry, you do not have enough money.",
                                           "Come back soon, Bob."};
    EXPECT_EQ(transcript(*tara, "Tara", "Odalie"), said);
    EXPECT_EQ(transcript(*bob, "Bob", "Odalie"), said);

    // Tara paid 2 for the torch and got 25 for the sword; nothing else came or went.
    const Holdings taraHad = holdingsOf(characterFile(taraBefore));
    const Holdings taraHas = leave(*tara, "Tara");
    EXPECT_EQ(taraHad.money, 30u);
    EXPECT_EQ(taraHas.money, 30u - 2u + 25u);
    EXPECT_EQ(taraHad.pieces, (std::map<uint16_t, uint32_t>{{BACKPACK, 1}, {SWORD, 1}}));
    EXPECT_EQ(taraHas.pieces, (std::map<uint16_t, uint32_t>{{BACKPACK, 1}, {TORCH, 1}}));
    const Holdings bobHas = leave(*bob, "Bob");
    EXPECT_EQ(bobHas.money, 1u);
    EXPECT_EQ(bobHas.pieces, (std::map<uint16_t, uint32_t>{{BACKPACK, 1}}));
}

TEST_F(NpcsOverTcp, TheGuideTeachesASpellTakesAPlayerIntoTheGuildAndLetsGoOfOneWhoWalksAway)
{
    // Two squares east of the guide's stroll, within its four squares of talk.
    const Position start(107, 106, 7);
    startWith({{"Gil", start, inSlot(3, backpackOf(gold(60)))}});
    auto gil = enterAs("Gil");

    ASSERT_TRUE(answered(*gil, "Hi",
                         "Brannock: Welcome to the town, Gil! Ask me about the temple, the depot, the houses or the "
                         "arena. I also teach the words of light, and the Lantern Keepers take new members."));
    ASSERT_TRUE(answered(*gil, "teach", "Brannock: To use it say: lux lanterna."));
    std::vector<std::string> effects;  // the wire carries each effect plus one
    for (const ServerMessage& msg : gil->received())
        if (msg.opcode == 0x83) effects.push_back(std::to_string(msg.value) + " at " + std::to_string(msg.pos.x));
    EXPECT_EQ(effects, (std::vector<std::string>{"11 at 107", "13 at 107"}));  // the login's, then the spell's
    ASSERT_TRUE(answered(*gil, "teach", "Brannock: You already know this spell."));

    ASSERT_TRUE(answered(*gil, "join", "Brannock: Welcome to the Lantern Keepers, Gil!"));
    ASSERT_TRUE(gil->send(std::string(1, '\x97')));
    const auto channels = gil->waitFor(0xAB);
    ASSERT_TRUE(channels);
    ASSERT_FALSE(channels->numbers.empty());
    EXPECT_EQ(channels->numbers.front(), 0u);
    EXPECT_EQ(channels->names.front(), "Lantern Keepers");
    ASSERT_TRUE(answered(*gil, "join", "Brannock: You belong to a guild already, Gil."));

    // Three squares further east the guide is more than four squares away, wherever it stands
    // within its stroll: it lets Gil go.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(gil->send(std::string(1, char(STEP_EAST))));
    ASSERT_TRUE(hears(*gil, "Brannock: Lost already? Come back whenever you need me."));
    ASSERT_TRUE(firstOf(*gil, 0x6D, [](const ServerMessage& msg) { return msg.pos == Position(110, 106, 7); }));
    ASSERT_TRUE(gil->send(say("teach")));  // nobody's talking to Gil now
    const std::vector<std::string> said = transcript(*gil, "Gil", "Brannock");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Lost already? Come back whenever you need me.");

    const Holdings has = leave(*gil, "Gil");
    EXPECT_EQ(has.money, 10u);
    EXPECT_NE(readWholeFile(dir.file(fileOf("Gil"))).find("lux lanterna"), std::string::npos);
}
