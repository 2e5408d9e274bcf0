// The move notifications between the map, containers and inventory slots: the tiles, windows and
// slots each form writes, the container windows a moved container keeps or loses, and the map
// slices of the own player's steps.
#include <gtest/gtest.h>

#include "ProtocolTestWorld.h"

namespace {

const Position HERE(100, 100, 7);
const std::string GRASS_BYTES = Bytes().u16(wire::GRASS_CLIENT);
const std::string PLAIN_OUTFIT = Bytes().u8(128).u8(0).u8(0).u8(0).u8(0);

class ProtocolMoves : public ProtocolWorld {
protected:
    void SetUp() override
    {
        ProtocolWorld::SetUp();
        viewer = addPlayer("Viewer", HERE);
        other = addPlayer("Other", {101, 101, 7});
        quiet(viewer);
        quiet(other);
    }
    // The stats as sent, so the next move sends none; the client's inbox emptied.
    void quiet(Player* player)
    {
        player->sendStats();
        sent(player);
    }
    Item* item(uint16_t id, uint16_t count = 0)
    {
        Item* made = Item::create(id, count);
        owned.push_back(made);
        return made;
    }
    // Moves a creature between tiles as the game does before it tells anyone.
    static void step(Creature* creature, const Position& to)
    {
        Tile* from = gameWorld->tileAt(creature->pos);
        if (from) from->removeThing(creature);
        creature->pos = to;
        if (Tile* tile = gameWorld->tileAt(to)) tile->addThing(creature);
    }

    Player* viewer = nullptr;
    Player* other = nullptr;
};

TEST_F(ProtocolMoves, ACreatureStepSeenAtBothEndsIsOneMove)
{
    TestMonster* rat = addMonster({101, 100, 7});
    grass({102, 100, 7});
    step(rat, {102, 100, 7});
    viewer->onThingMove(rat, rat, {101, 100, 7}, 1, 1, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6D).pos(101, 100, 7).u8(1).pos(102, 100, 7).str());

    // Off a tile that still holds ten things: the thing hidden behind comes into view.
    Tile& crowded = grass({103, 100, 7});
    for (int i = 0; i < 10; ++i) crowded.addThing(Item::create(wire::WALL));
    rat->pos = Position(103, 100, 7);
    viewer->onThingMove(rat, rat, {103, 100, 7}, 11, 1, 1);
    Bytes expected;
    expected.u8(0x6D).pos(103, 100, 7).u8(11).pos(103, 100, 7);
    expected.u8(0x69).pos(103, 100, 7).raw(GRASS_BYTES);
    for (int i = 0; i < 9; ++i) expected.u16(wire::WALL_CLIENT);
    expected.u8(0x00).u8(0xFF);
    EXPECT_EQ(sent(viewer), expected.str());
}

TEST_F(ProtocolMoves, ACreatureLeavingOrEnteringTheViewIsRemovedOrIntroduced)
{
    TestMonster* rat = addMonster({109, 100, 7});
    grass({110, 100, 7});
    step(rat, {110, 100, 7});
    viewer->onThingMove(rat, rat, {109, 100, 7}, 1, 1, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6C).pos(109, 100, 7).u8(1).str());

    step(rat, {109, 100, 7});
    viewer->onThingMove(rat, rat, {110, 100, 7}, 1, 1, 1);
    EXPECT_EQ(sent(viewer),
              Bytes().u8(0x6A).pos(109, 100, 7).raw(newCreatureRecord(0, rat->getID(), "rat", 100, 0, PLAIN_OUTFIT, 0, 0xD7, 220))
                  .str());

    // A teleport shows no removal, only the arrival; a removed creature shows nothing.
    grass({105, 100, 7});
    step(rat, {105, 100, 7});
    viewer->onTeleport(rat, {109, 100, 7}, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6A).pos(105, 100, 7).u16(0x62).u32(rat->getID()).u8(100).u8(0).raw(PLAIN_OUTFIT)
                                .u8(0).u8(0xD7).u16(220).u8(0).u8(0).str());
    rat->removed = true;
    viewer->onTeleport(rat, {109, 100, 7}, 1);
    EXPECT_EQ(sent(viewer), "");
    rat->removed = false;
}

