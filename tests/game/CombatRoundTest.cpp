// The combat round: worn charms against each damage kind, the blow's shield and armour, the fight
// rules of world types and privileges on a blow, weapon conditions and the weapon that breaks,
// damage points of a summon and its master, the blood of hits and deaths, a death with its corpse,
// description, death list, save and experience, the arena that sends its loser out, and a
// creature the world cannot take out that does not die.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/CombatRound.h"
#include "support/CombatFixtures.h"

using namespace combatitems;

namespace {

// Stages single blows in a world made anew for each case and compares what they leave behind: hit
// points, charges, conditions, blood, corpses, experience and the lines the clients log. The
// strength and defence of the creatures are set by hand where a case depends on them, and the pure
// arithmetic is called directly with fixed rolls, so that chance plays no part. Where an item may
// be discarded, the test takes its own reference first, so that it can still read the item and its
// count afterwards.
class CombatRoundTest : public ::testing::Test {
protected:
    void SetUp() override { loadTestConfig("spearlosechance = 100000\n"); }
    // An empty config takes back the spear chance set by the fixture or by a test, so that it does
    // not carry over into later tests.
    void TearDown() override { loadTestConfig(""); }

    // One blow of the attacker on the target where it stands.
    static void blow(CombatWorld& world, Creature* attacker, Creature* target)
    {
        // The range is built from both positions, as attacker and target stand on different
        // squares.
        CombatRound round(world.game, SpectatorRange(attacker->pos, target->pos));
        round.applyMeleeHit(attacker, target->pos, target);
        // Flushed before returning, so that what the round queued for the clients is out when the
        // caller looks at the log.
        world.game.flushSendBuffers();
    }

    // Gives the player an item in the slot.
    static Item* wear(Player* player, int32_t slot, uint16_t id)
    {
        // The slot takes over the reference the new item comes with. The returned pointer is
        // therefore good only while the item is worn, unless the caller adds a reference of its
        // own.
        Item* item = Item::create(id);
        player->setInventoryItem(item, slot, true);
        return item;
    }

    const Position here{100, 100, 7};
    const Position east{101, 100, 7};
};

}  // namespace

TEST_F(CombatRoundTest, WornCharmsLowerTheDamageOfTheKindsTheyAnswerAndUseACharge)
{
    struct Case {
        const char* what;
        uint16_t necklace;  // 0: none
        bool ring;          // a might ring (20 charges)
        uint32_t kinds;
        int32_t expected;
        int32_t necklaceCharges;  // afterwards; -1 when it is gone
        int32_t ringCharges;
    };
    // Charges are what is left after one hit: an item that answers goes down by one (garlic
    // necklace 5 to 4, stone amulet 2 to 1, ring 20 to 19), one that does not keeps its full
    // number. The 0 in a row without that item is not looked at.
    const Case cases[] = {
        {"a silver amulet's last charge: 100 becomes 95 and it is gone", SILVER_AMULET, false, DAMAGE_PHYSICAL, 95, -1, 0},
        {"a flame amulet does nothing against a blow", FLAME_AMULET, false, DAMAGE_PHYSICAL, 100, 5, 0},
        {"a flame amulet against fire", FLAME_AMULET, false, DAMAGE_FIRE, 90, 4, 0},
        {"a garlic necklace against life drain", GARLIC_NECKLACE, false, DAMAGE_LIFE_DRAIN, 5, 4, 0},
        {"a garlic necklace does nothing against a blow", GARLIC_NECKLACE, false, DAMAGE_PHYSICAL, 100, 5, 0},
        // 100 x 0.05 x 0.9 = 4.5, cut to 4.
        {"a stone amulet and a might ring", STONE_AMULET, true, DAMAGE_PHYSICAL, 4, 1, 19},
        {"a might ring alone", 0, true, DAMAGE_ENERGY, 90, 0, 19},
        {"no damage kinds: nothing answers", STONE_AMULET, true, 0, 100, 2, 20},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Player* ann = world.enterPlayer("Ann", here);
        Item* necklace = c.necklace ? wear(ann, SLOT_NECKLACE, c.necklace) : nullptr;
        Item* ring = c.ring ? wear(ann, SLOT_RING, testitems::RING) : nullptr;
        if (necklace) necklace->addRef();  // the test's, to see the slot let go of its own
        // Drops the lines that entering and dressing wrote, as the log is compared whole below.
        world.takeLog();
        EXPECT_EQ(CombatRound::applyProtectionItems(ann, 100, c.kinds), c.expected) << c.what;
        // The function under test is static and is handed no world, so the flush goes through the
        // global one.
        if (gameWorld) gameWorld->flushSendBuffers();  // where a discarded item is let go
        if (c.necklaceCharges < 0) {
            EXPECT_EQ(ann->getInventoryItem(SLOT_NECKLACE), nullptr) << c.what;
            EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Ann stats", "Ann inventory 2"})) << c.what;
            EXPECT_EQ(necklace->getRefCount(), 1) << c.what << ": the slot's reference is released";
        } else if (necklace) {
            EXPECT_EQ(ann->getInventoryItem(SLOT_NECKLACE), necklace) << c.what;
            EXPECT_EQ(necklace->getCharges(), c.necklaceCharges) << c.what;
        }
        if (ring) {
            EXPECT_EQ(ring->getCharges(), c.ringCharges) << c.what;
        }
        // Given back only after the last look at the item, which may have no other holder by now.
        if (necklace) necklace->release();
    }
    // Without a player there is nothing worn to ask, and the damage comes back unchanged.
    EXPECT_EQ(CombatRound::applyProtectionItems(nullptr, 100, DAMAGE_PHYSICAL), 100);
}

