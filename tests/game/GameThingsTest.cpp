// Things in inventory slots and open containers: placing and taking with the owner and the
// players near the container told, the weight of what a player carries, what a place stands for
// on the map and the thing found at a place.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PlayerFixtures.h"
#include "support/WorldFixtures.h"
#include "world/Container.h"

namespace {

// Ann's own square, and so also the map position that her slots and carried containers are
// expected to stand for.
const Position here(100, 100, 7);
const Position bagSquare(101, 100, 7);
// The tests rely on BAG_WINDOW + 1, which is 3, being closed until a test opens it.
constexpr uint8_t BAG_WINDOW = 2;

Position slotPlace(int32_t slot)
{
    // OFF_MAP_X in x says that this is no map square; y then carries the slot number and z is
    // unused.
    return Position(OFF_MAP_X, slot, 0);
}

Position windowPlace(uint8_t window, int32_t index)
{
    // The flag in y tells a window from a slot, and z is the index inside the container. Window 2
    // with index 3 gives y 0x42 and z 3, the same place that a later test writes out by hand.
    return Position(OFF_MAP_X, CONTAINER_PLACE_FLAG | window, index);
}

// Ann has a bag open that lies beside her; Ben stands two squares from the bag, Cid three.
class OpenBag : public ::testing::Test {
protected:
    // Only Ann gets a window onto the bag. Ben is told of changes because he stands near it, and
    // Cid, one square further off, must never appear in a log.
    void SetUp() override
    {
        ann = world.enterPlayer("ann", here);
        world.enterPlayer("ben", Position(103, 102, 7));
        world.enterPlayer("cid", Position(104, 100, 7));
        bag = static_cast<Container*>(Item::create(testitems::BAG));
        ASSERT_TRUE(world.game.placeThing(nullptr, bagSquare, bag));
        ann->addContainer(BAG_WINDOW, bag);
        // Drops the lines written while the world was set up, so that each test compares only what
        // its own calls caused.
        world.takeLog();
    }

    TestWorld world;
    Player* ann = nullptr;
    // Once placed, the bag belongs to the world; this is a plain pointer for looking into it and
    // must not be released.
    Container* bag = nullptr;
};

}  // namespace

TEST_F(OpenBag, AnItemPutIntoAnOpenContainerIsShownToThePlayersNearItAndGoesFirst)
{
    ASSERT_TRUE(world.game.placeThing(ann, windowPlace(BAG_WINDOW, 0), Item::create(testitems::GOLD, 10)));
    Item* sword = Item::create(testitems::SWORD);
    // Index 5 lies far beyond the single item inside, yet the sword goes to the front and pushes
    // the gold from index 0 to 1.
    ASSERT_TRUE(world.game.placeThing(ann, windowPlace(BAG_WINDOW, 5), sword));
    EXPECT_EQ(bag->getItem(0), sword);
    // An item inside a container has no square of its own, which its x shows.
    EXPECT_EQ(sword->pos.x, OFF_MAP_X);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann add 2148 to 1987", "ben add 2148 to 1987",
                                                         "ann add 2376 to 1987", "ben add 2376 to 1987"}));

    // The gold is addressed at index 1, where the sword pushed it; the log line repeats that index
    // along with the count of 10.
    world.game.sendUpdateThing(ann, windowPlace(BAG_WINDOW, 1), bag->getItem(1), 0);
    EXPECT_EQ(world.takeLog(),
              (std::vector<std::string>{"ann update 1 of 1987 to 2148 x10", "ben update 1 of 1987 to 2148 x10"}));
}

TEST_F(OpenBag, AnItemTakenFromAnOpenContainerIsReportedAtItsIndexAndItsWindowsClose)
{
    Item* gold = Item::create(testitems::GOLD, 10);
    // Adding straight to the container goes past the game, so these two additions leave no lines
    // in the log checked below.
    ASSERT_TRUE(bag->addItem(gold));
    Item* backpack = Item::create(testitems::BACKPACK);
    ASSERT_TRUE(bag->addItem(backpack));  // index 0, the gold at 1

    // The last argument decides whether the item is marked as removed: true here, false for the
    // backpack below. In both cases the caller gets the reference and has to release it.
    ASSERT_TRUE(world.game.takeThing(ann, windowPlace(BAG_WINDOW, 1), gold, true));
    EXPECT_TRUE(gold->removed);
    gold->release();  // handed back to the caller
    ASSERT_TRUE(world.game.takeThing(ann, windowPlace(BAG_WINDOW, 0), backpack, false));
    EXPECT_FALSE(backpack->removed);
    backpack->release();
    EXPECT_EQ(bag->size(), 0);
    // The gold yields only the remove lines. The backpack is a container, so each player near it
    // is also told to close 1988, right after the removal.
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann remove 1 from 1987", "ben remove 1 from 1987",
                                                         "ann remove 0 from 1987", "ann closes 1988",
                                                         "ben remove 0 from 1987", "ben closes 1988"}));
}

