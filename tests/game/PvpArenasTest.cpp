// The arena loader: the tiles of each arena marked with its exit, boxes in either order, and the
// failures that stop it after their message, keeping the marks made before.
#include "game/PvpArenas.h"

#include <gtest/gtest.h>

#include "GameTestAccess.h"
#include "game/Game.h"
#include "support/ItemFixtures.h"

namespace {

// A game whose map has grass on floors 7 and 8 for x and y 100 to 104.
struct ArenaWorld {
    // The map comes from giveMap(game), so game must already be constructed. Members are built in
    // the order they are declared, which is why game stands before map.
    ArenaWorld() : map(GameTestAccess::giveMap(game))
    {
        for (int32_t z = 7; z <= 8; ++z)
            for (int32_t x = 100; x <= 104; ++x)
                for (int32_t y = 100; y <= 104; ++y) map.setTile(x, y, z, testitems::GRASS);
    }
    // The tile is used without a null check, so ask only about squares within the grass.
    bool isArena(int32_t x, int32_t y, int32_t z) const { return map.getTile(x, y, z)->isPvpArena(); }

    Game game;
    Map& map;
};

class PvpArenasTest : public ::testing::Test {
protected:
    // Runs before the first test of the suite, so the item types are loaded by the time an
    // ArenaWorld lays its grass.
    static void SetUpTestSuite() { loadTestItemTypes(); }

    // Writes the file and loads it into the world.
    bool load(ArenaWorld& world, const std::string& arenas, std::string* output = nullptr)
    {
        // Each call writes under the same name, so the loader reads the text of this call even
        // when a test loads many files in turn.
        dir.write("pvparenas.xml", arenas);
        testing::internal::CaptureStdout();
        const bool loaded = loadPvpArenas(world.game, dir.path() + "/");
        // The capture is ended even when the caller wants no output, because the next call could
        // not start another while this one is open.
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output) *output = printed;
        return loaded;
    }

    ScratchDir dir;
};

}  // namespace

TEST_F(PvpArenasTest, EveryListedTileGetsItsArenasExitAsTheFileStatesIt)
{
    ArenaWorld world;
    const Map& map = world.map;
    // The box has its x and z ends reversed: x 103 to 102 and z 8 to 7 with y fixed at 101 give 2
    // x 1 x 2 = 4 tiles. With the single tile that makes the five positions checked below. The
    // exits at 500 501 7 and 1 2 3 lie outside the grass and are still taken as written.
    ASSERT_TRUE(load(world, "<pvparenas>\n"
                     "  <pvparena exitx=\"500\" exity=\"501\" exitz=\"7\">\n"
                     "    <tile x=\"100\" y=\"100\" z=\"7\"/>\n"
                     "    <tiles fromx=\"103\" fromy=\"101\" fromz=\"8\" tox=\"102\" toy=\"101\" toz=\"7\"/>\n"
                     "  </pvparena>\n"
                     "  <pvparena exitx=\"104\" exity=\"104\" exitz=\"7\"/>\n"
                     "  <pvparena exitx=\"1\" exity=\"2\" exitz=\"3\"><tile x=\"104\" y=\"100\" z=\"8\"/></pvparena>\n"
                     "</pvparenas>"));
    const Position first[] = {{100, 100, 7}, {102, 101, 7}, {102, 101, 8}, {103, 101, 7}, {103, 101, 8}};
    for (const Position& pos : first) {
        ASSERT_TRUE(map.getTile(pos)->isPvpArena()) << pos;
        EXPECT_EQ(map.getTile(pos)->getPvpArenaExit(), Position(500, 501, 7)) << pos;
    }
    // This arena follows the empty one, so its mark also shows that an arena without tiles does
    // not end the load.
    EXPECT_EQ(map.getTile(104, 100, 8)->getPvpArenaExit(), Position(1, 2, 3));
    // Squares next to the marked ones: 101 100 7 lies beside the single tile, 102 102 8 one step
    // past the box in y.
    EXPECT_FALSE(world.isArena(101, 100, 7));
    EXPECT_FALSE(world.isArena(104, 104, 7));  // the empty arena marks nothing, not even its exit
    EXPECT_FALSE(world.isArena(102, 102, 8));
}

TEST_F(PvpArenasTest, FailureStopsTheLoadAfterItsMessageKeepingTheMarksBefore)
{
    struct Case {
        const char* what;
        std::string file;
        std::string output;
    };
    // A complete exit shared by the cases, so that a refusal comes from what the case changes and
    // not from here.
    const std::string exit = "exitx=\"1\" exity=\"1\" exitz=\"7\"";
    // A tile may be marked once, even within one arena: the box from 100 100 to 101 101 runs into
    // the tile already marked at 101 101. Messages pad x and y to five digits and z to three, so
    // 101 101 7 reads 00101 / 00101 / 007. The last three files fail without a word on stdout.
    const Case cases[] = {
        {"tile twice in one arena",
         "<pvparenas><pvparena " + exit + "><tile x=\"101\" y=\"101\" z=\"7\"/><tiles fromx=\"100\" fromy=\"100\" "
         "fromz=\"7\" tox=\"101\" toy=\"101\" toz=\"7\"/></pvparena></pvparenas>",
         "\nTile ( 00101 / 00101 / 007 ) is already assigned to arena!"},
        {"tile in two arenas",
         "<pvparenas><pvparena " + exit + "><tile x=\"101\" y=\"101\" z=\"7\"/></pvparena><pvparena " + exit +
             "><tile x=\"101\" y=\"101\" z=\"7\"/></pvparena></pvparenas>",
         "\nTile ( 00101 / 00101 / 007 ) is already assigned to arena!"},
        {"tile off the map",
         "<pvparenas><pvparena " + exit + "><tile x=\"101\" y=\"101\" z=\"7\"/><tile x=\"99\" y=\"100\" z=\"7\"/>"
         "</pvparena></pvparenas>",
         "\nTile ( 00099 / 00100 / 007 ) is not valid!"},
        {"arena without its exit z",
         "<pvparenas><pvparena exitx=\"1\" exity=\"1\"><tile x=\"101\" y=\"101\" z=\"7\"/></pvparena></pvparenas>", ""},
        {"wrong root", "<pvparena " + exit + "><tile x=\"101\" y=\"101\" z=\"7\"/></pvparena>", ""},
        {"malformed", "<pvparenas><pvparena " + exit + "></pvparenas>", ""},
    };
    for (const Case& c : cases) {
        // A shared world would keep the mark on 101 101 7, and the next case would fail on that
        // tile for the wrong reason.
        ArenaWorld world;
        std::string output;
        EXPECT_FALSE(load(world, c.file, &output)) << c.what;
        EXPECT_EQ(output, c.output) << c.what;
        // Each file that ends in a message lists 101 101 7 before the tile that fails, so this
        // mark must survive. The silent failures promise no such mark.
        if (!c.output.empty()) {
            EXPECT_TRUE(world.isArena(101, 101, 7)) << c.what;
        }
    }
    ArenaWorld world;
    // Called directly, because load() would first write a file and then read from the directory
    // that exists.
    EXPECT_FALSE(loadPvpArenas(world.game, dir.path() + "/missing/"));
}