TEST_F(CombatRoundTest, TheShieldBlocksAtItsShareOfRollsAndTheArmourTakesItsPart)
{
    // Defence 5 against a blow of 10 blocks when roll x 10 < 5000: rolls 0 to 499, 5 %.
    struct Block {
        int32_t weapon, defense, roll;
        bool blocked;
    };
    // The bound is strict: roll 499 gives 4990, below 5000, and blocks, while roll 500 gives
    // exactly 5000 and does not. Defence 0 fails even at the lowest roll, and defence 100 holds at
    // 9999, the highest one tried.
    for (const Block& c : {Block{10, 5, 499, true}, Block{10, 5, 500, false}, Block{10, 5, 0, true},
                           Block{10, 0, 0, false}, Block{10, 100, 9999, true}})
        EXPECT_EQ(CombatRound::isBlocked(c.weapon, c.defense, c.roll), c.blocked) << c.defense << " " << c.roll;

    // damage - (trunc(roll / 32768 x damage x armour / 100) + armour)
    struct Armour {
        int32_t weapon, armor, roll, expected;
    };
    // The roll's share is cut before the armour is added to it, and as 32767 / 32768 stays below
    // 1, the highest roll falls just short of the full share. The result is not held at zero: 3 -
    // (0 + 10) gives -7, so whoever uses it has to expect a negative number. With armour 0 both
    // parts vanish and the damage stays whole.
    const Armour cases[] = {
        {10, 4, 16384, 6},    // 10 - (trunc(0.5 x 0.4) + 4)
        {10, 4, 32767, 6},    // 0.39998 cuts to 0
        {100, 20, 16384, 70}, // 100 - (10 + 20)
        {100, 20, 32767, 61}, // 19.9994 cuts to 19
        {3, 10, 0, -7},       // the armour takes more than there was
        {10, 0, 32767, 10},
    };
    for (const Armour& c : cases)
        EXPECT_EQ(CombatRound::afterArmor(c.weapon, c.armor, c.roll), c.expected) << c.weapon << " " << c.armor;
}

