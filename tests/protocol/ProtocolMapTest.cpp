// What the client is shown of the map and of creatures: the view window over the floors, tile and
// map descriptions with their markers of empty positions, the known-creature list and the
// creature record.
#include <gtest/gtest.h>

#include "ProtocolTestWorld.h"

namespace {

const Position VIEWER_AT(100, 100, 7);

class ProtocolMap : public ProtocolWorld {
protected:
    void SetUp() override
    {
        ProtocolWorld::SetUp();
        viewer = addPlayer("Viewer", VIEWER_AT, false);
    }
    std::string mapOf(uint16_t x, uint16_t y, uint8_t z, uint16_t width, uint16_t height)
    {
        NetworkMessage msg;
        connection(viewer).addMapDescription(msg, x, y, z, width, height);
        return std::string(msg.body());
    }
    std::string tileOf(const Tile* tile, Player* looking = nullptr)
    {
        NetworkMessage msg;
        connection(looking ? looking : viewer).addTileDescription(msg, tile);
        return std::string(msg.body());
    }
    std::string recordOf(const Creature* creature)
    {
        NetworkMessage msg;
        connection(viewer).addCreature(msg, creature, false, 0);
        return std::string(msg.body());
    }

    Player* viewer = nullptr;
};

const std::string GRASS_BYTES = Bytes().u16(wire::GRASS_CLIENT);
const std::string PLAIN_OUTFIT = Bytes().u8(128).u8(0).u8(0).u8(0).u8(0);

TEST_F(ProtocolMap, TheViewIsEighteenByFourteenShiftedByTheFloorDistance)
{
    struct Case {
        Position viewer, seen;
        bool sees;
    };
    const Case cases[] = {
        {{100, 100, 7}, {92, 94, 7}, true},     {{100, 100, 7}, {109, 107, 7}, true},
        {{100, 100, 7}, {91, 94, 7}, false},    {{100, 100, 7}, {110, 100, 7}, false},
        {{100, 100, 7}, {100, 93, 7}, false},   {{100, 100, 7}, {100, 108, 7}, false},
        {{100, 100, 7}, {93, 95, 6}, true},     {{100, 100, 7}, {110, 108, 6}, true},
        {{100, 100, 7}, {92, 95, 6}, false},    {{100, 100, 7}, {111, 108, 6}, false},
        {{100, 100, 7}, {100, 100, 8}, false},  {{100, 100, 7}, {107, 107, 0}, true},
        // Below the surface: floors 6 to 15 pass the floor test, 5 and above never do.
        {{100, 100, 10}, {100, 100, 6}, true},  {{100, 100, 10}, {100, 100, 15}, true},
        {{100, 100, 10}, {100, 100, 5}, false}, {{100, 100, 10}, {96, 98, 6}, true},
        {{100, 100, 10}, {95, 98, 6}, false},   {{100, 100, 10}, {104, 102, 15}, true},
        {{100, 100, 10}, {105, 102, 15}, false},
    };
    for (const Case& c : cases) {
        viewer->pos = c.viewer;
        EXPECT_EQ(connection(viewer).canSee(c.seen), c.sees) << c.viewer << " seeing " << c.seen;
        EXPECT_EQ(viewer->canSee(c.seen.x, c.seen.y, c.seen.z), c.sees) << "through the player";
    }
}

TEST_F(ProtocolMap, ATileShowsAtMostTenThingsInStackOrder)
{
    // Ground, 3 walls on top, 8 creatures, 2 down items: ground, the walls and 6 creatures.
    const Position at(101, 101, 7);
    Tile& tile = grass(at);
    for (int i = 0; i < 3; ++i) tile.addThing(Item::create(wire::WALL));
    for (int i = 0; i < 2; ++i) tile.addThing(Item::create(wire::SWORD));
    std::vector<TestMonster*> rats;
    for (int i = 0; i < 8; ++i) rats.push_back(addMonster(at));
    Bytes expected;
    expected.raw(GRASS_BYTES);
    for (int i = 0; i < 3; ++i) expected.u16(wire::WALL_CLIENT);
    // The newest creature stands first.
    for (int i = 7; i >= 2; --i)
        expected.raw(newCreatureRecord(0, rats[i]->getID(), "rat", 100, 0, PLAIN_OUTFIT, 0, 0xD7, 220));
    EXPECT_EQ(tileOf(&tile), expected.str());
    EXPECT_EQ(tileOf(nullptr), "");
}

TEST_F(ProtocolMap, AHiddenPrivilegedPlayerShowsOnlyToItselfAndToViewersOfItsAccess)
{
    const Position at(101, 100, 7);
    Player* hidden = addPlayer("Gamemaster", at);
    hidden->access = 3;
    hidden->commandInvisible = true;
    const Tile& tile = *map().getTile(at);
    struct Case {
        int32_t viewerAccess;
        bool shown;
    };
    for (const Case& c : {Case{0, false}, Case{2, false}, Case{3, true}, Case{5, true}}) {
        viewer->access = c.viewerAccess;
        const std::string seen = tileOf(&tile);
        EXPECT_EQ(seen.size() > GRASS_BYTES.size(), c.shown) << "viewer access " << c.viewerAccess;
        EXPECT_EQ(seen.substr(0, 2), GRASS_BYTES);
    }
    hidden->pos = at;
    EXPECT_GT(tileOf(&tile, hidden).size(), GRASS_BYTES.size()) << "the hidden player sees itself";
}

TEST_F(ProtocolMap, EmptyPositionsAreCountedInRunsAcrossFloors)
{
    // 18 x 14 positions on floors 7 to 0, none with a tile: seven full runs of 256, then 224.
    Bytes none;
    for (int i = 0; i < 7; ++i) none.u8(0xFF).u8(0xFF);
    none.u8(0xDF).u8(0xFF);
    EXPECT_EQ(mapOf(92, 94, 7, 18, 14), none.str());

    // The viewer's own square is position 8 * 14 + 6 = 118 of floor 7: 118 empty before it,
    // 1897 after it (255, six runs of 256 and 106).
    grass(VIEWER_AT);
    Bytes one;
    one.u8(117).u8(0xFF).raw(GRASS_BYTES).u8(0xFF).u8(0xFF);
    for (int i = 0; i < 6; ++i) one.u8(0xFF).u8(0xFF);
    one.u8(105).u8(0xFF);
    EXPECT_EQ(mapOf(92, 94, 7, 18, 14), one.str());
}

TEST_F(ProtocolMap, ATileAfterThreeHundredEmptyPositionsEndsARunOf255AndOneOf45)
{
    // Position 0 of floor 7 and position 301, which is 49 of floor 6: column 3, row 7, shifted
    // one square south-east.
    grass({92, 94, 7});
    grass({96, 102, 6});
    Bytes expected;
    expected.raw(GRASS_BYTES).u8(0xFF).u8(0xFF).u8(0x2C).u8(0xFF).raw(GRASS_BYTES).u8(0xFF).u8(0xFF);
    for (int i = 0; i < 5; ++i) expected.u8(0xFF).u8(0xFF);
    expected.u8(0xB2).u8(0xFF);
    EXPECT_EQ(mapOf(92, 94, 7, 18, 14), expected.str());
}

TEST_F(ProtocolMap, AnUndergroundViewerIsSentTwoFloorsAboveAndBelow)
{
    // Viewer on floor 10: floors 8 to 12. The first position of floor 9 is shifted by 1.
    viewer->pos = Position(100, 100, 10);
    grass({93, 95, 9});
    grass({92, 94, 13});  // not sent
    grass({90, 92, 7});   // not sent
    Bytes expected;
    expected.u8(251).u8(0xFF).raw(GRASS_BYTES).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF);
    expected.u8(239).u8(0xFF);
    EXPECT_EQ(mapOf(92, 94, 10, 18, 14), expected.str());

