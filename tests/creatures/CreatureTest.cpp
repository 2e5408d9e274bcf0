// The creature base: its defaults, the combat defaults and immunities, moving onto tiles,
// master and summons with their references, health and mana loss, the damage record with the
// experience share, the experience table, and the registries of the three kinds.
#include "creatures/Creature.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "world/Tile.h"

using namespace testitems;

namespace {

// A creature that gives up a set amount of experience when it dies.
class Victim : public TestCreature {
public:
    // The amount is fixed by the test, so the expected shares follow from the damage alone.
    explicit Victim(int64_t experience) : lost(experience) {}
    int64_t getLostExperience() override { return lost; }
    int64_t lost;
};

// A victim that is a player, so that its death falls under expmulpvp and not expmul.
class VictimPlayer : public TestPlayer {
public:
    VictimPlayer() : TestPlayer(nullptr, "Victim") {}
    int64_t getLostExperience() override { return 100; }
};

// Sets configuration values for one test and puts the old settings back.
class CreatureTest : public ::testing::Test {
protected:
    // The settings are global to the process, so the whole set is copied before it is changed.
    // Multipliers of 1 leave the experience shares unscaled, and accessprotect 3 makes access 3
    // the lowest privileged level.
    void SetUp() override
    {
        saved = serverConfig.settings;
        serverConfig.settings.accessprotect = 3;
        serverConfig.settings.expmul = 1;
        serverConfig.settings.expmulpvp = 1;
    }
    // This runs after a failed assertion too, so values a test sets itself do not reach the next
    // test.
    void TearDown() override { serverConfig.settings = saved; }
    static void SetUpTestSuite() { loadTestItemTypes(); }

private:
    Settings saved;
};

TEST_F(CreatureTest, FreshCreatureHasTheDefaults)
{
    const TestCreature creature;
    EXPECT_EQ(creature.health, 1000);
    EXPECT_EQ(creature.healthMax, 1000);
    EXPECT_EQ(creature.getSpeed(), 220);
    EXPECT_EQ(creature.lookType, 128);
    EXPECT_EQ(creature.getLookCorpse(), 3128);
    EXPECT_EQ(creature.bloodColor, 180);
    EXPECT_EQ(creature.bloodSplash, 2);
    EXPECT_EQ(creature.getDirection(), NORTH);
    EXPECT_EQ(creature.masterPos, Position(31, 31, 7));
    // A new creature counts as removed, and the 0 in attackedCreature stands for no target.
    EXPECT_TRUE(creature.removed);
    EXPECT_EQ(creature.maxThrowDistance, 1);
    EXPECT_EQ(creature.attackedCreature, 0u);
    EXPECT_EQ(creature.getMaster(), nullptr);
    EXPECT_EQ(creature.getSummonCount(), 0u);
    EXPECT_FALSE(creature.wasSummoned);
    EXPECT_TRUE(creature.getAttackerIds().empty());
    EXPECT_EQ(creature.thinkEventId, 0u);
    EXPECT_FALSE(creature.isInvisible());
}

TEST_F(CreatureTest, BaseCombatValuesAndNotificationsAreTheDefaults)
{
    TestCreature creature;
    EXPECT_EQ(creature.getFightType(), FIGHT_MELEE);
    EXPECT_EQ(creature.getDistanceEffect(), 0);
    EXPECT_EQ(creature.getArmor(), 0);
    EXPECT_EQ(creature.getDefense(), 0);
    EXPECT_TRUE(creature.isAttackable());
    EXPECT_TRUE(creature.isPushable());
    EXPECT_EQ(creature.getDescription(false), "a creature.");
    EXPECT_EQ(creature.getDescription(true), "a creature.");
    EXPECT_EQ(creature.getLostExperience(), 0);
    // A corpse that has been set takes the place of the default 3128 seen on a fresh creature.
    creature.lookCorpse = 4000;
    EXPECT_EQ(creature.getLookCorpse(), 4000);
    // The interval is passed by reference: the call overwrites the 0 with 300 and returns the same
    // number.
    int32_t interval = 0;
    EXPECT_EQ(creature.onThink(interval), 300);
    EXPECT_EQ(interval, 300);
    creature.setInvisible(1);
    EXPECT_TRUE(creature.isInvisible());
    creature.setDirection(SOUTHWEST);
    EXPECT_EQ(creature.getDirection(), SOUTHWEST);
    // The field is wider than what getSpeed returns, so 70000 comes back as 70000 - 65536 = 4464.
    creature.speed = 70000;  // read as 16 bits
    EXPECT_EQ(creature.getSpeed(), uint16_t(70000));
}

TEST_F(CreatureTest, PrivilegedCreaturesAreImmuneToAllButTheDrains)
{
    struct Case {
        int32_t access;
        uint32_t expected;
    };
    // Access 2 is below accessprotect and keeps the creature's own immunities. From access 3 on
    // the result is the fixed privileged set, whatever the creature's own field holds. 251 is 255
    // without the bit of value 4.
    const Case cases[] = {{0, DAMAGE_FIRE | DAMAGE_POISON}, {2, DAMAGE_FIRE | DAMAGE_POISON}, {3, 251}, {9, 251}};
    for (const Case& c : cases) {
        TestCreature creature;
        creature.immunities = DAMAGE_FIRE | DAMAGE_POISON;
        creature.access = c.access;
        EXPECT_EQ(creature.getImmunities(), c.expected) << c.access;
    }
    EXPECT_EQ(PRIVILEGED_IMMUNITIES, 251u);
}

TEST_F(CreatureTest, BaseWeaponDamageLiesBetweenOneAndTen)
{
    // A fixed seed makes the draws repeatable, so the check that each value turns up does not
    // depend on luck from run to run.
    seedRandom(12345);
    const TestCreature creature;
    // Eleven slots let the damage be used as the index directly; slot 0 stays unused.
    std::vector<int> seen(11, 0);
    for (int i = 0; i < 2000; ++i) {
        const int32_t damage = creature.getWeaponDamage();
        // These two must be assertions that stop the test, because the damage is used as an index
        // right after them.
        ASSERT_GE(damage, 1);
        ASSERT_LE(damage, 10);
        ++seen[size_t(damage)];
    }
    for (int damage = 1; damage <= 10; ++damage) EXPECT_GT(seen[size_t(damage)], 0) << damage;
}

TEST_F(CreatureTest, CreaturesMoveOntoTilesTheSolidTestLetsThrough)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> items;
        bool creature;
        bool accepted;
    };
    // The items are added in the order given, ground first. Stairs are accepted, while a tile
    // without ground, a creature, a wall and a table each turn the walker away.
    const Case cases[] = {
        {"grass", {GRASS}, false, true},
        {"no ground", {}, false, false},
        {"another creature", {GRASS}, true, false},
        {"wall", {GRASS, WALL}, false, false},
        {"table is not pushed aside", {GRASS, TABLE}, false, false},
        {"stairs", {GRASS, STAIRS}, false, true},
    };
    for (const Case& c : cases) {
        Tile tile;
        TestCreature other;
        for (const uint16_t id : c.items) tile.addThing(Item::create(id));
        if (c.creature) tile.addThing(&other);
        const TestCreature walker;
        EXPECT_EQ(walker.canMoveTo(&tile), c.accepted) << c.name;
    }
    // A missing tile is refused like a blocked one, so a caller may pass the result of a failed
    // tile lookup.
    EXPECT_FALSE(TestCreature().canMoveTo(nullptr));
}

