// The combat state of a creature: timed conditions and their table, chance timers, the time a
// step takes on the ground, the wait until the next step, invisibility running out and the
// base speed.
#include <gtest/gtest.h>

#include "creatures/ChanceTimer.h"
#include "creatures/TimedCondition.h"
#include "foundation/Time.h"
#include "support/CreatureFixtures.h"
#include "support/PlayerFixtures.h"

namespace {

// Builds the effect a condition carries. The attack type decides which list of the condition table
// it joins, and the owner id lets a test tell two conditions of one type apart.
MagicEffectTargetCreatureCondition conditionEffect(uint32_t attackType, uint32_t owner = 0)
{
    MagicEffectTargetCreatureCondition effect(owner);
    effect.attackType = attackType;
    return effect;
}

class CombatState : public ::testing::Test {
protected:
    // The item types are loaded once for the whole suite, while the configuration is loaded again
    // before each test.
    static void SetUpTestSuite() { loadPlayerItemTypes(); }
    void SetUp() override { loadTestConfig(""); }
};

}  // namespace

// A condition is built from its interval in milliseconds, the number of times it fires, and its
// effect. A tick returns true when the condition fires.
TEST_F(CombatState, ConditionFiresEachIntervalUntilItsCountIsUsedUp)
{
    TimedCondition burning(800, 2, conditionEffect(DAMAGE_FIRE, 77));
    EXPECT_EQ(burning.getTicksLeft(), 800);
    EXPECT_TRUE(burning.onTick(1000));
    EXPECT_EQ(burning.getCount(), 1);
    // The time left starts again from the full interval and the overshoot is dropped: 800 - 1000
    // is 200 past due, yet the next wait is 800 and not 600.
    EXPECT_EQ(burning.getTicksLeft(), 800);
    EXPECT_TRUE(burning.onTick(1000));
    EXPECT_EQ(burning.getCount(), 0);
    // With the count at 0 further ticks do not fire, and the count does not go below 0.
    EXPECT_FALSE(burning.onTick(1000));
    EXPECT_FALSE(burning.onTick(1000));
    EXPECT_EQ(burning.getEffect().getOwnerId(), 77u);

    // 3000 falls to 2000, 1000 and 0, so the third tick fires: reaching exactly 0 is enough.
    TimedCondition slow(3000, 5, conditionEffect(DAMAGE_POISON));
    EXPECT_FALSE(slow.onTick(1000));
    EXPECT_FALSE(slow.onTick(1000));
    EXPECT_TRUE(slow.onTick(1000));
    EXPECT_EQ(slow.getCount(), 4);

    const TimedCondition copy = burning;
    EXPECT_EQ(copy.getCount(), 0);
    EXPECT_EQ(copy.getEffect().attackType, uint32_t(DAMAGE_FIRE));
    EXPECT_EQ(copy.getEffect().getOwnerId(), 77u);
}

TEST_F(CombatState, CreatureKeepsConditionsByAttackTypeInTheOrderAdded)
{
    TestCreature creature;
    creature.addCondition(TimedCondition(1000, 3, conditionEffect(DAMAGE_FIRE, 1)), false);
    creature.addCondition(TimedCondition(1000, 4, conditionEffect(DAMAGE_FIRE, 2)), false);
    creature.addCondition(TimedCondition(2000, 1, conditionEffect(DAMAGE_PARALYZE)), false);
    creature.addCondition(TimedCondition(1000, 9, conditionEffect(0)), false);  // no attack type: nothing

    // This refers to the creature's live table, so the checks further down see the later additions
    // and removals. Its size counts attack types, not conditions: two fires and one paralysis make
    // 2.
    const ConditionTable& table = creature.getConditions();
    EXPECT_EQ(table.size(), 2u);
    ASSERT_EQ(table.at(DAMAGE_FIRE).size(), 2u);
    EXPECT_EQ(table.at(DAMAGE_FIRE)[0].getEffect().getOwnerId(), 1u);
    EXPECT_EQ(table.at(DAMAGE_FIRE)[1].getEffect().getOwnerId(), 2u);
    EXPECT_TRUE(table.hasCondition(DAMAGE_PARALYZE));
    EXPECT_FALSE(table.hasCondition(DAMAGE_POISON));

    // The flag true replaces the conditions of that attack type, so the two fires give way to this
    // one; false appends.
    creature.addCondition(TimedCondition(500, 7, conditionEffect(DAMAGE_FIRE, 3)), true);
    ASSERT_EQ(table.at(DAMAGE_FIRE).size(), 1u);
    EXPECT_EQ(table.at(DAMAGE_FIRE)[0].getCount(), 7);

    creature.removeCondition(DAMAGE_PARALYZE);
    creature.removeCondition(DAMAGE_ENERGY);  // leaves an empty entry behind
    creature.removeCondition(0);
    EXPECT_FALSE(table.hasCondition(DAMAGE_PARALYZE));
    EXPECT_FALSE(table.hasCondition(DAMAGE_ENERGY));
    // Fire, the emptied paralysis and the empty energy entry make 3, while attack type 0 adds
    // none. An entry alone does not prove a condition, so hasCondition has to be asked.
    EXPECT_EQ(table.size(), 3u);
    EXPECT_TRUE(table.hasCondition(DAMAGE_FIRE));
}

