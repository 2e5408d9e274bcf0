// Moving items between inventory slots, open containers and the ground: stacks merged, split and
// overflowing, bags dropped onto, swaps in a hand, and the rules of distance, weight, room,
// depots, wear slots and containers put into themselves.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "support/PlayerFixtures.h"
#include "support/WorldFixtures.h"
#include "world/Container.h"

using namespace testitems;
using namespace playeritems;

namespace {

using Log = std::vector<std::string>;

// These tests drive item moves through the game's thingMove calls and check three things
// afterwards: where the items lie, how large the stacks are, and which lines the players were
// sent. The fixture's helpers put items straight into containers, slots and tiles, while move,
// drop and pick wrap the calls under test. GoogleTest builds a new fixture for each test, so a
// world and its player are not shared between tests, but the server settings are global and have
// to be put back. The log is a running buffer that is emptied on reading, so a test clears it
// after its setup and before the moves whose messages it compares.
const Position here(100, 100, 7);
// Window numbers and slot numbers travel in the same id arguments of a move; the fromSlot and
// toSlot flags say which of the two is meant.
constexpr uint8_t PACK_WINDOW = 0;  // the backpack ann carries
constexpr uint8_t BAG_WINDOW = 1;
constexpr uint8_t INNER_WINDOW = 2;

// Ann stands at (100, 100, 7) with a backpack on her back, open in window 0.
class ContainerMoves : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadPlayerItemTypes();
        // The settings are copied before they are changed, because serverConfig outlives the
        // fixture and TearDown writes this copy back.
        saved = serverConfig.settings;
        // Tests that need a privileged player raise ann's access to 3, the same number as these
        // two settings.
        serverConfig.settings.accessremote = 3;
        serverConfig.settings.accessprotect = 3;
        ann = world.enterPlayer("ann", here);
        ann->maxDepotItems = 1000;
        pack = static_cast<Container*>(Item::create(BACKPACK));
        ASSERT_TRUE(ann->setInventoryItem(pack, SLOT_BACKPACK, true));
        // Registering the container under a window number is what lets a later move name it by
        // PACK_WINDOW.
        ann->addContainer(PACK_WINDOW, pack);
    }
    void TearDown() override { serverConfig.settings = saved; }

    // Puts a new item directly into a container, past the rules of thingMove. A new item lands at
    // index 0 and pushes the others back, so items added in the order A, B are found as B at 0 and
    // A at 1. The indices passed to the moves below depend on this.
    static Item* into(Container* container, uint16_t id, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        EXPECT_TRUE(container->addItem(item));
        return item;
    }
    // Fills a slot directly rather than by a requested move, so the tests can set up states such
    // as an occupied hand without meeting the wear rules.
    Item* wear(uint16_t id, int32_t slot, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        EXPECT_TRUE(ann->setInventoryItem(item, slot, true));
        return item;
    }
    // Items laid later on the same tile lie on top of earlier ones, which decides what a pick from
    // that tile takes.
    Item* lay(uint16_t id, const Position& pos, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        EXPECT_TRUE(world.tile(pos)->addThing(item));
        // The position is set here so that tests can use item->pos as the source of a pick and
        // compare it after a move.
        item->pos = pos;
        return item;
    }
    // A container lying on the ground, open in the window.
    Container* openOnGround(uint16_t id, const Position& pos, uint8_t window)
    {
        auto* container = static_cast<Container*>(lay(id, pos));
        ann->addContainer(window, container);
        return container;
    }
    // Takes from a slot or an open window and puts into a slot or an open window. When an end is a
    // slot, its id is the slot number and the tests pass 0 as its index.
    void move(uint8_t fromId, uint8_t fromIndex, uint16_t itemId, bool fromSlot, uint8_t toId, uint8_t toIndex,
              bool toSlot, uint8_t count = 1)
    {
        world.game.thingMove(ann, fromId, fromIndex, itemId, fromSlot, toId, toIndex, toSlot, count);
    }
    void drop(uint8_t fromId, uint8_t fromIndex, uint16_t itemId, bool fromSlot, const Position& to, uint8_t count = 1)
    {
        world.game.thingMove(ann, fromId, fromIndex, itemId, fromSlot, to, count);
    }
    // Takes from the ground. The tests pass stack position 1 for the topmost item lying on the
    // tile.
    void pick(const Position& from, uint8_t stackPos, uint16_t itemId, uint8_t toId, uint8_t toIndex, bool toSlot,
              uint8_t count = 1)
    {
        world.game.thingMove(ann, from, stackPos, itemId, toId, toIndex, toSlot, count);
    }
    // The refusals and move notices logged since the last call, without stats and inventory lines.
    Log told()
    {
        Log lines;
        for (const std::string& line : world.takeLog())
            if (line.find(" stats") == std::string::npos && line.find(" inventory ") == std::string::npos)
                lines.push_back(line);
        return lines;
    }

    Settings saved;
    TestWorld world;
    Player* ann = nullptr;
    Container* pack = nullptr;
};

}  // namespace

