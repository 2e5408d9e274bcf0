// Fights between two players of the server process, spoken to over TCP as the game client speaks:
// the attack request and the blows of the attack tick with the number, effect and health bar
// both clients see and the target's stats and loss text; every refusal with its text; a death
// with its texts and corpse, the dead player back at its temple with its losses and its death
// in its file; the fight lock on logout and protection zones, and its end; a fighting client
// that drops, waits in the world and is taken over by its next login.
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "support/CharacterServer.h"

namespace {

// On the sand street south of the temple: the temple's exit (a protection zone) is at 106 107
// and 107 107; the temple itself is 103 to 110, 103 to 106.
const Position TEMPLE = TOWN_TEMPLE;
const Position TEMPLE_EXIT(106, 107, 7);
const Position ANN_HOME(106, 108, 7);
const Position BOB_HOME(107, 108, 7);
// Quick blows after the first, which comes 2 s after the request; the lock as the case wants it.
const char* const FIGHT_CONFIG = "speed = {0.5, 0.5, 0.5, 0.5, 0.5}\n";

enum : uint8_t { LOGOUT = 0x14, STEP_NORTH = 0x65, STEP_EAST = 0x66, ATTACK = 0xA1, CANCEL_MOVE = 0xBE };
enum : uint8_t {
    ADD_THING = 0x6A, REMOVE_THING = 0x6C, CREATURE_MOVE = 0x6D, MAGIC_EFFECT = 0x83, ANIMATED_TEXT = 0x84,
    CREATURE_HEALTH = 0x8C, STATS = 0xA0, ICONS = 0xA2, CANCEL_ATTACK = 0xA3, TEXT = 0xB4, CANCEL_WALK = 0xB5,
    PING = 0x1E,
};
constexpr uint16_t CORPSE_MALE = 3058;  // the demo items' client ids equal their server ids
constexpr uint8_t PLAYER_BLOOD_COLOR = 180;
constexpr uint32_t WIRE_PUFF = 3;  // magic effect 2; the wire counts effects from 1

std::string attack(uint32_t creatureId)
{
    return std::string(1, char(ATTACK)) + wireU32(creatureId);
}

bool isText(const ServerMessage& msg, uint32_t messageClass, const std::string& text)
{
    return msg.value == messageClass && msg.text == text;
}

// A blow's number over the square, in the player's blood colour.
auto numberAt(const Position& at)
{
    return [at](const ServerMessage& msg) { return msg.pos == at && msg.value == PLAYER_BLOOD_COLOR; };
}

// A blow landed on the square: its number, or the puff of a miss.
auto blowAt(const Position& at)
{
    return [at](const ServerMessage& msg) {
        return msg.pos == at && ((msg.opcode == ANIMATED_TEXT && msg.value == PLAYER_BLOOD_COLOR) ||
                                 (msg.opcode == MAGIC_EFFECT && msg.value == WIRE_PUFF));
    };
}

// The first message of the opcode the client got, null when none came.
const ServerMessage* firstOf(const GameClient& client, uint8_t opcode)
{
    for (const ServerMessage& msg : client.received())
        if (msg.opcode == opcode) return &msg;
    return nullptr;
}

class CombatOverTcp : public CharacterServerTest {
protected:
    void start(const std::vector<Character>& characters, const std::string& extraConfig = "")
    {
        CharacterServerTest::start(characters, std::string(FIGHT_CONFIG) + extraConfig);
    }
};

class CombatOverTcpConcurrency : public CombatOverTcp {};

}  // namespace

