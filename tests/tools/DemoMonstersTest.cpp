// The demo world's monsters as committed: every listed type loads without a word, with the
// attacks, voices, summons and loot its file means; the summons list names types there are; and the
// spawn file the demo map names puts each monster on its square of the meadow, out of sight of
// the town's streets.
#include <gtest/gtest.h>

#include "creatures/Monster.h"
#include "creatures/MonsterTypes.h"
#include "creatures/Summons.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "game/SchedulerProbes.h"
#include "support/ItemFixtures.h"
#include "support/TestSupport.h"

namespace {

const std::string DEMO = std::string(SOURCE_ROOT) + "/data/";

class DemoMonsters : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loadDemoItemTypes();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loaded = monsterTypeRegistry.loadFromXml(DEMO, false);
        output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    }

    static bool loaded;
    static std::string output;
};

bool DemoMonsters::loaded = false;
std::string DemoMonsters::output;

}  // namespace

TEST_F(DemoMonsters, EveryListedTypeLoadsWithoutAWord)
{
    ASSERT_TRUE(loaded);
    EXPECT_EQ(output, "");
    EXPECT_EQ(monsterTypeRegistry.size(), 4u);
    struct Case {
        const char* name;
        int32_t health;
        int32_t targetdistance;
        int32_t runonhealth;
        bool ranged;
        size_t attacks, voices, summons, loot;
    };
    const Case cases[] = {
        {"Meadow Rat", 26, 1, 5, false, 1, 1, 0, 2},
        {"Hill Wolf", 55, 1, 0, false, 1, 1, 0, 1},
        {"Stone Thrower", 70, 4, 10, true, 2, 2, 0, 2},
        {"Wolf Caller", 95, 1, 15, false, 1, 1, 1, 2},
    };
    for (const Case& c : cases) {
        const MonsterType* type = monsterTypeRegistry.getMonsterType(c.name);
        ASSERT_TRUE(type) << c.name;
        EXPECT_EQ(type->name, c.name);
        EXPECT_EQ(type->health, c.health) << c.name;
        EXPECT_EQ(type->healthMax, c.health) << c.name;
        EXPECT_EQ(type->targetdistance, c.targetdistance) << c.name;
        EXPECT_EQ(type->runonhealth, c.runonhealth) << c.name;
        EXPECT_EQ(type->hasRangedAttack, c.ranged) << c.name;
        EXPECT_EQ(type->physicalAttacks.size(), c.attacks) << c.name;
        EXPECT_EQ(type->voices.size(), c.voices) << c.name;
        EXPECT_EQ(type->summonEntries.size(), c.summons) << c.name;
        EXPECT_EQ(type->loot.size(), c.loot) << c.name;
        // Its corpse is a container that rots away, so its loot has somewhere to go.
        const ItemType& corpse = itemTypeRegistry.getType(uint16_t(type->lookCorpse));
        EXPECT_TRUE(corpse.isContainer()) << c.name;
        EXPECT_GT(corpse.decayTime, 0) << c.name;
        for (const LootEntry& entry : type->loot) EXPECT_NE(itemTypeRegistry.getType(entry.itemId).id, 0) << c.name;
        for (const MonsterSummon& summon : type->summonEntries)
            EXPECT_TRUE(monsterTypeRegistry.getMonsterType(summon.name)) << c.name << " summons " << summon.name;
    }
}

TEST_F(DemoMonsters, TheSummonsListNamesTypesThereAre)
{
    summonTable.clear();
    ASSERT_TRUE(loadSummons(DEMO));
    EXPECT_EQ(summonTable.size(), 2u);
    for (const auto& [name, mana] : summonTable) {
        EXPECT_TRUE(monsterTypeRegistry.getMonsterType(name)) << name;
        EXPECT_GT(mana, 0) << name;
    }
    summonTable.clear();
}

TEST_F(DemoMonsters, TheSpawnsOfTheDemoMapPutEachMonsterOnItsSquareOfTheMeadow)
{
    ASSERT_TRUE(loaded);
    Game game;
    EventThreadHold hold(game);  // the monsters' first ticks wait; the test only looks
    ASSERT_TRUE(hold.isHeld());
    testing::internal::CaptureStdout();
    ASSERT_EQ(game.loadWorldMap(DEMO + "world/town.vkbm", "VKBM"), MAP_LOADED);
    EXPECT_TRUE(game.spawns.loadSpawnsXML(game.getSpawnFile()));
    EXPECT_TRUE(game.spawns.startup());
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("outside the spawn-area"), std::string::npos);

    size_t placed = 0;
    for (const auto& spawn : game.spawns.getSpawns()) {
        for (const auto& [slotId, slot] : spawn->getSlots()) {
            const std::vector<Monster*> monsters = spawn->monstersOf(slotId);
            ASSERT_EQ(monsters.size(), 1u) << slot.name << " at " << slot.pos;
            EXPECT_EQ(monsters[0]->pos, slot.pos) << slot.name;
            EXPECT_EQ(monsters[0]->getDirection(), slot.direction) << slot.name;
            EXPECT_EQ(monsters[0]->getName(), slot.name);
            // Seven rows south of the town's last street, no monster sees a player there.
            EXPECT_GT(slot.pos.y, 114 + VIEW_RANGE_Y) << slot.name;
            ++placed;
        }
    }
    EXPECT_EQ(placed, 6u);
    EXPECT_EQ(game.monsterCount(), 6u);
    // The world is let go with the game; the monsters leave it quietly first.
    std::vector<Creature*> left;
    for (const auto& entry : game.creatures) left.push_back(entry.second);
    for (Creature* creature : left) GameTestAccess::leaveQuietly(game, creature);
}
