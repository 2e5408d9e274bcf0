// The world update messages and the login packet: things appearing, disappearing and changing,
// tiles sent again, and the first message of a player's time in the world.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "ProtocolTestWorld.h"

namespace {

// Checks the bytes a player's connection sends at login and when things in view appear, change or
// leave. Each test sets up a small world, calls a handler, in most cases on the player itself, and
// compares the output with bytes put together by hand. A call to sent returns only what came after
// the previous one, so the order of steps within a test matters. What the player keeps between
// steps, such as known creatures and open windows, also shapes the later output.
const std::string GRASS_BYTES = Bytes().u16(wire::GRASS_CLIENT);
const std::string PLAIN_OUTFIT = Bytes().u8(128).u8(0).u8(0).u8(0).u8(0);

// The full map of a surface viewer at (100, 100, 7) whose own square, position 118 of floor 7,
// is the only tile: what it holds between the runs of empty positions.
std::string fullMapWithOnlyTheViewersSquare(const std::string& square)
{
    Bytes bytes;
    // A floor is walked column by column, 14 positions each, so with its corner at (92, 94) the
    // square (100, 100) is 8 * 14 + 6 = 118. The 118 empty positions before it are written as 117,
    // one less than their number. After a tile the count starts at the tile itself, so the first
    // 0xFF 0xFF stands for 255 empty positions.
    bytes.u8(117).u8(0xFF).raw(square).u8(0xFF).u8(0xFF);
    // Each further full pair stands for 256 positions, which brings the total to 118 + 1 + 255 + 6
    // * 256 = 1910.
    for (int i = 0; i < 6; ++i) bytes.u8(0xFF).u8(0xFF);
    // The 106 positions left of the 8 * 252 = 2016 are again written as one less.
    bytes.u8(105).u8(0xFF);
    return bytes;
}

// Fixture with one watching player at a fixed place. On floor 7 it sees x 92 to 109 and y 94 to
// 107, so things at 101 or 102 must be reported and things at 120 or 130 must not.
class ProtocolUpdates : public ProtocolWorld {
protected:
    void SetUp() override
    {
        ProtocolWorld::SetUp();
        viewer = addPlayer("Viewer", {100, 100, 7}, false);
    }
    Player* viewer = nullptr;
};

// Fixture that keeps a player and the bytes expected for it side by side: a value changed in
// knight has to be changed in afterTheMap as well.
class LoginPacket : public ProtocolWorld {
protected:
    Player* knight()
    {
        Player* player = addPlayer("Knight", {100, 100, 7});
        player->experience = 4200;
        player->level = 8;
        player->levelPercent = 33;
        player->mana = 35;
        player->manaMax = 55;
        player->magLevel = 3;
        player->magLevelPercent = 12;
        player->capacity = 400.0;
        player->skills[SKILL_SWORD] = {12, 0, 40};
        player->setInventoryItem(Item::create(wire::SWORD), SLOT_RIGHT, true);
        return player;
    }
    // Everything of the login packet after the map, for the knight above on a night world.
    static std::string afterTheMap(const std::string& welcome, const std::string& visit)
    {
        Bytes bytes;
        bytes.u8(0x83).pos(100, 100, 7).u8(11);
        // Widths count as much as values: experience 4200 takes four bytes, level 8 two and its
        // percentage 33 one. A wrong width would shift everything behind it.
        bytes.u8(0xA0).u16(150).u16(150).u16(400).u32(4200).u16(8).u8(33).u16(35).u16(55).u8(3).u8(12).u8(100);
        bytes.u8(0x82).u8(25).u8(0xD7);
        // Seven pairs of level and percent. The third is the sword skill, of which only 12 and 40
        // are sent.
        bytes.u8(0xA1).u8(1).u8(0).u8(1).u8(0).u8(12).u8(40).u8(1).u8(0).u8(1).u8(0).u8(1).u8(0).u8(1).u8(0);
        for (uint8_t slot = 1; slot <= 10; ++slot) {
            if (slot == SLOT_RIGHT)
                bytes.u8(0x78).u8(slot).u16(wire::SWORD_CLIENT);
            else
                bytes.u8(0x79).u8(slot);
        }
        bytes.u8(0xB4).u8(20).str(welcome);
        bytes.u8(0xB4).u8(20).str(visit);
        return bytes;
    }
};

TEST_F(LoginPacket, AFirstVisitGetsTheWholePictureInOrderAndAtOnce)
{
    Player* player = knight();
    // Mage must be in the world to be listed as online, but stands outside the view so that the
    // map stays empty around the knight.
    addPlayer("Mage", {120, 120, 7}, false);
    player->vipNames[0] = "Mage";
    player->vipNames[4] = "Nobody";
    player->onThingAppear(player);

    // Written at once: no flush is asked for.
    const std::vector<std::string> received = receivedFrames(player);
    ASSERT_EQ(received.size(), 1u);
    Bytes expected;
    expected.u8(0x0A).u32(player->getID()).u8(0x32).u8(0x00).u8(0x00);
    expected.u8(0x64).pos(100, 100, 7);
    expected.raw(fullMapWithOnlyTheViewersSquare(
        GRASS_BYTES + newCreatureRecord(0, player->getID(), "Knight", 100, 0, PLAIN_OUTFIT, 0, 0, 220).str()));
    expected.raw(afterTheMap("Welcome.", "It is your first visit."));
    // The name list: slot ids 1 and 5, online 1, offline 2.
    expected.u8(0xD2).u32(1).str("Mage").u8(1);
    expected.u8(0xD2).u32(5).str("Nobody").u8(2);
    EXPECT_EQ(received[0], expected.str());
}

TEST_F(LoginPacket, AReturningPlayerIsToldItsLastVisitAndTheConfiguredWelcome)
{
    loadProtocolConfig("loginmsg = \"Hello there\"\n");
    const char* oldZone = std::getenv("TZ");
    // Copied before setenv, which may invalidate the string getenv returned.
    const std::string keptZone = oldZone ? oldZone : "";
    // The last visit is written in local time, so the zone is fixed to make the expected text
    // independent of the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    Player* player = knight();
    player->lastLoginTime = 365 * 86400;  // a year after the epoch: a Friday
    player->onThingAppear(player);
    const std::vector<std::string> received = receivedFrames(player);
    // The zone is put back before the first assertion, because a failing ASSERT leaves the test at
    // once and UTC would stay set for later tests.
    if (oldZone)
        setenv("TZ", keptZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_EQ(received.size(), 1u);
    const std::string tail = afterTheMap("Hello there", "Your last visit was on Fri Jan  1 00:00:00 1971.");
    // Without this check a packet shorter than the tail would make the subtraction below wrap
    // around.
    ASSERT_GE(received[0].size(), tail.size());
    EXPECT_EQ(received[0].substr(received[0].size() - tail.size()), tail);
}

TEST_F(LoginPacket, AViewTooCrowdedForOneFrameSendsTheTilesThatFitAndTheRestOfThePacket)
{
    // Every position of floors 7 to 0 holds ground and nine walls: 20 bytes a tile, about 40000
    // for the 2016 positions, where a frame holds 16749.
    for (int32_t z = 0; z <= 7; ++z) {
        // Higher floors are seen shifted by one square a level: on floor 0 the shift is 7 and the
        // columns run from 99 to 116.
        const int32_t shift = 7 - z;
        for (int32_t x = 92; x <= 109; ++x)
            for (int32_t y = 94; y <= 107; ++y) {
                Tile& tile = grass({x + shift, y + shift, z});
                for (int i = 0; i < 9; ++i) tile.addThing(Item::create(wire::WALL));
            }
    }
    Player* player = knight();
    player->onThingAppear(player);
    const std::vector<std::string> received = receivedFrames(player);
    ASSERT_EQ(received.size(), 2u) << "the map in one frame, the rest in the next";
    const std::string& first = received[0];
    EXPECT_LE(first.size(), size_t(NetworkMessage::ADD_LIMIT - 2));
    const size_t mapStart = 8 + 6;  // login 0x0A and 0x64 with the position
    ASSERT_GT(first.size(), mapStart);
    EXPECT_EQ(first.substr(0, 8), Bytes().u8(0x0A).u32(player->getID()).u8(0x32).u8(0).u8(0).str());
    const MapWalk walk = walkMapDescription(first, mapStart, 2016);
    EXPECT_TRUE(walk.wellFormed);
    // A map cut inside a tile or a run would make the client read the next message as map data, so
    // the walk must use up the frame exactly.
    EXPECT_EQ(mapStart + walk.consumed, first.size()) << "the map ends the frame, in step";
    // The viewer's own floor comes first and is whole.
    EXPECT_GT(walk.tiles, 252);
    // At 20 bytes a tile a frame takes about 16749 / 20 = 837 tiles, a little over three floors of
    // 252.
    EXPECT_LT(walk.tiles, 2016);
    EXPECT_EQ(received[1], afterTheMap("Welcome.", "It is your first visit."));
}

// The first message about a creature carries its full record. After that the viewer knows it, and
// a shorter form starting with 0x62 is expected.
TEST_F(ProtocolUpdates, ACreatureThatAppearsIsIntroducedWithTheTeleportEffect)
{
    TestMonster* rat = addMonster({101, 100, 7});
    viewer->onCreatureAppear(rat);
    EXPECT_EQ(sent(viewer),
              Bytes().u8(0x6A).pos(101, 100, 7).raw(newCreatureRecord(0, rat->getID(), "rat", 100, 0, PLAIN_OUTFIT, 0, 0xD7, 220))
                  .u8(0x83).pos(101, 100, 7).u8(11).str());
    viewer->onCreatureAppear(rat);  // known now
    EXPECT_EQ(sent(viewer).substr(0, 8), Bytes().u8(0x6A).pos(101, 100, 7).u16(0x62).str());

    TestMonster* far = addMonster({130, 100, 7});
    viewer->onCreatureAppear(far);
    EXPECT_EQ(sent(viewer), "");
}

// With room on the tile the item goes out alone as 0x6A. With nine things there, the whole tile is
// sent as 0x69 instead.
TEST_F(ProtocolUpdates, AnItemAppearingOnAFullTileRefreshesTheWholeTile)
{
    const Position at(101, 101, 7);
    Tile& tile = grass(at);
    Item* sword = Item::create(wire::SWORD);
    tile.addThing(sword);
    sword->pos = at;
    viewer->onThingAppear(sword);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6A).pos(at).u16(wire::SWORD_CLIENT).str());