// A slot holds a single stack, so the overflow has nowhere else to go. Of 30 arrows moved onto 80,
// 20 fill the stack to 100 and 10 return, leaving 50 - 20 = 30 at the source.
TEST_F(ContainerMoves, PiecesMergedIntoASlotBeyondAFullStackGoBackToTheSource)
{
    Item* source = into(pack, ARROW, 50);
    Item* quiver = wear(ARROW, SLOT_AMMO, 80);
    world.takeLog();

    move(PACK_WINDOW, 0, ARROW, false, SLOT_AMMO, 0, true, 30);

    EXPECT_EQ(quiver->getCountOrSubtype(), 100);
    EXPECT_EQ(source->getCountOrSubtype(), 30);
    EXPECT_EQ(pack->getItem(0), source);
    // The notice names the 30 pieces that were asked for, although 20 stayed in the slot, and it
    // comes after the refusal for the rest.
    EXPECT_EQ(told(), (Log{"ann cancel Sorry not enough room.", "ann moves 2544 x30 container 1988 to slot 10"}));
}

// Here 80 + 30 gives a full stack of 100 and a remainder of 10. The bag has free places, so the
// remainder becomes a stack of its own and the source loses the full 30.
TEST_F(ContainerMoves, PiecesMergedIntoAContainerBeyondAFullStackMakeANewStackWhereThereIsRoom)
{
    Item* source = into(pack, GOLD, 50);
    auto* bag = static_cast<Container*>(wear(BAG, SLOT_RIGHT));
    ann->addContainer(BAG_WINDOW, bag);
    Item* stack = into(bag, GOLD, 80);
    world.takeLog();

    move(PACK_WINDOW, 0, GOLD, false, BAG_WINDOW, 0, false, 30);

    EXPECT_EQ(stack->getCountOrSubtype(), 100);
    EXPECT_EQ(source->getCountOrSubtype(), 20);
    ASSERT_EQ(bag->size(), 2);
    // The new stack enters at the front like any added item, which pushes the full stack from
    // index 0 to index 1.
    EXPECT_EQ(bag->getItem(0)->getId(), GOLD);
    EXPECT_EQ(bag->getItem(0)->getCountOrSubtype(), 10);
    EXPECT_EQ(bag->getItem(1), stack);
    EXPECT_EQ(told(), (Log{"ann moves 2148 x30 container 1988 to container 1987"}));
}

// With seven keys and the gold, all eight places are taken, so the 10 pieces over the full stack
// cannot form a new one. They stay with the source, which keeps 50 - 20 = 30.
TEST_F(ContainerMoves, PiecesMergedIntoAFullContainerBeyondAFullStackStayAtTheSource)
{
    Item* source = into(pack, GOLD, 50);
    auto* bag = static_cast<Container*>(wear(BAG, SLOT_RIGHT));
    ann->addContainer(BAG_WINDOW, bag);
    for (int i = 0; i < 7; ++i) into(bag, KEY);
    Item* stack = into(bag, GOLD, 80);  // the eighth place
    world.takeLog();

    move(PACK_WINDOW, 0, GOLD, false, BAG_WINDOW, 0, false, 30);

    EXPECT_EQ(stack->getCountOrSubtype(), 100);
    EXPECT_EQ(source->getCountOrSubtype(), 30);
    EXPECT_EQ(bag->size(), 8);
    // Unlike the merge into a slot, the notice counts just the 20 pieces that went over, not the
    // 30 requested.
    EXPECT_EQ(told(), (Log{"ann cancel Sorry, not enough room.", "ann moves 2148 x20 container 1988 to container 1987"}));
}

TEST_F(ContainerMoves, PiecesMergedOntoTheGroundBeyondAFullStackLieOnTopOfIt)
{
    struct Case {
        uint8_t pieces, moved;   // in the hand, and put onto the stack of 80 on the ground
        uint8_t left;            // in the hand after, 0 for an empty hand
        std::vector<uint8_t> ground;  // the tile's stacks after, top first
    };
    // In the first case 80 + 30 leaves 10 over, which must lie above the full stack; in the second
    // 80 + 20 is exactly 100, the boundary at which no remainder may be created.
    const Case cases[] = {
        {50, 30, 20, {10, 100}},
        {20, 20, 0, {100}},  // exactly full: no stack of nothing on top, nothing left in the hand
    };
    const Position to(101, 100, 7);
    for (const Case& c : cases) {
        Item* source = wear(GOLD, SLOT_RIGHT, c.pieces);
        Item* stack = lay(GOLD, to, 80);
        world.takeLog();

        drop(SLOT_RIGHT, 0, GOLD, true, to, c.moved);

        EXPECT_EQ(stack->getCountOrSubtype(), 100);
        if (c.left) {
            EXPECT_EQ(ann->getInventoryItem(SLOT_RIGHT), source);
            EXPECT_EQ(source->getCountOrSubtype(), c.left);
        } else {
            EXPECT_EQ(ann->getInventoryItem(SLOT_RIGHT), nullptr);
            EXPECT_TRUE(source->removed);
        }
        std::vector<uint8_t> ground;
        for (const Item* item : world.tile(to)->getDownItems()) {
            ground.push_back(item->getCountOrSubtype());
            // The remainder is a newly made item, so its position has to be set as well as that of
            // the old stack.
            EXPECT_EQ(item->pos, to);
        }
        EXPECT_EQ(ground, c.ground) << int(c.moved) << " of " << int(c.pieces);
        // The back of the list is the bottom of the pile: the stack that was there first stays
        // below the remainder.
        EXPECT_EQ(world.tile(to)->getDownItems().back(), stack);
        EXPECT_EQ(told(), (Log{"ann moves 2148 x" + std::to_string(c.moved) + " slot 5 to 101 100 7"}));
        // The loop runs over a copy because removeThing changes the tile's own list. Both the tile
        // and the hand must be empty before the next case, or its gold would meet leftovers of
        // this one.
        for (Item* item : std::vector<Item*>(world.tile(to)->getDownItems())) {
            world.tile(to)->removeThing(item);
            item->release();
        }
        ann->setInventoryItem(nullptr, SLOT_RIGHT, true);
    }
}

