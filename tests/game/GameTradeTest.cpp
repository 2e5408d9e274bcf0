// Trade between two players: the refusals of an offer with their texts and classes, the
// invitation and the answer, looking into an offer, the two accepts and the exchange (whole or
// not at all, nothing made or lost), closing, and the trade ended by a move of an offered item,
// by walking away, by leaving the world and by ammunition used up.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "support/ScriptWorld.h"
#include "world/Container.h"

namespace {

using namespace testitems;
using Log = std::vector<std::string>;

const Position ANN_HOME(100, 100, 7);
// The distances matter: Bob starts one square from Ann, and the walking test counts his steps from
// here.
const Position BOB_HOME(101, 100, 7);
const Position CID_HOME(102, 101, 7);
// A slot place written out: 0xFFFF in x for off the map, the slot in y. The hand is the right one,
// where Bob and Cid hold their items and Ann holds nothing.
const Position IN_HAND(0xFFFF, SLOT_RIGHT, 0);
const Position IN_BACKPACK_SLOT(0xFFFF, SLOT_BACKPACK, 0);
// No player in these tests may have this id, since it plays the partner who is not online.
const uint32_t NOBODY = 0x10000999;

// Ann carries a backpack holding, front to back, a bag (5 gold coins, 2 apples, a key) and a
// sword; Bob holds a wooden shield; Cid holds a sword.
struct TradeWorld {
    TradeWorld()
    {
        // The item types must be loaded before the first item is created from them.
        loadScriptItemTypes();
        ann = world.enterPlayer("Ann", ANN_HOME);
        bob = world.enterPlayer("Bob", BOB_HOME);
        cid = world.enterPlayer("Cid", CID_HOME);
        backpack = static_cast<Container*>(Item::create(BACKPACK));
        bag = static_cast<Container*>(Item::create(BAG));
        // Each item added goes to the front, so the filling runs backwards: key, apples, gold
        // gives gold at 0, apples at 1 and the key at 2. The backpack likewise ends with the bag
        // at 0 and the sword at 1.
        bag->addItem(Item::create(KEY));
        bag->addItem(Item::create(scriptitems::APPLE, 2));
        bag->addItem(Item::create(GOLD, 5));
        backpack->addItem(Item::create(SWORD));
        backpack->addItem(bag);
        ann->setInventoryItem(backpack, SLOT_BACKPACK, true);
        bob->setInventoryItem(Item::create(SHIELD), SLOT_RIGHT, true);
        cid->setInventoryItem(Item::create(SWORD), SLOT_RIGHT, true);
        // Entering the world and dressing the players write lines of their own; dropping them lets
        // a test compare the whole log.
        world.takeLog();
    }
    // Besides the place, a request names the item id expected there and the partner's id. The game
    // compares that item id with what it finds, so both must agree.
    void annOffersTheBackpack() { world.game.playerRequestTrade(ann, IN_BACKPACK_SLOT, 0, BACKPACK, bob->getID()); }
    void bobAnswersWithTheShield() { world.game.playerRequestTrade(bob, IN_HAND, 0, SHIELD, ann->getID()); }
    // The lines of the log about trades: the windows and the texts.
    Log tradeLines()
    {
        // Taking the log also empties it, so a second call returns only what came after the first.
        Log lines = world.takeLog();
        // Keeps a line when it holds one of the three words with a space on both sides, which
        // drops inventory, stats and movement lines. Tests that must see everything call takeLog
        // instead.
        std::erase_if(lines, [](const std::string& line) {
            return line.find(" trade ") == std::string::npos && line.find(" text ") == std::string::npos &&
                   line.find(" cancel ") == std::string::npos;
        });
        return lines;
    }
    TestWorld world;
    Player* ann = nullptr;
    Player* bob = nullptr;
    Player* cid = nullptr;
    Container* backpack = nullptr;
    Container* bag = nullptr;
};

// Ann comes first because this is the order when she causes the end. Where Bob causes it, the
// tests expect his lines first.
const Log BOTH_CANCELLED{"Ann text 23 Trade cancelled.", "Ann trade closed", "Bob text 23 Trade cancelled.",
                         "Bob trade closed"};

// Every item a player carries, nested ones too, by id.
std::multiset<uint16_t> carried(const Player* player)
{
    // A multiset keeps duplicates, so an item doubled or lost in an exchange changes the result
    // even when another of the same id remains.
    std::multiset<uint16_t> ids;
    // A std::function and not a plain lambda, because the body calls itself by name for nested
    // containers.
    std::function<void(const Item*)> add = [&](const Item* item) {
        ids.insert(item->getId());
        // The cast gives null for an item that holds nothing, which ends the descent.
        if (const auto* container = dynamic_cast<const Container*>(item))
            for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) add(*it);
    };
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot)
        if (const Item* item = player->getInventoryItem(slot)) add(item);
    return ids;
}

}  // namespace

