// The map: the tile store and its refusals, grounds, cleaning, loading by kind, creatures
// entering the world, spectator ranges and searches, lines of throw and stored paths.
#include "world/Map.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <vector>

#include <gtest/gtest.h>

#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "support/MapFixtures.h"

using namespace testitems;

namespace {

// The fixture holds no state of its own. Tests build their own Map or DrawnMap, so nothing placed
// on a map in one test carries over to another; only the item types are shared.
class MapTest : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite. The ids used below, such as
    // GRASS and SWORD, are meant to be looked up in types loaded here, so a test moved to another
    // fixture needs the same call.
    static void SetUpTestSuite() { loadTestItemTypes(); }
};

TEST_F(MapTest, TilesSharingABucketAreStoredAndFoundApart)
{
    // The first six share one bucket (x and y mod 128 alike). The floor and the rows above 127
    // must not run into each other in the key, so (5, 5, 8) and (5, 133, 0) stay two tiles; and
    // the store begins at x and y 0.
    const Position stored[] = {{5, 5, 7},   {133, 5, 7}, {5, 133, 7}, {5, 5, 6}, {5, 5, 8},
                               {5, 133, 0}, {0, 5, 7},   {5, 0, 7},   {0, 0, 0}};
    Map map;
    // Keeps the address from each first call, so that the later lookups can be compared by
    // identity and not merely by being non-null.
    std::vector<Tile*> tiles;
    for (const Position& pos : stored) {
        tiles.push_back(map.getOrCreateTile(pos.x, pos.y, pos.z));
        ASSERT_NE(tiles.back(), nullptr) << pos;
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(map.getTile(stored[i]), tiles[i]) << stored[i];
        // Asking again for a stored position must hand back the same tile. A second tile would
        // also show in the count below, which has to stay at the nine positions listed.
        EXPECT_EQ(map.getOrCreateTile(stored[i].x, stored[i].y, stored[i].z), tiles[i]) << stored[i];
        for (size_t j = 0; j < i; ++j) EXPECT_NE(tiles[i], tiles[j]) << stored[i] << " and " << stored[j];
    }
    EXPECT_EQ(map.tileCount(), std::size(stored));
    // 133 mod 128 is 5, so this position falls in the crowded bucket although it was never
    // created. The lookup must compare whole positions and not stop at a bucket that has entries.
    EXPECT_EQ(map.getTile(133, 133, 7), nullptr);
    EXPECT_EQ(map.getTile(6, 5, 7), nullptr);
    // Column (5, 133) has tiles on floors 7 and 0 only, so a lookup that dropped the floor would
    // wrongly find one of them.
    EXPECT_EQ(map.getTile(5, 133, 8), nullptr);
}

TEST_F(MapTest, PositionsOutsideTheStoreAreRefusedAndNeverAlias)
{
    Map map;
    // MAP_MAX_XY is itself a valid coordinate, the last one. These two tiles also serve as bait:
    // (-1, 5, 15) and (5, -1, 0) below differ from them only in the coordinate at the edge, so a
    // key that wrapped -1 round to the top would find one of them.
    ASSERT_NE(map.getOrCreateTile(MAP_MAX_XY, 5, 15), nullptr);
    ASSERT_NE(map.getOrCreateTile(5, MAP_MAX_XY, 0), nullptr);
    const Position refused[] = {{5, 5, 16}, {5, 5, -1}, {5, 5, 255}, {-1, 5, 15},
                                {5, -1, 0}, {MAP_MAX_XY + 1, 5, 15}, {5, MAP_MAX_XY + 1, 0}};
    // Creating and looking up must refuse alike, and creation goes first: had it stored something
    // under a wrong key, the lookup right after it could bring that to light.
    for (const Position& pos : refused) {
        EXPECT_EQ(map.getOrCreateTile(pos.x, pos.y, pos.z), nullptr) << pos;
        EXPECT_EQ(map.getTile(pos), nullptr) << pos;
    }
    // setTile has no result to check, so the lookup afterwards shows that an invalid floor leaves
    // nothing behind.
    map.setTile(5, 5, 16, GRASS);
    EXPECT_EQ(map.getTile(5, 5, 16), nullptr);
}