// A partial move makes a new item for the pieces taken and leaves the original object at the
// source with the rest. When a later move takes all that is left and merges it, the original has
// no pieces and is marked removed: 50 splits into 20 and 30, then 20 + 30 makes 50 again.
TEST_F(ContainerMoves, PartOfAStackSplitsOffAndAWholeStackThatEmptiesItsSourceIsLetGo)
{
    Item* coins = into(pack, GOLD, 50);
    move(PACK_WINDOW, 0, GOLD, false, SLOT_LEFT, 0, true, 20);
    Item* split = ann->getInventoryItem(SLOT_LEFT);
    ASSERT_NE(split, nullptr);
    EXPECT_NE(split, coins);
    EXPECT_EQ(split->getCountOrSubtype(), 20);
    EXPECT_EQ(coins->getCountOrSubtype(), 30);

    move(PACK_WINDOW, 0, GOLD, false, SLOT_LEFT, 0, true, 30);  // the rest joins the split part
    EXPECT_EQ(split->getCountOrSubtype(), 50);
    EXPECT_EQ(pack->size(), 0);
    EXPECT_TRUE(coins->removed);
}

TEST_F(ContainerMoves, AnItemDroppedOntoABagInAContainerGoesIntoThatBag)
{
    Item* sword = into(pack, SWORD);
    auto* bag = static_cast<Container*>(into(pack, BAG));  // index 0, the sword at 1
    into(bag, KEY);

    // The target index 0 names the place where the bag lies, and that alone sends the sword
    // inside. The bag does not need to be open in a window.
    move(PACK_WINDOW, 1, SWORD, false, PACK_WINDOW, 0, false);

    EXPECT_EQ(pack->size(), 1);
    ASSERT_EQ(bag->size(), 2);
    EXPECT_EQ(bag->getItem(0), sword);
}

// The target index does not choose the final place: a move within a container puts the item at
// index 0. It needs a free place to do so, even though the number of items would not change.
TEST_F(ContainerMoves, AnItemMovedWithinAContainerComesToTheFrontWhenThereIsRoom)
{
    auto* bag = static_cast<Container*>(wear(BAG, SLOT_RIGHT));
    ann->addContainer(BAG_WINDOW, bag);
    for (int i = 0; i < 7; ++i) into(bag, KEY);
    Item* last = bag->getItem(6);
    world.takeLog();
    // Seven of eight places are taken, so index 7 is the free one. The last key still ends at
    // index 0 and the size stays 7.
    move(BAG_WINDOW, 6, KEY, false, BAG_WINDOW, 7, false);
    EXPECT_EQ(bag->getItem(0), last);
    EXPECT_EQ(bag->size(), 7);

    into(bag, KEY);  // full
    Item* now = bag->getItem(7);
    // This also throws away the notice of the first move, so the comparison below sees the refusal
    // alone.
    world.takeLog();
    move(BAG_WINDOW, 7, KEY, false, BAG_WINDOW, 2, false);
    EXPECT_EQ(bag->getItem(7), now);
    EXPECT_EQ(told(), (Log{"ann cancel Sorry, not enough room."}));
}

// The hand is occupied, so the pick is an exchange: the club goes up and the sword goes down onto
// the club's square. Slot to slot moves do not exchange in this way.
TEST_F(ContainerMoves, AnItemPickedIntoAHandPutsWhatTheHandHeldWhereItLay)
{
    Item* sword = wear(SWORD, SLOT_RIGHT);
    const Position from(101, 100, 7);
    Item* club = lay(CLUB, from);
    world.takeLog();

    pick(from, 1, CLUB, SLOT_RIGHT, 0, true);

    EXPECT_EQ(ann->getInventoryItem(SLOT_RIGHT), club);
    EXPECT_EQ(world.tile(from)->getFirstDownItem(), sword);
    EXPECT_EQ(sword->pos, from);
    // Just the requested half of the exchange is announced; the sword's way to the ground produces
    // no move notice.
    EXPECT_EQ(told(), (Log{"ann moves 2382 x1 101 100 7 to slot 5"}));
}

TEST_F(ContainerMoves, PickingUpTakesTheTopItemWhateverStackIndexIsNamed)
{
    const Position from(101, 100, 7);
    Item* sword = lay(SWORD, from);
    Item* gold = lay(GOLD, from, 5);  // on top, index 1; the sword at 2

    // The id is compared with the top item, which is gold, so naming the sword fails even though
    // index 2 is where it lies.
    pick(from, 2, SWORD, SLOT_LEFT, 0, true);  // not the top item
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), nullptr);
    // The index is the same as before, but the id now matches the top item and the gold is taken.
    pick(from, 2, GOLD, SLOT_LEFT, 0, true, 5);
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), gold);
    EXPECT_EQ(world.tile(from)->getFirstDownItem(), sword);
}