TEST_F(ProtocolMoves, TheOwnPlayerSteppingNorthEastGetsTheNewRowThenTheNewColumn)
{
    grass({101, 99, 7});
    grass({95, 93, 7});   // in the new north row, column 3
    grass({110, 100, 7});  // in the new east column, row 7
    step(viewer, {101, 99, 7});
    viewer->onThingMove(viewer, viewer, HERE, 1, 1, 1);
    Bytes expected;
    expected.u8(0x6D).pos(HERE).u8(1).pos(101, 99, 7);
    // 18 x 1 at the old x - 8, the new y - 6, over 8 floors: 144 positions.
    expected.u8(0x65).u8(2).u8(0xFF).raw(GRASS_BYTES).u8(140).u8(0xFF);
    // 1 x 14 at the new x + 9, the new y - 6: 112 positions.
    expected.u8(0x66).u8(6).u8(0xFF).raw(GRASS_BYTES).u8(104).u8(0xFF);
    EXPECT_EQ(sent(viewer), expected.str());
}

TEST_F(ProtocolMoves, TheOwnPlayerSteppingSouthWestGetsTheSouthRowAndTheWestColumn)
{
    grass({99, 101, 7});
    grass({92, 108, 7});  // the new south row at the old x - 8: column 0
    grass({91, 95, 7});   // the new west column at the new x - 8: row 0
    step(viewer, {99, 101, 7});
    viewer->onThingMove(viewer, viewer, HERE, 1, 1, 1);
    Bytes expected;
    expected.u8(0x6D).pos(HERE).u8(1).pos(99, 101, 7);
    expected.u8(0x67).raw(GRASS_BYTES).u8(143).u8(0xFF);
    expected.u8(0x68).raw(GRASS_BYTES).u8(111).u8(0xFF);
    EXPECT_EQ(sent(viewer), expected.str());
}

TEST_F(ProtocolMoves, ATeleportedOwnPlayerGetsTheWholeMapAndNoMove)
{
    grass({150, 150, 7});
    step(viewer, {150, 150, 7});
    viewer->onTeleport(viewer, HERE, 1);
    Bytes expected;
    expected.u8(0x64).pos(150, 150, 7).u8(117).u8(0xFF).raw(GRASS_BYTES);
    expected.raw(newCreatureRecord(0, viewer->getID(), "Viewer", 100, 0, PLAIN_OUTFIT, 0, 0, 220));
    expected.u8(0xFF).u8(0xFF);
    for (int i = 0; i < 6; ++i) expected.u8(0xFF).u8(0xFF);
    expected.u8(105).u8(0xFF);
    EXPECT_EQ(sent(viewer), expected.str());
}

TEST_F(ProtocolMoves, StepsAwayCloseTheWindowsOfContainersLeftOnTheMap)
{
    Container* chest = container(wire::BAG);
    chest->pos = Position(99, 100, 7);
    Container* carried = container(wire::BACKPACK);
    carried->pos.x = OFF_MAP_X;  // in a slot
    viewer->addContainer(0, carried);
    viewer->addContainer(1, chest);
    grass({101, 100, 7});
    step(viewer, {101, 100, 7});
    viewer->onThingMove(viewer, viewer, HERE, 1, 1, 1);
    const std::string got = sent(viewer);
    EXPECT_EQ(got.substr(got.size() - 2), Bytes().u8(0x6F).u8(1).str());
    EXPECT_EQ(viewer->getContainer(1), nullptr);
    EXPECT_EQ(viewer->getContainer(0), carried) << "a carried container stays open";
    viewer->closeContainer(0);
}

TEST_F(ProtocolMoves, AnItemMovedOnTheGroundIsRemovedAndAdded)
{
    Item* sword = Item::create(wire::SWORD);
    grass({103, 101, 7}).addThing(sword);
    sword->pos = Position(103, 101, 7);
    viewer->onThingMove(other, sword, {102, 100, 7}, 1, 1, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6C).pos(102, 100, 7).u8(1).u8(0x6A).pos(103, 101, 7).u16(wire::SWORD_CLIENT).str());

    // A container carried two squares away closes its windows.
    Container* bag = dynamic_cast<Container*>(Item::create(wire::BAG));
    grass({102, 102, 7}).addThing(bag);
    bag->pos = Position(102, 102, 7);
    viewer->addContainer(0, bag);
    viewer->onThingMove(other, bag, {101, 101, 7}, 1, 1, 1);
    EXPECT_EQ(sent(viewer),
              Bytes().u8(0x6C).pos(101, 101, 7).u8(1).u8(0x6A).pos(102, 102, 7).u16(wire::BAG_CLIENT).u8(0x6F).u8(0).str());
}