TEST(GameTrade, EveryRefusalOfAnOfferHasItsTextInItsClass)
{
    struct Case {
        const char* what;
        // Brings about the refusal in a fresh world, including any first offer it needs.
        std::function<void(TradeWorld&)> act;
        Log told;
    };
    // The class differs by check: an impossible partner is answered with text 22, the other
    // refusals here with a cancel line. Each text is compared exactly, so a change of wording or
    // class in the game shows up here.
    const Case cases[] = {
        {"with itself", [](TradeWorld& w) { w.world.game.playerRequestTrade(w.ann, IN_BACKPACK_SLOT, 0, BACKPACK, w.ann->getID()); },
         {"Ann text 22 Sorry, not possible."}},
        {"with a player not online", [](TradeWorld& w) { w.world.game.playerRequestTrade(w.ann, IN_BACKPACK_SLOT, 0, BACKPACK, NOBODY); },
         {"Ann text 22 Sorry, not possible."}},
        {"a second offer of one who offered",
         [](TradeWorld& w) {
             w.annOffersTheBackpack();
             // Drops the lines of the first, valid offer, so that only the refusal remains to be
             // compared.
             w.world.takeLog();
             w.world.game.playerRequestTrade(w.ann, IN_BACKPACK_SLOT, 0, BACKPACK, w.cid->getID());
         },
         {"Ann cancel You are already trading."}},
        {"an invited player may answer only the one who invited it",
         [](TradeWorld& w) {
             w.annOffersTheBackpack();
             w.world.takeLog();
             // Bob is only invited at this point and has offered nothing, yet he already counts as
             // trading towards everyone but Ann.
             w.world.game.playerRequestTrade(w.bob, IN_HAND, 0, SHIELD, w.cid->getID());
         },
         {"Bob cancel You are already trading."}},
        {"nor may a third one start a trade with one who trades",
         [](TradeWorld& w) {
             w.annOffersTheBackpack();
             w.world.takeLog();
             w.world.game.playerRequestTrade(w.cid, IN_HAND, 0, SWORD, w.ann->getID());
         },
         {"Cid cancel This player is already trading."}},
        {"another item id than the one at the place",
         [](TradeWorld& w) { w.world.game.playerRequestTrade(w.ann, IN_BACKPACK_SLOT, 0, BAG, w.bob->getID()); },
         {"Ann cancel Sorry, not possible."}},
        {"nothing at the place",
         [](TradeWorld& w) { w.world.game.playerRequestTrade(w.ann, IN_HAND, 0, SWORD, w.bob->getID()); },
         {"Ann cancel Sorry, not possible."}},
        {"an item that cannot be picked up",
         [](TradeWorld& w) {
             // Stack position 1 is where the thing just laid is found on the square.
             w.world.lay(STATUE, Position(100, 101, 7));
             w.world.game.playerRequestTrade(w.ann, Position(100, 101, 7), 1, STATUE, w.bob->getID());
         },
         {"Ann cancel Sorry, not possible."}},
        {"an item the player does not carry",
         [](TradeWorld& w) {
             // The sword can be picked up and lies right beside Ann, so being carried is the only
             // condition it fails.
             w.world.lay(SWORD, Position(100, 101, 7));
             w.world.game.playerRequestTrade(w.ann, Position(100, 101, 7), 1, SWORD, w.bob->getID());
         },
         {"Ann cancel Sorry, not possible."}},
    };
    for (const Case& c : cases) {
        TradeWorld w;
        c.act(w);
        EXPECT_EQ(w.world.takeLog(), c.told) << c.what;
        // Some cases leave a trade open, and it is ended before the world goes. Where there is
        // none, closing merely tells Ann, after the comparison is done.
        w.world.game.playerCloseTrade(w.ann);
    }
}