TEST_F(CombatOverTcp, BlowsLandOnTheAttackTickAndBothClientsSeeTheNumberEffectAndHealth)
{
    start({{"Ann", ANN_HOME}, {"Bob", BOB_HOME}});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    ASSERT_TRUE(ann->send(attack(bob->ownId())));

    // The first blow that does damage: its number over Bob for both, then the effect and the bar.
    const std::optional<ServerMessage> number = ann->waitFor(ANIMATED_TEXT, numberAt(BOB_HOME));
    ASSERT_TRUE(number) << server->output();
    const int32_t damage = std::stoi(number->text);
    ASSERT_GT(damage, 0);
    const auto sameNumber = [&](const ServerMessage& msg) { return numberAt(BOB_HOME)(msg) && msg.text == number->text; };
    ASSERT_TRUE(bob->waitFor(ANIMATED_TEXT, sameNumber));
    for (GameClient* client : {ann.get(), bob.get()}) {
        const std::optional<ServerMessage> effect =
            client->waitFor(MAGIC_EFFECT, [](const ServerMessage& msg) { return msg.pos == BOB_HOME; });
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->value, 1u) << "the blood effect of a player, on the wire one more than its number";
        const std::optional<ServerMessage> bar =
            client->waitFor(CREATURE_HEALTH, [&](const ServerMessage& msg) { return msg.id == bob->ownId(); });
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->value, uint32_t((1000 - damage) * 100 / 1000));
    }
    // Bob alone is told what it lost, after its stats, which the hit sent before it was shown.
    const std::string loss = damage == 1 ? "You lose 1 hitpoint due to an attack by Ann."
                                         : "You lose " + std::to_string(damage) + " hitpoints due to an attack by Ann.";
    EXPECT_TRUE(bob->waitFor(TEXT, [&](const ServerMessage& msg) { return isText(msg, 20, loss); }));
    bool statsSent = false;
    for (const ServerMessage& msg : bob->received())
        if (msg.opcode == STATS && msg.numbers[0] == uint32_t(1000 - damage) && msg.numbers[1] == 1000) statsSent = true;
    EXPECT_TRUE(statsSent);
    for (const ServerMessage& msg : ann->received())
        EXPECT_FALSE(msg.opcode == TEXT && msg.text.rfind("You lose", 0) == 0) << msg.text;
}

TEST_F(CombatOverTcp, EveryRefusedAttackIsToldWithItsTextAndStopsTheClientsAttack)
{
    struct Case {
        const char* what;
        Position attacker, target;
        bool attackSelf;
        const char* text;  // null: no text at all
    };
    const Case cases[] = {
        {"from the temple", Position(106, 106, 7), Position(106, 108, 7), false,
         "You may not attack a person in a protection zone."},
        {"into the temple", Position(106, 108, 7), Position(106, 107, 7), false,
         "You may not attack a person in a protection zone."},
        {"oneself", Position(106, 108, 7), Position(110, 108, 7), true, nullptr},
    };
    std::vector<Character> characters;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Side by side on other squares each: the cases run one after the other on one server.
        characters.push_back({"Atta" + std::string(1, char('a' + i)), cases[i].attacker});
        characters.push_back({"Targ" + std::string(1, char('a' + i)), cases[i].target});
    }
    start(characters);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto attacker = enterAs(characters[2 * i].name);
        auto target = enterAs(characters[2 * i + 1].name);
        ASSERT_TRUE(attacker->send(attack(c.attackSelf ? attacker->ownId() : target->ownId())));
        // The text, when there is one, comes first, then the client is told to stop attacking.
        if (c.text) {
            EXPECT_TRUE(attacker->waitFor(TEXT, [&](const ServerMessage& msg) { return isText(msg, 23, c.text); }))
                << c.what;
        }
        ASSERT_TRUE(attacker->waitFor(CANCEL_ATTACK, [](const ServerMessage&) { return true; })) << c.what;
        // The logout proves the order: whatever the refusal said came before it, and nothing struck.
        ASSERT_TRUE(attacker->logout());
        ASSERT_TRUE(attacker->waitForClose()) << c.what;
        std::vector<std::string> texts;
        for (const ServerMessage& msg : attacker->received())
            if (msg.opcode == TEXT && msg.value == 23) texts.push_back(msg.text);
        EXPECT_EQ(texts, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{}) << c.what;
        for (const ServerMessage& msg : target->received()) EXPECT_NE(msg.opcode, ANIMATED_TEXT) << c.what;
        target->logout();
        target->waitForClose();
    }
}

TEST_F(CombatOverTcp, ATargetThatWalksOutOfSightIsLostAndOneOutOfReachIsNotStruck)
{
    // Bob stands seven squares east: in sight, out of reach of Ann's fists.
    start({{"Ann", ANN_HOME}, {"Bob", Position(113, 108, 7)}});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    ASSERT_TRUE(ann->send(attack(bob->ownId())));
    // Two attack ticks come and go with the fight lock only: no blow, no text.
    ASSERT_TRUE(ann->waitFor(ICONS, [](const ServerMessage& msg) { return (msg.value & 0x80) != 0; }));
    ASSERT_TRUE(bob->send(std::string(1, char(STEP_EAST))));
    const std::optional<ServerMessage> lost = ann->waitFor(TEXT, [](const ServerMessage& msg) { return msg.value == 23; });
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->text, "Target lost.");
    EXPECT_TRUE(ann->waitFor(CANCEL_ATTACK, [](const ServerMessage&) { return true; }));
    for (const ServerMessage& msg : bob->received()) {
        EXPECT_NE(msg.opcode, ANIMATED_TEXT);
        EXPECT_FALSE(msg.opcode == MAGIC_EFFECT && msg.value == WIRE_PUFF && msg.pos == Position(113, 108, 7));
    }
}

