// Players: the defaults of a new character, experience and levels, mana for magic levels, tries
// for skill levels with their cache, which hit trains which skill, ring bonuses, the progress
// percentages, the vocation and look text, and the return from death. Expected values are worked
// out from the formulas by hand (single-precision factors, truncation toward zero).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PlayerFixtures.h"

using namespace testitems;
using namespace playeritems;

namespace {

// Item types are loaded once for the whole suite, while the settings are loaded again before each
// test. A test may therefore call loadTestConfig with settings of its own without changing what
// the next one sees.
class PlayerStats : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadPlayerItemTypes(); }
    void SetUp() override { loadTestConfig(TEST_VOCATIONS); }

    // Puts a newly created item straight into a slot. The slot takes over the item's reference, so
    // callers have nothing to release. Rings are passed without a count and get 0.
    static void hold(Player& player, int32_t slot, uint16_t id, uint16_t count = 0)
    {
        player.setInventoryItem(Item::create(id, count), slot, true);
    }
};

// Picks the text messages out of the recorded calls and keeps their order, for tests in which
// other calls such as "stats" may stand between them.
std::vector<std::string> texts(const LoggedPlayer& player)
{
    std::vector<std::string> found;
    for (const std::string& line : player.calls) {
        // Searching backwards from position 0 can match only at the start of the line, so a call
        // that merely contains "text " further on is left out.
        if (line.rfind("text ", 0) == 0) found.push_back(line);
    }
    return found;
}

}  // namespace

TEST_F(PlayerStats, NewPlayerHasTheConstructionDefaults)
{
    const PlayerPtr player = makePlayer("Newcomer");
    EXPECT_EQ(player->getName(), "Newcomer");
    EXPECT_EQ(player->getLevel(), 1);
    EXPECT_EQ(player->getMagicLevel(), 20);
    // These 180 points are already enough for level 2, yet the character starts at level 1.
    // Nothing compares the two until addExp runs, so tests that need a clean start set the
    // experience themselves.
    EXPECT_EQ(player->getExperience(), 180u);
    EXPECT_EQ(player->capacity, 300.0);
    EXPECT_EQ(player->lookType, 128);
    EXPECT_EQ(player->getHealth(), 1000);
    EXPECT_EQ(player->healthMax, 1000);
    EXPECT_EQ(player->getMana(), 0);
    EXPECT_EQ(player->maxDepotItems, 1000);  // the setting's default
    EXPECT_EQ(player->getVocation(), 0);
    EXPECT_EQ(player->lastWorldLight, -1);
    EXPECT_TRUE(player->checkHouseRights);
    EXPECT_EQ(player->idRange(), PLAYER_ID_RANGE);
    for (const PlayerSkill& skill : player->skills) {
        EXPECT_EQ(skill.level, 1u);
        EXPECT_EQ(skill.tries, 0u);
    }
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) EXPECT_EQ(player->getInventoryItem(slot), nullptr);
    for (const std::string& name : player->vipNames) EXPECT_TRUE(name.empty());
}

