// Item decay where the items lie: in the containers that hold them with the players who see them
// told, on tiles after a clean-up took them away, in an inventory slot, and items whose type has
// no decay time; the decay check's own rules are in GameOutputTest.
#include <gtest/gtest.h>

#include "game/GameTestAccess.h"
#include "support/WorldFixtures.h"
#include "world/Container.h"

using namespace testitems;

namespace {

class GameDecayTest : public ::testing::Test {
protected:
    // An item filed for decay where it lies on the ground, then taken up (the caller's now).
    Item* filedOnTheGround(uint16_t id, const Position& pos)
    {
        Item* item = Item::create(id);
        EXPECT_TRUE(world.game.placeThing(nullptr, pos, item));
        world.game.queueDecay(item);
        EXPECT_TRUE(world.game.takeThing(nullptr, pos, item, false));
        return item;
    }
    std::vector<std::pair<int32_t, size_t>> blocks() { return GameTestAccess::decayBlocks(world.game); }
    // The decay checks of that many seconds, one every ten.
    void pass(int32_t seconds)
    {
        for (int32_t s = 0; s < seconds; s += 10) world.game.checkDecay(DECAY_TICK_MS);
    }

    TestWorld world;
    const Position here{100, 100, 7};
};

}  // namespace

TEST_F(GameDecayTest, ItemsInACarriedBackpackDecayThroughTheirStagesWithItsViewersTold)
{
    Player* ann = world.enterPlayer("Ann", here);
    Player* ben = world.enterPlayer("Ben", Position(101, 100, 7));
    auto* backpack = static_cast<Container*>(Item::create(BACKPACK));
    ASSERT_TRUE(ann->setInventoryItem(backpack, SLOT_BACKPACK, true));
    ann->addContainer(0, backpack);
    ben->addContainer(3, backpack);  // looking into it
    for (const uint16_t id : {TORCH, MYSTERY_BOX, BURNT_TORCH})
        ASSERT_TRUE(backpack->addItem(filedOnTheGround(id, here)));  // front first: burnt, box, torch
    world.takeLog();

    pass(10);  // the box becomes a bag in its place
    ASSERT_EQ(backpack->getItem(1)->getId(), BAG);
    EXPECT_EQ(world.takeLog(),
              (std::vector<std::string>{"Ann update 1 of 1988 to 1987 x0", "Ann stats", "Ben update 1 of 1988 to 1987 x0"}));
    // The burnt torch goes at 60 s, and with it the bag, of a type that vanishes after 60 s: filed
    // when the box turned into it, it joined the block of 60 s that the walk had not reached yet.
    pass(50);
    EXPECT_EQ(backpack->size(), 1u);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Ann remove 0 from 1988", "Ann stats", "Ben remove 0 from 1988",
                                                         "Ann remove 0 from 1988", "Ann stats", "Ben remove 0 from 1988"}));
    pass(240);  // the torch burns down where it lies and is filed again
    Item* torch = backpack->getItem(0);
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(torch->getId(), BURNT_TORCH);
    EXPECT_TRUE(torch->isDecaying());
    EXPECT_EQ(world.takeLog(),
              (std::vector<std::string>{"Ann update 0 of 1988 to 3201 x0", "Ann stats", "Ben update 0 of 1988 to 3201 x0"}));
    pass(50);
    EXPECT_EQ(backpack->size(), 0u);
    EXPECT_TRUE(blocks().empty());
}

TEST_F(GameDecayTest, AContainerDecayingInAChestClosesItsWindowsAndItsSuccessorDecaysOn)
{
    Player* ann = world.enterPlayer("Ann", here);
    Item* chest = Item::create(CRATE);
    ASSERT_TRUE(world.game.placeThing(nullptr, Position(101, 100, 7), chest));
    auto* body = static_cast<Container*>(filedOnTheGround(BODY, here));  // becomes remains in a box, then remains
    ASSERT_TRUE(static_cast<Container*>(chest)->addItem(body));
    ann->addContainer(0, static_cast<Container*>(chest));
    world.takeLog();

    pass(30);  // in place: the same container, now the box
    EXPECT_EQ(body->getId(), REMAINS_BOX);
    ann->addContainer(1, body);
    world.takeLog();
    pass(30);  // a new item in its place; its window closes
    EXPECT_EQ(static_cast<Container*>(chest)->getItem(0)->getId(), REMAINS);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Ann closes 3204", "Ann update 0 of 3400 to 3205 x0"}));
    pass(60);
    EXPECT_EQ(static_cast<Container*>(chest)->getItem(0)->getId(), REMAINS) << "remains do not decay";
    EXPECT_TRUE(blocks().empty());
}

