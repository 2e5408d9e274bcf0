// Trade between players of the server process over TCP: the request and the invitation, both
// windows, looking into an offer, the exchange after both accepted, and every way a trade ends
// early (closing, moving an offered item, walking away, leaving, a player already trading).
// After each, the players leave and their saved files hold together what they held before.
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "support/WorldServer.h"

namespace {

constexpr uint32_t TEST_ACCOUNT = 702;

// Opcodes sent by the client. The server uses some of the same numbers with another meaning: 0x7F
// sent accepts a trade, while 0x7F received closes it, and 0x7D and 0x7E received show one's own
// offer and the partner's.
enum : uint8_t {
    STEP_EAST = 0x66, THROW = 0x78, REQUEST_TRADE = 0x7D, LOOK_IN_TRADE = 0x7E, ACCEPT_TRADE = 0x7F,
    CLOSE_TRADE = 0x80, LOOK = 0x8C,
};
// These ids are the same as in the item strings of the player files below, so a change to one
// needs a change to the other.
enum : uint16_t { SWORD = 2376, SHIELD = 2512, BACKPACK = 1988, GOLD = 2148, APPLE = 2674 };
constexpr uint8_t TEXT_EVENT = 22;
constexpr uint8_t TEXT_STATUS = 23;
constexpr uint8_t SLOT_BACKPACK = 3;
constexpr uint8_t SLOT_RIGHT = 5;
constexpr uint8_t SLOT_LEFT = 6;

// Walker and Wanda stand side by side. Bob is one square diagonally from Wanda and two columns
// from Walker, near enough to ask either of them for a trade.
const Position WALKER_HOME(118, 108, 7);
const Position WANDA_HOME(119, 108, 7);
const Position BOB_HOME(120, 109, 7);

// An x of 0xFFFF marks a place on the player instead of a map square, and y then carries the slot
// number.
Position slot(uint8_t number)
{
    return Position(0xFFFF, number, 0);
}
// The partner is named by creature id, which the client object knows as ownId() once its player
// has entered.
std::string requestBody(const Position& at, uint16_t itemId, uint32_t partner)
{
    return wireOpcode(REQUEST_TRADE) + wirePosition(at) + wireU16(itemId) + wireByte(0) + wireU32(partner);
}
std::string throwBody(const Position& from, uint16_t itemId, const Position& to)
{
    return wireOpcode(THROW) + wirePosition(from) + wireU16(itemId) + wireByte(0) + wirePosition(to) + wireByte(1);
}

// Every piece of every item in a player file, by item id: a stack counts its pieces.
std::map<int32_t, int32_t> piecesIn(const std::string& file)
{
    // Reads the file as text and ignores nesting and slots, so an item counts the same in a bag or
    // in either hand. Walker's file gives {1988: 1, 2148: 20, 2376: 1}.
    std::map<int32_t, int32_t> pieces;
    // Stops at the first ">", so it matches both a self-closing item and one that opens around its
    // contents. A closing tag has a slash before the name and does not match.
    static const std::regex itemTag("<item ([^>]*)>");
    static const std::regex id("id=\"(\\d+)\"");
    static const std::regex count("count=\"(\\d+)\"");
    for (auto it = std::sregex_iterator(file.begin(), file.end(), itemTag); it != std::sregex_iterator(); ++it) {
        // Copied into a named string because the match results point into it and are read on the
        // lines below.
        const std::string attributes = (*it)[1];
        std::smatch found;
        if (!std::regex_search(attributes, found, id)) continue;
        // Converted before the next search, which reuses the same match object and overwrites the
        // id.
        const int32_t itemId = std::stoi(found[1]);
        // An item without a count attribute is a single piece.
        const int32_t n = std::regex_search(attributes, found, count) ? std::stoi(found[1]) : 1;
        pieces[itemId] += n;
    }
    return pieces;
}

std::map<int32_t, int32_t> together(const std::map<int32_t, int32_t>& a, const std::map<int32_t, int32_t>& b)
{
    std::map<int32_t, int32_t> sum = a;
    // An id that only the second map holds starts at 0 through operator[], so it is taken over
    // with its own number.
    for (const auto& [itemId, n] : b) sum[itemId] += n;
    return sum;
}

const std::string WALKER_ITEMS =
    "<slot slotid=\"3\"><item id=\"1988\"><inside><item id=\"2148\" count=\"20\"/></inside></item></slot>"
    "<slot slotid=\"5\"><item id=\"2376\"/></slot>";
const std::string WANDA_ITEMS =
    "<slot slotid=\"5\"><item id=\"2512\"/></slot><slot slotid=\"10\"><item id=\"2674\" count=\"4\"/></slot>";

class TradeOverTcp : public WorldServerTest {
protected:
    void SetUp() override
    {
        // The texts are kept after writing, since leaveAndCount takes its total of what the
        // players owned from them.
        files = {{"walker", knightOf("Walker", TEST_ACCOUNT, 1, WALKER_HOME, WALKER_ITEMS)},
                 {"wanda", knightOf("Wanda", TEST_ACCOUNT, 0, WANDA_HOME, WANDA_ITEMS)},
                 {"bob", knightOf("Bob", TEST_ACCOUNT, 1, BOB_HOME, "<slot slotid=\"5\"><item id=\"2376\"/></slot>")}};
        for (const auto& [name, file] : files) dir.write("players/" + name + ".xml", file);
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml",
                  "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters><character name=\"Walker\"/>"
                  "<character name=\"Wanda\"/><character name=\"Bob\"/></characters></account>");
        startServer();
        // Bob has a file and a place in the account but does not enter here. The one test that
        // needs him logs him in itself.
        walker = enter("Walker", TEST_ACCOUNT, "pw");
        wanda = enter("Wanda", TEST_ACCOUNT, "pw");
    }
    // Walker offers the sword and Wanda answers with the shield.
    void bothOffer()
    {
        walker->send(requestBody(slot(SLOT_RIGHT), SWORD, wanda->ownId()));
        // The two requests travel over separate connections. Without this wait Wanda's could reach
        // the server first and become the opening offer instead of the answer.
        ASSERT_TRUE(wanda->waitFor(0xB4, [](const ServerMessage& msg) { return msg.value == TEXT_EVENT; }));
        wanda->send(requestBody(slot(SLOT_RIGHT), SHIELD, walker->ownId()));
        // Once both have been shown the partner's offer, the server has taken both requests, and
        // the test may accept, move or leave.
        ASSERT_TRUE(walker->waitFor(0x7E));
        ASSERT_TRUE(wanda->waitFor(0x7E));
    }
    static bool told(GameClient& client, uint8_t messageClass, const std::string& text)
    {
        return bool(client.waitFor(0xB4, [&](const ServerMessage& msg) { return msg.value == messageClass && msg.text == text; }));
    }
    static bool toldCancelled(GameClient& client)
    {
        // A cancelled trade needs both signs, the text and the closing of the windows. 0x7F alone
        // proves little, as it also arrives after a completed exchange.
        return told(client, TEXT_STATUS, "Trade cancelled.") && client.waitFor(0x7F);
    }
    static bool everTold(const GameClient& client, const std::string& text)
    {
        // Looks only at what has already been received and does not wait, so first wait for a
        // message that comes later than the text would.
        for (const ServerMessage& msg : client.received())
            if (msg.opcode == 0xB4 && msg.text == text) return true;
        return false;
    }
    // Both leave; their saved files hold what they held in all, and each what it is given here.
    void leaveAndCount(const std::map<int32_t, int32_t>& walkerHolds, const std::map<int32_t, int32_t>& wandaHolds)
    {
        for (GameClient* client : {walker.get(), wanda.get()}) {
            // The files are read only after both have left and their connections are closed,
            // because the comparison is with what leaving saves.
            ASSERT_TRUE(client->logout());
            EXPECT_TRUE(client->waitForClose());
        }
        const auto walkerSaved = piecesIn(playerFile("walker"));
        const auto wandaSaved = piecesIn(playerFile("wanda"));
        // The common total is checked apart from the two shares, so an item that was doubled or
        // lost is reported as such and not just as a wrong holding.
        EXPECT_EQ(together(walkerSaved, wandaSaved), together(piecesIn(files["walker"]), piecesIn(files["wanda"])))
            << "nothing made or lost";
        EXPECT_EQ(walkerSaved, walkerHolds);
        EXPECT_EQ(wandaSaved, wandaHolds);
    }

