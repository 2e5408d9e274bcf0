// Characters entering the world of the server process on a free loopback port, spoken to over TCP
// as the game client speaks: the login packet, what other players see of an arrival and a
// departure, every answer of the game login, the waiting list, the save when a player leaves and
// what the next login restores, and the VIP list's notices.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "ServerProcess.h"
#include "foundation/Time.h"
#include "support/TestSupport.h"
#include "support/WorldServer.h"

namespace {

const Position TEMPLE(106, 104, 7);
const Position BESIDE_TEMPLE(105, 103, 7);  // the first square of the 3x3 around it
constexpr int64_t SETTLE_MS = 30000;        // generous: a wait that runs out means it never happened

const ServerMessage* firstOf(const GameClient& client, uint8_t opcode)
{
    for (const ServerMessage& msg : client.received())
        if (msg.opcode == opcode) return &msg;
    return nullptr;
}

std::vector<const ServerMessage*> allOf(const GameClient& client, uint8_t opcode)
{
    std::vector<const ServerMessage*> found;
    for (const ServerMessage& msg : client.received())
        if (msg.opcode == opcode) found.push_back(&msg);
    return found;
}

// What others are told of an arrival or a departure goes out with the next flush, which comes
// with any request: the watcher sends pings until the message is there.
template <typename Test>
std::optional<ServerMessage> nudgeFor(GameClient& watcher, uint8_t opcode, Test&& test)
{
    watcher.setTimeout(100);
    std::optional<ServerMessage> found;
    const int64_t end = monotonicMillis() + SETTLE_MS;
    while (!found && monotonicMillis() < end && watcher.send(std::string(1, '\x1E'))) found = watcher.waitFor(opcode, test);
    watcher.setTimeout(10000);
    return found;
}

bool anyMessage(const ServerMessage&)
{
    return true;
}

bool describesACreature(const ServerMessage& msg)
{
    return !msg.creatures.empty();
}

class EnterWorld : public WorldServerTest {
protected:
    // The first message of a login answered otherwise than by the world, and that the connection
    // closed after it.
    std::optional<ServerMessage> refusal(uint32_t account, const std::string& name, const std::string& password,
                                         uint16_t version = 760) const
    {
        auto game = client();
        EXPECT_TRUE(game->login(account, name, password, version));
        EXPECT_TRUE(game->waitForClose()) << name;
        EXPECT_FALSE(game->malformed()) << name;
        if (game->received().size() != 1) return std::nullopt;
        return game->received().front();
    }
    // Until the file no longer holds the text; false when that does not happen in time.
    bool waitUntilFileLoses(const std::string& name, const std::string& text) const
    {
        const int64_t end = monotonicMillis() + SETTLE_MS;
        while (playerFile(name).find(text) != std::string::npos) {
            if (monotonicMillis() > end) return false;
            sleepMillis(20);
        }
        return true;
    }
};

class EnterWorldConcurrency : public EnterWorld {};

}  // namespace

TEST_F(EnterWorld, ACharacterGetsItsLoginPacketAndAnotherSeesItComeAndGo)
{
    startServer();
    auto knight = enter("Demo Knight");
    const ServerMessage* login = firstOf(*knight, 0x0A);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->id & 0xF0000000u, 0x10000000u);
    const ServerMessage* map = firstOf(*knight, 0x64);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->pos, TEMPLE);
    // The temple's guide may be in view too.
    std::vector<SeenCreature> players;
    for (const SeenCreature& creature : map->creatures)
        if ((creature.id & 0xF0000000u) != 0x30000000u) players.push_back(creature);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].id, login->id);
    EXPECT_EQ(players[0].name, "Demo Knight");
    const ServerMessage* stats = firstOf(*knight, 0xA0);
    ASSERT_NE(stats, nullptr);
    // Health, its maximum, (capacity), experience, level, (percent), mana, its maximum, magic level.
    EXPECT_EQ(stats->numbers[0], 185u);
    EXPECT_EQ(stats->numbers[1], 185u);
    EXPECT_EQ(stats->numbers[3], 4200u);
    EXPECT_EQ(stats->numbers[4], 8u);
    EXPECT_EQ(stats->numbers[6], 35u);
    EXPECT_EQ(stats->numbers[7], 35u);
    EXPECT_EQ(stats->numbers[8], 1u);
    const ServerMessage* skills = firstOf(*knight, 0xA1);
    ASSERT_NE(skills, nullptr);
    const uint32_t levels[] = {12, 15, 20, 15, 12, 18, 10};
    for (size_t skill = 0; skill < 7; ++skill) EXPECT_EQ(skills->numbers[2 * skill], levels[skill]) << skill;
    std::vector<uint32_t> filled, empty;
    for (const ServerMessage& msg : knight->received()) {
        if (msg.opcode == 0x78) filled.push_back(msg.value);
        if (msg.opcode == 0x79) empty.push_back(msg.value);
    }
    EXPECT_EQ(filled, (std::vector<uint32_t>{1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(empty, (std::vector<uint32_t>{2, 9, 10}));
    const std::vector<const ServerMessage*> texts = allOf(*knight, 0xB4);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->value, 20u);
    EXPECT_EQ(texts[0]->text, "Welcome to the demo world.");
    EXPECT_EQ(texts[1]->value, 20u);
    EXPECT_EQ(texts[1]->text, "It is your first visit.");

    // Both characters keep the temple as their place: the second stands beside the first.
    auto sorcerer = enter("Demo Sorcerer");
    EXPECT_EQ(sorcerer->ownPosition(), BESIDE_TEMPLE);
    const uint32_t sorcererId = sorcerer->ownId();
    const std::optional<ServerMessage> arrival = nudgeFor(*knight, 0x6A, describesACreature);
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->pos, BESIDE_TEMPLE);
    EXPECT_EQ(arrival->creatures[0].id, sorcererId);
    EXPECT_EQ(arrival->creatures[0].name, "Demo Sorcerer");

    ASSERT_TRUE(sorcerer->logout());
    EXPECT_TRUE(sorcerer->waitForClose());
    const std::optional<ServerMessage> departure = knight->waitFor(0x6C);
    ASSERT_TRUE(departure);
    EXPECT_EQ(departure->pos, BESIDE_TEMPLE);
    EXPECT_EQ(departure->value, 1u);  // behind the ground
    EXPECT_NE(server->output().find("2 players online.\n1 players online.\n"), std::string::npos);
}

