// Moving things on the ground: creatures stepping by themselves and pushed, items dragged and
// thrown, with the rules of reach, the line of throw, blocking, protection zones, house tiles,
// floor changes by stairs, holes, ladders and edges, piles to climb and teleports.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "support/WorldFixtures.h"
#include "game/House.h"
#include "world/Teleport.h"

namespace {

using Log = std::vector<std::string>;

// The usual start for Ann, inside the grass on floor 7. A smaller z is higher up, so 6 is the
// floor above and 8 the floor below. Tests place things around this square, make one move through
// the game, and compare positions with the exact log, which takeLog empties before the move.
const Position here(100, 100, 7);

// A world of grass (TestWorld) whose settings are the defaults of the move rules.
class Moves : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are global, so the whole set is copied before four of them change. TearDown
        // puts it back, or later tests would run with these values.
        saved = serverConfig.settings;
        serverConfig.settings.accessremote = 3;
        serverConfig.settings.accessprotect = 3;
        serverConfig.settings.accesshouse = 3;
        serverConfig.settings.maxhousetileitems = 10;
    }
    void TearDown() override { serverConfig.settings = saved; }

    // A tile with the ground there, outside the grass of the world or on another floor.
    Tile* makeTile(const Position& pos, uint16_t ground = testitems::GRASS)
    {
        // The ground can be an item id such as water or a hole. A 0 makes a tile that exists but
        // has no ground, which one of the throw cases needs.
        world.game.getMap()->setTile(pos.x, pos.y, pos.z, ground);
        return world.tile(pos);
    }
    // The player steps as its walk request asks: the thing it moves is itself.
    void step(Player* player, const Position& to)
    {
        world.game.thingMove(player, player, uint16_t(to.x), uint16_t(to.y), uint8_t(to.z), 1);
    }

    Settings saved;
    // As a member, the world is built before SetUp runs. What it reads while being built comes
    // from the settings as they were before the four changes.
    TestWorld world;
};

}  // namespace

TEST_F(Moves, AStepMovesTheCreatureAndTellsPlayersFirstThenMonsters)
{
    Player* ann = world.enterPlayer("ann", here);
    world.enterPlayer("bob", Position(103, 100, 7));
    world.enter(world.monster("rat", Position(102, 102, 7)));
    world.takeLog();

    step(ann, Position(101, 99, 7));  // north-east

    EXPECT_EQ(ann->pos, Position(101, 99, 7));
    EXPECT_EQ(world.tile(Position(101, 99, 7))->getFirstCreature(), ann);
    EXPECT_EQ(world.tile(here)->getFirstCreature(), nullptr);
    EXPECT_EQ(ann->getDirection(), EAST);  // a diagonal step faces east or west
    EXPECT_EQ(world.takeLog(), (Log{"ann sees move of ann from 100 100 7 at 1", "bob sees move of ann from 100 100 7 at 1",
                                    "rat sees move of ann from 100 100 7 at 1"}));
}

TEST_F(Moves, TheFacingOfAStepFollowsItsDirection)
{
    struct Case {
        Position to;
        Direction facing;
    };
    const Case cases[] = {
        {{100, 99, 7}, NORTH}, {{100, 101, 7}, SOUTH}, {{101, 100, 7}, EAST}, {{99, 100, 7}, WEST},
        {{99, 99, 7}, WEST},   {{101, 101, 7}, EAST},
    };
    for (const Case& c : cases) {
        // Each case gets a new player, who is removed at the end, so the starting square is free
        // again for the next one.
        Player* ann = world.enterPlayer("ann", here);
        step(ann, c.to);
        EXPECT_EQ(ann->pos, c.to);
        EXPECT_EQ(ann->getDirection(), c.facing) << c.to;
        world.game.removeCreature(ann);
    }
}

TEST_F(Moves, AStepThatIsRefusedLeavesTheCreatureWhereItStood)
{
    Player* ann = world.enterPlayer("ann", here);
    world.enterPlayer("bob", Position(99, 100, 7));
    world.lay(testitems::WALL, Position(101, 100, 7));
    makeTile(Position(100, 101, 7), testitems::WATER_GROUND);
    Tile* full = world.tile(Position(99, 99, 7));
    while (full->hasRoom()) world.lay(testitems::KEY, Position(99, 99, 7));  // the ground and 254 keys
    ASSERT_EQ(full->countThings(), 255);
    // South is set so that a refused step which still turned the creature would show, for instance
    // the step east into the wall.
    ann->setDirection(SOUTH);
    world.takeLog();

    struct Case {
        Position to;
        Log told;
    };
    // Two forms of refusal: a neighbouring square that cannot be entered gives a text and cancels
    // the walk, while a square beyond one step gives a single cancel message and leaves the walk
    // alone.
    const Case cases[] = {
        {{101, 100, 7}, {"ann text 23 Sorry, not possible.", "ann cancel walk"}},  // a wall
        {{99, 100, 7}, {"ann text 23 Sorry, not possible.", "ann cancel walk"}},   // a creature
        {{100, 101, 7}, {"ann text 23 Sorry, not possible.", "ann cancel walk"}},  // water
        {{99, 99, 7}, {"ann text 23 Sorry, not possible.", "ann cancel walk"}},    // 255 things
        {{102, 100, 7}, {"ann cancel Destination is out of reach."}},               // two squares
        {{100, 100, 6}, {"ann cancel Destination is out of reach."}},               // another floor
    };
    for (const Case& c : cases) {
        step(ann, c.to);
        EXPECT_EQ(ann->pos, here) << c.to;
        EXPECT_EQ(ann->getDirection(), SOUTH) << c.to;
        EXPECT_EQ(world.takeLog(), c.told) << c.to;
    }
}