    // On floor 14 the floors are 12 to 15: 4 x 252 positions.
    const MapWalk deep = walkMapDescription(mapOf(92, 94, 14, 18, 14), 0, 4 * 252);
    EXPECT_TRUE(deep.wellFormed);
    EXPECT_EQ(deep.tiles, 0);
    const std::string deepBytes = mapOf(92, 94, 14, 18, 14);
    EXPECT_EQ(deep.consumed, deepBytes.size());
}

TEST_F(ProtocolMap, ASliceRunsColumnsOuterAndRowsInner)
{
    // A 2 x 3 slice: column 0 rows 0 to 2, then column 1; the tile at column 1, row 0 is the
    // fourth position.
    grass({50, 60, 7});
    const std::string slice = mapOf(49, 60, 7, 2, 3);
    Bytes expected;
    expected.u8(2).u8(0xFF).raw(GRASS_BYTES);
    // 2 more positions on floor 7 and 6 on each of floors 6 to 0.
    expected.u8(2 + 7 * 6).u8(0xFF);
    EXPECT_EQ(slice, expected.str());
}

TEST_F(ProtocolMap, AKnownCreatureIsSentByItsIdAlone)
{
    TestMonster* rat = addMonster({101, 101, 7}, false);
    const KnownCreature first = connection(viewer).lookupKnownCreature(rat->getID());
    const KnownCreature second = connection(viewer).lookupKnownCreature(rat->getID());
    EXPECT_FALSE(first.known);
    EXPECT_TRUE(second.known);
    NetworkMessage msg;
    connection(viewer).addCreature(msg, rat, true, 0);
    EXPECT_EQ(std::string(msg.body()),
              Bytes().u16(0x62).u32(rat->getID()).u8(100).u8(0).raw(PLAIN_OUTFIT).u8(0).u8(0xD7).u16(220).u8(0).u8(0).str());
}