// addExp adds the points first and then climbs one level at a time for as long as the total
// reaches the next threshold, adding the vocation's gains at each step. A knight going from level
// 1 to 3 gains twice 15 health, 5 mana and 25 capacity: 1030, 10 and 350. Reaching a threshold
// exactly is enough: 4176 + 2221 = 6397 gives level 9, and one point less does not. Even an
// addition of 0 makes the check.
TEST_F(PlayerStats, ExperienceRaisesEveryLevelItReachesWithTheVocationsGains)
{
    // Gains by vocation (defaults): health 5 5 5 10 15, mana 5 30 30 15 5, capacity 10 10 10 20 25.
    struct Case {
        const char* what;
        int32_t vocation;
        int32_t level;
        uint64_t experience;
        uint64_t points;
        int32_t wantLevel;
        int32_t wantHealth, wantMana;
        double wantCapacity;
        const char* message;  // nullptr: none
    };
    const Case cases[] = {
        {"two levels at once", 4, 1, 0, 200, 3, 1030, 10, 350.0, "You advanced from level 1 to level 3."},
        {"exactly the next level", 1, 8, 4176, 2221, 9, 1005, 30, 310.0, "You advanced from level 8 to level 9."},
        {"one short", 1, 8, 4176, 2220, 8, 1000, 0, 300.0, nullptr},
        {"nothing added, below the next", 2, 2, 100, 0, 2, 1000, 0, 300.0, nullptr},
        {"nothing added, the defaults", 0, 1, 180, 0, 2, 1005, 5, 310.0, "You advanced from level 1 to level 2."},
    };
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        player->vocation = c.vocation;
        player->level = c.level;
        player->experience = c.experience;
        player->addExp(c.points);
        EXPECT_EQ(player->getLevel(), c.wantLevel) << c.what;
        EXPECT_EQ(player->getExperience(), c.experience + c.points) << c.what;
        EXPECT_EQ(player->getHealth(), c.wantHealth) << c.what;
        // Current and maximum values rise by the same amount, so a level gained neither heals
        // earlier damage nor leaves the new points empty.
        EXPECT_EQ(player->healthMax, c.wantHealth) << c.what;
        EXPECT_EQ(player->getMana(), c.wantMana) << c.what;
        EXPECT_EQ(player->manaMax, c.wantMana) << c.what;
        EXPECT_EQ(player->capacity, c.wantCapacity) << c.what;
        if (c.message) {
            // However many levels are gained, there is one message naming the first and the last
            // level, followed by one sending of the stats.
            EXPECT_EQ(player->calls, (std::vector<std::string>{std::string("text 19 ") + c.message, "stats"})) << c.what;
            // Speed depends on the level, so it has to be brought up to date in the same call.
            EXPECT_EQ(player->speed, player->calcBaseSpeed()) << c.what;
        } else {
            EXPECT_TRUE(player->calls.empty()) << c.what;
        }
    }
}

TEST_F(PlayerStats, ExperienceBeyondAnyLevelStopsAtTheHighestLevel)
{
    const PlayerPtr player = makePlayer();
    // The default 180 has to go first: added to the largest 64-bit value it would wrap round to
    // 179 and the test would never get near the top level.
    player->experience = 0;
    player->addExp(std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(player->getLevel(), MAX_PLAYER_LEVEL);
    // Vocation 0 gains 5 health a level, so this also shows that the gains were given exactly once
    // for each level from 2 up to the highest.
    EXPECT_EQ(player->healthMax, 1000 + 5 * (MAX_PLAYER_LEVEL - 1));
    // The experience still lies above every threshold here, so the climb has to stop at the level
    // limit itself and not at a comparison of experience.
    player->addExp(0);
    EXPECT_EQ(player->getLevel(), MAX_PLAYER_LEVEL);
}

// The level percent is the share of the way from this level's threshold to the next, truncated:
// (5286 - 4176) * 100 / 2221 is 49.97 and gives 49. It is not held to 100: a new character's 180
// points lie beyond level 2 while its level is still 1, which gives 182.
TEST_F(PlayerStats, ProgressPercentsAreRecomputedWhenStatsAreSent)
{
    struct Case {
        int32_t level;
        uint64_t experience;
        uint8_t expected;
    };
    // Level 8 needs 4176, level 9 needs 6397: 2221 between them.
    const Case cases[] = {{8, 4176, 0}, {8, 5286, 49}, {8, 6396, 99}, {1, 180, 182}};
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        player->level = c.level;
        player->experience = c.experience;
        player->sendStats();
        EXPECT_EQ(player->levelPercent, c.expected) << c.experience;
        EXPECT_EQ(player->sentExperience, c.experience);
        EXPECT_EQ(player->calls, std::vector<std::string>{"stats"});
    }

    const PlayerPtr player = makePlayer();
    player->vocation = 1;
    player->magLevel = 2;
    player->manaSpent = 240;  // of the 480 magic level 3 needs
    player->sendStats();
    EXPECT_EQ(player->magLevelPercent, 50);
    // A value that no calculation would give here, planted to show whether the next sendStats
    // computes the percent again.
    player->magLevelPercent = 7;
    player->sendStats();  // nothing changed since: not recomputed
    EXPECT_EQ(player->magLevelPercent, 7);
    EXPECT_EQ(player->getPlayerInfo(6), 7);
}

