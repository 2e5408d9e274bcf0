// The game's combat operations: damage behind the mana shield, the protection-zone rule of
// attacks, the reach of each fight type, the fight lock, what each spectator sees of a hit, a miss,
// a shot and a kill with the texts of the one hit, the skulls and kill record of player combat,
// and the attack tick's blow with its refusals (oneself included).
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/CombatRound.h"
#include "support/CombatFixtures.h"

using namespace combatitems;

namespace {

// Settings the fights read, made plain so the expected numbers below follow from them.
const char* const COMBAT_CONFIG =
    "pzlocked = 60000\nspearlosechance = 100000\nhittime = 1\nwhitetime = 15\nredtime = 300\n"
    "redunjust = 3\nbanunjust = 6\n";

// What a hit shows: the numbers, effects, health bars, shots and texts of the log, in order.
std::vector<std::string> shown(const std::vector<std::string>& log)
{
    // A log line starts with the spectator's name, so a kind matches only as a whole word between
    // spaces: "Ann effect 2 at ..." is kept, while "Ann stats" and "Ann stops attacking" are
    // dropped. Order is preserved, because the tests compare sequences.
    std::vector<std::string> kept;
    for (const std::string& line : log) {
        for (const char* kind : {" number ", " effect ", " health ", " shot ", " text "}) {
            if (line.find(kind) != std::string::npos) {
                kept.push_back(line);
                // One match is enough; going on would keep a line twice if its text also held
                // another of the words.
                break;
            }
        }
    }
    return kept;
}

// Every test here starts from COMBAT_CONFIG, and the teardown loads an empty configuration so that
// these settings do not stay in force for whatever test runs next.
class GameCombatTest : public ::testing::Test {
protected:
    void SetUp() override { loadTestConfig(COMBAT_CONFIG); }
    void TearDown() override { loadTestConfig(""); }

    const Position here{100, 100, 7};
    const Position east{101, 100, 7};
};

}  // namespace

TEST_F(GameCombatTest, DamageIsTakenFromTheManaShieldFirstAndHealingStopsAtTheMaximum)
{
    // A negative damage heals. healthPart and manaPart are the shares applyDamage reports through
    // its reference parameters; manaLeft and healthLeft are what the creature keeps.
    struct Case {
        const char* what;
        bool shield;
        int32_t mana, health, damage;
        int32_t healthPart, manaPart;
        int32_t manaLeft, healthLeft;
    };
    // With 30 mana and a blow of 50, mana pays 30 and health the other 20, leaving 0 and 80. A
    // blow of 200 leaves 170 for health, but the reported share stops at the 100 there was.
    // Healing reports 0 for both shares.
    const Case cases[] = {
        {"the shield takes it all", true, 30, 100, 20, 0, 20, 10, 100},
        {"the shield takes its last mana", true, 30, 100, 30, 0, 30, 0, 100},
        {"the shield takes what it has, health the rest", true, 30, 100, 50, 20, 30, 0, 80},
        {"more than mana and health together", true, 30, 100, 200, 100, 30, 0, 0},
        {"a shield without mana", true, 0, 100, 20, 20, 0, 0, 80},
        {"no shield: health stops at 0", false, 30, 40, 100, 40, 0, 30, 0},
        {"healing of 30 at 90 of 100", false, 30, 90, -30, 0, 0, 30, 100},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Beast* rat = world.beast("rat", here);
        rat->manaShieldTicks = c.shield ? 5000 : 0;
        rat->mana = rat->manaMax = c.mana;
        rat->health = c.health;
        rat->healthMax = 100;
        // No case expects -1, so a share that applyDamage left unwritten would fail the test
        // instead of passing for a 0.
        int32_t healthPart = -1, manaPart = -1;
        // The null last argument means there is no list of arena losers, so a fatal blow leaves
        // health at 0 here.
        world.game.applyDamage(rat, c.damage, healthPart, manaPart, nullptr);
        EXPECT_EQ(healthPart, c.healthPart) << c.what;
        EXPECT_EQ(manaPart, c.manaPart) << c.what;
        EXPECT_EQ(rat->mana, c.manaLeft) << c.what;
        EXPECT_EQ(rat->health, c.healthLeft) << c.what;
    }

    // In an arena a fatal hit restores the loser and lists it for the exit.
    CombatWorld world;
    Beast* rat = world.beast("rat", here);
    rat->health = 40;
    rat->healthMax = 100;
    // Passing this list is what makes the hit an arena hit: 100 damage against 40 health would
    // otherwise end at 0, but here health returns to healthMax and the rat is added to the list.
    std::vector<Creature*> losers;
    int32_t healthPart = 0, manaPart = 0;
    world.game.applyDamage(rat, 100, healthPart, manaPart, &losers);
    EXPECT_EQ(rat->health, 100);
    EXPECT_EQ(losers, std::vector<Creature*>{rat});
}