TEST(GameTrade, AnItemInATradeOrHoldingOneCannotBeOfferedAgain)
{
    TradeWorld w;
    w.annOffersTheBackpack();
    // The only way to a second offer of the same player: its side of the trade forgotten while
    // the game still lists its backpack.
    w.ann->trade = TradeOffer();
    w.world.takeLog();
    // Index 1 of window 0 is the sword, behind the bag at 0.
    const Position sword(0xFFFF, CONTAINER_PLACE_FLAG | 0, 1);
    w.ann->addContainer(0, w.backpack);
    // The backpack is still listed as offered and the sword lies inside it, so the check has to
    // look at the containers around an item and not only at the item itself. Cid trades with
    // nobody, so he gives no other reason to refuse.
    w.world.game.playerRequestTrade(w.ann, sword, 0, SWORD, w.cid->getID());
    EXPECT_EQ(w.world.takeLog(), Log{"Ann text 22 This item is already beeing traded."});
    EXPECT_EQ(w.ann->trade.state, TRADE_NONE);
}

TEST(GameTrade, AContainerOfAThousandItemsWithItselfMayBeOfferedAndOneMoreMayNot)
{
    // The sack counts as well: 999 keys and the sack make 1000 and pass, while 1000 keys and the
    // sack make 1001 and are refused.
    for (const uint32_t inside : {999u, 1000u}) {
        TradeWorld w;
        auto* sack = static_cast<Container*>(Item::create(scriptitems::SACK));
        for (uint32_t i = 0; i < inside; ++i) ASSERT_TRUE(sack->addItem(Item::create(KEY)));
        w.cid->setInventoryItem(sack, SLOT_BACKPACK, true);
        w.world.game.playerRequestTrade(w.cid, IN_BACKPACK_SLOT, 0, scriptitems::SACK, w.bob->getID());
        const Log told = w.tradeLines();
        if (inside == 999) {
            // The two lines are Cid's own offer window and Bob's invitation.
            EXPECT_EQ(told.size(), 2u);
            EXPECT_EQ(w.cid->trade.state, TRADE_OFFERED);
        } else {
            EXPECT_EQ(told, Log{"Cid text 22 You can not trade more than 1000 items."});
            EXPECT_EQ(w.cid->trade.state, TRADE_NONE);
        }
        w.world.game.playerCloseTrade(w.cid);
    }
}

TEST(GameTrade, AnOfferInvitesThePartnerAndItsAnswerShowsBothOffersCrosswise)
{
    TradeWorld w;
    w.annOffersTheBackpack();
    // The ids run level by level: backpack 1988, then its bag 1987 and sword 2376, then the bag's
    // gold 2148, apples 2674 and key 2087. Bob gets only the invitation; he sees the offer once he
    // answers.
    EXPECT_EQ(w.tradeLines(), (Log{"Ann trade own Ann 1988 1987 2376 2148 2674 2087",
                                    "Bob text 22 Ann wants to trade with you."}));
    EXPECT_EQ(w.ann->trade.state, TRADE_OFFERED);
    EXPECT_EQ(w.bob->trade.state, TRADE_OFFERED_TO);
    EXPECT_EQ(w.bob->trade.partner, w.ann->getID());

    w.bobAnswersWithTheShield();
    // The answer opens both windows for Bob, his own offer first, and only the partner window for
    // Ann, who has had her own since her request.
    EXPECT_EQ(w.tradeLines(), (Log{"Bob trade own Bob 2512", "Bob trade partner Ann 1988 1987 2376 2148 2674 2087",
                                    "Ann trade partner Bob 2512"}));
    EXPECT_EQ(w.bob->trade.state, TRADE_OFFERED);
}

