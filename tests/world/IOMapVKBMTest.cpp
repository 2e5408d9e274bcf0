// The node-tree map loader: what a file puts on its tiles and in its containers, the header and
// map data lines, coordinates that wrap, floors the map does not store, items a tile or a
// container refuses, and every fault that fails the load.
#include "world/IOMapVKBM.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "support/ItemFixtures.h"
#include "support/MapDump.h"
#include "world/Container.h"
#include "world/Map.h"
#include "world/UniqueItems.h"

using namespace testitems;

namespace {

// The format's numbers, written out here rather than taken from the loader.
const char* const MAP_DEFINES = R"(
define AREA 4
define TILE 5
define ITEM 6
define DESCRIPTION 1
define FLAGS 3
define ACTION_ID 4
define UNIQUE_ID 5
define TEXT 6
define SPECIAL_DESCRIPTION 7
define TELEPORT_DEST 8
define GROUND 9
define DEPOT_ID 10
define SPAWN_FILE 11
define RUNE_CHARGES 12
)";

// The header of a map made for the test item types (version 2.3), 1000 x 1000 tiles.
const char* const HEADER = "u32 0 u16 1000 u16 1000 u32 2 u32 3";

// A whole map: the root with the header, the map data node with its attributes, then the nodes.
std::string nodeTreeMap(const std::string& nodes, const std::string& mapData = "", const std::string& header = HEADER)
{
    return std::string(MAP_DEFINES) + "node 0 { " + header + "\n node 2 { " + mapData + "\n" + nodes + "\n }\n}\n";
}

// One tile at (100, 200, 7), its attributes and item nodes given.
std::string oneTile(const std::string& tileBody)
{
    return "node AREA { u16 100 u16 200 u8 7 node TILE { u8 0 u8 0 " + tileBody + " } }";
}

class IOMapVKBMTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadTestItemTypes(); }

    // Loads the description as a map file into the map; the console lines go to `output`.
    bool load(const std::string& description, const std::string& name = "world.vkbm")
    {
        const std::string path = dir.nodeTree(name, description);
        return loadFile(path);
    }
    bool loadFile(const std::string& path)
    {
        return loadCapturing(IOMapVKBM(), *map, path, output);
    }
    std::string tileAt(int32_t x, int32_t y, int32_t z) const { return dumpTileAt(*map, x, y, z); }

    ScratchDir dir;
    std::unique_ptr<Map> map = std::make_unique<Map>();
    std::string output;
};

}  // namespace

