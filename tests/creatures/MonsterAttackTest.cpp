// What a monster does to the world besides walking, in a world of the test's own whose ticks the
// test runs: its volleys on the shared timers of its type, melee beside the target and distance
// attacks from afar, the loot of its corpse, summoning more monsters while it fights, and the end
// of a summon whose master has gone.
#include <gtest/gtest.h>

#include "creatures/Monster.h"
#include "creatures/MonsterTypes.h"
#include "support/MonsterFixtures.h"
#include "world/Container.h"

using namespace testitems;

namespace {

const Position here{100, 100, 7};

PhysicalAttack sureAttack(uint32_t kind, int32_t damage, int32_t shot = 0)
{
    return PhysicalAttack{MonsterAttack{kind, shot, damage, damage}, ChanceTimer(2000, 100, 0)};
}

class MonsterAttackTest : public MonsterWorld {
protected:
    static void SetUpTestSuite()
    {
        const ScratchDir dir;
        dir.write("monster/imp.xml", R"(<monster name="Imp"><health now="30" max="30"/></monster>)");
        dir.write("monster/monsters.xml", R"(<monsters><monster file="imp.xml" name="Imp"/></monsters>)");
        ASSERT_TRUE(monsterTypeRegistry.loadFromXml(dir.path() + "/", false));
    }

    // A player entering at the position who takes the blows it is dealt: no shielding to block
    // them with (the blow of a hundred is then blocked only once in ten thousand) and health
    // for a long fight.
    Player* victim(const std::string& name, const Position& at)
    {
        Player* player = world.player(name, at);
        player->skills[SKILL_SHIELD].level = 0;
        player->health = player->healthMax = 100000;
        return world.enter(player);
    }
    // The hit points the player lost at each of the monster's attack ticks.
    std::vector<int32_t> lossesOver(Monster* monster, Player* target, int ticks)
    {
        std::vector<int32_t> losses;
        for (int i = 0; i < ticks; ++i) {
            const int32_t before = target->health;
            attackTick(monster);
            losses.push_back(before - target->health);
        }
        return losses;
    }
    // What lies on the tile below the creatures, "id" or "id xN", containers with their contents.
    std::string itemsAt(const Position& pos)
    {
        std::string text;
        const Tile* tile = world.tile(pos);
        std::vector<const Item*> items;
        if (tile->getSplash()) items.push_back(tile->getSplash());
        for (const Item* item : tile->getDownItems()) items.push_back(item);
        for (const Item* item : items) text += (text.empty() ? "" : ", ") + describe(*item);
        return text;
    }
    static std::string describe(const Item& item)
    {
        std::string text = std::to_string(item.getId());
        if (item.getCountOrSubtype() != 0) text += " x" + std::to_string(item.getCountOrSubtype());
        if (const auto* container = dynamic_cast<const Container*>(&item)) {
            text += " {";
            for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it)
                text += (it == container->itemsBegin() ? "" : " ") + describe(**it);
            text += "}";
        }
        return text;
    }
};

MonsterType lootedType()
{
    MonsterType orc = orcType();
    orc.lookCorpse = BODY;
    orc.loot = {LootEntry{SWORD, 0, LOOT_CHANCE_RANGE, 0, {}}, LootEntry{GOLD, 3, LOOT_CHANCE_RANGE, LOOT_CHANCE_RANGE, {}}};
    return orc;
}

}  // namespace

TEST_F(MonsterAttackTest, TwoSureMeleeAttacksOfTwoSecondsHitTogetherEveryFourthVolley)
{
    MonsterType twin = orcType();
    twin.physicalAttacks = {sureAttack(FIGHT_MELEE, 100), sureAttack(FIGHT_MELEE, 100)};
    Monster* orc = monsterOf(twin, here);
    // Coming beside it, the player is taken at once, with a first volley that finds nothing due.
    Player* ann = victim("Ann", Position(101, 100, 7));
    ASSERT_EQ(orc->attackedCreature, ann->getID());
    EXPECT_EQ(lossesOver(orc, ann, 8), (std::vector<int32_t>{0, 0, 200, 0, 0, 0, 200, 0}));
}