TEST_F(CreatureTest, SummonsFollowTheirMasterAndHoldAReference)
{
    TestCreature wolf, bear, target;
    TestCreature master;  // destroyed first, while its summon is alive
    master.addSummon(&wolf);
    master.addSummon(&bear);
    EXPECT_EQ(master.getSummonCount(), 2u);
    EXPECT_EQ(wolf.getMaster(), &master);
    // Being a summon holds exactly one reference on the creature, which removeSummon gives back.
    EXPECT_EQ(wolf.references(), 1);
    EXPECT_TRUE(wolf.wasSummoned);
    EXPECT_FALSE(wolf.isPlayerSummon());

    // The target needs its id first, since attackedCreature stores the id and 0 means no target.
    target.setID();
    // Setting the master's target passes it on to the summons, and a null target resets theirs to
    // 0 in the same way.
    master.setAttackedCreature(&target);
    EXPECT_EQ(master.attackedCreature, target.getID());
    EXPECT_EQ(wolf.attackedCreature, target.getID());
    EXPECT_EQ(bear.attackedCreature, target.getID());
    master.setAttackedCreature(nullptr);
    EXPECT_EQ(bear.attackedCreature, 0u);

    // Removal clears the master and drops the reference, but wasSummoned stays true: it records
    // how the creature came about and not whom it follows now.
    master.removeSummon(&wolf);
    EXPECT_EQ(wolf.getMaster(), nullptr);
    EXPECT_EQ(wolf.references(), 0);
    EXPECT_TRUE(wolf.wasSummoned);
    EXPECT_EQ(master.getSummonCount(), 1u);
    // A second removal must not release again, or the reference count would fall below 0 and out
    // of step with its holders.
    master.removeSummon(&wolf);  // not a summon any more: nothing changes
    EXPECT_EQ(wolf.references(), 0);
    EXPECT_EQ(master.getSummonCount(), 1u);
}