    // Ground and eight more: nine things.
    for (int i = 0; i < 7; ++i) tile.addThing(Item::create(wire::WALL));
    viewer->onThingAppear(sword);
    Bytes refresh;
    refresh.u8(0x69).pos(at).raw(GRASS_BYTES);
    for (int i = 0; i < 7; ++i) refresh.u16(wire::WALL_CLIENT);
    refresh.u16(wire::SWORD_CLIENT).u8(0x00).u8(0xFF);
    EXPECT_EQ(sent(viewer), refresh.str());
}

// The puff is effect 3 and comes before the removal. It is left out for a teleported or dead
// creature, and one already marked as removed sends nothing at all.
TEST_F(ProtocolUpdates, ALivingCreatureThatDisappearsLeavesAPuffUnlessTeleported)
{
    TestMonster* rat = addMonster({101, 100, 7});
    const std::string removal = Bytes().u8(0x6C).pos(101, 100, 7).u8(1);
    viewer->onCreatureDisappear(rat, 1, false);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x83).pos(101, 100, 7).u8(3).raw(removal).str());
    viewer->onCreatureDisappear(rat, 1, true);
    EXPECT_EQ(sent(viewer), removal);
    rat->health = 0;
    viewer->onThingDisappear(rat, 1);
    EXPECT_EQ(sent(viewer), removal) << "a dead creature leaves without the puff";
    rat->removed = true;
    viewer->onThingDisappear(rat, 1);
    EXPECT_EQ(sent(viewer), "");
    rat->removed = false;

    viewer->pos = Position(100, 100, 7);
    viewer->onThingDisappear(viewer, 1);
    EXPECT_EQ(sent(viewer), "") << "the own player's disappearance sends nothing";
}

