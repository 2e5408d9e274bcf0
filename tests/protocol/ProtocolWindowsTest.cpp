// Container windows, trade offers, text and house-list windows, private channels and VIP entries.
#include <gtest/gtest.h>

#include "ProtocolTestWorld.h"

namespace {

// Drives the window messages of one viewer's connection and compares them with hand-built bytes:
// containers being opened, changed and closed, trade offers, text windows, the house list, private
// channels and VIP entries. Containers come from container(), which leaves their release to the
// fixture, and put() fills them and sets the parent of a nested one. Window numbers tie the steps
// together, as item changes are sent under the number the container was registered with. Reading
// with sent() flushes and drains, so the next comparison starts empty.
class ProtocolWindows : public ProtocolWorld {
protected:
    void SetUp() override
    {
        ProtocolWorld::SetUp();
        viewer = addPlayer("Viewer", {100, 100, 7});
    }
    Player* viewer = nullptr;
};

TEST_F(ProtocolWindows, AnOpenedContainerShowsItsItemsFrontToBack)
{
    Container* backpack = container(wire::BACKPACK);
    put(backpack, Item::create(wire::SWORD));
    put(backpack, Item::create(wire::GOLD, 5));
    Container* bag = dynamic_cast<Container*>(Item::create(wire::BAG));
    put(backpack, bag);  // the newest stands in front
    viewer->sendContainer(0, backpack);
    // After the name come the capacity 20, a 0 because the backpack has no parent, and the count
    // 3; the bag below gets 8, 1 and 0, being inside the backpack and empty.
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6E).u8(0).u16(wire::BACKPACK_CLIENT).str("backpack").u8(20).u8(0).u8(3)
                                .u16(wire::BAG_CLIENT).u16(wire::GOLD_CLIENT).u8(5).u16(wire::SWORD_CLIENT).str());
    EXPECT_EQ(viewer->getContainer(0), backpack);

    viewer->sendContainer(0, bag);  // the same window shows another container now
    EXPECT_EQ(sent(viewer), Bytes().u8(0x6E).u8(0).u16(wire::BAG_CLIENT).str("bag").u8(8).u8(1).u8(0).str());
    EXPECT_EQ(viewer->getContainer(0), bag);
    viewer->sendContainer(1, nullptr);
    EXPECT_EQ(sent(viewer), "");
    // Taken off the player before TearDown, which releases the owned containers ahead of the
    // players.
    viewer->closeContainer(0);
}

TEST_F(ProtocolWindows, AContainerOfMoreItemsThanTheCountHoldsShowsItsFirst255)
{
    Container* crate = container(wire::CRATE);
    for (int i = 0; i < 300; ++i) put(crate, Item::create(wire::SWORD));
    viewer->sendContainer(1, crate);
    Bytes expected;
    // 300 does not fit a byte and would wrap to 44, so both the capacity and the item count are
    // expected as 255.
    expected.u8(0x6E).u8(1).u16(wire::CRATE_CLIENT).str("crate").u8(255).u8(0).u8(255);
    for (int i = 0; i < 255; ++i) expected.u16(wire::SWORD_CLIENT);
    EXPECT_EQ(sent(viewer), expected.str());
    viewer->closeContainer(1);
}

TEST_F(ProtocolWindows, ItemChangesReachTheWindowShowingTheContainerOnly)
{
    Container* bag = container(wire::BAG);
    // These two never enter the bag: the sends describe the item and the index they are handed,
    // which is why an update at index 2 goes out for an empty bag.
    const ItemPtr sword = makeItem(wire::SWORD);
    const ItemPtr coins = makeItem(wire::GOLD, 9);
    viewer->sendAddContainerItem(bag, sword.get());
    viewer->sendRemoveContainerItem(bag, 0);
    viewer->sendUpdateContainerItem(bag, coins.get(), 0);
    EXPECT_EQ(sent(viewer), "") << "not open";
    viewer->addContainer(3, bag);
    viewer->sendAddContainerItem(bag, sword.get());
    viewer->sendUpdateContainerItem(bag, coins.get(), 2);
    viewer->sendRemoveContainerItem(bag, 1);
    connection(viewer).sendCloseContainer(3);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x70).u8(3).u16(wire::SWORD_CLIENT).u8(0x71).u8(3).u8(2).u16(wire::GOLD_CLIENT).u8(9)
                                .u8(0x72).u8(3).u8(1).u8(0x6F).u8(3).str());
    viewer->closeContainer(3);
}