TEST_F(GameCombatTest, AttacksFromOrIntoAProtectionZoneAreRefusedUnlessPrivileged)
{
    // The zones belong to the squares, not to the creatures: Ann stands on one, the rat on the
    // other, and either can be marked. The access decides whether the marks count for her.
    struct Case {
        const char* what;
        bool attackerInZone, targetInZone;
        int32_t access;
        const char* refusal;  // null: allowed
    };
    const Case cases[] = {
        {"from a protection zone", true, false, 0, "You may not attack a person while you are in a protection zone."},
        {"into a protection zone", false, true, 0, "You may not attack a person in a protection zone."},
        {"both in zones: the own one is named", true, true, 0,
         "You may not attack a person while you are in a protection zone."},
        {"neither", false, false, 0, nullptr},
        {"a privileged attacker from and into zones", true, true, 3, nullptr},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        if (c.attackerInZone) world.tile(here)->setProtectionZone();
        if (c.targetInZone) world.tile(east)->setProtectionZone();
        Fighter* ann = world.fighter("Ann", here);
        ann->access = c.access;
        Beast* rat = world.beast("rat", east);
        // The target is chosen before the log is emptied, so the lines compared below come from
        // the zone check alone.
        world.game.playerSetAttackedCreature(ann, rat->getID());
        world.takeLog();
        EXPECT_EQ(world.game.checkAttackZones(ann, rat->pos), c.refusal == nullptr) << c.what;
        if (c.refusal) {
            // The whole log is compared, so the order counts too: the reason first, then the stop,
            // which reaches the client twice.
            EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Ann text 23 " + std::string(c.refusal),
                                                                 "Ann stops attacking", "Ann stops attacking"}))
                << c.what;
            EXPECT_EQ(ann->attackedCreature, 0u) << c.what;
        } else {
            EXPECT_TRUE(world.takeLog().empty()) << c.what;
        }
        // A monster attacking into the zone is refused without a word.
        if (c.targetInZone) {
            // The cat stands outside the zone and aims at the marked square. The log covers every
            // player in the world, so its being empty also shows that Ann is told nothing.
            Beast* cat = world.beast("cat", Position(102, 100, 7));
            world.takeLog();
            EXPECT_FALSE(world.game.checkAttackZones(cat, east)) << c.what;
            EXPECT_TRUE(world.takeLog().empty()) << c.what;
        }
    }
    // Without an attacker the answer is a refusal, the same false as for a zone.
    EXPECT_FALSE(CombatWorld().game.checkAttackZones(nullptr, here));
}