TEST(GameTrade, LookingIntoAnOfferCountsEachContainersItemsBeforeThoseOfTheContainersItHolds)
{
    TradeWorld w;
    w.annOffersTheBackpack();
    w.bobAnswersWithTheShield();
    w.world.takeLog();
    struct Case {
        // True looks into the partner's offer, false into the looking player's own.
        bool partners;
        uint8_t index;
        Log told;
    };
    // The index follows the order of the trade window, so 2 is the sword beside the bag and 3 the
    // first item inside the bag. Ann's offer has six items, which makes 6 the first index past the
    // end, answered with silence. Weights include the contents: 64.5 less the sword's 35.0 and the
    // bag's 11.5 leaves 18.0 for the empty backpack.
    const Case cases[] = {
        {true, 0, {"Bob text 22 You see a backpack (Vol:20).\nIt weighs 64.5 oz."}},
        {true, 1, {"Bob text 22 You see a bag (Vol:8).\nIt weighs 11.5 oz."}},
        {true, 2, {"Bob text 22 You see a sword (Atk:14 Def:12).\nIt weighs 35.0 oz."}},
        {true, 3, {"Bob text 22 You see 5 gold coins.\nThey weight 0.5 oz."}},
        {true, 5, {"Bob text 22 You see a wooden key (Key:0)."}},
        {true, 6, {}},
        {false, 0, {"Bob text 22 You see a wooden shield (Atk:0 Def:14)."}},
        {false, 1, {}},
    };
    for (const Case& c : cases) {
        w.world.game.playerLookInTrade(w.bob, c.partners, c.index);
        // The index is turned into an int because a uint8_t would be printed as a character.
        EXPECT_EQ(w.world.takeLog(), c.told) << c.partners << " " << int(c.index);
    }
    w.world.game.playerLookInTrade(w.cid, true, 0);
    EXPECT_EQ(w.world.takeLog(), Log{}) << "a player without a partner sees nothing";
}

TEST(GameTrade, TheSecondAcceptExchangesTheOffersAndNothingIsMadeOrLost)
{
    TradeWorld w;
    // Both lists are taken before the first request and compared crosswise at the end.
    const std::multiset<uint16_t> annHad = carried(w.ann);
    const std::multiset<uint16_t> bobHad = carried(w.bob);
    w.annOffersTheBackpack();
    w.bobAnswersWithTheShield();
    w.world.takeLog();

    w.world.game.playerAcceptTrade(w.ann);
    EXPECT_EQ(w.tradeLines(), Log{}) << "one accept changes nothing but the state";
    // The first accept is only remembered in the state; the exchange waits for the other side.
    EXPECT_EQ(w.ann->trade.state, TRADE_ACCEPTED);
    w.world.game.playerAcceptTrade(w.bob);
    // Bob gave the second accept, so his window closes first.
    EXPECT_EQ(w.tradeLines(), (Log{"Bob trade closed", "Ann trade closed"}));

    EXPECT_EQ(carried(w.ann), bobHad);
    EXPECT_EQ(carried(w.bob), annHad);
    // The very same backpack object has moved, not a copy, into the hand that giving away the
    // shield left free.
    EXPECT_EQ(w.bob->getInventoryItem(SLOT_RIGHT), w.backpack);
    // Leftovers of state, partner or item on either side would block or confuse the next trade.
    for (const Player* player : {w.ann, w.bob}) {
        EXPECT_EQ(player->trade.state, TRADE_NONE);
        EXPECT_EQ(player->trade.partner, 0u);
        EXPECT_EQ(player->trade.item, nullptr);
    }
    // Both may trade again, their items no longer listed as offered.
    w.world.game.playerRequestTrade(w.bob, IN_HAND, 0, BACKPACK, w.ann->getID());
    // This request would be refused if the backpack were still listed as offered, so the usual two
    // lines prove that the list was cleaned up.
    EXPECT_EQ(w.tradeLines(), (Log{"Bob trade own Bob 1988 1987 2376 2148 2674 2087",
                                    "Ann text 22 Bob wants to trade with you."}));
    w.world.game.playerCloseTrade(w.bob);
}