TEST_F(ContainerMoves, ARequestForMorePiecesThanTheStackHasOrForAnotherItemDoesNothing)
{
    Item* coins = into(pack, GOLD, 10);
    world.takeLog();
    struct Case {
        const char* what;
        uint16_t id;
        uint8_t count;
    };
    // The count must lie between 1 and the size of the stack: 11 of 10 and 0 are both outside. The
    // sword's count of 5 would be in range, so that case fails on the id alone.
    const Case cases[] = {{"more pieces", GOLD, 11}, {"another item", SWORD, 5}, {"no pieces", GOLD, 0}};
    for (const Case& c : cases) {
        move(PACK_WINDOW, 0, c.id, false, SLOT_LEFT, 0, true, c.count);
        drop(PACK_WINDOW, 0, c.id, false, Position(101, 100, 7), c.count);
        EXPECT_EQ(pack->getItem(0), coins) << c.what;
        EXPECT_EQ(coins->getCountOrSubtype(), 10) << c.what;
        EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), nullptr) << c.what;
        EXPECT_EQ(world.tile(Position(101, 100, 7))->getFirstDownItem(), nullptr) << c.what;
        // The whole log is compared, not the filtered one: a rejected request must not even cause
        // a stats or inventory line.
        EXPECT_EQ(world.takeLog(), Log{}) << c.what;
    }
}

// The target index is checked against the container's capacity, not its present size. In an empty
// bag of 8 places, index 7 is accepted and the key then lies at index 0, while 8 is the first
// index turned away.
TEST_F(ContainerMoves, AWindowIndexAtTheCapacityOrBeyondEndsAMoveBetweenContainers)
{
    auto* bag = static_cast<Container*>(wear(BAG, SLOT_RIGHT));  // 8 places
    ann->addContainer(BAG_WINDOW, bag);
    struct Case {
        uint8_t index;
        bool moves;
    };
    const Case cases[] = {{7, true}, {8, false}, {255, false}};
    for (const Case& c : cases) {
        Item* key = into(pack, KEY);
        world.takeLog();
        move(PACK_WINDOW, 0, KEY, false, BAG_WINDOW, c.index, false);
        EXPECT_EQ(bag->getItem(0) == key, c.moves) << int(c.index);
        // Together with the line above this shows that the key is in exactly one of the two front
        // places, neither lost nor held twice.
        EXPECT_EQ(pack->getItem(0) == key, !c.moves) << int(c.index);
        // A bad index ends the request silently, so an empty log is expected there and no cancel
        // message.
        EXPECT_EQ(told().empty(), !c.moves) << int(c.index);
        // The key is taken out of whichever container ended up with it, so each case begins with
        // the bag and the backpack empty.
        Container* holder = c.moves ? bag : pack;
        ASSERT_TRUE(holder->removeItem(key));
        key->release();
    }
}

TEST_F(ContainerMoves, TheCapacityTestWeighsAStackByItsCountAndNotWhatIsCarriedAlready)
{
    // With the backpack's 18.0 oz carried, a capacity of 19.0 leaves 1.0 free: ten gold coins
    // of 0.1 weigh exactly that and are taken, eleven are more and refused.
    ann->capacity = 19.0;
    Container* chest = openOnGround(BAG, Position(101, 100, 7), BAG_WINDOW);
    // Both the chest and this square are next to ann, so distance cannot be the reason for a
    // refusal in the cases below.
    const Position ground(100, 101, 7);
    enum class From { GROUND, CHEST, PACK };
    enum class To { HAND, PACK };
    struct Case {
        const char* what;
        From from;
        uint16_t id;
        uint8_t count;  // of a stack of 20 for gold
        To to;
        bool taken;
    };
    const Case cases[] = {
        {"10 gold from the ground into a hand", From::GROUND, GOLD, 10, To::HAND, true},
        {"11 gold from the ground into a hand", From::GROUND, GOLD, 11, To::HAND, false},
        {"10 gold from a chest into a hand", From::CHEST, GOLD, 10, To::HAND, true},
        {"11 gold from a chest into a hand", From::CHEST, GOLD, 11, To::HAND, false},
        {"10 gold from a chest into the backpack", From::CHEST, GOLD, 10, To::PACK, true},
        {"11 gold from a chest into the backpack", From::CHEST, GOLD, 11, To::PACK, false},
        {"an anvil from the backpack into a hand: carried already", From::PACK, ANVIL, 1, To::HAND, true},
        {"an anvil from a chest into a hand", From::CHEST, ANVIL, 1, To::HAND, false},
    };
    const auto empty = [](Container* container) {
        while (Item* item = container->getItem(0)) {
            container->removeItem(item);
            item->release();
        }
    };
    for (const Case& c : cases) {
        // The stack is always larger than the part moved. With 20 coins weighing 2.0 and 1.0 free,
        // taking 10 works only if the test weighs the requested pieces instead of the stack.
        const uint16_t pieces = c.id == GOLD ? 20 : 0;
        switch (c.from) {
        case From::GROUND: lay(c.id, ground, pieces); break;
        case From::CHEST: into(chest, c.id, pieces); break;
        case From::PACK: into(pack, c.id, pieces); break;
        }
        // The setup puts items into the backpack directly, so the carried weight is brought up to
        // date before the move is tested against it.
        ann->updateInventoryWeight();
        world.takeLog();
        // The same argument carries a slot number or a window number, so it has to be chosen
        // together with toSlot below.
        const uint8_t toId = c.to == To::HAND ? uint8_t(SLOT_LEFT) : PACK_WINDOW;
        const bool toSlot = c.to == To::HAND;
        switch (c.from) {
        case From::GROUND: pick(ground, 1, c.id, toId, 0, toSlot, c.count); break;
        case From::CHEST: move(BAG_WINDOW, 0, c.id, false, toId, 0, toSlot, c.count); break;
        case From::PACK: move(PACK_WINDOW, 0, c.id, false, toId, 0, toSlot, c.count); break;
        }
        const Log log = told();
        if (c.taken) {
            // Exactly one line is expected, which rules out a cancel message sent beside the
            // notice.
            ASSERT_EQ(log.size(), 1u) << c.what;
            EXPECT_EQ(log[0].rfind("ann moves ", 0), 0u) << c.what;
        } else {
            EXPECT_EQ(log, Log{"ann cancel This object is too heavy."}) << c.what;
        }
        // What was taken would count as carried weight and could merge with the next case's gold,
        // so hand, backpack, chest and square are all cleared.
        ann->setInventoryItem(nullptr, SLOT_LEFT, true);
        empty(pack);
        empty(chest);
        for (Item* item : std::vector<Item*>(world.tile(ground)->getDownItems())) {
            world.tile(ground)->removeThing(item);
            item->release();
        }
    }
}