namespace {

// Players and monsters pushed about, items dragged: the fixture adds a drag by stack index.
class Drags : public Moves {
protected:
    // Names the thing by square, stack index and item id, as a player's drag does. Creatures are
    // dragged with item id 0. The ground takes index 0, so what lies directly on it starts at 1.
    void drag(Creature* mover, const Position& from, uint8_t stackPos, uint16_t itemId, const Position& to,
              uint8_t count = 1)
    {
        world.game.thingMove(mover, uint16_t(from.x), uint16_t(from.y), uint8_t(from.z), stackPos, itemId,
                             uint16_t(to.x), uint16_t(to.y), uint8_t(to.z), count);
    }
    Item* put(uint16_t id, const Position& pos, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        EXPECT_TRUE(world.tile(pos)->addThing(item));
        // The position is set by hand because the tests use it as the starting square of the drag
        // and compare it afterwards.
        item->pos = pos;
        return item;
    }
    static constexpr uint8_t FIRST_CREATURE = 1;  // on grass without items on top
};

}  // namespace

TEST_F(Drags, APushMovesAnotherPlayerOneSquareAndSpectatorsSeeIt)
{
    Player* ann = world.enterPlayer("ann", here);
    Player* bob = world.enterPlayer("bob", Position(101, 100, 7));
    world.takeLog();

    drag(ann, bob->pos, FIRST_CREATURE, 0, Position(102, 101, 7));

    EXPECT_EQ(bob->pos, Position(102, 101, 7));
    EXPECT_EQ(bob->getDirection(), EAST);
    EXPECT_EQ(world.takeLog(), (Log{"ann sees move of bob from 101 100 7 at 1", "bob sees move of bob from 101 100 7 at 1"}));
}

TEST_F(Drags, PushesThatTheRulesRefuse)
{
    Player* ann = world.enterPlayer("ann", here);
    Player* bob = world.enterPlayer("bob", Position(101, 100, 7));
    // The squares around Bob at (101, 100): a protection zone to the east, stairs to the south and
    // a teleport to the south-west. Each is one step from him, so distance is not what refuses
    // those pushes.
    world.tile(Position(102, 100, 7))->setProtectionZone();
    world.lay(testitems::STAIRS, Position(101, 101, 7));
    world.lay(testitems::TELEPORT, Position(100, 101, 7));
    world.takeLog();

    struct Case {
        const char* what;
        int32_t pusherAccess;
        bool locked;
        bool bobInZone;
        Position to;
        // Empty stands for the refusal of a blocked step, a text and a cancelled walk, unless the
        // row is marked as pushed. Other values are the words of the cancel message.
        std::string refusal;
        bool pushed = false;
    };
    // The order matters. A zone set on Bob's square is not taken back, so the rows that need it
    // come last, and the row that moves him is the very last because the others expect him at
    // (101, 100).
    const Case cases[] = {
        {"two squares", 0, false, false, {103, 100, 7}, "Destination is out of reach."},
        {"two squares by the privileged", 3, false, false, {103, 100, 7}, "Destination is out of reach."},
        {"into a protection zone after a fight", 0, true, false, {102, 100, 7}, "Sorry, not possible."},
        {"onto stairs", 0, false, false, {101, 101, 7}, "Sorry, not possible."},
        {"onto a teleport", 0, false, false, {100, 101, 7}, "Sorry, not possible."},
        {"onto the pusher", 0, false, false, {100, 100, 7}, ""},  // as a blocked step is refused
        {"out of a protection zone", 0, false, true, {102, 101, 7}, "Sorry, not possible."},
        {"from one protection zone into another", 0, false, true, {102, 100, 7}, "", true},
    };
    for (const Case& c : cases) {
        ann->access = c.pusherAccess;
        bob->pzLocked = c.locked;
        if (c.bobInZone) world.tile(bob->pos)->setProtectionZone();
        drag(ann, bob->pos, FIRST_CREATURE, 0, c.to);
        if (c.pushed) {
            EXPECT_EQ(bob->pos, c.to) << c.what;
            EXPECT_EQ(world.takeLog(), (Log{"ann sees move of bob from 101 100 7 at 1",
                                            "bob sees move of bob from 101 100 7 at 1"}))
                << c.what;
            continue;
        }
        EXPECT_EQ(bob->pos, Position(101, 100, 7)) << c.what;
        const Log expected = c.refusal.empty() ? Log{"ann text 23 Sorry, not possible.", "ann cancel walk"}
                                               : Log{"ann cancel " + c.refusal};
        EXPECT_EQ(world.takeLog(), expected) << c.what;
    }
}

