// The demo world's item types: the committed database and item XML load cleanly and hold the
// ids that the map, the start items and the scripts rely on.
#include <gtest/gtest.h>

#include "support/ItemFixtures.h"
#include "world/Item.h"
#include "world/Items.h"

namespace {

// Loads the demo item database and then the item XML into a fresh registry before each test,
// keeping both results and whatever the loaders print. One test requires success, silence and the
// expected version; the other looks up single types by id. Changing an id or attribute in the data
// files therefore means changing the tables here too.
const std::string DEMO_ITEMS = std::string(SOURCE_ROOT) + "/data/items/";

class DemoItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Capturing must end with GetCapturedStdout before another capture starts. The results are
        // stored, not asserted here, so each test decides what to check.
        testing::internal::CaptureStdout();
        binaryResult = registry.loadFromBinary(DEMO_ITEMS + "items.vkb", capSystem(true));
        xmlResult = registry.loadFromXml(DEMO_ITEMS + "items.xml");
        output = testing::internal::GetCapturedStdout();
    }

    Items registry;
    // Both results start out as failures, so a load that never ran can't pass for a good one.
    int32_t binaryResult = -1;
    bool xmlResult = false;
    std::string output;
};

TEST_F(DemoItems, LoadWithoutComplaint)
{
    EXPECT_EQ(binaryResult, 0);
    EXPECT_TRUE(xmlResult);
    EXPECT_EQ(output, "");
    EXPECT_EQ(registry.getMajorVersion(), 1u);
    EXPECT_EQ(registry.getMinorVersion(), 3u);
}

TEST_F(DemoItems, HoldWhatThePlayableWorldNeeds)
{
    struct Case {
        uint16_t id;
        int32_t group;
        const char* name;
    };
    const Case cases[] = {
        {1, ITEM_GROUP_NONE, "water"},          {2, ITEM_GROUP_NONE, "blood"},
        {4526, ITEM_GROUP_GROUND, "grass"},     {405, ITEM_GROUP_GROUND, "wooden floor"},
        {1025, ITEM_GROUP_NONE, "stone wall"},  {1387, ITEM_GROUP_TELEPORT, "magic forcefield"},
        {2589, ITEM_GROUP_CONTAINER, "locker"}, {2594, ITEM_GROUP_CONTAINER, "depot chest"},
        {1987, ITEM_GROUP_CONTAINER, "bag"},    {1988, ITEM_GROUP_CONTAINER, "backpack"},
        {2148, ITEM_GROUP_NONE, "gold coin"},   {2152, ITEM_GROUP_NONE, "platinum coin"},
        {2160, ITEM_GROUP_NONE, "crystal coin"}, {2268, ITEM_GROUP_RUNE, "sudden death"},
        {2006, ITEM_GROUP_FLUID, "vial"},       {2019, ITEM_GROUP_SPLASH, "splash"},
        {2087, ITEM_GROUP_KEY, "wooden key"},   {1949, ITEM_GROUP_WRITEABLE, "scroll"},
        {3058, ITEM_GROUP_CONTAINER, "dead human"}, {3128, ITEM_GROUP_CONTAINER, "dead body"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.getType(c.id).group, c.group) << c.id;
        EXPECT_EQ(registry.getType(c.id).name, c.name) << c.id;
        // Ids up to 99 have no client id of their own and give 0, as water (1) and blood (2) do.
        // The rest map to themselves: 4526 gives 4526.
        EXPECT_EQ(registry.serverIdFromClientId(c.id), c.id > 99 ? c.id : 0) << c.id;
    }

    // Something to wear in every inventory slot, slots 1 to 10.
    const uint16_t wearable[] = {2461, 2173, 1988, 2467, 2376, 2512, 2649, 2643, 2164, 2544};
    for (int slot = 1; slot <= 10; ++slot) {
        // Slot n is bit n - 1: slot 1 tests mask 1, slot 10 mask 512. The table is in slot order,
        // so its entries can't be rearranged.
        const uint16_t mask = uint16_t(1u << (slot - 1));
        EXPECT_TRUE(registry.getType(wearable[slot - 1]).slotPosition & mask) << "slot " << slot;
    }
    EXPECT_TRUE(registry.getType(2148).stackable);
    EXPECT_DOUBLE_EQ(registry.getType(2148).weight, 0.1);
    EXPECT_EQ(registry.getType(1987).maxItems, 8);
    EXPECT_TRUE(registry.getType(1025).blockSolid);
    EXPECT_FALSE(registry.getType(1740).pickupable);  // a quest box
    EXPECT_TRUE(registry.getType(1209).door);
    EXPECT_EQ(registry.getType(2164).charges, 20);
    EXPECT_EQ(registry.getType(1950).rwFlags, ITEM_READABLE);
    EXPECT_EQ(registry.getType(2597).rwFlags, ITEM_READABLE | ITEM_WRITEABLE);
    EXPECT_EQ(registry.getType(2597).writtenItemId, 2598);
    // Compared with the whole mask, so that every bit of it must be set; a bare & would pass on
    // any one of them.
    EXPECT_EQ(registry.getType(2456).slotPosition & SLOTP_TWO_HAND, SLOTP_TWO_HAND);
    EXPECT_TRUE(registry.getType(1385).floorChangeDown);
    for (uint16_t food : {2666, 2671, 2674, 2681, 2689, 2690, 2696}) EXPECT_TRUE(registry.getType(food).stackable) << food;
}

}  // namespace