// The product is cut to a whole number before the rounding, and a remainder of 10 or more goes up
// to the next multiple of 20. For magic level 4 of vocation 2, 400 * 1.1^3 = 532.4 becomes 532,
// whose remainder of 12 takes it to 540; 484 has a remainder of 4 and falls to 480. Magic level 0
// uses the exponent -1, a division by the factor.
TEST_F(PlayerStats, ManaForAMagicLevelGrowsByTheVocationsFactorInStepsOfTwenty)
{
    // 400 times the factor (1.0 1.1 1.1 1.4 3.0) to the power level - 1, to the nearest 20.
    struct Case {
        int32_t magicLevel, vocation;
        uint32_t expected;
    };
    const Case cases[] = {
        {1, 0, 400}, {1, 1, 400}, {1, 4, 400}, {50, 0, 400},
        {2, 1, 440}, {3, 1, 480},   // 484 down
        {4, 2, 540},                // 532.4 up
        {2, 3, 560},                // 559.99 up
        {3, 3, 780}, {4, 3, 1100},
        {11, 3, 11580},             // 11570: a remainder of exactly 10 goes up
        {2, 4, 1200}, {4, 4, 10800},
        {0, 4, 140},                // a third of 400
        {3, 9, 400},                // a vocation outside the table counts as none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Player::getReqMana(c.magicLevel, c.vocation), c.expected) << c.magicLevel << "/" << c.vocation;
    }
}

// Unlike addExp, addManaSpent does not loop. Of the 920 mana, 440 pay for magic level 2 and the
// other 480 are kept, although they are exactly what level 3 costs. The level follows with the
// next positive amount: 481 - 480 leaves 1.
TEST_F(PlayerStats, SpentManaRaisesAtMostOneMagicLevelPerCall)
{
    const PlayerPtr player = makePlayer();
    player->vocation = 1;
    player->magLevel = 1;
    player->manaSpent = 0;
    player->addManaSpent(920);  // level 2 needs 440, level 3 another 480
    EXPECT_EQ(player->getMagicLevel(), 2);
    EXPECT_EQ(player->manaSpent, 480);
    EXPECT_EQ(texts(*player), std::vector<std::string>{"text 19 You advanced from magic level 1 to magic level 2."});
    // The mana still missing can thus be 0 between two calls without the level having been raised.
    EXPECT_EQ(player->getManaForNextMagicLevel(), 0);
    player->addManaSpent(1);
    EXPECT_EQ(player->getMagicLevel(), 3);
    EXPECT_EQ(player->manaSpent, 1);
    player->calls.clear();
    // An amount of 0 ends the call before any level check or message, where addExp(0) can still
    // raise a level.
    player->addManaSpent(0);
    EXPECT_TRUE(player->calls.empty());

    // The multiplier is picked by vocation, so 500 mana count as 1000. That is more than the 440
    // of magic level 2, but with an access equal to "accessprotect" the mana is only added up: no
    // level, no message and no stats.
    loadTestConfig("manamul = {1, 2, 1, 1, 1}\naccessprotect = 3\n");
    const PlayerPtr privileged = makePlayer();
    privileged->vocation = 1;
    privileged->magLevel = 1;
    privileged->access = 3;
    privileged->addManaSpent(500);
    EXPECT_EQ(privileged->manaSpent, 1000);
    EXPECT_EQ(privileged->getMagicLevel(), 1);
    EXPECT_TRUE(privileged->calls.empty());
}