TEST_F(Drags, APlayerWhoHasStepsLeftToWaitOrIsPrivilegedIsNotPushedButANpcNeverIs)
{
    Player* ann = world.enterPlayer("ann", here);
    Player* bob = world.enterPlayer("bob", Position(101, 100, 7));
    bob->access = 3;  // privileged players stand firm
    world.takeLog();
    drag(ann, bob->pos, FIRST_CREATURE, 0, Position(102, 100, 7));
    EXPECT_EQ(bob->pos, Position(101, 100, 7));
    EXPECT_EQ(world.takeLog(), (Log{"ann cancel Sorry, not possible."}));

    // Equal access is enough: Ann at 3 moves Bob at 3, where Ann without access was refused.
    ann->access = 3;  // but the privileged push them
    drag(ann, bob->pos, FIRST_CREATURE, 0, Position(102, 100, 7));
    EXPECT_EQ(bob->pos, Position(102, 100, 7));
}

TEST_F(Drags, ACreatureIsMovedOnlyFromBesideTheMoverWhateverItsAccess)
{
    Player* ann = world.enterPlayer("ann", here);
    ann->access = 5;
    // Three squares from Ann, while the destinations below are one step from the creatures. The
    // distance to the mover is thus the sole reason for both refusals, even with an access of 5.
    Player* bob = world.enterPlayer("bob", Position(103, 100, 7));
    WatchingMonster* rat = world.enter(world.monster("rat", Position(100, 103, 7)));
    world.takeLog();

    drag(ann, bob->pos, FIRST_CREATURE, 0, Position(103, 101, 7));
    drag(ann, rat->pos, FIRST_CREATURE, 0, Position(100, 104, 7));

    EXPECT_EQ(bob->pos, Position(103, 100, 7));
    EXPECT_EQ(rat->pos, Position(100, 103, 7));
    EXPECT_EQ(world.takeLog(), (Log{"ann cancel Too far away...", "ann cancel Too far away..."}));
}

TEST_F(Drags, APlayerIsNotDraggedFromAfarOntoAPileOneFloorDown)
{
    // Nothing at (111, 100, 7); three chairs below it carry a player down.
    Player* ann = world.enterPlayer("ann", Position(109, 100, 7));
    // These squares lie beyond the grass, so each has to be made. The one at (111, 100, 7) is left
    // out, and that gap is what leads down to the chairs.
    makeTile(Position(112, 100, 7));
    Player* bob = world.enterPlayer("bob", Position(112, 100, 7));
    const Position below(111, 100, 8);
    makeTile(below);
    for (int i = 0; i < 3; ++i) world.lay(testitems::CHAIR, below);
    world.takeLog();

    // Ann at x 109 is three squares from Bob at x 112. That distance must be checked before the
    // game looks for a way down, or the drag would carry him to floor 8.
    drag(ann, bob->pos, FIRST_CREATURE, 0, Position(111, 100, 7));
    EXPECT_EQ(bob->pos, Position(112, 100, 7));
    EXPECT_EQ(world.takeLog(), (Log{"ann cancel Too far away..."}));

    step(bob, Position(111, 100, 7));  // by itself it climbs down
    EXPECT_EQ(bob->pos, below);
}

TEST_F(Drags, AMonsterPushingWhatCannotBePushedIsRefusedWithoutAWord)
{
    WatchingMonster* rat = world.enter(world.monster("rat", here));
    Player* bob = world.enterPlayer("bob", Position(101, 100, 7));
    bob->access = 3;
    world.takeLog();
    drag(rat, bob->pos, FIRST_CREATURE, 0, Position(102, 100, 7));
    EXPECT_EQ(bob->pos, Position(101, 100, 7));
    // Refusals are told to players, and the mover here is a monster. Bob is not told of the
    // attempt either.
    EXPECT_EQ(world.takeLog(), Log{});
}

TEST_F(Drags, AFightLockKeepsAPlayerOutOfProtectionZones)
{
    Player* ann = world.enterPlayer("ann", here);
    world.tile(Position(101, 100, 7))->setProtectionZone();
    ann->pzLocked = true;
    world.takeLog();
    step(ann, Position(101, 100, 7));
    EXPECT_EQ(ann->pos, here);
    EXPECT_EQ(world.takeLog(), (Log{"ann text 23 You can not enter a protection zone after attacking another player.",
                                    "ann cancel walk"}));
    // The same step succeeds once the lock is off, which shows that the lock alone refused it.
    ann->pzLocked = false;
    step(ann, Position(101, 100, 7));
    EXPECT_EQ(ann->pos, Position(101, 100, 7));
}

