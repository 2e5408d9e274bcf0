// Casting magic in a test world: the caster's zone, exhaustion and mana rules, the positions an
// effect keeps, a refused cast, what spectators see of a magic hit (numbers, drains, kills), runes
// across floors and walls, the rules of a world without player combat, the exhaustion and fight
// time a cast leaves, the caster's magic armour, and a timed condition firing on the think tick.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CombatFixtures.h"

using namespace combatitems;

namespace {

// Each test builds a small world, sets a caster's state by hand, runs one cast or check, and
// compares the resulting fields and log lines with exact values. The fixture loads these times
// before a test and an empty configuration after it. The tables depend on the numbers: a strike
// leaves 2000, a heal 1000, a strike refused for exhaustion adds 500, and an offensive cast sets
// 60000 of fight time. Changing one here means changing the expected values below.
const char* const MAGIC_CONFIG = "exhausted = 2000\nexhaustedadd = 500\nexhaustedheal = 1000\npzlocked = 60000\n";

// Puts the viewer's name and a space before each line, so "effect 2 at 100 100 7" becomes "Ann
// effect 2 at 100 100 7", the form the log uses. An empty list stays empty, which is how a table
// row states that nothing may be shown.
std::vector<std::string> named(const std::string& name, const std::vector<std::string>& lines)
{
    std::vector<std::string> result;
    for (const std::string& line : lines) result.push_back(name + " " + line);
    return result;
}

// The graphics and texts of a cast in a log: effects, numbers, health bars, shots and texts.
std::vector<std::string> shown(const std::vector<std::string>& log)
{
    // Order is kept, because the tests compare whole sequences. The spaces around each kind make
    // it match as a separate word, and lines without one of these words, such as a creature seen
    // moving, drop out.
    std::vector<std::string> kept;
    for (const std::string& line : log)
        for (const char* kind : {" number ", " effect ", " health ", " shot ", " text ", " cancel "})
            if (line.find(kind) != std::string::npos) {
                kept.push_back(line);
                // A line holding two of the words must be kept once, or an exact comparison would
                // find a duplicate.
                break;
            }
    return kept;
}

class GameMagicTest : public ::testing::Test {
protected:
    void SetUp() override { loadTestConfig(MAGIC_CONFIG); }
    void TearDown() override { loadTestConfig(""); }

    // An offensive fire strike of exactly the damage.
    static MagicEffectTargetClass strike(int32_t damage, int32_t manaCost = 0)
    {
        MagicEffectTargetClass effect;
        effect.offensive = true;
        effect.attackType = DAMAGE_FIRE;
        // Equal bounds leave the roll a single possible result, which is what lets the tests
        // expect exact hit points.
        effect.minDamage = effect.maxDamage = damage;
        effect.manaCost = manaCost;
        // The colour 198 and the effect 16 below are marks to look for: they come back in the log
        // as "in 198" and "effect 16".
        effect.textColor = 198;
        effect.damageEffect = 16;
        return effect;
    }
    // A 3 by 3 area showing effect 9 where nobody is hit.
    static MagicEffectAreaClass burst(bool offensive = true)
    {
        MagicEffectAreaClass effect;
        effect.offensive = offensive;
        // With zeros throughout, no square deals damage, yet the effect still appears on the
        // squares that are kept. Counting effect lines therefore shows the area's reach without
        // any hit lines in between.
        effect.areaMatrix = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        effect.areaEffect = 9;
        return effect;
    }

    const Position here{100, 100, 7};
    const Position east{101, 100, 7};
};

}  // namespace