TEST_F(MonsterAttackTest, BesideItsTargetItUsesOnlyItsMeleeAttackAndFromAfarBoth)
{
    MonsterType mixed = orcType();
    mixed.physicalAttacks = {sureAttack(FIGHT_MELEE, 100), sureAttack(FIGHT_DISTANCE, 60, 2)};
    mixed.hasRangedAttack = true;
    struct Case {
        const char* what;
        Position target;
        int32_t lost;
        int32_t fightType;  // of the attack fired last
    };
    const Case cases[] = {
        {"beside it: the arrow that fires is lost", Position(101, 100, 7), 100, FIGHT_MELEE},
        // The melee attack fires too but cannot reach.
        {"two squares away", Position(102, 100, 7), 60, FIGHT_DISTANCE},
    };
    for (const Case& c : cases) {
        Monster* orc = monsterOf(mixed, here);
        Player* ann = victim("Ann", c.target);
        const int32_t before = ann->health;
        for (int i = 0; i < 3; ++i) attackTick(orc);
        EXPECT_EQ(before - ann->health, c.lost) << c.what;
        EXPECT_EQ(orc->getFightType(), c.fightType) << c.what;
        world.game.removeCreature(orc);
        world.game.removeCreature(ann);
    }
}

TEST_F(MonsterAttackTest, MonstersOfOneTypeShareTheirTimers)
{
    MonsterType shared = orcType();
    shared.physicalAttacks = {sureAttack(FIGHT_MELEE, 100)};
    const MonsterType& type = keep(shared);
    // Far apart, each sees only its own target.
    Monster* west = world.monsterOfType(type, Position(91, 100, 7));
    Monster* east = world.monsterOfType(type, Position(109, 100, 7));
    Player* ann = victim("Ann", Position(92, 100, 7));
    Player* bob = victim("Bob", Position(108, 100, 7));
    ASSERT_EQ(west->attackedCreature, ann->getID());
    ASSERT_EQ(east->attackedCreature, bob->getID());
    // The two first volleys took the timer to 1000 ms; from then on it comes due at every fourth
    // tick of either, which here is always the eastern one's.
    const int32_t annBefore = ann->health;
    const int32_t bobBefore = bob->health;
    for (int i = 0; i < 4; ++i) {
        attackTick(west);
        attackTick(east);
    }
    EXPECT_EQ(annBefore - ann->health, 0);
    EXPECT_EQ(bobBefore - bob->health, 200);
}

TEST_F(MonsterAttackTest, ADeadMonsterLeavesACorpseWithItsLootThatDecaysAwayInSight)
{
    Monster* orc = monsterOf(lootedType(), here);
    world.lay(STATUE, here);
    Player* ann = world.enterPlayer("Ann", Position(95, 100, 7));
    ann->access = 3;  // not its target: it does not come close
    orc->health = 0;
    world.game.monsterAreaMagic(orc, 3, NO_MAGIC_EFFECT, NO_MAGIC_EFFECT, DAMAGE_PHYSICAL, true, 0);
    EXPECT_TRUE(orc->removed);
    EXPECT_EQ(itemsAt(here), "3203 {2148 x3 2376}, 3300");
    EXPECT_EQ(GameTestAccess::decayBlocks(world.game), (std::vector<std::pair<int32_t, size_t>>{{30000, 1}}));
    // The dead body turns into a box of remains where it lies, then into plain remains, which
    // closes the box's windows; the one who sees it is told each time.
    world.takeLog();
    for (int i = 0; i < 6; ++i) world.game.checkDecay(DECAY_TICK_MS);
    EXPECT_EQ(itemsAt(here), "3205, 3300");
    EXPECT_EQ(world.takeLog(),
              (std::vector<std::string>{"Ann updates 3204 at 1", "Ann closes 3204", "Ann updates 3205 at 1"}));
}

TEST_F(MonsterAttackTest, AMonsterThatWasEverASummonLeavesNoLoot)
{
    Monster* master = monsterOf(orcType(), Position(98, 98, 7));
    Monster* pet = monsterOf(lootedType(), here);
    master->addSummon(pet);
    master->removeSummon(pet);  // as when its master dies
    EXPECT_EQ(pet->getMaster(), nullptr);
    pet->health = 0;
    world.game.monsterAreaMagic(pet, 3, NO_MAGIC_EFFECT, NO_MAGIC_EFFECT, DAMAGE_PHYSICAL, true, 0);
    EXPECT_TRUE(pet->removed);
    EXPECT_EQ(itemsAt(here), "3203 {}");
}