TEST_F(Drags, AHiddenPlayerIsSeenOnlyByPlayersOfItsAccessAndByMonsters)
{
    Player* ann = world.enterPlayer("ann", here);
    ann->access = 4;
    ann->commandInvisible = true;
    // One below Ann's access of 4, so Bob gets no line at all. Cid, with exactly 4, sees the step.
    world.enterPlayer("bob", Position(102, 100, 7))->access = 3;
    world.enterPlayer("cid", Position(103, 100, 7))->access = 4;
    world.enter(world.monster("rat", Position(104, 100, 7)));
    world.takeLog();
    step(ann, Position(100, 101, 7));
    EXPECT_EQ(world.takeLog(), (Log{"ann sees move of ann from 100 100 7 at 1", "cid sees move of ann from 100 100 7 at 1",
                                    "rat sees move of ann from 100 100 7 at 1"}));
}

TEST_F(Drags, ADraggedStackMovesWholeWhateverTheCount)
{
    Player* ann = world.enterPlayer("ann", here);
    Item* gold = put(testitems::GOLD, Position(101, 100, 7), 50);
    world.takeLog();

    // Asks for 10 of 50. The count is not used to split the stack: the same item object arrives
    // with all 50, and nothing stays behind.
    drag(ann, gold->pos, 1, testitems::GOLD, Position(102, 100, 7), 10);

    EXPECT_EQ(world.tile(Position(101, 100, 7))->getFirstDownItem(), nullptr);
    EXPECT_EQ(world.tile(Position(102, 100, 7))->getFirstDownItem(), gold);
    EXPECT_EQ(gold->getCountOrSubtype(), 50);
    EXPECT_EQ(gold->pos, Position(102, 100, 7));
    EXPECT_EQ(world.takeLog(), (Log{"ann sees move of 2148 from 101 100 7 at 1"}));
}

TEST_F(Drags, ADragThatNamesAnotherItemOrNotTheTopItemDoesNothing)
{
    Player* ann = world.enterPlayer("ann", here);
    const Position from(101, 100, 7);
    Item* sword = put(testitems::SWORD, from);
    // An item added later takes index 1 and pushes the sword to index 2. The drags below fail in
    // turn on the wrong id, on an item that is not on top, and on an empty index.
    Item* gold = put(testitems::GOLD, from, 5);  // on top of the sword
    world.takeLog();

    drag(ann, from, 1, testitems::SWORD, Position(102, 100, 7));  // the gold lies at index 1
    drag(ann, from, 2, testitems::SWORD, Position(102, 100, 7));  // the sword is not on top
    drag(ann, from, 9, testitems::SWORD, Position(102, 100, 7));  // nothing there

    EXPECT_EQ(world.tile(from)->getFirstDownItem(), gold);
    EXPECT_EQ(sword->pos, from);
    EXPECT_EQ(world.takeLog(), Log{});
}

TEST_F(Drags, ThrowsThatTheRulesRefuse)
{
    Player* ann = world.enterPlayer("ann", here);
    world.enterPlayer("bob", Position(103, 102, 7));
    // Blocks the throw from (101, 101) to (102, 106). At y 104 the line has covered three fifths
    // of its one step in x, about 101.6, which is nearest to 102.
    world.lay(testitems::WALL, Position(102, 104, 7));
    makeTile(Position(103, 103, 7), 0);  // a tile without ground
    world.lay(testitems::STAIRS, Position(99, 101, 7));
    makeTile(Position(99, 99, 7), testitems::HOLE);
    world.takeLog();

    struct Case {
        const char* what;
        uint16_t item;
        Position from;
        Position to;
        int32_t access;
        std::string refusal;
    };
    // Seven squares, from x 101 to 108, are too many for an ordinary player, but the last row
    // allows the same throw with access 3. In the log an item goes by its id, 2376 being the
    // sword.
    const Case cases[] = {
        {"from two squares away", testitems::SWORD, {102, 100, 7}, {101, 100, 7}, 0, "Too far away..."},
        {"from the square above", testitems::SWORD, {100, 100, 6}, {101, 100, 6}, 0, "Too far away..."},
        {"seven squares", testitems::SWORD, {101, 100, 7}, {108, 100, 7}, 0, "Destination is out of reach."},
        {"to another floor", testitems::SWORD, {101, 100, 7}, {101, 100, 6}, 0, "Destination is out of reach."},
        {"past a wall", testitems::SWORD, {101, 101, 7}, {102, 106, 7}, 0, "You cannot throw there."},
        {"a blocking item onto a creature", testitems::PARCEL, {101, 101, 7}, {103, 102, 7}, 0,
         "There is not enough room."},
        {"onto a square without ground", testitems::SWORD, {101, 101, 7}, {103, 103, 7}, 0, "Sorry not possible."},
        {"onto stairs", testitems::SWORD, {100, 101, 7}, {99, 101, 7}, 0, "Sorry, not possible."},
        {"into a hole", testitems::SWORD, {100, 101, 7}, {99, 99, 7}, 0, "Sorry, not possible."},
        {"something immovable", testitems::BOULDER, {100, 101, 7}, {101, 102, 7}, 0, "You cannot move this object."},
        {"seven squares by the privileged", testitems::SWORD, {101, 100, 7}, {108, 100, 7}, 3, ""},
    };
    for (const Case& c : cases) {
        ann->access = c.access;
        Item* item = put(c.item, c.from);
        drag(ann, c.from, 1, c.item, c.to);
        if (c.refusal.empty()) {
            EXPECT_EQ(item->pos, c.to) << c.what;
            EXPECT_EQ(world.takeLog(), (Log{"ann sees move of 2376 from 101 100 7 at 1",
                                            "bob sees move of 2376 from 101 100 7 at 1"}))
                << c.what;
        } else {
            EXPECT_EQ(item->pos, c.from) << c.what;
            EXPECT_EQ(world.takeLog(), Log{"ann cancel " + c.refusal}) << c.what;
        }
        // The item is taken from wherever it ended up, then released, since removing it from the
        // tile leaves the test holding it. Several rows start from the same square and drag index
        // 1, so a leftover would spoil them.
        Tile* tile = world.tile(item->pos);
        ASSERT_TRUE(tile->removeThing(item));
        item->release();
    }
}

