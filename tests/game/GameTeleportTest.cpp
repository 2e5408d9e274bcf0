// Teleporting creatures and items and telling the world that a creature's outfit changed: the
// facing after a jump, who is told of the leaving and the arrival and in which order, the hidden
// player, attack targets that fall out of range, and items that the destination will not take.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/WorldFixtures.h"
#include "world/Container.h"

namespace {

// Start square for most tests, from which the cases' steps are measured. The tests share no other
// state: each builds its own TestWorld, and the table tests build one per case, so no jump or log
// line carries over. Because takeLog hands over the lines so far and leaves the log empty, the
// tests call it once the scene is set and compare only what the teleport itself adds.
const Position here(100, 100, 7);

// Matches the part anywhere in a line and keeps the log's order. A line about another creature
// that merely mentions the name is therefore found as well, so callers choose a part narrow enough
// for their check.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

}  // namespace

// Both steps are measured from (100, 100). To (101, 96) it is 1 in x and 4 in y, so the player
// faces north. On a tie, such as 2 and 2 to (102, 102), x wins and gives east. With no step in
// either, the old facing stays.
TEST(GameTeleport, APlayerFacesTheWayOfTheLongerStepAndKeepsItsFacingOnAFloorChange)
{
    struct Case {
        Position dest;
        Direction facing;
    };
    const Case cases[] = {
        {Position(97, 97, 7), WEST},    // 3 west, 3 north: the x rule comes last
        {Position(101, 96, 7), NORTH},  // 4 north, 1 east
        {Position(100, 100, 6), SOUTH},  // a floor up, nothing else: as it faced
        {Position(102, 102, 7), EAST},
        {Position(98, 102, 7), WEST},
        {Position(100, 104, 7), SOUTH},
        {Position(105, 101, 7), EAST},
    };
    for (const Case& c : cases) {
        TestWorld world;
        Player* bob = world.enterPlayer("Bob", here);
        // Gives the floor change a known facing to keep.
        bob->setDirection(SOUTH);
        world.game.teleport(bob, c.dest);
        EXPECT_EQ(bob->pos, c.dest);
        EXPECT_EQ(bob->getDirection(), c.facing) << c.dest.x << " " << c.dest.y << " " << c.dest.z;
        // Both ends are checked, since the position field alone would not show that the tiles'
        // creature lists followed.
        EXPECT_EQ(world.tile(c.dest)->getFirstCreature(), bob);
        EXPECT_EQ(world.tile(here)->getFirstCreature(), nullptr);
    }
}

TEST(GameTeleport, NoJumpToTheOwnSquareOrToWhereNoTileIsButOntoWallsAndCreaturesAlike)
{
    TestWorld world;
    Player* bob = world.enterPlayer("Bob", here);
    world.enter(world.monster("rat", Position(103, 100, 7)));
    world.lay(testitems::WALL, Position(100, 103, 7));
    // Drops the lines from entering and laying, so that the empty log below speaks for the two
    // refused jumps alone.
    world.takeLog();

    world.game.teleport(bob, here);
    world.game.teleport(bob, Position(200, 200, 7));
    EXPECT_EQ(bob->pos, here);
    EXPECT_TRUE(world.takeLog().empty());

    world.game.teleport(bob, Position(100, 103, 7));
    EXPECT_EQ(bob->pos, Position(100, 103, 7));
    // This jump starts on the wall's square, so it also shows that a player can leave a tile that
    // holds a wall.
    world.game.teleport(bob, Position(103, 100, 7));
    EXPECT_EQ(bob->pos, Position(103, 100, 7));
    EXPECT_EQ(world.tileAt(103, 100, 7)->getFirstCreature(), bob);  // in front of the rat
}

// The destination is filled with barrels until hasRoom turns false. Ann stands one square from
// both ends, so a leaving announced too early, before the refusal, would show up in the log.
TEST(GameTeleport, ACreatureSentToAFullTileStaysWhereItWasAndNobodyIsTold)
{
    TestWorld world;
    const Position full(102, 100, 7);
    while (world.tile(full)->hasRoom()) world.lay(testitems::BARREL, full);
    Player* bob = world.enterPlayer("Bob", here);
    world.enterPlayer("ann", Position(101, 101, 7));
    world.takeLog();

    world.game.teleport(bob, full);
    EXPECT_EQ(bob->pos, here);
    EXPECT_EQ(world.tile(here)->getFirstCreature(), bob);
    EXPECT_EQ(world.tile(full)->getFirstCreature(), nullptr);
    EXPECT_TRUE(world.takeLog().empty());
}

