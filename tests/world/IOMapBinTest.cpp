// The older binary map loader on files written byte by byte: the header and the faults that end
// the process, the sections with what they print, tiles with their grounds, properties and items,
// operators it does not know, a floor the map cannot store, the spawns it hands on, and a file
// that ends early.
#include "world/IOMapBin.h"

#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

#include "foundation/Tools.h"
#include "support/ItemFixtures.h"
#include "support/MapDump.h"
#include "world/Map.h"

using namespace testitems;

namespace {

// The bytes of a map file, little-endian; ids are written as the format stores them.
class VkmBytes {
public:
    // Keeps the low eight bits only, which lets u16 pass its value in unmasked. Every writer
    // returns the object, so a file reads as one chain.
    VkmBytes& u8(uint32_t value)
    {
        bytes.push_back(char(value & 0xFF));
        return *this;
    }
    // Low byte first: 300 is 0x012C and is written as 2C 01.
    VkmBytes& u16(uint32_t value) { return u8(value).u8(value >> 8); }
    // The loader adds the base back. With a base of 100, grass 4526 is stored as 4426, bytes 4A
    // 11.
    VkmBytes& id(uint16_t itemId) { return u16(uint32_t(itemId - VKM_ITEM_ID_BASE)); }
    // The length takes a single byte, so a text may have at most 255 characters; beyond that the
    // length would wrap and the rest would be read as other data.
    VkmBytes& text(const std::string& value)
    {
        u8(uint32_t(value.size()));
        bytes += value;
        return *this;
    }
    VkmBytes& raw(const std::string& value)
    {
        bytes += value;
        return *this;
    }
    // "VKM", the revision operator and the revision.
    VkmBytes& header(uint8_t major = 1, uint8_t minor = 1, uint16_t build = 2)
    {
        // The defaults give 1.1.2, the revision the loader names as its own, so a plain header()
        // loads without a warning.
        return raw("VKM").u8(VKM_REVISION).u8(major).u8(minor).u16(build);
    }
    // Writes only the eight fixed bytes of a tile. The caller adds any properties or items and
    // must close the tile with VKM_PROPERTIES_END.
    VkmBytes& tile(uint16_t x, uint16_t y, uint8_t z, uint16_t ground, uint8_t protection = 0)
    {
        return u16(x).u16(y).u8(z).id(ground).u8(protection);
    }
    // Five bytes of 0xFF where the next tile's position would stand; no ground or protection byte
    // follows.
    VkmBytes& endOfTiles() { return u16(0xFFFF).u16(0xFFFF).u8(0xFF); }
    std::string bytes;
};

struct Slot {
    std::string name;
    int32_t x, y, intervalMs;
};

// The spawns as the loader hands them on.
class RecordingSpawns : public SpawnTarget {
public:
    void beginSpawn(const Position& centre, int32_t radius) override { spawns.push_back({centre, radius, {}}); }
    bool addSpawnMonster(const std::string& name, int32_t x, int32_t y, int32_t intervalMs) override
    {
        // Belongs to the spawn begun last, so beginSpawn has to come first: back() on an empty
        // vector is undefined.
        spawns.back().slots.push_back({name, x, y, intervalMs});
        return true;
    }
    void startSpawns() override { ++started; }

    struct Recorded {
        Position centre;
        int32_t radius;
        std::vector<Slot> slots;
    };
    std::vector<Recorded> spawns;
    int started = 0;
};

class IOMapBinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadTestItemTypes(); }

    // Each call writes the file anew and starts with an empty map, so no tile is left from an
    // earlier load. The recorded spawns aren't cleared and add up over the loads of one test.
    bool load(const VkmBytes& file)
    {
        path = dir.write("world.vkm", file.bytes);
        map = std::make_unique<Map>();
        return loadCapturing(IOMapBin(&spawns), *map, path, output);
    }
    std::string tileAt(int32_t x, int32_t y, int32_t z) const { return dumpTileAt(*map, x, y, z); }

    ScratchDir dir;
    std::string path;
    std::unique_ptr<Map> map;
    std::string output;
    RecordingSpawns spawns;
};

}  // namespace