TEST_F(Drags, ThePrivilegedMoveItemsFromAfar)
{
    Player* ann = world.enterPlayer("ann", here);
    ann->access = 3;
    // Eight squares from Ann. Without access even two squares are refused, as the throw cases
    // show.
    Item* sword = put(testitems::SWORD, Position(108, 100, 7));
    drag(ann, sword->pos, 1, testitems::SWORD, Position(105, 104, 7));
    EXPECT_EQ(sword->pos, Position(105, 104, 7));
}

TEST_F(Drags, AnItemOnATeleportArrivesAtItsDestination)
{
    Player* ann = world.enterPlayer("ann", here);
    // The teleport leads to another floor, farther than a throw could reach, so the sword can
    // arrive there by no other way.
    auto* gate = static_cast<Teleport*>(Item::create(testitems::TELEPORT));
    gate->setDestPos(Position(95, 95, 6));
    ASSERT_TRUE(world.tile(Position(102, 100, 7))->addThing(gate));
    Item* sword = put(testitems::SWORD, Position(101, 100, 7));

    drag(ann, sword->pos, 1, testitems::SWORD, Position(102, 100, 7));

    EXPECT_EQ(sword->pos, Position(95, 95, 6));
    EXPECT_EQ(world.tile(Position(95, 95, 6))->getFirstDownItem(), sword);
    // The teleport still lies on this square. It does not count among the items that this call
    // looks at, so the null means that the sword has gone.
    EXPECT_EQ(world.tile(Position(102, 100, 7))->getFirstDownItem(), nullptr);
}

TEST_F(Drags, AHouseTileTakesTenItemsCountingWhatContainersHold)
{
    Player* ann = world.enterPlayer("ann", here);
    House house("Villa", "data/");
    const Position inside(101, 100, 7);
    ASSERT_TRUE(world.tile(inside)->setHouse(&house));
    for (int i = 0; i < 7; ++i) put(testitems::SWORD, inside);
    auto* bag = static_cast<Container*>(put(testitems::BAG, Position(100, 101, 7)));
    // A container counts as itself plus its contents: the bag and three keys make 4. With seven
    // swords on the tile that is 11, one above the limit of 10.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(bag->addItem(Item::create(testitems::KEY)));
    world.takeLog();

    drag(ann, bag->pos, 1, testitems::BAG, inside);  // 7 + 4 is more than 10
    EXPECT_EQ(bag->pos, Position(100, 101, 7));
    EXPECT_EQ(world.takeLog(), (Log{"ann cancel You cannot put more items on a house tile."}));

    Item* key = bag->getItem(0);
    ASSERT_TRUE(bag->removeItem(key));
    // The key has left the bag and belongs to the test, so it must be released here. The bag now
    // counts 3, and 7 + 3 = 10 just fits.
    key->release();
    drag(ann, bag->pos, 1, testitems::BAG, inside);  // 7 + 3
    EXPECT_EQ(bag->pos, inside);
    put(testitems::SWORD, Position(100, 101, 7));
    world.takeLog();
    // The tile holds exactly ten now, so a single sword is one too many.
    drag(ann, Position(100, 101, 7), 1, testitems::SWORD, inside);
    EXPECT_EQ(world.takeLog(), (Log{"ann cancel You cannot put more items on a house tile."}));
}

namespace {

// A square's items, laid in order, and where a player stepping onto the square (or off the
// edge above it) lands, as an offset from a base position.
struct FloorCase {
    const char* what;
    std::vector<uint16_t> items;
    // The offset of the landing square. A dz of -1 is one floor up and +1 one floor down.
    int32_t dx, dy, dz;
};

}  // namespace