TEST_F(CombatRoundTest, ABlowFollowsTheWorldTypePrivilegesAndArenas)
{
    struct Case {
        const char* what;
        bool attackerIsPlayer;
        int32_t attackerAccess;
        bool targetIsPlayer;
        int32_t targetAccess;
        int32_t worldType;
        bool arena;
        int32_t weapon;
        int32_t lost;  // hit points the target loses
    };
    // The half between players is rounded up: 7 costs 4 hit points and 9 costs 5. A monster on
    // either side means the full 10. The privileged attacker's 1341 is 4 + 1337, so the addition
    // is not halved, and it gets through even where players may not fight.
    const Case cases[] = {
        {"a monster on a player", false, 0, true, 0, WORLD_TYPE_PVP, false, 10, 10},
        {"a player on a monster", true, 0, false, 0, WORLD_TYPE_PVP, false, 10, 10},
        {"players do half: 7 keeps 4", true, 0, true, 0, WORLD_TYPE_PVP, false, 7, 4},
        {"a privileged attacker adds 1337 after the half", true, 3, true, 0, WORLD_TYPE_PVP, false, 7, 1341},
        {"a privileged target takes nothing", true, 0, true, 3, WORLD_TYPE_PVP, false, 10, 0},
        {"no player combat: a player on a player", true, 0, true, 0, WORLD_TYPE_NO_PVP, false, 10, 0},
        {"no player combat: a player on a monster", true, 0, false, 0, WORLD_TYPE_NO_PVP, false, 10, 10},
        {"no player combat: a monster on a player", false, 0, true, 0, WORLD_TYPE_NO_PVP, false, 10, 10},
        {"no player combat: a privileged player", true, 3, true, 0, WORLD_TYPE_NO_PVP, false, 7, 1341},
        {"no player combat: two players in an arena", true, 0, true, 0, WORLD_TYPE_NO_PVP, true, 7, 4},
        {"pvp enforced: players do half", true, 0, true, 0, WORLD_TYPE_PVP_ENFORCED, false, 9, 5},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        world.game.setWorldType(c.worldType);
        // Both squares are marked, the attacker's as well as the target's. The exit plays no part
        // here, since nobody loses the fight.
        if (c.arena) {
            world.tile(here)->setPvpArena(Position(95, 95, 7));
            world.tile(east)->setPvpArena(Position(95, 95, 7));
        }
        Creature* attacker = nullptr;
        if (c.attackerIsPlayer) {
            Fighter* ann = world.fighter("Ann", here);
            ann->blow.weapon = c.weapon;
            attacker = ann;
        } else {
            Beast* rat = world.beast("rat", here);
            rat->blow.weapon = c.weapon;
            attacker = rat;
        }
        attacker->access = c.attackerAccess;
        // Fighter and Beast pointers have no common type for the conditional operator, so one side
        // is cast to the base.
        Creature* target = c.targetIsPlayer ? static_cast<Creature*>(world.fighter("Bob", east))
                                            : world.beast("cat", east);
        target->access = c.targetAccess;
        // 2000 is more than the largest expected loss, 1341, so the target survives each row and
        // the loss can be read off its health.
        target->health = target->healthMax = 2000;
        blow(world, attacker, target);
        EXPECT_EQ(2000 - target->health, c.lost) << c.what;
    }
}