TEST_F(GameCombatTest, EachFightTypeReachesItsOwnDistanceAndBothFightersAreLockedEitherWay)
{
    struct Case {
        const char* what;
        int32_t fightType;
        Position target;
        bool wall;  // between the two
        bool hit;
    };
    // Melee reaches the eight neighbouring squares, diagonals included. Distance is not the same
    // both ways: 8 squares along x but only 5 along y, each limit tested with the first square
    // beyond it. The last target shares Ann's x and y and differs only in floor.
    const Case cases[] = {
        {"melee next to it", FIGHT_MELEE, {101, 101, 7}, false, true},
        {"melee two squares away", FIGHT_MELEE, {102, 100, 7}, false, false},
        {"distance 8 east", FIGHT_DISTANCE, {108, 100, 7}, false, true},
        {"distance 9 east", FIGHT_DISTANCE, {109, 100, 7}, false, false},
        {"distance 5 south", FIGHT_DISTANCE, {100, 105, 7}, false, true},
        {"distance 6 south", FIGHT_DISTANCE, {100, 106, 7}, false, false},
        {"distance behind a wall", FIGHT_DISTANCE, {104, 100, 7}, true, false},
        {"a wand as far as distance", FIGHT_MAGIC, {108, 100, 7}, false, true},
        {"melee on another floor", FIGHT_MELEE, {100, 100, 6}, false, false},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        if (c.wall) world.lay(testitems::WALL, Position(102, 100, 7));
        Fighter* ann = world.fighter("Ann", here);
        Fighter* bob = world.fighter("Bob", c.target);
        // A hit is recognised only by lost health, so Bob gets enough to survive the blow.
        bob->health = bob->healthMax = 500;
        // The fight type is handed in directly, so Ann needs no weapon for the distance and wand
        // cases.
        world.game.creatureMakeDamage(ann, bob, c.fightType);
        EXPECT_EQ(bob->health < 500, c.hit) << c.what;
        // The 60000 is the pzlocked setting. It is expected in every case, so both fighters are
        // locked even when the blow is out of reach or stopped by the wall.
        EXPECT_EQ(ann->inFightTicks, 60000) << c.what;
        EXPECT_EQ(bob->inFightTicks, 60000) << c.what;
        EXPECT_TRUE(ann->pzLocked) << c.what;
        EXPECT_FALSE(bob->pzLocked) << c.what;
    }

    // Only an attacker of a player is kept out of protection zones; a privileged one is not locked.
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    Fighter* root = world.fighter("Root", Position(99, 100, 7));
    root->access = 3;
    Beast* rat = world.beast("rat", east);
    world.game.creatureMakeDamage(ann, rat, FIGHT_MELEE);
    world.game.creatureMakeDamage(root, rat, FIGHT_MELEE);
    EXPECT_EQ(ann->inFightTicks, 60000);
    EXPECT_FALSE(ann->pzLocked);
    // Root stands two squares from the rat, beyond melee reach, but the table above shows that an
    // attack out of reach locks as well. The 0 therefore comes from the access, not from the
    // distance.
    EXPECT_EQ(root->inFightTicks, 0);
}

TEST_F(GameCombatTest, EverySpectatorSeesTheHitAndTheTargetIsToldWhatItLost)
{
    struct Case {
        const char* what;
        int32_t fightType;
        int32_t defense;     // 100 blocks every blow of 10
        int32_t shieldMana;  // a mana shield with that much mana, 0 none
        // Names are left out because Ann and Cid must see the same lines; the helper below puts
        // each name in front before comparing.
        std::vector<std::string> watcher;  // what Ann and Cid each see, with their name in front
        std::vector<std::string> target;   // what Bob sees
    };
    // Ann (100 100) strikes Bob (101 100) for 10, 5 after the players' half; Cid watches.
    const Case cases[] = {
        {"a blow", FIGHT_MELEE, 0, 0,
         {"number 5 in 180 at 101 100 7", "effect 0 at 101 100 7", "health Bob 95"},
         {"number 5 in 180 at 101 100 7", "effect 0 at 101 100 7", "health Bob 95",
          "text 20 You lose 5 hitpoints due to an attack by Ann."}},
        {"a miss puffs", FIGHT_MELEE, 100, 0, {"effect 2 at 101 100 7"}, {"effect 2 at 101 100 7"}},
        {"a mana shield takes it", FIGHT_MELEE, 0, 50,
         {"effect 1 at 101 100 7", "number 5 in 2 at 101 100 7", "health Bob 100"},
         {"effect 1 at 101 100 7", "number 5 in 2 at 101 100 7", "health Bob 100",
          "text 20 You lose 5 mana blocking an attack by Ann."}},
        {"a shot flies first", FIGHT_DISTANCE, 100, 0,
         {"shot 0 from 100 100 7 to 101 100 7", "effect 2 at 101 100 7"},
         {"shot 0 from 100 100 7 to 101 100 7", "effect 2 at 101 100 7"}},
    };
    const auto named = [](const std::string& name, const std::vector<std::string>& lines) {
        std::vector<std::string> result;
        for (const std::string& line : lines) result.push_back(name + " " + line);
        return result;
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        Fighter* bob = world.fighter("Bob", east);
        // Cid takes no part in the fight and stands off the line between the two, so his log shows
        // what a mere onlooker receives.
        world.fighter("Cid", Position(103, 103, 7));
        bob->health = bob->healthMax = 100;
        bob->blow.defense = c.defense;
        if (c.shieldMana) {
            bob->manaShieldTicks = 5000;
            bob->mana = c.shieldMana;
        }
        world.takeLog();
        world.game.creatureMakeDamage(ann, bob, c.fightType);
        // Each log is compared whole and in order after filtering. With health lost the number
        // comes before the effect, while with mana lost the effect comes first, and the health bar
        // is sent even though it still reads 100.
        EXPECT_EQ(shown(world.linesOf("Ann", "")), named("Ann", c.watcher)) << c.what;
        EXPECT_EQ(shown(world.linesOf("Cid", "")), named("Cid", c.watcher)) << c.what;
        EXPECT_EQ(shown(world.linesOf("Bob", "")), named("Bob", c.target)) << c.what;
    }
}