TEST_F(MapTest, SetTileGivesANewGroundAndReleasesTheOldOne)
{
    Map map;
    map.setTile(10, 20, 7, GRASS);
    // This pointer is used through all the ground changes that follow. They rely on setTile
    // changing the ground inside the existing tile and not replacing the tile, which the
    // comparison near the end confirms.
    const Tile* tile = map.getTile(10, 20, 7);
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(tile->getGround(), nullptr);
    EXPECT_EQ(tile->getGround()->getId(), GRASS);
    EXPECT_EQ(tile->getGround()->pos, Position(10, 20, 7));
    EXPECT_FALSE(tile->getGround()->removed);

    map.setTile(10, 20, 7, ROCK_GROUND);
    EXPECT_EQ(tile->getGround()->getId(), ROCK_GROUND);
    map.setTile(10, 20, 7, SWORD);  // not a ground: the tile is left without one
    EXPECT_EQ(tile->getGround(), nullptr);
    map.setTile(10, 20, 7, GRASS);
    // Id 0 clears the ground but keeps the tile in the store, so a tile without ground and a
    // missing tile remain different states.
    map.setTile(10, 20, 7, 0);
    EXPECT_EQ(tile->getGround(), nullptr);
    EXPECT_EQ(map.getTile(10, 20, 7), tile);
    // On a position with no tile yet, id 0 still creates one; it just has no ground.
    map.setTile(11, 20, 7, 0);
    ASSERT_NE(map.getTile(11, 20, 7), nullptr);
    EXPECT_EQ(map.getTile(11, 20, 7)->getGround(), nullptr);
}

TEST_F(MapTest, CleanRunsOverEveryTileAndAddsUp)
{
    // Three tiles, two of them in one column on different floors and one far to the east, so that
    // a walk which missed a floor or a distant part of the store would give a smaller sum.
    Map map;
    map.setTile(1, 1, 7, GRASS);
    map.setTile(300, 2, 7, GRASS);
    map.setTile(1, 1, 8, GRASS);
    map.getTile(1, 1, 7)->addThing(Item::create(SWORD));
    map.getTile(300, 2, 7)->addThing(Item::create(SWORD));
    map.getTile(300, 2, 7)->addThing(Item::create(KEY));
    map.getTile(1, 1, 8)->addThing(Item::create(BOULDER));
    // The count is of items removed, not of tiles visited: one sword on the first tile, a sword
    // and a key on the second, nothing on the third, hence 1 + 2 + 0 = 3. The boulder is not
    // cleaned away, as the last check shows.
    EXPECT_EQ(map.clean(), 3u);
    EXPECT_EQ(map.getTile(300, 2, 7)->getDownItems().size(), 0u);
    EXPECT_EQ(map.getTile(1, 1, 8)->getDownItems().size(), 1u);
}

TEST_F(MapTest, SizeAndSpawnFileStartEmpty)
{
    Map map;
    EXPECT_EQ(map.getWidth(), 0);
    EXPECT_EQ(map.getHeight(), 0);
    EXPECT_EQ(map.getSpawnFile(), "");
    map.setWidth(1024);
    map.setHeight(768);
    map.setSpawnFile("world/spawns.xml");
    EXPECT_EQ(map.getWidth(), 1024);
    EXPECT_EQ(map.getHeight(), 768);
    EXPECT_EQ(map.getSpawnFile(), "world/spawns.xml");
}

TEST_F(MapTest, UnknownMapKindEndsTheProcessWithTheReason)
{
    // Kinds are matched with their case: "xml" and "vkbm" end the process here, while the next
    // test loads maps with "XML" and "VKBM".
    for (const char* kind : {"xml", "vkbm", "", "OTBM"}) {
        // EXPECT_EXIT runs the block in a child process, so both the exit and the redirected
        // std::cout stay there and the loop goes on with the next kind.
        EXPECT_EXIT(
            {
                std::cout.rdbuf(std::cerr.rdbuf());  // death tests read the error stream
                Map().loadMap("world/map.xml", kind);
            },
            ::testing::ExitedWithCode(1), "FATAL: couldnt determine the map format! exiting1")
            << kind;
    }
}

TEST_F(MapTest, KnownMapKindsNameTheirLoaderAndPassItsAnswerOn)
{
    ScratchDir dir;
    // Both files describe the same small map, 8 wide and 9 high with ground 4526 at (1, 1, 7), so
    // one set of checks after loading serves both loaders.
    const std::string nodeTree =
        dir.nodeTree("world.vkbm", "node 0 { u32 0 u16 8 u16 9 u32 2 u32 3 node 2 { node 4 { u16 1 u16 1 u8 7 "
                                   "node 5 { u8 0 u8 0 u8 9 u16 4526 } } } }");
    const std::string xml = dir.write("world.xml", "<map width=\"8\" height=\"9\"><tile x=\"1\" y=\"1\" z=\"7\" "
                                                   "ground=\"4526\"/></map>");
    struct Case {
        const char* kind;
        std::string file;
        int32_t result;
        std::string output;
    };
    // The expected output is the whole of what is printed, so a line added to or dropped from a
    // loader's log fails here. For the missing file the announcement of the kind still appears,
    // because it comes before the load fails.
    const Case cases[] = {
        {"VKBM", nodeTree, MAP_LOADED, ":: Loading map from: VKBM\nMap size: 8x9\nMap description: \n"},
        {"VKBM", dir.file("missing.vkbm"), MAP_LOAD_FAILED, ":: Loading map from: VKBM\n"},
        {"XML", xml, MAP_LOADED, ":: Loading map from: VKX (XML2-based)\n:: Loaded map " + xml + "\n:: W: 8  H: 9\n"},
    };
    for (const Case& c : cases) {
        Map map;
        // Capture starts and ends within each case; otherwise the output of one load would be
        // compared together with that of the next.
        testing::internal::CaptureStdout();
        EXPECT_EQ(map.loadMap(c.file, c.kind), c.result) << c.kind << " " << c.file;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        // Only a successful load promises the tile. The map of the failed case is not looked into.
        if (c.result == MAP_LOADED) {
            ASSERT_NE(map.getTile(1, 1, 7), nullptr) << c.kind;
            EXPECT_EQ(map.getTile(1, 1, 7)->getGround()->getId(), GRASS);
        }
    }
}

