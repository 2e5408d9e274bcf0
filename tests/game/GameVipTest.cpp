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

TEST(GameVip, AnAddedNameOfAnExistingCharacterTakesTheFirstFreeSlotAsSentAndSaysWhetherItIsOnline)
{
    TestWorld world;
    world.store.existing = {"Bob", "bob", "Cid", "ann"};
    Player* ann = world.enterPlayer("ann", here);
    world.enterPlayer("Bob", Position(101, 100, 7));
    ann->vipNames[0] = "Dan";
    ann->vipNames[2] = "Eve";
    world.takeLog();

    struct Case {
        const char* name;
        uint32_t entryId;
        bool online;
    };
    const Case cases[] = {
        {"bob", 2, true},   // online in any letter case, stored as sent
        {"Cid", 4, false},  // no such player in the world
        {"Bob", 5, true},   // a name may be listed twice
        {"ann", 6, true},   // and the player's own
    };
    for (const Case& c : cases) {
        bool online = !c.online;
        EXPECT_EQ(world.game.playerAddVipName(ann, c.name, online), c.entryId) << c.name;
        EXPECT_EQ(online, c.online) << c.name;
        EXPECT_EQ(ann->vipNames[c.entryId - 1], c.name);
    }
    EXPECT_TRUE(world.takeLog().empty());
}

TEST(GameVip, AddingIsRefusedWithItsTextForANameWithoutACharacterAndForAFullList)
{
    TestWorld world;
    world.store.existing = {"Bob"};
    Player* ann = world.enterPlayer("ann", here);
    world.enterPlayer("Cid", Position(101, 100, 7));  // in the world, but without a file
    world.takeLog();
    bool online = false;
    for (const char* name : {"Cid", ""})
        EXPECT_EQ(world.game.playerAddVipName(ann, name, online), 0u) << name;
    EXPECT_EQ(world.takeLog(), std::vector<std::string>(2, "ann cancel A player with that name does not exist."));

    for (size_t slot = 0; slot < VIP_NAME_SLOTS; ++slot) ann->vipNames[slot] = "Someone";
    EXPECT_EQ(world.game.playerAddVipName(ann, "Bob", online), 0u);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{
                                   "ann cancel Your VIP list is currently full, please remove some of your VIP's "
                                   "before adding more."}));
    for (const std::string& name : ann->vipNames) EXPECT_EQ(name, "Someone");
}

TEST(GameVip, RemovingEmptiesTheSlotOfEntryIdsOneToThirtyOnly)
{
    TestWorld world;
    Player* ann = world.enterPlayer("ann", here);
    for (size_t slot = 0; slot < VIP_NAME_SLOTS; ++slot) ann->vipNames[slot] = "N" + std::to_string(slot + 1);
    for (uint32_t entryId : {0u, 31u, 0xFFFFFFFFu}) world.game.playerRemoveVipName(ann, entryId);
    for (size_t slot = 0; slot < VIP_NAME_SLOTS; ++slot) EXPECT_EQ(ann->vipNames[slot], "N" + std::to_string(slot + 1));

    world.game.playerRemoveVipName(ann, 30);
    world.game.playerRemoveVipName(ann, 1);
    EXPECT_EQ(ann->vipNames[0], "");
    EXPECT_EQ(ann->vipNames[29], "");
    EXPECT_EQ(ann->vipNames[1], "N2");
    bool online = false;
    world.store.existing = {"Bob"};
    EXPECT_EQ(world.game.playerAddVipName(ann, "Bob", online), 1u);  // the freed slot is used again
}