TEST_F(CombatOverTcp, AWorldWithoutPlayerCombatRefusesTheAttack)
{
    start({{"Ann", ANN_HOME}, {"Bob", BOB_HOME}}, "worldtype = \"no-pvp\"\n");
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    ASSERT_TRUE(ann->send(attack(bob->ownId())));
    EXPECT_TRUE(ann->waitFor(TEXT, [](const ServerMessage& msg) { return isText(msg, 23, "You may not attack this player."); }));
    EXPECT_TRUE(ann->waitFor(CANCEL_ATTACK, [](const ServerMessage&) { return true; }));
}

TEST_F(CombatOverTcp, AKilledPlayerLeavesACorpseAndComesBackAtTheTempleWithItsLosses)
{
    // Bob has one hit point left and stands at the threshold of level 10 (9230 experience).
    start({{"Ann", ANN_HOME}, {"Bob", BOB_HOME, 10, 9230, 1, 200}});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    const uint32_t bobId = bob->ownId();
    ASSERT_TRUE(ann->send(attack(bobId)));

    // Bob's texts, in order: the level lost, the hit point, the death.
    const std::vector<std::pair<uint32_t, std::string>> told = {
        {19, "You were downgraded from level 10 to level 9."},
        {20, "You lose 1 hitpoint due to an attack by Ann."},
        {19, "You are dead."},
    };
    for (const auto& [messageClass, text] : told) {
        EXPECT_TRUE(bob->waitFor(TEXT, [&](const ServerMessage& msg) { return isText(msg, messageClass, text); }))
            << text << "\n" << server->output();
    }
    // Ann sees Bob go and his corpse come where he fell.
    EXPECT_TRUE(ann->waitFor(REMOVE_THING, [](const ServerMessage& msg) { return msg.pos == BOB_HOME; }));
    const std::optional<ServerMessage> corpse = ann->waitFor(ADD_THING, [](const ServerMessage& msg) {
        return msg.pos == BOB_HOME && !msg.items.empty() && msg.items.front() == CORPSE_MALE;
    });
    EXPECT_TRUE(corpse);

    // Saved on the way out: the death with its killer and level, the losses taken.
    const std::string file = playerFile("bob");
    EXPECT_NE(file.find("<death name=\"Ann\" level=\"10\""), std::string::npos) << file;
    EXPECT_NE(file.find("exp=\"8584\""), std::string::npos) << file;  // 9230 less 7 %
    EXPECT_NE(file.find("voc=\"4\" level=\"9\""), std::string::npos) << file;

    // Back at the temple: level 9, a knight's 15 hit points fewer, and full health.
    ASSERT_TRUE(bob->logout());
    ASSERT_TRUE(bob->waitForClose());
    auto again = enterAs("Bob");
    EXPECT_EQ(again->ownPosition(), TEMPLE);
    const ServerMessage* stats = firstOf(*again, STATS);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->numbers[0], 185u);
    EXPECT_EQ(stats->numbers[1], 185u);
    EXPECT_EQ(stats->numbers[3], 8584u);
    EXPECT_EQ(stats->numbers[4], 9u);
}

