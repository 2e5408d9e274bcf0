// The player's state, creature, speech, text and effect messages, each byte worked out from the
// message tables.
#include <functional>

#include <gtest/gtest.h>

#include "ProtocolTestWorld.h"

namespace {

// Puts a player and a monster on neighbouring squares, has the player's 7.6 connection queue
// server messages, and compares what arrives at the client end of the socket with bytes spelled
// out by hand. SetUp fills the shared viewer and rat, and the tests write their public fields
// directly so that the values on the wire are known in advance. Some sends start at the player and
// others at its connection, but they end in the same output buffer. Reading with sent() flushes
// that buffer and drains the socket, so a comparison covers what was queued since the last read.
const Position HERE(100, 100, 7);
const Position NEXT(101, 100, 7);

class ProtocolState : public ProtocolWorld {
protected:
    void SetUp() override
    {
        ProtocolWorld::SetUp();
        viewer = addPlayer("Viewer", HERE);
        rat = addMonster(NEXT);
    }
    // Borrowed pointers: the base fixture holds a reference to both creatures and gives it back in
    // TearDown, so a test must not release them.
    Player* viewer = nullptr;
    TestMonster* rat = nullptr;
};

TEST_F(ProtocolState, EachSendQueuesItsMessage)
{
    rat->health = 75;
    rat->healthMax = 150;
    rat->skull = SKULL_RED;
    rat->speed = 300;
    // Two different facings keep the cases apart: the turn message carries the rat's south as 2,
    // the cancel-walk message the viewer's own east as 1.
    rat->setDirection(SOUTH);
    viewer->setDirection(EAST);
    viewer->setCreatureLight(6, 215);
    const uint32_t ratId = rat->getID();
    Protocol76& client = connection(viewer);
    struct Case {
        const char* what;
        // Held back in a lambda, since the table is built before the loop runs; a send made while
        // building it would queue its bytes ahead of the first comparison.
        std::function<void()> send;
        std::string expected;
    };
    // Projectile and effect types go out one higher than the argument, so 0 is expected as 1 and 2
    // as 3. The shield calls add a skull message after the shield when one of the last two
    // arguments is set: (3, 1, 0) appends skull 2, (0, 0, 1) appends skull 0, and (1, 0, 0)
    // appends nothing.
    const Case cases[] = {
        {"projectile", [&] { viewer->sendDistanceShoot(HERE, {103, 101, 7}, 0); },
         Bytes().u8(0x85).pos(HERE).pos(103, 101, 7).u8(1)},
        {"effect", [&] { viewer->sendMagicEffect(NEXT, 2); }, Bytes().u8(0x83).pos(NEXT).u8(3)},
        {"animated text", [&] { viewer->sendAnimatedText(NEXT, 180, "12"); },
         Bytes().u8(0x84).pos(NEXT).u8(180).str("12")},
        {"health", [&] { viewer->sendCreatureHealth(rat); }, Bytes().u8(0x8C).u32(ratId).u8(50)},
        {"ping", [&] { client.sendPing(); }, Bytes().u8(0x1E)},
        {"turn", [&] { viewer->onCreatureTurn(rat, 1); },
         Bytes().u8(0x6B).pos(NEXT).u8(1).u8(0x63).u8(0x00).u32(ratId).u8(2)},
        {"outfit", [&] { viewer->onCreatureChangeOutfit(rat); },
         Bytes().u8(0x8E).u32(ratId).u8(128).u8(0).u8(0).u8(0).u8(0)},
        {"world light", [&] { client.sendWorldLight(200, 215); }, Bytes().u8(0x82).u8(200).u8(215)},
        {"player light", [&] { viewer->sendCreatureLight(viewer); },
         Bytes().u8(0x8D).u32(viewer->getID()).u8(6).u8(215)},
        {"monster light", [&] { viewer->sendCreatureLight(rat); }, Bytes().u8(0x8D).u32(ratId).u8(0).u8(0xD7)},
        {"skull", [&] { viewer->sendCreatureSkull(rat); }, Bytes().u8(0x90).u32(ratId).u8(4)},
        {"shield alone", [&] { viewer->sendCreatureShield(rat, 1, 0, 0); }, Bytes().u8(0x91).u32(ratId).u8(1)},
        {"shield with party skull", [&] { viewer->sendCreatureShield(rat, 3, 1, 0); },
         Bytes().u8(0x91).u32(ratId).u8(3).u8(0x90).u32(ratId).u8(2)},
        {"shield clearing the skull", [&] { viewer->sendCreatureShield(rat, 0, 0, 1); },
         Bytes().u8(0x91).u32(ratId).u8(0).u8(0x90).u32(ratId).u8(0)},
        {"icons", [&] { client.sendIcons(0x82); }, Bytes().u8(0xA2).u8(0x82)},
        {"cancel", [&] { viewer->sendCancel("Sorry, not possible."); },
         Bytes().u8(0xB4).u8(23).str("Sorry, not possible.")},
        {"cancel walk", [&] { viewer->sendCancelWalk(); }, Bytes().u8(0xB5).u8(1)},
        {"speed", [&] { viewer->sendChangeSpeed(rat); }, Bytes().u8(0x8F).u32(ratId).u16(300)},
        {"cancel attack", [&] { viewer->sendCancelAttacking(); }, Bytes().u8(0xA3)},
        {"empty slot", [&] { viewer->sendInventory(3); }, Bytes().u8(0x79).u8(3)},
        {"text", [&] { viewer->sendTextMessage(19, "You advanced."); }, Bytes().u8(0xB4).u8(19).str("You advanced.")},
        {"text at", [&] { viewer->sendTextMessageAt(22, "Party!", NEXT, 2); },
         Bytes().u8(0x83).pos(NEXT).u8(3).u8(0xB4).u8(22).str("Party!")},
        {"open channel", [&] { client.sendChannel(5, "Trade"); }, Bytes().u8(0xAC).u16(5).str("Trade")},
    };
    for (const Case& c : cases) {
        c.send();
        EXPECT_EQ(sent(viewer), c.expected) << c.what;
    }
}

TEST_F(ProtocolState, CreaturesOutOfViewAreNotShownTurningOrChangingOutfit)
{
    // Thirty squares east of the viewer. Only the field changes, the rat stays listed on the tile
    // at NEXT, so the silence has to come from the check of its position.
    rat->pos = Position(130, 100, 7);
    viewer->onCreatureTurn(rat, 1);
    viewer->onCreatureChangeOutfit(rat);
    EXPECT_EQ(sent(viewer), "");
}

TEST_F(ProtocolState, SpeechCarriesTheChannelThePositionOrNothingByItsClass)
{
    struct Case {
        uint8_t speechClass;
        std::string middle;
    };
    const std::string at = Bytes().pos(NEXT);
    const std::string channel = Bytes().u16(0);
    const Case cases[] = {
        {1, at}, {2, at}, {3, at}, {16, at}, {17, at},  // say, whisper, yell, monster speech
        {5, channel}, {10, channel}, {14, channel},     // channels, id 0 from creature speech
        {4, ""}, {11, ""}, {9, ""}, {7, ""},            // private, broadcast, anything else
    };
    for (const Case& c : cases) {
        viewer->onCreatureSay(rat, c.speechClass, "hi");
        EXPECT_EQ(sent(viewer), Bytes().u8(0xAA).str("rat").u8(c.speechClass).raw(c.middle).str("hi").str())
            << "class " << int(c.speechClass);
    }
    // This call passes a channel id along: class 5 carries 7 here, where onCreatureSay, which
    // takes no channel, sent 0 for the same class.
    viewer->sendToChannel(rat, 5, "buying", 7);
    EXPECT_EQ(sent(viewer), Bytes().u8(0xAA).str("rat").u8(5).u16(7).str("buying").str());
}

TEST_F(ProtocolState, StatsShowTheLevelInPlaceOfExperienceBeyondWhatTheFieldsHold)
{
    struct Case {
        uint64_t experience;
        int32_t level;
        uint32_t sentExperience;
        uint16_t sentLevel;
    };
    // The experience limit lies between 2,000,000,000, sent as it stands, and 4,000,000,000, which
    // 32 unsigned bits would still hold. Beyond it the experience goes out as 0 and the level
    // field carries the level, as long as that fits 16 bits; level 70000 does not, so it moves to
    // the experience field and the level field becomes 0.
    const Case cases[] = {
        {2000000000, 20, 2000000000, 20},
        {4000000000ULL, 20, 0, 20},
        {4000000000ULL, 65535, 0, 65535},
        {4000000000ULL, 70000, 70000, 0},
        {180, 1, 180, 1},
    };
    viewer->health = 90;
    viewer->healthMax = 185;
    viewer->capacity = 255.9;  // the fraction is dropped
    viewer->mana = 10;
    viewer->manaMax = 20;
    viewer->magLevel = 2;
    viewer->levelPercent = 7;
    viewer->magLevelPercent = 9;
    for (const Case& c : cases) {
        viewer->experience = c.experience;
        viewer->level = c.level;
        connection(viewer).sendStats();
        EXPECT_EQ(sent(viewer), Bytes().u8(0xA0).u16(90).u16(185).u16(255).u32(c.sentExperience).u16(c.sentLevel).u8(7)
                                    .u16(10).u16(20).u8(2).u8(9).u8(100).str())
            << c.experience << " at level " << c.level;
    }
}

TEST_F(ProtocolState, SkillsAndInventorySlotsAreSentAsTheyStand)
{
    // The first and third members are the ones sent: skill 3 holds {13, 0, 3} and is expected as
    // the bytes 13 and 3.
    for (int32_t skill = 0; skill < SKILL_COUNT; ++skill) viewer->skills[skill] = {uint32_t(10 + skill), 0, uint32_t(skill)};
    connection(viewer).sendSkills();
    Bytes skills;
    skills.u8(0xA1);
    for (int32_t skill = 0; skill < SKILL_COUNT; ++skill) skills.u8(10 + skill).u8(skill);
    EXPECT_EQ(sent(viewer), skills.str());

    viewer->setInventoryItem(Item::create(wire::GOLD, 42), SLOT_AMMO, true);
    viewer->sendInventory(SLOT_AMMO);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x78).u8(10).u16(wire::GOLD_CLIENT).u8(42).str());
}