TEST_F(GameMagicTest, ACasterPaysItsManaAndIsRefusedWhileExhaustedOrShort)
{
    // Picks which of the three effects built in the loop is checked. They take different paths: a
    // strike is refused with a message when exhausted, a heal is refused silently, and the third
    // passes in spite of exhaustion.
    enum Kind { STRIKE, HEAL, NO_EXHAUSTION };
    struct Case {
        const char* what;
        Kind kind;
        int32_t mana, cost, exhausted, access;
        bool zone;
        bool allowed;
        int32_t manaLeft, exhaustedLeft;
        std::vector<std::string> told;
    };
    // Exhaustion refuses at 1500 but not at 999. The refused strike goes from 1500 to 2000 by the
    // configured 500, while the refused heal stays at 1500. An allowed check takes the mana and
    // leaves exhaustion as it was, so the rows starting at 0 end at 0.
    const Case cases[] = {
        {"50 mana for 60", STRIKE, 50, 60, 0, 0, false, false, 50, 0,
         {"text 23 You do not have enough mana.", "effect 2 at 100 100 7"}},
        {"exactly 60 for 60", STRIKE, 60, 60, 0, 0, false, true, 0, 0, {}},
        {"exhausted: told and longer", STRIKE, 100, 10, 1500, 0, false, false, 100, 2000,
         {"text 23 You are exhausted.", "effect 2 at 100 100 7"}},
        {"exhausted below a second is not", STRIKE, 100, 10, 999, 0, false, true, 90, 999, {}},
        {"an exhausted heal is refused without a word", HEAL, 100, 10, 1500, 0, false, false, 100, 1500, {}},
        {"an area that does not exhaust", NO_EXHAUSTION, 100, 10, 1500, 0, false, true, 90, 1500, {}},
        {"a privileged caster pays nothing", STRIKE, 5, 60, 1500, 3, false, true, 5, 1500, {}},
        {"an offensive cast from a protection zone", STRIKE, 100, 10, 0, 0, true, false, 100, 0,
         {"text 23 You may not attack a person while you are in a protection zone."}},
        {"a heal in a protection zone", HEAL, 100, 10, 0, 0, true, true, 90, 0, {}},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        if (c.zone) world.tile(here)->setProtectionZone();
        Fighter* ann = world.fighter("Ann", here);
        ann->mana = ann->manaMax = c.mana;
        ann->exhaustedTicks = c.exhausted;
        ann->access = c.access;
        MagicEffectTargetClass strikeEffect = strike(10, c.cost);
        MagicEffectTargetClass heal;
        heal.manaCost = c.cost;
        MagicEffectAreaNoExhaustionClass area;
        area.offensive = true;
        area.manaCost = c.cost;
        // The casts give the branches a common type, and the reference binds to the chosen object
        // itself. Copying into a base object instead would lose the derived class that tells the
        // three kinds apart.
        const MagicEffectClass& effect = c.kind == STRIKE ? static_cast<const MagicEffectClass&>(strikeEffect)
                                         : c.kind == HEAL ? static_cast<const MagicEffectClass&>(heal)
                                                          : area;
        // Throws away the lines written while the world was set up, so the comparison below sees
        // what the check alone produced.
        world.takeLog();
        // Calls the check without the cast around it. No damage lands and no exhaustion from a
        // finished cast is added, so the fields below show the check's own work.
        EXPECT_EQ(world.game.checkCasterResources(ann, east, effect), c.allowed) << c.what;
        EXPECT_EQ(ann->mana, c.manaLeft) << c.what;
        EXPECT_EQ(ann->exhaustedTicks, c.exhaustedLeft) << c.what;
        EXPECT_EQ(shown(world.takeLog()), named("Ann", c.told)) << c.what;
    }
}

TEST_F(GameMagicTest, AnAreaKeepsOnlyThePositionsItCanReach)
{
    struct Case {
        const char* what;
        char obstacle;  // on 101 99: 'w' wall, 'z' protection zone, 's' stairs, 'n' no tile, '-' none
        bool privileged;
        bool offensive;
        bool kept;
    };
    const Case cases[] = {
        {"a free square", '-', false, true, true},
        {"a wall stops it", 'w', false, true, false},
        {"stairs are left out", 's', false, true, false},
        {"a protection zone is left out of an attack", 'z', false, true, false},
        {"but not out of a privileged caster's", 'z', true, true, true},
        {"nor out of a heal", 'z', false, false, true},
    };
    // The north-east square of the 3 by 3 area around (100, 100). An obstacle here can remove one
    // square without standing between the centre and the others.
    const Position corner(101, 99, 7);
    for (const Case& c : cases) {
        CombatWorld world;
        if (c.obstacle == 'w') world.lay(testitems::WALL, corner);
        if (c.obstacle == 's') world.lay(testitems::STAIRS, corner);
        if (c.obstacle == 'z') world.tile(corner)->setProtectionZone();
        // Five squares west of the centre, so Ann is outside the area (x from 99 to 101) but near
        // enough to see its effects.
        Fighter* ann = world.fighter("Ann", Position(95, 100, 7));
        ann->access = c.privileged ? 3 : 0;
        world.takeLog();
        // True although nobody is hit: it is enough that some squares are left. The case after the
        // loop, where no square is left, returns false.
        EXPECT_TRUE(world.game.creatureMakeMagic(ann, here, burst(c.offensive))) << c.what;
        const std::vector<std::string> effects = world.linesOf("Ann", "effect 9 at");
        // Nine squares around the centre, less the one left out.
        EXPECT_EQ(effects.size(), c.kept ? 9u : 8u) << c.what;
        // The total alone could hide the wrong square being dropped, so the corner is looked up by
        // itself.
        EXPECT_EQ(std::count(effects.begin(), effects.end(), "Ann effect 9 at 101 99 7"), c.kept ? 1 : 0) << c.what;
    }

    // Nothing in reach: false, nothing shown, the mana spent all the same.
    CombatWorld world;
    // Walls on x and y from 99 to 101 cover exactly the nine squares of the burst.
    for (int32_t x = 99; x <= 101; ++x)
        for (int32_t y = 99; y <= 101; ++y) world.lay(testitems::WALL, Position(x, y, 7));
    Fighter* ann = world.fighter("Ann", Position(95, 100, 7));
    ann->mana = 50;
    MagicEffectAreaClass costly = burst();
    costly.manaCost = 20;
    world.takeLog();
    EXPECT_FALSE(world.game.creatureMakeMagic(ann, here, costly));
    EXPECT_TRUE(shown(world.takeLog()).empty());
    EXPECT_EQ(ann->mana, 30);
}

