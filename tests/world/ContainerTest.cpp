// Containers: capacity, order of the list, moving to the front, nested counting, searching and
// weighing, parents, the refusal of cycles and the references held.
#include "world/Container.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/ItemFixtures.h"
#include "world/UniqueItems.h"

using namespace testitems;

namespace {

// Exercises Container through items created by type id. An ItemPtr holds a reference for the
// test's own use, while the raw pointer from Item::create carries a reference that a successful
// addItem hands to the container. Destroying the container drops that reference; removeItem gives
// it back, so the test must release the item or put it in another container. Item types are loaded
// once for the suite, before its first test creates an item.
class ContainerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadTestItemTypes(); }

    // The cast is unchecked, so pass only items whose type creates a Container. The reference
    // lasts no longer than the item: a temporary ItemPtr is good until the end of the full
    // expression.
    static Container& as(const ItemPtr& item) { return static_cast<Container&>(*item); }
    // A copy of the raw pointers, front first. It takes no references, and later changes to the
    // container leave it alone, so it can be compared before and after.
    static std::vector<Item*> contents(const Container& container)
    {
        return std::vector<Item*>(container.itemsBegin(), container.itemsEnd());
    }
};

TEST_F(ContainerTest, TakesItemsUpToItsCapacity)
{
    const ItemPtr bag = makeItem(BAG);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(as(bag).addItem(Item::create(SWORD)));
    const std::vector<Item*> before = contents(as(bag));
    // Held by an ItemPtr because the full bag refuses it: nothing else would release it.
    const ItemPtr ninth = makeItem(SWORD);
    EXPECT_FALSE(as(bag).addItem(ninth.get()));
    EXPECT_EQ(contents(as(bag)), before);
    EXPECT_EQ(as(bag).size(), 8);
    EXPECT_FALSE(as(bag).addItem(nullptr));
}

TEST_F(ContainerTest, NewItemsGoToTheFront)
{
    const ItemPtr bag = makeItem(BAG);
    Item* a = Item::create(SWORD);
    Item* b = Item::create(ARMOR);
    Item* c = Item::create(KEY);
    // A place on the map, so that the later check shows addItem overwriting x with OFF_MAP_X.
    a->pos = Position(10, 10, 7);
    for (Item* item : {a, b, c}) as(bag).addItem(item);
    EXPECT_EQ(contents(as(bag)), (std::vector<Item*>{c, b, a}));
    EXPECT_EQ(as(bag).getItemIndex(a), 2);
    EXPECT_EQ(as(bag).getItemIndex(c), 0);
    EXPECT_EQ(as(bag).getItem(1), b);
    EXPECT_EQ(as(bag).getItem(3), nullptr);
    EXPECT_EQ(as(bag).getItem(-1), nullptr);
    EXPECT_EQ(a->pos.x, OFF_MAP_X);
    const ItemPtr stranger = makeItem(SWORD);
    EXPECT_EQ(as(bag).getItemIndex(stranger.get()), NOT_IN_CONTAINER);

    // Index 2 of c, b, a is a, which goes to the front. Index 3 is one past the end, so the second
    // call changes nothing.
    as(bag).moveItem(2, 0);
    EXPECT_EQ(contents(as(bag)), (std::vector<Item*>{a, c, b}));
    as(bag).moveItem(3, 0);
    EXPECT_EQ(contents(as(bag)), (std::vector<Item*>{a, c, b}));

    EXPECT_FALSE(as(bag).removeItem(stranger.get()));
    a->pos = Position(1, 2, 3);
    EXPECT_TRUE(as(bag).removeItem(a));
    EXPECT_EQ(a->pos, Position(1, 2, 3));  // removing leaves the position to the caller
    EXPECT_EQ(contents(as(bag)), (std::vector<Item*>{c, b}));
    EXPECT_FALSE(as(bag).removeItem(a));
    // The bag's reference passed to the test when a was removed; without this release the item
    // would leak.
    a->release();
}

