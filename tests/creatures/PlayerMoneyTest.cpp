// Players: money and items of one type. Coins of every value across slots and nested containers,
// paying with change handed back (no amount lost, none created), the NPC trade's passes and pay
// back, and counting and taking items of a type for scripts and for the NPC trade.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/MapDump.h"
#include "support/PlayerFixtures.h"

using namespace testitems;
using namespace playeritems;

namespace {

const Position HERE(300, 300, 7);

class PlayerMoney : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadPlayerItemTypes(); }
    void SetUp() override
    {
        loadTestConfig("");
        groundTile(HERE);
        freshPlayer();
    }
    void TearDown() override { clearWorld(); }

    void freshPlayer()
    {
        player = makePlayer();
        player->pos = HERE;
    }
    // The player, what lies on its tile and what the game holds for release go.
    void clearWorld()
    {
        player.reset();
        Tile* tile = gameWorld->tileAt(HERE);
        for (Item* item : std::vector<Item*>(tile->getDownItems())) {
            tile->removeThing(item);
            item->release();
        }
        gameWorld->flushSendBuffers();
    }

    Item* hold(int32_t slot, uint16_t id, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        player->setInventoryItem(item, slot, true);
        return item;
    }
    Container* backpack()
    {
        if (!player->getInventoryItem(SLOT_BACKPACK)) hold(SLOT_BACKPACK, BACKPACK);
        return dynamic_cast<Container*>(player->getInventoryItem(SLOT_BACKPACK));
    }
    static Item* put(Container* container, uint16_t id, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        EXPECT_TRUE(container->addItem(item));
        return item;
    }
    // The coins the player carries, as "id x count", slots first, then containers breadth first.
    std::vector<std::string> coins() const
    {
        std::vector<std::string> found;
        std::vector<const Container*> pending;
        const auto note = [&found, &pending](const Item* item) {
            if (item->getMoneyValue() > 0) {
                found.push_back(std::to_string(item->getId()) + "x" + std::to_string(item->getCountOrSubtype()));
            }
            if (const Container* container = dynamic_cast<const Container*>(item)) pending.push_back(container);
        };
        for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
            if (const Item* item = player->getInventoryItem(slot)) note(item);
        }
        for (size_t i = 0; i < pending.size(); ++i) {
            for (auto it = pending[i]->itemsBegin(); it != pending[i]->itemsEnd(); ++it) note(*it);
        }
        return found;
    }
    // Fills both hands and the ammunition slot, so that new coins find no place in the slots.
    void fillHands()
    {
        hold(SLOT_RIGHT, SWORD);
        hold(SLOT_LEFT, SHIELD);
        hold(SLOT_AMMO, BOLT, 1);
    }

    PlayerPtr player;
};

}  // namespace

TEST_F(PlayerMoney, MoneyCountsTheCoinsInEverySlotAndNestedContainer)
{
    hold(SLOT_RIGHT, GOLD, 60);
    put(backpack(), PLATINUM, 3);
    Container* bag = dynamic_cast<Container*>(put(backpack(), BAG));
    put(bag, CRYSTAL, 1);
    put(bag, SWORD);
    EXPECT_EQ(player->getMoney(), 10360u);
    EXPECT_TRUE(player->hasMoney(10360));
    EXPECT_FALSE(player->hasMoney(10361));
}