// A tile shows ten things at most, so taking one of 11 away moves another into view, which the
// client learns of only through the refresh.
TEST_F(ProtocolUpdates, RemovingFromACrowdedTileBringsTheHiddenThingIntoView)
{
    const Position at(101, 101, 7);
    Tile& tile = grass(at);
    for (int i = 0; i < 10; ++i) tile.addThing(Item::create(wire::WALL));  // 11 things, one hidden
    NetworkMessage msg;
    connection(viewer).addRemoveThing(msg, at, 3);
    Bytes expected;
    expected.u8(0x6C).pos(at).u8(3).u8(0x69).pos(at).raw(GRASS_BYTES);
    for (int i = 0; i < 9; ++i) expected.u16(wire::WALL_CLIENT);
    expected.u8(0x00).u8(0xFF);
    EXPECT_EQ(std::string(msg.body()), expected.str());

    // A creature at stack position 11: no removal of its own, the refresh and its health.
    TestMonster* rat = addMonster(at, false);
    rat->health = 500;
    viewer->onThingDisappear(rat, 11);
    const std::string got = sent(viewer);
    EXPECT_EQ(got.substr(0, 7), Bytes().u8(0x83).pos(at).u8(3).str());
    EXPECT_EQ(got.substr(7, 6), Bytes().u8(0x69).pos(at).str());
    // Six bytes: the code, four for the id and one for health, where 500 is expected as 50. The
    // refreshed tile's content is not compared.
    EXPECT_EQ(got.substr(got.size() - 6), Bytes().u8(0x8C).u32(rat->getID()).u8(50).str());
}