// The tries are the skill's base times the vocation's factor to the power level - 11, cut to a
// whole number. Level 11 costs the plain base and lower levels a fraction of it. Sword level 20
// for vocation 4 is 50 * 1.1^9 = 117.9, so 117. A skill number outside the table answers 0.
TEST_F(PlayerStats, TriesForASkillLevelGrowByTheSkillsFactorFromLevelEleven)
{
    struct Case {
        int32_t skill, level, vocation;
        uint32_t expected;
    };
    const Case cases[] = {
        {SKILL_FIST, 11, 0, 50},
        {SKILL_FIST, 12, 0, 75},
        {SKILL_FISH, 12, 0, 22},
        {SKILL_SWORD, 20, 4, 117},      // 1.1^9 * 50
        {SKILL_DIST, 15, 3, 43},        // 1.1^4 * 30
        {SKILL_DIST, 12, 4, 41},        // 1.4f * 30 lies just below 42
        {SKILL_SHIELD, 10, 0, 66},      // 100 / 1.5
        {SKILL_CLUB, 30, 1, 26214400},  // 2^19 * 50
        {SKILL_AXE, 14, 2, 291},        // 1.8^3 * 50
        {SKILL_FIST, 13, 3, 72},
        {7, 12, 0, 0},                  // no such skill
    };
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        EXPECT_EQ(player->getReqSkillTries(c.skill, c.level, c.vocation), c.expected)
            << c.skill << "/" << c.level << "/" << c.vocation;
    }
}

// Each skill has two cache entries, and an entry answers only if both its level and its vocation
// match. On a miss the entry with the lower level is overwritten.
TEST_F(PlayerStats, TriesAreRememberedForTwoLevelsOfEachSkill)
{
    const PlayerPtr player = makePlayer();
    // 999 is deliberately wrong: the formula gives 75, so the answer shows whether the cache or
    // the calculation was used.
    player->triesCache[SKILL_FIST][0] = CachedSkillTries{999, 12, 0};
    EXPECT_EQ(player->getReqSkillTries(SKILL_FIST, 12, 0), 999u);  // answered from the cache
    EXPECT_EQ(player->getReqSkillTries(SKILL_FIST, 12, 1), 75u);   // another vocation is computed

    const PlayerPtr fresh = makePlayer();
    fresh->getReqSkillTries(SKILL_CLUB, 12, 0);
    fresh->getReqSkillTries(SKILL_CLUB, 13, 0);
    // Asking again makes level 12 the entry used last, yet it is the one that goes when 14
    // arrives. The choice of the entry to replace goes by level, not by recent use.
    fresh->getReqSkillTries(SKILL_CLUB, 12, 0);
    fresh->getReqSkillTries(SKILL_CLUB, 14, 0);  // replaces the entry with the lower level, 12
    const auto& cache = fresh->triesCache[SKILL_CLUB];
    EXPECT_EQ(cache[0].level, 14);
    EXPECT_EQ(cache[0].tries, 400u);  // 2^3 * 50
    EXPECT_EQ(cache[1].level, 13);
    EXPECT_EQ(cache[1].tries, 200u);
}

// One call raises a skill by one level at most and then sets the tries to 0. Here 20 + 1000 tries
// meet a need of 50, and the 970 left over are lost, whereas addManaSpent keeps its surplus.
TEST_F(PlayerStats, TrainingRaisesOneSkillLevelAndDropsTheSurplusTries)
{
    const PlayerPtr player = makePlayer();
    player->skills[SKILL_FIST].level = 10;  // level 11 needs 50
    player->addSkillTryInternal(20, SKILL_FIST);
    EXPECT_EQ(player->skills[SKILL_FIST].tries, 20u);
    // 20 of 50 tries make 40 percent. The skills are sent only when this whole number or the level
    // changes, which keeps small gains from being sent one by one.
    EXPECT_EQ(player->skills[SKILL_FIST].percent, 40u);
    EXPECT_EQ(player->calls, std::vector<std::string>{"skills"});
    player->addSkillTryInternal(0, SKILL_FIST);  // the percent stays: nothing sent
    EXPECT_EQ(player->calls.size(), 1u);
    player->addSkillTryInternal(1000, SKILL_FIST);
    EXPECT_EQ(player->skills[SKILL_FIST].level, 11u);
    EXPECT_EQ(player->skills[SKILL_FIST].tries, 0u);
    EXPECT_EQ(player->skills[SKILL_FIST].percent, 0u);
    EXPECT_EQ(player->calls,
              (std::vector<std::string>{"skills", "text 19 You advanced in fist fighting.", "skills"}));
    // Seven skills are numbered from 0, so 7 and -1 lie just outside the array on either side and
    // must be turned away before it is indexed.
    player->addSkillTryInternal(1000, 7);
    player->addSkillTryInternal(1000, -1);
    EXPECT_EQ(player->calls.size(), 3u);
}