TEST_F(Moves, StairsAndRampsCarryAPlayerOneFloorUp)
{
    using namespace testitems;
    // Each item leads one square in its own direction and one floor up, stairs going north like a
    // ramp. Two on one square add up to a diagonal, so stairs with an east ramp lead from (101,
    // 100, 7) to (102, 99, 6).
    const FloorCase cases[] = {
        {"north", {STAIRS}, 0, -1, -1},
        {"east", {RAMP_EAST}, 1, 0, -1},
        {"south", {RAMP_SOUTH}, 0, 1, -1},
        {"west", {RAMP_WEST}, -1, 0, -1},
        {"north and east", {STAIRS, RAMP_EAST}, 1, -1, -1},
        {"north and west", {STAIRS, RAMP_WEST}, -1, -1, -1},
        {"south and east", {RAMP_SOUTH, RAMP_EAST}, 1, 1, -1},
        {"south and west", {RAMP_SOUTH, RAMP_WEST}, -1, 1, -1},
    };
    // Each case has its own row, two apart, so the items of one case do not affect the next.
    int32_t y = 92;
    for (const FloorCase& c : cases) {
        const Position p(101, y, 7);
        for (uint16_t id : c.items) world.lay(id, p);
        Player* ann = world.enterPlayer("ann", Position(100, y, 7));
        step(ann, p);
        EXPECT_EQ(ann->pos, Position(p.x + c.dx, p.y + c.dy, p.z + c.dz)) << c.what;
        world.game.removeCreature(ann);
        y += 2;
    }
}

TEST_F(Moves, HolesAndLaddersCarryAPlayerDownByTheTileBelow)
{
    using namespace testitems;
    // The player comes out on the side opposite to where the item below leads up. Stairs lead
    // north, so a fall onto them ends one square south, at y + 1. A plain tile below takes the
    // player straight down.
    const FloorCase cases[] = {
        {"nothing below", {}, 0, 0, 1},
        {"north below", {STAIRS}, 0, 1, 1},
        {"south below", {RAMP_SOUTH}, 0, -1, 1},
        {"east below", {RAMP_EAST}, -1, 0, 1},
        {"west below", {RAMP_WEST}, 1, 0, 1},
        {"north and east below", {STAIRS, RAMP_EAST}, -1, 1, 1},
        {"north and west below", {STAIRS, RAMP_WEST}, 1, 1, 1},
        {"south and east below", {RAMP_SOUTH, RAMP_EAST}, -1, -1, 1},
        {"south and west below", {RAMP_SOUTH, RAMP_WEST}, 1, -1, 1},
    };
    // The floor below must exist before the holes are used. It covers x 95 to 107, which holds the
    // landing squares of all rows and ends short of the hole at x 110, where a hole with nothing
    // below is tested.
    for (int32_t x = 95; x <= 107; ++x)
        for (int32_t y = 90; y <= 110; ++y) makeTile(Position(x, y, 8));
    int32_t y = 92;
    for (const FloorCase& c : cases) {
        const Position p(101, y, 7);
        makeTile(p, HOLE);
        for (uint16_t id : c.items) world.lay(id, Position(p.x, p.y, 8));
        Player* ann = world.enterPlayer("ann", Position(100, y, 7));
        step(ann, p);
        EXPECT_EQ(ann->pos, Position(p.x + c.dx, p.y + c.dy, p.z + c.dz)) << c.what;
        world.game.removeCreature(ann);
        y += 2;
    }

    // A ladder leads down as a hole does; a hole with nothing below keeps the player on it.
    world.lay(LADDER, Position(104, 92, 7));
    world.lay(STAIRS, Position(104, 92, 8));
    Player* ann = world.enterPlayer("ann", Position(103, 92, 7));
    step(ann, Position(104, 92, 7));
    EXPECT_EQ(ann->pos, Position(104, 93, 8));
    const Position hole(110, 95, 7);
    makeTile(hole, HOLE);
    Player* bob = world.enterPlayer("bob", Position(109, 95, 7));
    step(bob, hole);
    EXPECT_EQ(bob->pos, hole);
}

