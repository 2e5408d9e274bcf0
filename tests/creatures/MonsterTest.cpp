// Monster behaviour in a world of the test's own whose ticks the test runs: who a monster takes
// as its target and can reach, waiting without ticks until someone comes into view, hunting and
// walking to its distance, keeping the target in sight from beside a protection zone, fleeing,
// facing, the squares it wants, clearing its way of items, voices, summons that follow and lose
// their master, and what it answers from its type.
#include "creatures/Monster.h"

#include <set>

#include <gtest/gtest.h>

#include "creatures/MonsterTypes.h"
#include "foundation/Tools.h"
#include "support/MonsterFixtures.h"

using namespace testitems;

namespace {

// Targets, obstacles and expected squares in the tests below are written as absolute coordinates
// chosen around this square, so moving it means recomputing those tables too.
const Position here{100, 100, 7};

using MonsterTest = MonsterWorld;

}  // namespace

// Every kind of creature is put into one scene and a single hunter is asked about each. A summon
// is judged by its master: Ann's pet counts as a target because Ann does, while the pets of the
// privileged player and of the other monster do not.
TEST_F(MonsterTest, ItTargetsPlayersAndTheirSummonsOnly)
{
    const MonsterType orc = orcType();
    Monster* hunter = monsterOf(orc, here);
    Player* ann = world.enterPlayer("Ann", Position(102, 100, 7));
    Player* gm = world.enterPlayer("Gamemaster", Position(102, 102, 7));
    // The access level alone makes this player privileged. Without it the rows for the player and
    // for the summon below would expect the wrong answer.
    gm->access = 3;
    Monster* other = monsterOf(orc, Position(98, 100, 7));
    WatchingMonster* annsPet = world.enter(world.monster("pet", Position(98, 98, 7)));
    ann->addSummon(annsPet);
    WatchingMonster* gmsPet = world.enter(world.monster("pet", Position(98, 102, 7)));
    gm->addSummon(gmsPet);
    WatchingMonster* minion = world.enter(world.monster("minion", Position(96, 100, 7)));
    other->addSummon(minion);
    // The NPC is never entered into the world. The question is put with a plain pointer, so a
    // local object that outlives the loop is enough.
    const TestNpc guide(nullptr, "Guide");

    struct Case {
        const char* what;
        const Creature* creature;
        bool targetable;
    };
    const Case cases[] = {
        {"a player", ann, true},
        {"a privileged player", gm, false},
        {"a monster", other, false},
        {"a player's summon", annsPet, true},
        {"a privileged player's summon", gmsPet, false},
        {"a monster's summon", minion, false},
        {"an NPC", &guide, false},
        {"nobody", nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(hunter->isTargetable(c.creature), c.targetable) << c.what;
}

// Two separate answers are compared for the same pair: whether the monster can get at the target,
// and whether it could hit it from its present square. The rows are chosen so that each answer is
// seen true while the other is false.
TEST_F(MonsterTest, WhatItCanReachAndHitFromWhereItStands)
{
    MonsterType plain = orcType();
    MonsterType seer = orcType();
    seer.immunities = DAMAGE_INVISIBLE;
    MonsterType archer = orcType();
    archer.hasRangedAttack = true;
    Player* ann = world.enterPlayer("Ann", Position(105, 100, 7));
    world.tile(Position(103, 95, 7))->setProtectionZone();
    Player* safe = world.enterPlayer("Safe", Position(103, 95, 7));
    // This wall stands between the monster at (100, 100) and the player at (105, 97). It spoils
    // the hit from where the monster stands, but leaves a way to walk around it.
    world.lay(WALL, Position(104, 98, 7));
    Player* behindWall = world.enterPlayer("Hidden", Position(105, 97, 7));
    Player* walledIn = world.enterPlayer("Walled", Position(95, 105, 7));
    // Boulders block the way but not the line of throw.
    for (const Position& around : {Position(94, 104, 7), Position(95, 104, 7), Position(96, 104, 7), Position(94, 105, 7),
                                   Position(96, 105, 7), Position(94, 106, 7), Position(95, 106, 7), Position(96, 106, 7)})
        world.lay(BOULDER, around);

    struct Case {
        const char* what;
        // The row only refers to its type, so the three types have to be declared before the table
        // and live as long as it does.
        const MonsterType& type;
        Player* target;
        bool invisible;
        bool reachable;
        bool inRange;
    };
    // The two rows for the walled-in player differ only in the type. The close fighter finds no
    // way through the ring of boulders, so the player is out of its reach, while the ranged one
    // needs no way and reaches him. The player on the protection zone shows that being in range
    // does not make a target reachable.
    const Case cases[] = {
        {"a player in the open", plain, ann, false, true, true},
        {"an invisible player", plain, ann, true, false, false},
        {"an invisible player, seen through", seer, ann, true, true, true},
        {"a player on a protection zone", archer, safe, false, false, true},
        {"a player behind a wall, close combat", plain, behindWall, false, true, false},
        {"a player walled in, close combat", plain, walledIn, false, false, true},
        {"a player walled in, from afar", archer, walledIn, false, true, true},
    };
    for (const Case& c : cases) {
        Monster* monster = monsterOf(c.type, here);
        // Rows share their players, so invisibility is set for this row and taken off again after
        // the checks. Otherwise the second row would leave Ann invisible for later ones.
        c.target->setInvisible(c.invisible ? 5000 : 0);
        EXPECT_EQ(monster->isCreatureReachable(c.target), c.reachable) << c.what;
        EXPECT_EQ(monster->isInRange(c.target), c.inRange) << c.what;
        c.target->setInvisible(0);
        world.game.removeCreature(monster);
    }
}

// A target that merely stands in view does not start the hunt; its movement does. The test first
// lets the monster fall idle with Ann four squares away, then moves her one square and expects
// both kinds of tick to be running again.
TEST_F(MonsterTest, ItWaitsWithoutTicksUntilATargetMovesIntoItsView)
{
    const MonsterType orc = orcType();
    Player* ann = world.enterPlayer("Ann", Position(104, 100, 7));
    Monster* hunter = monsterOf(orc, here);
    // Placed beside a player who does not move: its first tick finds nothing to do and ends.
    EXPECT_NE(hunter->thinkEventId, 0u);
    think(hunter);
    EXPECT_EQ(hunter->getState(), STATE_IDLE);
    EXPECT_EQ(hunter->thinkEventId, 0u);
    EXPECT_EQ(hunter->attackEventId, 0u);
    EXPECT_EQ(hunter->attackedCreature, 0u);

    // The lines logged so far are thrown away, so that the turn found below must come from Ann's
    // step.
    world.takeLog();
    // No tick is run after this step. The new state, the target and both queued events must
    // therefore come from the monster's reaction to the move itself.
    step(ann, 103, 100);
    EXPECT_EQ(hunter->getState(), STATE_ATTACK);
    EXPECT_EQ(hunter->attackedCreature, ann->getID());
    EXPECT_EQ(hunter->getTargetPos(), Position(103, 100, 7));
    EXPECT_NE(hunter->thinkEventId, 0u);
    EXPECT_NE(hunter->attackEventId, 0u);
    EXPECT_TRUE(hasLine("Ann turn Orc at 1")) << "it faces its target";
}

TEST_F(MonsterTest, AHunterWalksBesideItsTargetAtItsStepTime)
{
    const MonsterType orc = orcType();
    Player* ann = world.enterPlayer("Ann", Position(104, 100, 7));
    Monster* hunter = monsterOf(orc, here);
    step(ann, 103, 100);
    // Each tick is one step on grass of speed 150 at the type's speed of 200.
    int32_t interval = 0;
    // Clearing the time of the last step lets the monster walk at once. The tick is then called
    // directly, because its interval is handed back through the argument: 150 * 1000 / 200 = 750
    // ms.
    hunter->lastStepTime = 0;
    hunter->onThink(interval);
    EXPECT_EQ(interval, 750);
    EXPECT_EQ(hunter->getDistanceTo(here), 1) << "one square at a time";
    // Straight steps where a diagonal one can be replaced by two, up to a square beside it.
    for (int i = 0; i < 3 && hunter->getDistanceTo(ann->pos) > 1; ++i) {
        const Position before = hunter->pos;
        think(hunter);
        // The sum of both offsets is 1 for a straight step, 2 for a diagonal one and 0 for none,
        // so this one check rules out both diagonals and standing still.
        EXPECT_EQ(std::abs(hunter->pos.x - before.x) + std::abs(hunter->pos.y - before.y), 1) << i;
    }
    EXPECT_EQ(hunter->getDistanceTo(ann->pos), 1);
    // Beside the target it stays, facing it.
    const Position beside = hunter->pos;
    think(hunter);
    EXPECT_EQ(hunter->getDistanceTo(ann->pos), 1);
    EXPECT_EQ(hunter->getState(), STATE_ATTACK);
    // The monster may shift to another square beside its target, so its old square and those next
    // to it are all accepted.
    EXPECT_TRUE(hunter->pos == beside || hunter->getDistanceTo(beside) == 1);

    // A step the target takes away is followed.
    step(ann, 104, 100);
    EXPECT_EQ(hunter->getTargetPos(), Position(104, 100, 7));
    for (int i = 0; i < 2 && hunter->getDistanceTo(ann->pos) > 1; ++i) think(hunter);
    EXPECT_EQ(hunter->getDistanceTo(ann->pos), 1);
}

// With a distance of four and Ann at (103, 100), the monster should settle on her row at (99, 100)
// or on her column at (103, 104). The first is one step from the start and the second seven
// straight steps, 3 east and 4 south, which ten ticks cover.
TEST_F(MonsterTest, AMonsterWithADistanceAttackKeepsItsDistance)
{
    MonsterType archer = orcType();
    archer.hasRangedAttack = true;
    archer.targetdistance = 4;
    Player* ann = world.enterPlayer("Ann", Position(104, 100, 7));
    Monster* hunter = monsterOf(archer, here);
    step(ann, 103, 100);
    for (int i = 0; i < 10; ++i) think(hunter);
    EXPECT_TRUE(hunter->pos == Position(99, 100, 7) || hunter->pos == Position(103, 104, 7)) << hunter->pos;
    EXPECT_EQ(hunter->getState(), STATE_ATTACK);
}

TEST_F(MonsterTest, ATargetOnAProtectionZoneIsKeptWhileTheMonsterStrollsNearIt)
{
    const MonsterType orc = orcType();
    // Both squares are zones, the one Ann enters on and the one she steps to, so she is protected
    // before and after the move that draws the monster's attention.
    for (const Position& zone : {Position(104, 100, 7), Position(103, 100, 7)}) world.tile(zone)->setProtectionZone();
    Player* ann = world.enterPlayer("Ann", Position(104, 100, 7));
    Monster* hunter = monsterOf(orc, here);
    step(ann, 103, 100);
    // The target is kept although it cannot be attacked. The state is what tells this apart from a
    // normal hunt, and the ticks below must neither drop the target nor change the state.
    EXPECT_EQ(hunter->getState(), STATE_UNREACHABLE);
    EXPECT_EQ(hunter->attackedCreature, ann->getID());
    for (int i = 0; i < 3; ++i) {
        const Position before = hunter->pos;
        think(hunter);
        EXPECT_EQ(std::abs(hunter->pos.x - before.x) + std::abs(hunter->pos.y - before.y), 1) << i;
        EXPECT_EQ(hunter->getState(), STATE_UNREACHABLE) << i;
        EXPECT_EQ(hunter->attackedCreature, ann->getID()) << i;
    }
}

TEST_F(MonsterTest, AMonsterFleesAtOrBelowItsTypesHealthAndNeverWithout)
{
    MonsterType coward = orcType();
    // The limit equals the monster's full health, so an unhurt monster is exactly at it. Fleeing
    // here shows that the limit itself is included.
    coward.runonhealth = 100;  // its whole health
    Player* ann = world.enterPlayer("Ann", Position(103, 100, 7));
    Monster* runner = monsterOf(coward, here);
    step(ann, 102, 100);
    EXPECT_EQ(runner->getState(), STATE_FLEE);
    const Position start = runner->pos;
    think(runner);
    EXPECT_EQ(runner->getState(), STATE_FLEE);
    EXPECT_NE(runner->pos, start);
    const Position wanted = runner->getMoveToPos();
    const int32_t dx = wanted.x - ann->pos.x;
    const int32_t dy = wanted.y - ann->pos.y;
    // The wanted square is ten from Ann in a straight line, compared in squares to stay in whole
    // numbers. A square 10 away on one axis fits, and so does one 6 and 8 away, since 36 + 64 =
    // 100.
    EXPECT_EQ(dx * dx + dy * dy, 100) << wanted;

    // Without a limit it fights whatever its health.
    MonsterType brave = orcType();
    Monster* fighter = monsterOf(brave, Position(100, 104, 7));
    // Nearly dead, yet its type sets no limit, so Ann's next step must still make it attack.
    fighter->health = 1;
    step(ann, 102, 101);
    EXPECT_EQ(fighter->getState(), STATE_ATTACK);
}

TEST_F(MonsterTest, AFleeingMonsterWantsASquareTenFromItsTarget)
{
    const MonsterType orc = orcType();
    Monster* hunter = monsterOf(orc, here);
    const Position target(101, 100, 7);
    std::set<Position> chosen;
    // The square is drawn at random, so many draws are collected in a set and each different
    // result is then checked for its distance.
    for (int i = 0; i < 100; ++i) {
        Position out;
        EXPECT_TRUE(hunter->getDistancePosition(target, FLEE_DISTANCE, true, out));
        chosen.insert(out);
    }
    for (const Position& square : chosen) {
        const int32_t dx = square.x - target.x;
        const int32_t dy = square.y - target.y;
        EXPECT_EQ(dx * dx + dy * dy, 100) << square;
    }
}

TEST_F(MonsterTest, TheSquaresItWantsAroundItsTarget)
{
    const MonsterType orc = orcType();
    struct Case {
        const char* what;
        Position monster;
        // Zero also selects the method under test: the loop asks for a close combat square then,
        // and for a square at this distance otherwise.
        int32_t distance;  // 0: close combat
        std::set<Position> squares;
        bool found;
    };
    // The target stands at (103, 100). At distance four only the squares west and south of it are
    // offered to a monster coming from the west. At three the monster's own square already fits
    // and is the sole answer. In close combat from afar the whole near column is offered, but from
    // beside the target the monster's own square is not among the choices.
    const Case cases[] = {
        {"four away", here, 4, {Position(99, 100, 7), Position(103, 104, 7)}, true},
        {"three away, already there", here, 3, {here}, true},
        {"close combat from afar", here, 0, {Position(102, 99, 7), Position(102, 100, 7), Position(102, 101, 7)}, true},
        {"close combat from beside it", Position(102, 100, 7), 0, {Position(102, 101, 7), Position(103, 101, 7)}, true},
    };
    const Position target(103, 100, 7);
    for (const Case& c : cases) {
        Monster* monster = monsterOf(orc, c.monster);
        std::set<Position> chosen;
        for (int i = 0; i < 100; ++i) {
            Position out;
            const bool found = c.distance == 0 ? monster->getCloseCombatPosition(target, out)
                                               : monster->getDistancePosition(target, c.distance, false, out);
            EXPECT_EQ(found, c.found) << c.what;
            chosen.insert(out);
        }
        // The sets must be equal, so each listed square has to turn up at least once in the
        // hundred draws and no other may. With a much lower number of draws this could fail by
        // chance.
        EXPECT_EQ(chosen, c.squares) << c.what;
        world.game.removeCreature(monster);
    }
}

TEST_F(MonsterTest, ItTurnsToFaceItsTarget)
{
    const MonsterType orc = orcType();
    struct Case {
        const char* what;
        Position target;
        Direction facing;
        std::set<Direction> after;
    };
    // North is towards smaller y. When one offset is larger, it decides: from (100, 100) to (104,
    // 98) it is 4 against 2, so east, whatever the facing. On an exact diagonal both directions
    // fit; a monster already facing one of them keeps it, and otherwise either may come, which is
    // why some rows list two.
    const Case cases[] = {
        {"north-east, facing north", {103, 97, 7}, NORTH, {NORTH}},
        {"north-east, facing east", {103, 97, 7}, EAST, {EAST}},
        {"north-east, facing west", {103, 97, 7}, WEST, {EAST, NORTH}},
        {"north-east, mostly east", {104, 98, 7}, NORTH, {EAST}},
        {"north-east, mostly north", {101, 96, 7}, WEST, {NORTH}},
        {"north-west, facing east", {97, 97, 7}, EAST, {WEST, NORTH}},
        {"north-west, facing west", {97, 97, 7}, WEST, {WEST}},
        {"south-east, facing north", {103, 103, 7}, NORTH, {EAST, SOUTH}},
        {"south-west, facing south", {97, 103, 7}, SOUTH, {SOUTH}},
        {"south-west, mostly west", {95, 102, 7}, NORTH, {WEST}},
        {"straight south", {100, 103, 7}, EAST, {SOUTH}},
        {"straight west", {97, 100, 7}, EAST, {WEST}},
    };
    for (const Case& c : cases) {
        Monster* monster = monsterOf(orc, here);
        Player* ann = world.enterPlayer("Ann", c.target);
        monster->selectTarget(ann, true);
        std::set<Direction> seen;
        for (int i = 0; i < 50; ++i) {
            // Turning changes the direction, so it is set back before each try. Without this, only
            // the first of the fifty tries would test the facing of the row.
            monster->setDirection(c.facing);
            monster->turnToTarget();
            seen.insert(monster->getDirection());
        }
        EXPECT_EQ(seen, c.after) << c.what;
        world.game.removeCreature(monster);
        world.game.removeCreature(ann);
    }
}

// Three tables lie on the one square the monster steps to. Wherever the pushes happen to put them,
// none may be left on that square and the step must succeed.
TEST_F(MonsterTest, AMonsterThatPushesItemsClearsTheSquareItStepsOn)
{
    MonsterType pusher = orcType();
    pusher.canpushitems = true;
    Monster* monster = monsterOf(pusher, here);
    const Position square(101, 100, 7);
    for (int i = 0; i < 3; ++i) world.lay(TABLE, square);
    monster->doMoveTo(1, 0);
    world.game.flushSendBuffers();
    EXPECT_EQ(monster->pos, square);
    int32_t tables = 0;
    // The search covers three squares each way around the cleared one, x from 98 to 104 and y from
    // 97 to 103, to find the tables that were pushed aside.
    for (int32_t x = 98; x <= 104; ++x) {
        for (int32_t y = 97; y <= 103; ++y) {
            for (const Item* item : world.tileAt(x, y, 7)->getDownItems()) {
                EXPECT_FALSE(x == square.x && y == square.y && item->getId() == TABLE);
                tables += item->getId() == TABLE;
            }
        }
    }
    // At most two were pushed away (a push may land on the square it starts from, and then the
    // same item is met again); the third met went for good.
    EXPECT_LE(tables, 2);

    // A monster that may not push finds the way closed.
    const MonsterType plain = orcType();
    Monster* blocked = monsterOf(plain, Position(100, 104, 7));
    world.lay(TABLE, Position(101, 104, 7));
    // The same kind of step onto a square with a single table, but for a type without the right to
    // push: the monster must stay where it was.
    blocked->doMoveTo(1, 0);
    EXPECT_EQ(blocked->pos, Position(100, 104, 7));
}

TEST_F(MonsterTest, OnlyTheFirstDueVoiceIsSaidInATick)
{
    MonsterType talker = orcType();
    // The first two voices have no waiting time and a chance of 100, so both are due at the same
    // tick, and the order of the list decides. The third has no chance at all.
    talker.voices = {MonsterVoice{"Hail!", ChanceTimer(0, 100, 0)}, MonsterVoice{"Second!", ChanceTimer(0, 100, 0)},
                     MonsterVoice{"Never!", ChanceTimer(0, 0, 0)}};
    world.enterPlayer("Ann", Position(105, 100, 7));
    Monster* monster = monsterOf(talker, here);
    // Entering the world has been logged already. The log is emptied so that the exact comparison
    // below sees this one tick alone.
    world.takeLog();
    think(monster);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Ann hears Orc 16 Hail!"}));
}

TEST_F(MonsterTest, ItsDescriptionAndExperienceComeFromItsTypeAndMaster)
{
    const MonsterType orc = orcType();
    Monster* plain = monsterOf(orc, here);
    EXPECT_EQ(plain->getDescription(false), "an orc.");
    EXPECT_EQ(plain->getLostExperience(), 50);

    Player* ann = world.enterPlayer("Ann", Position(103, 103, 7));
    Monster* pet = monsterOf(orc, Position(102, 102, 7));
    ann->addSummon(pet);
    EXPECT_EQ(pet->getDescription(true), "an orc.\nIt is Ann's minion.");
    EXPECT_EQ(pet->getLostExperience(), 0);
    EXPECT_TRUE(pet->isPushable());
    ann->removeSummon(pet);
    EXPECT_EQ(pet->getDescription(false), "an orc.");
    // The mark of having been summoned outlasts the master. The description returns to that of a
    // free monster, but the experience stays at 0, where the same type is otherwise worth 50.
    EXPECT_EQ(pet->getLostExperience(), 0) << "once a summon, always without experience";

    MonsterType rooted = orcType();
    rooted.pushable = false;
    EXPECT_FALSE(monsterOf(rooted, Position(95, 95, 7))->isPushable());
    EXPECT_EQ(plain->getFightType(), FIGHT_MELEE) << "before its first attack";
    EXPECT_EQ(plain->getDistanceEffect(), 0);
    EXPECT_EQ(plain->getWeaponDamage(), 0);
}

// The summon's ticks are followed through three stages: they start with its master, end after the
// master leaves its view, and start again when the master returns.
TEST_F(MonsterTest, ASummonFollowsItsMasterAndCountsDownWhileTheMasterIsOutOfView)
{
    const MonsterType orc = orcType();
    Monster* master = monsterOf(orc, here);
    Monster* pet = monsterOf(orc, Position(103, 100, 7));
    master->addSummon(pet);
    EXPECT_TRUE(pet->wasSummoned);
    EXPECT_EQ(pet->getState(), STATE_FOLLOW);
    EXPECT_NE(pet->thinkEventId, 0u);
    // From (103, 100) the squares beside the master start at x 101, two or three straight steps
    // away, so three ticks are enough.
    for (int i = 0; i < 3; ++i) think(pet);
    EXPECT_EQ(pet->getDistanceTo(master->pos), 1) << "it walks beside its master";

    world.game.teleport(master, Position(100, 100, 6));
    EXPECT_TRUE(pet->isMasterLost());
    // The countdown is drawn at random when the master is lost, so only its bounds can be checked
    // here, and the value drawn is kept for the comparison after the tick.
    EXPECT_GE(pet->summonDeathTicks, 1500);
    EXPECT_LE(pet->summonDeathTicks, 4000);
    // Only following, it stands still: its ticks end at the next one.
    const int32_t countdown = pet->summonDeathTicks;
    think(pet);
    // One tick takes 1000 ms off, for example 2500 to 1500. As no further tick is queued, the
    // countdown stops there and the summon is not removed.
    EXPECT_EQ(pet->summonDeathTicks, countdown - 1000);
    EXPECT_EQ(pet->thinkEventId, 0u);
    EXPECT_FALSE(pet->removed);

    world.game.teleport(master, here);
    EXPECT_FALSE(pet->isMasterLost());
    EXPECT_NE(pet->thinkEventId, 0u);
}

// No tick is run in this test. Taking over the target and giving it up must both happen inside the
// calls that change the master.
TEST_F(MonsterTest, ASummonTakesOverItsMastersTarget)
{
    const MonsterType orc = orcType();
    Player* ann = world.enterPlayer("Ann", Position(104, 100, 7));
    Monster* master = monsterOf(orc, here);
    step(ann, 103, 100);
    ASSERT_EQ(master->attackedCreature, ann->getID());
    Monster* pet = monsterOf(orc, Position(100, 102, 7));
    master->addSummon(pet);
    EXPECT_EQ(pet->attackedCreature, ann->getID());
    EXPECT_EQ(pet->getState(), STATE_ATTACK);
    EXPECT_NE(pet->attackEventId, 0u);
    // The master giving up its target calls its summons off too.
    master->setAttackedCreature(nullptr);
    EXPECT_EQ(master->getState(), STATE_IDLE);
    EXPECT_EQ(pet->attackedCreature, 0u);
    EXPECT_EQ(pet->getState(), STATE_FOLLOW);
    EXPECT_EQ(pet->attackEventId, 0u);
}

TEST_F(MonsterTest, AnAttackTickQueuesTheNextAndLowersTheExhaustion)
{
    const MonsterType orc = orcType();
    Player* ann = world.enterPlayer("Ann", Position(104, 100, 7));
    Monster* hunter = monsterOf(orc, here);
    step(ann, 103, 100);
    // Each attack tick takes off 500: 700 becomes 200, and the second tick stops at 0 instead of
    // going to -300.
    hunter->exhaustedTicks = 700;
    const uint32_t pending = hunter->attackEventId;
    world.game.checkCreatureAttacking(hunter->getID());
    EXPECT_EQ(hunter->exhaustedTicks, 200);
    EXPECT_NE(hunter->attackEventId, pending);
    // The next tick is due about 500 ms on. The check allows 100 ms less, because time passes
    // between the queuing and this reading of the clock.
    EXPECT_GE(GameTestAccess::dueTimeOf(world.game, hunter->attackEventId), monotonicMillis() + 400);
    world.game.checkCreatureAttacking(hunter->getID());
    EXPECT_EQ(hunter->exhaustedTicks, 0);

    // Its target gone, the next tick stops it.
    world.game.removeCreature(ann);
    world.game.checkCreatureAttacking(hunter->getID());
    EXPECT_EQ(hunter->getState(), STATE_IDLE);
    EXPECT_EQ(hunter->attackEventId, 0u);
    EXPECT_EQ(hunter->thinkEventId, 0u);
}

// Bob never moves, so he is not what starts the hunt, but he stands in view as a second choice
// when Ann changes floor. Once he has left the floor as well, nobody remains and the attack ticks
// must end.
TEST_F(MonsterTest, LosingItsTargetFromViewItTakesAnotherOrStops)
{
    const MonsterType orc = orcType();
    Player* ann = world.enterPlayer("Ann", Position(104, 100, 7));
    Player* bob = world.enterPlayer("Bob", Position(100, 104, 7));
    Monster* hunter = monsterOf(orc, here);
    step(ann, 103, 100);
    ASSERT_EQ(hunter->attackedCreature, ann->getID());
    world.game.teleport(ann, Position(103, 100, 6));
    EXPECT_EQ(hunter->attackedCreature, bob->getID());
    world.game.teleport(bob, Position(100, 104, 6));
    EXPECT_EQ(hunter->attackedCreature, 0u);
    EXPECT_EQ(hunter->getState(), STATE_IDLE);
    EXPECT_EQ(hunter->attackEventId, 0u);
}
