// The magic effect classes on their own: each one's roll for attackers and targets of every kind,
// the conditions the carrying classes give, the positions an area matrix covers, what one
// spectator is shown at a hit and of a projectile, when a cast may go ahead and what its failure
// shows, and the ground classes as the owners of their field.
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "game/FieldItem.h"
#include "game/MagicEffect.h"
#include "support/CombatFixtures.h"

using namespace combatitems;

namespace {

// What takes the part of target or attacker. SAME makes the attacker the target itself, and NOBODY
// gives a null attacker, as for magic without a caster.
enum class Who { NOBODY, PLAYER, PRIVILEGED_PLAYER, MONSTER, SUMMON_OF_PLAYER, SAME };

class MagicEffectTest : public ::testing::Test {
protected:
    void SetUp() override { loadTestConfig(""); }

    // A condition of the kind that fires count times.
    static TimedCondition condition(uint32_t kind, int32_t count = 3)
    {
        // Minimum and maximum damage stay at their defaults; the tests use count as a label to
        // tell which condition of a sequence a creature was given.
        MagicEffectTargetCreatureCondition effect;
        effect.attackType = kind;
        effect.offensive = true;
        return TimedCondition(1000, count, effect);
    }

    // The creature of that kind, in the world; the same one for SAME; null for NOBODY.
    Creature* make(CombatWorld& world, Who who, Creature* other, const Position& at)
    {
        switch (who) {
        case Who::NOBODY: return nullptr;
        case Who::SAME: return other;
        // The x coordinate goes into the name, so a player target at x 100 and a player attacker
        // at x 101 become Ann100 and Ann101 and stay distinct.
        case Who::PLAYER: return world.fighter("Ann" + std::to_string(at.x), at);
        case Who::PRIVILEGED_PLAYER: {
            Fighter* root = world.fighter("Root", at);
            root->access = 3;
            return root;
        }
        case Who::MONSTER: return world.beast("rat", at);
        case Who::SUMMON_OF_PLAYER: {
            Beast* wolf = world.beast("wolf", at);
            world.fighter("Master", Position(at.x, at.y + 2, at.z))->addSummon(wolf);
            return wolf;
        }
        }
        return nullptr;
    }

    static std::vector<Position> covered(const MagicEffectClass& effect, const Position& centre)
    {
        // The result keeps the order in which the class adds the positions, so comparing it with a
        // list checks the order as well as the content.
        std::vector<Position> positions;
        effect.getAffectedPositions(centre, positions);
        return positions;
    }

    const Position here{100, 100, 7};
    const Position east{101, 100, 7};
};

}  // namespace