// Creatures entering the world: the 3x3 square around a taken tile, in column order.
TEST_F(MapTest, PlacementFallsBackToTheFirstFreeTileOfTheSquare)
{
    // The wanted square is always the centre of the drawing; E marks where the creature goes.
    struct Case {
        const char* name;
        std::vector<std::string> rows;
    };
    // The centre is tried first, then the columns from west to east, each from north to south. In
    // the middle-column case all three western tiles are unfit and so are the north and centre
    // ones, which leaves E at the south, although the whole eastern column is free.
    const Case cases[] = {
        {"wanted tile free", {"...", ".E.", "..."}},
        {"wanted tile walled", {"E..", ".#.", "..."}},
        {"west column first, north to south", {"#..", "#c.", "E.."}},
        {"then the middle column", {"##.", "^#.", "pE."}},
        {"missing tiles are skipped", {"  #", " ##", " #E"}},
        {"then the east column", {"##E", "##.", "##."}},
    };
    for (const Case& c : cases) {
        DrawnMap drawn(c.rows);
        TestCreature creature;
        // The position is both input and output: it starts as the centre of the drawing and
        // placeCreature overwrites it with the tile it chose. It is therefore made afresh for each
        // case.
        Position pos(drawn.origin.x + 1, drawn.origin.y + 1, drawn.origin.z);
        EXPECT_TRUE(drawn.map.placeCreature(pos, &creature)) << c.name;
        EXPECT_EQ(pos, drawn.at('E')) << c.name;
        EXPECT_EQ(creature.pos, pos) << c.name;
        EXPECT_EQ(drawn.map.getTile(pos)->getFirstCreature(), &creature) << c.name;
        EXPECT_EQ(creature.references(), 0) << c.name;  // the map takes no reference
    }
}

TEST_F(MapTest, PlacedCreatureGoesInFrontOfTheOthersOnItsTile)
{
    DrawnMap drawn({"..."});
    TestCreature first, second;
    Position pos(100, 100, 7);
    ASSERT_TRUE(drawn.map.placeCreature(pos, &first));
    // Set back to the wanted tile, since the call may have changed it.
    pos = Position(100, 100, 7);
    ASSERT_TRUE(drawn.map.placeCreature(pos, &second));  // the first blocks its own tile
    // The search round (100, 100) finds no tiles to the west, north or south, and the centre is
    // taken, so the first free tile is the eastern neighbour (101, 100).
    EXPECT_EQ(pos, Position(101, 100, 7));
    EXPECT_TRUE(drawn.map.removeCreature(&first));
    // Removing a creature that is no longer on the map reports false, so a caller can tell a real
    // removal from a repeated one.
    EXPECT_FALSE(drawn.map.removeCreature(&first));
    EXPECT_EQ(drawn.map.getTile(100, 100, 7)->getCreatures().size(), 0u);
}

TEST_F(MapTest, BlockedCreatureGoesToTheFallbackItsCallerGivesAndStaysOutWithout)
{
    // The square around the wanted tile (101, 101) is all wall. The free row at y 104 lies beyond
    // the missing row 103, outside that square, so only the fallback argument can lead there.
    DrawnMap drawn({"###", "###", "###", "   ", "..."});
    const Position wanted(101, 101, 7);
    const Position home(102, 104, 7);

    TestPlayer player(nullptr, "Alice");
    Position pos = wanted;
    EXPECT_TRUE(drawn.map.placeCreature(pos, &player, {}, home));
    EXPECT_EQ(pos, home);
    EXPECT_EQ(player.pos, home);
    EXPECT_EQ(drawn.map.getTile(home)->getFirstCreature(), &player);

    TestMonster monster;
    monster.masterPos = home;  // a home of its own is no fallback: only the caller gives one
    pos = wanted;
    EXPECT_FALSE(drawn.map.placeCreature(pos, &monster));
    // (31, 31, 7) is where a test creature stands before it has entered a map, so seeing it here
    // means that the failed placement did not touch the creature's own position.
    EXPECT_EQ(monster.pos, Position(31, 31, 7));

    // A fallback that is taken as well leaves the creature out, at the fallback position.
    TestPlayer second(nullptr, "Bob");
    pos = wanted;
    // The fallback is one tile, not the centre of a second search: (101, 104) beside it is free,
    // yet Bob is not put there. The position passed in has moved to the fallback even though the
    // call fails, so a caller can't count on it still holding the wanted tile.
    EXPECT_FALSE(drawn.map.placeCreature(pos, &second, {}, home));
    EXPECT_EQ(pos, home);
    EXPECT_EQ(drawn.map.getTile(home)->getCreatures().size(), 1u);
    drawn.map.removeCreature(&player);
}