// The chest is four squares away, yet moves between it and a hand succeed in both directions.
// Moves from such a chest into another container do have a distance rule, as the next test shows.
TEST_F(ContainerMoves, AContainerAndASlotAreAlwaysWithinReachOfEachOther)
{
    Container* chest = openOnGround(BAG, Position(104, 100, 7), BAG_WINDOW);
    Item* key = into(chest, KEY);
    move(BAG_WINDOW, 0, KEY, false, SLOT_LEFT, 0, true);
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), key);
    move(SLOT_LEFT, 0, KEY, true, BAG_WINDOW, 0, false);
    EXPECT_EQ(chest->getItem(0), key);
}

// Two squares is already too far for a container or the ground as a source. A nested bag is judged
// by where its outermost container lies, and the square directly above ann is refused because it
// is on another floor.
TEST_F(ContainerMoves, MovesFromAfarAreRefusedUnlessPrivileged)
{
    Container* chest = openOnGround(BAG, Position(102, 100, 7), BAG_WINDOW);
    auto* inner = static_cast<Container*>(into(chest, BAG));
    ann->addContainer(INNER_WINDOW, inner);
    Item* key = into(chest, KEY);  // the inner bag at index 1
    // The ring goes into the inner bag while the key lies in front of that bag in the chest, so
    // both can be named by index 0 of their own windows.
    Item* ring = into(inner, RING);
    Item* sword = lay(SWORD, Position(102, 101, 7));
    Item* above = lay(KEY, Position(100, 100, 6));
    world.takeLog();

    move(BAG_WINDOW, 0, KEY, false, PACK_WINDOW, 0, false);  // a container two squares away
    move(INNER_WINDOW, 0, RING, false, PACK_WINDOW, 0, false);  // and a bag inside it
    pick(sword->pos, 1, SWORD, PACK_WINDOW, 0, false);          // the ground two squares away
    pick(sword->pos, 1, SWORD, SLOT_LEFT, 0, true);
    pick(above->pos, 1, KEY, PACK_WINDOW, 0, false);            // the square above, a floor up
    pick(above->pos, 1, KEY, SLOT_LEFT, 0, true);
    EXPECT_EQ(chest->getItem(0), key);
    EXPECT_EQ(inner->getItem(0), ring);
    EXPECT_EQ(sword->pos, Position(102, 101, 7));
    EXPECT_EQ(above->pos, Position(100, 100, 6));
    EXPECT_EQ(told(), (Log{"ann cancel Too far away...", "ann cancel Too far away...", "ann cancel Too far away...",
                           "ann cancel Too far away...", "ann cancel Too far away...",
                           "ann cancel Too far away..."}));

    ann->access = 3;
    move(BAG_WINDOW, 0, KEY, false, PACK_WINDOW, 0, false);
    move(INNER_WINDOW, 0, RING, false, PACK_WINDOW, 0, false);
    pick(sword->pos, 1, SWORD, PACK_WINDOW, 0, false);
    // Key, ring and sword have all arrived, the three things refused a moment ago from the same
    // places.
    EXPECT_EQ(pack->size(), 3);
}

TEST_F(ContainerMoves, AThrowFromABagInAChestReachesAsFarAsTheChestDoes)
{
    // The chest lies east of ann; six squares from it is seven from her, and the other way round.
    Container* chest = openOnGround(BACKPACK, Position(101, 100, 7), BAG_WINDOW);
    auto* inner = static_cast<Container*>(into(chest, BAG));
    ann->addContainer(INNER_WINDOW, inner);
    Item* key = into(inner, KEY);
    Item* sword = into(inner, SWORD);
    world.takeLog();

    // The sword was added after the key, so the key is at index 1. Once it is gone the sword is
    // still at index 0 for the second throw.
    drop(INNER_WINDOW, 1, KEY, false, Position(107, 100, 7));
    EXPECT_EQ(key->pos, Position(107, 100, 7));
    drop(INNER_WINDOW, 0, SWORD, false, Position(94, 100, 7));
    EXPECT_EQ(inner->getItem(0), sword);
    EXPECT_EQ(told(), (Log{"ann moves 2087 x1 container 1987 to 107 100 7", "ann cancel Destination is out of reach."}));
}

