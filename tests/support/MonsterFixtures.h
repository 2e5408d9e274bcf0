// Monsters of types the test makes, acting in a world of the test's own whose ticks the test runs:
// the types live as long as the world, a think tick runs as its task would once the monster's
// step time is over, and a player steps as a client asks.
#pragma once

#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "creatures/Monster.h"
#include "creatures/MonsterType.h"
#include "foundation/Tools.h"
#include "support/WorldFixtures.h"

// A close fighter: one melee attack of 1 to 5 every 2000 ms for sure, 50 experience.
inline MonsterType orcType()
{
    MonsterType orc("Orc");
    orc.physicalAttacks.push_back(PhysicalAttack{MonsterAttack{FIGHT_MELEE, 0, 1, 5}, ChanceTimer(2000, 100, 0)});
    orc.experience = 50;
    return orc;
}

class MonsterWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTestConfig("accessprotect = 3\n");
        seedRandom(5);
    }

    // A monster of a copy of the type, which lives as long as the world.
    Monster* monsterOf(const MonsterType& type, const Position& at) { return world.monsterOfType(types.emplace_back(type), at); }
    // The type itself kept for several monsters, which then share its timers.
    const MonsterType& keep(const MonsterType& type) { return types.emplace_back(type); }
    // One think tick as its task runs it, with the step it waits for already over.
    void think(Monster* monster)
    {
        monster->lastStepTime = 0;
        world.game.checkCreature(monster->getID());
    }
    void attackTick(Monster* monster) { world.game.checkCreatureAttacking(monster->getID()); }
    void step(Player* player, int32_t x, int32_t y) { world.game.thingMove(player, player, uint16_t(x), uint16_t(y), 7, 1); }
    bool hasLine(const std::string& line)
    {
        for (const std::string& logged : world.log)
            if (logged == line) return true;
        return false;
    }

    std::deque<MonsterType> types;  // before the world, which lets go of its monsters first
    TestWorld world;
};
