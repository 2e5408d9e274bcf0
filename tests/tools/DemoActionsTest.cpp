// The demo world's item actions as committed: every action of its list loads its script without
// a complaint, for the items the list names.
#include <string>

#include <gtest/gtest.h>

#include "game/Game.h"
#include "scripting/Actions.h"
#include "support/ItemFixtures.h"

TEST(DemoActions, EveryActionOfTheListLoadsItsScript)
{
    loadDemoItemTypes();
    Game game;
    Actions actions(game);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(actions.loadFromXml(std::string(SOURCE_ROOT) + "/data/"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Doors, food, books, scrolls and blackboards.
    for (const uint16_t id : {1209, 1210, 2666, 2671, 2674, 2681, 2689, 2690, 2696, 1950, 1949, 1811}) {
        const ItemPtr item = makeItem(id);
        EXPECT_NE(actions.getAction(item.get()), nullptr) << id;
    }
    // The cave lever and the old chest, by their unique ids.
    for (const uint16_t uniqueId : {2001, 2002}) {
        const ItemPtr item = makeItem(1740);
        item->setUniqueId(uniqueId);
        EXPECT_NE(actions.getAction(item.get()), nullptr) << uniqueId;
    }
}