TEST_F(CreatureTest, DestroyedMasterLetsGoOfItsSummons)
{
    TestCreature wolf, bear, target;
    target.setID();
    {
        // The inner scope ends the master's life while both summons and the target still exist, so
        // the summons can be inspected afterwards.
        TestCreature master;
        master.addSummon(&wolf);
        master.addSummon(&bear);
        master.setAttackedCreature(&target);
    }
    for (const TestCreature* summon : {&wolf, &bear}) {
        EXPECT_EQ(summon->getMaster(), nullptr);
        // Unlike wasSummoned, the target does not outlast the master: the summons stop attacking
        // when it is destroyed.
        EXPECT_EQ(summon->attackedCreature, 0u);
        EXPECT_EQ(summon->references(), 0);
        EXPECT_TRUE(summon->wasSummoned);
    }
}

TEST_F(CreatureTest, SummonOfAPlayerKnowsIt)
{
    TestPlayer player(nullptr, "Alice");
    TestCreature wolf;
    player.addSummon(&wolf);
    // The answer comes from the present master's kind, so it turns false again once the wolf has
    // no master. A summon of a plain creature also answers false.
    EXPECT_TRUE(wolf.isPlayerSummon());
    player.removeSummon(&wolf);
    EXPECT_FALSE(wolf.isPlayerSummon());
}

TEST_F(CreatureTest, HealthAndManaStopAtZeroAndArenasSpareTheLoser)
{
    TestCreature creature;
    creature.health = 50;
    creature.drainHealth(20, nullptr);
    EXPECT_EQ(creature.health, 30);
    // 30 - 70 would be -40; the health stops at 0.
    creature.drainHealth(70, nullptr);
    EXPECT_EQ(creature.health, 0);

    TestCreature fighter, other;
    // The list is the arena's record of losers. It starts with one entry, so the test can see that
    // a loser is appended and the earlier one kept.
    std::vector<Creature*> losers{&other};
    fighter.health = 50;
    fighter.drainHealth(20, &losers);
    EXPECT_EQ(fighter.health, 30);
    EXPECT_EQ(losers.size(), 1u);
    // This uses up the last 30. With a list given, the fighter goes back to its full health of
    // 1000 and is entered as a loser; the earlier hit, which left 30, did neither.
    fighter.drainHealth(30, &losers);
    EXPECT_EQ(fighter.health, 1000);
    EXPECT_EQ(losers, (std::vector<Creature*>{&other, &fighter}));

    creature.mana = 20;
    creature.drainMana(5);
    EXPECT_EQ(creature.mana, 15);
    creature.drainMana(30);
    EXPECT_EQ(creature.mana, 0);
}