TEST_F(PlayerMoney, RemoveMoneyTakesTheSmallestStacksFirstAndHandsBackTheChange)
{
    struct Case {
        const char* what;
        uint32_t amount;
        bool paid;
        std::vector<std::string> left;
        double weight;  // oz carried after: 0.1 a coin
        int32_t goldSlot = SLOT_LEFT;
    };
    // 2 platinum in the right hand and 60 gold in the left hand (or the ammunition slot): 260.
    const Case cases[] = {
        {"gold, then platinum with 110 back", 150, true, {"2152x1", "2148x10"}, 1.1},
        {"exactly all", 260, true, {}, 0.0},
        {"one more than carried", 261, false, {"2152x2", "2148x60"}, 6.2},
        {"gold alone", 60, true, {"2152x2"}, 0.2},
        {"nothing", 0, true, {"2152x2", "2148x60"}, 6.2},
        {"gold from the ammunition slot", 60, true, {"2152x2"}, 0.2, SLOT_AMMO},
    };
    for (const Case& c : cases) {
        freshPlayer();
        hold(SLOT_RIGHT, PLATINUM, 2);
        hold(c.goldSlot, GOLD, 60);
        EXPECT_EQ(player->removeMoney(c.amount), c.paid) << c.what;
        EXPECT_EQ(coins(), c.left) << c.what;
        EXPECT_EQ(player->getMoney(), c.paid ? 260 - c.amount : 260) << c.what;
        EXPECT_NEAR(player->getInventoryWeight(), c.weight, 1e-9) << c.what;
        clearWorld();
    }
}

TEST_F(PlayerMoney, RemoveMoneyTakesStacksOutOfContainersAndPaysChangeIntoAFreeHand)
{
    Container* pack = backpack();
    put(pack, GOLD, 30);
    put(pack, PLATINUM, 1);  // at the front now
    hold(SLOT_LEFT, GOLD, 30);  // found before the stacks in the backpack, of equal value
    EXPECT_TRUE(player->removeMoney(80));
    // The hand's 30, the backpack's 30 (index 1), then the platinum (index 0) with 80 back.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"stats", "inventory 6", "remove 1 from 1988", "remove 0 from 1988",
                                                        "stats", "inventory 5"}));
    EXPECT_EQ(coins(), std::vector<std::string>{"2148x80"});
    EXPECT_EQ(pack->size(), 0u);
}

TEST_F(PlayerMoney, ChangeThatCannotReachThePlayerLeavesEveryCoinWhereItWas)
{
    hold(SLOT_RIGHT, PLATINUM, 1);
    player->pos = Position(300, 301, 7);  // no tile under the player
    EXPECT_FALSE(player->removeMoney(50));
    EXPECT_EQ(coins(), std::vector<std::string>{"2152x1"});
    EXPECT_TRUE(player->removeMoney(100));  // no change due
    EXPECT_TRUE(coins().empty());

    // The change, 50 gold of one kind, must find room on the tile should the inventory not take
    // it: a tile of 254 things has room for it, one of 255 has not.
    player->pos = HERE;
    struct Case {
        int32_t things;  // on the tile, its ground included
        bool paid;
        std::vector<std::string> left;
    };
    const Case cases[] = {{254, true, {"2148x50"}}, {255, false, {"2152x1"}}};
    for (const Case& c : cases) {
        Tile* tile = gameWorld->tileAt(HERE);
        while (tile->countThings() < c.things) tile->addThing(Item::create(SWORD));
        ASSERT_EQ(tile->countThings(), c.things);
        hold(SLOT_RIGHT, PLATINUM, 1);
        EXPECT_EQ(player->removeMoney(50), c.paid) << c.things << " things";
        EXPECT_EQ(coins(), c.left) << c.things << " things";
        player->setInventoryItem(nullptr, SLOT_RIGHT, true);
    }
}

TEST_F(PlayerMoney, ChangeGoesOntoTheTileWhenTheInventoryHasNoRoom)
{
    fillHands();
    hold(SLOT_NECKLACE, CRYSTAL, 1);
    EXPECT_TRUE(player->removeMoney(1));
    EXPECT_TRUE(coins().empty());
    uint32_t onTile = 0;
    for (const Item* item : gameWorld->tileAt(HERE)->getDownItems()) onTile += uint32_t(item->getMoneyValue());
    EXPECT_EQ(onTile, 9999u);
}

TEST_F(PlayerMoney, ChangeIsCrystalThenPlatinumThenGold)
{
    ItemPtr crystal = makeItem(CRYSTAL, 2);
    EXPECT_FALSE(player->giveChange(crystal.get(), 20000));
    EXPECT_TRUE(coins().empty());
    EXPECT_TRUE(player->giveChange(crystal.get(), 1));  // 19999 back
    EXPECT_EQ(coins(), (std::vector<std::string>{"2160x1", "2152x99", "2148x99"}));
}