TEST_F(ProtocolMap, TheHundredAndFiftyFirstCreatureMakesTheClientForgetTheOldestOutOfView)
{
    Protocol76& client = connection(viewer);
    // Ids of creatures not in the world: the oldest goes first.
    for (uint32_t id = 1; id <= 150; ++id) {
        const KnownCreature looked = client.lookupKnownCreature(id);
        ASSERT_FALSE(looked.known);
        ASSERT_EQ(looked.removedId, 0u);
    }
    EXPECT_EQ(client.lookupKnownCreature(151).removedId, 1u);
    // Using 2 again makes 3 the oldest.
    EXPECT_TRUE(client.lookupKnownCreature(2).known);
    EXPECT_EQ(client.lookupKnownCreature(152).removedId, 3u);
    EXPECT_FALSE(client.lookupKnownCreature(1).known) << "a forgotten id is new again";
}

TEST_F(ProtocolMap, WhenTheClientSeesEveryKnownCreatureTheLastOneLookedAtIsForgotten)
{
    Protocol76& client = connection(viewer);
    std::vector<TestMonster*> seen;
    for (int i = 0; i < 150; ++i) {
        seen.push_back(addMonster({101, 101, 7}, false));
        client.lookupKnownCreature(seen.back()->getID());
    }
    TestMonster* newcomer = addMonster({101, 101, 7}, false);
    EXPECT_EQ(client.lookupKnownCreature(newcomer->getID()).removedId, seen.back()->getID());
    EXPECT_TRUE(client.lookupKnownCreature(newcomer->getID()).known);

    // One out of view among visible ones: the visible ones before it move on, it goes.
    seen[1]->pos = Position(200, 200, 7);
    TestMonster* another = addMonster({101, 101, 7}, false);
    EXPECT_EQ(client.lookupKnownCreature(another->getID()).removedId, seen[1]->getID());
    EXPECT_TRUE(client.lookupKnownCreature(seen[0]->getID()).known);
}