TEST_F(IOMapVKBMTest, LoadsGroundsItemsContainersTeleportsTextsAndMarks)
{
    const std::string mapData = "u8 DESCRIPTION str \"First\" u8 SPAWN_FILE str \"old.xml\" "
                                "u8 DESCRIPTION str \"Town\" u8 SPAWN_FILE str \"world-spawn.xml\"";
    ASSERT_TRUE(load(nodeTreeMap(R"(
node AREA { u16 100 u16 200 u8 7
  node TILE { u8 0 u8 0 u8 FLAGS u32 3 u8 GROUND u16 4526
    node ITEM { u16 1100 }
    node ITEM { u16 2376 u8 ACTION_ID u16 150 u8 UNIQUE_ID u16 4001 }
    node ITEM { u16 1987 u8 DEPOT_ID u16 7
      node ITEM { u16 2148 u8 50 }
      node ITEM { u16 2006 u8 2 }
      node 14 { u16 2376 }
    }
    node ITEM { u16 2019 u8 1 }
    node ITEM { u16 1650 }
    node 14 { node ITEM { u16 2376 } }
  }
  node TILE { u8 1 u8 0 u8 FLAGS u32 2 u8 GROUND u16 4526
    node ITEM { u16 1387 u8 TELEPORT_DEST u16 300 u16 301 u8 8 }
    node ITEM { u16 1103 }
    node ITEM { u16 2597 u8 TEXT str "Hello" }
    node ITEM { u16 3300 u8 SPECIAL_DESCRIPTION str "An old statue" }
    node ITEM { u16 2268 u8 RUNE_CHARGES u8 3 }
    node ITEM { u16 2148 u8 150 }
  }
  node TILE { u8 2 u8 0 }
  node 9 { u16 1 }
}
node 7 { node TILE { u8 5 u8 5 } }
)",
                                 mapData)))
        << output;

    // Down items go in front of the ones before them, contents likewise; items of the map but
    // not the ground nor what lies in containers are marked as coming with it.
    EXPECT_EQ(tileAt(100, 200, 7), "pz | ground 4526 | splash 2019 x1 map | top [1100 map] | "
                                   "down [1650 map, 1987 map depot 7 {2006 x2, 2148 x50}, 2376 aid 150 uid 4001 map] | "
                                   "special 1");
    // Flags 2 are no protection zone; a written letter takes its written form; stacks stop at 100.
    EXPECT_EQ(tileAt(101, 200, 7), "ground 4526 | top [1387 to 300,301,8 map, 1103 map] | "
                                   "down [2148 x100 map, 2268 x3 map, 3300 desc 'An old statue' map, "
                                   "2598 text 'Hello' map]");
    EXPECT_EQ(tileAt(102, 200, 7), "");
    EXPECT_EQ(map->tileCount(), 3u);  // the tile under node 7 was passed over with its area

    EXPECT_EQ(output, "Map size: 1000x1000\nMap description: Town\n");
    EXPECT_EQ(map->getWidth(), 1000);
    EXPECT_EQ(map->getHeight(), 1000);
    EXPECT_EQ(map->getSpawnFile(), dir.path() + "/world-spawn.xml");
    EXPECT_EQ(UniqueItems::findItem(4001), map->getTile(100, 200, 7)->getDownItems().back());
}

