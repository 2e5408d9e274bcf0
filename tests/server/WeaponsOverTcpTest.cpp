// Special weapons of the demo items in a server process, over TCP: a sorcerer's wand shooting its
// energy at a target four squares away on every attack tick, each shot paid with its mana until
// the mana is short, when the wand is silent and only the wand's blow goes on; and a burst arrow
// whose explosion hurts the target and the player beside it.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "support/CharacterServer.h"

namespace {

// Quick attacks after the first, which comes 2 s after the request.
const char* const FIGHT_CONFIG = "speed = {0.5, 0.5, 0.5, 0.5, 0.5}\n";

enum : uint8_t { ATTACK = 0xA1 };
enum : uint8_t { MAGIC_EFFECT = 0x83, ANIMATED_TEXT = 0x84, PROJECTILE = 0x85, STATS = 0xA0, TEXT = 0xB4 };
constexpr int32_t SORCERER = 1, PALADIN = 3;
constexpr uint32_t ENERGY_COLOR = 71;         // the wand's numbers
constexpr uint32_t PLAYER_BLOOD_COLOR = 180;  // a blow's numbers
constexpr uint32_t WIRE_ENERGY_SHOT = 5;      // projectile 4; the wire counts from 1
constexpr uint32_t WIRE_ENERGY_HIT = 12;      // effect 11
constexpr uint32_t WIRE_BURST_SHOT = 7;       // projectile 6
constexpr uint32_t WIRE_PUFF = 3;             // effect 2: a blow that missed
constexpr size_t STATS_MANA = 6;

std::string attack(uint32_t creatureId)
{
    return std::string(1, char(ATTACK)) + wireU32(creatureId);
}

auto numberAt(const Position& at, uint32_t color)
{
    return [at, color](const ServerMessage& msg) { return msg.pos == at && msg.value == color; };
}

// A blow of the attack tick landed on the square: its number, or the puff of a miss.
auto blowAt(const Position& at)
{
    return [at](const ServerMessage& msg) {
        return msg.pos == at && ((msg.opcode == ANIMATED_TEXT && msg.value == PLAYER_BLOOD_COLOR) ||
                                 (msg.opcode == MAGIC_EFFECT && msg.value == WIRE_PUFF));
    };
}

class WeaponsOverTcp : public CharacterServerTest {};

}  // namespace

TEST_F(WeaponsOverTcp, AWandShootsAtItsRangeForItsManaAndFallsSilentWhenTheManaIsShort)
{
    // Two shots' mana (the first wand costs 2), four squares from the target: the wand's range.
    Character ann{"Ann", Position(122, 108, 7)};
    ann.vocation = SORCERER;
    ann.mana = ann.manaMax = 5;
    ann.slots = {{5, "<item id=\"2190\"/>"}};
    const Position bobAt(126, 108, 7);
    start({ann, {"Bob", bobAt}}, FIGHT_CONFIG);
    auto annClient = enterAs("Ann");
    auto bob = enterAs("Bob");
    ASSERT_TRUE(annClient->send(attack(bob->ownId())));

    // Each shot: the energy from Ann to Bob, its hit on Bob and its number, for Bob to see.
    for (int shot = 0; shot < 2; ++shot) {
        const std::optional<ServerMessage> number = bob->waitFor(ANIMATED_TEXT, numberAt(bobAt, ENERGY_COLOR));
        ASSERT_TRUE(number) << shot << "\n" << server->output();
        const int32_t damage = std::stoi(number->text);
        EXPECT_GE(damage, 9) << "18 to 38, halved on a player";
        EXPECT_LE(damage, 19);
    }
    const auto isShot = [&](const ServerMessage& msg) {
        return msg.opcode == PROJECTILE && msg.from == annClient->ownPosition() && msg.pos == bobAt &&
               msg.value == WIRE_ENERGY_SHOT;
    };
    const auto isHit = [&](const ServerMessage& msg) {
        return msg.opcode == MAGIC_EFFECT && msg.pos == bobAt && msg.value == WIRE_ENERGY_HIT;
    };
    EXPECT_GE(std::count_if(bob->received().begin(), bob->received().end(), isShot), 2);
    EXPECT_EQ(std::count_if(bob->received().begin(), bob->received().end(), isHit), 2);

    // 5 less two shots: 1, which pays for none. The blows go on without the wand's magic.
    EXPECT_TRUE(annClient->waitFor(STATS, [](const ServerMessage& msg) { return msg.numbers[STATS_MANA] == 1; }));
    const size_t before = bob->received().size();
    for (int blow = 0; blow < 3; ++blow) ASSERT_TRUE(bob->waitForAny(blowAt(bobAt))) << blow;
    const auto wandNumber = numberAt(bobAt, ENERGY_COLOR);
    for (size_t i = before; i < bob->received().size(); ++i) {
        const ServerMessage& msg = bob->received()[i];
        EXPECT_FALSE(msg.opcode == ANIMATED_TEXT && wandNumber(msg)) << "a shot without mana: " << msg.text;
        EXPECT_FALSE(isHit(msg));
    }
    for (const ServerMessage& msg : annClient->received()) {
        if (msg.opcode == STATS) {
            EXPECT_GE(msg.numbers[STATS_MANA], 1u) << "never below the cost's remainder";
        }
    }
}

TEST_F(WeaponsOverTcp, ABurstArrowHurtsTheTargetAndThePlayerBesideIt)
{
    Character cid{"Cid", Position(122, 113, 7)};
    cid.vocation = PALADIN;
    cid.slots = {{5, "<item id=\"2456\"/>"}, {10, "<item id=\"2546\" count=\"20\"/>"}};
    const Position danAt(125, 113, 7), eveAt(126, 113, 7);
    start({cid, {"Dan", danAt}, {"Eve", eveAt}}, FIGHT_CONFIG);
    auto cidClient = enterAs("Cid");
    auto dan = enterAs("Dan");
    auto eve = enterAs("Eve");
    ASSERT_TRUE(cidClient->send(attack(dan->ownId())));

    // The arrow flies to Dan's square and bursts: Eve, beside it, is hurt by Cid as well.
    const std::optional<ServerMessage> shot = eve->waitFor(PROJECTILE, [&](const ServerMessage& msg) {
        return msg.value == WIRE_BURST_SHOT && msg.pos == danAt;
    });
    ASSERT_TRUE(shot) << server->output();
    EXPECT_EQ(shot->from, cidClient->ownPosition());
    const std::optional<ServerMessage> hurt = eve->waitFor(TEXT, [](const ServerMessage& msg) {
        return msg.value == 20 && msg.text.find(" due to an attack by Cid.") != std::string::npos;
    });
    ASSERT_TRUE(hurt);
    // Level 20, magic level 0: 40 x 0.24 to 40 x 0.55, 9 to 22, halved on a player.
    const int32_t lost = std::stoi(hurt->text.substr(std::string("You lose ").size()));
    EXPECT_GE(lost, 4);
    EXPECT_LE(lost, 11);
}