TEST_F(MonsterAttackTest, AFightingMonsterSummonsEachEntryOnceWhileBelowItsLimit)
{
    struct Case {
        const char* what;
        int32_t maxSummons;
        size_t summonsBefore;
        size_t summonsAfter;
    };
    const Case cases[] = {
        {"one below the limit of two, two sure entries", 2, 1, 3},
        {"at the limit", 2, 2, 2},
        {"a negative limit allows none", -1, 0, 0},
    };
    for (const Case& c : cases) {
        MonsterType caller = orcType();
        caller.maxSummons = c.maxSummons;
        caller.summonEntries = {MonsterSummon{"imp", LOOT_CHANCE_RANGE}, MonsterSummon{"Imp", LOOT_CHANCE_RANGE},
                                MonsterSummon{"no such monster", LOOT_CHANCE_RANGE}};
        Monster* orc = monsterOf(caller, here);
        for (size_t i = 0; i < c.summonsBefore; ++i) {
            Monster* imp = Monster::createMonster("Imp", world.game);
            Position at(98, 98 + int32_t(i), 7);
            ASSERT_TRUE(world.game.placeCreature(at, imp));
            orc->addSummon(imp);
        }
        Player* ann = world.enterPlayer("Ann", Position(103, 100, 7));
        ASSERT_EQ(orc->getState(), STATE_ATTACK) << c.what;
        think(orc);
        EXPECT_EQ(orc->getSummonCount(), c.summonsAfter) << c.what;
        std::vector<Monster*> imps;
        for (const auto& entry : monsterRegistry)
            if (entry.second->getMaster() == orc) imps.push_back(entry.second);
        EXPECT_EQ(imps.size(), c.summonsAfter) << c.what;
        for (Monster* imp : imps) {
            EXPECT_TRUE(imp->wasSummoned) << c.what;
            EXPECT_EQ(imp->attackedCreature, ann->getID()) << c.what << ": it takes over its master's target";
            world.game.removeCreature(imp);
        }
        world.game.removeCreature(ann);
        world.game.removeCreature(orc);
    }
}

TEST_F(MonsterAttackTest, ASummonWhoseMasterLeftStopsAttackingAndEndsAtItsThirdToFifthTick)
{
    struct Case {
        const char* what;
        uint8_t bloodSplash;
        std::string left;  // on its square below the creatures
    };
    const Case cases[] = {
        {"with blood", 2, "2025 x2, 3203 {}"},
        {"without blood", NO_BLOOD_SPLASH, "3203 {}"},
    };
    int32_t x = 94;  // each case on squares of its own
    for (const Case& c : cases) {
        MonsterType pets = lootedType();
        pets.bloodSplash = c.bloodSplash;
        Monster* master = monsterOf(orcType(), Position(x, 96, 7));
        Player* ann = world.enterPlayer("Ann", Position(x + 1, 100, 7));
        Monster* pet = monsterOf(pets, Position(x, 100, 7));
        master->addSummon(pet);
        ASSERT_EQ(pet->attackedCreature, ann->getID()) << c.what;

        world.game.teleport(master, Position(x, 96, 6));
        ASSERT_TRUE(pet->isMasterLost()) << c.what;
        attackTick(pet);
        EXPECT_EQ(pet->attackEventId, 0u) << c.what << ": no further attack tick";

        int ticks = 0;
        Position last = pet->pos;
        while (!pet->removed && ticks < 10) {
            last = pet->pos;
            think(pet);
            ++ticks;
        }
        EXPECT_TRUE(pet->removed) << c.what;
        EXPECT_GE(ticks, 3) << c.what;
        EXPECT_LE(ticks, 5) << c.what;
        EXPECT_EQ(itemsAt(last), c.left) << c.what;
        EXPECT_EQ(master->getSummonCount(), 0u) << c.what;
        world.game.removeCreature(master);
        world.game.removeCreature(ann);
        x += 10;
    }
}