TEST_F(GameMagicTest, ATargetRuneOnAnEmptySquareFailsForEveryoneToSeeAfterThePayment)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    // Bob stands away from the aimed square, so it stays empty and he is a mere onlooker. He must
    // see the effect on Ann's square but not the text, which is meant for her.
    world.fighter("Bob", Position(102, 102, 7));
    ann->mana = 100;
    world.takeLog();
    // The mana goes first, 100 - 30 = 70, and then the empty square makes the cast fail.
    // Exhaustion stays at 0, since this failure comes before the caster is made exhausted.
    EXPECT_FALSE(world.game.creatureMakeMagic(ann, east, strike(10, 30)));
    EXPECT_EQ(ann->mana, 70);
    EXPECT_EQ(ann->exhaustedTicks, 0);
    EXPECT_EQ(shown(world.linesOf("Ann", "")),
              named("Ann", {"text 23 You can only use this rune on creatures.", "effect 2 at 100 100 7"}));
    EXPECT_EQ(shown(world.linesOf("Bob", "")), named("Bob", {"effect 2 at 100 100 7"}));
}

TEST_F(GameMagicTest, SpectatorsSeeAMagicHitWithItsNumberAndTheTargetIsToldItsLoss)
{
    struct Case {
        const char* what;
        uint32_t extraType;  // added to fire
        int32_t damage;
        // The mana drain row gives 6, less than the halved damage of 10, so 6 is both the number
        // shown and the amount lost. Health stays at 100, but its bar is still sent.
        int32_t targetMana;
        std::vector<std::string> target;  // what the target Bob sees
        int32_t healthLeft, manaLeft, casterHealth;
    };
    // Ann (100 100, 50 of 100 hit points) strikes Bob (101 100) with fire for 20, 10 after the half.
    const Case cases[] = {
        {"fire: the number in the effect's colour", 0, 20, 0,
         {"effect 16 at 101 100 7", "number 10 in 198 at 101 100 7", "health Bob 90",
          "text 20 You lose 10 hitpoints due to an attack by Ann."},
         90, 0, 50},
        {"physical: the number in the blood's colour", DAMAGE_PHYSICAL, 20, 0,
         {"effect 16 at 101 100 7", "number 10 in 180 at 101 100 7", "health Bob 90",
          "text 20 You lose 10 hitpoints due to an attack by Ann."},
         90, 0, 50},
        {"mana drain takes mana", DAMAGE_MANA_DRAIN, 20, 6,
         {"effect 16 at 101 100 7", "effect 1 at 101 100 7", "number 6 in 2 at 101 100 7", "health Bob 100",
          "text 20 You lose 6 mana blocking an attack by Ann."},
         100, 0, 50},
        // The caster goes on the target's list, so its new health is shown, with the effect.
        {"life drain heals the caster by the damage", DAMAGE_LIFE_DRAIN, 20, 0,
         {"effect 16 at 100 100 7", "health Ann 60", "effect 16 at 101 100 7", "number 10 in 198 at 101 100 7",
          "health Bob 90", "text 20 You lose 10 hitpoints due to an attack by Ann."},
         90, 0, 60},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        // Starting at 50 of 100 leaves room for the life drain: half of 20 is 10, which brings Ann
        // to 60. At full health the gain could not show.
        ann->health = 50;
        ann->healthMax = 100;
        Fighter* bob = world.fighter("Bob", east);
        bob->health = bob->healthMax = 100;
        bob->mana = c.targetMana;
        MagicEffectTargetClass effect = strike(c.damage);
        // The attack type is a set of bits, so the extra kind joins fire instead of replacing it.
        // A 0 leaves a plain fire strike.
        effect.attackType |= c.extraType;
        world.takeLog();
        EXPECT_TRUE(world.game.creatureMakeMagic(ann, east, effect)) << c.what;
        EXPECT_EQ(shown(world.linesOf("Bob", "")), named("Bob", c.target)) << c.what;
        EXPECT_EQ(bob->health, c.healthLeft) << c.what;
        EXPECT_EQ(bob->mana, c.manaLeft) << c.what;
        EXPECT_EQ(ann->health, c.casterHealth) << c.what;
    }
}