TEST(GameTrade, AnExchangeThatCannotBeWholeMovesNothing)
{
    // The configuration is shared by the whole test program, so the old value is kept and put back
    // at the end.
    const int32_t accessprotect = serverConfig.settings.accessprotect;
    serverConfig.settings.accessprotect = 3;  // so that capacity counts
    struct Case {
        const char* what;
        // Spoils the trade after both offers are made. An empty function means that Bob does not
        // answer at all.
        std::function<void(TradeWorld&)> before;
    };
    // In the first case a capacity of 10 cannot take the backpack's 64.5 oz. In the second Ann's
    // backpack ends up on the ground, outside her inventory, after she has offered it.
    const Case cases[] = {
        {"the partner cannot carry the offer", [](TradeWorld& w) { w.bob->capacity = 10; }},
        {"the player no longer carries its own offer",
         [](TradeWorld& w) {
             w.ann->clearInventorySlot(SLOT_BACKPACK, true);
             w.world.lay(STATUE, Position(99, 99, 7));
             ASSERT_TRUE(w.world.tile(Position(99, 99, 7))->addThing(w.backpack));
         }},
        {"the invited player accepted without an offer of its own", nullptr},
    };
    for (const Case& c : cases) {
        TradeWorld w;
        w.annOffersTheBackpack();
        if (c.before) {
            w.bobAnswersWithTheShield();
            c.before(w);
        }
        // Counted after the spoiling step, since that step may itself change what Ann carries.
        // What must stay the same is the state just before the accepts.
        const std::multiset<uint16_t> annHad = carried(w.ann);
        const std::multiset<uint16_t> bobHad = carried(w.bob);
        w.world.takeLog();
        w.world.game.playerAcceptTrade(w.ann);
        w.world.game.playerAcceptTrade(w.bob);
        // The windows close before the refusal is told, and in both pairs Bob is first, as the one
        // who accepted last.
        EXPECT_EQ(w.tradeLines(), (Log{"Bob trade closed", "Ann trade closed", "Bob text 23 Sorry not possible.",
                                        "Ann text 23 Sorry not possible."}))
            << c.what;
        EXPECT_EQ(carried(w.ann), annHad) << c.what;
        EXPECT_EQ(carried(w.bob), bobHad) << c.what;
        // A failed exchange ends the trade for both; they do not fall back to their offers.
        EXPECT_EQ(w.ann->trade.state, TRADE_NONE) << c.what;
        EXPECT_EQ(w.bob->trade.state, TRADE_NONE) << c.what;
    }
    serverConfig.settings.accessprotect = accessprotect;
}

TEST(GameTrade, ClosingEndsBothSidesAndEachIsTold)
{
    TradeWorld w;
    w.annOffersTheBackpack();
    w.bobAnswersWithTheShield();
    w.world.takeLog();
    w.world.game.playerCloseTrade(w.bob);
    // The one who closes is told first, text before window, and then the partner in the same way.
    EXPECT_EQ(w.world.takeLog(), (Log{"Bob text 23 Trade cancelled.", "Bob trade closed", "Ann text 23 Trade cancelled.",
                                      "Ann trade closed"}));
    EXPECT_EQ(w.ann->trade.state, TRADE_NONE);
    EXPECT_EQ(w.bob->trade.state, TRADE_NONE);
    // Cid never traded, so only he is told. The other tests lean on this when they close a trade
    // that may already be over.
    w.world.game.playerCloseTrade(w.cid);
    EXPECT_EQ(w.world.takeLog(), (Log{"Cid text 23 Trade cancelled.", "Cid trade closed"}))
        << "a player without a trade is told all the same";
}

TEST(GameTrade, AMoveOfAnOfferedItemOrOfWhatItHoldsEndsTheTrade)
{
    struct Case {
        const char* what;
        std::function<void(TradeWorld&)> move;
        bool ends;
    };
    // The arguments give a source, the item id, a target and a count. A true after the id or after
    // the target's index means a slot and false a window, so 0, 1, SWORD, false is the item at
    // index 1 of window 0.
    const Case cases[] = {
        {"the offered backpack into a hand",
         [](TradeWorld& w) { w.world.game.thingMove(w.ann, SLOT_BACKPACK, 0, BACKPACK, true, SLOT_RIGHT, 0, true, 1); },
         true},
        {"the sword out of the offered backpack",
         [](TradeWorld& w) { w.world.game.thingMove(w.ann, 0, 1, SWORD, false, SLOT_RIGHT, 0, true, 1); }, true},
        {"the gold out of the bag in the offered backpack",
         [](TradeWorld& w) {
             // The bag needs a window of its own before the gold in it can be addressed. The gold
             // lies two containers deep, so the game has to follow the holders up to the offered
             // backpack.
             w.ann->addContainer(1, w.bag);
             w.world.game.thingMove(w.ann, 1, 0, GOLD, false, SLOT_AMMO, 0, true, 5);
         },
         true},
        {"an item into the offered backpack",
         [](TradeWorld& w) {
             // Here the shield is not offered itself; the trade ends because the target lies in
             // the offered backpack.
             w.ann->setInventoryItem(Item::create(SHIELD), SLOT_LEFT, true);
             w.world.game.thingMove(w.ann, SLOT_LEFT, 0, SHIELD, true, 0, 5, false, 1);
         },
         true},
        {"the offered backpack onto the ground",
         [](TradeWorld& w) { w.world.game.thingMove(w.ann, SLOT_BACKPACK, 0, BACKPACK, true, Position(99, 100, 7), 1); },
         true},
        {"an item the trade does not hold",
         [](TradeWorld& w) {
             // The counterexample: moving a shield from hand to hand touches nothing in the offer,
             // so the trade must go on.
             w.ann->setInventoryItem(Item::create(SHIELD), SLOT_LEFT, true);
             w.world.game.thingMove(w.ann, SLOT_LEFT, 0, SHIELD, true, SLOT_RIGHT, 0, true, 1);
         },
         false},
    };
    for (const Case& c : cases) {
        TradeWorld w;
        // The cases that name window 0 need the backpack open there.
        w.ann->addContainer(0, w.backpack);
        w.annOffersTheBackpack();
        w.world.takeLog();
        c.move(w);
        Log told = w.tradeLines();
        // Ann makes each move, so the cancellation starts with her.
        EXPECT_EQ(told, c.ends ? BOTH_CANCELLED : Log{}) << c.what;
        EXPECT_EQ(w.ann->trade.state, c.ends ? TRADE_NONE : TRADE_OFFERED) << c.what;
        w.world.game.playerCloseTrade(w.ann);
    }
}