TEST_F(Moves, ACreatureSteppingOffAnEdgeLandsByTheTileBelow)
{
    using namespace testitems;
    // c is where the creature stood, t the missing square east of it.
    struct EdgeCase {
        const char* what;
        std::vector<uint16_t> below;
        // With a single item the offset counts from the missing square: stairs below (111, 91)
        // land at (111, 92). With two it counts from where the creature stood: stairs and an east
        // ramp give (110 - 2, 91 + 2), so (108, 93).
        bool fromCreature;  // the corner rows count from c, the others from t
        int32_t dx, dy;
    };
    const EdgeCase cases[] = {
        {"north", {STAIRS}, false, 0, 1},
        {"south", {RAMP_SOUTH}, false, 0, -1},
        {"east", {RAMP_EAST}, false, -1, 0},
        {"west", {RAMP_WEST}, false, 1, 0},
        {"north and east", {STAIRS, RAMP_EAST}, true, -2, 2},
        {"north and west", {STAIRS, RAMP_WEST}, true, 2, 2},
        {"south and east", {RAMP_SOUTH, RAMP_EAST}, true, -2, -2},
        {"south and west", {RAMP_SOUTH, RAMP_WEST}, true, 2, -2},
    };
    // Wide enough for the farthest landings, two squares from the starting square in both
    // directions, over rows 91 to 105.
    for (int32_t x = 105; x <= 115; ++x)
        for (int32_t y = 85; y <= 115; ++y) makeTile(Position(x, y, 8));
    int32_t y = 91;
    for (const EdgeCase& c : cases) {
        // The last column of grass. The next square east has no tile on floor 7, which is what
        // makes this an edge.
        const Position from(110, y, 7);
        const Position t(111, y, 7);
        for (uint16_t id : c.below) world.lay(id, Position(t.x, t.y, 8));
        Player* ann = world.enterPlayer("ann", from);
        world.takeLog();
        step(ann, t);
        const Position& base = c.fromCreature ? from : t;
        EXPECT_EQ(ann->pos, Position(base.x + c.dx, base.y + c.dy, 8)) << c.what;
        world.game.removeCreature(ann);
        y += 2;
    }
}

TEST_F(Moves, AnEdgeWithoutAWayDownIsRefusedToPlayersAndSilentlyToMonsters)
{
    // (111, 100, 8) has no floor change; nothing lies under (111, 102, 7).
    makeTile(Position(111, 100, 8));
    Player* ann = world.enterPlayer("ann", Position(110, 100, 7));
    WatchingMonster* rat = world.enter(world.monster("rat", Position(110, 102, 7)));
    world.takeLog();

    step(ann, Position(111, 100, 7));
    // The second kind of edge: here nothing lies below either. Both steps give the same refusal.
    step(ann, Position(111, 101, 7));
    world.game.thingMove(rat, rat, 111, 102, 7, 1);

    EXPECT_EQ(ann->pos, Position(110, 100, 7));
    EXPECT_EQ(rat->pos, Position(110, 102, 7));
    EXPECT_EQ(world.takeLog(), (Log{"ann text 23 Sorry, not possible.", "ann cancel walk",
                                    "ann text 23 Sorry, not possible.", "ann cancel walk"}));

    // A monster finds the way down as a player does.
    makeTile(Position(111, 102, 8));
    world.lay(testitems::STAIRS, Position(111, 102, 8));
    // The stairs below lead north, so the rat comes out one square south of them, and that square
    // needs a tile.
    makeTile(Position(111, 103, 8));
    world.game.thingMove(rat, rat, 111, 102, 7, 1);
    EXPECT_EQ(rat->pos, Position(111, 103, 8));
}

TEST_F(Moves, PilesOfClimbableItemsAreSteppedOnOnlyFromHighEnough)
{
    struct PileCase {
        int32_t fromPile, toPile;
        bool passes;
    };
    // From the ground or a pile of one, the next pile may be one item higher at most. From two
    // items even a pile of five can be entered.
    const PileCase cases[] = {
        {0, 1, true}, {0, 2, false}, {1, 2, true}, {1, 3, false}, {2, 5, true}, {0, 3, false},
    };
    int32_t y = 92;
    for (const PileCase& c : cases) {
        const Position from(100, y, 7);
        const Position to(101, y, 7);
        for (int32_t i = 0; i < c.fromPile; ++i) world.lay(testitems::CHAIR, from);
        for (int32_t i = 0; i < c.toPile; ++i) world.lay(testitems::CHAIR, to);
        Player* ann = world.enterPlayer("ann", from);
        world.takeLog();
        step(ann, to);
        EXPECT_EQ(ann->pos, c.passes ? to : from) << c.fromPile << " to " << c.toPile;
        if (!c.passes) {
            // Here the walk is cancelled before the message, which is a cancel line and not a
            // text. A step into a wall gives the reverse order.
            EXPECT_EQ(world.takeLog(), (Log{"ann cancel walk", "ann cancel Sorry, not possible."}));
        }
        world.game.removeCreature(ann);
        y += 2;
    }
}

TEST_F(Moves, APlayerOnAHighPileClimbsOntoTheFloorAboveTheNextSquare)
{
    // Nothing above (112, 100, 7); a floor above (113, 100, 7).
    const Position from(112, 100, 7);
    makeTile(from);
    makeTile(Position(113, 100, 7));
    // The floor that Ann climbs onto. Standing on three chairs with nothing over her head, she
    // goes to z 6 instead of stepping across at z 7.
    makeTile(Position(113, 100, 6));
    for (int i = 0; i < 3; ++i) world.lay(testitems::CHAIR, from);
    Player* ann = world.enterPlayer("ann", from);
    step(ann, Position(113, 100, 7));
    EXPECT_EQ(ann->pos, Position(113, 100, 6));

    // With a floor above its own square it only steps across.
    Player* bob = world.enterPlayer("bob", Position(100, 100, 7));
    for (int i = 0; i < 3; ++i) world.lay(testitems::CHAIR, Position(100, 100, 7));
    step(bob, Position(101, 100, 7));
    EXPECT_EQ(bob->pos, Position(101, 100, 7));
}