TEST_F(MagicEffectTest, TheBaseRollHalvesForPlayersHealsAllButWildMonstersAndSparesTheImmune)
{
    // A positive expected value is damage, a negative one healing, and 0 means no effect. Immunity
    // has to cover all kinds of the attack: fire and energy against fire immunity still hits for
    // 10, and an attack type of 0 is not blocked at all.
    struct Case {
        const char* what;
        bool offensive;
        int32_t roll;
        Who target, attacker;
        uint32_t attackType, immunities;
        int32_t expected;
    };
    const Case cases[] = {
        {"a player's hit on a monster", true, 10, Who::MONSTER, Who::PLAYER, DAMAGE_FIRE, 0, 10},
        {"a player's hit on a player: half", true, 10, Who::PLAYER, Who::PLAYER, DAMAGE_FIRE, 0, 5},
        {"half of 7 is 3", true, 7, Who::PLAYER, Who::PLAYER, DAMAGE_FIRE, 0, 3},
        {"a monster's hit on a player: whole", true, 10, Who::PLAYER, Who::MONSTER, DAMAGE_FIRE, 0, 10},
        {"a privileged player's hit: whole", true, 10, Who::PLAYER, Who::PRIVILEGED_PLAYER, DAMAGE_FIRE, 0, 10},
        {"magic without a caster on a player: half", true, 10, Who::PLAYER, Who::NOBODY, DAMAGE_FIRE, 0, 5},
        {"on itself: nothing", true, 10, Who::MONSTER, Who::SAME, DAMAGE_FIRE, 0, 0},
        {"on a privileged target: nothing", true, 10, Who::PRIVILEGED_PLAYER, Who::MONSTER, DAMAGE_FIRE, 0, 0},
        {"fully immune", true, 10, Who::MONSTER, Who::PLAYER, DAMAGE_FIRE, DAMAGE_FIRE, 0},
        {"immune to one of two kinds", true, 10, Who::MONSTER, Who::PLAYER, DAMAGE_FIRE | DAMAGE_ENERGY, DAMAGE_FIRE, 10},
        {"no attack type is never blocked", true, 10, Who::MONSTER, Who::PLAYER, 0, DAMAGE_FIRE, 10},
        {"a heal on a player", false, 10, Who::PLAYER, Who::PLAYER, 0, 0, -10},
        {"a heal on a wild monster", false, 10, Who::MONSTER, Who::PLAYER, 0, 0, 0},
        {"a heal on a player's summon", false, 10, Who::SUMMON_OF_PLAYER, Who::PLAYER, 0, 0, -10},
        {"a monster healing itself", false, 10, Who::MONSTER, Who::SAME, 0, 0, -10},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        // The target must be made first, because for SAME the attacker is that very creature and
        // the eastern position is ignored.
        Creature* target = make(world, c.target, nullptr, here);
        Creature* attacker = make(world, c.attacker, target, east);
        target->immunities = c.immunities;
        MagicEffectClass effect;
        effect.offensive = c.offensive;
        // Equal bounds pin the random roll, so a 7 comes out as 7, or as 7 / 2 = 3 in whole
        // numbers when it is halved.
        effect.minDamage = effect.maxDamage = c.roll;
        effect.attackType = c.attackType;
        EXPECT_EQ(effect.rollDamage(target, attacker), c.expected) << c.what;
        MagicEffectTargetClass target1;
        // Assigning through the base reference copies just the base fields. target1 keeps its own
        // type, so the second check puts the same settings through the target class.
        static_cast<MagicEffectClass&>(target1) = effect;
        EXPECT_EQ(target1.rollDamage(target, attacker), c.expected) << c.what << " (target class)";
        if (Creature* master = target->getMaster()) master->removeSummon(target);
    }
}

TEST_F(MagicEffectTest, CarryingClassesGiveTheirConditionsAndRollWhole)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    Fighter* bob = world.fighter("Bob", east);
    bob->immunities = DAMAGE_POISON;
    // Bob already carries a fire condition with count 9, to show whether the effect replaces it or
    // adds to it.
    bob->addCondition(condition(DAMAGE_FIRE, 9), false);
    const std::vector<TimedCondition> sequence = {condition(DAMAGE_FIRE, 1), condition(DAMAGE_POISON, 2),
                                                  condition(DAMAGE_FIRE, 3), condition(0, 4)};

    // The target form gives all it may, in order: the first given replaces its kind.
    MagicEffectTargetExClass single(sequence);
    single.offensive = true;
    single.minDamage = single.maxDamage = 10;
    EXPECT_EQ(single.rollDamage(bob, ann), 10);  // no halving between players
    // Fire is given twice. The first, with count 1, drives out the old count 9; the second, with
    // count 3, is added behind it, so two remain in the order 1, 3.
    const std::vector<TimedCondition>& fire = bob->getConditions().at(int32_t(DAMAGE_FIRE));
    ASSERT_EQ(fire.size(), 2u);
    EXPECT_EQ(fire[0].getCount(), 1);
    EXPECT_EQ(fire[1].getCount(), 3);
    EXPECT_FALSE(bob->getConditions().hasCondition(int32_t(DAMAGE_POISON)));  // immune
    EXPECT_EQ(single.rollDamage(ann, ann), 0);  // offensive on itself

    // The area form never gives the first of its sequence.
    Fighter* cid = world.fighter("Cid", Position(102, 100, 7));
    // Of this sequence the fire with count 1 is skipped. Cid then gets poison once, and a count of
    // 3 at the front of his fire list proves that the first entry was not given.
    MagicEffectAreaExClass area(sequence);
    area.offensive = true;
    area.minDamage = area.maxDamage = 10;
    EXPECT_EQ(area.rollDamage(cid, ann), 10);
    EXPECT_EQ(cid->getConditions().at(int32_t(DAMAGE_POISON)).size(), 1u);
    EXPECT_EQ(cid->getConditions().at(int32_t(DAMAGE_FIRE)).front().getCount(), 3);
    Fighter* dan = world.fighter("Dan", Position(103, 100, 7));
    const std::vector<TimedCondition> one = {condition(DAMAGE_FIRE)};
    // A sequence of one has nothing after its first entry, so Dan gets no fire from the area form;
    // the target form built from the same sequence does give it to him.
    EXPECT_EQ(MagicEffectAreaExClass(one).rollDamage(dan, ann), 0);
    EXPECT_FALSE(dan->getConditions().hasCondition(int32_t(DAMAGE_FIRE)));
    MagicEffectTargetExClass(one).rollDamage(dan, ann);
    EXPECT_TRUE(dan->getConditions().hasCondition(int32_t(DAMAGE_FIRE)));

    // A heal of the carrying forms is the negated roll.
    MagicEffectTargetExClass heal(std::vector<TimedCondition>{});
    // offensive is left at its default, which makes this a heal: the pinned roll of 8 comes back
    // as -8. An empty sequence does not disturb the roll.
    heal.minDamage = heal.maxDamage = 8;
    EXPECT_EQ(heal.rollDamage(dan, ann), -8);
}