// The hands are searched right before left. A shield is passed over, a wand ends the search with
// nothing trained, and a bow counts only with ammunition that fits it. When no weapon is found the
// hit trains fist fighting. The two multipliers differ so that 5 tries show which one was used: 5
// * 2 = 10 for melee and fists, 5 * 3 = 15 for distance.
TEST_F(PlayerStats, WeaponInHandDecidesWhichSkillAHitTrains)
{
    loadTestConfig("weaponmul = {2, 2, 2, 2, 2}\ndistmul = {3, 3, 3, 3, 3}\n");
    struct Case {
        const char* what;
        uint16_t right, left, ammo;  // 0: empty
        int32_t skill;               // -1: nothing trained
        uint32_t tries;
    };
    const Case cases[] = {
        {"bare hands", 0, 0, 0, SKILL_FIST, 10},
        {"sword", SWORD, 0, 0, SKILL_SWORD, 10},
        {"club in the left hand", 0, CLUB, 0, SKILL_CLUB, 10},
        {"axe", AXE, 0, 0, SKILL_AXE, 10},
        {"shield, then sword", SHIELD, SWORD, 0, SKILL_SWORD, 10},
        {"shield alone", SHIELD, 0, 0, SKILL_FIST, 10},
        {"wand, then sword", WAND, SWORD, 0, -1, 0},
        {"bow with arrows", BOW, 0, ARROW, SKILL_DIST, 15},
        {"bow without arrows", BOW, 0, 0, SKILL_FIST, 10},
        {"bow with bolts", BOW, 0, BOLT, SKILL_FIST, 10},
        {"spear", SPEAR, 0, 0, SKILL_DIST, 15},
        {"arrows in a hand", ARROW, 0, 0, SKILL_FIST, 10},
    };
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        // At the starting level 1 the next level costs only a small fraction of the base tries, so
        // the hit could raise the skill and reset to 0 the very tries this test reads.
        for (PlayerSkill& skill : player->skills) skill.level = 10;  // far from the next level
        if (c.right) hold(*player, SLOT_RIGHT, c.right, 1);
        if (c.left) hold(*player, SLOT_LEFT, c.left, 1);
        if (c.ammo) hold(*player, SLOT_AMMO, c.ammo, 10);
        player->addSkillTry(5);
        // Every skill is looked at, so a hit that also trained a second skill would fail the test.
        for (int32_t skill = 0; skill < SKILL_COUNT; ++skill) {
            EXPECT_EQ(player->skills[size_t(skill)].tries, skill == c.skill ? c.tries : 0u) << c.what << " " << skill;
        }
    }
}

// Either hand will do for the shield, and a sword in the hand gives nothing. The tries are
// multiplied by "shieldmul": 3 * 4 = 12.
TEST_F(PlayerStats, ShieldingTrainsOnlyWithAShieldInAHand)
{
    loadTestConfig("shieldmul = {4, 4, 4, 4, 4}\n");
    const PlayerPtr without = makePlayer();
    without->skills[SKILL_SHIELD].level = 10;
    hold(*without, SLOT_RIGHT, SWORD, 1);
    without->addSkillShieldTry(3);
    EXPECT_EQ(without->skills[SKILL_SHIELD].tries, 0u);
    const PlayerPtr with = makePlayer();
    with->skills[SKILL_SHIELD].level = 10;
    hold(*with, SLOT_LEFT, SHIELD, 1);
    with->addSkillShieldTry(3);
    EXPECT_EQ(with->skills[SKILL_SHIELD].tries, 12u);
}