TEST_F(IOMapBinTest, AWrongHeaderOrAMissingFileEndsTheProcess)
{
    EXPECT_STREQ(IOMapBin().getFormatName(), "Binary file (Veskaro Map, revision 1.1.2)");
    struct Case {
        const char* what;
        std::string bytes;
        std::string output;  // a pattern
    };
    // The outputs are regular expressions anchored at both ends, so an extra line fails too;
    // brackets and question marks meant literally are escaped.
    const Case cases[] = {
        {"other letters", "XYZ\x01\x01\x01\x02", "^XYZ\nERROR: Not a Veskaro Map file \\(wrong header\\)!!!\n$"},
        {"no revision operator", VkmBytes().raw("VKM").u8(2).u8(1).u8(1).u16(2).bytes,
         "^ERROR: Wrong byte operator, revision byte expected!!! \\(old map revision\\?\\)\n$"},
        {"revision 2.0.0", VkmBytes().header(2, 0, 0).bytes,
         "^ERROR: Wrong map revision for this VKM file \\(might be 1.x.x\\)!!!\n$"},
    };
    for (const Case& c : cases) {
        const std::string file = dir.write("bad.vkm", c.bytes);
        // The statement runs in a child process, so neither the exit nor the redirected stream
        // touches the test itself. The pattern is matched against the child's error stream.
        EXPECT_EXIT(
            {
                std::cout.rdbuf(std::cerr.rdbuf());  // death tests read the error stream
                Map target;
                IOMapBin().loadMap(&target, file);
            },
            ::testing::ExitedWithCode(1), c.output)
            << c.what;
    }
    const std::string missing = dir.file("none.vkm");
    EXPECT_EXIT(
        {
            std::cout.rdbuf(std::cerr.rdbuf());
            Map target;
            IOMapBin().loadMap(&target, missing);
        },
        ::testing::ExitedWithCode(1), "^ERROR: Failed to open " + missing + "!\n$");
}

TEST_F(IOMapBinTest, ANewerRevisionLoadsAfterAWarning)
{
    struct Case {
        uint8_t minor;
        uint16_t build;
        bool warned;
    };
    // The minor number decides first: 2 warns even with build 0. At minor 1 the build decides: 3
    // warns, 2 doesn't. An older revision loads in silence.
    for (const Case& c : {Case{2, 0, true}, Case{1, 3, true}, Case{1, 2, false}, Case{0, 0, false}}) {
        ASSERT_TRUE(load(VkmBytes().header(1, c.minor, c.build).u8(VKM_END)));
        const std::string warning =
            "WARNING: This is a newer map revision format. Check for the lastest editors to get the new functions\n";
        EXPECT_EQ(output, (c.warned ? warning : "") + ":: Loaded map VKM: " + path + "\n") << int(c.minor);
    }
}