TEST(GameTeleport, ThePlayersAtBothEndsAreToldBeforeTheOtherCreatures)
{
    TestWorld world;
    world.enterPlayer("ann", here);
    world.enter(world.monster("cat", Position(101, 100, 7)));
    Player* bob = world.enterPlayer("Bob", Position(100, 102, 7));
    world.takeLog();

    world.game.teleport(bob, Position(104, 104, 7));
    // The order is fixed twice over: all leaving lines come before the arrival lines, and within
    // each half the players come before the cat. Bob is told of his own jump too. The cat's
    // arrival line carries neither the old position nor an index.
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{
                                   "ann loses Bob at 1 by teleport",
                                   "Bob loses Bob at 1 by teleport",
                                   "cat loses Bob at 1 by teleport",
                                   "ann sees teleport of Bob from 100 102 7 at 1",
                                   "Bob sees teleport of Bob from 100 102 7 at 1",
                                   "cat sees teleport of Bob",
                               }));
}

TEST(GameTeleport, AMonsterArrivingHasThePlayersRedrawTheTileOnceForEachCreatureAround)
{
    TestWorld world;
    world.enterPlayer("ann", here);
    world.enterPlayer("ben", Position(100, 101, 7));
    world.enter(world.monster("cat", Position(101, 100, 7)));
    WatchingMonster* rat = world.enter(world.monster("rat", Position(100, 103, 7)));
    world.takeLog();

    world.game.teleport(rat, Position(102, 102, 7));
    std::vector<std::string> expected = {
        "ann loses rat at 1 by teleport",
        "ben loses rat at 1 by teleport",
        "cat loses rat at 1 by teleport",
        "rat loses rat at 1 by teleport",
    };
    // Four creatures times two players gives eight redraw lines between the four leavings and the
    // two arrivals, fourteen in all. Players get these redraws in place of a "sees teleport" line
    // when a monster arrives.
    for (int i = 0; i < 4; ++i) {  // ann, ben, cat and the rat itself
        expected.push_back("ann redraws 102 102 7");
        expected.push_back("ben redraws 102 102 7");
    }
    expected.push_back("cat sees teleport of rat");
    expected.push_back("rat sees teleport of rat");
    EXPECT_EQ(world.takeLog(), expected);
}

TEST(GameTeleport, AHiddenPlayerArrivesOnlyForItselfAndViewersOfItsAccessOrHigher)
{
    TestWorld world;
    world.enterPlayer("ann", here);
    Player* gm = world.enterPlayer("gm", Position(101, 100, 7));
    // The same access as Bob's, which is the lowest that still lets a viewer see him arrive.
    gm->access = 3;
    Player* bob = world.enterPlayer("Bob", Position(100, 105, 7));
    bob->access = 3;
    bob->commandInvisible = true;
    world.takeLog();

    world.game.teleport(bob, Position(103, 103, 7));
    // Kept in a variable because takeLog empties the log and two checks read it.
    const std::vector<std::string> log = world.takeLog();
    EXPECT_EQ(linesWith(log, "sees teleport"), (std::vector<std::string>{"gm sees teleport of Bob from 100 105 7 at 1",
                                                                         "Bob sees teleport of Bob from 100 105 7 at 1"}));
    EXPECT_EQ(linesWith(log, "ann").size(), 1u);  // the leaving only
}