// The bonus is added when the level is read and is never written into the stored skill. A fist
// ring on level 12 reads as 18, while tries and percent keep describing the trained level. A ring
// of no skill adds 0.
TEST_F(PlayerStats, WornRingsRaiseTheSkillLevelButNotItsTriesOrPercent)
{
    struct Case {
        uint16_t ring;
        int32_t skill;
        uint32_t bonus;
    };
    const Case cases[] = {{FIST_RING, SKILL_FIST, 6}, {SWORD_RING, SKILL_SWORD, 4}, {AXE_RING, SKILL_AXE, 4},
                          {CLUB_RING, SKILL_CLUB, 4}, {RING, SKILL_FIST, 0}};
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        for (PlayerSkill& skill : player->skills) skill = PlayerSkill{12, 7, 30};
        hold(*player, SLOT_RING, c.ring);
        for (int32_t skill = 0; skill < SKILL_COUNT; ++skill) {
            EXPECT_EQ(player->getSkill(skill, SKILL_PART_LEVEL), 12u + (skill == c.skill ? c.bonus : 0)) << c.ring;
            EXPECT_EQ(player->getSkill(skill, SKILL_PART_TRIES), 7u);
            EXPECT_EQ(player->getSkill(skill, SKILL_PART_PERCENT), 30u);
        }
        // Both an unknown skill and an unknown part of a known skill read as 0, not as an error.
        EXPECT_EQ(player->getSkill(7, SKILL_PART_LEVEL), 0u);
        EXPECT_EQ(player->getSkill(SKILL_FIST, 3), 0u);
    }
    const char* const names[] = {"fist fighting", "club fighting", "sword fighting", "axe fighting",
                                 "distance fighting", "shielding", "fishing", "unknown"};
    for (uint32_t skill = 0; skill < 8; ++skill) EXPECT_EQ(Player::getSkillName(skill), names[skill]);
}

// All cases run on the same player, so their order matters: 0 and 5 are refused while it has no
// vocation, 3 is accepted, and only then can 2 be refused as a second one. A refusal prints its
// reason and leaves the vocation as it was.
TEST_F(PlayerStats, VocationIsGivenOnceAndOnlyOneOfTheFour)
{
    const PlayerPtr player = makePlayer();
    struct Case {
        int32_t vocation;
        int32_t expected;
        const char* console;
    };
    const Case cases[] = {
        {0, 0, "Player: setVocation: invalid vocation!\n"},
        {5, 0, "Player: setVocation: invalid vocation!\n"},
        {3, 3, ""},
        {2, 3, "Player: setVocation: already has vocation!\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        player->setVocation(c.vocation);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.vocation;
        EXPECT_EQ(player->getVocation(), c.expected);
    }
}

// Looking at oneself leaves out name and level and changes "He is" to "You are". Sex 0 gives "She"
// and any other number "He", as the 7 shows. Guild status 0 and 1 add no guild text; from 2 on the
// rank is named, or "a member" if it is empty, with the nick in brackets when there is one.
TEST_F(PlayerStats, LookTextTellsLevelVocationAndGuild)
{
    struct Case {
        bool self;
        int32_t sex, vocation;
        bool promoted;
        int32_t guildStatus;
        const char *rank, *nick;
        const char* expected;
    };
    const Case cases[] = {
        {false, 1, 0, false, 0, "", "", "Hero (Level 8)."},
        {true, 1, 0, false, 0, "", "", "yourself."},
        {false, 0, 2, false, 0, "", "", "Hero (Level 8). She is a druid."},
        {false, 7, 4, false, 0, "", "", "Hero (Level 8). He is a knight."},
        {true, 1, 1, false, 0, "", "", "yourself. You are a sorcerer."},
        {false, 1, 3, true, 0, "", "", "Hero (Level 8). He is a royal paladin."},
        {false, 0, 0, false, 2, "Leader", "", "Hero (Level 8). She is Leader of Knights."},
        {false, 1, 0, false, 2, "", "Boss", "Hero (Level 8). He is a member of Knights (Boss)."},
        {true, 1, 4, false, 3, "Vice", "Hi", "yourself. You are a knight. You are Vice of Knights (Hi)."},
        {false, 1, 0, false, 1, "Leader", "", "Hero (Level 8)."},  // invited only
    };
    // The promoted title needs premium as well as the promotion, so this setting is what makes
    // "royal paladin" appear. The vocations are loaded again with it because a new configuration
    // replaces the one from SetUp.
    loadTestConfig(std::string(TEST_VOCATIONS) + "freepremmy = \"yes\"\n");
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer("Hero");
        player->level = 8;
        player->sex = c.sex;
        player->vocation = c.vocation;
        player->promoted = c.promoted;
        player->setGuildInfo(c.guildStatus, 5, "Knights", c.rank, c.nick);
        EXPECT_EQ(player->getDescription(c.self), c.expected);
        // The guild is stored as given even for status 0 or 1; only the look text depends on the
        // status.
        EXPECT_EQ(player->getGuildId(), 5);
        EXPECT_EQ(player->getGuildName(), "Knights");
    }
}