TEST_F(GameCombatTest, AKillShowsTheExperienceGainedAndTheDeadGetsNoHealthBar)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    ann->level = 10;  // far from the next level: no advance to tell
    ann->experience = uint64_t(Creature::getExpForLevel(10));
    Beast* rat = world.beast("rat", east);
    // Exactly one blow of 10, so the hit kills and the number shown equals the full blow.
    rat->health = 10;
    rat->lostExperience = 30;
    world.takeLog();
    world.game.creatureMakeDamage(ann, rat, FIGHT_MELEE);
    // The unfiltered lines are kept because the stats line checked further down is one that
    // shown() drops.
    const std::vector<std::string> annSaw = world.linesOf("Ann", "");
    // The experience number comes first and appears over Ann's own square; the damage and the
    // effect follow over the rat's. No line gives a health bar for the rat.
    EXPECT_EQ(shown(annSaw), (std::vector<std::string>{"Ann number 30 in 215 at 100 100 7",
                                                       "Ann number 10 in 180 at 101 100 7",
                                                       "Ann effect 0 at 101 100 7"}));
    EXPECT_NE(std::find(annSaw.begin(), annSaw.end(), "Ann stats"), annSaw.end());

    // A player killed is told so.
    CombatWorld second;
    Beast* queen = second.beast("Rat Queen", here);
    Fighter* bob = second.fighter("Bob", east);
    // Less than the blow takes, so the text must name the 4 hitpoints Bob still had. It also gives
    // the monster's name in lower case with an article.
    bob->health = 4;
    second.takeLog();
    second.game.creatureMakeDamage(queen, bob, FIGHT_MELEE);
    const std::vector<std::string> texts = second.linesOf("Bob", "text ");
    EXPECT_EQ(texts, (std::vector<std::string>{"Bob text 20 You lose 4 hitpoints due to an attack by a rat queen.",
                                               "Bob text 19 You are dead."}));
}