TEST_F(MapTest, PlacementLooksNoFurtherThanTheSquareAroundTheWantedTile)
{
    // The free tiles form a ring two squares from the centre, just outside the 3x3 search.
    DrawnMap drawn({".....", ".###.", ".###.", ".###.", "....."});
    TestCreature creature;
    const Position wanted(102, 102, 7);
    Position pos = wanted;
    EXPECT_FALSE(drawn.map.placeCreature(pos, &creature));
    // With no fallback given, a failed placement leaves the passed position as it was, unlike the
    // failure with a fallback in the test above.
    EXPECT_EQ(pos, wanted);
    EXPECT_EQ(creature.pos, Position(31, 31, 7));
    for (const Position& free : drawn.find('.')) EXPECT_TRUE(drawn.map.getTile(free)->getCreatures().empty()) << free;
}

TEST_F(MapTest, PlacementNeedsRoomOnTheTile)
{
    DrawnMap drawn({".."});
    // The tile has walkable ground and no creature. Filling it until hasRoom turns false makes
    // lack of room the only reason to refuse it, and the creature goes to its neighbour.
    Tile* wanted = drawn.map.getTile(100, 100, 7);
    while (wanted->hasRoom()) ASSERT_TRUE(wanted->addThing(Item::create(SWORD)));
    TestCreature creature;
    Position pos(100, 100, 7);
    EXPECT_TRUE(drawn.map.placeCreature(pos, &creature));
    EXPECT_EQ(pos, Position(101, 100, 7));
}

// Spectators: one creature per floor, placed inside that floor's shifted window, shows which
// floors a range scans and in what order.
TEST_F(MapTest, SpectatorRangesScanTheFloorsAViewerSees)
{
    struct Case {
        int32_t centreZ;
        bool multiFloor;
        std::vector<int32_t> floors;
    };
    // A centre on floors 0 to 7 scans all of 7 down to 0, whichever floor it is. Below that the
    // scan runs from two floors deeper to two floors higher, cut off at 15 and at 8: centre 9
    // gives 11 to 8 and not 7, centre 14 gives 15 to 12 and not 16.
    const Case cases[] = {
        {7, true, {7, 6, 5, 4, 3, 2, 1, 0}}, {3, true, {7, 6, 5, 4, 3, 2, 1, 0}}, {0, true, {7, 6, 5, 4, 3, 2, 1, 0}},
        {8, true, {10, 9, 8}},  {9, true, {11, 10, 9, 8}},  {14, true, {15, 14, 13, 12}},
        {15, true, {15, 14, 13}}, {8, false, {8}},            {0, false, {0}},
    };
    Map map;
    // Sized once, before the tiles take pointers to the elements; growing the vector later would
    // leave those pointers dangling.
    std::vector<TestCreature> creatures(16);
    for (int32_t z = 0; z <= MAX_FLOOR; ++z) {
        TestCreature& creature = creatures[size_t(z)];
        creature.pos = Position(500 + (7 - z), 500 + (7 - z), z);  // inside the window of a centre on floor 7
        // Added to the tile directly, because placeCreature could choose a neighbouring tile and
        // the test depends on exact positions.
        map.getOrCreateTile(creature.pos.x, creature.pos.y, z)->addThing(&creature);
    }
    for (const Case& c : cases) {
        // Shifting the centre with its floor keeps each creature at its floor's window.
        const Position centre(500 + (7 - c.centreZ), 500 + (7 - c.centreZ), c.centreZ);
        SpectatorList list;
        map.getSpectators(SpectatorRange(centre, c.multiFloor), list);
        std::vector<int32_t> floors;
        // The floors are collected in list order, so the comparison checks the order of the scan
        // as well as which floors it covers.
        for (const Creature* creature : list) floors.push_back(creature->pos.z);
        EXPECT_EQ(floors, c.floors) << "centre floor " << c.centreZ << (c.multiFloor ? " multi" : " single");
        EXPECT_EQ(SpectatorRange(centre, c.multiFloor).isUnderground(), c.centreZ > 7);
    }
}