// The reach lies between the kept and the lost cases: 7 in x is kept and 8 lost, 5 in y is kept
// and 6 lost, and another floor is always lost here. The same holds when the attacker jumps: from
// (93, 100) the target at (101, 100) is 8 away. A target that is a monster, or that lands 10 away
// beyond the view, stays the target.
TEST(GameTeleport, AnAttackTargetThatEndsOutOfReachIsLost)
{
    struct Case {
        const char* name;
        bool targetIsPlayer;
        bool attackerJumps;  // else the target jumps
        Position dest;
        bool lost;
    };
    // The attacker stands at (100, 100), its target at (101, 100).
    const Case cases[] = {
        {"target 8 east, in the attacker's view", true, false, Position(108, 100, 7), true},
        {"target 7 east and 5 south", true, false, Position(107, 105, 7), false},
        {"target 6 north", true, false, Position(101, 94, 7), true},
        {"target a floor up", true, false, Position(101, 100, 6), true},
        {"target beyond the attacker's view", true, false, Position(110, 100, 7), false},
        {"a monster target 8 east", false, false, Position(108, 100, 7), false},
        {"attacker jumps, target 5 east", true, true, Position(96, 100, 7), false},
        {"attacker jumps, target 8 east", true, true, Position(93, 100, 7), true},
    };
    for (const Case& c : cases) {
        TestWorld world;
        Player* ann = world.enterPlayer("ann", here);
        // The cast gives both branches of the conditional one type, as a player pointer and a
        // monster pointer have none in common by themselves.
        Creature* target = c.targetIsPlayer ? static_cast<Creature*>(world.enterPlayer("Bob", Position(101, 100, 7)))
                                            : world.enter(world.monster("rat", Position(101, 100, 7)));
        ann->setAttackedCreature(target);
        world.takeLog();

        world.game.teleport(c.attackerJumps ? static_cast<Creature*>(ann) : target, c.dest);
        const std::vector<std::string> told = linesWith(world.takeLog(), "ann ");
        const std::vector<std::string> lostLines = {"ann cancel Target lost.", "ann stops attacking", "ann stops attacking"};
        // Ann's lines also hold what she is told of the jump itself, so the three lines are looked
        // for as an unbroken run inside them and not compared with the whole.
        const bool toldLost = std::search(told.begin(), told.end(), lostLines.begin(), lostLines.end()) != told.end();
        EXPECT_EQ(toldLost, c.lost) << c.name;
        // The attacker keeps its target as a creature id, with 0 for none.
        EXPECT_EQ(ann->attackedCreature, c.lost ? 0u : target->getID()) << c.name;
    }
}

// With no player given, a slot or container position leads to nothing that could hold the sword,
// so those cases end like the full tile: the sword is back on its first square, at its old stack
// index and not marked removed.
TEST(GameTeleport, AnItemMovesBetweenTilesAndGoesBackWhenTheDestinationWillNotTakeIt)
{
    const Position to(102, 100, 7);
    struct Case {
        const char* name;
        Position dest;
        bool fillDestination;
        bool moved;
    };
    const Case cases[] = {
        {"to another tile", to, false, true},
        {"to a full tile", to, true, false},
        {"to an inventory slot, no player given", Position(OFF_MAP_X, 5, 0), false, false},
        {"to a container, no player given", Position(OFF_MAP_X, CONTAINER_PLACE_FLAG, 0), false, false},
    };
    for (const Case& c : cases) {
        TestWorld world;
        // Only the destination is filled. The start tile keeps its room, which the returning sword
        // needs.
        if (c.fillDestination)
            while (world.tile(to)->hasRoom()) world.lay(testitems::BARREL, to);
        Item* sword = Item::create(testitems::SWORD);
        ASSERT_TRUE(world.game.placeThing(nullptr, here, sword));
        world.enterPlayer("ann", Position(101, 101, 7));
        world.takeLog();

        world.game.teleport(sword, c.dest);
        const Position expected = c.moved ? to : here;
        EXPECT_EQ(sword->pos, expected) << c.name;
        EXPECT_EQ(world.tile(expected)->getStackIndexOf(sword), 1) << c.name;
        EXPECT_FALSE(sword->removed) << c.name;
        if (c.moved) {
            EXPECT_EQ(world.tile(here)->getStackIndexOf(sword), STACK_INDEX_NONE) << c.name;
            EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann loses 2376 at 1", "ann sees 2376"})) << c.name;
        }
        world.game.flushSendBuffers();
        // Read after the flush. One reference means that neither the move nor the failed move with
        // its return left an extra one behind or gave up the tile's own.
        EXPECT_EQ(sword->getRefCount(), 1) << c.name;  // the tile's, still
    }
}

// The cat stands next to Bob and entered before ann, who is a floor up, yet it is told last. The
// order therefore follows from being a player and not from distance or time of entry.
TEST(GameTeleport, AnOutfitChangeReachesTheFloorsThatSeeTheCreaturePlayersFirst)
{
    TestWorld world;
    Player* bob = world.enterPlayer("Bob", here);
    world.enter(world.monster("cat", Position(101, 100, 7)));
    world.enterPlayer("ann", Position(100, 100, 6));
    world.takeLog();

    bob->lookType = 130;
    world.game.creatureChangeOutfit(bob);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Bob outfit Bob", "ann outfit Bob", "cat outfit Bob"}));
}