TEST_F(ProtocolMoves, CoinsMovedOntoAStackInAnotherContainerOverflowIntoANewStack)
{
    // 30 of 50 coins onto a stack of 80: the source keeps 20, the destination holds 100 and 10 more.
    Container* from = container(wire::BAG);
    Container* to = container(wire::BAG);
    Item* left = item(wire::GOLD, 20);
    Item* joined = item(wire::GOLD, 100);
    viewer->addContainer(0, from);
    viewer->addContainer(1, to);
    viewer->onThingMove(viewer, from, 2, left, 50, to, 0, joined, 80, 30);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x71).u8(0).u8(2).u16(wire::GOLD_CLIENT).u8(20)
                                .u8(0x71).u8(1).u8(0).u16(wire::GOLD_CLIENT).u8(100)
                                .u8(0x70).u8(1).u16(wire::GOLD_CLIENT).u8(10).str());
    viewer->closeContainer(0);
    viewer->closeContainer(1);
}

TEST_F(ProtocolMoves, MovesWithinOneContainer)
{
    Container* bag = container(wire::BAG);
    viewer->addContainer(2, bag);
    struct Case {
        const char* what;
        Item* item;
        uint8_t oldFromCount;
        Item* toItem;
        uint8_t oldToCount, count;
        std::string expected;
    };
    Item* fifteen = item(wire::GOLD, 15);
    Item* none = item(wire::GOLD, 0);
    Item* sixty = item(wire::GOLD, 60);
    Item* full = item(wire::GOLD, 100);
    Item* sword = item(wire::SWORD);
    const Case cases[] = {
        {"part of a stack to a free slot", fifteen, 20, nullptr, 0, 5,
         Bytes().u8(0x71).u8(2).u8(3).u16(wire::GOLD_CLIENT).u8(15).u8(0x70).u8(2).u16(wire::GOLD_CLIENT).u8(5)},
        {"a whole stack to a free slot", none, 20, nullptr, 0, 20,
         Bytes().u8(0x72).u8(2).u8(3).u8(0x70).u8(2).u16(wire::GOLD_CLIENT).u8(20)},
        {"a whole stack onto another", none, 20, sixty, 40, 20,
         Bytes().u8(0x71).u8(2).u8(1).u16(wire::GOLD_CLIENT).u8(60).u8(0x72).u8(2).u8(3)},
        {"part of a stack onto another, overflowing", fifteen, 45, full, 80, 30,
         Bytes().u8(0x71).u8(2).u8(1).u16(wire::GOLD_CLIENT).u8(100).u8(0x71).u8(2).u8(3).u16(wire::GOLD_CLIENT).u8(15)
             .u8(0x70).u8(2).u16(wire::GOLD_CLIENT).u8(10)},
        {"part of a stack onto another, filling it", fifteen, 45, full, 70, 30,
         Bytes().u8(0x71).u8(2).u8(1).u16(wire::GOLD_CLIENT).u8(100).u8(0x71).u8(2).u8(3).u16(wire::GOLD_CLIENT).u8(15)},
        {"an item that does not stack", sword, 0, nullptr, 0, 1,
         Bytes().u8(0x72).u8(2).u8(3).u8(0x70).u8(2).u16(wire::SWORD_CLIENT)},
    };
    for (const Case& c : cases) {
        viewer->onThingMove(viewer, bag, 3, c.item, c.oldFromCount, bag, 1, c.toItem, c.oldToCount, c.count);
        EXPECT_EQ(sent(viewer), c.expected) << c.what;
    }
    viewer->closeContainer(2);
}

