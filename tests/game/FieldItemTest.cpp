// Fields: the stages of a field item and the conditions it carries through them, its hit on a
// creature, its refresh in place and its life as a template; and fields in a test world, laid by
// ground magic, refreshed where they lie, burning down on the decay checks, and hurting and
// conditioning the creatures that step in, by the rules of the world type.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/FieldItem.h"
#include "support/CombatFixtures.h"

using namespace combatitems;

namespace {

const uint16_t STAGES[] = {FIRE_FIELD, FIRE_FIELD_LOW, FIRE_FIELD_EMBERS};

// A fire condition of the owner: its firings and its damage.
TimedCondition burning(uint32_t owner, int32_t firings, int32_t damage, uint32_t kind = DAMAGE_FIRE)
{
    MagicEffectTargetCreatureCondition effect(owner);
    effect.offensive = true;
    effect.attackType = kind;
    effect.minDamage = effect.maxDamage = damage;
    effect.textColor = 199;
    effect.damageEffect = 15;
    return TimedCondition(2000, firings, effect);
}

// Three stages of 30 s: the immediate hit and a burning in the first, another in the second,
// nothing in the last.
FieldDecayTable fireTable(uint32_t owner = 0, uint32_t laterKind = DAMAGE_FIRE)
{
    FieldDecayTable table;
    table[FIRE_FIELD] = FieldItemState{30000, {burning(owner, 1, 10), burning(owner, 3, 5, laterKind)}};
    table[FIRE_FIELD_LOW] = FieldItemState{30000, {burning(owner, 2, 3)}};
    table[FIRE_FIELD_EMBERS] = FieldItemState{30000, {}};
    return table;
}

std::vector<int32_t> firingsOf(const std::vector<TimedCondition>& conditions)
{
    std::vector<int32_t> counts;
    for (const TimedCondition& condition : conditions) counts.push_back(condition.getCount());
    return counts;
}

class FieldItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTestConfig("");
        loadCombatItemTypes();
    }
    const Position here{100, 100, 7};
    const Position east{101, 100, 7};
};

}  // namespace

