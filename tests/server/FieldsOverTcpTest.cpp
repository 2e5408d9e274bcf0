// A field over TCP, in a server with a talk command that lays one (FieldServer.cpp): the rune's
// projectile and the field both players see, the hit and the burning of a player who steps in
// with the bytes of each, and the field burning down through its stages until it is gone.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "support/WorldServer.h"

namespace {

constexpr uint32_t TEST_ACCOUNT = 700;
const Position ANN_HOME(109, 108, 7);  // on the sand street
const Position FIELD(110, 108, 7);
const Position BOB_HOME(111, 108, 7);
constexpr uint16_t FIRE_FIELD = 1492, FIRE_FIELD_LOW = 1493, FIRE_FIELD_EMBERS = 1494;
constexpr uint32_t WIRE_FIRE_HIT = 16;      // damage effect 15; the wire counts from 1
constexpr uint32_t WIRE_PROJECTILE = 5;     // the rune's projectile 4
constexpr uint32_t FIRE_TEXT_COLOR = 199;
constexpr int64_t DECAY_WAIT_MS = 40000;    // three decay checks of 10 s and a margin

enum : uint8_t {
    SAY = 0x96, STEP_WEST = 0x68, ADD_THING = 0x6A, CHANGE_THING = 0x6B, REMOVE_THING = 0x6C, CREATURE_MOVE = 0x6D,
    MAGIC_EFFECT = 0x83, ANIMATED_TEXT = 0x84, PROJECTILE = 0x85, CREATURE_HEALTH = 0x8C, ICONS = 0xA2, TEXT = 0xB4,
};
constexpr uint32_t ICON_BURN = 0x02;

std::string character(const std::string& name, const Position& at)
{
    const std::string pos =
        "x=\"" + std::to_string(at.x) + "\" y=\"" + std::to_string(at.y) + "\" z=\"" + std::to_string(at.z) + "\"";
    return "<player name=\"" + name + "\" account=\"" + std::to_string(TEST_ACCOUNT) +
           "\" sex=\"1\" exp=\"98800\" voc=\"1\" level=\"20\" access=\"0\" cap=\"400\" maglevel=\"10\"><spawn " +
           pos + "/><temple " + pos + "/><health now=\"1000\" max=\"1000\" food=\"0\"/>"
           "<mana now=\"100\" max=\"100\" spent=\"0\"/><look type=\"128\"/></player>";
}

class FieldsOverTcp : public WorldServerTest {
protected:
    void SetUp() override
    {
        dir.write("players/ann.xml", character("Ann", ANN_HOME));
        dir.write("players/bob.xml", character("Bob", BOB_HOME));
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml",
                  "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters><character name=\"Ann\"/>"
                  "<character name=\"Bob\"/></characters></account>");
        startServer("", FIELD_SERVER_BINARY);
    }
};

class FieldsOverTcpConcurrency : public FieldsOverTcp {};

}  // namespace

TEST_F(FieldsOverTcpConcurrency, AFieldHitsAndBurnsWhoStepsInAndBurnsDownThroughItsStages)
{
    auto ann = enter("Ann", TEST_ACCOUNT, "pw");
    auto bob = enter("Bob", TEST_ACCOUNT, "pw");
    const std::string words = "/field 110 108 7";
    ASSERT_TRUE(ann->send(std::string{char(SAY), 1} + wireString(words)));

    // The rune flies from Ann to the square and the field lies there, for both to see.
    for (GameClient* client : {ann.get(), bob.get()}) {
        const std::optional<ServerMessage> laid = client->waitFor(ADD_THING, [](const ServerMessage& msg) {
            return msg.pos == FIELD && !msg.items.empty() && msg.items.front() == FIRE_FIELD;
        });
        ASSERT_TRUE(laid) << server->output();
        const std::optional<ServerMessage> shot = client->waitFor(PROJECTILE, [](const ServerMessage&) { return true; });
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->from, ANN_HOME);
        EXPECT_EQ(shot->pos, FIELD);
        EXPECT_EQ(shot->value, WIRE_PROJECTILE);
    }

    // Bob steps in: the field's hit of 20 in Ann's name, then its burning, 10 at a time.
    ASSERT_TRUE(bob->send(std::string(1, char(STEP_WEST))));
    ASSERT_TRUE(bob->waitFor(CREATURE_MOVE, [](const ServerMessage& msg) { return msg.pos == FIELD; }));
    const std::optional<ServerMessage> effect = bob->waitFor(MAGIC_EFFECT, [](const ServerMessage& msg) { return msg.pos == FIELD; });
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->value, WIRE_FIRE_HIT);
    const std::optional<ServerMessage> hit = bob->waitFor(ANIMATED_TEXT, [](const ServerMessage& msg) { return msg.pos == FIELD; });
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->text, "20");
    EXPECT_EQ(hit->value, FIRE_TEXT_COLOR);
    const std::optional<ServerMessage> bar =
        bob->waitFor(CREATURE_HEALTH, [&](const ServerMessage& msg) { return msg.id == bob->ownId(); });
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value, 98u);
    EXPECT_TRUE(bob->waitFor(TEXT, [](const ServerMessage& msg) {
        return msg.value == 20 && msg.text == "You lose 20 hitpoints due to an attack by Ann.";
    }));
    EXPECT_TRUE(bob->waitFor(ICONS, [](const ServerMessage& msg) { return (msg.value & ICON_BURN) != 0; }));
    for (int firing = 0; firing < 3; ++firing) {
        const std::optional<ServerMessage> burn =
            bob->waitFor(ANIMATED_TEXT, [](const ServerMessage& msg) { return msg.pos == FIELD; });
        ASSERT_TRUE(burn) << "firing " << firing + 1;
        EXPECT_EQ(burn->text, "10");
        EXPECT_TRUE(bob->waitFor(TEXT, [](const ServerMessage& msg) {
            return msg.value == 20 && msg.text == "You lose 10 hitpoints due to an attack by Ann.";
        }));
    }
    // Used up: the icons lose the burning.
    EXPECT_TRUE(bob->waitFor(ICONS, [](const ServerMessage& msg) { return (msg.value & ICON_BURN) == 0; }));

    // The field burns down in place (under Bob, at stack place 2) and goes.
    ann->setTimeout(int(DECAY_WAIT_MS));
    for (const uint16_t stage : {FIRE_FIELD_LOW, FIRE_FIELD_EMBERS}) {
        const std::optional<ServerMessage> changed = ann->waitFor(CHANGE_THING, [stage](const ServerMessage& msg) {
            return msg.pos == FIELD && !msg.items.empty() && msg.items.front() == stage;
        });
        ASSERT_TRUE(changed) << stage;
        EXPECT_EQ(changed->value, 2u);
    }
    EXPECT_TRUE(ann->waitFor(REMOVE_THING, [](const ServerMessage& msg) { return msg.pos == FIELD && msg.value == 2; }));
}