TEST_F(MagicEffectTest, AConditionTickHurtsEvenItsOwnerButNotTheImmuneOrPrivileged)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    MagicEffectTargetCreatureCondition tick(ann->getID());
    tick.offensive = true;
    tick.attackType = DAMAGE_POISON;
    tick.minDamage = tick.maxDamage = 6;
    EXPECT_TRUE(tick.isConditionTick());
    EXPECT_FALSE(tick.exhaustsCaster(true));
    // An offensive roll of the base or target class gives 0 when attacker and target are the same
    // creature. The tick leaves that rule out, so a condition that leads back to its own caster
    // still hurts for 6.
    EXPECT_EQ(tick.rollDamage(ann, ann), 6);
    ann->immunities = DAMAGE_POISON;
    EXPECT_EQ(tick.rollDamage(ann, ann), 0);
    // The immunity is lifted before the access is raised, so that the last 0 can come from the
    // privilege alone.
    ann->immunities = 0;
    ann->access = 3;
    EXPECT_EQ(tick.rollDamage(ann, nullptr), 0);
}

TEST_F(MagicEffectTest, AnAreaMatrixCoversTheCellsOfItsDirectionCodeAroundItsMiddle)
{
    const Position centre(100, 100, 7);
    // The row index gives y and the column index gives x, both counted from the middle at (n - 1)
    // / 2. A cell is covered when its value equals the code, so zeros are covered too when the
    // code is 0.
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> matrix;
        uint8_t code;
        std::vector<Position> expected;
    };
    // For five rows the middle is index (5 - 1) / 2 = 2, so row 0 lies at y = 100 - 2 = 98 and row
    // 4 at y = 102. A matrix with just two rows or two columns yields no position, not even the
    // centre.
    const Case cases[] = {
        {"two rows cover nothing", {{0, 0, 0}, {0, 0, 0}}, 0, {}},
        {"two columns cover nothing", {{0, 0}, {0, 0}, {0, 0}}, 0, {}},
        {"three by three of zeros covers nine, row by row",
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         0,
         {{99, 99, 7}, {100, 99, 7}, {101, 99, 7}, {99, 100, 7}, {100, 100, 7}, {101, 100, 7}, {99, 101, 7},
          {100, 101, 7}, {101, 101, 7}}},
        {"only the cells of the code", {{1, 2, 1}, {0, 1, 0}, {2, 2, 2}}, 2, {{100, 99, 7}, {99, 101, 7}, {100, 101, 7}, {101, 101, 7}}},
        // (4 - 1) / 2 = 1: the top-left cell is one column west of the centre.
        {"four columns centre on the second", {{1, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 1, {{99, 99, 7}, {102, 99, 7}}},
        {"a shorter row lacks its cells", {{0, 0, 0}, {0}, {0, 0, 0}}, 0,
         {{99, 99, 7}, {100, 99, 7}, {101, 99, 7}, {99, 100, 7}, {99, 101, 7}, {100, 101, 7}, {101, 101, 7}}},
        {"five rows centre on the third", {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}}, 1, {{99, 98, 7}, {101, 102, 7}}},
    };
    for (const Case& c : cases) {
        MagicEffectAreaClass area;
        area.areaMatrix = c.matrix;
        area.directionCode = c.code;
        EXPECT_EQ(covered(area, centre), c.expected) << c.what;
    }
    EXPECT_EQ(covered(MagicEffectClass(), centre), std::vector<Position>{centre});
    EXPECT_EQ(covered(MagicEffectTargetClass(), centre), std::vector<Position>{centre});
}

