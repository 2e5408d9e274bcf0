// The game's map: none before the world map is loaded, and a map kind that no loader reads ends
// the process.
#include <iostream>

#include <gtest/gtest.h>

#include "game/Game.h"

TEST(GameMap, NoMapBeforeLoadingAndNoSpectatorsWithout)
{
    Game game;
    EXPECT_EQ(game.getMap(), nullptr);
    EXPECT_EQ(game.getPlayerLimit(), 0);
    SpectatorList list;
    ScopedLock lock(game.gameLock);
    game.collectSpectators(SpectatorRange(Position(100, 100, 7), true), list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(game.creatureCount(), 0u);
}

TEST(GameMap, UnknownMapKindEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the game runs its event thread
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf());  // death tests read the error stream
            Game game;
            game.loadWorldMap("world/map.xml", "Xml");
        },
        ::testing::ExitedWithCode(1), "FATAL: couldnt determine the map format! exiting1");
}