// An anvil exceeds what ann can carry whether it would go into a carried container or a hand, and
// whether it comes from a chest or the ground. All three refusals leave it where it was.
TEST_F(ContainerMoves, WhatTheCarriedWeightWouldExceedIsTooHeavy)
{
    Container* chest = openOnGround(BAG, Position(101, 100, 7), BAG_WINDOW);
    into(chest, ANVIL);
    Item* anvil = lay(ANVIL, Position(100, 101, 7));
    world.takeLog();

    move(BAG_WINDOW, 0, ANVIL, false, PACK_WINDOW, 0, false);  // into a carried container
    move(BAG_WINDOW, 0, ANVIL, false, SLOT_LEFT, 0, true);     // into a hand
    pick(anvil->pos, 1, ANVIL, SLOT_LEFT, 0, true);            // from the ground
    EXPECT_EQ(pack->size(), 0);
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), nullptr);
    EXPECT_EQ(told(), (Log{"ann cancel This object is too heavy.", "ann cancel This object is too heavy.",
                           "ann cancel This object is too heavy."}));

    ann->access = 3;  // the privileged carry anything
    pick(anvil->pos, 1, ANVIL, SLOT_LEFT, 0, true);
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), anvil);
}

TEST_F(ContainerMoves, AMoveBetweenTwoCarriedContainersIsSeenAroundThePlayer)
{
    auto* bag = static_cast<Container*>(wear(BAG, SLOT_RIGHT));
    ann->addContainer(BAG_WINDOW, bag);
    into(pack, KEY);
    world.enterPlayer("bob", Position(103, 100, 7));
    world.takeLog();
    move(PACK_WINDOW, 0, KEY, false, BAG_WINDOW, 0, false);
    EXPECT_EQ(bag->size(), 1);
    // Bob stands three squares away and gets the same line as ann, though both containers are
    // hers. A move between a slot and the backpack is told to ann alone.
    EXPECT_EQ(told(), (Log{"ann moves 2087 x1 container 1988 to container 1987",
                           "bob moves 2087 x1 container 1988 to container 1987"}));
}

// Two rules meet here: the item's type must fit the slot, and a two-handed weapon cannot share the
// hands with anything. The second is tested from both sides, with the two-handed sword arriving
// and with it already held.
TEST_F(ContainerMoves, EachSlotTakesWhatItsWearMaskAllows)
{
    struct Case {
        const char* what;
        uint16_t item;
        uint8_t slot;
        uint16_t otherHand;  // 0: empty
        std::string refusal;
    };
    const Case cases[] = {
        {"a helmet on the head", HELMET, SLOT_HEAD, 0, ""},
        {"a helmet as armour", HELMET, SLOT_ARMOR, 0, "You cannot put that object in that place."},
        {"armour as legs", PLATE_ARMOR, SLOT_LEGS, 0, "You cannot put that object in that place."},
        {"anything in the ammunition slot", PLATE_ARMOR, SLOT_AMMO, 0, ""},
        {"no slot 11", HELMET, 11, 0, "You cannot put that object in that place."},
        {"two hands beside a shield", TWO_HANDED_SWORD, SLOT_RIGHT, SHIELD, "First remove the two-handed item."},
        {"one hand beside two hands", SWORD, SLOT_LEFT, TWO_HANDED_SWORD, "First remove the two-handed item."},
        {"two hands with a free hand", TWO_HANDED_SWORD, SLOT_LEFT, 0, ""},
        {"one hand beside one hand", SWORD, SLOT_RIGHT, SHIELD, ""},
    };
    for (const Case& c : cases) {
        // The opposite hand follows from the target slot. For targets that are not hands the value
        // is SLOT_RIGHT, but it goes unused because those cases leave otherHand at 0.
        const uint8_t other = c.slot == SLOT_RIGHT ? SLOT_LEFT : SLOT_RIGHT;
        if (c.otherHand) wear(c.otherHand, other);
        Item* item = into(pack, c.item);
        world.takeLog();
        move(PACK_WINDOW, 0, c.item, false, c.slot, 0, true);
        if (c.refusal.empty()) {
            EXPECT_EQ(ann->getInventoryItem(c.slot), item) << c.what;
            // The slot is emptied after success so that a later case using the same slot does not
            // find it occupied.
            ann->setInventoryItem(nullptr, c.slot, true);
        } else {
            EXPECT_EQ(pack->getItem(0), item) << c.what;
            EXPECT_EQ(told(), Log{"ann cancel " + c.refusal}) << c.what;
            ASSERT_TRUE(pack->removeItem(item));
            item->release();
        }
        if (c.otherHand) ann->setInventoryItem(nullptr, other, true);
    }
}