TEST_F(GameCombatTest, PlayerCombatMarksTheAttackerWithSkullsAndCountsUnjustifiedKills)
{
    struct Case {
        const char* what;
        bool killed;
        int32_t attackerSkull, targetSkull;
        // The kill being tested is added to this count before the limits are compared: 2 before
        // makes 3 and reaches redunjust, 5 before makes 6 and reaches banunjust.
        int32_t killsBefore;
        bool sameParty, privileged, bySummon;
        int32_t skull;           // the attacker's afterwards
        // The settings are in minutes: hittime 1 gives 60000, whitetime 15 gives 900000 and
        // redtime 300 gives 18000000. A 0 means the skull's time was not touched.
        int32_t skullTicks;      // ms
        int32_t inFightTicks;    // ms; -1 as it was
        int32_t kills;
        // marked is compared with the attacker's pzLocked, not with a skull: a hit on a player who
        // already has a skull gives none, yet still locks the attacker.
        bool banned, warned, marked;
    };
    const Case cases[] = {
        {"a hit on an unmarked player", false, 0, 0, 0, false, false, false, 3, 60000, 60000, 0, false, false, true},
        {"a hit while marked changes nothing", false, 3, 0, 0, false, false, false, 3, 0, -1, 0, false, false, true},
        {"a hit on a marked player gives no skull", false, 0, 3, 0, false, false, false, 0, 0, -1, 0, false, false, true},
        {"a summon's hit marks its master", false, 0, 0, 0, false, false, true, 3, 60000, 60000, 0, false, false, true},
        {"members of one party", false, 0, 0, 0, true, false, false, 0, 0, -1, 0, false, false, false},
        {"a privileged attacker", false, 0, 0, 0, false, true, false, 0, 0, -1, 0, false, false, false},
        {"an unjustified kill", true, 0, 0, 0, false, false, false, 3, 900000, 900000, 1, false, true, true},
        {"the third gives a red skull", true, 0, 0, 2, false, false, false, 4, 18000000, 900000, 3, false, true, true},
        {"the sixth bans and leaves the skull", true, 4, 0, 5, false, false, false, 4, 0, 900000, 6, true, true, true},
        {"a justified kill", true, 0, 3, 0, false, false, false, 0, 0, 900000, 0, false, false, true},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        Fighter* bob = world.fighter("Bob", east);
        ann->skull = c.attackerSkull;
        bob->skull = c.targetSkull;
        ann->skullKills = c.killsBefore;
        // An odd start value that none of the settings can produce, so a case with -1 proves that
        // the fight time was left alone and not merely set to 0.
        ann->inFightTicks = 7;
        if (c.sameParty) {
            // Both are entered under Ann's id, her own entry included, which puts them in one
            // party.
            world.game.parties.setParty(ann->getID(), ann->getID());
            world.game.parties.setParty(bob->getID(), ann->getID());
        }
        if (c.privileged) ann->access = 3;
        Creature* attacker = ann;
        Beast* wolf = nullptr;
        if (c.bySummon) {
            // The wolf does the attacking, but every check below reads Ann: the skull, the lock
            // and the fight time must land on the master.
            wolf = world.beast("wolf", Position(99, 100, 7));
            ann->addSummon(wolf);
            attacker = wolf;
        }
        world.takeLog();
        // The rule is called directly without a blow, so whether Bob died is decided by the flag
        // alone and his health plays no part.
        world.game.onPvP(attacker, bob, c.killed);
        EXPECT_EQ(ann->skull, c.skull) << c.what;
        EXPECT_EQ(ann->skullTicks, c.skullTicks) << c.what;
        EXPECT_EQ(ann->inFightTicks, c.inFightTicks < 0 ? 7 : c.inFightTicks) << c.what;
        EXPECT_EQ(ann->skullKills, c.kills) << c.what;
        EXPECT_EQ(ann->banned, c.banned) << c.what;
        EXPECT_EQ(ann->pzLocked, c.marked) << c.what;
        const std::vector<std::string> warnings = world.linesOf("Ann", "text 18");
        EXPECT_EQ(warnings, c.warned ? std::vector<std::string>{"Ann text 18 Warning! The murder of Bob was not justified!"}
                                     : std::vector<std::string>{})
            << c.what;
        // The tie is undone while both creatures still exist, before the world ends with this pass
        // of the loop.
        if (wolf) ann->removeSummon(wolf);
    }
}

TEST_F(GameCombatTest, TheAttackTickStrikesTheTargetAndNobodyMayAttackItself)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    Beast* rat = world.beast("rat", east);
    rat->health = 100;
    world.game.playerSetAttackedCreature(ann, rat->getID());
    ASSERT_NE(ann->attackEventId, 0u);
    // The tick is called by hand, so the test need not wait for the queued event. A monster takes
    // the full 10, without the halving between players, which leaves 90.
    world.game.checkCreatureAttacking(ann->getID());
    EXPECT_EQ(rat->health, 90);
    EXPECT_NE(ann->attackEventId, 0u);  // the next blow is queued

    // Oneself: refused without a word, only the client's attack stopped; a blow does nothing.
    world.takeLog();
    // Ann is still attacking the rat at this point. Choosing herself must also end that attack, so
    // both the target and the queued event are expected to be 0 afterwards.
    world.game.playerSetAttackedCreature(ann, ann->getID());
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"Ann stops attacking"}));
    EXPECT_EQ(ann->attackedCreature, 0u);
    EXPECT_EQ(ann->attackEventId, 0u);
    ann->health = 100;
    // Calling the blow directly goes past the choice of target, which shows that the blow itself
    // also refuses a creature striking itself.
    world.game.creatureMakeDamage(ann, ann, FIGHT_MELEE);
    EXPECT_EQ(ann->health, 100);
    EXPECT_TRUE(shown(world.takeLog()).empty());
}

