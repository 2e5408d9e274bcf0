// Skulls of player combat in a server process, seen over TCP as the game client sees them: the
// white skull of an attack on an unmarked player sent to every spectator and in the creature
// records of a player who comes later; unjustified kills with their warning, the red skull and
// the ban at the configured limits; a skull whose time runs out on the think tick; and the hits
// that mark nobody (party members, a target with a skull, a privileged attacker, an attacker
// marked already).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "support/CharacterServer.h"

namespace {

// Quick blows after the first, which comes 2 s after the request.
const char* const FIGHT_CONFIG = "speed = {0.5, 0.5, 0.5, 0.5, 0.5}\n";

enum : uint8_t { ATTACK = 0xA1, PARTY_INVITE = 0xA3, PARTY_JOIN = 0xA4 };
enum : uint8_t {
    LOGIN_REFUSED = 0x14, MAP = 0x64, ADD_THING = 0x6A, REMOVE_THING = 0x6C, ANIMATED_TEXT = 0x84, SKULL = 0x90,
    SHIELD = 0x91, TEXT = 0xB4,
};
constexpr uint32_t NO_SKULL = 0, WHITE_SKULL = 3, RED_SKULL = 4;
constexpr uint32_t WARNING_TEXT = 18;
constexpr uint8_t PLAYER_BLOOD_COLOR = 180;

std::string withId(uint8_t opcode, uint32_t creatureId)
{
    return std::string(1, char(opcode)) + wireU32(creatureId);
}

auto skullOf(uint32_t creatureId, uint32_t skull)
{
    return [creatureId, skull](const ServerMessage& msg) { return msg.id == creatureId && msg.value == skull; };
}

// A blow's number over the square.
auto numberAt(const Position& at)
{
    return [at](const ServerMessage& msg) { return msg.pos == at && msg.value == PLAYER_BLOOD_COLOR; };
}

// The record of the creature in a message's creatures, null when it holds none.
const SeenCreature* recordOf(const ServerMessage& msg, uint32_t creatureId)
{
    for (const SeenCreature& seen : msg.creatures)
        if (seen.id == creatureId) return &seen;
    return nullptr;
}

// The first message of the opcode the client got, null when none came.
const ServerMessage* firstOf(const GameClient& client, uint8_t opcode)
{
    for (const ServerMessage& msg : client.received())
        if (msg.opcode == opcode) return &msg;
    return nullptr;
}

// The skulls of the creature the client was sent, in order.
std::vector<uint32_t> skullsSent(const GameClient& client, uint32_t creatureId)
{
    std::vector<uint32_t> skulls;
    for (const ServerMessage& msg : client.received())
        if (msg.opcode == SKULL && msg.id == creatureId) skulls.push_back(msg.value);
    return skulls;
}

class SkullsOverTcp : public CharacterServerTest {
protected:
    void start(const std::vector<Character>& characters, const std::string& extraConfig = "")
    {
        CharacterServerTest::start(characters, std::string(FIGHT_CONFIG) + extraConfig);
    }
};

class SkullsOverTcpConcurrency : public SkullsOverTcp {};

}  // namespace

TEST_F(SkullsOverTcp, AnAttackOnAnUnmarkedPlayerGivesTheAttackerAWhiteSkullThatEverySpectatorSees)
{
    start({{"Ann", Position(122, 108, 7)}, {"Bob", Position(123, 108, 7)}, {"Cid", Position(125, 109, 7)},
           {"Dan", Position(124, 109, 7)}});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    auto cid = enterAs("Cid");
    const uint32_t annId = ann->ownId();
    ASSERT_TRUE(ann->send(withId(ATTACK, bob->ownId())));

    // The first blow that hurts marks Ann, for the attacker, the target and the bystander alike.
    for (GameClient* client : {ann.get(), bob.get(), cid.get()})
        EXPECT_TRUE(client->waitFor(SKULL, skullOf(annId, WHITE_SKULL))) << server->output();

    // A player who comes now sees the skull in Ann's record, and none in Bob's.
    auto dan = enterAs("Dan");
    const ServerMessage* map = firstOf(*dan, MAP);
    ASSERT_TRUE(map);
    const SeenCreature* annSeen = recordOf(*map, annId);
    const SeenCreature* bobSeen = recordOf(*map, bob->ownId());
    ASSERT_TRUE(annSeen && bobSeen);
    EXPECT_EQ(annSeen->skull, WHITE_SKULL);
    EXPECT_EQ(bobSeen->skull, NO_SKULL);
    // Hitting on while marked marks Ann no further: one skull message each, however many blows.
    ASSERT_TRUE(bob->waitFor(ANIMATED_TEXT, numberAt(Position(123, 108, 7))));
    ASSERT_TRUE(bob->waitFor(ANIMATED_TEXT, numberAt(Position(123, 108, 7))));
    EXPECT_EQ(skullsSent(*bob, annId), std::vector<uint32_t>{WHITE_SKULL});
}