TEST_F(ContainerTest, IndexesFrom255OnCannotBeTold)
{
    const ItemPtr crate = makeItem(CRATE);
    std::vector<Item*> added;
    // Each key pushes the earlier ones back, so added[i] ends at index 256 - i: added[2] at 254,
    // added[1] at 255, added[0] at 256. Only the lookup by item stops at 254; getItem still
    // reaches index 256.
    for (int i = 0; i < 257; ++i) {
        added.push_back(Item::create(KEY));
        as(crate).addItem(added.back());
    }
    EXPECT_EQ(as(crate).getItemIndex(added[257 - 255]), 254);
    EXPECT_EQ(as(crate).getItemIndex(added[1]), NOT_IN_CONTAINER);
    EXPECT_EQ(as(crate).getItemIndex(added[0]), NOT_IN_CONTAINER);
    EXPECT_EQ(as(crate).getItem(256), added[0]);
}

TEST_F(ContainerTest, NestedContentsAreCountedSearchedAndWeighed)
{
    const ItemPtr bag = makeItem(BAG);
    Item* backpack = Item::create(BACKPACK);
    Item* coins = Item::create(GOLD, 50);
    Item* sword = Item::create(SWORD);
    static_cast<Container*>(backpack)->addItem(coins);
    static_cast<Container*>(backpack)->addItem(sword);
    as(bag).addItem(backpack);

    // The backpack, the coins and the sword: a container counts what it holds at every level, but
    // not itself.
    EXPECT_EQ(as(bag).countNestedItems(), 3u);
    EXPECT_EQ(static_cast<Container*>(backpack)->countNestedItems(), 2u);
    EXPECT_TRUE(as(bag).containsItem(backpack));
    EXPECT_TRUE(as(bag).containsItem(coins));
    EXPECT_TRUE(as(bag).containsItem(sword));
    EXPECT_FALSE(as(bag).containsItem(bag.get()));
    EXPECT_FALSE(static_cast<Container*>(backpack)->containsItem(bag.get()));
    // The empty bag's own 8, plus the 58 that the backpack comes to with its contents: 66 in all.
    EXPECT_DOUBLE_EQ(as(bag).getWeight(), 8.0 + 18.0 + 5.0 + 35.0);
    EXPECT_DOUBLE_EQ(static_cast<Container*>(backpack)->getWeight(), 18.0 + 5.0 + 35.0);
    EXPECT_EQ(makeItem(BAG)->getWeight(), 8.0);
    EXPECT_EQ(as(makeItem(BAG)).countNestedItems(), 0u);
}

TEST_F(ContainerTest, ParentsFollowTheMovesAndLeadToTheOutermost)
{
    const ItemPtr backpack = makeItem(BACKPACK);
    Item* bag = Item::create(BAG);
    Item* innerBag = Item::create(BAG);
    Container* bagc = static_cast<Container*>(bag);
    Container* inner = static_cast<Container*>(innerBag);
    // With no parent, a container is its own outermost one.
    EXPECT_EQ(as(backpack).getOutermostContainer(), &as(backpack));
    EXPECT_EQ(bagc->getParent(), nullptr);

    bagc->addItem(innerBag);
    as(backpack).addItem(bag);
    EXPECT_EQ(inner->getParent(), bagc);
    EXPECT_EQ(bagc->getParent(), &as(backpack));
    // The inner bag went in before its holder did, yet it must lead through both levels to the
    // backpack.
    EXPECT_EQ(inner->getOutermostContainer(), &as(backpack));

    // Only the removed bag loses its parent. The inner bag stays inside it, so its outermost
    // container is now the bag.
    ASSERT_TRUE(as(backpack).removeItem(bag));
    EXPECT_EQ(bagc->getParent(), nullptr);
    EXPECT_EQ(inner->getOutermostContainer(), bagc);
    bag->release();
}