TEST_F(PlayerMoney, PayMoneyTakesPiecesPassByPassAndPaysBackWhatItTookTooMuch)
{
    struct Case {
        const char* what;
        uint16_t coin, count;
        uint32_t amount;
        std::vector<std::string> left;
        int32_t slot = SLOT_RIGHT;
    };
    const Case cases[] = {
        {"two pieces, then the last with 50 back", PLATINUM, 3, 250, {"2148x50"}},
        {"a crystal for 50", CRYSTAL, 1, 50, {"2152x99", "2148x50"}},
        {"part of a stack", GOLD, 100, 30, {"2148x70"}},
        {"a whole stack", GOLD, 30, 30, {}},
        {"from the ammunition slot", GOLD, 50, 30, {"2148x20"}, SLOT_AMMO},
    };
    for (const Case& c : cases) {
        freshPlayer();
        hold(c.slot, c.coin, c.count);
        EXPECT_TRUE(player->hasMoney(c.amount)) << c.what;
        EXPECT_TRUE(player->payMoney(c.amount)) << c.what;
        EXPECT_EQ(coins(), c.left) << c.what;
        clearWorld();
    }
}

TEST_F(PlayerMoney, PayMoneyFromAContainerUpdatesTheStacksItShortens)
{
    Container* pack = backpack();
    put(pack, GOLD, 30);
    put(pack, PLATINUM, 2);  // index 0
    EXPECT_TRUE(player->payMoney(120));
    EXPECT_EQ(player->calls, (std::vector<std::string>{"update 0 of 1988 to 1", "update 1 of 1988 to 10"}));
    EXPECT_EQ(player->getMoney(), 110u);
}

TEST_F(PlayerMoney, PayMoneyBeyondWhatIsCarriedTakesNothingAndAnswersFalse)
{
    hold(SLOT_RIGHT, GOLD, 1);
    put(backpack(), GOLD, 2);
    EXPECT_FALSE(player->payMoney(5));
    EXPECT_EQ(coins(), (std::vector<std::string>{"2148x1", "2148x2"}));
    EXPECT_TRUE(player->calls.empty());
}

TEST_F(PlayerMoney, PayMoneyWhoseChangeCouldNotReachThePlayerTakesNothing)
{
    hold(SLOT_RIGHT, PLATINUM, 1);
    Tile* tile = gameWorld->tileAt(HERE);
    // Room for one new thing only, and change comes in up to two kinds of coin.
    while (tile->countThings() < MAX_THINGS_ON_TILE - MAX_CHANGE_KINDS + 1) ASSERT_TRUE(tile->addThing(Item::create(SWORD)));
    EXPECT_FALSE(player->canTakeNewItems(MAX_CHANGE_KINDS));
    EXPECT_FALSE(player->payMoney(30));
    EXPECT_EQ(coins(), std::vector<std::string>{"2152x1"});

    Item* top = tile->getThingAtStackIndex(tile->countThings() - 1)->getItem();
    tile->removeThing(top);
    top->release();
    EXPECT_TRUE(player->payMoney(30));
    EXPECT_EQ(player->getMoney(), 70u);
}