TEST_F(ProtocolMoves, AContainerMovedIntoAnotherKeepsItsWindowsOnlyWhereTheyCanStillBeSeen)
{
    Container* moved = container(wire::BAG);
    Container* carried = container(wire::BACKPACK);
    viewer->setInventoryItem(carried, SLOT_BACKPACK, true);
    carried->addRef();  // the slot's
    Container* chest = container(wire::BACKPACK);
    Container* from = container(wire::BACKPACK);
    quiet(viewer);
    struct Case {
        const char* what;
        Container* destination;
        Position chestAt;
        bool chestShown;
        bool kept;
    };
    const Case cases[] = {
        {"into a carried container", carried, {0xFFFF, 0, 0}, false, true},
        {"into a chest beside the player that another window shows", chest, {101, 101, 7}, true, true},
        {"into a chest beside the player that no other window shows", chest, {101, 101, 7}, false, false},
        {"into a chest two squares away that another window shows", chest, {102, 100, 7}, true, false},
    };
    for (const Case& c : cases) {
        chest->pos = c.chestAt;
        viewer->addContainer(0, from);
        viewer->addContainer(5, moved);
        if (c.chestShown) viewer->addContainer(6, chest);
        viewer->onThingMove(viewer, from, 0, moved, 0, c.destination, 0, nullptr, 0, 1);
        const std::string got = sent(viewer);
        const std::string closing = Bytes().u8(0x6F).u8(5);
        EXPECT_EQ(got.substr(0, 2) == closing, !c.kept) << c.what;
        EXPECT_EQ(viewer->getContainer(5) == moved, c.kept) << c.what;
        viewer->closeContainer(0);
        viewer->closeContainer(5);
        viewer->closeContainer(6);
    }
    viewer->clearInventorySlot(SLOT_BACKPACK, true);
    carried->release();
}

TEST_F(ProtocolMoves, InventorySlotsChangeForTheOwnPlayerOnly)
{
    Container* backpack = container(wire::BACKPACK);
    viewer->addContainer(0, backpack);
    other->addContainer(0, backpack);
    Item* sword = item(wire::SWORD);
    // Slot 5 into the backpack.
    viewer->onThingMove(viewer, 5, sword, 1, backpack, 0, nullptr, 0, 1);
    other->onThingMove(viewer, 5, sword, 1, backpack, 0, nullptr, 0, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x70).u8(0).u16(wire::SWORD_CLIENT).u8(0x79).u8(5).str());
    EXPECT_EQ(sent(other), Bytes().u8(0x70).u8(0).u16(wire::SWORD_CLIENT).str());

    // Slot 5 to slot 6.
    viewer->setInventoryItem(sword, SLOT_LEFT, true);
    sword->addRef();
    viewer->onThingMove(viewer, 5, sword, 1, 6, nullptr, 0, 1);
    other->onThingMove(viewer, 5, sword, 1, 6, nullptr, 0, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x79).u8(5).u8(0x78).u8(6).u16(wire::SWORD_CLIENT).str());
    EXPECT_EQ(sent(other), "");

    // Slot 6 to the ground beside the player.
    viewer->clearInventorySlot(SLOT_LEFT, true);
    sword->release();
    viewer->onThingMove(viewer, 6, sword, 1, Position(101, 100, 7), nullptr, 0, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6A).pos(101, 100, 7).u16(wire::SWORD_CLIENT).u8(0x79).u8(6).str());
    viewer->closeContainer(0);
    other->closeContainer(0);
}

TEST_F(ProtocolMoves, AnItemTakenIntoASlotPutsWhatTheSlotHeldInItsPlace)
{
    Container* bag = container(wire::BAG);
    viewer->addContainer(0, bag);
    Item* sword = item(wire::SWORD);
    Item* letter = item(wire::LETTER);
    viewer->setInventoryItem(sword, SLOT_RIGHT, true);
    sword->addRef();
    // From the bag's slot 1 into slot 5, which held the letter: the letter goes into the bag.
    viewer->onThingMove(viewer, bag, 1, sword, 1, 5, letter, 1, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x72).u8(0).u8(1).u8(0x70).u8(0).u16(wire::LETTER_CLIENT)
                                .u8(0x78).u8(5).u16(wire::SWORD_CLIENT).str());
    // Part of a stack into a slot leaves the rest in the bag.
    Item* rest = item(wire::GOLD, 20);
    viewer->onThingMove(viewer, bag, 2, rest, 50, 10, nullptr, 0, 30);
    EXPECT_EQ(sent(viewer).substr(0, 6), Bytes().u8(0x71).u8(0).u8(2).u16(wire::GOLD_CLIENT).u8(20).str());

    // From the ground into slot 5, which held the letter: the letter drops where the sword lay.
    grass({101, 100, 7});
    viewer->onThingMove(viewer, Position(101, 100, 7), 1, sword, 1, 5, letter, 1, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x78).u8(5).u16(wire::SWORD_CLIENT).u8(0x6C).pos(101, 100, 7).u8(1)
                                .u8(0x6A).pos(101, 100, 7).u16(wire::LETTER_CLIENT).str());
    viewer->clearInventorySlot(SLOT_RIGHT, true);
    sword->release();
    viewer->closeContainer(0);
}