TEST_F(MapTest, SpectatorWindowReachesNineByNineteenAndSevenByFifteen)
{
    Map map;
    TestCreature watcher;
    watcher.pos = Position(100, 100, 7);
    map.getOrCreateTile(100, 100, 7)->addThing(&watcher);
    // True only when the list holds the watcher exactly once, so a search that reported it twice
    // would fail as well.
    const auto sees = [&](const Position& centre, bool multiFloor) {
        SpectatorList list;
        map.getSpectators(SpectatorRange(centre, multiFloor), list);
        return list.size() == 1 && list.front() == &watcher;
    };
    // The watcher stays put and the centre moves. From (109, 107) the watcher is 9 west and 7
    // north, the last offset still inside; the refusals below go one square further in x or y.
    EXPECT_TRUE(sees(Position(109, 107, 7), false));
    EXPECT_TRUE(sees(Position(91, 93, 7), false));
    EXPECT_FALSE(sees(Position(110, 100, 7), false));
    EXPECT_FALSE(sees(Position(100, 108, 7), false));
    EXPECT_FALSE(sees(Position(90, 100, 7), false));
    EXPECT_FALSE(sees(Position(100, 100, 6), false));
    // Seen from floor 6, the window on the watcher's floor lies one square further north-west.
    EXPECT_TRUE(sees(Position(100, 100, 6), true));
    // One floor down the window shifts by 6 - 7 = -1 on both axes. From (110, 108) the watcher's
    // offset is 100 - 110 + 1 = -9 and 100 - 108 + 1 = -7, just inside; from 111 it would be -10.
    EXPECT_TRUE(sees(Position(110, 108, 6), true));
    EXPECT_FALSE(sees(Position(111, 108, 6), true));
    EXPECT_FALSE(sees(Position(110, 109, 6), true));
    EXPECT_TRUE(sees(Position(92, 94, 6), true));
    EXPECT_FALSE(sees(Position(91, 94, 6), true));
    EXPECT_FALSE(sees(Position(100, 100, 8), true));  // underground sees no surface
}

TEST_F(MapTest, MultiFloorWindowsSlideSouthEastPerFloorAbove)
{
    // Creatures at the corners of the windows that a centre at (100, 100, 7) scans on floors 7 and 6,
    // and one square beyond each corner.
    Map map;
    // Floor 7 is scanned from (91, 93) to (109, 107). On floor 6 both corners move by one, to (92,
    // 94) and (110, 108). The entries stand in scan order, because the list of positions seen is
    // compared with this vector element by element.
    std::vector<Position> inside = {{91, 93, 7}, {109, 107, 7}, {92, 94, 6}, {110, 108, 6}};
    std::vector<Position> outside = {{90, 93, 7}, {109, 108, 7}, {91, 94, 6}, {111, 108, 6}, {92, 93, 6}};
    std::vector<TestCreature> creatures(inside.size() + outside.size());
    size_t next = 0;
    for (const auto* list : {&inside, &outside}) {
        for (const Position& pos : *list) {
            creatures[next].pos = pos;
            map.getOrCreateTile(pos.x, pos.y, pos.z)->addThing(&creatures[next++]);
        }
    }
    SpectatorList list;
    map.getSpectators(SpectatorRange(Position(100, 100, 7), true), list);
    std::vector<Position> seen;
    for (const Creature* creature : list) seen.push_back(creature->pos);
    EXPECT_EQ(seen, inside);  // floor 7 first; within a floor x outer, y inner
}

TEST_F(MapTest, SpectatorsOfOneTileComeInTheTilesOrderAndListsAppend)
{
    Map map;
    TestCreature a, b, c;
    Tile* tile = map.getOrCreateTile(50, 50, 7);
    tile->addThing(&a);
    tile->addThing(&b);
    map.getOrCreateTile(49, 50, 7)->addThing(&c);
    // The list starts with an entry to show that getSpectators appends: it neither clears the list
    // nor skips a creature already in it, so a appears twice. c comes first of those found because
    // x 49 precedes x 50, and b stands before a because it arrived later on their tile.
    SpectatorList list{&a};
    map.getSpectators(SpectatorRange(Position(50, 50, 7), false), list);
    EXPECT_EQ(list, (SpectatorList{&a, &c, &b, &a}));
}

