// Special weapons in a test world: a wand or rod shooting at its range for its mana, refused
// without mana, out of range, on another floor, behind a wall (costing nothing) and in the wrong
// hands; the attack tick firing it; a burst arrow's explosion over nine squares within a distance
// weapon's reach; the burning, poisoning and shocking weapons' conditions firing on the think
// tick with the status icons shown; and a monster's casterless magic on its own square.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CombatFixtures.h"

using namespace combatitems;

namespace {

constexpr int32_t SORCERER = 1;
constexpr int32_t DRUID = 2;
constexpr int32_t KNIGHT = 4;
// Far above the largest single loss expected here (358), so a target at this health survives the
// hit and HEALTHY minus its health is exactly the damage done.
constexpr int32_t HEALTHY = 1000;

// The shots, numbers and effects of a log.
std::vector<std::string> graphics(const std::vector<std::string>& log)
{
    // The order of the log is kept, so callers can compare the sequence of shot, effect and number
    // and not just their presence.
    std::vector<std::string> kept;
    for (const std::string& line : log)
        for (const char* kind : {" shot ", " number ", " effect "})
            if (line.find(kind) != std::string::npos) {
                kept.push_back(line);
                // A line is kept once even if it holds more than one of the kinds.
                break;
            }
    return kept;
}

class GameWeaponsTest : public ::testing::Test {
protected:
    // Each test starts from the same configuration, and TearDown loads an empty one so that the
    // settings of a table row do not reach the tests that follow.
    void SetUp() override { loadTestConfig("pzlocked = 0\n"); }
    void TearDown() override { loadTestConfig(""); }

    const Position here{100, 100, 7};
};

}  // namespace