TEST_F(IOMapVKBMTest, SpawnFileOfAMapPathWithoutAFolderIsTheNameAlone)
{
    const std::filesystem::path saved = std::filesystem::current_path();
    dir.nodeTree("world.vkbm", nodeTreeMap("", "u8 SPAWN_FILE str \"world-spawn.xml\""));
    std::filesystem::current_path(dir.path());
    const bool loaded = loadFile("world.vkbm");
    std::filesystem::current_path(saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(map->getSpawnFile(), "world-spawn.xml");
    EXPECT_EQ(output, "Map size: 1000x1000\nMap description: \n");
}

TEST_F(IOMapVKBMTest, MapForANewerItemMinorVersionLoadsAfterAWarning)
{
    ASSERT_TRUE(load(nodeTreeMap(oneTile("u8 GROUND u16 4526"), "", "u32 0 u16 10 u16 20 u32 2 u32 4")));
    EXPECT_EQ(output, "Warning: This map needs an updated items VKB file.\nMap size: 10x20\nMap description: \n");
    EXPECT_EQ(tileAt(100, 200, 7), "ground 4526");
}

TEST_F(IOMapVKBMTest, TileAreasAtTheEdgeOfTheCoordinatesWrapRound)
{
    ASSERT_TRUE(load(nodeTreeMap("node AREA { u16 65530 u16 100 u8 7 node TILE { u8 10 u8 0 u8 GROUND u16 4526 } }\n"
                                 "node AREA { u16 100 u16 65535 u8 6 node TILE { u8 0 u8 1 u8 GROUND u16 4526 } }")));
    EXPECT_EQ(tileAt(4, 100, 7), "ground 4526");
    EXPECT_EQ(tileAt(100, 0, 6), "ground 4526");
    EXPECT_EQ(map->tileCount(), 2u);
}

TEST_F(IOMapVKBMTest, TileOffTheStoredFloorsIsReportedAndWhatLiesOnItReleased)
{
    for (const auto& [floor, shown] : {std::pair<int, const char*>{16, "016"}, {255, "255"}}) {
        map = std::make_unique<Map>();
        ASSERT_TRUE(load(nodeTreeMap("node AREA { u16 100 u16 200 u8 " + std::to_string(floor) +
                                     " node TILE { u8 0 u8 0 u8 FLAGS u32 1 u8 GROUND u16 4526"
                                     "  node ITEM { u16 1987 node ITEM { u16 2376 u8 UNIQUE_ID u16 4002 } }"
                                     "  node ITEM { u16 2376 u8 UNIQUE_ID u16 4003 } } }\n" +
                                     oneTile("u8 GROUND u16 4526"))))
            << floor;
        EXPECT_NE(output.find(std::string("Warning: the map names a tile at ( 00100 / 00200 / ") + shown +
                              " ), off the floors 0 to 15; it is passed over.\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(UniqueItems::findItem(4002), nullptr);
        EXPECT_EQ(UniqueItems::findItem(4003), nullptr);
        EXPECT_EQ(map->getTile(100, 200, floor), nullptr);
        EXPECT_EQ(tileAt(100, 200, 7), "ground 4526");
        EXPECT_EQ(map->tileCount(), 1u);
    }
}

TEST_F(IOMapVKBMTest, ItemsATileOrAContainerRefusesAreReportedWithTheirPlaceAndReleased)
{
    std::string swords;
    for (int i = 0; i < MAX_THINGS_ON_TILE; ++i) swords += "node ITEM { u16 2376 } ";
    std::string coins;
    for (int count = 1; count <= 9; ++count) coins += "node ITEM { u16 2148 u8 " + std::to_string(count) + " } ";
    ASSERT_TRUE(load(nodeTreeMap("node AREA { u16 100 u16 200 u8 7\n"
                                 " node TILE { u8 0 u8 0 node ITEM { u16 2019 u8 1 u8 UNIQUE_ID u16 4010 }"
                                 "  node ITEM { u16 2019 u8 2 u8 UNIQUE_ID u16 4011 } }\n"
                                 " node TILE { u8 1 u8 0 node ITEM { u16 1987 " + coins + "} }\n"
                                 " node TILE { u8 2 u8 0 " + swords + "}\n}")))
        << output;
    EXPECT_EQ(output, "Map size: 1000x1000\nMap description: \n"
                      "Warning: item 2019 at ( 00100 / 00200 / 007 ) finds a splash on its tile; it is left out.\n"
                      "Warning: item 2148 at ( 00101 / 00200 / 007 ) does not fit into container 1987 there; "
                      "it is left out.\n"
                      "Warning: item 2376 at ( 00102 / 00200 / 007 ) finds its tile full; it is left out.\n");
    EXPECT_EQ(tileAt(100, 200, 7), "splash 2019 x1 uid 4010 map");
    EXPECT_EQ(UniqueItems::findItem(4011), nullptr);
    EXPECT_EQ(tileAt(101, 200, 7), "down [1987 map {2148 x8, 2148 x7, 2148 x6, 2148 x5, 2148 x4, 2148 x3, 2148 x2, "
                                   "2148 x1}]");
    EXPECT_EQ(map->getTile(102, 200, 7)->countThings(), MAX_THINGS_ON_TILE);
}

TEST_F(IOMapVKBMTest, EveryFaultOfTheFileFailsTheLoad)
{
    struct Case {
        const char* what;
        std::string description;
    };
    const Case cases[] = {
        {"format version 1", nodeTreeMap("", "", "u32 1 u16 10 u16 10 u32 2 u32 3")},
        {"newer item major version", nodeTreeMap("", "", "u32 0 u16 10 u16 10 u32 3 u32 3")},
        {"header cut short", nodeTreeMap("", "", "u32 0 u16 10 u16 10 u32 2 u16 3")},
        {"no map data node", "node 0 { u32 0 u16 10 u16 10 u32 2 u32 3 }"},
        {"map data attribute 13", nodeTreeMap("", "u8 13 str \"x\"")},
        {"description cut short", nodeTreeMap("", "u8 DESCRIPTION u16 10 \"abc\"")},
        {"tile area record cut short", nodeTreeMap("node AREA { u16 100 u16 200 }")},
        {"tile record cut short", nodeTreeMap("node AREA { u16 100 u16 200 u8 7 node TILE { u8 0 } }")},
        {"unknown tile attribute", nodeTreeMap(oneTile("u8 ACTION_ID u16 100"))},
        {"tile flags cut short", nodeTreeMap(oneTile("u8 FLAGS u16 1"))},
        {"ground id cut short", nodeTreeMap(oneTile("u8 GROUND u8 1"))},
        {"ground without its count byte", nodeTreeMap(oneTile("u8 GROUND u16 2019"))},
        {"item type without a type", nodeTreeMap(oneTile("node ITEM { u16 9999 }"))},
        {"item id cut short", nodeTreeMap(oneTile("node ITEM { u8 1 }"))},
        {"stack without its count byte", nodeTreeMap(oneTile("node ITEM { u16 2148 }"))},
        {"unknown item attribute", nodeTreeMap(oneTile("node ITEM { u16 2376 u8 13 u8 0 }"))},
        {"action id cut short", nodeTreeMap(oneTile("node ITEM { u16 2376 u8 ACTION_ID u8 1 }"))},
        {"text cut short", nodeTreeMap(oneTile("node ITEM { u16 2376 u8 TEXT u16 5 \"ab\" }"))},
        {"rune charges cut short", nodeTreeMap(oneTile("node ITEM { u16 2268 u8 RUNE_CHARGES }"))},
        {"teleport destination on a sword", nodeTreeMap(oneTile("node ITEM { u16 2376 u8 TELEPORT_DEST u16 1 u16 1 u8 7 }"))},
        {"teleport destination cut short", nodeTreeMap(oneTile("node ITEM { u16 1387 u8 TELEPORT_DEST u16 1 u16 1 }"))},
        {"depot id on a sword", nodeTreeMap(oneTile("node ITEM { u16 2376 u8 DEPOT_ID u16 1 }"))},
        {"fault among a container's contents",
         nodeTreeMap(oneTile("node ITEM { u16 1987 node ITEM { u16 2148 u8 5 u8 UNIQUE_ID u16 4020 } "
                             "node ITEM { u16 1987 node ITEM { u16 9999 } } }"))},
        {"stray byte after a tile", nodeTreeMap("node AREA { u16 100 u16 200 u8 7 node TILE { u8 0 u8 0 } raw x\"00\" }")},
        {"stray byte after an item", nodeTreeMap(oneTile("node ITEM { u16 2376 } raw x\"00\""))},
    };
    for (const Case& c : cases) {
        map = std::make_unique<Map>();
        EXPECT_FALSE(load(c.description)) << c.what;
        EXPECT_EQ(output.find("Warning"), std::string::npos) << c.what << ": " << output;
    }
    EXPECT_EQ(UniqueItems::findItem(4020), nullptr);  // contents read before the fault are released

    // A file that ends before its nodes do.
    const std::string cut = dir.nodeTree("cut.vkbm", nodeTreeMap(oneTile("node ITEM { u16 2376 }")));
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 3);
    map = std::make_unique<Map>();
    EXPECT_FALSE(loadFile(cut));

    EXPECT_FALSE(loadFile(dir.file("missing.vkbm")));
    EXPECT_FALSE(loadFile(dir.write("text.vkbm", "not a node-tree file")));
    EXPECT_EQ(output, "");
}

// The walk over the children of the map data, of a tile area, of a tile and of a container
// fails after its first child: on a stray byte, or where the file ends. Everything before was
// placed, and still the load fails.
TEST_F(IOMapVKBMTest, WalkThatFailsPartWayFailsTheLoadAtEveryLevel)
{
    const auto tileWith = [](const std::string& tileTail, const std::string& bagTail, const std::string& areaTail) {
        return "node AREA { u16 100 u16 200 u8 7 node TILE { u8 0 u8 0 node ITEM { u16 1987 node ITEM { u16 2376 } " +
               bagTail + " } " + tileTail + " } " + areaTail + " }";
    };
    struct Case {
        const char* level;
        std::string description;
        int cut;             // bytes taken off the end of the file
        const char* placed;  // the tile as the failed load leaves it
    };
    const std::string stray = "raw x\"00\"";
    const char* const bagPlaced = "down [1987 map {2376}]";
    const Case cases[] = {
        {"map data, stray byte", nodeTreeMap(tileWith("", "", "") + stray), 0, bagPlaced},
        {"tile area, stray byte", nodeTreeMap(tileWith("", "", stray)), 0, bagPlaced},
        {"tile, stray byte", nodeTreeMap(tileWith(stray, "", "")), 0, bagPlaced},
        {"container, stray byte", nodeTreeMap(tileWith("", stray, "")), 0, ""},
        // The file ends with the ends of the sword, the bag, the tile, the area, the map data
        // and the root.
        {"map data, file cut", nodeTreeMap(tileWith("", "", "")), 2, bagPlaced},
        {"tile area, file cut", nodeTreeMap(tileWith("", "", "")), 3, bagPlaced},
        {"tile, file cut", nodeTreeMap(tileWith("", "", "")), 4, bagPlaced},
        {"container, file cut", nodeTreeMap(tileWith("", "", "")), 5, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.nodeTree("part.vkbm", c.description);
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - uintmax_t(c.cut));
        map = std::make_unique<Map>();
        EXPECT_FALSE(loadFile(path)) << c.level;
        EXPECT_EQ(output, "Map size: 1000x1000\nMap description: \n") << c.level;
        EXPECT_EQ(tileAt(100, 200, 7), c.placed) << c.level;
    }
}

// Bags nested `depth` deep, written out raw: the description compiler would nest as deep.
std::string nestedBags(int depth)
{
    std::string bytes;
    for (int level = 0; level < depth; ++level) bytes += "fe06c307";  // an item node of type id 1987
    for (int level = 0; level < depth; ++level) bytes += "ff";
    return "raw x\"" + bytes + "\"";
}

// Bags each holding a node of type 0xFF and then the next bag, 24 deep, in 192 bytes: the node of
// type 0xFF is passed over like any node that is not an item. Taking that type byte for a mark of
// the framing read each bag again as a sibling of the one holding it, millions of items in all.
TEST_F(IOMapVKBMTest, NodesOfTypeFFAmongTheContentsArePassedOverOnce)
{
    std::string bytes;
    for (int level = 0; level < 24; ++level) bytes += "fe06c307" "feffff";
    for (int level = 0; level < 24; ++level) bytes += "ff";
    ASSERT_TRUE(load(nodeTreeMap(oneTile("raw x\"" + bytes + "\"")))) << output;
    const Tile* tile = map->getTile(100, 200, 7);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->getDownItems().size(), 1u);
    EXPECT_EQ(static_cast<const Container*>(tile->getDownItems().front())->countNestedItems(), 23u);
}

// Items nest at most 128 deep, an item on its tile counting as the first level; a file that
// nests deeper is malformed, however deep it goes.
TEST_F(IOMapVKBMTest, ItemsNestedDeeperThanTheLimitFailTheLoad)
{
    ASSERT_TRUE(load(nodeTreeMap(oneTile(nestedBags(128))))) << output;
    const Tile* tile = map->getTile(100, 200, 7);
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->getDownItems().size(), 1u);
    EXPECT_EQ(static_cast<const Container*>(tile->getDownItems().front())->countNestedItems(), 127u);

    for (int depth : {129, 100000}) {
        map = std::make_unique<Map>();
        EXPECT_FALSE(load(nodeTreeMap(oneTile(nestedBags(depth))))) << depth;
        EXPECT_EQ(output, "Map size: 1000x1000\nMap description: \n") << depth;
        EXPECT_EQ(tileAt(100, 200, 7), "") << depth;
    }
}

TEST_F(IOMapVKBMTest, TilesPlacedBeforeAFaultStay)
{
    EXPECT_FALSE(load(nodeTreeMap("node AREA { u16 100 u16 200 u8 7\n"
                                  " node TILE { u8 0 u8 0 u8 GROUND u16 4526 node ITEM { u16 2376 } }\n"
                                  " node TILE { u8 1 u8 0 u8 GROUND u16 4526 node ITEM { u16 9999 } } }")));
    EXPECT_EQ(tileAt(100, 200, 7), "ground 4526 | down [2376 map]");
    EXPECT_EQ(tileAt(101, 200, 7), "ground 4526");
}