TEST_F(OpenBag, NothingIsTakenThatIsNotThereAndNothingPutWhereThereIsNoRoom)
{
    Item* gold = Item::create(testitems::GOLD, 10);
    EXPECT_FALSE(world.game.takeThing(ann, windowPlace(BAG_WINDOW, 0), gold, true));  // not in the bag
    EXPECT_FALSE(world.game.takeThing(ann, windowPlace(BAG_WINDOW + 1, 0), gold, true));  // no such window
    // Without a player there are no windows to look the number up in, so the same place leads
    // nowhere.
    EXPECT_FALSE(world.game.takeThing(nullptr, windowPlace(BAG_WINDOW, 0), gold, true));
    EXPECT_FALSE(gold->removed);

    while (bag->size() < bag->capacity()) ASSERT_TRUE(bag->addItem(Item::create(testitems::SWORD)));
    // The bag is full by now, so the gold is refused although the window is open and the index is
    // valid.
    EXPECT_FALSE(world.game.placeThing(ann, windowPlace(BAG_WINDOW, 0), gold));
    EXPECT_FALSE(world.game.placeThing(ann, windowPlace(BAG_WINDOW + 1, 0), gold));
    EXPECT_FALSE(world.game.placeThing(nullptr, windowPlace(BAG_WINDOW, 0), gold));
    EXPECT_TRUE(world.takeLog().empty());
    // A refused placing must not touch the reference. If it did, the release below would be one
    // too many.
    EXPECT_EQ(gold->getRefCount(), 1);  // still the caller's
    gold->release();
}

TEST(GameThings, ACarriedContainerWeighsWhatGoesInAndOutAndItsOwnerSeesTheStats)
{
    loadTestConfig("");  // players below the privileged access carry weight
    TestWorld world;
    Player* ann = world.enterPlayer("ann", here);
    Container* backpack = static_cast<Container*>(Item::create(testitems::BACKPACK));
    ASSERT_TRUE(ann->setInventoryItem(backpack, SLOT_BACKPACK, true));
    ann->addContainer(0, backpack);
    // Measured with the backpack already worn, so the comparisons below hold whatever the backpack
    // itself weighs.
    const double empty = ann->getInventoryWeight();
    world.takeLog();

    Item* sword = Item::create(testitems::SWORD);
    ASSERT_TRUE(world.game.placeThing(ann, windowPlace(0, 0), sword));
    EXPECT_DOUBLE_EQ(ann->getInventoryWeight(), empty + 35.0);  // the sword's weight
    ASSERT_TRUE(world.game.takeThing(ann, windowPlace(0, 0), sword, false));
    EXPECT_DOUBLE_EQ(ann->getInventoryWeight(), empty);
    sword->release();
    // Each change sends the container line first and the stats after it. The bag on the ground in
    // the tests above brought no stats line, because nobody carried it.
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann add 2376 to 1988", "ann stats", "ann remove 0 from 1988",
                                                         "ann stats"}));
}

TEST(GameThings, WithNobodyNearAContainerItsOwnerIsToldOfAnAdditionAndNobodyOfAnUpdate)
{
    TestWorld world;
    Player* ann = world.player("ann", here);  // not in the world: nobody stands near her
    Container* backpack = static_cast<Container*>(Item::create(testitems::BACKPACK));
    ASSERT_TRUE(ann->setInventoryItem(backpack, SLOT_BACKPACK, true));
    ann->addContainer(0, backpack);

    Item* gold = Item::create(testitems::GOLD, 10);
    // The search for players near the container finds nobody, so the line goes to the carrier
    // directly, followed by her stats.
    ASSERT_TRUE(world.game.placeThing(ann, windowPlace(0, 0), gold));
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann add 2148 to 1988", "ann stats"}));
    // An update has no such way out: it prints an error and tells nobody. Capturing must begin
    // before the call, and reading the captured text also ends the capture.
    testing::internal::CaptureStdout();
    world.game.sendUpdateThing(ann, windowPlace(0, 0), gold, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: sendUpdateThing\n");
    EXPECT_TRUE(world.takeLog().empty());
}

TEST(GameThings, ASlotTakesAnItemInPlaceOfTheOldOneAndGivesUpOnlyTheItemItHolds)
{
    TestWorld world;
    Player* ann = world.enterPlayer("ann", here);
    Item* old = Item::create(testitems::SHIELD);
    ASSERT_TRUE(ann->setInventoryItem(old, SLOT_LEFT, true));
    // This second reference keeps the shield alive when the slot drops its own, so that the count
    // can still be read afterwards.
    old->addRef();  // the test watches it
    world.takeLog();

    Item* sword = Item::create(testitems::SWORD);
    ASSERT_TRUE(world.game.placeThing(ann, slotPlace(SLOT_LEFT), sword));
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), sword);
    EXPECT_EQ(old->getRefCount(), 1);  // the slot let go of it
    old->release();
    Item* spare = Item::create(testitems::SWORD);
    // Number 11 is not a slot that takes an item, so the call fails and the spare stays with the
    // caller.
    EXPECT_FALSE(world.game.placeThing(ann, slotPlace(11), spare));
    spare->release();  // still ours
    // One line for two attempts: the replacement reports the slot once, and the refused placing
    // reports nothing.
    EXPECT_EQ(world.takeLog(), std::vector<std::string>{"ann inventory 6"});

    Item* other = Item::create(testitems::SWORD);
    // The slot does hold a sword, but another object. Items are matched by identity and not by
    // type, so nothing is taken.
    EXPECT_FALSE(world.game.takeThing(ann, slotPlace(SLOT_LEFT), other, true));
    EXPECT_FALSE(world.game.takeThing(ann, slotPlace(SLOT_RIGHT), sword, true));
    EXPECT_FALSE(world.game.takeThing(nullptr, slotPlace(SLOT_LEFT), sword, true));
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), sword);
    EXPECT_TRUE(world.takeLog().empty());
    other->release();

    ASSERT_TRUE(world.game.takeThing(ann, slotPlace(SLOT_LEFT), sword, true));
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), nullptr);
    EXPECT_TRUE(sword->removed);
    // The order is part of the check: stats, then the emptied slot, then the closing of a window
    // on the item, which a slot reports even for a sword.
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann stats", "ann inventory 6", "ann closes 2376"}));
    sword->release();
}