TEST_F(MagicEffectTest, EachClassShowsAHitOrAnEmptyPositionItsOwnWay)
{
    enum Kind { BASE, TARGET, AREA, CONDITION, GROUND };
    struct Case {
        const char* what;
        Kind kind;
        bool withTarget;
        uint32_t attackType, immunities;
        int32_t worldType;
        bool targetIsPlayer;
        bool inZone, blocking, privilegedCaster;
        // The lines leave out the viewer's name and stand in the order shown. In the first row
        // damage effect 5 comes before hit effect 7; full immunity or an attack type of 0 puts
        // blood effect 4 in place of the 5, and the 7 still follows.
        std::vector<std::string> seen;
    };
    // Ann casts from 100 100 on 101 100; damage effect 5, hit effect 7, area effect 9; the
    // target's own blood effect is 4.
    const Case cases[] = {
        {"a hit shows the damage then the hit effect", BASE, true, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false, false, false,
         false, {"effect 5 at 101 100 7", "effect 7 at 101 100 7"}},
        {"a fully immune target shows its blood", BASE, true, DAMAGE_FIRE, DAMAGE_FIRE, WORLD_TYPE_PVP, false, false,
         false, false, {"effect 4 at 101 100 7", "effect 7 at 101 100 7"}},
        {"no attack type always shows blood", BASE, true, 0, 0, WORLD_TYPE_PVP, false, false, false, false,
         {"effect 4 at 101 100 7", "effect 7 at 101 100 7"}},
        {"players of a world without player combat: no damage effect", BASE, true, DAMAGE_FIRE, 0, WORLD_TYPE_NO_PVP,
         true, false, false, false, {"effect 7 at 101 100 7"}},
        {"a blocking tile shows nothing", BASE, true, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false, false, true, false, {}},
        {"the base shows nothing without a target", BASE, false, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false, false, false,
         false, {}},
        {"a target class without a target puffs at the caster", TARGET, false, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false,
         true, true, false, {"effect 2 at 100 100 7"}},
        {"an area shows its effect where nobody was hit", AREA, false, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false, false,
         false, false, {"effect 9 at 101 100 7"}},
        {"nor in a protection zone", AREA, false, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false, true, false, false, {}},
        {"unless the caster is privileged", AREA, false, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false, true, false, true,
         {"effect 9 at 101 100 7"}},
        {"nor on a blocking tile", AREA, false, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false, false, true, false, {}},
        {"a condition tick without a target puffs there", CONDITION, false, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false,
         false, false, false, {"effect 2 at 101 100 7"}},
        {"a ground effect shows nothing", GROUND, true, DAMAGE_FIRE, 0, WORLD_TYPE_PVP, false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        world.game.setWorldType(c.worldType);
        Fighter* ann = world.fighter("Ann", here);
        ann->access = c.privilegedCaster ? 3 : 0;
        Creature* target = nullptr;
        if (c.withTarget) target = c.targetIsPlayer ? static_cast<Creature*>(world.fighter("Bob", east)) : world.beast("rat", east);
        if (target) {
            target->immunities = c.immunities;
            target->bloodEffect = 4;
        }
        MagicEffectClass base;
        MagicEffectTargetClass targetClass;
        MagicEffectAreaClass area;
        MagicEffectTargetCreatureCondition tick;
        MagicEffectTargetGroundClass ground(nullptr);
        // All five objects exist in each row and the kind picks one. The casts are needed because
        // pointers to two unrelated derived classes do not convert to each other within a
        // conditional.
        MagicEffectClass* effect = c.kind == BASE        ? &base
                                   : c.kind == TARGET    ? static_cast<MagicEffectClass*>(&targetClass)
                                   : c.kind == AREA      ? &area
                                   : c.kind == CONDITION ? static_cast<MagicEffectClass*>(&tick)
                                                         : &ground;
        effect->offensive = true;
        effect->attackType = c.attackType;
        effect->damageEffect = 5;
        effect->hitEffect = 7;
        area.areaEffect = 9;
        // Empties the log of whatever placing the creatures wrote, so the comparison below sees
        // the lines of the effect alone.
        world.takeLog();
        // Ann is both the spectator and the caster. Without a target, the target class puffs at
        // 100 100 7, which is her own tile, while the condition tick puffs at the position aimed
        // at, 101 100 7.
        effect->showTargetEffects(world.game, ann, ann, target, east, 10, c.inZone, c.blocking);
        std::vector<std::string> expected;
        for (const std::string& line : c.seen) expected.push_back("Ann " + line);
        EXPECT_EQ(world.takeLog(), expected) << c.what;
    }
}

TEST_F(MagicEffectTest, AProjectileFliesWhenTheClassWantsItAndEitherEndIsInView)
{
    // hasCreature works in opposite ways: the target class shoots at a creature and not at an
    // empty tile, the ground class the other way round. A projectile of 0 means no shot even where
    // the class would allow one.
    struct Case {
        const char* what;
        int kind;  // 0 base, 1 target class, 2 ground class
        uint8_t projectile;
        bool hasCreature;
        Position target;
        bool flies;
    };
    const Case cases[] = {
        {"the base", 0, 4, false, {101, 100, 7}, true},
        {"no projectile", 0, 0, false, {101, 100, 7}, false},
        {"a target class at a creature", 1, 4, true, {101, 100, 7}, true},
        {"a target class at nobody", 1, 4, false, {101, 100, 7}, false},
        {"a ground class at an empty tile", 2, 4, false, {101, 100, 7}, true},
        {"a ground class at a creature", 2, 4, true, {101, 100, 7}, false},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        MagicEffectClass base;
        MagicEffectTargetClass targetClass;
        MagicEffectTargetGroundClass ground(nullptr);
        MagicEffectClass* effect = c.kind == 0 ? &base : c.kind == 1 ? static_cast<MagicEffectClass*>(&targetClass) : &ground;
        effect->projectile = c.projectile;
        world.takeLog();
        effect->showProjectile(ann, ann, c.target, c.hasCreature);
        EXPECT_EQ(world.takeLog(), c.flies ? std::vector<std::string>{"Ann shot 4 from 100 100 7 to 101 100 7"}
                                           : std::vector<std::string>{})
            << c.what;
        // Without a caster the shot has no starting point, so even the rows that fly must log
        // nothing here. The comparison above has already emptied the log of the first shot.
        effect->showProjectile(ann, nullptr, c.target, c.hasCreature);
        EXPECT_TRUE(world.takeLog().empty()) << c.what << ": no caster, no shot";
    }
}

TEST_F(MagicEffectTest, ACastGoesAheadWhereTheClassAllowsAndARefusalIsShownToTheCasterAndAround)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    Fighter* bob = world.fighter("Bob", Position(102, 102, 7));
    // The rune built from this pointer takes over the template, so the test must not release it.
    // The variable just makes the next line shorter to read.
    auto* wall = new MagicEffectItem(FieldDecayTable{{MAGIC_WALL, FieldItemState{}}});
    MagicEffectTargetGroundClass wallRune(wall);
    // Both runes are of one class; whether a creature or a blocking tile stops the cast depends on
    // the field they carry, and the magic wall is the strict one.
    MagicEffectTargetGroundClass fieldRune(new MagicEffectItem(FieldDecayTable{{FIRE_FIELD, FieldItemState{}}}));
    struct Case {
        const char* what;
        const MagicEffectClass* effect;
        bool blocking, hasCreature;
        bool casts;
        // A refusal is not shown alike to both: the text goes to the caster alone, while the puff
        // on the caster's tile is seen by Ann and Bob. A wall on a blocking tile gives the text
        // without a puff, so Bob's list is empty there.
        std::vector<std::string> caster, bystander;  // what Ann and Bob see of a refusal
    };
    const MagicEffectClass base;
    const MagicEffectTargetClass target;
    const MagicEffectAreaClass area;
    const Case cases[] = {
        {"the base on a free tile", &base, false, false, true, {}, {}},
        {"the base on a blocking tile", &base, true, false, false,
         {"text 23 You can only use this rune on creatures.", "effect 2 at 100 100 7"}, {"effect 2 at 100 100 7"}},
        {"a target class at a creature", &target, false, true, true, {}, {}},
        {"a target class at nobody", &target, false, false, false,
         {"text 23 You can only use this rune on creatures.", "effect 2 at 100 100 7"}, {"effect 2 at 100 100 7"}},
        {"an area anywhere free", &area, false, false, true, {}, {}},
        {"a field anywhere", &fieldRune, true, true, true, {}, {}},
        {"a wall on a free tile", &wallRune, false, false, true, {}, {}},
        {"a wall where a creature stands", &wallRune, false, true, false,
         {"text 23 There is not enough room.", "effect 2 at 100 100 7"}, {"effect 2 at 100 100 7"}},
        {"a wall on a blocking tile", &wallRune, true, false, false, {"text 23 You cannot throw there."}, {}},
    };
    const auto named = [](const std::string& name, const std::vector<std::string>& lines) {
        std::vector<std::string> result;
        for (const std::string& line : lines) result.push_back(name + " " + line);
        return result;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.effect->canCastAt(c.blocking, c.hasCreature), c.casts) << c.what;
        if (c.casts) continue;
        world.takeLog();
        // Called once for each spectator, Ann first. The expected list is joined in the same
        // order, so swapping these two calls would break the comparison.
        c.effect->showCastFailure(ann, ann, c.blocking, c.hasCreature);
        c.effect->showCastFailure(bob, ann, c.blocking, c.hasCreature);
        std::vector<std::string> expected = named("Ann", c.caster);
        for (const std::string& line : named("Bob", c.bystander)) expected.push_back(line);
        EXPECT_EQ(world.takeLog(), expected) << c.what;
    }
}