TEST_F(CombatState, ChanceTimerTakesOnlyTheValuesGivenAndRollsWhenItsTimeIsUp)
{
    struct Case {
        int32_t interval, chance, extra;
        int32_t wantInterval, wantChance, wantExtra;
    };
    // A value of -1 keeps the default, which is 2000 for the interval, 80 for the chance and 0 for
    // the extra. A chance of 150 is cut to 100, and 0 counts as a given value.
    const Case cases[] = {
        {-1, 150, -1, 2000, 100, 0},
        {500, -1, 7, 500, 80, 7},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ChanceTimer timer(c.interval, c.chance, c.extra);
        EXPECT_EQ(timer.getInterval(), c.wantInterval);
        EXPECT_EQ(timer.getTicksLeft(), c.wantInterval);
        EXPECT_EQ(timer.getChance(), c.wantChance);
        EXPECT_EQ(timer.getExtra(), c.wantExtra);
    }

    // The first tick leaves 500, and the second uses that up, rolls against a chance of 100 and
    // starts again from 1500.
    ChanceTimer sure(1500, 100, 3);
    EXPECT_FALSE(sure.onTick(1000));
    EXPECT_TRUE(sure.onTick(1000));
    EXPECT_EQ(sure.getTicksLeft(), 1500);
    // The time is up on each of these ticks, but a chance of 0 fails the roll, so a finished
    // interval alone does not return true.
    ChanceTimer never(1000, 0, 0);
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(never.onTick(1000));
    sure.reset();
    EXPECT_EQ(sure.getInterval(), 2000);
    EXPECT_EQ(sure.getChance(), 80);
    EXPECT_EQ(sure.getExtra(), 0);
}

TEST_F(CombatState, StepTakesTheGroundSpeedOverTheCreatureSpeed)
{
    Tile& grass = groundTile(Position(100, 100, 7));  // ground speed 150
    TestCreature creature;
    creature.pos = Position(100, 100, 7);
    // The creature still has its default speed of 220, and 681.8 is truncated to 681.
    EXPECT_EQ(creature.getStepDuration(), 681);  // 150 * 1000 / 220
    creature.speed = 300;
    EXPECT_EQ(creature.getStepDuration(), 500);
    creature.speed = 0;  // divides as 220
    EXPECT_EQ(creature.getStepDuration(), 681);

    // The test relies on no tile having been made at this position. Without a ground speed the
    // step falls back to a fixed duration.
    creature.pos = Position(100, 101, 7);  // no tile there
    EXPECT_EQ(creature.getStepDuration(), DEFAULT_STEP_MS);
    Tile& hole = groundTile(Position(100, 102, 7));
    // Dividing a ground speed of 0 would give a step of no duration, so the default is used here
    // as well.
    hole.setGround(Item::create(testitems::HOLE));  // a ground of speed 0
    creature.pos = Position(100, 102, 7);
    EXPECT_EQ(creature.getStepDuration(), DEFAULT_STEP_MS);
    (void)grass;
}

TEST_F(CombatState, NextStepWaitsForTheStepDurationAfterTheLastStep)
{
    groundTile(Position(100, 100, 7));
    TestCreature creature;
    creature.pos = Position(100, 100, 7);
    EXPECT_EQ(creature.getSleepTicks(), 0);  // never stepped
    // The result is the last step time plus the step duration minus the present time, here about
    // 681 - 10000. A negative value means that the step is overdue.
    creature.lastStepTime = currentTimeMillis() - 10000;
    EXPECT_LT(creature.getSleepTicks(), 0);
    creature.lastStepTime = currentTimeMillis() + 100000;
    // The wait is about 100681, so the check holds as long as fewer than 681 milliseconds pass
    // between the two clock readings.
    EXPECT_GT(creature.getSleepTicks(), 100000);
}

TEST_F(CombatState, InvisibilityEndsOnTheTickThatUsesItUp)
{
    TestCreature creature;
    EXPECT_FALSE(creature.countDownInvisibility(1000));
    creature.setInvisible(1500);
    EXPECT_FALSE(creature.countDownInvisibility(1000));
    EXPECT_EQ(creature.invisibleTicks, 500);
    // The 500 left are less than the tick of 1000, so the rest stops at 0 instead of going
    // negative. True marks the one tick on which invisibility ends, and the next call returns
    // false again.
    EXPECT_TRUE(creature.countDownInvisibility(1000));
    EXPECT_EQ(creature.invisibleTicks, 0);
    EXPECT_FALSE(creature.isInvisible());
    EXPECT_FALSE(creature.countDownInvisibility(1000));
}

TEST_F(CombatState, BaseSpeedGrowsWithLevelAndSpeedItemsUpToItsLimit)
{
    struct Case {
        int32_t level;
        uint8_t boots, ring;
        int32_t access;
        int32_t expected;
    };
    // Boots add 30 to the level and the ring another 30 before the doubling, so boots alone give
    // (30 + 20) * 2 + 218 = 318. Level 341 lands exactly on the limit of 900, and level 400 would
    // give 1018 and is cut to 900. The privileged speed of 1000 lies above that limit.
    const Case cases[] = {
        {20, 0, 0, 0, 258},  // (20) * 2 + 218
        {20, 1, 1, 0, 378},  // (60 + 20) * 2 + 218
        {20, 1, 0, 0, 318},
        {341, 0, 0, 0, 900},
        {340, 0, 0, 0, 898},
        {400, 0, 0, 0, 900},
        {20, 0, 0, 3, 1000},  // privileged, whatever else
    };
    for (const Case& c : cases) {
        TestCreature creature;
        creature.level = c.level;
        creature.speedBoots = c.boots;
        creature.speedRing = c.ring;
        creature.access = c.access;
        EXPECT_EQ(creature.calcBaseSpeed(), c.expected) << c.level;
        // calcBaseSpeed returns the value, and updateBaseSpeed stores it in the creature's speed.
        creature.updateBaseSpeed();
        EXPECT_EQ(creature.speed, c.expected);
    }
}