    std::map<std::string, std::string> files;
    std::unique_ptr<GameClient> walker, wanda;
};

// What the two own at the start, and so what they must hold again after any trade that did not go
// through.
const std::map<int32_t, int32_t> WALKER_HAD{{BACKPACK, 1}, {GOLD, 20}, {SWORD, 1}};
const std::map<int32_t, int32_t> WANDA_HAD{{SHIELD, 1}, {APPLE, 4}};

// Adds nothing to the fixture. It gives the tests below a suite name of their own, by which they
// can be selected.
class TradeOverTcpConcurrency : public TradeOverTcp {};

}  // namespace

TEST_F(TradeOverTcpConcurrency, BothOffersAreShownLookedIntoAndExchangedOnceBothAccepted)
{
    walker->send(requestBody(slot(SLOT_RIGHT), SWORD, wanda->ownId()));
    const auto own = walker->waitFor(0x7D);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->text, "Walker");
    EXPECT_EQ(own->items, std::vector<uint16_t>{SWORD});
    EXPECT_TRUE(told(*wanda, TEXT_EVENT, "Walker wants to trade with you."));

    wanda->send(requestBody(slot(SLOT_RIGHT), SHIELD, walker->ownId()));
    const auto wandasOwn = wanda->waitFor(0x7D);
    ASSERT_TRUE(wandasOwn);
    EXPECT_EQ(wandasOwn->items, std::vector<uint16_t>{SHIELD});
    const auto walkersOffer = wanda->waitFor(0x7E);
    ASSERT_TRUE(walkersOffer);
    EXPECT_EQ(walkersOffer->text, "Walker");
    EXPECT_EQ(walkersOffer->items, std::vector<uint16_t>{SWORD});
    const auto wandasOffer = walker->waitFor(0x7E);
    ASSERT_TRUE(wandasOffer);
    EXPECT_EQ(wandasOffer->text, "Wanda");
    EXPECT_EQ(wandasOffer->items, std::vector<uint16_t>{SHIELD});

    // The first byte chooses the side: 1 looks at the partner's offer, here the shield, and 0 at
    // one's own, the sword.
    walker->send(wireOpcode(LOOK_IN_TRADE) + wireByte(1) + wireByte(0));
    EXPECT_TRUE(told(*walker, TEXT_EVENT, "You see a wooden shield (Atk:0 Def:14).\nIt weighs 40.0 oz."));
    walker->send(wireOpcode(LOOK_IN_TRADE) + wireByte(0) + wireByte(0));
    EXPECT_TRUE(told(*walker, TEXT_EVENT, "You see a sword (Atk:14 Def:12).\nIt weighs 35.0 oz."));

    walker->send(wireOpcode(ACCEPT_TRADE));
    wanda->send(wireOpcode(ACCEPT_TRADE));
    EXPECT_TRUE(walker->waitFor(0x7F));
    EXPECT_TRUE(wanda->waitFor(0x7F));
    EXPECT_TRUE(walker->waitFor(0x78, [](const ServerMessage& msg) { return msg.items == std::vector<uint16_t>{SHIELD}; }));
    EXPECT_TRUE(wanda->waitFor(0x78, [](const ServerMessage& msg) { return msg.items == std::vector<uint16_t>{SWORD}; }));
    // The exchange itself moves the offered items, and moving an offered item normally cancels the
    // trade. The text must therefore not appear, and by now the traded items have already arrived.
    EXPECT_FALSE(everTold(*walker, "Trade cancelled.")) << "the exchange does not end itself";
    EXPECT_FALSE(everTold(*wanda, "Trade cancelled."));
    leaveAndCount({{BACKPACK, 1}, {GOLD, 20}, {SHIELD, 1}}, {{SWORD, 1}, {APPLE, 4}});
}