TEST_F(ProtocolMap, TheRecordCarriesHealthOutfitAndLightByTheCreaturesState)
{
    TestMonster* rat = addMonster({101, 101, 7}, false);
    struct Case {
        int32_t health, healthMax, lookType, invisibleTicks;
        uint8_t sentHealth;
        std::string outfit;
    };
    const Case cases[] = {
        {75, 150, 128, 0, 50, PLAIN_OUTFIT},
        {0, 150, 128, 0, 1, PLAIN_OUTFIT},     // never below 1
        {149, 150, 128, 0, 99, PLAIN_OUTFIT},  // integer division
        {10, 0, 128, 0, 100, PLAIN_OUTFIT},    // no maximum: full while alive, not a division by 0
        {0, 0, 128, 0, 1, PLAIN_OUTFIT},
        {300, 150, 128, 0, 100, PLAIN_OUTFIT},  // above the maximum shows full
        {150, 150, 1500, 0, 100, Bytes().u8(0).u16(wire::STATUE_CLIENT)},  // looks like an item
        {150, 150, 128, 500, 100, Bytes().u8(0).u16(0)},                   // invisible
        {150, 150, 1500, 500, 100, Bytes().u8(0).u16(wire::STATUE_CLIENT)},  // the item look wins
    };
    for (const Case& c : cases) {
        rat->health = c.health;
        rat->healthMax = c.healthMax;
        rat->lookType = c.lookType;
        rat->invisibleTicks = c.invisibleTicks;
        EXPECT_EQ(recordOf(rat), newCreatureRecord(0, rat->getID(), "rat", c.sentHealth, 0, c.outfit, 0, 0xD7, 220).str())
            << c.health << "/" << c.healthMax << " look " << c.lookType;
    }
    rat->health = rat->healthMax = 10;
    rat->invisibleTicks = 0;
    rat->lookType = 130;
    rat->lookHead = 0x101;  // the low byte goes
    rat->lookBody = 2;
    rat->lookLegs = 3;
    rat->lookFeet = 4;
    rat->setDirection(WEST);
    rat->speed = 0x1234;
    EXPECT_EQ(recordOf(rat),
              newCreatureRecord(0, rat->getID(), "rat", 100, 3, Bytes().u8(130).u8(1).u8(2).u8(3).u8(4), 0, 0xD7, 0x1234)
                  .str());

    Player* torch = addPlayer("Torch", {101, 101, 7}, false);
    torch->setCreatureLight(6, 215);
    EXPECT_EQ(recordOf(torch), newCreatureRecord(0, torch->getID(), "Torch", 100, 0, PLAIN_OUTFIT, 6, 215, 220).str());
}

TEST_F(ProtocolMap, PartyMembersShowTheGreenSkullAndTheirShields)
{
    Player* member = addPlayer("Member", {101, 100, 7}, false);
    Player* invited = addPlayer("Invited", {102, 100, 7}, false);
    Player* inviter = addPlayer("Inviter", {103, 100, 7}, false);
    Player* white = addPlayer("White", {104, 100, 7}, false);
    Parties& parties = gameWorld->parties;
    for (const Player* inParty : {viewer, member, white}) parties.setParty(inParty->getID(), viewer->getID());
    white->skull = SKULL_WHITE;
    parties.invite(viewer->getID(), invited->getID());
    parties.invite(inviter->getID(), viewer->getID());
    struct Case {
        Player* seen;
        uint8_t skull, shield;
    };
    for (const Case& c : {Case{member, 2, 3}, Case{white, 3, 3}, Case{invited, 0, 2}, Case{inviter, 0, 1}}) {
        const std::string record = recordOf(c.seen);
        EXPECT_EQ(uint8_t(record[record.size() - 2]), c.skull) << c.seen->getName();
        EXPECT_EQ(uint8_t(record.back()), c.shield) << c.seen->getName();
    }
    // The member sees the leader with the leader's shield.
    NetworkMessage msg;
    connection(member).addCreature(msg, viewer, false, 0);
    EXPECT_EQ(uint8_t(msg.body()[msg.body().size() - 2]), 2);
    EXPECT_EQ(uint8_t(msg.body().back()), 4);
    // A creature that is no player in the world shows its own skull and no shield.
    TestMonster* rat = addMonster({101, 101, 7}, false);
    rat->skull = SKULL_RED;
    const std::string record = recordOf(rat);
    EXPECT_EQ(uint8_t(record[record.size() - 2]), 4);
    EXPECT_EQ(uint8_t(record.back()), 0);
}

}  // namespace