TEST_F(CombatRoundTest, ADamagingBlowOfABurningWeaponGivesItsConditionAndTheShockStaffBreaks)
{
    struct Case {
        const char* what;
        uint16_t weapon;
        int32_t hand;
        int32_t defense;  // of the target: 100 blocks every blow of 10
        uint32_t kind;    // the condition given, 0 none
        int32_t firings, minDamage, maxDamage;
        uint8_t textColor, effect;
        bool weaponStays;
    };
    const Case cases[] = {
        {"a fire sword in the right hand", FIRE_SWORD, SLOT_RIGHT, 0, DAMAGE_FIRE, 1, 6, 45, 199, 15, true},
        {"a poison dagger in the left hand", POISON_DAGGER, SLOT_LEFT, 0, DAMAGE_POISON, 2, 2, 15, 30, 8, true},
        {"a shock staff, which breaks", SHOCK_STAFF, SLOT_RIGHT, 0, DAMAGE_ENERGY, 1, 13, 56, 71, 11, false},
        {"a blocked blow gives nothing and breaks nothing", SHOCK_STAFF, SLOT_RIGHT, 100, 0, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        Beast* rat = world.beast("rat", east);
        rat->blow.defense = c.defense;
        if (c.kind != 0) {
            // An old condition of the kind gives way to the new one.
            MagicEffectTargetCreatureCondition old;
            old.attackType = c.kind;
            // The 5000 and the 9 match none of the values expected below, so an old condition left
            // in place would show.
            rat->addCondition(TimedCondition(5000, 9, old), false);
        }
        Item* weapon = wear(ann, c.hand, c.weapon);
        // The test's own reference: the count is then 2 while the weapon is still in the hand and
        // 1 once it has broken.
        weapon->addRef();
        blow(world, ann, rat);
        if (c.kind == 0) {
            EXPECT_FALSE(rat->getConditions().hasCondition(int32_t(DAMAGE_FIRE))) << c.what;
            EXPECT_FALSE(rat->getConditions().hasCondition(int32_t(DAMAGE_ENERGY))) << c.what;
        } else {
            // One entry means the old condition was replaced, not joined by the new one. It has to
            // be an assertion that stops the test, since front() on an empty list is undefined.
            ASSERT_EQ(rat->getConditions().at(int32_t(c.kind)).size(), 1u) << c.what;
            const TimedCondition& given = rat->getConditions().at(int32_t(c.kind)).front();
            EXPECT_EQ(given.getCount(), c.firings) << c.what;
            EXPECT_EQ(given.getTicksLeft(), 800) << c.what;
            EXPECT_EQ(given.getEffect().getOwnerId(), ann->getID()) << c.what;
            EXPECT_EQ(given.getEffect().minDamage, c.minDamage) << c.what;
            EXPECT_EQ(given.getEffect().maxDamage, c.maxDamage) << c.what;
            EXPECT_EQ(given.getEffect().textColor, c.textColor) << c.what;
            EXPECT_EQ(given.getEffect().damageEffect, c.effect) << c.what;
            EXPECT_EQ(given.getEffect().hitEffect, c.effect) << c.what;
            EXPECT_TRUE(given.getEffect().offensive) << c.what;
        }
        if (gameWorld) gameWorld->flushSendBuffers();  // where a discarded item is let go
        EXPECT_EQ(ann->getInventoryItem(c.hand) == weapon, c.weaponStays) << c.what;
        EXPECT_EQ(weapon->getRefCount(), c.weaponStays ? 2 : 1) << c.what << ": a broken weapon is let go";
        weapon->release();
    }
}

TEST_F(CombatRoundTest, APlayersSummonSharesItsDamagePointsWithItsMaster)
{
    // The points are halved in whole numbers: 10 gives 5 to each, and 9 gives 4 to each, the odd
    // point going to neither.
    for (const auto& [damage, each] : {std::pair{10, 5}, std::pair{9, 4}}) {
        CombatWorld world;
        // Ann stands behind the wolf and strikes no blow herself, so her points can come only from
        // her summon.
        Fighter* ann = world.fighter("Ann", Position(99, 100, 7));
        Beast* wolf = world.beast("wolf", here);
        ann->addSummon(wolf);
        wolf->blow.weapon = damage;
        Beast* rat = world.beast("rat", east);
        blow(world, wolf, rat);
        EXPECT_EQ(rat->getDamageById(wolf->getID()), each) << damage;
        EXPECT_EQ(rat->getDamageById(ann->getID()), each) << damage;
        // The tie is undone while both still exist, as the world goes at the end of each pass.
        ann->removeSummon(wolf);
    }
}

TEST_F(CombatRoundTest, BloodFollowsTheHitAndTheDeath)
{
    struct Case {
        const char* what;
        int32_t health;
        int32_t defense;
        int8_t bloodSplash;
        uint16_t left;  // the splash on the target's tile, 0 none
    };
    // The blow is worth 10: it leaves the first creature 90 of its 100 hit points and kills the
    // one with 5, which turns the splash into a pool. No blood comes from a blow that was blocked,
    // even on a creature that can bleed.
    const Case cases[] = {
        {"a hit that leaves it alive", 100, 0, 2, SPLASH},
        {"a hit that kills", 5, 0, 2, POOL},
        {"a creature that does not bleed", 100, 0, -1, 0},
        {"a blocked blow", 100, 100, 2, 0},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        Beast* rat = world.beast("rat", east);
        rat->health = c.health;
        rat->blow.defense = c.defense;
        rat->bloodSplash = c.bloodSplash;
        blow(world, ann, rat);
        const Item* splash = world.tile(east)->getSplash();
        EXPECT_EQ(splash ? splash->getId() : 0, c.left) << c.what;
    }
}

TEST_F(CombatRoundTest, AKilledMonsterLeavesItsCorpseAndItsExperienceGoesToThoseWhoHurtIt)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    Fighter* bob = world.fighter("Bob", Position(102, 101, 7));
    Beast* rat = world.beast("rat", east);
    rat->lostExperience = 100;
    rat->health = 10;
    // Experience is shared by these points and not by the hit points taken: the 40 add up on a
    // creature with only 10 health, and Bob gets 100 x 30 / 40 = 75 without striking the last
    // blow.
    rat->addDamagePoints(bob, 30);  // Ann's blow of 10 makes 40 in all
    const uint64_t annBefore = ann->getExperience();
    const uint64_t bobBefore = bob->getExperience();
    world.takeLog();
    blow(world, ann, rat);

    EXPECT_TRUE(rat->removed);
    EXPECT_EQ(ann->getExperience() - annBefore, 25u);  // 100 x 10 / 40
    EXPECT_EQ(bob->getExperience() - bobBefore, 75u);
    const Item* corpse = world.tile(east)->getFirstDownItem();
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->getId(), CORPSE);
    EXPECT_EQ(corpse->pos, east);
    // The position survives the removal, so the dead creature still tells where it fell.
    EXPECT_EQ(rat->pos, east);
    const std::vector<std::string> seen = world.linesOf("Ann", "sees 3128");
    EXPECT_EQ(seen.size(), 1u);
    // Once dead it is no longer found by its id, though the object itself can still be read here.
    EXPECT_TRUE(world.game.findCreature(rat->getID()) == nullptr);
}