TEST_F(GameDecayTest, AnItemInASlotIsFiledAgainAndDecaysOnceItLiesOnTheGround)
{
    Player* ann = world.enterPlayer("Ann", here);
    Item* torch = filedOnTheGround(BURNT_TORCH, here);
    ASSERT_TRUE(ann->setInventoryItem(torch, SLOT_RIGHT, true));
    pass(60);
    EXPECT_EQ(ann->getInventoryItem(SLOT_RIGHT), torch);
    EXPECT_TRUE(torch->isDecaying());
    EXPECT_EQ(blocks(), (std::vector<std::pair<int32_t, size_t>>{{60000, 1}}));

    // Filed while already in a container nobody told of it, it waits the same way.
    ItemPtr bag = makeItem(BAG);
    Item* box = Item::create(MYSTERY_BOX);
    ASSERT_TRUE(static_cast<Container*>(bag.get())->addItem(box));
    world.game.queueDecay(box);
    pass(10);
    EXPECT_EQ(box->getId(), MYSTERY_BOX);
    EXPECT_TRUE(box->isDecaying());

    ann->clearInventorySlot(SLOT_RIGHT, true);
    ASSERT_TRUE(world.game.placeThing(nullptr, here, torch));
    world.takeLog();
    pass(60);
    EXPECT_EQ(world.tile(here)->getStackIndexOf(torch), STACK_INDEX_NONE);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Ann loses 3201 at 2"}));
}

TEST_F(GameDecayTest, ItemsACleanUpTookAwayAreLetGoWithoutAWord)
{
    world.enterPlayer("Ann", Position(101, 100, 7));
    Item* torch = Item::create(TORCH);
    ASSERT_TRUE(world.game.placeThing(nullptr, here, torch));
    world.game.queueDecay(torch);
    EXPECT_EQ(world.game.getMap()->clean(), 1u);
    EXPECT_EQ(torch->getRefCount(), 1) << "the block's";
    world.takeLog();
    pass(300);
    EXPECT_TRUE(world.takeLog().empty());
    EXPECT_TRUE(blocks().empty());
}

TEST_F(GameDecayTest, AnItemOffItsTileMakesNoSuccessor)
{
    world.enterPlayer("Ann", Position(101, 100, 7));
    Item* box = Item::create(MYSTERY_BOX);  // would become a bag
    ASSERT_TRUE(world.game.placeThing(nullptr, here, box));
    world.game.queueDecay(box);
    ASSERT_TRUE(world.tile(here)->removeThing(box));  // held by someone, its position unchanged
    world.takeLog();
    pass(10);
    EXPECT_EQ(box->getId(), MYSTERY_BOX);
    EXPECT_TRUE(world.tile(here)->getDownItems().empty());
    EXPECT_TRUE(world.takeLog().empty());
    EXPECT_TRUE(blocks().empty());
    box->release();
}

TEST_F(GameDecayTest, AnItemWithoutDecayTimeIsFiledOnceItsTypeHasOne)
{
    Item* flame = Item::create(EVERLASTING);
    ASSERT_TRUE(world.game.placeThing(nullptr, here, flame));
    world.game.queueDecay(flame);
    EXPECT_FALSE(flame->isDecaying());
    EXPECT_TRUE(blocks().empty());
    flame->setId(BURNT_TORCH);  // as a script may change it
    world.game.queueDecay(flame);
    EXPECT_TRUE(flame->isDecaying());
    EXPECT_EQ(blocks(), (std::vector<std::pair<int32_t, size_t>>{{60000, 1}}));
}