TEST_F(ContainerTest, NoContainerGoesIntoItselfOrIntoOneInsideIt)
{
    const ItemPtr backpack = makeItem(BACKPACK);
    Item* bag = Item::create(BAG);
    Item* innerBag = Item::create(BAG);
    static_cast<Container*>(bag)->addItem(innerBag);
    as(backpack).addItem(bag);

    // Tried in turn: a container into itself, into its child, into its grandchild, and a bag into
    // the one it holds. Any of these would close a loop of parents.
    EXPECT_FALSE(as(backpack).addItem(backpack.get()));
    EXPECT_FALSE(static_cast<Container*>(bag)->addItem(backpack.get()));
    EXPECT_FALSE(static_cast<Container*>(innerBag)->addItem(backpack.get()));
    EXPECT_FALSE(static_cast<Container*>(innerBag)->addItem(bag));
    EXPECT_EQ(as(backpack).countNestedItems(), 2u);
    EXPECT_EQ(as(backpack).getParent(), nullptr);

    // A sibling container is no cycle.
    Item* other = Item::create(BAG);
    as(backpack).addItem(other);
    EXPECT_TRUE(static_cast<Container*>(innerBag)->addItem(Item::create(KEY)));
    // Taken out first, so that the reference the backpack held can pass on to the inner bag.
    ASSERT_TRUE(as(backpack).removeItem(other));
    EXPECT_TRUE(static_cast<Container*>(innerBag)->addItem(other));
}

TEST_F(ContainerTest, DestroyingReleasesTheItemsHeld)
{
    Item* bag = Item::create(BAG);
    Item* kept = Item::create(BACKPACK);  // also held by the test
    Item* owned = Item::create(KEY);      // held by the bag alone
    // The unique id is the witness: once the key is destroyed the lookup gives null, and the test
    // needn't touch the freed item.
    owned->setUniqueId(8000);
    // A second reference, so that the backpack outlives the bag and its parent can be read
    // afterwards. That parent must be cleared, or it would point at a destroyed bag.
    kept->addRef();
    static_cast<Container*>(bag)->addItem(kept);
    static_cast<Container*>(bag)->addItem(owned);
    ASSERT_EQ(UniqueItems::findItem(8000), owned);

    bag->release();
    EXPECT_EQ(UniqueItems::findItem(8000), nullptr);  // the key went with the bag
    EXPECT_EQ(static_cast<Container*>(kept)->getParent(), nullptr);
    EXPECT_EQ(kept->getId(), BACKPACK);
    kept->release();
}

// Containers from outside (a map, a player's depot) can nest as deep as the data says: letting
// them go must not take one call per level.
TEST_F(ContainerTest, DestroyingContainersNestedDeepReleasesEveryLevel)
{
    constexpr int DEPTH = 100000;
    // Built from the inside out, as a loader does: each bag is filled before it is put away.
    Item* outermost = Item::create(BAG);
    Item* kept = Item::create(BACKPACK);  // also held by the test
    kept->addRef();
    Item* key = Item::create(KEY);
    key->setUniqueId(8001);
    ASSERT_TRUE(static_cast<Container*>(outermost)->addItem(kept));
    ASSERT_TRUE(static_cast<Container*>(outermost)->addItem(key));
    // Starts at 1 because the first bag already exists. Each new bag takes over the reference to
    // the previous one, so the single release of the last bag has to free them all.
    for (int level = 1; level < DEPTH; ++level) {
        Item* bag = Item::create(BAG);
        ASSERT_TRUE(static_cast<Container*>(bag)->addItem(outermost));
        outermost = bag;
    }
    // The outermost bag doesn't count itself: 99999 bags, the backpack and the key make 100001.
    EXPECT_EQ(static_cast<Container*>(outermost)->countNestedItems(), uint32_t(DEPTH + 1));

    outermost->release();
    EXPECT_EQ(UniqueItems::findItem(8001), nullptr);
    EXPECT_EQ(static_cast<Container*>(kept)->getParent(), nullptr);
    kept->release();
}

TEST_F(ContainerTest, CapacityAndDepotOfANewContainer)
{
    const ItemPtr backpack = makeItem(BACKPACK);
    EXPECT_EQ(as(backpack).capacity(), 20);
    EXPECT_EQ(as(backpack).size(), 0);
    EXPECT_EQ(as(backpack).getDepotId(), 0u);
    as(backpack).setDepotId(3);
    EXPECT_EQ(as(backpack).getDepotId(), 3u);
}

}  // namespace