TEST_F(EnterWorld, EveryGameLoginRefusalHasItsTextAndTheConnectionCloses)
{
    startServer();
    dir.write("accounts/500.xml", "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters>"
                                  "<character name=\"Banned Bob\"/><character name=\"Lost Lee\"/>"
                                  "</characters></account>");
    dir.write("players/banned bob.xml", "<player name=\"Banned Bob\" account=\"500\" banned=\"1\">"
                                        "<spawn x=\"106\" y=\"104\" z=\"7\"/><temple x=\"106\" y=\"104\" z=\"7\"/>"
                                        "</player>");
    // Where the map has no square, at home as well.
    dir.write("players/lost lee.xml", "<player name=\"Lost Lee\" account=\"500\">"
                                      "<spawn x=\"5\" y=\"5\" z=\"7\"/><temple x=\"5\" y=\"5\" z=\"7\"/></player>");
    struct Case {
        const char* what;
        uint32_t account;
        const char* name;
        const char* password;
        uint16_t version;
        uint8_t opcode;
        const char* text;
        uint32_t finalByte;
    };
    const Case cases[] = {
        {"older client", DEMO_ACCOUNT, "Demo Knight", "demo", 759, 0x14, "Only clients with protocol 7.6 allowed!", 0},
        {"banned character", 500, "Banned Bob", "pw", 760, 0x14, "Your character has been banished!", 0},
        {"no square anywhere", 500, "Lost Lee", "pw", 760, 0x16, "Wrong temple position!", 30},
    };
    for (const Case& c : cases) {
        const std::optional<ServerMessage> reply = refusal(c.account, c.name, c.password, c.version);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->opcode, c.opcode) << c.what;
        EXPECT_EQ(reply->text, c.text) << c.what;
        EXPECT_EQ(reply->value, c.finalByte) << c.what;
    }
    EXPECT_NE(server->output().find("reject player... wrong temple position\n"), std::string::npos);

    // Nothing at all for a wrong password, a character the account does not list or no account,
    // and only after the login's pause of a second.
    struct Silent {
        uint32_t account;
        const char* name;
        const char* password;
    };
    const Silent silent[] = {{DEMO_ACCOUNT, "Demo Knight", "Demo"},
                             {DEMO_ACCOUNT, "Banned Bob", "demo"},
                             {999, "Demo Knight", "demo"}};
    for (const Silent& c : silent) {
        auto game = client();
        const int64_t start = monotonicMillis();
        ASSERT_TRUE(game->login(c.account, c.name, c.password));
        EXPECT_TRUE(game->waitForClose()) << c.name;
        EXPECT_GE(monotonicMillis() - start, 1000) << c.name;
        EXPECT_TRUE(game->received().empty()) << c.name;
    }

    auto knight = enter("Demo Knight");
    const std::optional<ServerMessage> twice = refusal(DEMO_ACCOUNT, "Demo Knight", "demo");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->opcode, 0x14);
    EXPECT_EQ(twice->text, "You are already logged in.");
    EXPECT_NE(server->output().find("reject player... (already logged in)\n"), std::string::npos);
}

TEST_F(EnterWorld, AFullWorldPutsPlainPlayersOnTheWaitingList)
{
    startServer("maxplayers = \"1\"\nfreepremmy = \"no\"\n");
    auto knight = enter("Demo Knight");
    const std::optional<ServerMessage> reply = refusal(DEMO_ACCOUNT, "Demo Sorcerer", "demo");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->opcode, 0x16);
    EXPECT_EQ(reply->text, "Too many Players online.\nOnly premium players are allowed to enter.\n\n"
                           "You are at place 1 on the waiting list.");
    EXPECT_EQ(reply->value, 30u);
    EXPECT_NE(server->output().find("reject player... place in queue: 1\n"), std::string::npos);
    EXPECT_NE(LoginClient(port).xmlStatus().find("<players online=\"1\" max=\"1\" peak=\"1\" waiting=\"1\"/>"),
              std::string::npos);
}