// Stacks of the same kind merge between slots, 20 + 30 = 50 arrows, and the emptied slot is
// cleared. Different items are refused for lack of room, and both stay where they were.
TEST_F(ContainerMoves, SlotToSlotMovesJoinStacksButDoNotSwap)
{
    Item* helmet = wear(HELMET, SLOT_HEAD);
    Item* sword = wear(SWORD, SLOT_RIGHT);
    Item* arrows = wear(ARROW, SLOT_LEFT, 20);
    Item* quiver = wear(ARROW, SLOT_AMMO, 30);
    world.takeLog();

    move(SLOT_HEAD, 0, HELMET, true, SLOT_RIGHT, 0, true);
    EXPECT_EQ(ann->getInventoryItem(SLOT_HEAD), helmet);
    EXPECT_EQ(ann->getInventoryItem(SLOT_RIGHT), sword);
    EXPECT_EQ(told(), (Log{"ann cancel Sorry, not enough room."}));

    move(SLOT_LEFT, 0, ARROW, true, SLOT_AMMO, 0, true, 20);
    EXPECT_EQ(quiver->getCountOrSubtype(), 50);
    EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), nullptr);
    EXPECT_TRUE(arrows->removed);
    EXPECT_EQ(told(), (Log{"ann moves 2544 x20 slot 6 to slot 10"}));
}

// The check has to look through every level: the second move would put the backpack into a bag
// that is inside it. Allowing any of these would cut the containers off from the player in a loop.
TEST_F(ContainerMoves, AContainerDoesNotGoIntoItselfNorIntoWhatItHolds)
{
    auto* bag = static_cast<Container*>(into(pack, BAG));
    ann->addContainer(BAG_WINDOW, bag);
    world.takeLog();
    move(SLOT_BACKPACK, 0, BACKPACK, true, PACK_WINDOW, 0, false);   // the backpack into itself
    move(SLOT_BACKPACK, 0, BACKPACK, true, BAG_WINDOW, 0, false);    // into the bag it holds
    move(PACK_WINDOW, 0, BAG, false, BAG_WINDOW, 0, false);          // the bag into itself
    EXPECT_EQ(ann->getInventoryItem(SLOT_BACKPACK), pack);
    EXPECT_EQ(pack->getItem(0), bag);
    EXPECT_EQ(told(), (Log{"ann cancel This is impossible.", "ann cancel This is impossible.",
                           "ann cancel This is impossible."}));
}

TEST_F(ContainerMoves, ADepotHoldsOneItemFewerThanItsLimit)
{
    Container* depot = openOnGround(DEPOT_CHEST, Position(101, 100, 7), BAG_WINDOW);
    // The depot id marks this container as a depot, which brings the item limit into play.
    depot->setDepotId(1);
    // 996 items: four crates, 299 keys in each of three and 95 in the fourth.
    for (int crate = 0; crate < 4; ++crate) {
        auto* box = static_cast<Container*>(into(depot, CRATE));
        // Crates count as items too: 4 + 3 × 299 + 95 = 996. Filling them directly keeps the limit
        // out of the setup.
        for (int i = 0; i < (crate < 3 ? 299 : 95); ++i) into(box, KEY);
    }
    ASSERT_EQ(depot->countNestedItems(), 996u);
    auto* bag = static_cast<Container*>(into(pack, BAG));
    for (int i = 0; i < 3; ++i) into(bag, KEY);
    world.takeLog();

    // The bag counts together with its contents, 1 + 3 = 4 items. A total equal to the limit is
    // refused, so 999 is the most the depot takes.
    move(PACK_WINDOW, 0, BAG, false, BAG_WINDOW, 0, false);  // 996 + 4 reaches 1000
    EXPECT_EQ(pack->getItem(0), bag);
    EXPECT_EQ(told(), (Log{"ann cancel You can not put more items in this depot."}));

    for (int i = 0; i < 2; ++i) {
        into(pack, KEY);
        move(PACK_WINDOW, 0, KEY, false, BAG_WINDOW, 0, false);  // 997, 998
    }
    into(pack, KEY);
    move(PACK_WINDOW, 0, KEY, false, SLOT_LEFT, 0, true);
    // The way from a slot has its own step here, so the count is shown to work for both kinds of
    // source.
    move(SLOT_LEFT, 0, KEY, true, BAG_WINDOW, 0, false);  // 999 from a slot
    EXPECT_EQ(depot->countNestedItems(), 999u);
    world.takeLog();
    into(pack, KEY);
    // The same boundary again with a single key: 999 + 1 reaches 1000 and is refused, and the key
    // remains in the backpack for the move below.
    move(PACK_WINDOW, 0, KEY, false, BAG_WINDOW, 0, false);
    EXPECT_EQ(depot->countNestedItems(), 999u);
    EXPECT_EQ(told(), (Log{"ann cancel You can not put more items in this depot."}));

    ann->maxDepotItems = 0;  // no limit
    move(PACK_WINDOW, 0, KEY, false, BAG_WINDOW, 0, false);
    EXPECT_EQ(depot->countNestedItems(), 1000u);
}

// Each throw breaks one rule: a wall in the line of throw, a distance of seven, a blocked target
// square and a different floor. The first target is six squares away, within reach, so the wall is
// what stops it.
TEST_F(ContainerMoves, ItemsPutDownFollowTheRulesOfThrowing)
{
    into(pack, SWORD);
    world.lay(WALL, Position(101, 100, 7));
    world.takeLog();
    drop(PACK_WINDOW, 0, SWORD, false, Position(106, 100, 7));  // past the wall
    drop(PACK_WINDOW, 0, SWORD, false, Position(100, 107, 7));  // seven squares
    drop(PACK_WINDOW, 0, SWORD, false, Position(101, 100, 7));  // onto the wall
    drop(PACK_WINDOW, 0, SWORD, false, Position(100, 100, 6));  // another floor
    EXPECT_EQ(pack->size(), 1);
    EXPECT_EQ(told(), (Log{"ann cancel You cannot throw there.", "ann cancel Destination is out of reach.",
                           "ann cancel There is not enough room.", "ann cancel Destination is out of reach."}));
}

