// VIP presence: who is told that a player entered or left the world, by the slots of their name
// lists, and the existence test of a character through the player store.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/WorldFixtures.h"

namespace {

const Position here(100, 100, 7);

std::vector<std::string> vipLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(" vip ") != std::string::npos) found.push_back(line);
    return found;
}

}  // namespace

TEST(GameVip, EveryPlayerListingTheNameExactlyIsToldForEachSlotOnEntryAndOnLeaving)
{
    TestWorld world;
    Player* ann = world.enterPlayer("ann", here);
    ann->vipNames[1] = "Bob";  // slot id 2
    ann->vipNames[4] = "Bob";  // slot id 5
    ann->vipNames[6] = "bob";  // another name
    Player* cid = world.enterPlayer("cid", Position(110, 110, 7));  // far away: presence knows no range
    cid->vipNames[29] = "Bob";
    world.enterPlayer("dan", Position(101, 100, 7))->vipNames[0] = "Bobby";
    world.takeLog();

    Player* bob = world.player("Bob", Position(102, 100, 7));
    bob->vipNames[2] = "Bob";  // its own name: it is told of itself
    world.enter(bob);
    EXPECT_EQ(vipLines(world.takeLog()),
              (std::vector<std::string>{"ann vip in 2", "ann vip in 5", "cid vip in 30", "Bob vip in 3"}));

    world.game.removeCreature(bob);
    EXPECT_EQ(vipLines(world.takeLog()), (std::vector<std::string>{"ann vip out 2", "ann vip out 5", "cid vip out 30"}));
}

TEST(GameVip, ACharacterExistsWhenThePlayerStoreHasItsFile)
{
    TestWorld world;
    world.store.existing = {"Bob"};
    EXPECT_TRUE(world.game.isPlayer("Bob"));
    EXPECT_FALSE(world.game.isPlayer("Alice"));
    world.game.setPlayerStore(nullptr);
    EXPECT_FALSE(world.game.isPlayer("Bob"));
}