// An attacker's share is the lost experience times its damage, divided by the damage from all
// sources.
TEST_F(CreatureTest, DamageRecordSumsEachAttackerAndSharesTheExperience)
{
    struct Hit {
        int attacker;  // index into the attackers, -1 for none
        int32_t damage;
    };
    struct Case {
        const char* name;
        int64_t lost;
        std::vector<Hit> hits;
        std::vector<int64_t> gained;  // by each of the two attackers
    };
    // In the first case attacker 0 has 10 + 20 = 30 of 100 and gets 30. With damage 1 and 2 the
    // shares are 33 and 66, and the point lost to truncation goes to nobody. Hits of 0 or less are
    // not counted, so the total can stay 0, and the share is then 0 as well.
    const Case cases[] = {
        {"thirty and seventy", 100, {{0, 10}, {1, 70}, {0, 20}}, {30, 70}},
        {"thirty-three and sixty-seven", 100, {{0, 33}, {1, 67}}, {33, 67}},
        {"a third, truncated", 100, {{0, 1}, {1, 2}}, {33, 66}},
        {"damage from nothing counts in the total", 100, {{0, 50}, {-1, 50}}, {50, 0}},
        {"no damage done", 100, {{1, 0}, {1, -5}}, {0, 0}},
        {"nothing to give", 0, {{0, 10}}, {0, 0}},
        // 4 000 000 000 of 6 000 000 000 in all: sums past 2^31 neither wrap nor stop.
        {"sums beyond 2^31", 1000, {{0, 2000000000}, {1, 2000000000}, {0, 2000000000}}, {666, 333}},
        // 7e17 * 3e9 leaves the 64-bit range before the division brings it back.
        {"a large experience times a large damage", 700000000000000000,
         {{0, 2000000000}, {0, 1000000000}, {1, 1000000000}}, {525000000000000000, 175000000000000000}},
    };
    for (const Case& c : cases) {
        Victim victim(c.lost);
        TestCreature attackers[2];
        // Damage is recorded under the attacker's id. Without ids of their own both attackers
        // would share the entry 0, which is also where damage without an attacker goes.
        for (TestCreature& attacker : attackers) attacker.setID();
        for (const Hit& hit : c.hits)
            victim.addDamagePoints(hit.attacker < 0 ? nullptr : &attackers[hit.attacker], hit.damage);
        // The last case gives 7e17 * 3e9 / 4e9 = 5.25e17: the product needs more than 64 bits
        // although the result fits.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(victim.getGainedExperience(&attackers[i]), c.gained[size_t(i)]) << c.name;
    }

    Victim victim(100);
    TestCreature a, b;
    a.setID();
    b.setID();
    victim.addDamagePoints(&b, 7);
    victim.addDamagePoints(nullptr, 5);
    victim.addDamagePoints(&a, 3);
    victim.addDamagePoints(&a, 0);
    // The ids come out in ascending order and not in the order of the hits: b struck first but has
    // the higher number. The hit of 0 adds nothing to a's 3.
    EXPECT_EQ(victim.getAttackerIds(), (std::vector<uint32_t>{0, a.getID(), b.getID()}));
    EXPECT_EQ(victim.getDamageById(a.getID()), 3);
    EXPECT_EQ(victim.getDamageByCreature(nullptr), 5);
    EXPECT_EQ(victim.getDamageByCreature(&b), 7);
    EXPECT_EQ(victim.getTotalDamage(), 15);
    // An id that did no damage reads as 0.
    EXPECT_EQ(victim.getDamageById(12345), 0);

    Victim big(100);
    // Three hits of 2147483647 make 6442450941, which a 32-bit sum could not hold.
    for (int i = 0; i < 3; ++i) big.addDamagePoints(&a, std::numeric_limits<int32_t>::max());
    big.addDamagePoints(&b, 5);
    EXPECT_EQ(big.getDamageById(a.getID()), 6442450941);
    EXPECT_EQ(big.getDamageByCreature(&a), 6442450941);
    EXPECT_EQ(big.getTotalDamage(), 6442450946);
}

