// The demo world's map as committed: the node-tree map that config.lua names and its XML twin
// load without a complaint into the same tiles, and the town's places are where the demo needs them.
#include <gtest/gtest.h>

#include "support/ItemFixtures.h"
#include "support/MapDump.h"
#include "world/IOMapVKBM.h"
#include "world/IOMapXML.h"
#include "world/Items.h"

namespace {

const std::string DEMO = std::string(SOURCE_ROOT) + "/data/";

class DemoMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadDemoItemTypes(); }
    void SetUp() override
    {
        loaded = loadCapturing(IOMapVKBM(), map, DEMO + "world/town.vkbm", output);
    }
    std::string tileAt(int32_t x, int32_t y, int32_t z) const { return dumpTileAt(map, x, y, z); }

    Map map;
    bool loaded = false;
    std::string output;
};

}  // namespace

TEST_F(DemoMap, NodeTreeAndXmlMapsLoadIntoTheSameTiles)
{
    ASSERT_TRUE(loaded);
    EXPECT_EQ(output, "Map size: 256x256\nMap description: Demo town\n");
    EXPECT_EQ(loadAndDump(IOMapVKBM(), DEMO + "world/town.vkbm"), loadAndDump(IOMapXML(), DEMO + "world/town.xml"));
}

TEST_F(DemoMap, TownHasATempleADepotAndAWayToTheCaveAndBack)
{
    ASSERT_TRUE(loaded);
    EXPECT_EQ(map.getSpawnFile(), DEMO + "world/town-spawn.xml");
    EXPECT_EQ(tileAt(106, 104, 7), "pz | ground 405");  // where new players start
    for (int32_t x = 128; x <= 134; ++x)
        EXPECT_EQ(tileAt(x, 104, 7), "pz | ground 351 | down [2589 map depot 1 {2594 {}}]") << x;
    EXPECT_EQ(tileAt(135, 109, 7), "ground 231 | top [1385 map]");
    EXPECT_TRUE(map.getTile(135, 109, 7)->leadsDown());
    EXPECT_EQ(tileAt(135, 109, 8), "ground 351 | top [1390 map]");
    EXPECT_TRUE(map.getTile(135, 109, 8)->changesFloor(NORTH));
    EXPECT_NE(map.getTile(135, 108, 7), nullptr);  // where the stairs up lead
    EXPECT_EQ(tileAt(130, 106, 8), "ground 351 | top [1387 to 106,104,7 map]");
    EXPECT_EQ(tileAt(118, 106, 7), "ground 405 | top [1209 map]");  // a house door
}

TEST_F(DemoMap, TheCaveLeverAndTheOldChestCarryTheUniqueIdsOfTheirActions)
{
    ASSERT_TRUE(loaded);
    const Item* lever = map.getTile(141, 105, 8)->getFirstDownItem();
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->getId(), 1945);
    EXPECT_EQ(lever->getUniqueId(), 2001);
    const Item* chest = map.getTile(143, 107, 8)->getFirstDownItem();
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->getId(), 1740);
    EXPECT_EQ(chest->getUniqueId(), 2002);
    EXPECT_EQ(tileAt(142, 107, 8), "ground 351 | top [1026 map]");  // the stone the lever moves
}