TEST(GameTrade, WalkingThreeSquaresAwayEndsTheTradeAndTwoDoNot)
{
    TradeWorld w;
    w.annOffersTheBackpack();
    w.world.takeLog();
    // From x 101 to 102 Bob is two squares from Ann at 100, which is still near enough.
    w.world.game.thingMove(w.bob, w.bob, 102, 100, 7, 1);
    EXPECT_EQ(w.tradeLines(), Log{});
    EXPECT_EQ(w.bob->trade.state, TRADE_OFFERED_TO);
    // At x 103 the distance is three and the trade ends. Bob's lines come first, as he is the one
    // who walked.
    w.world.game.thingMove(w.bob, w.bob, 103, 100, 7, 1);
    EXPECT_EQ(w.tradeLines(), (Log{"Bob text 23 Trade cancelled.", "Bob trade closed", "Ann text 23 Trade cancelled.",
                                    "Ann trade closed"}));
}

TEST(GameTrade, APlayerLeavingTheWorldEndsItsTrade)
{
    TradeWorld w;
    w.annOffersTheBackpack();
    w.bobAnswersWithTheShield();
    w.world.takeLog();
    // Bob is still told of the end although he is the one leaving. Afterwards only Ann's state is
    // checked.
    w.world.game.removeCreature(w.bob);
    const Log told = w.tradeLines();
    EXPECT_EQ(told, (Log{"Bob text 23 Trade cancelled.", "Bob trade closed", "Ann text 23 Trade cancelled.",
                         "Ann trade closed"}));
    EXPECT_EQ(w.ann->trade.state, TRADE_NONE);
}

class GameTradeAmmunition : public HeldWorld {
protected:
    std::vector<std::string> log;  // the clients write into it until the world's end
};

TEST_F(GameTradeAmmunition, OfferedAmmunitionThatIsUsedUpEndsTheTrade)
{
    // Both clients write into the one log, so it shows the order of lines across the two players.
    Player& ann = make<Player>("Ann", std::make_unique<WorldRecordingProtocol>(log, "Ann"));
    Player& bob = make<Player>("Bob", std::make_unique<WorldRecordingProtocol>(log, "Bob"));
    enterWorld(ann, here);
    enterWorld(bob, Position(here.x + 1, here.y, here.z));
    // The bow and the arrows in their slots are what removeDistItem works on below.
    ann.setInventoryItem(Item::create(BOW), SLOT_LEFT, true);
    ann.setInventoryItem(Item::create(ARROW, 10), SLOT_AMMO, true);
    gameWorld->playerRequestTrade(&ann, Position(0xFFFF, SLOT_AMMO, 0), 0, ARROW, bob.getID());
    // Drops the lines of the request itself, so that those compared come from the shot arrow.
    log.clear();
    ann.removeDistItem();
    // Searching for "rade" without its first letter catches both "Trade cancelled" and "trade
    // closed".
    std::erase_if(log, [](const std::string& line) { return line.find("rade") == std::string::npos; });
    EXPECT_EQ(log, (Log{"Ann text 23 Trade cancelled.", "Ann trade closed", "Bob text 23 Trade cancelled.",
                        "Bob trade closed"}));
    // One arrow of ten is gone and nine stay in the slot: the offer ends as soon as its count
    // changes, not only when the stack runs out.
    EXPECT_EQ(ann.getInventoryItem(SLOT_AMMO)->getCountOrSubtype(), 9);
}