TEST_F(CombatRoundTest, AKilledPlayerLeavesADescribedCorpseADeathRecordAndIsSaved)
{
    struct Case {
        const char* what;
        bool killerIsPlayer;
        int32_t sex;
        int32_t worldType;
        uint16_t corpse;
        const char* description;
        bool killerGains;
    };
    // The sex picks both the corpse and the pronoun: 1 gives the male corpse and "He", 0 the
    // female one and "She". The monster is named "Rat Queen" but described as "a rat queen", with
    // an article and in lower case, while the death record checked below keeps the name as it is.
    const Case cases[] = {
        {"a man killed by a player", true, 1, WORLD_TYPE_PVP, CORPSE_MALE, "You recognize Bob. He was killed by Ann", false},
        {"a woman killed by a monster", false, 0, WORLD_TYPE_PVP, CORPSE_FEMALE,
         "You recognize Bob. She was killed by a rat queen", false},
        {"in a pvp-enforced world the killer gains", true, 1, WORLD_TYPE_PVP_ENFORCED, CORPSE_MALE,
         "You recognize Bob. He was killed by Ann", true},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        world.game.setWorldType(c.worldType);
        Creature* killer = c.killerIsPlayer ? static_cast<Creature*>(world.fighter("Ann", here))
                                            : world.beast("Rat Queen", here);
        Fighter* bob = world.fighter("Bob", east);
        bob->sex = c.sex;
        bob->level = 8;
        bob->experience = 10000;
        bob->health = 5;
        // Only a player has experience to compare; the 0 for a monster is never used, as the check
        // at the end has the same condition.
        const uint64_t before = c.killerIsPlayer ? static_cast<Player*>(killer)->getExperience() : 0;
        world.takeLog();
        blow(world, killer, bob);

        EXPECT_TRUE(bob->removed) << c.what;
        // The whole list is compared, so the dead player must be saved exactly once and the killer
        // not at all.
        EXPECT_EQ(world.store.saved, std::vector<std::string>{"Bob"}) << c.what;
        ASSERT_EQ(bob->deaths.size(), 1u) << c.what;
        EXPECT_EQ(bob->deaths.back().killerName, killer->getName()) << c.what;
        EXPECT_EQ(bob->deaths.back().level, 8) << c.what;
        const Item* corpse = world.tile(east)->getFirstDownItem();
        ASSERT_NE(corpse, nullptr) << c.what;
        EXPECT_EQ(corpse->getId(), c.corpse) << c.what;
        EXPECT_EQ(corpse->getSpecialDescription(), c.description) << c.what;
        // The dead player's own client sees it vanish and its corpse come.
        const std::vector<std::string> own = world.linesOf("Bob", "");
        // Each line is searched for by itself, as the client may be sent others around them; the
        // order of the two is not checked.
        EXPECT_NE(std::find(own.begin(), own.end(), "Bob loses Bob at 1"), own.end()) << c.what;
        EXPECT_NE(std::find(own.begin(), own.end(), "Bob sees " + std::to_string(c.corpse)), own.end()) << c.what;
        if (c.killerIsPlayer) {
            const uint64_t gained = static_cast<Player*>(killer)->getExperience() - before;
            // 7 % of 10000 is lost; Ann did all the damage.
            EXPECT_EQ(gained, c.killerGains ? 700u : 0u) << c.what;
        }
    }
}