TEST_F(IOMapBinTest, SectionsGiveTheSizeTilesAndItemsAndPrintWhatTheyRead)
{
    // One file with every section but the spawns. The temple's x is given as raw bytes 10 01,
    // which is 0x0110, the 272 printed below. The fluid is set on both the vial and the sword to
    // show that only the vial keeps it.
    VkmBytes file;
    file.header()
        .u8(0x77)  // a byte between sections
        .u8(VKM_NAME_AUTHOR).text("Old Vale").text("Someone")
        .u8(VKM_DIMENSIONS).u16(300).u16(400)
        .u8(VKM_TEMPLE).raw("\x10\x01").u16(5).u8(7).u8(3)
        .u8(VKM_TILES)
        .tile(100, 200, 7, GRASS, 1)
        .u8(0x20).u8(9).u16(1234)  // read and passed over
        .u8(VKM_TILE_ITEMS).u8(5)
        .id(WALL).u8(VKM_PROPERTIES_END)
        .id(GOLD).u8(VKM_ITEM_COUNT).u8(0).u8(30).u8(VKM_PROPERTIES_END)
        .id(VIAL).u8(VKM_ITEM_FLUID).u8(0).u8(5).u8(VKM_PROPERTIES_END)
        .id(SWORD).u8(VKM_ITEM_FLUID).u8(0).u8(5).u8(0x40).u8(1).u16(77).u8(0x99).u8(1).u8(0).u8(VKM_PROPERTIES_END)
        .id(TELEPORT).u8(VKM_ITEM_TELEPORT).u8(0).u16(101).u16(202).u8(6).u8(VKM_PROPERTIES_END)
        .u8(0x55).u8(2).u8(VKM_TILE_ITEMS).u8(1)  // skipped whole: the two bytes are no items
        .u8(VKM_PROPERTIES_END)
        .tile(101, 200, 7, GRASS, 2)
        .u8(VKM_TILE_ITEMS).u8(2).id(PARCEL).u8(VKM_PROPERTIES_END).id(STATUE).u8(VKM_PROPERTIES_END)
        .u8(VKM_PROPERTIES_END)
        .endOfTiles()
        .u8(VKM_END);
    ASSERT_TRUE(load(file));
    // The whole output is compared, so the bytes 0x77, 0x20 and 0x40 must pass without a line,
    // while 0x99 and 0x55 each give one warning.
    EXPECT_EQ(output, ":: Loaded map VKM: " + path +
                          "\n:: Map Name: Old Vale\n:: Map Author: Someone\n:: Map dimensions: 300x400\n"
                          ":: Global Temple Position: 272 5 7 Radius: 3\n"
                          "WARNING: Unknown operator loading items: 0x99!\n"
                          "WARNING: Unknown operator loading tiles: 0x55!\n"
                          ":: Total of tiles loaded is 2\n");
    EXPECT_EQ(map->getWidth(), 300);
    EXPECT_EQ(map->getHeight(), 400);
    // Ids are stored less 100; items keep the file's order, a fluid only in a fluid container.
    EXPECT_EQ(tileAt(100, 200, 7),
              "pz | ground 4526 | top [1100 map, 1387 to 101,202,6 map] | down [2148 x30 map, 2006 x5 map, 2376 map]");
    // Protection 2 isn't a protection zone: this tile shows special 1, where the tile with
    // protection 1 shows pz.
    EXPECT_EQ(tileAt(101, 200, 7), "ground 4526 | down [2595 map, 3300 map] | special 1");
    EXPECT_EQ(map->getSpawnFile(), "");
}

TEST_F(IOMapBinTest, ATileAboveTheFifteenthFloorIsRefusedAndItsDataPassedOver)
{
    // The refused tile carries an item on purpose. Its list must still be read to the end, or the
    // next tile would start in the middle of it.
    ASSERT_TRUE(load(VkmBytes()
                         .header()
                         .u8(VKM_TILES)
                         .tile(10, 10, 16, GRASS)
                         .u8(VKM_TILE_ITEMS).u8(1).id(SWORD).u8(VKM_PROPERTIES_END)
                         .u8(VKM_PROPERTIES_END)
                         .tile(11, 10, 7, GRASS)
                         .u8(VKM_PROPERTIES_END)
                         .endOfTiles()
                         .u8(VKM_END)));
    EXPECT_NE(output.find("Warning: the map names a tile at ( 00010 / 00010 / 016 ), off the floors 0 to 15; it is "
                          "passed over.\n"),
              std::string::npos)
        << output;
    // The total counts tile records read, the refused one included; the map itself holds only one
    // tile.
    EXPECT_NE(output.find(":: Total of tiles loaded is 2\n"), std::string::npos);
    EXPECT_EQ(map->tileCount(), 1u);
    EXPECT_EQ(tileAt(11, 10, 7), "ground 4526");
}