TEST_F(GameMagicTest, AKillByMagicShowsTheExperienceAndNoHealthBarForTheDead)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    ann->level = 10;
    ann->experience = uint64_t(Creature::getExpForLevel(10));
    Beast* rat = world.beast("rat", east);
    // The strike of 20 exceeds the 5 hit points left, and the number shown is those 5, not the
    // roll. The 40 experience appears over Ann's own square, between the effect and the damage
    // number.
    rat->health = 5;
    rat->lostExperience = 40;
    world.takeLog();
    EXPECT_TRUE(world.game.creatureMakeMagic(ann, east, strike(20)));
    // The rat is read after its death, so its object must outlive its removal from the game.
    EXPECT_TRUE(rat->removed);
    EXPECT_EQ(shown(world.linesOf("Ann", "")),
              named("Ann", {"effect 16 at 101 100 7", "number 40 in 215 at 100 100 7", "number 5 in 198 at 101 100 7"}));
}

TEST_F(GameMagicTest, ARuneStaysOnItsFloorAndNeedsAClearLine)
{
    CombatWorld world;
    world.lay(testitems::WALL, Position(102, 100, 7));
    Fighter* ann = world.fighter("Ann", here);
    // Both aimed squares hold a creature. The refusals therefore come from the floor and from the
    // wall at x 102, not from the rule that a rune needs a target.
    world.beast("rat", Position(104, 100, 7));
    world.beast("cat", Position(100, 100, 6));
    ann->mana = 100;
    world.takeLog();
    EXPECT_FALSE(world.game.creatureThrowRune(ann, Position(100, 100, 6), strike(10, 10)));
    EXPECT_FALSE(world.game.creatureThrowRune(ann, Position(104, 100, 7), strike(10, 10)));
    EXPECT_EQ(shown(world.takeLog()),
              named("Ann", {"cancel You need to be on the same floor.", "cancel You cannot throw there."}));
    // Nothing is paid, because a throw is refused before the cast begins. A cast at an empty
    // square differs: it fails after the payment.
    EXPECT_EQ(ann->mana, 100);
}

TEST_F(GameMagicTest, AWorldWithoutPlayerCombatSparesPlayersButNotMonstersAndHealsStillWork)
{
    struct Case {
        const char* what;
        bool offensive;
        int32_t casterAccess;
        bool onMonster;
        int32_t roll;
        int32_t change;  // of the target's hit points
    };
    const Case cases[] = {
        {"a player's strike on a player", true, 0, false, 40, 0},
        {"a player's strike on a monster", true, 0, true, 20, -20},
        {"a privileged player's strike", true, 3, false, 20, -20},
        {"a heal on a player", false, 0, false, 20, 20},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        world.game.setWorldType(WORLD_TYPE_NO_PVP);
        Fighter* ann = world.fighter("Ann", here);
        ann->access = c.casterAccess;
        Creature* target = c.onMonster ? static_cast<Creature*>(world.beast("rat", east)) : world.fighter("Bob", east);
        // At 100 of 200 the target can both lose and gain 20, so neither death nor the maximum
        // cuts the change short.
        target->healthMax = 200;
        target->health = 100;
        MagicEffectTargetClass effect = strike(c.roll);
        // Turning the flag off makes the same roll a heal, so the last row expects +20 where a
        // strike would take hit points away.
        effect.offensive = c.offensive;
        world.game.creatureMakeMagic(ann, east, effect);
        EXPECT_EQ(target->health - 100, c.change) << c.what;
    }
}