TEST_F(FieldItemTest, AFieldBurnsDownThroughItsStagesCarryingTheConditionsStillToCome)
{
    MagicEffectItem empty{FieldDecayTable{}};
    EXPECT_EQ(empty.getId(), 0);
    EXPECT_EQ(empty.getDecayTime(), 0);
    EXPECT_TRUE(empty.getConditions().empty());
    EXPECT_EQ(empty.getMagicEffect(), nullptr);
    EXPECT_EQ(empty.decay(), nullptr);

    MagicEffectItem field(fireTable());
    struct Stage {
        uint16_t id;
        std::vector<int32_t> firings;  // of the conditions in force
    };
    const Stage stages[] = {{FIRE_FIELD, {1, 3, 2}}, {FIRE_FIELD_LOW, {2}}, {FIRE_FIELD_EMBERS, {}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(field.getId(), stages[i].id) << i;
        EXPECT_EQ(field.getDecayTime(), 30000) << i;
        EXPECT_EQ(firingsOf(field.getConditions()), stages[i].firings) << i;
        EXPECT_EQ(field.decay(), i < 2 ? &field : nullptr) << i;
    }
    EXPECT_EQ(field.getId(), FIRE_FIELD_EMBERS);  // the last stage stays what it was
    EXPECT_FALSE(field.exhaustsCaster(true));
}

TEST_F(FieldItemTest, ACreatureInAFieldTakesItsFirstConditionAsAHitAndTheRestAsConditions)
{
    struct Case {
        const char* what;
        uint32_t laterKind;   // of the second condition
        uint32_t immunities;
        int32_t access;
        int32_t hit;
        std::vector<int32_t> fire, poison;  // firings of the conditions given, by kind
    };
    // The creature burns already (9 firings): the first condition given replaces its kind, a
    // later one joins its own.
    const Case cases[] = {
        {"a plain creature", DAMAGE_FIRE, 0, 0, 10, {3, 2}, {}},
        {"the second of another kind replaces that kind", DAMAGE_POISON, 0, 0, 10, {9, 2}, {3}},
        {"immune to the later kind only", DAMAGE_POISON, DAMAGE_POISON, 0, 10, {2}, {}},
        {"immune to fire: no hit, the poison all the same", DAMAGE_POISON, DAMAGE_FIRE, 0, 0, {9}, {3}},
        {"a privileged creature takes nothing", DAMAGE_FIRE, 0, 3, 0, {9}, {}},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Beast* rat = world.beast("rat", here);
        rat->immunities = c.immunities;
        rat->access = c.access;
        rat->addCondition(burning(0, 9, 1), false);
        const MagicEffectItem field(fireTable(0, c.laterKind));
        EXPECT_EQ(field.rollDamage(rat, nullptr), c.hit) << c.what;
        const ConditionTable& conditions = rat->getConditions();
        const auto firings = [&](uint32_t kind) {
            return conditions.count(int32_t(kind)) ? firingsOf(conditions.at(int32_t(kind))) : std::vector<int32_t>{};
        };
        EXPECT_EQ(firings(DAMAGE_FIRE), c.fire) << c.what;
        EXPECT_EQ(firings(DAMAGE_POISON), c.poison) << c.what;
    }
}

TEST_F(FieldItemTest, ARefreshedFieldTakesTheNewStagesInPlaceAndACopyTakesTheStageItCopies)
{
    MagicEffectItem lying(fireTable());
    lying.decay();
    lying.decay();
    ASSERT_EQ(lying.getId(), FIRE_FIELD_EMBERS);
    const MagicEffectItem fresh(fireTable());
    EXPECT_TRUE(lying.takeStatesFrom(fresh));
    EXPECT_EQ(lying.getId(), FIRE_FIELD);
    EXPECT_EQ(firingsOf(lying.getConditions()), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(lying.getMagicEffect()->minDamage, 10);

    // A copy is a new field with the other's stage; nothing of the count.
    const MagicEffectItem copy(lying);
    EXPECT_EQ(copy.getId(), FIRE_FIELD);
    EXPECT_EQ(copy.getRefCount(), 0);
    EXPECT_EQ(firingsOf(copy.getConditions()), (std::vector<int32_t>{1, 3, 2}));
}

TEST_F(FieldItemTest, GroundMagicLeavesACopyOfItsFieldThatBurnsDownOnTheDecayChecks)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    world.fighter("Bob", Position(103, 102, 7));
    MagicEffectTargetGroundClass rune(new MagicEffectItem(fireTable(ann->getID())));
    rune.projectile = 4;
    const Position at(103, 100, 7);
    world.takeLog();
    ASSERT_TRUE(world.game.creatureMakeMagic(ann, at, rune));
    MagicEffectItem* field = world.tile(at)->getFieldEffectItem();
    ASSERT_NE(field, nullptr);
    EXPECT_NE(field, rune.getFieldItem(ann, false, false));  // a copy, not the template
    EXPECT_EQ(field->getId(), FIRE_FIELD);
    EXPECT_EQ(field->pos, at);
    EXPECT_FALSE(field->removed);
    EXPECT_TRUE(field->isDecaying());
    EXPECT_EQ(world.linesOf("Bob", ""), (std::vector<std::string>{"Bob sees 1492", "Bob shot 4 from 100 100 7 to 103 100 7"}));

    // Stages of 30 s: the block of a stage runs out on its third check; the next stage's block
    // counts down once in that same check.
    world.takeLog();
    const std::vector<std::string> updates[] = {
        {}, {}, {"Bob updates 1493 at 1"}, {}, {"Bob updates 1494 at 1"}, {}, {"Bob loses 1494 at 1"}};
    for (size_t check = 0; check < 7; ++check) {
        world.game.checkDecay(10000);
        EXPECT_EQ(world.linesOf("Bob", ""), updates[check]) << "check " << check + 1;
        world.takeLog();
    }
    EXPECT_EQ(world.tile(at)->getFieldEffectItem(), nullptr);
}

TEST_F(FieldItemTest, AFieldCastWhereOneLiesRefreshesItInPlaceWithoutASecondDecay)
{
    CombatWorld world;
    world.fighter("Bob", Position(103, 102, 7));
    const Position at(103, 100, 7);
    MagicEffectTargetGroundClass rune(new MagicEffectItem(fireTable()));
    world.game.leaveField(*world.tile(at), at, *rune.getFieldItem(nullptr, false, false));
    MagicEffectItem* lying = world.tile(at)->getFieldEffectItem();
    ASSERT_NE(lying, nullptr);
    for (int i = 0; i < 3; ++i) world.game.checkDecay(10000);
    ASSERT_EQ(lying->getId(), FIRE_FIELD_LOW);

    world.takeLog();
    world.game.leaveField(*world.tile(at), at, *rune.getFieldItem(nullptr, false, false));
    EXPECT_EQ(world.tile(at)->getFieldEffectItem(), lying);
    EXPECT_EQ(lying->getId(), FIRE_FIELD);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Bob loses 1492 at 1", "Bob sees 1492"}));
    // Its one decay entry goes on as it was: two checks more end the stage it had.
    world.game.checkDecay(10000);
    world.game.checkDecay(10000);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Bob updates 1493 at 1"}));
}

TEST_F(FieldItemTest, ACreatureSteppingIntoAFieldIsHitInTheOwnersNameAndConditioned)
{
    struct Case {
        const char* what;
        int32_t worldType;
        bool ownedByPlayer;  // else laid by nobody
        bool stepperIsPlayer;
        int32_t lost;
        bool conditioned;
    };
    const Case cases[] = {
        {"a monster in a player's field", WORLD_TYPE_PVP, true, false, 10, true},
        {"a player in a field of nobody", WORLD_TYPE_PVP, false, true, 10, true},
        {"a player in a player's field: a condition tick is never halved", WORLD_TYPE_PVP, true, true, 10, true},
        // The hit is cast still, and spared by the world's rule; no conditions are given.
        {"no player combat: a player in a player's field", WORLD_TYPE_NO_PVP, true, true, 0, false},
        {"no player combat: a player in a field of nobody", WORLD_TYPE_NO_PVP, false, true, 10, true},
    };
    const Position at = east;
    for (const Case& c : cases) {
        CombatWorld world;
        world.game.setWorldType(c.worldType);
        Fighter* owner = world.fighter("Ann", Position(100, 103, 7));
        MagicEffectTargetGroundClass rune(new MagicEffectItem(fireTable(c.ownedByPlayer ? owner->getID() : 0)));
        world.game.leaveField(*world.tile(at), at, *rune.getFieldItem(nullptr, false, false));
        Creature* stepper = c.stepperIsPlayer ? static_cast<Creature*>(world.fighter("Bob", here)) : world.beast("rat", here);
        stepper->health = stepper->healthMax = 100;
        world.takeLog();
        world.game.thingMove(stepper, stepper, uint16_t(at.x), uint16_t(at.y), uint8_t(at.z), 1);
        ASSERT_EQ(stepper->pos, at) << c.what;
        EXPECT_EQ(100 - stepper->health, c.lost) << c.what;
        EXPECT_EQ(stepper->getConditions().hasCondition(int32_t(DAMAGE_FIRE)), c.conditioned) << c.what;
        if (c.lost) {
            EXPECT_EQ(world.linesOf("Ann", "effect 15"), std::vector<std::string>{"Ann effect 15 at 101 100 7"}) << c.what;
        }
    }

    // An item that lands on a field is not touched by it, nor does the field change.
    CombatWorld world;
    MagicEffectTargetGroundClass rune(new MagicEffectItem(fireTable()));
    world.game.leaveField(*world.tile(at), at, *rune.getFieldItem(nullptr, false, false));
    world.lay(testitems::GOLD, here);
    Fighter* cid = world.fighter("Cid", Position(100, 101, 7));
    world.game.thingMove(cid, uint16_t(here.x), uint16_t(here.y), uint8_t(here.z), 1, testitems::GOLD,
                         uint16_t(at.x), uint16_t(at.y), uint8_t(at.z), 1);
    ASSERT_EQ(world.tile(at)->getFirstDownItem()->getId(), testitems::GOLD);
    EXPECT_EQ(world.tile(at)->getFieldEffectItem()->getId(), FIRE_FIELD);
    EXPECT_EQ(world.tile(at)->getFieldEffectItem()->getDecayTime(), 30000);
}

TEST_F(FieldItemTest, AnAreaOfFieldsCoversEveryFreeSquareAndItsCreaturesTakeTheFieldsHit)
{
    CombatWorld world;
    world.lay(testitems::WALL, Position(101, 99, 7));
    Fighter* ann = world.fighter("Ann", Position(95, 100, 7));
    Beast* rat = world.beast("rat", here);
    rat->health = 100;
    MagicEffectAreaGroundClass wave(new MagicEffectItem(fireTable(ann->getID())));
    wave.offensive = true;
    wave.areaMatrix = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    ASSERT_TRUE(world.game.creatureMakeMagic(ann, here, wave));
    int fields = 0;
    for (int32_t x = 99; x <= 101; ++x)
        for (int32_t y = 99; y <= 101; ++y)
            if (world.tile(Position(x, y, 7))->getFieldEffectItem()) ++fields;
    EXPECT_EQ(fields, 8);  // not under the wall
    EXPECT_EQ(rat->health, 90);  // the field's first condition, in full
    EXPECT_TRUE(rat->getConditions().hasCondition(int32_t(DAMAGE_FIRE)));
}