TEST_F(IOMapBinTest, SpawnsGoToTheSpawnManagerWithOffsetsWithinTheirRadius)
{
    // The offsets are random, so a fixed seed keeps the run repeatable.
    seedRandom(9);
    ASSERT_TRUE(load(VkmBytes()
                         .header()
                         .u8(VKM_SPAWNS).u16(2)
                         .text("Rat").u16(120).u16(130).u8(7).u8(2).u8(60).u16(90).u8(0)
                         .text("Troll").u16(200).u16(210).u8(8).u8(0).u8(2).u16(5).u8(0)
                         .u8(VKM_END)));
    // The 62 are single monsters, 60 rats and 2 trolls, not the two spawn records.
    EXPECT_EQ(output, ":: Loaded map VKM: " + path + "\n:: Loaded spawns: 62\n");
    ASSERT_EQ(spawns.spawns.size(), 2u);
    EXPECT_EQ(spawns.started, 1);
    const RecordingSpawns::Recorded& rats = spawns.spawns[0];
    EXPECT_EQ(rats.centre, Position(120, 130, 7));
    // The file says 2 and the loader hands on 3, one more; for the trolls 0 becomes 1. Offsets run
    // from minus that radius to one below it, hence -3 to 2 here and -1 to 0 there.
    EXPECT_EQ(rats.radius, 3);
    ASSERT_EQ(rats.slots.size(), 60u);
    int32_t least = 0;
    int32_t most = 0;
    for (const Slot& slot : rats.slots) {
        EXPECT_EQ(slot.name, "Rat");
        // The file gives 90 and the target receives a thousand times that, in milliseconds.
        EXPECT_EQ(slot.intervalMs, 90000);
        least = std::min({least, slot.x, slot.y});
        most = std::max({most, slot.x, slot.y});
    }
    EXPECT_EQ(least, -3);
    EXPECT_EQ(most, 2);
    const RecordingSpawns::Recorded& trolls = spawns.spawns[1];
    EXPECT_EQ(trolls.radius, 1);
    for (const Slot& slot : trolls.slots) {
        EXPECT_TRUE(slot.x == -1 || slot.x == 0) << slot.x;
        EXPECT_TRUE(slot.y == -1 || slot.y == 0) << slot.y;
    }
}

TEST_F(IOMapBinTest, AFileThatEndsEarlyKeepsWhatWasReadAndDoesNotLoad)
{
    // The second tile announces two items but only one follows, so the bytes end where the second
    // item should begin.
    const VkmBytes twoTiles = VkmBytes()
                                  .header()
                                  .u8(VKM_TILES)
                                  .tile(10, 10, 7, GRASS)
                                  .u8(VKM_PROPERTIES_END)
                                  .tile(11, 10, 7, GRASS)
                                  .u8(VKM_TILE_ITEMS).u8(2).id(SWORD).u8(VKM_PROPERTIES_END);
    struct Case {
        const char* what;
        std::string bytes;
        size_t tiles;
    };
    // Cutting 8 bytes removes the five of the item list and three of the tile record, its ground
    // and protection. Only the position is left, so the second tile is never made. The last case
    // has complete tiles and lacks only VKM_END, which is still a failed load.
    const Case cases[] = {
        {"inside an item list", twoTiles.bytes, 2},
        {"inside a tile record", twoTiles.bytes.substr(0, twoTiles.bytes.size() - 8), 1},
        {"inside a spawn record", VkmBytes().header().u8(VKM_SPAWNS).u16(1).text("Rat").u16(120).bytes, 0},
        {"before the end marker", VkmBytes().header().u8(VKM_TILES).tile(10, 10, 7, GRASS).u8(0xFF).endOfTiles().bytes, 1},
    };
    for (const Case& c : cases) {
        VkmBytes file;
        file.bytes = c.bytes;
        EXPECT_FALSE(load(file)) << c.what;
        EXPECT_EQ(map->tileCount(), c.tiles) << c.what;
        EXPECT_NE(output.find("WARNING: The map file ends early"), std::string::npos) << c.what;
        // Checked after each load: the half-read spawn record must not reach the target.
        EXPECT_TRUE(spawns.spawns.empty()) << c.what;
    }
    // The map is that of the last case, which has its only tile at this position.
    EXPECT_EQ(tileAt(10, 10, 7), "ground 4526");
}