TEST_F(CombatOverTcpConcurrency, AFightLocksTheLogoutAndTheProtectionZoneUntilItsTimeRunsOut)
{
    // Bob's skull leaves Ann unmarked by her hits, so only "pzlocked" holds her.
    Character bobWithSkull{"Bob", BOB_HOME};
    bobWithSkull.skull = 3;
    start({{"Ann", ANN_HOME}, bobWithSkull}, "pzlocked = 3000\n");
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    ASSERT_TRUE(ann->send(attack(bob->ownId())));
    ASSERT_TRUE(ann->waitForAny(blowAt(BOB_HOME))) << server->output();

    // While the blows go on the lock is renewed with each: no logout, no temple.
    ASSERT_TRUE(ann->send(std::string(1, char(LOGOUT))));
    EXPECT_TRUE(ann->waitFor(TEXT, [](const ServerMessage& msg) {
        return isText(msg, 23, "You may not logout during or immediately after a fight!");
    }));
    ASSERT_TRUE(ann->send(std::string(1, char(STEP_NORTH))));
    EXPECT_TRUE(ann->waitFor(TEXT, [](const ServerMessage& msg) {
        return isText(msg, 23, "You can not enter a protection zone after attacking another player.");
    }));
    EXPECT_TRUE(ann->waitFor(CANCEL_WALK, [](const ServerMessage&) { return true; }));

    // Stopped, the lock runs out: the think tick that ends it sends the icons; each one before it
    // still refuses the step.
    ASSERT_TRUE(ann->send(std::string(1, char(CANCEL_MOVE))));
    bool entered = false;
    for (int tick = 0; tick < 10 && !entered; ++tick) {
        ASSERT_TRUE(ann->waitFor(ICONS, [](const ServerMessage&) { return true; }));
        ASSERT_TRUE(ann->send(std::string(1, char(STEP_NORTH))));
        const std::optional<ServerMessage> answer = ann->waitForAny([](const ServerMessage& msg) {
            return (msg.opcode == CREATURE_MOVE && msg.pos == TEMPLE_EXIT) || msg.opcode == CANCEL_WALK;
        });
        ASSERT_TRUE(answer);
        entered = answer->opcode == CREATURE_MOVE;
    }
    EXPECT_TRUE(entered);
    ASSERT_TRUE(ann->logout());
    EXPECT_TRUE(ann->waitForClose());
}

TEST_F(CombatOverTcpConcurrency, InAPvpEnforcedWorldALockWithoutFightTimeEndsAtTheNextThink)
{
    // No fight time at all: the attacker is kept out of protection zones only until its next
    // think, never for good.
    start({{"Ann", ANN_HOME}, {"Bob", BOB_HOME}}, "worldtype = \"pvp-enforced\"\npzlocked = 0\n");
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    ASSERT_TRUE(ann->send(attack(bob->ownId())));
    ASSERT_TRUE(ann->waitForAny(blowAt(BOB_HOME))) << server->output();
    ASSERT_TRUE(ann->send(std::string(1, char(CANCEL_MOVE))));
    ASSERT_TRUE(ann->waitFor(CANCEL_ATTACK, [](const ServerMessage&) { return true; }));
    // A ping comes from a think tick, after whose end the next step is judged.
    ASSERT_TRUE(ann->waitFor(PING, [](const ServerMessage&) { return true; }));
    ASSERT_TRUE(ann->send(std::string(1, char(STEP_NORTH))));
    const std::optional<ServerMessage> answer = ann->waitForAny([](const ServerMessage& msg) {
        return (msg.opcode == CREATURE_MOVE && msg.pos == TEMPLE_EXIT) || msg.opcode == CANCEL_WALK;
    });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->opcode, CREATURE_MOVE);
}

TEST_F(CombatOverTcpConcurrency, AFightingClientThatDropsWaitsInTheWorldAndItsNextLoginTakesItOver)
{
    start({{"Ann", ANN_HOME}, {"Bob", BOB_HOME}}, "pzlocked = 60000\n");
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    const uint32_t annId = ann->ownId();
    ASSERT_TRUE(ann->send(attack(bob->ownId())));
    ASSERT_TRUE(ann->waitForAny(blowAt(BOB_HOME))) << server->output();
    ann->drop();

    // Ann stays, fight-locked and attackable: Bob's blows land on her.
    ASSERT_TRUE(bob->send(attack(annId)));
    const std::optional<ServerMessage> number = bob->waitFor(ANIMATED_TEXT, numberAt(ANN_HOME));
    ASSERT_TRUE(number) << server->output();
    ASSERT_TRUE(bob->send(std::string(1, char(CANCEL_MOVE))));
    ASSERT_TRUE(bob->waitFor(CANCEL_ATTACK, [](const ServerMessage&) { return true; }));

    // The next login takes the waiting character over: the same creature, hurt as it is.
    auto again = enterAs("Ann");
    EXPECT_EQ(again->ownId(), annId);
    EXPECT_EQ(again->ownPosition(), ANN_HOME);
    const ServerMessage* stats = firstOf(*again, STATS);
    ASSERT_TRUE(stats);
    EXPECT_LT(stats->numbers[0], 1000u);
    for (const ServerMessage& msg : bob->received())
        EXPECT_FALSE(msg.opcode == REMOVE_THING && msg.pos == ANN_HOME) << "Ann never left";
}