TEST_F(ProtocolWindows, ATradeOfferListsAContainerWithEverythingInsideBreadthFirst)
{
    Container* outer = container(wire::BAG);
    Container* inner = dynamic_cast<Container*>(Item::create(wire::BAG));
    put(inner, Item::create(wire::GOLD, 30));
    put(outer, inner);
    put(outer, Item::create(wire::SWORD));  // front to back: the sword, the inner bag
    Player* partner = addPlayer("Partner", {101, 100, 7});
    // The last argument picks the opcode, 0x7E for false and 0x7D for true, and the count includes
    // the container itself: the outer bag, the sword, the inner bag and the gold make 4.
    viewer->sendTradeItemRequest(partner, outer, false);
    viewer->sendTradeItemRequest(viewer, inner, true);
    const ItemPtr sword = makeItem(wire::SWORD);
    viewer->sendTradeItemRequest(viewer, sword.get(), true);
    viewer->sendCloseTrade();
    EXPECT_EQ(sent(viewer), Bytes().u8(0x7E).str("Partner").u8(4).u16(wire::BAG_CLIENT).u16(wire::SWORD_CLIENT)
                                .u16(wire::BAG_CLIENT).u16(wire::GOLD_CLIENT).u8(30)
                                .u8(0x7D).str("Viewer").u8(2).u16(wire::BAG_CLIENT).u16(wire::GOLD_CLIENT).u8(30)
                                .u8(0x7D).str("Viewer").u8(1).u16(wire::SWORD_CLIENT)
                                .u8(0x7F).str());
}

TEST_F(ProtocolWindows, TextWindowsCountUpAndKeepOnlyTheLastWritableItem)
{
    Item* letter = Item::create(wire::LETTER);
    owned.push_back(letter);
    letter->setText("Hi");
    Item* sword = Item::create(wire::SWORD);
    owned.push_back(sword);
    sword->setText("Made by Jon");
    Protocol76& client = connection(viewer);

    viewer->sendTextWindow(letter, 250, true);
    // One reference from its creation and one held by the connection while the answer is awaited.
    EXPECT_EQ(letter->getRefCount(), 2);
    EXPECT_EQ(client.getKeptTextItem(), letter);
    // For a read-only window the length sent is that of the text, 11 for "Made by Jon", and not
    // the 250 passed in.
    viewer->sendTextWindow(sword, 250, false);
    EXPECT_EQ(letter->getRefCount(), 1) << "the next window lets the kept item go";
    EXPECT_EQ(client.getKeptTextItem(), nullptr);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x96).u32(1).u16(wire::LETTER_CLIENT).u16(250).str("Hi").str("unknown")
                                .u8(0x96).u32(2).u16(wire::SWORD_CLIENT).u16(11).str("Made by Jon").str("unknown").str());

    // Left unread, so that the reset below has queued bytes to throw away and a kept item to
    // release.
    viewer->sendTextWindow(letter, 100, true);
    client.reset();
    EXPECT_EQ(client.getTextWindowCounter(), 0);
    EXPECT_EQ(letter->getRefCount(), 1);
    EXPECT_EQ(sent(viewer), "") << "a reset empties the output buffer";
    viewer->sendTextWindow(letter, 100, false);
    EXPECT_EQ(sent(viewer).substr(0, 5), Bytes().u8(0x96).u32(1).str());
}

TEST_F(ProtocolWindows, HouseListPrivateChannelAndVipEntries)
{
    Protocol76& client = connection(viewer);
    client.sendHouseWindow("Anna\nBert");
    client.sendOpenPriv("Mage");
    client.sendVIPLogIn(4);
    // Four different bytes show the order: this id arrives as 04 03 02 01.
    client.sendVIPLogOut(0x01020304);
    client.sendVIP(7, "Mage", false);
    client.sendVIP(8, "Anna", true);
    EXPECT_EQ(sent(viewer), Bytes().u8(0x97).u8(0x01).u8(0x4E).u8(0xC5).u16(9).str("Anna\nBert")
                                .u8(0xAD).str("Mage")
                                .u8(0xD3).u32(4)
                                .u8(0xD4).u32(0x01020304)
                                .u8(0xD2).u32(7).str("Mage").u8(0)
                                .u8(0xD2).u32(8).str("Anna").u8(1).str());
}

}  // namespace