// A crowd over several floors and at both corners of the store, with creatures that left or moved
// on: every range finds what a walk over each of its squares would, in that order. The expected
// lists come from where the creatures were put, never from the map.
TEST_F(MapTest, SpectatorSearchFindsTheCrowdOfEveryWindowInScanOrder)
{
    // One entry for each creature now on the map, kept beside the map as the independent record
    // from which the expected lists are built.
    struct Placed {
        Position pos;
        int32_t arrival;  // a later arrival stands in front on its tile
        Creature* creature;
    };
    Map map;
    // A deque, because emplace_back leaves the addresses of earlier elements unchanged, and the
    // tiles and the records both keep pointers to them.
    std::deque<TestCreature> creatures;
    std::vector<Placed> placed;
    int32_t arrivals = 0;
    // With a fixed seed, runs of the same build get the same crowd and ranges, so a failure can be
    // repeated.
    uint32_t seed = 12345;
    const auto random = [&seed](int32_t n) {
        // The unsigned arithmetic wraps by definition. The low bits of such a generator repeat
        // after short cycles, which is why the result drops the lowest eight.
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 8) % uint32_t(n));
    };
    // Changes the map and the record together. Adding a creature to a tile in any other way would
    // make the expected lists wrong.
    const auto put = [&](Creature* creature, const Position& pos) {
        ASSERT_TRUE(map.getOrCreateTile(pos.x, pos.y, pos.z)->addThing(creature));
        placed.push_back({pos, arrivals++, creature});
    };
    const auto arrive = [&](const Position& pos) { put(&creatures.emplace_back(), pos); };
    // Floors 5 to 9 straddle the border between 7 and 8, so both surface and underground ranges
    // meet the crowd.
    for (int32_t i = 0; i < 700; ++i) arrive(Position(250 + random(100), 260 + random(80), 5 + random(5)));
    for (int32_t i = 0; i < 60; ++i) arrive(Position(random(12), random(12), 7));
    for (int32_t i = 0; i < 60; ++i) arrive(Position(MAP_MAX_XY - random(12), MAP_MAX_XY - random(12), 7));
    // Every fifth leaves its tile; every other one of those steps onto another.
    for (size_t i = 0; i < placed.size(); i += 5) {
        // A copy, not a reference: the erase and the push_back inside put would both invalidate a
        // reference into the vector.
        const Placed gone = placed[i];
        ASSERT_TRUE(map.getTile(gone.pos)->removeThing(gone.creature));
        placed.erase(placed.begin() + std::ptrdiff_t(i));
        // Steps east, except on the last column, where east would leave the store.
        const int32_t step = gone.pos.x < MAP_MAX_XY ? 1 : -1;
        // Going through put gives the creature a new arrival number, so it is expected in front of
        // those already on its new tile.
        if (i % 2 == 0) put(gone.creature, Position(gone.pos.x + step, gone.pos.y, gone.pos.z));
    }

    const auto walkOverEverySquare = [&placed](const SpectatorRange& range) {
        SpectatorList list;
        // One step past the last floor. Comparing with != lets the same loop run downwards from 7
        // to 0 with step -1 and once for a single floor with step 1.
        const int32_t last = range.high.z + range.floorStep;
        for (int32_t z = range.low.z; z != last; z += range.floorStep) {
            // How far the window moves on this floor: for a centre on floor 7, floor 5 gives 2, so
            // a creature two east and two south of the centre counts as offset (0, 0).
            const int32_t shift = range.centre.z - z;
            std::vector<Placed> seen;
            for (const Placed& p : placed) {
                const int32_t i = p.pos.x - range.centre.x - shift;
                const int32_t j = p.pos.y - range.centre.y - shift;
                if (p.pos.z == z && i >= range.low.x && i <= range.high.x && j >= range.low.y && j <= range.high.y)
                    seen.push_back(p);
            }
            // Reproduces the scan order within a floor: x outer, y inner, and on one tile the
            // latest arrival first.
            std::sort(seen.begin(), seen.end(), [](const Placed& a, const Placed& b) {
                if (a.pos.x != b.pos.x) return a.pos.x < b.pos.x;
                if (a.pos.y != b.pos.y) return a.pos.y < b.pos.y;
                return a.arrival > b.arrival;
            });
            for (const Placed& p : seen) list.push_back(p.creature);
        }
        return list;
    };
    // Besides the usual windows, these include extents far above the default, a range spanning two
    // positions, and centres near or beyond the edges. The centre at x -4 still reaches x 5, and
    // the one at MAP_MAX_XY + 5 reaches back to MAP_MAX_XY - 4, so the part inside the store must
    // still be searched.
    std::vector<SpectatorRange> ranges = {
        SpectatorRange(Position(300, 300, 7), true),
        SpectatorRange(Position(300, 300, 7), false),
        SpectatorRange(Position(300, 300, 8), true),
        SpectatorRange(Position(300, 300, 7), 18, 18, 14, 14, true),
        SpectatorRange(Position(300, 300, 7), 60, 60, 80, 80, true),  // taller than 16 blocks
        SpectatorRange(Position(280, 270, 6), Position(330, 340, 6)),
        SpectatorRange(Position(2, 3, 7), true),
        SpectatorRange(Position(-4, 5, 7), false),
        SpectatorRange(Position(MAP_MAX_XY - 2, MAP_MAX_XY - 3, 7), true),
        SpectatorRange(Position(MAP_MAX_XY + 5, MAP_MAX_XY, 7), false),
    };
    for (int32_t i = 0; i < 200; ++i)
        ranges.emplace_back(Position(245 + random(110), 255 + random(90), 4 + random(7)), random(2) == 0);
    size_t found = 0;
    for (const SpectatorRange& range : ranges) {
        SpectatorList list;
        map.getSpectators(range, list);
        EXPECT_EQ(list, walkOverEverySquare(range))
            << range.centre << " floors " << range.low.z << " to " << range.high.z;
        found += list.size();
    }
    EXPECT_GT(found, 2000u);  // the windows were not empty
}