TEST_F(OpenBag, APlaceStandsForAMapPositionAndNamesTheThingThere)
{
    // Every new item goes to the front, so the counts read 5, 4, 3, 2, 1 from index 0 on.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(bag->addItem(Item::create(testitems::GOLD, uint16_t(i + 1))));
    Item* sword = Item::create(testitems::SWORD);
    ASSERT_TRUE(ann->setInventoryItem(sword, SLOT_RIGHT, true));
    Container* backpack = static_cast<Container*>(Item::create(testitems::BACKPACK));
    ASSERT_TRUE(ann->setInventoryItem(backpack, SLOT_BACKPACK, true));
    Container* pouch = static_cast<Container*>(Item::create(testitems::BAG));
    ASSERT_TRUE(backpack->addItem(pouch));
    // Opens the inner container, so that finding the place of window 3 means climbing from the
    // pouch through the backpack to Ann.
    ann->addContainer(3, pouch);

    // The answer expected whenever a place cannot be resolved.
    const Position nowhere(0, 0, 0);
    struct Case {
        const char* name;
        Position place;
        const Player* player;
        Position world;
    };
    // A carried container stands for its carrier's square at any depth, and one on the ground for
    // the square it lies on. Slots and windows mean nothing without a player, while a map square
    // stands for itself.
    const Case cases[] = {
        {"map square", Position(105, 106, 7), ann, Position(105, 106, 7)},
        {"slot", slotPlace(SLOT_RIGHT), ann, here},
        {"slot without a player", slotPlace(SLOT_RIGHT), nullptr, nowhere},
        {"container on the ground", windowPlace(BAG_WINDOW, 3), ann, bagSquare},
        {"container inside a carried one", windowPlace(3, 0), ann, here},
        {"window not open", windowPlace(4, 0), ann, nowhere},
    };
    for (const Case& c : cases) EXPECT_EQ(world.game.thingWorldPosition(c.player, c.place), c.world) << c.name;

    // The gold pieces went in 1 to 5, so the fourth from the front holds 2.
    const Thing* fourth = world.game.thingAt(Position(OFF_MAP_X, 0x42, 3), 0, ann);
    // Stops the test here on null, since the next line goes through the pointer.
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->getItem()->getCountOrSubtype(), 2);
    // Five items fill the indexes 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(world.game.thingAt(windowPlace(BAG_WINDOW, 5), 0, ann), nullptr);
    EXPECT_EQ(world.game.thingAt(windowPlace(BAG_WINDOW, 0), 0, nullptr), nullptr);
    EXPECT_EQ(world.game.thingAt(slotPlace(SLOT_RIGHT), 0, ann), sword);
    EXPECT_EQ(world.game.thingAt(slotPlace(SLOT_RIGHT), 0, nullptr), nullptr);
    // On the map the second argument picks the thing within the square's stack; Ann and the bag
    // are each found at 1 on their squares.
    EXPECT_EQ(world.game.thingAt(here, 1, ann), ann);
    EXPECT_EQ(world.game.thingAt(bagSquare, 1, ann), bag);
    EXPECT_EQ(world.game.thingAt(Position(200, 200, 7), 0, ann), nullptr);
}