TEST_F(GameMagicTest, ACastLeavesTheCasterExhaustedAndInAFight)
{
    struct Case {
        const char* what;
        bool offensive;
        int32_t minDamage;
        bool exhausts;
        int32_t exhausted, inFight;
    };
    // The minimum damage tells a heal from a harmless spell: with 10 the caster gets the heal's
    // 1000, with 0 the full 2000. Fight time follows the offensive flag and is set even for the
    // area that does not exhaust.
    const Case cases[] = {
        {"a strike", true, 10, true, 2000, 60000},
        {"a heal", false, 10, true, 1000, 0},
        {"a harmless spell", false, 0, true, 2000, 0},
        {"an area that does not exhaust", true, 10, false, 0, 60000},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        world.beast("rat", east);
        MagicEffectAreaClass exhausting = burst(c.offensive);
        MagicEffectAreaNoExhaustionClass resting;
        // Assigning through the base copies the area's settings into the other object while that
        // object keeps its own class. The reference below then passes either one with its real
        // type.
        static_cast<MagicEffectAreaClass&>(resting) = exhausting;
        MagicEffectAreaClass& effect = c.exhausts ? exhausting : resting;
        effect.minDamage = effect.maxDamage = c.minDamage;
        world.game.creatureMakeMagic(ann, east, effect);
        EXPECT_EQ(ann->exhaustedTicks, c.exhausted) << c.what;
        EXPECT_EQ(ann->inFightTicks, c.inFight) << c.what;
    }
}

TEST_F(GameMagicTest, MagicArmourStrengthensItsWearersMagic)
{
    struct Case {
        const char* what;
        uint16_t worn;
        int32_t slot;
        int32_t lost;
    };
    // magicplatearmor 20 % and goldenhelmet 25 % by default; the plate is asked first.
    for (const Case& c : {Case{"nothing", 0, 0, 20}, Case{"a magic plate", MAGIC_PLATE, SLOT_ARMOR, 24},
                          Case{"a golden helmet", GOLDEN_HELMET, SLOT_HEAD, 25}}) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        if (c.worn) ann->setInventoryItem(Item::create(c.worn), c.slot, true);
        Beast* rat = world.beast("rat", east);
        // Enough hit points to survive the strongest row. The rat takes the whole roll of 20, so
        // the plate gives 20 + 4 = 24 and the helmet 20 + 5 = 25.
        rat->health = 100;
        world.game.creatureMakeMagic(ann, east, strike(20));
        EXPECT_EQ(100 - rat->health, c.lost) << c.what;
    }
}

TEST_F(GameMagicTest, AFiringConditionHurtsItsCreatureInItsOwnersNameUntilUsedUp)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    ann->level = 10;
    Fighter* bob = world.fighter("Bob", east);
    bob->health = bob->healthMax = 100;
    // The condition stores its owner's id, not a pointer, so it can outlive Ann. The last part of
    // the test depends on that.
    MagicEffectTargetCreatureCondition burning(ann->getID());
    burning.offensive = true;
    burning.attackType = DAMAGE_FIRE;
    burning.minDamage = burning.maxDamage = 8;
    burning.textColor = 199;
    burning.damageEffect = 15;
    // The interval is 800 ms and there are two firings. One check advances 1000 ms, enough for one
    // of them, so health goes from 100 to 92 and then to 84.
    bob->addCondition(TimedCondition(800, 2, burning), true);
    world.takeLog();
    world.game.checkCreature(bob->getID());  // a player's think advances 1000 ms
    EXPECT_EQ(bob->health, 92);  // a condition's roll is never halved
    EXPECT_EQ(shown(world.linesOf("Bob", "number")), named("Bob", {"number 8 in 199 at 101 100 7"}));
    EXPECT_EQ(world.linesOf("Bob", "text 20"), named("Bob", {"text 20 You lose 8 hitpoints due to an attack by Ann."}));
    world.game.checkCreature(bob->getID());
    EXPECT_EQ(bob->health, 84);
    EXPECT_FALSE(bob->getConditions().hasCondition(int32_t(DAMAGE_FIRE)));  // used up

    // Once its owner is gone, it burns in nobody's name.
    bob->addCondition(TimedCondition(800, 1, burning), true);
    // The id no longer leads to a creature, so the same 8 points are lost but the text names no
    // attacker.
    world.game.removeCreature(ann);
    world.takeLog();
    world.game.checkCreature(bob->getID());
    EXPECT_EQ(world.linesOf("Bob", "text 20"), named("Bob", {"text 20 You lose 8 hitpoints."}));
}