TEST_F(CreatureTest, ExperienceMultiplierDependsOnWhoDied)
{
    // The two multipliers differ, so the result shows which one was used. A single attacker has
    // the whole share, which gives 100 * 3 for the creature and 100 * 2 for the player.
    serverConfig.settings.expmul = 3;
    serverConfig.settings.expmulpvp = 2;
    TestCreature attacker;
    attacker.setID();
    Victim monster(100);
    monster.addDamagePoints(&attacker, 10);
    EXPECT_EQ(monster.getGainedExperience(&attacker), 300);
    VictimPlayer player;
    player.addDamagePoints(&attacker, 10);
    EXPECT_EQ(player.getGainedExperience(&attacker), 200);
}

TEST_F(CreatureTest, ExperienceTableIsComputedInSixtyFourBits)
{
    // The formula gives -1 at level 1: 50 / 3 is 16, (16 - 100) * 1 + 283 is 199, and 199 - 200 is
    // -1. Callers have to expect a negative value here.
    EXPECT_EQ(Creature::getExpForLevel(1), -1);
    EXPECT_EQ(Creature::getExpForLevel(2), 98);
    EXPECT_EQ(Creature::getExpForLevel(8), 4176);  // 50 * 8 / 3 truncates to 133
    // Levels 507 and 508 lie on either side of the 32-bit limit of 2147483647, so a result kept in
    // 32 bits would go wrong from level 508 on.
    EXPECT_LE(Creature::getExpForLevel(507), std::numeric_limits<int32_t>::max());
    EXPECT_GT(Creature::getExpForLevel(508), std::numeric_limits<int32_t>::max());

    // ((50L / 3 - 100) * L + 283) * L - 200, worked out by hand; the division truncates toward 0.
    struct Case {
        int32_t level;
        int64_t expected;
    };
    // For level 10, 50 * 10 / 3 is 166, (166 - 100) * 10 + 283 is 943, and 943 * 10 - 200 is 9230.
    // The division comes before the other steps, so rearranging the formula would change the
    // truncated results.
    const Case cases[] = {
        {-1, -599},  // 50 * -1 / 3 is -16
        {0, -200},
        {3, 199},
        {10, 9230},
        {508, 2159106988},
        {100000, 16665660028299800},
        {MAX_PLAYER_LEVEL, 9223363375077673370},
    };
    for (const Case& c : cases) EXPECT_EQ(Creature::getExpForLevel(c.level), c.expected) << c.level;
    // Beyond the highest level the formula leaves the 64-bit range; the ends of it stand in.
    const __int128 next = MAX_PLAYER_LEVEL + 1;
    // The same formula in 128 bits shows that MAX_PLAYER_LEVEL is the exact border: one level more
    // no longer fits in 64 bits.
    EXPECT_GT(((50 * next / 3 - 100) * next + 283) * next - 200, __int128(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(Creature::getExpForLevel(MAX_PLAYER_LEVEL + 1), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Creature::getExpForLevel(std::numeric_limits<int32_t>::max()), std::numeric_limits<int64_t>::max());
    // A far negative level stops at the low end of the range instead of wrapping to a positive
    // value.
    EXPECT_EQ(Creature::getExpForLevel(std::numeric_limits<int32_t>::min()), std::numeric_limits<int64_t>::min());
}

TEST_F(CreatureTest, RegistryFindsCreaturesByIdInIdOrder)
{
    CreatureRegistry<Creature> registry;
    TestCreature a, b, c;
    // The creatures go in as c, a, b, which is not the order of their ids, so the sorted walk
    // below comes from the registry itself.
    for (TestCreature* creature : {&c, &a, &b}) {
        creature->setID();
        registry.add(creature);
    }
    EXPECT_EQ(registry.size(), 3u);
    EXPECT_EQ(registry.find(b.getID()), &b);
    EXPECT_EQ(registry.find(0), nullptr);
    std::vector<uint32_t> ids;
    for (const auto& entry : registry) ids.push_back(entry.first);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    registry.remove(b.getID());
    // Removing an id that is no longer there changes nothing.
    registry.remove(b.getID());
    EXPECT_EQ(registry.find(b.getID()), nullptr);
    EXPECT_EQ(registry.size(), 2u);
    TestCreature stand;
    // The key is the id the creature has when it is added, so it must have its id by then to be
    // found under it later.
    registry.add(&stand);  // id 0 before setID
    EXPECT_EQ(registry.find(0), &stand);
    // The same id again does not make a second entry: a, c and the one under 0 remain 3.
    registry.add(&a);
    EXPECT_EQ(registry.size(), 3u);
}

TEST_F(CreatureTest, EachKindJoinsAndLeavesItsOwnRegistry)
{
    TestPlayer player(nullptr, "Alice");
    TestMonster monster;
    TestNpc npc(nullptr, "Sam");
    for (Creature* creature : std::vector<Creature*>{&player, &monster, &npc}) {
        // The id has to be set first, because joining the world files the creature under it. The
        // calls go through the base type, so the creature's own kind picks the registry.
        creature->setID();
        creature->onAddedToWorld();
    }
    EXPECT_EQ(playerRegistry.find(player.getID()), &player);
    EXPECT_EQ(monsterRegistry.find(monster.getID()), &monster);
    EXPECT_EQ(npcRegistry.find(npc.getID()), &npc);
    EXPECT_EQ(playerRegistry.find(monster.getID()), nullptr);
    EXPECT_EQ(player.getName(), "Alice");
    EXPECT_EQ(npc.getName(), "Sam");
    // These registries outlive the test and hold plain pointers, so the creatures must leave
    // before they go out of scope.
    for (Creature* creature : std::vector<Creature*>{&player, &monster, &npc}) creature->onRemovedFromWorld();
    EXPECT_EQ(playerRegistry.find(player.getID()), nullptr);
    EXPECT_EQ(monsterRegistry.find(monster.getID()), nullptr);
    EXPECT_EQ(npcRegistry.find(npc.getID()), nullptr);
}

TEST_F(CreatureTest, KindsKeepTheirOwnAttackAndPushRules)
{
    TestPlayer player(nullptr, "Alice");
    TestMonster monster;
    TestNpc npc(nullptr, "Sam");
    EXPECT_TRUE(player.isAttackable());
    // Access 3 reaches the accessprotect value from SetUp, and from there a player can no longer
    // be attacked.
    player.access = 3;
    EXPECT_FALSE(player.isAttackable());
    EXPECT_TRUE(monster.isAttackable());
    EXPECT_TRUE(monster.isPushable());
    EXPECT_FALSE(npc.isAttackable());
    EXPECT_FALSE(npc.isPushable());
}

TEST_F(CreatureTest, LastReferenceDeletesPlayersMonstersAndNpcs)
{
    bool playerGone = false, monsterGone = false, npcGone = false;
    // These come from new because the last release deletes the object. The flags live outside the
    // creatures, so they can still be read once the creatures are gone.
    Creature* creatures[] = {new TestPlayer(&playerGone, "Alice"), new TestMonster(&monsterGone),
                             new TestNpc(&npcGone, "Sam")};
    for (Creature* creature : creatures) {
        // Two references taken and one given back leave a count of 1, so none of the three may be
        // gone yet.
        creature->addRef();
        creature->addRef();
        creature->release();
    }
    EXPECT_FALSE(playerGone || monsterGone || npcGone);
    // The count reaches 0 and the creature is deleted through the base type, so the pointers in
    // the array must not be used after this loop.
    for (Creature* creature : creatures) creature->release();
    EXPECT_TRUE(playerGone && monsterGone && npcGone);
}

}  // namespace