TEST_F(TradeOverTcpConcurrency, ClosingTheTradeGivesEverythingBack)
{
    bothOffer();
    // Walker's acceptance alone must not start the exchange, and Wanda can still close the trade
    // for both.
    walker->send(wireOpcode(ACCEPT_TRADE));
    wanda->send(wireOpcode(CLOSE_TRADE));
    EXPECT_TRUE(toldCancelled(*wanda));
    EXPECT_TRUE(toldCancelled(*walker));
    leaveAndCount(WALKER_HAD, WANDA_HAD);
}

TEST_F(TradeOverTcpConcurrency, MovingAnOfferedItemEndsTheTrade)
{
    bothOffer();
    // The sword only changes hands on Walker himself, so the count at the end is the same as
    // before although the trade is over.
    walker->send(throwBody(slot(SLOT_RIGHT), SWORD, slot(SLOT_LEFT)));
    EXPECT_TRUE(toldCancelled(*walker));
    EXPECT_TRUE(toldCancelled(*wanda));
    leaveAndCount(WALKER_HAD, WANDA_HAD);
}

TEST_F(TradeOverTcpConcurrency, WalkingThreeSquaresAwayEndsTheTrade)
{
    bothOffer();
    // Two steps east take Wanda from x 119 to 121, three squares from Walker at 118.
    wanda->send(wireOpcode(STEP_EAST));
    wanda->send(wireOpcode(STEP_EAST));
    EXPECT_TRUE(toldCancelled(*wanda));
    EXPECT_TRUE(toldCancelled(*walker));
    EXPECT_EQ(wanda->ownPosition(), Position(121, 108, 7));
    leaveAndCount(WALKER_HAD, WANDA_HAD);
}