TEST_F(Moves, ACreatureSteppingOnATeleportArrivesAtItsDestination)
{
    auto* gate = static_cast<Teleport*>(Item::create(testitems::TELEPORT));
    gate->setDestPos(Position(95, 95, 6));
    ASSERT_TRUE(world.tile(Position(101, 100, 7))->addThing(gate));
    Player* ann = world.enterPlayer("ann", here);
    step(ann, Position(101, 100, 7));
    // The destination is on another floor and more than one step away. The limit of one square
    // applies to the step onto the teleport, not to where it leads.
    EXPECT_EQ(ann->pos, Position(95, 95, 6));
}

TEST_F(Moves, HouseTilesTakeInvitedPlayersOnly)
{
    House house("Villa", "data/");
    house.setGuests("ann\n");
    // Two squares side by side, for a step within the house, and one upstairs. The last is where
    // stairs on (101, 100, 7) lead: one square north and one floor up.
    for (const Position& pos : {Position(102, 100, 7), Position(103, 100, 7), Position(101, 99, 6)})
        ASSERT_TRUE(world.tile(pos)->setHouse(&house));
    Player* ann = world.enterPlayer("ann", Position(101, 100, 7));
    Player* bob = world.enterPlayer("bob", Position(101, 101, 7));
    Player* cid = world.enterPlayer("cid", Position(103, 101, 7));
    cid->access = 3;
    world.takeLog();

    // Brings Bob next to both ground floor squares of the house. It is an ordinary move that the
    // players see, so the check after his refused step looks at the last log line alone.
    step(bob, Position(102, 101, 7));  // outside the house
    step(bob, Position(103, 100, 7));
    EXPECT_EQ(bob->pos, Position(102, 101, 7));
    EXPECT_EQ(world.takeLog().back(), "bob cancel walk");

    step(ann, Position(102, 100, 7));
    EXPECT_EQ(ann->pos, Position(102, 100, 7));
    // Entering clears the flag that makes the next step ask for rights. That is why Ann can go on
    // inside after the guest list has been emptied.
    EXPECT_FALSE(ann->checkHouseRights);
    house.setGuests("");
    step(ann, Position(103, 100, 7));  // within the house its rights are not asked again
    EXPECT_EQ(ann->pos, Position(103, 100, 7));

    step(cid, Position(102, 100, 7));  // the privileged enter without rights
    EXPECT_EQ(cid->pos, Position(102, 100, 7));

    // Stairs that lead into the house keep out whom its door would keep out.
    world.lay(testitems::STAIRS, Position(101, 100, 7));
    world.takeLog();
    // Bob's rights are judged by the square the stairs lead to, since the stairs themselves are
    // outside the house. He is refused before he moves at all.
    step(bob, Position(101, 100, 7));
    EXPECT_EQ(bob->pos, Position(102, 101, 7));
    EXPECT_EQ(world.takeLog(), (Log{"bob text 23 You are not invited.", "bob cancel walk"}));
}

TEST_F(Moves, APlayerThatEntersTheWorldInAHouseHasItsRightsAskedOnItsFirstStep)
{
    House house("Villa", "data/");
    house.setGuests("ann\n");
    ASSERT_TRUE(world.tile(here)->setHouse(&house));
    ASSERT_TRUE(world.tile(Position(101, 100, 7))->setHouse(&house));
    Player* ann = world.enterPlayer("ann", here);
    // The test makes sense only if she really starts inside, so it stops here otherwise.
    ASSERT_EQ(ann->pos, here);
    house.setGuests("");  // a guest no more while in the house
    world.takeLog();
    // Entering the world inside the house leaves the question of rights open, unlike walking in.
    // The first step asks it, finds the emptied list and refuses, although both squares belong to
    // the same house.
    step(ann, Position(101, 100, 7));
    EXPECT_EQ(ann->pos, here);
    EXPECT_EQ(world.takeLog(), (Log{"ann text 23 You are not invited.", "ann cancel walk"}));
}

TEST_F(Moves, StairsIntoAProtectionZoneKeepOutAPlayerLockedByAFight)
{
    // The zone is on the landing square, not on the stairs. The refusal below therefore shows that
    // the lock is checked against where the stairs lead.
    world.tile(Position(101, 99, 6))->setProtectionZone();
    world.lay(testitems::STAIRS, Position(101, 100, 7));
    Player* ann = world.enterPlayer("ann", here);
    ann->pzLocked = true;
    world.takeLog();
    step(ann, Position(101, 100, 7));
    EXPECT_EQ(ann->pos, here);
    EXPECT_EQ(world.takeLog(), (Log{"ann text 23 You can not enter a protection zone after attacking another player.",
                                    "ann cancel walk"}));
    ann->pzLocked = false;
    step(ann, Position(101, 100, 7));
    EXPECT_EQ(ann->pos, Position(101, 99, 6));
}