TEST_F(EnterWorld, WithoutAPlayerLimitNobodyWaits)
{
    startServer("maxplayers = nil\nfreepremmy = \"no\"\n");
    auto knight = enter("Demo Knight");
    auto sorcerer = enter("Demo Sorcerer");
    EXPECT_EQ(sorcerer->ownPosition(), BESIDE_TEMPLE);
}

TEST_F(EnterWorld, WithClonesAllowedACharacterIsInTheWorldTwice)
{
    startServer("allowclones = 1\n");
    auto first = enter("Demo Knight");
    auto second = enter("Demo Knight");
    EXPECT_NE(first->ownId(), second->ownId());
    EXPECT_EQ(second->ownPosition(), Position(105, 103, 7));
    EXPECT_TRUE(nudgeFor(*first, 0x6A, describesACreature));
}

TEST_F(EnterWorldConcurrency, LeavingSavesThePlayerAndTheNextLoginRestoresWhereItStoodWhatItCarriesAndItsSkills)
{
    startServer();
    auto knight = enter("Demo Knight");
    auto sorcerer = enter("Demo Sorcerer");
    ASSERT_EQ(sorcerer->ownPosition(), BESIDE_TEMPLE);
    const auto carried = [](const GameClient& game) {
        std::vector<std::vector<uint16_t>> slots;
        for (const ServerMessage* msg : allOf(game, 0x78)) slots.push_back(msg->items);
        return slots;
    };
    const std::vector<std::vector<uint16_t>> knightItems = carried(*knight);
    const std::vector<uint32_t> knightSkills = firstOf(*knight, 0xA1)->numbers;
    const std::vector<std::vector<uint16_t>> sorcererItems = carried(*sorcerer);
    const std::vector<uint32_t> sorcererSkills = firstOf(*sorcerer, 0xA1)->numbers;

    // A client that drops leaves the world at once (no fight holds it) and is saved.
    knight->drop();
    const std::optional<ServerMessage> gone = nudgeFor(*sorcerer, 0x6C, anyMessage);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->pos, TEMPLE);
    EXPECT_TRUE(waitUntilFileLoses("demo knight", "lastlogin=\"0\""));

    ASSERT_TRUE(sorcerer->logout());
    EXPECT_TRUE(sorcerer->waitForClose());
    const std::string saved = playerFile("demo sorcerer");
    EXPECT_NE(saved.find("<spawn x=\"105\" y=\"103\" z=\"7\"/>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("lastlogin=\"0\""), std::string::npos) << saved;

    // The sorcerer comes back where it stood, the knight to its own square; both with what they had.
    auto sorcererAgain = enter("Demo Sorcerer");
    EXPECT_EQ(sorcererAgain->ownPosition(), BESIDE_TEMPLE);
    EXPECT_EQ(carried(*sorcererAgain), sorcererItems);
    EXPECT_EQ(firstOf(*sorcererAgain, 0xA1)->numbers, sorcererSkills);
    EXPECT_EQ(firstOf(*sorcererAgain, 0xA0)->numbers[6], 230u);  // mana
    auto knightAgain = enter("Demo Knight");
    EXPECT_EQ(knightAgain->ownPosition(), TEMPLE);
    EXPECT_EQ(carried(*knightAgain), knightItems);
    EXPECT_EQ(firstOf(*knightAgain, 0xA1)->numbers, knightSkills);
    for (const GameClient* game : {sorcererAgain.get(), knightAgain.get()}) {
        const std::vector<const ServerMessage*> texts = allOf(*game, 0xB4);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back()->text.rfind("Your last visit was on ", 0), 0u) << texts.back()->text;
        EXPECT_EQ(texts.back()->text.back(), '.');
    }
}

TEST_F(EnterWorld, APlayerOnAVipListIsAnnouncedOnLoginAndLogout)
{
    startServer();
    dir.write("vip/123456.xml", "<vips><vip name=\"Demo Sorcerer\"/></vips>");
    auto knight = enter("Demo Knight");
    const ServerMessage* entry = firstOf(*knight, 0xD2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, 1u);
    EXPECT_EQ(entry->text, "Demo Sorcerer");
    EXPECT_EQ(entry->value, 2u);  // offline

    auto sorcerer = enter("Demo Sorcerer");
    const std::optional<ServerMessage> in = nudgeFor(*knight, 0xD3, anyMessage);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->id, 1u);
    const ServerMessage* own = firstOf(*sorcerer, 0xD2);  // the account's list names the sorcerer itself
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->value, 1u);

    ASSERT_TRUE(sorcerer->logout());
    const std::optional<ServerMessage> out = knight->waitFor(0xD4);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->id, 1u);
}