TEST_F(CombatRoundTest, AnArenaSendsItsLoserToTheExitAtFullHealthWithoutDeath)
{
    CombatWorld world;
    const Position exit(95, 95, 7);
    world.tile(here)->setPvpArena(exit);
    world.tile(east)->setPvpArena(exit);
    Fighter* ann = world.fighter("Ann", here);
    Fighter* bob = world.fighter("Bob", east);
    // Even halved, as between players, 100 is far more than Bob's 10 hit points, so anywhere else
    // this blow would kill him.
    ann->blow.weapon = 100;
    bob->health = 10;
    bob->healthMax = 150;
    blow(world, ann, bob);
    EXPECT_FALSE(bob->removed);
    // Health goes up to healthMax, not back to the 10 he had before the blow.
    EXPECT_EQ(bob->health, 150);
    EXPECT_EQ(bob->pos, exit);
    EXPECT_TRUE(bob->deaths.empty());
    EXPECT_EQ(world.tile(east)->getFirstDownItem(), nullptr);
}

TEST_F(CombatRoundTest, ACreatureTheWorldCannotTakeOutDoesNotDieAndLeavesNoCorpse)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    Beast* rat = world.beast("rat", east);
    // Less than the blow of 10, so only the failed removal can keep the rat from dying.
    rat->health = 5;
    // Off its tile, though the world still counts it in.
    ASSERT_TRUE(world.tile(east)->removeThing(rat));
    blow(world, ann, rat);
    EXPECT_FALSE(rat->removed);
    EXPECT_EQ(world.tile(east)->getFirstDownItem(), nullptr);
    // The tile and the world have to agree again before the world is torn down at the end of the
    // test.
    ASSERT_TRUE(world.tile(east)->addThing(rat));  // back, so that the world can let it go
}

TEST_F(CombatRoundTest, AThrownSpearLeavesTheHandAndLandsOnTheTargetUnlessItIsLost)
{
    // The two ends of the chance leave nothing to luck: at 0 the spear lands, at 100000 it is
    // lost.
    for (const auto& [chance, lands] : {std::pair{0, true}, std::pair{100000, false}}) {
        // Replaces the chance from SetUp for this pass, and is read before the world is made.
        loadTestConfig("spearlosechance = " + std::to_string(chance) + "\n");
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        Beast* rat = world.beast("rat", east);
        // With every blow blocked, the test shows that a spear leaves the hand even when it does
        // no harm.
        rat->blow.defense = 100;  // hit or miss alike
        Item* spear = wear(ann, SLOT_RIGHT, SPEAR);
        spear->addRef();  // the test's, to see where the spear goes
        blow(world, ann, rat);
        if (gameWorld) gameWorld->flushSendBuffers();  // where a discarded item is let go
        EXPECT_EQ(ann->getInventoryItem(SLOT_RIGHT), nullptr) << chance;
        // Compared by pointer: the item on the ground has to be the one thrown, not a new spear of
        // the same kind.
        EXPECT_EQ(world.tile(east)->getFirstDownItem(), lands ? spear : nullptr) << chance;
        // 2 is the tile's reference and the test's, 1 the test's alone. A count of 3 would mean
        // that the hand had not let go of its own.
        EXPECT_EQ(spear->getRefCount(), lands ? 2 : 1) << chance << ": one spear, on the ground or gone";
        spear->release();
    }
}