// The audience depends on the ends of the move: bob shares ann's floor and cid stands one floor
// up. Cid hears nothing of the chest move but is told when an item lands on a visible square.
TEST_F(ContainerMoves, WhoIsToldOfAMoveDependsOnWhereTheContainerLies)
{
    Container* chest = openOnGround(BAG, Position(101, 100, 7), BAG_WINDOW);
    into(chest, KEY);
    into(pack, SWORD);
    world.enterPlayer("bob", Position(105, 100, 7));
    world.enterPlayer("cid", Position(100, 100, 6));  // a floor up
    world.takeLog();

    // A chest on the ground: those on its floor see the key go.
    move(BAG_WINDOW, 0, KEY, false, SLOT_LEFT, 0, true);
    EXPECT_EQ(told(), (Log{"ann moves 2087 x1 container 1987 to slot 6", "bob moves 2087 x1 container 1987 to slot 6"}));
    // The carried backpack: ann alone.
    move(SLOT_LEFT, 0, KEY, true, PACK_WINDOW, 0, false);
    EXPECT_EQ(told(), (Log{"ann moves 2087 x1 slot 6 to container 1988"}));
    // Put down: those on ann's floor, then those who see the square from other floors.
    drop(PACK_WINDOW, 1, SWORD, false, Position(101, 101, 7));
    EXPECT_EQ(told(), (Log{"ann moves 2376 x1 container 1988 to 101 101 7", "bob moves 2376 x1 container 1988 to 101 101 7",
                           "cid moves 2376 x1 container 1988 to 101 101 7"}));
}

TEST_F(ContainerMoves, MovesOfAPlayerTakenOutOfTheWorldAndSavedChangeNothing)
{
    // What the save holds is what the player carries now; a move after it would make an item
    // the world and the file both hold, or one that neither does.
    Item* key = into(pack, KEY);
    Item* gold = wear(GOLD, SLOT_LEFT, 30);
    const Position beside(101, 100, 7);
    Item* sword = lay(SWORD, beside);
    Container* chest = openOnGround(BAG, Position(100, 101, 7), BAG_WINDOW);
    // Removing ann also saves her, as the next check confirms. The pointer and her open windows
    // are still used below to make requests on her behalf.
    ASSERT_TRUE(world.game.removeCreature(ann));
    ASSERT_EQ(world.store.saved, std::vector<std::string>{"ann"});
    world.takeLog();

    struct Case {
        const char* what;
        // Each request is stored as a function so that one set of checks can follow all kinds of
        // move. The lambdas capture by reference and run within this test, while the items they
        // name still exist.
        std::function<void()> request;
    };
    const Case cases[] = {
        {"backpack to hand", [&] { move(PACK_WINDOW, 0, KEY, false, SLOT_RIGHT, 0, true); }},
        {"hand to backpack", [&] { move(SLOT_LEFT, 0, GOLD, true, PACK_WINDOW, 0, false, 10); }},
        {"backpack to chest", [&] { move(PACK_WINDOW, 0, KEY, false, BAG_WINDOW, 0, false); }},
        {"hand to the ground", [&] { drop(SLOT_LEFT, 0, GOLD, true, beside, 30); }},
        {"backpack to the ground", [&] { drop(PACK_WINDOW, 0, KEY, false, beside); }},
        {"ground to hand", [&] { pick(beside, 1, SWORD, SLOT_RIGHT, 0, true); }},
        {"ground to backpack", [&] { pick(beside, 1, SWORD, PACK_WINDOW, 0, false); }},
        {"along the ground", [&] {
             world.game.thingMove(ann, 101, 100, 7, 1, SWORD, 102, 100, 7, 1);
         }},
        {"a step", [&] { world.game.thingMove(ann, ann, 100, 99, 7, 1); }},
    };
    for (const Case& c : cases) {
        c.request();
        // The cases share one state without a reset. That works because each must leave everything
        // as it was, so the same checks hold after every request.
        EXPECT_EQ(pack->size(), 1) << c.what;
        EXPECT_EQ(pack->getItem(0), key) << c.what;
        EXPECT_EQ(ann->getInventoryItem(SLOT_LEFT), gold) << c.what;
        EXPECT_EQ(gold->getCountOrSubtype(), 30) << c.what;
        EXPECT_EQ(ann->getInventoryItem(SLOT_RIGHT), nullptr) << c.what;
        EXPECT_EQ(chest->size(), 0) << c.what;
        EXPECT_EQ(world.tile(beside)->getDownItems(), std::vector<Item*>{sword}) << c.what;
        EXPECT_EQ(world.tile(Position(102, 100, 7))->getDownItems().size(), 0u) << c.what;
        EXPECT_EQ(ann->pos, here) << c.what;
        // Nobody is told anything either, not even a refusal, so the unfiltered log is compared.
        EXPECT_EQ(world.takeLog(), Log{}) << c.what;
    }
}