// Every row calls useWand directly, without the attack tick, so no weapon blow mixes into the
// damage. A row that shoots must show payment, damage and graphics together; a refused row must
// show none of them.
TEST_F(GameWeaponsTest, AWandShootsWithinItsRangeForItsManaAndOnlyAShotThatFliesIsPaid)
{
    struct Case {
        const char* what;
        const char* config;
        uint16_t weapon;
        int32_t vocation, level, mana;
        Position target;
        bool wallBetween;
        bool shoots;
        int32_t manaLeft;
    };
    // The wand costs 2 by default, so 30 mana becomes 28, and its range of 4 is counted on each
    // axis alone: 4 east and 4 south is still in reach, 5 on either axis is not. In a configured
    // list the first entry belongs to this wand, so a cost of 7 leaves 23. A cost of 0 means no
    // shot at all, not a free one.
    const Case cases[] = {
        {"4 east and 4 south, at the wand's range", "", playeritems::WAND, SORCERER, 7, 30, {104, 104, 7}, false, true, 28},
        {"5 east, past it", "", playeritems::WAND, SORCERER, 7, 30, {105, 100, 7}, false, false, 30},
        {"5 south, past it", "", playeritems::WAND, SORCERER, 7, 30, {100, 105, 7}, false, false, 30},
        {"on another floor", "", playeritems::WAND, SORCERER, 7, 30, {100, 100, 6}, false, false, 30},
        {"the last 2 mana", "", playeritems::WAND, SORCERER, 7, 2, {101, 100, 7}, false, true, 0},
        {"1 mana, less than the cost", "", playeritems::WAND, SORCERER, 7, 1, {101, 100, 7}, false, false, 1},
        {"a cost set to 0", "wandmana = {0, 3, 5, 8, 13}\n", playeritems::WAND, SORCERER, 7, 30, {101, 100, 7}, false,
         false, 30},
        {"a cost and range of the configuration", "wandmana = {7, 3, 5, 8, 13}\nwandrange = {1, 3, 2, 1, 3}\n",
         playeritems::WAND, SORCERER, 7, 30, {101, 101, 7}, false, true, 23},
        {"the configured range, passed", "wandrange = {1, 3, 2, 1, 3}\n", playeritems::WAND, SORCERER, 7, 30,
         {102, 100, 7}, false, false, 30},
        {"level 6, not above the wand's", "", playeritems::WAND, SORCERER, 6, 30, {101, 100, 7}, false, false, 30},
        {"in a knight's hand", "", playeritems::WAND, KNIGHT, 30, 30, {101, 100, 7}, false, false, 30},
        {"a rod in a druid's hand", "rodmana = {4, 3, 5, 8, 13}\n", VENOM_ROD, DRUID, 7, 30, {103, 100, 7}, false, true,
         26},
        {"a rod in a sorcerer's hand", "", VENOM_ROD, SORCERER, 7, 30, {101, 100, 7}, false, false, 30},
        {"behind a wall: the throw is refused and costs nothing", "", playeritems::WAND, SORCERER, 7, 30,
         {102, 100, 7}, true, false, 30},
    };
    for (const Case& c : cases) {
        // The row's settings come after the fixture's own line and are loaded before the world is
        // built and the wand is used.
        loadTestConfig(std::string("pzlocked = 0\n") + c.config);
        CombatWorld world;
        if (c.wallBetween) world.lay(testitems::WALL, Position(101, 100, 7));
        Fighter* ann = world.fighter("Ann", here);
        ann->vocation = c.vocation;
        ann->level = c.level;
        // Mana is set exactly, because the rows with 2 and 1 mana test the border: 2 pays the cost
        // and leaves 0, 1 is too little and stays.
        ann->mana = ann->manaMax = c.mana;
        ann->setInventoryItem(Item::create(c.weapon), SLOT_RIGHT, true);
        Beast* rat = world.beast("rat", c.target);
        rat->health = rat->healthMax = HEALTHY;
        world.takeLog();

        world.game.useWand(ann, rat, c.weapon);
        EXPECT_EQ(ann->mana, c.manaLeft) << c.what;
        // The mana spent is counted apart from the mana left, so a refused shot must not enter
        // that count either.
        EXPECT_EQ(ann->manaSpent > 0, c.shoots) << c.what;
        const int32_t lost = HEALTHY - rat->health;
        const std::vector<std::string> seen = graphics(world.linesOf("Ann", ""));
        if (!c.shoots) {
            EXPECT_EQ(lost, 0) << c.what;
            EXPECT_TRUE(seen.empty()) << c.what;
            continue;
        }
        // The wand: an energy shot of 18 to 38; the rod: poison of 20 to 358.
        const bool wand = c.weapon == playeritems::WAND;
        EXPECT_GE(lost, wand ? 18 : 20) << c.what;
        EXPECT_LE(lost, wand ? 38 : 358) << c.what;
        const std::string at = std::to_string(c.target.x) + " " + std::to_string(c.target.y) + " 7";
        // Projectile, hit effect and number must come in this order, and the number must equal the
        // health really lost. A wand hit of 25 on the first row's rat gives "Ann number 25 in 71
        // at 104 104 7".
        const std::vector<std::string> expected = {
            "Ann shot " + std::string(wand ? "4" : "14") + " from 100 100 7 to " + at,
            "Ann effect " + std::string(wand ? "11" : "8") + " at " + at,
            "Ann number " + std::to_string(lost) + " in " + (wand ? "71" : "96") + " at " + at,
        };
        EXPECT_EQ(seen, expected) << c.what;
    }
    // The wall's refusal is told.
    CombatWorld world;
    // The configuration is still the one of the last row, which adds nothing of its own, so the
    // default cost and range hold: the rat two squares away is in range and only the wall stands
    // in the way.
    world.lay(testitems::WALL, Position(101, 100, 7));
    Fighter* ann = world.fighter("Ann", here);
    ann->vocation = SORCERER;
    ann->level = 7;
    ann->mana = 30;
    Beast* rat = world.beast("rat", Position(102, 100, 7));
    world.takeLog();
    world.game.useWand(ann, rat, playeritems::WAND);
    EXPECT_EQ(world.linesOf("Ann", "cancel"), std::vector<std::string>{"Ann cancel You cannot throw there."});
}