TEST_F(TradeOverTcpConcurrency, APlayerWhoLeavesEndsTheTradeOfItsPartner)
{
    bothOffer();
    ASSERT_TRUE(wanda->logout());
    EXPECT_TRUE(wanda->waitForClose());
    EXPECT_TRUE(toldCancelled(*walker));
    // Wanda enters again because leaveAndCount logs both players out and needs a live connection
    // for each. It also shows that her shield survived the trade she left.
    wanda = enter("Wanda", TEST_ACCOUNT, "pw");
    leaveAndCount(WALKER_HAD, WANDA_HAD);
}

TEST_F(TradeOverTcpConcurrency, NeitherOneWhoTradesNorItsPartnerTakesAnotherOffer)
{
    auto bob = enter("Bob", TEST_ACCOUNT, "pw");
    walker->send(requestBody(slot(SLOT_RIGHT), SWORD, wanda->ownId()));
    ASSERT_TRUE(told(*wanda, TEXT_EVENT, "Walker wants to trade with you."));
    bob->send(requestBody(slot(SLOT_RIGHT), SWORD, walker->ownId()));
    EXPECT_TRUE(told(*bob, TEXT_STATUS, "This player is already trading."));
    // Wanda has answered nothing yet, but Walker's open invitation is enough for her to count as
    // trading.
    wanda->send(requestBody(slot(SLOT_RIGHT), SHIELD, bob->ownId()));
    EXPECT_TRUE(told(*wanda, TEXT_STATUS, "You are already trading."));
    walker->send(requestBody(slot(SLOT_BACKPACK), BACKPACK, wanda->ownId()));
    EXPECT_TRUE(told(*walker, TEXT_STATUS, "You are already trading."));
    // Walker is still trading at this point, yet he gets the text for trading with himself. That
    // check therefore comes ahead of the one that says he is already trading.
    walker->send(requestBody(slot(SLOT_RIGHT), SWORD, walker->ownId()));
    EXPECT_TRUE(told(*walker, TEXT_EVENT, "Sorry, not possible.")) << "with oneself";
    ASSERT_TRUE(bob->logout());
    EXPECT_TRUE(bob->waitForClose());
    leaveAndCount(WALKER_HAD, WANDA_HAD);
}