TEST_F(PlayerMoney, PayBackGivesAtMostAHundredCrystalCoinsAndSaysBeforeWhetherItWill)
{
    EXPECT_FALSE(player->canPayBack(1010000));
    testing::internal::CaptureStdout();
    player->payBack(1010000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Player: payBack: too much money to pay back!\n");
    EXPECT_TRUE(coins().empty());
    EXPECT_TRUE(player->canPayBack(1009999));
    player->payBack(1009999);
    EXPECT_EQ(coins(), (std::vector<std::string>{"2160x100", "2152x99", "2148x99"}));
}

TEST_F(PlayerMoney, ScriptsCountAndTakeItemsOfATypeBreadthFirst)
{
    hold(SLOT_AMMO, ARROW, 10);
    Container* pack = backpack();
    put(pack, ARROW, 5);
    Container* bag = dynamic_cast<Container*>(put(pack, BAG));
    put(bag, BAG);
    put(pack, SWORD);
    put(pack, SWORD);  // two swords side by side
    EXPECT_EQ(player->countItemsOfType(ARROW), 15u);
    EXPECT_EQ(player->countItemsOfType(SWORD), 2u);
    EXPECT_EQ(player->countItemsOfType(BAG), 2u);  // a bag of the type is counted and searched

    EXPECT_FALSE(player->removeItemOfType(ARROW, 16));
    EXPECT_EQ(player->countItemsOfType(ARROW), 15u);
    EXPECT_TRUE(player->removeItemOfType(ARROW, 12));
    EXPECT_EQ(player->getInventoryItem(SLOT_AMMO), nullptr);
    EXPECT_EQ(player->countItemsOfType(ARROW), 3u);
    EXPECT_EQ(player->calls, (std::vector<std::string>{"stats", "inventory 10", "update 3 of 1988 to 3"}));
    EXPECT_TRUE(player->removeItemOfType(SWORD, 2));
    EXPECT_EQ(player->countItemsOfType(SWORD), 0u);
}

TEST_F(PlayerMoney, ScriptsTakeItemsOfATypeFromNestedBagsButNoBagOfTheTypeThatHoldsItems)
{
    // The backpack holds a bag and a sword; the bag holds an empty bag and 5 arrows.
    const std::string carried = "1988 {1987 {1987 {}, 2544 x5}, 2376}";
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t count;
        bool taken;
        std::string left;
    };
    const Case cases[] = {
        {"a stack holding exactly the count goes whole", ARROW, 5, true, "1988 {1987 {1987 {}}, 2376}"},
        {"part of a stack", ARROW, 3, true, "1988 {1987 {1987 {}, 2544 x2}, 2376}"},
        {"more than there is", ARROW, 6, false, carried},
        {"the empty bag, not the one holding things", BAG, 1, true, "1988 {1987 {2544 x5}, 2376}"},
        {"two bags where one may be taken", BAG, 2, false, carried},
        {"a backpack that holds things", BACKPACK, 1, false, carried},
        {"a sword beside the bag", SWORD, 1, true, "1988 {1987 {1987 {}, 2544 x5}}"},
    };
    for (const Case& c : cases) {
        freshPlayer();
        Container* pack = backpack();
        put(pack, SWORD);
        auto* bag = dynamic_cast<Container*>(put(pack, BAG));
        put(bag, ARROW, 5);
        put(bag, BAG);
        ASSERT_EQ(dumpItem(*pack), carried);
        EXPECT_EQ(player->removeItemOfType(c.type, c.count), c.taken) << c.what;
        EXPECT_EQ(dumpItem(*pack), c.left) << c.what;
        clearWorld();
    }
}

TEST_F(PlayerMoney, NpcTradeCountsEveryPieceAndTakesWhatItCounted)
{
    hold(SLOT_AMMO, ARROW, 5);
    EXPECT_TRUE(player->hasItems(ARROW, 5));
    EXPECT_FALSE(player->hasItems(ARROW, 6));

    hold(SLOT_RIGHT, SWORD);
    EXPECT_TRUE(player->hasItems(SWORD, 1));
    EXPECT_FALSE(player->hasItems(SWORD, 3));  // one sword is one piece, not the whole count
    Container* pack = backpack();
    put(pack, SWORD);
    put(pack, SWORD);
    EXPECT_TRUE(player->hasItems(SWORD, 3));
    EXPECT_TRUE(player->removeItemsOfType(SWORD, 3));
    EXPECT_EQ(player->countItemsOfType(SWORD), 0u);
    EXPECT_EQ(pack->size(), 0u);

    EXPECT_TRUE(player->removeItemsOfType(ARROW, 3));
    EXPECT_EQ(player->getInventoryItem(SLOT_AMMO)->getCountOrSubtype(), 2);
    EXPECT_TRUE(player->removeItemsOfType(ARROW, 2));
    EXPECT_EQ(player->getInventoryItem(SLOT_AMMO), nullptr);
    EXPECT_FALSE(player->removeItemsOfType(ARROW, 1));
}