TEST_F(MapTest, RangesOfOtherExtentsAndOfAMove)
{
    const SpectatorRange yell(Position(100, 100, 7), 18, 18, 14, 14, true);
    // The x and y of low and high are offsets from the centre, but z is a real floor: low.z is the
    // first one scanned and high.z the last, so low.z can be the larger number.
    EXPECT_EQ(yell.low, Position(-18, -14, 7));
    EXPECT_EQ(yell.high, Position(18, 14, 0));
    EXPECT_EQ(yell.floorStep, -1);

    // Four different extents show the order of the arguments: west, east, north, south.
    const SpectatorRange lopsided(Position(100, 100, 9), 1, 2, 3, 4, false);
    EXPECT_EQ(lopsided.low, Position(-1, -3, 9));
    EXPECT_EQ(lopsided.high, Position(2, 4, 9));
    EXPECT_EQ(lopsided.floorStep, 1);

    // A move north-east: the range reaches from 9 west and 7 north of the smaller corner to 9 and
    // 7 beyond the larger one, over the floors seen from the start.
    const SpectatorRange move(Position(100, 100, 8), Position(103, 98, 9));
    // The centre takes the smaller x and the smaller y, here from different ends of the move, and
    // the floor of the start. The far offsets are thus 103 - 100 + 9 = 12 and 100 - 98 + 7 = 9.
    EXPECT_EQ(move.centre, Position(100, 98, 8));
    EXPECT_EQ(move.low, Position(-9, -7, 10));
    EXPECT_EQ(move.high, Position(12, 9, 8));
    EXPECT_EQ(move.floorStep, -1);

    Map map;
    TestCreature east;
    // Offset (12, 9) from the centre (100, 98), the outermost corner of the range, which still
    // counts as inside.
    east.pos = Position(112, 107, 8);
    map.getOrCreateTile(112, 107, 8)->addThing(&east);
    SpectatorList list;
    map.getSpectators(move, list);
    EXPECT_EQ(list, SpectatorList{&east});
}

TEST_F(MapTest, LineOfThrowIsStoppedByTheFirstTileInTheWay)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;  // S throws to the target
        int32_t flags;
        int32_t expected;
        // Cases whose destination tile is itself an obstacle name that obstacle's letter here, as
        // one square of the drawing can't also hold a T.
        char target = 'T';
    };
    // The line takes one tile per step along its longer axis and rounds the other coordinate. In
    // the diagonal case, from (100, 100) to (103, 102), y at x 101 is about 100.67, so the line
    // passes (101, 101), where the wall stands.
    const Case cases[] = {
        {"open ground", {"S..T"}, BLOCK_PROJECTILE, BLOCK_FREE},
        {"wall in the way", {"S#.T"}, BLOCK_PROJECTILE, BLOCKED_PROJECTILE},
        {"boulder lets it fly", {"Sb.T"}, BLOCK_PROJECTILE, BLOCK_FREE},
        {"missing tile does not block", {"S .T"}, BLOCK_PROJECTILE, BLOCK_FREE},
        {"creature in the way does not block", {"Sc.T"}, BLOCK_PROJECTILE, BLOCK_FREE},
        // The tiles in between are asked about projectiles alone, whatever the destination is asked.
        {"in between only projectiles count", {"Scm.T"}, BLOCK_PICKUPABLE | BLOCK_SOLID, BLOCK_FREE},
        {"destination with the item's flags", {"S..c"}, BLOCK_PICKUPABLE | BLOCK_SOLID, BLOCKED_BY_CREATURE, 'c'},
        {"destination wall", {"S..#"}, BLOCK_PROJECTILE, BLOCKED_PROJECTILE, '#'},
        {"backwards", {"T#.S"}, BLOCK_PROJECTILE, BLOCKED_PROJECTILE},
        {"diagonal past a wall", {"S...", ".#..", "...T"}, BLOCK_PROJECTILE, BLOCKED_PROJECTILE},
        // Steep: the line runs (100,101) (101,102) (101,103) (101,104).
        {"steep line misses the wall beside it", {"S.", ".#", "..", "..", ".T"}, BLOCK_PROJECTILE, BLOCK_FREE},
        {"steep line hits the wall on it", {"S.", "#.", "..", "..", ".T"}, BLOCK_PROJECTILE, BLOCKED_PROJECTILE},
        // Half way between two rows the line takes the next one: two east and one south passes
        // (101, 101), not (101, 100); the same for a steep line.
        {"tie passes the next row", {"S..", ".#T"}, BLOCK_PROJECTILE, BLOCKED_PROJECTILE},
        {"tie leaves the first row", {"S#.", "..T"}, BLOCK_PROJECTILE, BLOCK_FREE},
        {"steep tie passes the next column", {"S.", ".#", ".T"}, BLOCK_PROJECTILE, BLOCKED_PROJECTILE},
        {"steep tie leaves the first column", {"S.", "#.", ".T"}, BLOCK_PROJECTILE, BLOCK_FREE},
    };
    for (const Case& c : cases) {
        DrawnMap drawn(c.rows);
        EXPECT_EQ(drawn.map.checkLineOfThrow(drawn.at('S'), drawn.at(c.target), c.flags), c.expected) << c.name;
    }
    DrawnMap wall({"#"});
    EXPECT_EQ(wall.map.checkLineOfThrow(wall.origin, wall.origin, BLOCK_PROJECTILE), BLOCK_FREE);  // only the start
}