TEST_F(ProtocolMoves, ContainersBetweenTheGroundAndWindows)
{
    Container* backpack = container(wire::BACKPACK);
    viewer->addContainer(0, backpack);
    Container* bag = container(wire::BAG);
    viewer->addContainer(1, bag);

    // The bag out of the backpack onto the ground beside the player: shown again, then moved.
    viewer->onThingMove(viewer, backpack, 0, bag, 1, Position(101, 100, 7), nullptr, 0, 1);
    std::vector<std::string> got = frames(viewer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes().u8(0x6E).u8(1).u16(wire::BAG_CLIENT).str("bag").u8(8).u8(0).u8(0)
                          .u8(0x6A).pos(101, 100, 7).u16(wire::BAG_CLIENT).u8(0x72).u8(0).u8(0).str());
    // Onto the ground two squares away: closed first.
    viewer->onThingMove(viewer, backpack, 0, bag, 1, Position(102, 100, 7), nullptr, 0, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6F).u8(1).u8(0x6A).pos(102, 100, 7).u16(wire::BAG_CLIENT)
                                .u8(0x72).u8(0).u8(0).str());

    // Coins from the ground, part of a stack, into the backpack: the tile is sent again.
    const Position ground(101, 99, 7);
    grass(ground).addThing(Item::create(wire::GOLD, 20));
    Item* left = item(wire::GOLD, 20);
    viewer->onThingMove(viewer, ground, 1, left, 50, backpack, 0, nullptr, 0, 30);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x69).pos(ground).raw(GRASS_BYTES).u16(wire::GOLD_CLIENT).u8(20).u8(0x00).u8(0xFF)
                                .u8(0x70).u8(0).u16(wire::GOLD_CLIENT).u8(30).str());
    // A sword from the ground into the backpack: removed from its stack position.
    Item* sword = item(wire::SWORD);
    viewer->onThingMove(viewer, ground, 2, sword, 1, backpack, 0, nullptr, 0, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6C).pos(ground).u8(2).u8(0x70).u8(0).u16(wire::SWORD_CLIENT).str());

    // The bag from the ground into the carried backpack keeps its window, shown again first.
    viewer->setInventoryItem(backpack, SLOT_BACKPACK, true);
    backpack->addRef();
    viewer->addContainer(1, bag);
    quiet(viewer);
    viewer->onThingMove(viewer, ground, 2, bag, 1, backpack, 0, nullptr, 0, 1);
    got = frames(viewer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Bytes().u8(0x6E).u8(1).u16(wire::BAG_CLIENT).str("bag").u8(8).u8(0).u8(0)
                          .u8(0x6C).pos(ground).u8(2).u8(0x70).u8(0).u16(wire::BAG_CLIENT).str());
    // Into a chest on the map that no other window shows: closed first.
    Container* chest = container(wire::BACKPACK);
    chest->pos = Position(101, 100, 7);
    viewer->onThingMove(viewer, ground, 2, bag, 1, chest, 0, nullptr, 0, 1);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6F).u8(1).u8(0x6C).pos(ground).u8(2).str());
    viewer->clearInventorySlot(SLOT_BACKPACK, true);
    backpack->release();
    viewer->closeContainer(0);
}

TEST_F(ProtocolMoves, ChangedStatsGoOutBeforeTheMove)
{
    Container* bag = container(wire::BAG);
    viewer->addContainer(0, bag);
    viewer->health = 100;
    Item* sword = item(wire::SWORD);
    viewer->onThingMove(viewer, bag, 0, sword, 1, bag, 1, nullptr, 0, 1);
    const std::string got = sent(viewer);
    EXPECT_EQ(got.substr(0, 3), Bytes().u8(0xA0).u16(100).str());
    const std::string move = Bytes().u8(0x72).u8(0).u8(0).u8(0x70).u8(0).u16(wire::SWORD_CLIENT);
    ASSERT_GT(got.size(), move.size());
    EXPECT_EQ(got.substr(got.size() - move.size()), move);
    EXPECT_FALSE(viewer->statsChanged());
    viewer->closeContainer(0);
}

}  // namespace
