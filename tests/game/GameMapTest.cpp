// The game's map: none before the world map is loaded, a map kind that no loader reads ends the
// process, and the player limit read with it.
#include <iostream>

#include <gtest/gtest.h>

#include "game/Game.h"
#include "support/PlayerFixtures.h"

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

TEST(GameMap, ThePlayerLimitComesFromMaxplayersAndWithoutANumberThereIsNone)
{
    struct Case {
        const char* config;
        int32_t limit;
    };
    const Case cases[] = {
        {"", NO_PLAYER_LIMIT},          {"maxplayers = \"\"\n", NO_PLAYER_LIMIT},
        {"maxplayers = \"many\"\n", NO_PLAYER_LIMIT}, {"maxplayers = \"0\"\n", 0},
        {"maxplayers = \"50\"\n", 50},  {"maxplayers = 20\n", 20},
        {"maxplayers = \" 7 players\"\n", 7},
    };
    const ScratchDir dir;
    const std::string mapFile = dir.write("map.xml", "<map width=\"1\" height=\"1\"/>");
    for (const Case& c : cases) {
        loadTestConfig(c.config);
        Game game;
        testing::internal::CaptureStdout();
        EXPECT_EQ(game.loadWorldMap(mapFile, "XML"), MAP_LOADED);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(game.getPlayerLimit(), c.limit) << c.config;
    }
}