// A promotion is remembered without premium but takes effect only while premium lasts, so the same
// player becomes promoted as soon as premiumTicks is above 0.
TEST_F(PlayerStats, PremiumPromotionAndTheNumericView)
{
    const PlayerPtr player = makePlayer();
    EXPECT_FALSE(player->isPremium());  // "freepremmy" is off by default
    player->setPromoted();
    EXPECT_FALSE(player->isPromotionActive());
    player->premiumTicks = 1;
    EXPECT_TRUE(player->isPremium());
    EXPECT_TRUE(player->isPromotionActive());
    EXPECT_TRUE(player->hasNoVocation());
    player->access = 3;
    // Vocation 0 alone does not decide this: a player with access 3 is not counted as lacking a
    // vocation, and can be neither attacked nor pushed.
    EXPECT_FALSE(player->hasNoVocation());
    EXPECT_FALSE(player->isAttackable());
    EXPECT_FALSE(player->isPushable());
    player->access = 0;
    EXPECT_TRUE(player->isPushable());  // never stepped

    player->level = 8;
    player->experience = 5000;
    player->health = 70;
    player->healthMax = 150;
    player->mana = 20;
    player->manaMax = 40;
    player->magLevel = 3;
    player->levelPercent = 37;
    player->magLevelPercent = 12;
    // The position in this list is the code asked for. Codes 6 and 8 both give the magic level
    // percent, and the values are handed out as stored, without a new calculation.
    const int32_t expected[] = {8, 37, 70, 150, 20, 40, 12, 3, 12, 100, 0};
    for (uint32_t code = 0; code < 11; ++code) EXPECT_EQ(player->getPlayerInfo(code), expected[code]) << code;
    EXPECT_EQ(player->getExpForNextLevel(), 6397 - 5000);
    player->manaSpent = 100;
    EXPECT_EQ(player->getManaForNextMagicLevel(), 300);  // magic level 4 of vocation 0 needs 400
}

