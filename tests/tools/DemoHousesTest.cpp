// The demo world's houses, arena and sign as committed: they load onto the demo map, the house
// files are in the form a save writes, and the furniture the map puts in the houses is there once
// after every restart that follows a save.
#include <gtest/gtest.h>

#include "ServerProcess.h"
#include "game/Game.h"
#include "game/PvpArenas.h"
#include "game/Readables.h"
#include "support/ItemFixtures.h"
#include "support/MapDump.h"
#include "support/TestSupport.h"

namespace {

const std::string DEMO = std::string(SOURCE_ROOT) + "/data/";

// The demo world started from a data folder: the map, then houses, arenas and readables.
struct DemoWorld {
    // Each step runs whatever the one before it returned. The results go into flags and the
    // printed text into output, so a test can assert the flags and show that text as the reason
    // for a failure.
    explicit DemoWorld(const std::string& dataDir)
    {
        testing::internal::CaptureStdout();
        mapLoaded = game.loadWorldMap(dataDir + "world/town.vkbm", "VKBM") == MAP_LOADED;
        housesLoaded = game.houses.load(game, dataDir);
        arenasLoaded = loadPvpArenas(game, dataDir);
        readablesLoaded = loadReadables(game, dataDir);
        output = testing::internal::GetCapturedStdout();
    }
    const House& house(size_t index) const { return *game.houses.getHouses().at(index); }
    // What every house tile holds, one line each, not telling the map's items from the others.
    std::string houseContents() const
    {
        std::string text;
        for (const auto& house : game.houses.getHouses()) {
            for (const Position& pos : house->getTiles()) {
                std::string tile = dumpTile(*game.tileAt(pos));
                // Each pass cuts the four characters of one " map" marker, so "1740 map {}"
                // becomes "1740 {}", and the loop ends when none is left. Without this, the same
                // item could not compare equal when one dump marks it as the map's and the other
                // does not.
                for (size_t at; (at = tile.find(" map")) != std::string::npos;) tile.erase(at, 4);
                text += std::to_string(pos.x) + " " + std::to_string(pos.y) + ": " + tile + "\n";
            }
        }
        return text;
    }

    Game game;
    bool mapLoaded = false;
    bool housesLoaded = false;
    bool arenasLoaded = false;
    bool readablesLoaded = false;
    std::string output;
};

class DemoHouses : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadDemoItemTypes(); }
    // Each test gets its own copy of the data folder, because two of them save houses. The
    // committed files stay as they are and can serve as the expected contents.
    void SetUp() override { copyDemoWorld(dir.path()); }
    std::string data() const { return dir.path() + "/"; }

    ScratchDir dir;
};

}  // namespace