TEST_F(SkullsOverTcpConcurrency, UnjustifiedKillsWarnTheKillerAndBringTheRedSkullAndThenTheBan)
{
    // Each victim has one hit point; the second unjustified kill gives the red skull, the third a ban.
    const Position annAt(122, 108, 7);
    start({{"Ann", annAt}, {"Bob", Position(123, 108, 7), 20, 98800, 1, 200},
           {"Cid", Position(121, 108, 7), 20, 98800, 1, 200}, {"Dan", Position(122, 109, 7), 20, 98800, 1, 200},
           {"Eve", Position(125, 109, 7)}},
          "redunjust = 2\nbanunjust = 3\n");
    auto ann = enterAs("Ann");
    auto eve = enterAs("Eve");
    const uint32_t annId = ann->ownId();
    struct Kill {
        const char* victim;
        uint32_t skull;  // Ann's afterwards, as Eve sees it; 0 for none sent
    };
    const Kill kills[] = {{"Bob", WHITE_SKULL}, {"Cid", RED_SKULL}, {"Dan", NO_SKULL}};
    for (const Kill& kill : kills) {
        auto victim = enterAs(kill.victim);
        ASSERT_TRUE(ann->send(withId(ATTACK, victim->ownId())));
        const std::string warning = std::string("Warning! The murder of ") + kill.victim + " was not justified!";
        EXPECT_TRUE(ann->waitFor(TEXT, [&](const ServerMessage& msg) {
            return msg.value == WARNING_TEXT && msg.text == warning;
        })) << kill.victim << "\n" << server->output();
        if (kill.skull != NO_SKULL) {
            EXPECT_TRUE(eve->waitFor(SKULL, skullOf(annId, kill.skull))) << kill.victim;
        }
    }

    // The ban: Ann's think tick logs her out, her skull as it was, and she may not come back.
    EXPECT_TRUE(eve->waitFor(REMOVE_THING, [&](const ServerMessage& msg) { return msg.pos == annAt; }));
    EXPECT_TRUE(ann->waitForClose());
    EXPECT_EQ(skullsSent(*eve, annId), (std::vector<uint32_t>{WHITE_SKULL, RED_SKULL}));
    const std::string file = playerFile("ann");
    EXPECT_NE(file.find("banned=\"1\""), std::string::npos) << file;
    EXPECT_NE(file.find("<skull type=\"4\" kills=\"3\""), std::string::npos) << file;
    auto again = client();
    ASSERT_TRUE(again->login(TEST_ACCOUNT, "Ann", "pw"));
    const std::optional<ServerMessage> refused = again->waitFor(LOGIN_REFUSED, [](const ServerMessage&) { return true; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, "Your character has been banished!");
}

TEST_F(SkullsOverTcpConcurrency, ASkullWhoseTimeRunsOutGoesOnTheThinkTickForEverySpectator)
{
    Character ann{"Ann", Position(122, 108, 7)};
    ann.skull = WHITE_SKULL;
    ann.skullTicks = 2500;  // gone on the third think
    start({{"Bob", Position(124, 108, 7)}, ann});
    auto bob = enterAs("Bob");
    auto annClient = enterAs("Ann");
    const uint32_t annId = annClient->ownId();
    const std::optional<ServerMessage> appear = bob->waitFor(ADD_THING, [](const ServerMessage& msg) {
        return !msg.creatures.empty() && msg.creatures.front().name == "Ann";
    });
    ASSERT_TRUE(appear);
    EXPECT_EQ(appear->creatures.front().skull, WHITE_SKULL);
    const ServerMessage* ownMap = firstOf(*annClient, MAP);
    ASSERT_TRUE(ownMap);
    ASSERT_TRUE(recordOf(*ownMap, annId));
    EXPECT_EQ(recordOf(*ownMap, annId)->skull, WHITE_SKULL);

    for (GameClient* client : {bob.get(), annClient.get()})
        EXPECT_TRUE(client->waitFor(SKULL, skullOf(annId, NO_SKULL))) << server->output();
    ASSERT_TRUE(annClient->logout());
    ASSERT_TRUE(annClient->waitForClose());
    EXPECT_NE(playerFile("ann").find("<skull type=\"0\" kills=\"0\" ticks=\"0\""), std::string::npos);
}

TEST_F(SkullsOverTcp, HitsBetweenPartyMembersOnAMarkedPlayerOrByAPrivilegedOneMarkNobody)
{
    Character marked{"Dan", Position(126, 108, 7)};
    marked.skull = WHITE_SKULL;
    Character privileged{"Eve", Position(128, 108, 7)};
    privileged.access = 3;
    Character victim{"Fay", Position(129, 108, 7)};
    victim.health = 1;
    Character alreadyMarked{"Gus", Position(131, 108, 7)};
    alreadyMarked.skull = WHITE_SKULL;
    start({{"Ann", Position(122, 108, 7)}, {"Bob", Position(123, 108, 7)}, {"Cid", Position(125, 108, 7)}, marked,
           privileged, victim, alreadyMarked, {"Hal", Position(132, 108, 7)}});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    ASSERT_TRUE(ann->send(withId(PARTY_INVITE, bob->ownId())));
    ASSERT_TRUE(bob->waitFor(SHIELD, [&](const ServerMessage& msg) { return msg.id == ann->ownId() && msg.value == 1; }));
    ASSERT_TRUE(bob->send(withId(PARTY_JOIN, ann->ownId())));
    ASSERT_TRUE(ann->waitFor(TEXT, [](const ServerMessage& msg) { return msg.text == "Bob has joined the party."; }));

    struct Pair {
        const char* what;
        GameClient* attacker;
        GameClient* target;
        Position targetAt;
        bool killed;  // the blow kills: wait for the target to go rather than for a number
    };
    auto cid = enterAs("Cid");
    auto dan = enterAs("Dan");
    auto eve = enterAs("Eve");
    auto fay = enterAs("Fay");
    auto gus = enterAs("Gus");
    auto hal = enterAs("Hal");
    const Pair pairs[] = {
        {"a member of the attacker's party", ann.get(), bob.get(), Position(123, 108, 7), false},
        {"a target with a skull", cid.get(), dan.get(), Position(126, 108, 7), false},
        {"a privileged attacker", eve.get(), fay.get(), Position(129, 108, 7), true},
        {"an attacker marked already", gus.get(), hal.get(), Position(132, 108, 7), false},
    };
    for (const Pair& pair : pairs) ASSERT_TRUE(pair.attacker->send(withId(ATTACK, pair.target->ownId())));
    for (const Pair& pair : pairs) {
        // The skull a hit gives comes with the hit's number, in the same frame.
        if (pair.killed) {
            EXPECT_TRUE(pair.attacker->waitFor(REMOVE_THING, [&](const ServerMessage& msg) {
                return msg.pos == pair.targetAt;
            })) << pair.what;
        } else {
            EXPECT_TRUE(pair.attacker->waitFor(ANIMATED_TEXT, numberAt(pair.targetAt))) << pair.what << "\n"
                                                                                       << server->output();
        }
        const uint32_t attackerId = pair.attacker->ownId();
        for (GameClient* seeing : {pair.attacker, pair.target}) {
            for (const uint32_t skull : skullsSent(*seeing, attackerId))
                EXPECT_NE(skull, WHITE_SKULL) << pair.what;
        }
        for (const ServerMessage& msg : pair.attacker->received())
            EXPECT_NE(msg.value == WARNING_TEXT && msg.opcode == TEXT, true) << pair.what << ": " << msg.text;
    }
}