TEST_F(MapTest, LineOfThrowNeverTestsTheStartAndStaysOnItsFloor)
{
    DrawnMap drawn({"#..T"});
    // Floor 6 gets a wall at x 102 where floor 7 is open, so the results below tell which floor a
    // line was tested on.
    drawn.draw({"#.#."}, 6);
    const Position from(100, 100, 7);
    // The start is a wall tile, yet the throw is free.
    EXPECT_EQ(drawn.map.checkLineOfThrow(from, Position(103, 100, 7), BLOCK_PROJECTILE), BLOCK_FREE);
    // A destination on floor 6 is tested at its x and y on floor 7.
    EXPECT_EQ(drawn.map.checkLineOfThrow(from, Position(103, 100, 6), BLOCK_PROJECTILE), BLOCK_FREE);
    // The start decides the floor: from floor 6 the line meets the wall at (102, 100, 6), which
    // the throw from floor 7 towards the same target did not.
    EXPECT_EQ(drawn.map.checkLineOfThrow(Position(101, 100, 6), Position(103, 100, 6), BLOCK_PROJECTILE),
              BLOCKED_PROJECTILE);
}

TEST_F(MapTest, StoredPathStepsAreCheckedUpToTheLastIndex)
{
    DrawnMap drawn({"Sc.#^ m"});
    TestCreature walker;
    Tile* start = drawn.map.getTile(100, 100, 7);
    start->addThing(&walker);
    // Both ends are included, so path(100, 101) has two steps and path(100, 100) one.
    const auto path = [](int32_t fromX, int32_t toX) {
        PositionList steps;
        for (int32_t x = fromX; x <= toX; ++x) steps.emplace_back(x, 100, 7);
        return steps;
    };
    struct Case {
        const char* name;
        PositionList steps;
        // The index of the last step to check, itself included. It may lie past the end, as in the
        // wall case with index 5 on two steps; the check then stops with the path.
        int32_t lastIndex;
        bool ignoreMoveable;
        int32_t expected;
    };
    // The drawing runs along x: the walker at 100, a creature at 101, free floor at 102, a wall at
    // 103, stairs at 104, no tile at 105 and the table at 106.
    const Case cases[] = {
        {"the walker alone does not block itself", path(100, 100), 0, false, BLOCK_FREE},
        {"another creature blocks", path(100, 101), 1, false, BLOCKED_BY_CREATURE},
        {"a step beyond the last index is not looked at", path(100, 101), 0, false, BLOCK_FREE},
        {"wall", path(102, 103), 5, false, BLOCKED_BY_ITEM},
        {"stairs", path(104, 104), 0, false, BLOCKED_FLOOR_CHANGE},
        {"missing tile", path(105, 105), 0, false, BLOCKED_NO_GROUND},
        {"table counts", path(106, 106), 0, false, BLOCKED_BY_ITEM},
        {"table pushed aside", path(106, 106), 0, true, BLOCK_FREE},
        {"empty path", {}, 3, false, BLOCK_FREE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn.map.checkPathSteps(&walker, c.steps, c.lastIndex, c.ignoreMoveable), c.expected) << c.name;
    }
    TestCreature second;
    start->addThing(&second);  // with company the walker's own tile counts as taken
    EXPECT_EQ(drawn.map.checkPathSteps(&walker, path(100, 100), 0, false), BLOCKED_BY_CREATURE);
    start->removeThing(&second);
    start->removeThing(&walker);
}

}  // namespace