// One world serves three ticks in a row, with mana and health set anew between them, so the order
// of the steps matters. The rat's 1000 health carries it through the first two.
TEST_F(GameWeaponsTest, TheAttackTickShootsTheWandBeforeTheWandsOwnBlowAndNoBlowFollowsAKill)
{
    CombatWorld world;
    Fighter* ann = world.fighter("Ann", here);
    ann->vocation = SORCERER;
    ann->level = 7;
    ann->mana = 5;
    ann->setInventoryItem(Item::create(playeritems::WAND), SLOT_RIGHT, true);
    Beast* rat = world.beast("rat", Position(103, 100, 7));
    rat->health = rat->healthMax = HEALTHY;
    world.game.playerSetAttackedCreature(ann, rat->getID());
    world.takeLog();
    world.game.checkCreatureAttacking(ann->getID());
    // The wand's magic (projectile 4), then the blow of a magic weapon with the wand's own
    // projectile (5); both strike.
    std::vector<std::string> shots = world.linesOf("Ann", "shot");
    EXPECT_EQ(shots, (std::vector<std::string>{"Ann shot 4 from 100 100 7 to 103 100 7",
                                               "Ann shot 5 from 100 100 7 to 103 100 7"}));
    // Only the wand's magic is paid for, 5 - 2 = 3. The blow that follows takes no mana.
    EXPECT_EQ(ann->mana, 3);
    // Once the mana is short the wand is silent; the blow goes on.
    ann->mana = 1;
    world.takeLog();
    world.game.checkCreatureAttacking(ann->getID());
    shots = world.linesOf("Ann", "shot");
    EXPECT_EQ(shots, (std::vector<std::string>{"Ann shot 5 from 100 100 7 to 103 100 7"}));
    EXPECT_EQ(ann->mana, 1);

    // A target the wand's magic killed takes no blow after it.
    ann->mana = 5;
    // The magic takes at least 18, so a rat with 1 health is sure to die from the first shot,
    // before the blow's turn comes.
    rat->health = 1;
    world.takeLog();
    world.game.checkCreatureAttacking(ann->getID());
    // The rat's object is read after its death, so the test needs it to outlive its removal from
    // the world.
    EXPECT_TRUE(rat->removed);
    shots = world.linesOf("Ann", "shot");
    EXPECT_EQ(shots, (std::vector<std::string>{"Ann shot 4 from 100 100 7 to 103 100 7"}));
}

TEST_F(GameWeaponsTest, ABurstArrowHitsTheTargetSquareAndTheEightAroundWithinADistanceWeaponsReach)
{
    // Level 20 and magic level 5 with the default factors: (20 x 2.0 + 5 x 3.0) = 55, so 13 to 30.
    struct Case {
        const char* what;
        Position target;
        bool explodes;
    };
    // The reach differs by axis: 8 squares east and 5 south are still in, one more on either is
    // out. Each limit has a row on both sides of it.
    const Case cases[] = {
        {"3 east", {103, 100, 7}, true},
        {"8 east and 5 south, the farthest", {108, 105, 7}, true},
        {"9 east", {109, 100, 7}, false},
        {"6 south", {100, 106, 7}, false},
        {"on another floor", {103, 100, 6}, false},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        ann->level = 20;
        ann->magLevel = 5;
        std::vector<Beast*> around;
        // One rat stands on each of the nine squares, from one north-west to one south-east of the
        // target, so every square of the explosion is checked by a creature of its own.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                Beast* rat = world.beast("rat", Position(c.target.x + dx, c.target.y + dy, c.target.z));
                rat->health = rat->healthMax = HEALTHY;
                around.push_back(rat);
            }
        // The cat stands two squares west of the target, the first square past the explosion on
        // that side, and must stay unhurt whether or not the arrow explodes.
        Beast* outside = world.beast("cat", Position(c.target.x - 2, c.target.y, c.target.z));
        outside->health = outside->healthMax = HEALTHY;
        world.takeLog();

        // The arrow takes a position and no creature, so the rats are hit only through the squares
        // they stand on.
        world.game.burstArrow(ann, c.target);
        for (const Beast* rat : around) {
            const int32_t lost = HEALTHY - rat->health;
            if (c.explodes) {
                EXPECT_GE(lost, 13) << c.what;
                EXPECT_LE(lost, 30) << c.what;
            } else {
                EXPECT_EQ(lost, 0) << c.what;
            }
        }
        EXPECT_EQ(outside->health, HEALTHY) << c.what;
        const std::vector<std::string> shots = world.linesOf("Ann", "shot");
        // The floor can be fixed at 7 because the one row on another floor expects no shot.
        const std::string to = std::to_string(c.target.x) + " " + std::to_string(c.target.y) + " 7";
        // Nine creatures are hit, but only one projectile flies, to the middle square.
        EXPECT_EQ(shots, c.explodes ? std::vector<std::string>{"Ann shot 6 from 100 100 7 to " + to}
                                    : std::vector<std::string>{})
            << c.what;
    }
}

