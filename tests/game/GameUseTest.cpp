// The game's use requests around the item actions: turning an item, a use aimed at a creature of
// the battle list, and requests of a player who has left the world, which change nothing.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScriptWorld.h"

namespace {

using namespace testitems;
using Log = std::vector<std::string>;

const Position ANN_HOME(100, 100, 7);

}  // namespace

// Each row gets a world of its own with one chair on the ground, so a turn cannot carry over into
// the next row. Both the log and the item left on the square are compared, because a refused
// request and a silent one leave the same chair behind.
TEST(GameUse, AnItemNextToThePlayerTurnsIntoTheOneItsTypeRotatesTo)
{
    struct Case {
        const char* what;
        uint16_t chair;
        Position at;
        uint8_t stackPos;  // the request's
        Log told;
        uint16_t after;
    };
    const Position next(101, 101, 7);
    const Case cases[] = {
        {"next to the player", CHAIR, next, 1, {"Ann updates 1651 at 1"}, CHAIR_TURNED},
        {"on the player's own square, above the player", CHAIR, ANN_HOME, 2, {"Ann updates 1651 at 2"}, CHAIR_TURNED},
        {"two squares away", CHAIR, Position(102, 100, 7), 1, {"Ann cancel Too far away."}, CHAIR},
        {"on another floor", CHAIR, Position(101, 101, 6), 1, {"Ann cancel Too far away."}, CHAIR},
        {"rotatable, to nothing", CHAIR_TURNED, next, 1, {}, CHAIR_TURNED},
        {"a rotation id without the rotatable flag", CHAIR_FIXED, next, 1, {}, CHAIR_FIXED},
        {"nothing at the stack position", CHAIR, next, 3, {}, CHAIR},
    };
    for (const Case& c : cases) {
        TestWorld w;
        Player* ann = w.enterPlayer("Ann", ANN_HOME);
        w.lay(c.chair, c.at);
        w.takeLog();
        // The last argument is 0 here, not the chair's id, and the first two rows still turn, so
        // the position and stack position are enough to find the item on the ground.
        w.game.playerRotateItem(ann, c.at, c.stackPos, 0);
        EXPECT_EQ(w.takeLog(), c.told) << c.what;
        EXPECT_EQ(w.tile(c.at)->getFirstDownItem()->getId(), c.after) << c.what;
    }

    TestWorld w;
    Player* ann = w.enterPlayer("Ann", ANN_HOME);
    ann->setInventoryItem(Item::create(CHAIR), SLOT_RIGHT, true);
    w.takeLog();
    // An x of 0xFFFF marks a place in the inventory, with the slot in y. The chair in Ann's hand
    // is answered like one too far away and keeps its id.
    w.game.playerRotateItem(ann, Position(0xFFFF, SLOT_RIGHT, 0), 0, CHAIR);
    EXPECT_EQ(w.takeLog(), Log{"Ann cancel Too far away."}) << "an item in the inventory is not turned";
    EXPECT_EQ(ann->getInventoryItem(SLOT_RIGHT)->getId(), CHAIR);
}

TEST(GameUse, AUseInTheBattleListDoesNothingButForARuneOnACreatureInReach)
{
    TestWorld w;
    Player* ann = w.enterPlayer("Ann", ANN_HOME);
    ann->setInventoryItem(Item::create(SWORD), SLOT_RIGHT, true);
    Player* bob = w.enterPlayer("Bob", Position(102, 100, 7));
    WatchingMonster* near = w.enter(w.monster("Rat", Position(103, 103, 7)));
    WatchingMonster* far = w.enter(w.monster("Wolf", Position(108, 100, 7)));
    w.takeLog();
    // The item is a sword and no rune, so the target makes no difference: a player two squares
    // away, a monster three squares off, one eight squares off and an id taken from no creature of
    // this test.
    for (const uint32_t target : {bob->getID(), near->getID(), far->getID(), 0x40000999u})
        EXPECT_FALSE(w.game.playerUseBattleWindow(ann, Position(0xFFFF, SLOT_RIGHT, 0), 0, SWORD, target)) << target;
    EXPECT_EQ(w.takeLog(), Log{});
}

TEST(GameUse, APlayerOutOfTheWorldUsesTurnsAndTradesNothing)
{
    ActionWorld w;
    Player* ann = w.enterPlayer("Ann", ANN_HOME);
    Player* bob = w.enterPlayer("Bob", Position(101, 100, 7));
    // The bag, the chair and Bob are all next to the square Ann leaves, so distance cannot be what
    // stops her requests after the removal.
    w.lay(BAG, Position(101, 101, 7));
    w.lay(CHAIR, Position(99, 100, 7));
    ann->setInventoryItem(Item::create(SWORD), SLOT_RIGHT, true);
    w.game.removeCreature(ann);
    w.takeLog();

    EXPECT_FALSE(w.game.playerUseItem(ann, Position(101, 101, 7), 1, BAG, 0));
    EXPECT_FALSE(w.game.playerUseItemEx(ann, Position(101, 101, 7), 1, Position(101, 100, 7), 1, BAG));
    w.game.playerRotateItem(ann, Position(99, 100, 7), 1, CHAIR);
    w.game.playerRequestTrade(ann, Position(0xFFFF, SLOT_RIGHT, 0), 0, SWORD, bob->getID());
    w.game.playerAcceptTrade(ann);
    EXPECT_EQ(w.takeLog(), Log{});
    EXPECT_EQ(ann->getContainer(0), nullptr);
    EXPECT_EQ(w.tile(Position(99, 100, 7))->getFirstDownItem()->getId(), CHAIR);
    EXPECT_EQ(bob->trade.state, TRADE_NONE);
}