TEST_F(MagicEffectTest, AGroundEffectOwnsItsFieldAndCannotBeCopied)
{
    // A copied ground effect would leave two owners of one field template, so both copy operations
    // must stay disabled for the two ground classes. The condition class, in contrast, has to
    // remain copyable.
    static_assert(!std::is_copy_constructible_v<MagicEffectTargetGroundClass>);
    static_assert(!std::is_copy_assignable_v<MagicEffectTargetGroundClass>);
    static_assert(!std::is_copy_constructible_v<MagicEffectAreaGroundClass>);
    static_assert(!std::is_copy_assignable_v<MagicEffectAreaGroundClass>);
    static_assert(std::is_copy_constructible_v<MagicEffectTargetCreatureCondition>);

    // The template goes with its effect; a copy laid somewhere lives on.
    struct WatchedField : MagicEffectItem {
        WatchedField(bool& flag) : MagicEffectItem(FieldDecayTable{{FIRE_FIELD, FieldItemState{}}}), gone(flag) {}
        ~WatchedField() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    MagicEffectItem* copy = nullptr;
    {
        MagicEffectAreaGroundClass effect(new WatchedField(gone));
        const MagicEffectItem* field = effect.getFieldItem(nullptr, false, false);
        // The copy below dereferences the field, so a null pointer must end the test here rather
        // than just be reported.
        ASSERT_NE(field, nullptr);
        // The copy is built as a plain MagicEffectItem without the flag, so its own end cannot set
        // gone. The addRef after it gives the test a reference that keeps the copy alive past the
        // block, when the effect and its template are destroyed.
        copy = new MagicEffectItem(*field);
        copy->addRef();
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(copy->getId(), FIRE_FIELD);
    copy->release();

    // No field in a protection zone unless a privileged caster lays it, none on a blocking tile.
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    MagicEffectTargetGroundClass rune(new MagicEffectItem(FieldDecayTable{{FIRE_FIELD, FieldItemState{}}}));
    EXPECT_NE(rune.getFieldItem(ann, false, false), nullptr);
    EXPECT_EQ(rune.getFieldItem(ann, true, false), nullptr);
    // A missing caster has no privilege, so the protection zone holds for it just as for Ann with
    // access 0. Outside a zone a null caster does get the field, as the block above relies on.
    EXPECT_EQ(rune.getFieldItem(nullptr, true, false), nullptr);
    EXPECT_EQ(rune.getFieldItem(ann, false, true), nullptr);
    ann->access = 3;
    EXPECT_NE(rune.getFieldItem(ann, true, false), nullptr);
    EXPECT_EQ(rune.rollDamage(ann, nullptr), 0);
    EXPECT_TRUE(rune.exhaustsCaster(false));
    // In this line and the next the argument is the opposite of the expected answer, which shows
    // that the class decides and not the value passed in.
    EXPECT_FALSE(MagicEffectAreaNoExhaustionClass().exhaustsCaster(true));
    EXPECT_TRUE(MagicEffectAreaClass().exhaustsCaster(false));
    // A ground class may be built with a null template, and its roll must therefore not depend on
    // a field being there.
    EXPECT_EQ(MagicEffectAreaGroundClass(nullptr).rollDamage(ann, nullptr), 0);
}