TEST_F(ProtocolState, TheChannelListPutsTheGuildChannelBeforeTheSixPublicOnes)
{
    Bytes publicChannels;
    publicChannels.u16(4).str("Game-Chat").u16(5).str("Trade").u16(6).str("RL-Chat").u16(7).str("Help");
    publicChannels.u16(8).str("Power Abuse").u16(9).str("Bug Abuse");
    connection(viewer).sendChannelsDialog();
    EXPECT_EQ(sent(viewer), Bytes().u8(0xAB).u8(6).raw(publicChannels).str());

    // With a guild name the count grows from 6 to 7 and the guild's entry comes first, under
    // channel id 0 and not under the guild id 77.
    viewer->setGuildInfo(2, 77, "Red Rose", "Member", "");
    connection(viewer).sendChannelsDialog();
    EXPECT_EQ(sent(viewer), Bytes().u8(0xAB).u8(7).u16(0).str("Red Rose").raw(publicChannels).str());

    // A guild id without a name makes no channel.
    Player* nameless = addPlayer("Nameless", HERE, false);
    nameless->setGuildInfo(2, 78, "", "", "");
    connection(nameless).sendChannelsDialog();
    EXPECT_EQ(sent(nameless), Bytes().u8(0xAB).u8(6).raw(publicChannels).str());
}

}  // namespace
