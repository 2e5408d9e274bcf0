// Moving things on the ground: creatures stepping by themselves and pushed, items dragged and
// thrown, with the rules of reach, the line of throw, blocking, protection zones, house tiles,
// floor changes by stairs, holes, ladders and edges, piles to climb and teleports.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "support/WorldFixtures.h"
#include "world/Teleport.h"

namespace {

using Log = std::vector<std::string>;

const Position here(100, 100, 7);

// A world of grass (TestWorld) whose settings are the defaults of the move rules.
class Moves : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = serverConfig.settings;
        serverConfig.settings.accessremote = 3;
        serverConfig.settings.accessprotect = 3;
        serverConfig.settings.accesshouse = 3;
        serverConfig.settings.maxhousetileitems = 10;
    }
    void TearDown() override { serverConfig.settings = saved; }

    // A tile with the ground there, outside the grass of the world or on another floor.
    Tile* makeTile(const Position& pos, uint16_t ground = testitems::GRASS)
    {
        world.game.getMap()->setTile(pos.x, pos.y, pos.z, ground);
        return world.tile(pos);
    }
    // The player steps as its walk request asks: the thing it moves is itself.
    void step(Player* player, const Position& to)
    {
        world.game.thingMove(player, player, uint16_t(to.x), uint16_t(to.y), uint8_t(to.z), 1);
    }

    Settings saved;
    TestWorld world;
};

}  // namespace

TEST_F(Moves, AStepMovesTheCreatureAndTellsPlayersFirstThenMonsters)
{
    Player* ann = world.enterPlayer("ann", here);
    world.enterPlayer("bob", Position(103, 100, 7));
    world.enter(world.monster("rat", Position(102, 102, 7)));
    world.takeLog();

    step(ann, Position(101, 99, 7));  // north-east

    EXPECT_EQ(ann->pos, Position(101, 99, 7));
    EXPECT_EQ(world.tile(Position(101, 99, 7))->getFirstCreature(), ann);
    EXPECT_EQ(world.tile(here)->getFirstCreature(), nullptr);
    EXPECT_EQ(ann->getDirection(), EAST);  // a diagonal step faces east or west
    EXPECT_EQ(world.takeLog(), (Log{"ann sees move of ann from 100 100 7 at 1", "bob sees move of ann from 100 100 7 at 1",
                                    "rat sees move of ann from 100 100 7 at 1"}));
}

TEST_F(Moves, TheFacingOfAStepFollowsItsDirection)
{
    struct Case {
        Position to;
        Direction facing;
    };
    const Case cases[] = {
        {{100, 99, 7}, NORTH}, {{100, 101, 7}, SOUTH}, {{101, 100, 7}, EAST}, {{99, 100, 7}, WEST},
        {{99, 99, 7}, WEST},   {{101, 101, 7}, EAST},
    };
    for (const Case& c : cases) {
        Player* ann = world.enterPlayer("ann", here);
        step(ann, c.to);
        EXPECT_EQ(ann->pos, c.to);
        EXPECT_EQ(ann->getDirection(), c.facing) << c.to;
        world.game.removeCreature(ann);
    }
}

TEST_F(Moves, AStepThatIsRefusedLeavesTheCreatureWhereItStood)
{
    Player* ann = world.enterPlayer("ann", here);
    world.enterPlayer("bob", Position(99, 100, 7));
    world.lay(testitems::WALL, Position(101, 100, 7));
    makeTile(Position(100, 101, 7), testitems::WATER_GROUND);
    world.takeLog();

    struct Case {
        Position to;
        Log told;
    };
    const Case cases[] = {
        {{101, 100, 7}, {"ann text 23 Sorry, not possible.", "ann cancel walk"}},  // a wall
        {{99, 100, 7}, {"ann text 23 Sorry, not possible.", "ann cancel walk"}},   // a creature
        {{100, 101, 7}, {"ann text 23 Sorry, not possible.", "ann cancel walk"}},  // water
        {{102, 100, 7}, {"ann cancel Destination is out of reach."}},               // two squares
        {{100, 100, 6}, {"ann cancel Destination is out of reach."}},               // another floor
    };
    for (const Case& c : cases) {
        step(ann, c.to);
        EXPECT_EQ(ann->pos, here) << c.to;
        EXPECT_EQ(world.takeLog(), c.told) << c.to;
    }
}