// The blow puts the condition on Bob, and each call of checkCreature is then one think tick that
// may fire it. The test follows one condition from the blow to its last firing and one tick
// beyond.
TEST_F(GameWeaponsTest, BurningPoisoningAndShockingWeaponsLeaveConditionsThatFireOnTheThinkTickAndShow)
{
    struct Case {
        uint16_t weapon;
        const char* kind;
        uint32_t damageKind;
        int32_t icon;             // the condition's status icon, shown with the swords (128)
        int32_t firings;          // one each think of 1000 ms, every 800 ms being due
        int32_t least, most;      // of one firing
        const char* color;        // of its number
        const char* damageEffect;
    };
    // The poison is the only one with two firings. Each takes 2 to 15, so it costs Bob 4 to 30 in
    // all, while the fire and the shock are over after one tick.
    const Case cases[] = {
        {FIRE_SWORD, "burning", DAMAGE_FIRE, 2, 1, 6, 45, "199", "15"},
        {POISON_DAGGER, "poisoning", DAMAGE_POISON, 1, 2, 2, 15, "30", "8"},
        {SHOCK_BLADE, "shocking", DAMAGE_ENERGY, 4, 1, 13, 56, "71", "11"},
    };
    for (const Case& c : cases) {
        CombatWorld world;
        Fighter* ann = world.fighter("Ann", here);
        ann->setInventoryItem(Item::create(c.weapon), SLOT_RIGHT, true);
        Fighter* bob = world.fighter("Bob", Position(101, 100, 7));
        bob->health = bob->healthMax = HEALTHY;
        world.takeLog();
        world.game.creatureMakeDamage(ann, bob, FIGHT_MELEE);
        EXPECT_EQ(HEALTHY - bob->health, 5) << c.kind;  // the blow of 10, halved between players
        // The damage kind is also the key under which the condition is looked up.
        EXPECT_TRUE(bob->getConditions().hasCondition(int32_t(c.damageKind))) << c.kind;
        // The fight first, then the condition with the swords.
        EXPECT_EQ(world.linesOf("Bob", "icons"),
                  (std::vector<std::string>{"Bob icons 0", "Bob icons " + std::to_string(128 + c.icon)}))
            << c.kind;

        // The log is cleared in every pass, so each firing is compared alone, and the lines of the
        // last firing are still there for the icon check after the loop.
        for (int32_t firing = 1; firing <= c.firings; ++firing) {
            const int32_t before = bob->health;
            world.takeLog();
            world.game.checkCreature(bob->getID());
            const int32_t lost = before - bob->health;
            EXPECT_GE(lost, c.least) << c.kind << " " << firing;
            EXPECT_LE(lost, c.most) << c.kind << " " << firing;
            const std::vector<std::string> seen = graphics(world.linesOf("Ann", ""));
            // The damage effect and the hit effect are one and the same.
            const std::string effect = "Ann effect " + std::string(c.damageEffect) + " at 101 100 7";
            EXPECT_EQ(seen, (std::vector<std::string>{effect, effect,
                                                      "Ann number " + std::to_string(lost) + " in " + c.color +
                                                          " at 101 100 7"}))
                << c.kind << " " << firing;
            // The condition fires on Bob's own tick, yet the text names Ann, so it has to remember
            // who caused it.
            const std::vector<std::string> texts = world.linesOf("Bob", "text 20");
            EXPECT_EQ(texts, (std::vector<std::string>{"Bob text 20 You lose " + std::to_string(lost) +
                                                       " hitpoints due to an attack by Ann."}))
                << c.kind << " " << firing;
        }
        // Used up: gone, and its icon with it, after the fight the last firing was.
        EXPECT_FALSE(bob->getConditions().hasCondition(int32_t(c.damageKind))) << c.kind;
        EXPECT_EQ(world.linesOf("Bob", "icons"),
                  (std::vector<std::string>{"Bob icons " + std::to_string(128 + c.icon), "Bob icons 0"}))
            << c.kind;
        // A further tick must cost nothing, which shows that the condition has stopped firing and
        // not only lost its icon.
        const int32_t after = bob->health;
        world.game.checkCreature(bob->getID());
        EXPECT_EQ(bob->health, after) << c.kind;
    }
}

TEST_F(GameWeaponsTest, AMonstersAreaMagicStrikesItsOwnSquareAlone)
{
    // The damage given is taken as it is, not rolled: 0 leaves the summon at 100 and 10 leaves it
    // at 90. The rat one square east would show a magic that spreads, and stays at 100 both times.
    for (const int32_t damage : {0, 10}) {
        CombatWorld world;
        Beast* summon = world.beast("wolf", here);
        Beast* beside = world.beast("rat", Position(101, 100, 7));
        for (Beast* beast : {summon, beside}) beast->health = beast->healthMax = 100;
        world.game.monsterAreaMagic(summon, 3, NO_MAGIC_EFFECT, NO_MAGIC_EFFECT, DAMAGE_PHYSICAL, true, damage);
        EXPECT_EQ(summon->health, 100 - damage) << damage;
        EXPECT_EQ(beside->health, 100) << damage;
    }
}