TEST_F(PlayerStats, StorageValuesAndLearnedSpells)
{
    const PlayerPtr player = makePlayer();
    int32_t value = 5;
    EXPECT_FALSE(player->getStorageValue(100, value));
    // A missing key does more than answer false: it also overwrites the caller's variable, here
    // the 5, with 0.
    EXPECT_EQ(value, 0);
    player->addStorageValue(100, -3);
    player->addStorageValue(7, 1);
    player->addStorageValue(100, 42);
    EXPECT_TRUE(player->getStorageValue(100, value));
    EXPECT_EQ(value, 42);
    std::vector<uint32_t> keys;
    for (auto it = player->getStorageBegin(); it != player->getStorageEnd(); ++it) keys.push_back(it->first);
    // The keys come out in ascending order, not in the order they were added, and the second value
    // for 100 replaced the first without making another entry.
    EXPECT_EQ(keys, (std::vector<uint32_t>{7, 100}));

    player->learnSpell("exura");
    player->learnSpell("exura");
    EXPECT_TRUE(player->knowsSpell("exura"));
    EXPECT_FALSE(player->knowsSpell("Exura"));
    // Learning a spell twice stores it twice, so the size of this list is not the number of
    // different spells.
    EXPECT_EQ(player->learnedSpells.size(), 2u);
}

// The experience is reduced first, and the level then falls while the rest lies below its
// threshold: 9300 - 651 = 8649 is under the 9230 of level 10 but above the 6397 of level 9. Each
// level lost takes back the vocation's gains, so maximum health goes from 200 to 185. Health is
// filled to the new maximum; mana is only held down to it.
TEST_F(PlayerStats, DeadPlayerComesBackAtItsTempleLessTheExperienceOfItsDeath)
{
    const PlayerPtr player = makePlayer();
    player->vocation = 4;  // loses 15 health, 5 mana and 25 capacity a level
    player->level = 10;
    player->experience = 9300;  // level 10 needs 9230
    player->healthMax = 200;
    player->manaMax = 3;
    player->mana = 1;
    player->capacity = 400.0;
    player->masterPos = Position(50, 60, 7);
    player->pos = Position(70, 80, 7);
    EXPECT_EQ(player->getLostExperience(), 651);  // 7 percent

    player->health = 120;
    // Health above 0 makes revive return at once, so calling it on a living player costs no
    // experience and does not move it.
    player->revive();  // alive: nothing
    EXPECT_EQ(player->getExperience(), 9300u);
    EXPECT_EQ(player->pos, Position(70, 80, 7));

    player->health = 0;
    player->revive();
    EXPECT_EQ(player->getExperience(), 8649u);
    EXPECT_EQ(player->getLevel(), 9);
    EXPECT_EQ(player->healthMax, 185);
    EXPECT_EQ(player->getHealth(), 185);
    EXPECT_EQ(player->manaMax, 0);  // not below 0
    EXPECT_EQ(player->getMana(), 0);
    EXPECT_EQ(player->capacity, 375.0);
    EXPECT_EQ(player->pos, Position(50, 60, 7));

    const PlayerPtr kept = makePlayer();
    kept->level = 10;
    // The 93000 points left would be enough for a higher level, but revive only takes levels away
    // and never gives one.
    kept->experience = 100000;  // loses 7000 and stays above level 10
    kept->mana = 7;
    kept->manaMax = 9;
    // Health below 0 counts as dead just like 0.
    kept->health = -5;
    kept->revive();
    EXPECT_EQ(kept->getExperience(), 93000u);
    EXPECT_EQ(kept->getLevel(), 10);
    EXPECT_EQ(kept->getMana(), 7);
}

// 150 percent of 9300 would be 13950. The loss is held to the 9300 there are, because unsigned
// experience would otherwise wrap round to an enormous number.
TEST_F(PlayerStats, DeathPenaltyAboveAllExperienceTakesAllAndNoMore)
{
    loadTestConfig("diepercent = {150, 7, 7, 7, 100}\n");
    const PlayerPtr player = makePlayer();
    player->level = 10;
    player->experience = 9300;
    player->health = 0;
    player->revive();
    EXPECT_EQ(player->getExperience(), 0u);
    EXPECT_EQ(player->getLevel(), 1);
    player->addExp(0);  // an experience that wrapped round would climb without end here
    EXPECT_EQ(player->getLevel(), 1);
}
