// Creatures in the world: the look-ups by id and by name, and taking a creature out with its
// spectators told, its ticks cancelled and the world's reference dropped at the flush.
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "GameTestAccess.h"
#include "game/Game.h"
#include "game/SchedulerTask.h"
#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "world/Tile.h"

namespace {

class GameCreatures : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTestItemTypes();
        GameTestAccess::giveMap(game).setTile(100, 100, 7, testitems::GRASS);
    }
    // In the world as placement leaves it: on its tile, registered, with the world's reference.
    void enter(Creature& creature)
    {
        creature.addRef();
        creature.setID();
        creature.pos = Position(100, 100, 7);
        creature.removed = false;
        game.getMap()->getTile(creature.pos)->addThing(&creature);
        game.creatures.add(&creature);
    }

    Game game;
};

TEST_F(GameCreatures, CreaturesAreFoundByIdAndByNameWhateverTheLetterCase)
{
    TestCreature alice("Alice");
    TestCreature other("Bob");
    enter(alice);
    enter(other);
    EXPECT_EQ(game.findCreature(alice.getID()), &alice);
    EXPECT_EQ(game.findCreature(0), nullptr);
    EXPECT_EQ(game.findPlayer(alice.getID()), nullptr) << "no player";
    for (const char* name : {"Alice", "ALICE", "alice"}) EXPECT_EQ(game.getCreatureByName(name), &alice) << name;
    EXPECT_EQ(game.getCreatureByName("Alice "), nullptr);
    EXPECT_EQ(game.getCreatureByName("Ali"), nullptr);
    EXPECT_EQ(game.getPlayerByName("Alice"), nullptr);
    EXPECT_TRUE(game.removeCreature(&alice));
    EXPECT_TRUE(game.removeCreature(&other));
    game.flushSendBuffers();
}

TEST_F(GameCreatures, RemovingTakesTheCreatureOutOnceAndLetsItGoAtTheFlush)
{
    TestCreature rat("rat");
    enter(rat);
    std::atomic<int> ticks{0};
    rat.thinkEventId = game.scheduleTask(createTask(60000, [&ticks](Game*) { ++ticks; }));
    rat.attackEventId = game.scheduleTask(createTask(60000, [&ticks](Game*) { ++ticks; }));
    const size_t worldTasks = GameTestAccess::liveTaskIds(game).size() - 2;

    EXPECT_TRUE(game.removeCreature(&rat));
    EXPECT_TRUE(rat.removed);
    EXPECT_EQ(game.findCreature(rat.getID()), nullptr);
    EXPECT_TRUE(game.getMap()->getTile(100, 100, 7)->getCreatures().empty());
    EXPECT_EQ(GameTestAccess::liveTaskIds(game).size(), worldTasks) << "its ticks are cancelled";
    EXPECT_EQ(rat.references(), 1) << "the world's reference waits for the flush";
    game.flushSendBuffers();
    EXPECT_EQ(rat.references(), 0);
    EXPECT_FALSE(game.removeCreature(&rat));
}

TEST_F(GameCreatures, ACreatureNotOnTheTileAtItsPositionIsNotRemoved)
{
    TestCreature rat("rat");
    enter(rat);
    game.getMap()->getTile(rat.pos)->removeThing(&rat);
    EXPECT_FALSE(game.removeCreature(&rat));
    EXPECT_FALSE(rat.removed);
    EXPECT_EQ(game.findCreature(rat.getID()), &rat);
    game.creatures.remove(rat.getID());
    rat.release();
}

}  // namespace