namespace {

// A client that, when told a refusal, asks from another thread whether the game lock is free.
class LockProbe : public SightedRecordingProtocol {
public:
    LockProbe(std::vector<std::string>& log, Game& world, bool& freeWhenRefused)
        : SightedRecordingProtocol(log, "Ann"), probed(world), lockWasFree(freeWhenRefused)
    {
    }
    void sendTextMessage(uint8_t messageClass, const std::string& words) override
    {
        // The message is recorded first, so the test can still find the refusal in the log.
        SightedRecordingProtocol::sendTextMessage(messageClass, words);
        // The attempt needs a thread of its own, since a thread that already holds a lock cannot
        // learn from try_lock whether others could take it. Joining at once keeps the sender
        // waiting here, so the answer describes the moment of the message and is written before
        // the test reads it.
        std::thread([this] {
            lockWasFree = probed.gameLock.try_lock();
            // A lock won by the probe is given back straight away, or the game would block on it
            // later.
            if (lockWasFree) probed.gameLock.unlock();
        }).join();
    }

private:
    Game& probed;
    // Refers to a variable of the test, which reads the result there; every text sent overwrites
    // it.
    bool& lockWasFree;
};

}  // namespace

TEST(GameCombatConcurrency, TheZoneTestOfABlowRunsUnderTheGameLock)
{
    loadTestConfig("");
    CombatWorld world;
    world.tile(Position(100, 100, 7))->setProtectionZone();
    // Starts as the failing answer, so the test cannot pass unless the probe has really run.
    bool lockWasFree = true;
    // Ann is built by hand because the probe has to be the protocol she talks through.
    auto* ann = world.keep(new Player("Ann", std::make_unique<LockProbe>(world.log, world.game, lockWasFree)));
    ann->pos = Position(100, 100, 7);
    world.enter(ann);
    Beast* rat = world.beast("rat", Position(101, 100, 7));
    world.game.creatureMakeDamage(ann, rat, FIGHT_MELEE);
    // Makes sure the refusal was sent, and only once, before the probe's answer is used.
    ASSERT_EQ(world.linesOf("Ann", "text 23").size(), 1u);
    EXPECT_FALSE(lockWasFree);
}

TEST_F(GameCombatTest, AShotFliesWithItsAmmunitionUsesOnePieceHitOrMissAndTrainsBothSides)
{
    for (const bool hits : {true, false}) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        ann->setInventoryItem(Item::create(playeritems::CROSSBOW), SLOT_RIGHT, true);
        // Three bolts, so that using one leaves a stack of 2 that can be counted.
        ann->setInventoryItem(Item::create(playeritems::BOLT, 3), SLOT_AMMO, true);
        Fighter* bob = world.fighter("Bob", Position(104, 100, 7));
        bob->setInventoryItem(Item::create(testitems::SHIELD), SLOT_LEFT, true);
        // A defense of 100 blocks every blow of 10, which makes the second pass a certain miss.
        bob->blow.defense = hits ? 0 : 100;
        const uint32_t distTries = ann->skills[SKILL_DIST].tries;
        const uint32_t shieldTries = bob->skills[SKILL_SHIELD].tries;
        // The crossbow and bolts must make this a distance fight; if they did not, nothing below
        // would be testing a shot.
        ASSERT_EQ(ann->getFightType(), FIGHT_DISTANCE);
        world.takeLog();
        world.game.creatureMakeDamage(ann, bob, ann->getFightType());
        // The bolt's projectile, 4, from Ann to Bob for every spectator; then the hit or the puff.
        const std::vector<std::string> seen = shown(world.linesOf("Ann", ""));
        ASSERT_FALSE(seen.empty()) << hits;
        EXPECT_EQ(seen.front(), "Ann shot 4 from 100 100 7 to 104 100 7") << hits;
        // The hit shows 5, half of the blow of 10, because both are players.
        EXPECT_EQ(seen[1], hits ? "Ann number 5 in 180 at 104 100 7" : "Ann effect 2 at 104 100 7") << hits;
        EXPECT_EQ(ann->getInventoryItem(SLOT_AMMO)->getCountOrSubtype(), 2) << hits;
        // Each side gains exactly one try, whether the bolt hits or is blocked: Ann in distance
        // fighting, Bob in shielding.
        EXPECT_EQ(ann->skills[SKILL_DIST].tries, distTries + 1) << hits;
        EXPECT_EQ(bob->skills[SKILL_SHIELD].tries, shieldTries + 1) << hits;
    }
}