TEST_F(DemoHouses, TwoHousesAnArenaAndASignLoadOntoTheTown)
{
    const DemoWorld world(data());
    ASSERT_TRUE(world.mapLoaded && world.housesLoaded && world.arenasLoaded && world.readablesLoaded) << world.output;
    // The whole captured text is compared, so this also shows that loading the houses, arenas and
    // readables prints nothing to stdout.
    EXPECT_EQ(world.output, ":: Loading map from: VKBM\nMap size: 256x256\nMap description: Demo town\n");

    // This has to stop the test on failure, since house(0) and house(1) below index the list.
    ASSERT_EQ(world.game.houses.getHouses().size(), 2u);
    const House& oak = world.house(0);
    EXPECT_EQ(oak.getName(), "Oakhouse");
    EXPECT_EQ(oak.getOwner(), "Demo Knight");
    EXPECT_EQ(oak.getPlayerRights("Demo Sorcerer"), HOUSE_RIGHTS_GUEST);
    EXPECT_EQ(oak.getTiles().size(), 24u);
    EXPECT_EQ(oak.getFrontDoor(), Position(118, 106, 7));
    EXPECT_EQ(world.game.tileAt(118, 106, 7)->getHouse(), &oak);
    EXPECT_EQ(world.game.tileAt(122, 105, 7)->getHouse(), &oak);
    EXPECT_EQ(oak.describeDoor(), "You see a door.\n It belongs to house 'Oakhouse'.\n Demo Knight owns this house.");
    const House& pond = world.house(1);
    EXPECT_EQ(pond.getName(), "Pondside");
    EXPECT_FALSE(pond.hasOwner());
    EXPECT_EQ(pond.getTiles().size(), 12u);
    EXPECT_EQ(world.game.tileAt(104, 109, 7)->getHouse(), &pond);
    EXPECT_FALSE(world.game.tileAt(106, 104, 7)->isHouse());  // the temple
    EXPECT_EQ(world.game.houses.countHouseTiles("Oakhouse"), 24);
    EXPECT_EQ(world.game.houses.countHouseTiles("Pondside"), 12);
    EXPECT_EQ(world.game.houses.countHousesOwnedBy("Demo Knight"), 1);

    // The scan covers 40 by 15 squares of floor 7. An arena tile must lie in x 112 to 121 and y
    // 110 to 112, which is 10 x 3 = 30 squares, so the count of 30 together with the bounds check
    // means that the whole rectangle is arena and nothing else in the scanned part is. The exit at
    // 116,109 lies one row north of it.
    int arenaTiles = 0;
    for (int32_t x = 100; x < 140; ++x) {
        for (int32_t y = 100; y < 115; ++y) {
            const Tile* tile = world.game.tileAt(x, y, 7);
            if (!tile || !tile->isPvpArena()) continue;
            ++arenaTiles;
            EXPECT_TRUE(x >= 112 && x <= 121 && y >= 110 && y <= 112) << x << " " << y;
            EXPECT_EQ(tile->getPvpArenaExit(), Position(116, 109, 7));
        }
    }
    EXPECT_EQ(arenaTiles, 30);

    const Item* sign = world.game.tileAt(112, 109, 7)->getFirstDownItem();
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->getDescription(false),
              "a sign\nYou read: Arena: on the grass below, nobody dies. \nHouses: Oakhouse up the street, "
              "Pondside to the west.");
}

TEST_F(DemoHouses, HouseFilesAreInTheFormASaveWrites)
{
    DemoWorld world(data());
    ASSERT_TRUE(world.housesLoaded) << world.output;
    for (const auto& house : world.game.houses.getHouses()) {
        // The save goes to the house's file in the scratch copy, and the result is compared byte
        // for byte with the committed file. A committed file that loads well but is laid out
        // differently from a saved one therefore fails here. The committed file has to be named
        // after the house, with .xml added.
        ASSERT_TRUE(house->save());
        EXPECT_EQ(readWholeFile(house->getFilePath()), readWholeFile(DEMO + "houses/" + house->getName() + ".xml"))
            << house->getName();
    }
}

TEST_F(DemoHouses, FurnitureOfTheMapIsInTheHousesOnceAfterEachRestart)
{
    std::string first;
    {
        // This world lives only in the inner block, so it is gone before the first restart, and
        // only what was saved in the scratch folder carries over.
        DemoWorld world(data());
        ASSERT_TRUE(world.housesLoaded) << world.output;
        first = world.houseContents();
        // The lines searched for carry no " map" because houseContents() strips it. Nested braces
        // are containers: on 104 110, item 1988 holds 1987, which itself holds five of 2152.
        EXPECT_NE(first.find("117 103: ground 405 | down [1650] | special 1\n"), std::string::npos) << first;
        EXPECT_NE(first.find("118 103: ground 405 | down [1987 {2148 x50, 2674 x3}]\n"), std::string::npos) << first;
        EXPECT_NE(first.find("104 110: ground 405 | down [1988 {1987 {2152 x5}, 2376}]\n"), std::string::npos) << first;
        ASSERT_TRUE(world.game.houses.save(world.game));
    }
    // Each round loads what the round before saved and saves again, so the second restart reads
    // files written by a world that was itself restored. Every round is compared with the first
    // start, not with its predecessor, so furniture put in twice or lost shows up even if it only
    // happens on the second restart.
    for (int restart = 1; restart <= 2; ++restart) {
        DemoWorld world(data());
        ASSERT_TRUE(world.housesLoaded) << world.output;
        EXPECT_EQ(world.houseContents(), first) << "restart " << restart;
        ASSERT_TRUE(world.game.houses.save(world.game));
    }
}