TEST_F(ProtocolUpdates, AChangedItemIsSentByItsStackPositionAndTheGroundByItsTile)
{
    const Position at(101, 101, 7);
    Tile& tile = grass(at);
    Item* coins = Item::create(wire::GOLD, 7);
    coins->pos = at;
    tile.addThing(coins);
    viewer->onThingTransform(coins, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6B).pos(at).u8(1).u16(wire::GOLD_CLIENT).u8(7).str());
    // Position 12 lies beyond the ten things shown, so the client has nothing to change.
    viewer->onThingTransform(coins, 12);
    EXPECT_EQ(sent(viewer), "");
    Item* ground = tile.getGround();
    ground->pos = at;
    viewer->onThingTransform(ground, 0);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x69).pos(at).raw(GRASS_BYTES).u16(wire::GOLD_CLIENT).u8(7).u8(0).u8(0xFF).str());
    coins->pos = Position(130, 130, 7);
    viewer->onThingTransform(coins, 1);
    EXPECT_EQ(sent(viewer), "");
}

TEST_F(ProtocolUpdates, AChangedContainerIsShownAgainInEveryWindowThatShowsIt)
{
    const Position at(101, 101, 7);
    Container* bag = dynamic_cast<Container*>(Item::create(wire::BAG));
    bag->pos = at;
    grass(at).addThing(bag);
    viewer->sendContainer(2, bag);
    // Discards the bytes sent for opening the window, so that only the reaction to the change is
    // left.
    sent(viewer);
    viewer->onThingTransform(bag, 1);
    const std::vector<std::string> got = frames(viewer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes().u8(0x6B).pos(at).u8(1).u16(wire::BAG_CLIENT).u8(0x6E).u8(2).u16(wire::BAG_CLIENT).str("bag")
                          .u8(8).u8(0).u8(0).str());
}

TEST_F(ProtocolUpdates, ATileIsSentAgainWithItsEndMarkerOrAsEmpty)
{
    grass({101, 101, 7});
    viewer->onTileUpdated({101, 101, 7});
    EXPECT_EQ(sent(viewer), Bytes().u8(0x69).pos(101, 101, 7).raw(GRASS_BYTES).u8(0x00).u8(0xFF).str());
    viewer->onTileUpdated({102, 101, 7});
    // An empty tile is marked by 0x01, where 0x00 would close a tile with content.
    EXPECT_EQ(sent(viewer), Bytes().u8(0x69).pos(102, 101, 7).u8(0x01).u8(0xFF).str());
    viewer->onTileUpdated({120, 101, 7});
    EXPECT_EQ(sent(viewer), "");
}

TEST_F(ProtocolUpdates, AContainerLeavingTheWorldClosesItsWindowsAndThoseInsideIt)
{
    Container* backpack = dynamic_cast<Container*>(Item::create(wire::BACKPACK));
    Container* bag = dynamic_cast<Container*>(Item::create(wire::BAG));
    backpack->addItem(bag);
    bag->setParent(backpack);
    Container* other = dynamic_cast<Container*>(Item::create(wire::BAG));
    viewer->addContainer(1, backpack);
    viewer->addContainer(0, other);
    viewer->addContainer(2, bag);
    viewer->onThingRemove(backpack);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6F).u8(1).u8(0x6F).u8(2).str());
    EXPECT_EQ(viewer->getContainer(1), nullptr);
    EXPECT_EQ(viewer->getContainer(2), nullptr);
    EXPECT_EQ(viewer->getContainer(0), other);
    // The window is closed before the test gives up its container. The bag gets no release of its
    // own, as it lies in the backpack.
    viewer->closeContainer(0);
    backpack->release();
    other->release();
}

}  // namespace
