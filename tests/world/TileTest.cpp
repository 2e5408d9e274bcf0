// Tiles: stack numbering, adding, inserting and removing things with the references they hand
// over, the blocking test, floor changes, marks, look-ups and cleaning.
#include "world/Tile.h"

#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "world/Container.h"
#include "world/Teleport.h"

using namespace testitems;

namespace {

// An item that shows its reference count and tells when it is deleted.
class ProbeItem : public Item {
public:
    // Starts with one reference, the test's own. An accepted add hands it to the tile, which
    // releases it in the end; after a refusal or a removal it belongs to the test again, which
    // then has to release the item itself.
    ProbeItem(uint16_t typeId, bool* destroyedFlag = nullptr) : Item(typeId), destroyed(destroyedFlag)
    {
        removed = false;
        addRef();
    }
    ~ProbeItem() override
    {
        // The flag is optional here; probes made only to show their count leave it out.
        if (destroyed) *destroyed = true;
    }
    int32_t references() const { return getRefCount(); }

private:
    bool* destroyed;
};

// A thing that is neither an item nor a creature.
struct PlainThing : Thing {};

// Tiles own the items put on them, so every tile of a test lives on the heap or the stack and
// releases them when it goes; creatures are the test's own.
class TileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadTestItemTypes(); }

    // Puts new items of these ids on the tile, in order.
    static void put(Tile& tile, std::initializer_list<uint16_t> ids)
    {
        // A failed ASSERT returns from this helper only, so the calling test would run on with a
        // tile filled in part.
        for (const uint16_t id : ids) ASSERT_TRUE(tile.addThing(Item::create(id))) << id;
    }
    // Fills the tile with swords up to its last stack index.
    static void fill(Tile& tile)
    {
        while (tile.hasRoom()) ASSERT_TRUE(tile.addThing(Item::create(SWORD)));
    }
    // An opaque house: tiles only keep the pointer.
    House* house(int index) { return reinterpret_cast<House*>(&houses[index]); }

    // Only the addresses are used: two distinct pointers, enough to tell a first house from a
    // second. Nothing may read a house through them.
    int houses[2] = {};
};

TEST_F(TileTest, EmptyTileCountsOnlyTheGroundPlace)
{
    Tile tile;
    // Index 0 is reserved for the ground even while there is none, so the count is never below one
    // and the index itself gives null.
    EXPECT_EQ(tile.countThings(), 1);
    EXPECT_EQ(tile.getThingAtStackIndex(0), nullptr);
    EXPECT_EQ(tile.getThingAtStackIndex(1), nullptr);
    // Looking for null must not match the empty ground place and answer 0.
    EXPECT_EQ(tile.getStackIndexOf(nullptr), STACK_INDEX_NONE);
    EXPECT_EQ(tile.getTopVisibleThing(), nullptr);
}

TEST_F(TileTest, StackIndexesRunGroundSplashTopItemsCreaturesDownItems)
{
    Tile tile;
    TestCreature creature;
    Item* ground = Item::create(GRASS);
    Item* splash = Item::create(SPLASH);
    Item* wall = Item::create(WALL);
    Item* stairs = Item::create(STAIRS);
    Item* sword = Item::create(SWORD);
    // Added in a scrambled order, so the indexes can only come from the groups. Within the top
    // items the order of arrival still counts: the stairs come before the wall.
    for (Thing* thing : std::vector<Thing*>{sword, &creature, stairs, splash, wall, ground})
        ASSERT_TRUE(tile.addThing(thing));

    // Ground 0, splash 1, stairs 2, wall 3, creature 4, sword 5. Both directions are checked, from
    // index to thing and from thing to index.
    const std::vector<Thing*> expected{ground, splash, stairs, wall, &creature, sword};
    EXPECT_EQ(tile.countThings(), 6);
    for (int32_t index = 0; index < 6; ++index) {
        EXPECT_EQ(tile.getThingAtStackIndex(index), expected[size_t(index)]) << index;
        EXPECT_EQ(tile.getStackIndexOf(expected[size_t(index)]), index) << index;
    }
    EXPECT_EQ(tile.getCreatureStackIndex(&creature), 4);
    EXPECT_EQ(tile.getThingAtStackIndex(6), nullptr);
    EXPECT_EQ(tile.getThingAtStackIndex(-1), nullptr);
    // Of the same type as the sword on the tile but another object: the search goes by identity,
    // not by type.
    const ItemPtr stranger = makeItem(SWORD);
    TestCreature other;
    EXPECT_EQ(tile.getStackIndexOf(stranger.get()), STACK_INDEX_NONE);
    EXPECT_EQ(tile.getCreatureStackIndex(&other), STACK_INDEX_NONE);

    // Without the splash every later index moves down by one.
    ASSERT_TRUE(tile.removeThing(splash));
    // Taking a thing off gives its reference back to the caller, so the splash would leak without
    // this. The rest is now ground 0, stairs 1, wall 2, creature 3, sword 4.
    splash->release();
    EXPECT_EQ(tile.getStackIndexOf(stairs), 1);
    EXPECT_EQ(tile.getCreatureStackIndex(&creature), 3);
    EXPECT_EQ(tile.getThingAtStackIndex(4), sword);
}

TEST_F(TileTest, NewestCreatureAndDownItemComeFirstTopItemsKeepTheirOrder)
{
    Tile tile;
    TestCreature a, b;
    ASSERT_TRUE(tile.addThing(&a));
    ASSERT_TRUE(tile.addThing(&b));
    const TileCreatures creatures = tile.getCreatures();
    // The creatures come as a range that can be walked and indexed; copying it into a vector
    // allows one comparison of the whole order. The later arrival stands in front.
    EXPECT_EQ(std::vector<Creature*>(creatures.begin(), creatures.end()), (std::vector<Creature*>{&b, &a}));
    EXPECT_EQ(creatures[1], &a);
    EXPECT_EQ(tile.getFirstCreature(), &b);

    Item* sword = Item::create(SWORD);
    Item* armor = Item::create(ARMOR);
    Item* wall = Item::create(WALL);
    Item* stairs = Item::create(STAIRS);
    // Top and down items arrive interleaved, to show that each list keeps its own order: down
    // items put the latest in front, top items put it at the back.
    for (Item* item : {sword, wall, armor, stairs}) ASSERT_TRUE(tile.addThing(item));
    EXPECT_EQ(tile.getDownItems(), (std::vector<Item*>{armor, sword}));
    EXPECT_EQ(tile.getTopItems(), (std::vector<Item*>{wall, stairs}));
    EXPECT_EQ(tile.getFirstDownItem(), armor);
    EXPECT_EQ(tile.getLastTopItem(), stairs);
}

TEST_F(TileTest, CreaturesKeepTheirOrderAsTheyComeAndGoUpToAFullTile)
{
    Tile tile;
    tile.addThing(Item::create(WALL));
    // More creatures than the tile can take, so the loop below ends on a refusal and not because
    // it ran out of creatures.
    std::deque<TestCreature> creatures(MAX_THINGS_ON_TILE);
    size_t added = 0;
    while (added < creatures.size() && tile.addThing(&creatures[added])) ++added;
    ASSERT_EQ(added, size_t(MAX_THINGS_ON_TILE - 2));  // the ground place and the wall take two
    EXPECT_EQ(tile.countThings(), MAX_THINGS_ON_TILE);
    // Reads the creatures afresh on each call, so it can be used again after every change to the
    // tile.
    const auto order = [&tile] {
        const TileCreatures here = tile.getCreatures();
        return std::vector<Creature*>(here.begin(), here.end());
    };
    std::vector<Creature*> expected;
    // The test comes before the decrement, so the body sees the indexes from the last one added
    // down to 0 and the unsigned counter never wraps inside it.
    for (size_t k = added; k-- > 0;) expected.push_back(&creatures[k]);  // the newest first
    EXPECT_EQ(order(), expected);
    // The oldest creature stands last. Creatures begin at index 2, behind the ground place and the
    // wall, so with MAX_THINGS_ON_TILE - 2 of them it has the very last index, MAX_THINGS_ON_TILE
    // - 1.
    EXPECT_EQ(tile.getCreatureStackIndex(&creatures[0]), 2 + int32_t(added) - 1);

    // Taking every other one out keeps the others in their order.
    for (size_t k = 0; k < added; k += 2) ASSERT_TRUE(tile.removeThing(&creatures[k]));
    expected.clear();
    for (size_t k = added; k-- > 0;) {
        // The even ones were taken out, from the front, the middle and the back of the order
        // alike; the odd ones must close up without changing places.
        if (k % 2 == 1) expected.push_back(&creatures[k]);
    }
    EXPECT_EQ(order(), expected);
    EXPECT_EQ(tile.getFirstCreature(), expected.front());
    for (size_t k = 1; k < added; k += 2) ASSERT_TRUE(tile.removeThing(&creatures[k]));
    EXPECT_TRUE(tile.getCreatures().empty());
    EXPECT_EQ(tile.getFirstCreature(), nullptr);
    EXPECT_EQ(tile.countThings(), 2);
    // A tile that was full and then emptied of creatures has to take one again, with nothing left
    // over from the earlier ones.
    ASSERT_TRUE(tile.addThing(&creatures[7]));
    EXPECT_EQ(order(), std::vector<Creature*>{&creatures[7]});
}

TEST_F(TileTest, SecondSplashIsRefusedAndStaysWithTheCaller)
{
    Tile tile;
    Item* first = Item::create(SPLASH);
    ASSERT_TRUE(tile.addThing(first));
    ProbeItem* second = new ProbeItem(SPLASH);
    EXPECT_FALSE(tile.addThing(second));
    EXPECT_EQ(tile.getSplash(), first);
    EXPECT_EQ(tile.countThings(), 2);
    // Still exactly one: a refused add neither keeps a reference nor drops the caller's. Were it
    // dropped, the item would already be deleted at this point.
    EXPECT_EQ(second->references(), 1);
    second->release();  // the caller's reference; the tile releases the first splash itself
}

TEST_F(TileTest, FullTileRefusesEveryNewThingAndTheCallerKeepsIt)
{
    Tile tile;
    fill(tile);
    EXPECT_EQ(tile.countThings(), MAX_THINGS_ON_TILE);
    // The highest valid index is one below the limit, because the ground place has index 0 and
    // counts as a thing.
    EXPECT_NE(tile.getThingAtStackIndex(MAX_THINGS_ON_TILE - 1), nullptr);

    ProbeItem* sword = new ProbeItem(SWORD);
    ProbeItem* wall = new ProbeItem(WALL);
    ProbeItem* splash = new ProbeItem(SPLASH);
    TestCreature creature;
    // Every way in is tried on the full tile: adding something of each group, appending as the
    // loader does, and inserting at an index. The same sword goes through three refusals, and its
    // count must not change in any of them.
    EXPECT_FALSE(tile.addThing(sword));
    EXPECT_FALSE(tile.addThing(wall));
    EXPECT_FALSE(tile.addThing(splash));
    EXPECT_FALSE(tile.addThing(&creature));
    EXPECT_FALSE(tile.appendItem(sword));
    EXPECT_FALSE(tile.insertThing(sword, 5));
    EXPECT_EQ(tile.countThings(), MAX_THINGS_ON_TILE);
    for (ProbeItem* item : {sword, wall, splash}) {
        EXPECT_EQ(item->references(), 1);
        item->release();
    }
    // The ground place is always there: a ground still goes in.
    Item* ground = Item::create(GRASS);
    EXPECT_TRUE(tile.addThing(ground));
    EXPECT_EQ(tile.getGround(), ground);
}

TEST_F(TileTest, GroundReplacesTheGroundThereWasAndReleasesIt)
{
    Tile tile;
    bool firstDeleted = false;
    ProbeItem* first = new ProbeItem(GRASS, &firstDeleted);
    ASSERT_TRUE(tile.addThing(first));
    // The tile holds the only reference. If it released the old ground before noticing that the
    // new one is the same object, it would be left with a deleted item.
    ASSERT_TRUE(tile.addThing(first));  // the same ground again changes nothing
    EXPECT_FALSE(firstDeleted);
    Item* second = Item::create(ROCK_GROUND);
    ASSERT_TRUE(tile.addThing(second));
    // Replacing drops the tile's reference, the last one, so the old ground is deleted on the spot
    // and isn't handed back as with a removal.
    EXPECT_TRUE(firstDeleted);
    EXPECT_EQ(tile.getGround(), second);
    EXPECT_EQ(tile.countThings(), 1);
}

TEST_F(TileTest, ThingsThatAreNeitherItemsNorCreaturesAreRefused)
{
    Tile tile;
    PlainThing thing;
    // Both class tests give null for this thing, so it belongs to no group of the stack. A null
    // pointer has to be turned away in the same manner, without being followed.
    EXPECT_FALSE(tile.addThing(&thing));
    EXPECT_FALSE(tile.addThing(nullptr));
    EXPECT_FALSE(tile.removeThing(&thing));
    EXPECT_FALSE(tile.removeThing(nullptr));
    EXPECT_EQ(tile.countThings(), 1);
}

TEST_F(TileTest, InsertPutsAnItemAtAStackIndexExceptOnTheGroundSplashOrACreature)
{
    // ground 0, splash 1, wall 2, stairs 3, creature 4, sword 5
    struct Case {
        const char* name;
        // The stack index asked for, counted over the whole tile. Indexes 2 and 3 fall into the
        // top items, 5 and above into the down items; anything past the end is appended.
        int32_t index;
        bool inserted;
        std::vector<uint16_t> topAfter;   // ids
        std::vector<uint16_t> downAfter;  // ids
    };
    const Case cases[] = {
        {"ground place", 0, false, {WALL, STAIRS}, {SWORD}},
        {"splash place", 1, false, {WALL, STAIRS}, {SWORD}},
        {"first top place", 2, true, {KEY, WALL, STAIRS}, {SWORD}},
        {"second top place, whatever the type", 3, true, {WALL, KEY, STAIRS}, {SWORD}},
        {"creature", 4, false, {WALL, STAIRS}, {SWORD}},
        {"first down place", 5, true, {WALL, STAIRS}, {KEY, SWORD}},
        {"one past the last", 6, true, {WALL, STAIRS}, {SWORD, KEY}},
        {"far past the last", 40, true, {WALL, STAIRS}, {SWORD, KEY}},
    };
    const auto ids = [](const std::vector<Item*>& items) {
        std::vector<uint16_t> result;
        for (const Item* item : items) result.push_back(item->getId());
        return result;
    };
    for (const Case& c : cases) {
        Tile tile;
        TestCreature creature;
        put(tile, {GRASS, SPLASH, WALL, STAIRS, SWORD});
        // Added last, yet it gets index 4 and moves the sword to 5, since creatures lie between
        // the top items and the down items.
        tile.addThing(&creature);
        ProbeItem* key = new ProbeItem(KEY);
        EXPECT_EQ(tile.insertThing(key, c.index), c.inserted) << c.name;
        // The index decides which list the key joins, not its type: at 3 it lands between wall and
        // stairs although a key is otherwise a down item. Refused inserts leave both lists as they
        // were.
        EXPECT_EQ(ids(tile.getTopItems()), c.topAfter) << c.name;
        EXPECT_EQ(ids(tile.getDownItems()), c.downAfter) << c.name;
        if (c.inserted) {
            // Six things lie on the tile, so the highest place a new one can get is 6: asked for
            // 40, the key ends up at 6, and asked for 5 it is at 5 with the sword moved to 6.
            EXPECT_EQ(tile.getStackIndexOf(key), std::min(c.index, 6)) << c.name;
        } else {
            // Refused, so the reference is still the test's. In the other branch the tile owns the
            // key and releases it when the round ends.
            key->release();
        }
    }
    Tile withoutSplash;
    put(withoutSplash, {GRASS, WALL});
    Item* key = Item::create(KEY);
    // The same index that is refused when a splash lies there is the first top place here, because
    // without a splash the top items begin at 1.
    EXPECT_TRUE(withoutSplash.insertThing(key, 1));
    EXPECT_EQ(withoutSplash.getTopItems().front(), key);
}

TEST_F(TileTest, ItemInsertedIntoTheOtherListThanItsTypeSaysCanBeTakenOff)
{
    // ground 0, wall 1, creature 2, sword 3
    Tile tile;
    TestCreature creature;
    put(tile, {GRASS, WALL, SWORD});
    tile.addThing(&creature);
    ProbeItem* parcel = new ProbeItem(PARCEL);  // a down item of the special set, among the top items
    ProbeItem* stairs = new ProbeItem(STAIRS);  // a top item, among the down items
    // From here the parcel is 1, the wall 2, the creature 3 and the sword 4, so the insert at 4 in
    // the next step hits the first down place.
    ASSERT_TRUE(tile.insertThing(parcel, 1));
    ASSERT_TRUE(tile.insertThing(stairs, 4));
    ASSERT_EQ(tile.getTopItems().front(), parcel);
    ASSERT_EQ(tile.getDownItems().front(), stairs);
    // Only down items are counted. The parcel is of the set but lies among the top items, and the
    // stairs among the down items are not of the set.
    EXPECT_EQ(tile.getSpecialItemCount(), 0);

    for (ProbeItem* item : {parcel, stairs}) {
        // The removal must look through both lists. Searching only the one that the item's type
        // points to would miss both of these.
        EXPECT_TRUE(tile.removeThing(item)) << item->getId();
        EXPECT_EQ(tile.getStackIndexOf(item), STACK_INDEX_NONE) << item->getId();
        EXPECT_EQ(item->references(), 1);
        item->release();
    }
    // Taking the parcel off the top items must not lower a count that it never raised.
    EXPECT_EQ(tile.getSpecialItemCount(), 0);
    // The ground, the wall, the creature and the sword remain.
    EXPECT_EQ(tile.countThings(), 4);
}

TEST_F(TileTest, SpecialItemCountFollowsTheDownItemsOfTheSet)
{
    Tile tile;
    Item* parcel = Item::create(PARCEL);
    Item* chair = Item::create(CHAIR);
    ASSERT_TRUE(tile.addThing(parcel));
    ASSERT_TRUE(tile.addThing(Item::create(SWORD)));
    // The parcel counts, the sword does not. The count then goes to 2 with the chair, to 3 with
    // the appended parcel, and back to 1 once the first parcel and the chair are off.
    EXPECT_EQ(tile.getSpecialItemCount(), 1);
    ASSERT_TRUE(tile.insertThing(chair, 9));  // far past the end: appended, counted once
    EXPECT_EQ(tile.getSpecialItemCount(), 2);
    ASSERT_TRUE(tile.appendItem(Item::create(PARCEL)));
    EXPECT_EQ(tile.getSpecialItemCount(), 3);
    ASSERT_TRUE(tile.removeThing(parcel));
    parcel->release();
    ASSERT_TRUE(tile.removeThing(chair));
    chair->release();
    EXPECT_EQ(tile.getSpecialItemCount(), 1);
    const ItemPtr stranger = makeItem(PARCEL);
    // A parcel like the one still on the tile, but not lying there itself: the refused removal
    // must leave the count alone.
    EXPECT_FALSE(tile.removeThing(stranger.get()));
    EXPECT_EQ(tile.getSpecialItemCount(), 1);
}

// The count has to follow the ids the items have now, not those they had when they were added.
// Fixing it at the moment of adding and correcting it only on removal would go wrong in both
// directions here.
TEST_F(TileTest, SpecialItemCountStaysTrueWhenAnItemChangesIdWhereItLies)
{
    // An item that decays, rotates or transforms in place keeps lying there under another id.
    Tile tile;
    ProbeItem* parcel = new ProbeItem(PARCEL);
    ProbeItem* sword = new ProbeItem(SWORD);
    ASSERT_TRUE(tile.addThing(parcel));
    ASSERT_TRUE(tile.addThing(sword));
    ASSERT_EQ(tile.getSpecialItemCount(), 1);

    // The tile isn't told by the test; asking for the count afterwards must already take the new
    // id into account.
    parcel->setId(SWORD);  // leaves the set while on the tile
    EXPECT_EQ(tile.getSpecialItemCount(), 0);
    sword->setId(CHAIR);  // joins it
    EXPECT_EQ(tile.getSpecialItemCount(), 1);
    ASSERT_TRUE(tile.removeThing(parcel));  // no longer one of the set: taking it off is no -1
    EXPECT_EQ(tile.getSpecialItemCount(), 1);
    ASSERT_TRUE(tile.removeThing(sword));
    EXPECT_EQ(tile.getSpecialItemCount(), 0);
    // Changed while off the tile, so it goes back on as a plain sword and counts nothing. It then
    // joins the set where it lies, which makes the count 1 without any add having raised it.
    sword->setId(SWORD);
    ASSERT_TRUE(tile.addThing(sword));
    sword->setId(CHAIR);
    EXPECT_EQ(tile.getSpecialItemCount(), 1);
    ASSERT_TRUE(tile.removeThing(sword));  // back to 0, never round to 255
    EXPECT_EQ(tile.getSpecialItemCount(), 0);
    // Both were taken off the tile, so their references are back with the test.
    parcel->release();
    sword->release();
}

TEST_F(TileTest, LoadingAppendsItemsInFileOrderWithoutTheGroupRules)
{
    Tile tile;
    Item* ground = Item::create(GRASS);
    tile.setGround(ground);
    Item* wall = Item::create(WALL);
    Item* stairs = Item::create(STAIRS);
    Item* sword = Item::create(SWORD);
    Item* grass = Item::create(GRASS);
    Item* splash = Item::create(SPLASH);
    Item* parcel = Item::create(PARCEL);
    // Appending only sorts by top item or not. The second grass and the splash thus end up among
    // the down items; added the usual way, the grass would replace the ground and the splash would
    // take its own place.
    for (Item* item : {wall, sword, stairs, grass, splash, parcel}) ASSERT_TRUE(tile.appendItem(item));
    EXPECT_EQ(tile.getTopItems(), (std::vector<Item*>{wall, stairs}));
    // First appended, first in the list: the opposite of the usual add, which puts the newest down
    // item in front.
    EXPECT_EQ(tile.getDownItems(), (std::vector<Item*>{sword, grass, splash, parcel}));
    EXPECT_EQ(tile.getGround(), ground);
    EXPECT_EQ(tile.getSplash(), nullptr);
    // The parcel is counted here too, although it didn't come in by the usual add.
    EXPECT_EQ(tile.getSpecialItemCount(), 1);
}

TEST_F(TileTest, RemovingHandsTheReferenceBackAndNeverTakesTheGround)
{
    Tile tile;
    TestCreature creature;
    Item* ground = Item::create(GRASS);
    ProbeItem* splash = new ProbeItem(SPLASH);
    ProbeItem* wall = new ProbeItem(WALL);
    ProbeItem* sword = new ProbeItem(SWORD);
    for (Thing* thing : std::vector<Thing*>{ground, splash, wall, sword, &creature}) ASSERT_TRUE(tile.addThing(thing));

    // The ground can be replaced but not taken off, so the call fails even though the item lies
    // there, and the tile goes on owning it.
    EXPECT_FALSE(tile.removeThing(ground));
    EXPECT_EQ(tile.getGround(), ground);
    for (ProbeItem* item : {splash, wall, sword}) {
        EXPECT_TRUE(tile.removeThing(item));
        // The second try finds nothing and must not touch the reference already handed back; the
        // count stays at 1.
        EXPECT_FALSE(tile.removeThing(item));
        EXPECT_EQ(item->references(), 1);
        item->release();
    }
    EXPECT_TRUE(tile.removeThing(&creature));
    EXPECT_FALSE(tile.removeThing(&creature));
    // A creature's count is zero again after its stay on the tile: nothing of it is left for the
    // test to release, unlike with the items.
    EXPECT_EQ(creature.references(), 0);
    EXPECT_EQ(tile.countThings(), 1);
}

// The rows pin the order of the tests: protection zone, floor change, ground, creatures, items.
// Where several would block, the first one gives the answer: water ground under stairs is reported
// as a floor change, and a creature in front of a wall as a creature.
TEST_F(TileTest, CheckBlockingAnswersTheFirstTestThatApplies)
{
    enum Extra { NONE, CREATURE, PROTECTION_ZONE };
    struct Case {
        const char* name;
        std::vector<uint16_t> items;  // the first may be a ground
        Extra extra;
        // The tests asked for, combined with |. A reason counts only if its test is asked: a zone
        // tile is free when just the solid test is set, and with 0 even a wall and a creature
        // leave the tile free. Within ground or items the projectile test answers before the solid
        // one.
        int32_t flags;
        // Skips the creature step. Without it creatures still matter to the solid test alone, not
        // to projectiles or to items put down.
        bool ignoreCreatures;
        // Lets items that can be moved pass the solid test: the table no longer blocks, while the
        // immovable boulder still does.
        bool ignoreMoveable;
        // The reason itself and not just yes or no, so a row also fails when the tile is blocked
        // for another cause.
        int32_t expected;
    };
    const Case cases[] = {
        {"open grass, every test", {GRASS}, NONE, 0x1F, false, false, BLOCK_FREE},
        {"no ground blocks walking", {}, NONE, BLOCK_SOLID, false, false, BLOCKED_NO_GROUND},
        {"no ground blocks a put-down", {SWORD}, NONE, BLOCK_PICKUPABLE, false, false, BLOCKED_NO_GROUND},
        {"no ground lets a projectile over", {}, NONE, BLOCK_PROJECTILE, false, false, BLOCK_FREE},
        {"but not over a wall", {WALL}, NONE, BLOCK_PROJECTILE, false, false, BLOCKED_PROJECTILE},
        {"zone asked", {GRASS}, PROTECTION_ZONE, BLOCK_SOLID | BLOCK_PZ, false, false, BLOCKED_BY_PZ},
        {"zone not asked", {GRASS}, PROTECTION_ZONE, BLOCK_SOLID, false, false, BLOCK_FREE},
        {"zone before everything else", {HOLE, WALL}, PROTECTION_ZONE, 0x1F, false, false, BLOCKED_BY_PZ},
        {"stairs stop a path", {GRASS, STAIRS}, NONE, BLOCK_PATHFIND, false, false, BLOCKED_FLOOR_CHANGE},
        {"stairs let a walker in", {GRASS, STAIRS}, NONE, BLOCK_SOLID, false, false, BLOCK_FREE},
        {"an item leading down is no floor change", {GRASS, LADDER}, NONE, BLOCK_PATHFIND, false, false, BLOCK_FREE},
        {"teleport stops a path", {GRASS, TELEPORT}, NONE, BLOCK_PATHFIND, false, false, BLOCKED_FLOOR_CHANGE},
        {"hole stops a path", {HOLE}, NONE, BLOCK_SOLID | BLOCK_PATHFIND, false, false, BLOCKED_FLOOR_CHANGE},
        {"floor change before the ground", {WATER_GROUND, STAIRS}, NONE, BLOCK_SOLID | BLOCK_PATHFIND, false, false,
         BLOCKED_FLOOR_CHANGE},
        {"water ground blocks walking", {WATER_GROUND}, NONE, BLOCK_SOLID, false, false, BLOCKED_BY_ITEM},
        {"water ground lets projectiles by", {WATER_GROUND}, NONE, BLOCK_PROJECTILE, false, false, BLOCK_FREE},
        {"water ground takes no item", {WATER_GROUND}, NONE, BLOCK_PICKUPABLE, false, false, BLOCKED_BY_ITEM},
        {"rock ground stops projectiles", {ROCK_GROUND}, NONE, BLOCK_PROJECTILE | BLOCK_SOLID, false, false,
         BLOCKED_PROJECTILE},
        {"ground before creatures", {WATER_GROUND}, CREATURE, BLOCK_SOLID, false, false, BLOCKED_BY_ITEM},
        {"creature blocks walking", {GRASS}, CREATURE, BLOCK_SOLID, false, false, BLOCKED_BY_CREATURE},
        {"creature ignored", {GRASS}, CREATURE, BLOCK_SOLID, true, false, BLOCK_FREE},
        {"creature never blocks a projectile", {GRASS}, CREATURE, BLOCK_PROJECTILE, false, false, BLOCK_FREE},
        {"creature never blocks a put-down", {GRASS}, CREATURE, BLOCK_PICKUPABLE, false, false, BLOCK_FREE},
        {"creature before items", {GRASS, WALL}, CREATURE, BLOCK_SOLID, false, false, BLOCKED_BY_CREATURE},
        {"wall blocks walking", {GRASS, WALL}, NONE, BLOCK_SOLID, false, false, BLOCKED_BY_ITEM},
        {"wall stops projectiles first", {GRASS, WALL}, NONE, BLOCK_SOLID | BLOCK_PROJECTILE, false, false,
         BLOCKED_PROJECTILE},
        {"boulder blocks walking", {GRASS, BOULDER}, NONE, BLOCK_SOLID, false, false, BLOCKED_BY_ITEM},
        {"boulder lets projectiles by", {GRASS, BOULDER}, NONE, BLOCK_PROJECTILE, false, false, BLOCK_FREE},
        {"boulder takes no item", {GRASS, BOULDER}, NONE, BLOCK_PICKUPABLE, false, false, BLOCKED_BY_ITEM},
        {"counter takes items", {GRASS, COUNTER}, NONE, BLOCK_PICKUPABLE, false, false, BLOCK_FREE},
        {"counter blocks a solid item", {GRASS, COUNTER}, NONE, BLOCK_PICKUPABLE | BLOCK_SOLID, false, false,
         BLOCKED_BY_ITEM},
        {"parcel has height but is carried", {GRASS, PARCEL}, NONE, BLOCK_PICKUPABLE, false, false, BLOCKED_BY_ITEM},
        {"table blocks walking", {GRASS, TABLE}, NONE, BLOCK_SOLID, false, false, BLOCKED_BY_ITEM},
        {"table pushed aside", {GRASS, TABLE}, NONE, BLOCK_SOLID, false, true, BLOCK_FREE},
        {"immovable boulder is not pushed aside", {GRASS, BOULDER}, NONE, BLOCK_SOLID, false, true, BLOCKED_BY_ITEM},
        {"table takes items", {GRASS, TABLE}, NONE, BLOCK_PICKUPABLE, false, false, BLOCK_FREE},
        {"nothing asked", {GRASS, WALL}, CREATURE, 0, false, false, BLOCK_FREE},
    };
    for (const Case& c : cases) {
        Tile tile;
        TestCreature creature;
        // Added in the order listed, each to its own group. A row without a ground leaves the
        // ground place empty, which stops walking and putting down but lets projectiles over.
        for (const uint16_t id : c.items) tile.addThing(Item::create(id));
        if (c.extra == CREATURE) tile.addThing(&creature);
        // A mark on the tile and not a thing on it, so it takes up no stack index and can't be
        // hidden by any item.
        if (c.extra == PROTECTION_ZONE) tile.setProtectionZone();
        EXPECT_EQ(tile.checkBlocking(c.flags, c.ignoreCreatures, c.ignoreMoveable), c.expected) << c.name;
    }
}

TEST_F(TileTest, FloorChangesLookAtTheirOwnItems)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> items;
        // For the question without a direction. A hole answers yes though it has no direction, and
        // so does any stair or ramp, whether it lies among the top or the down items.
        bool changesFloor;
        std::vector<Direction> directions;  // of changesFloor(direction)
        // A separate question: the ladder leads down without counting as a floor change, the hole
        // does both, and stairs and ramps only change the floor.
        bool leadsDown;
    };
    const Case cases[] = {
        {"plain grass", {GRASS, SWORD}, false, {}, false},
        {"hole in the ground", {HOLE}, true, {}, true},
        {"ground marked north is not looked at", {SLOPE_GROUND}, false, {}, false},
        {"stairs on top", {GRASS, STAIRS}, true, {NORTH}, false},
        {"ramp among the down items", {GRASS, RAMP_EAST}, true, {EAST}, false},
        {"ramps south and west", {GRASS, RAMP_SOUTH, RAMP_WEST}, true, {SOUTH, WEST}, false},
        {"ramp west alone", {GRASS, RAMP_WEST}, true, {WEST}, false},
        {"ladder leads down only", {GRASS, LADDER}, false, {}, true},
    };
    for (const Case& c : cases) {
        Tile tile;
        for (const uint16_t id : c.items) tile.addThing(Item::create(id));
        EXPECT_EQ(tile.changesFloor(), c.changesFloor) << c.name;
        EXPECT_EQ(tile.leadsDown(), c.leadsDown) << c.name;
        // Two diagonals are asked as well, though no row lists one: a tile with ramps to the south
        // and to the west must answer yes to each of these but not to SOUTHWEST.
        for (const Direction direction : {NORTH, EAST, SOUTH, WEST, SOUTHWEST, NORTHEAST}) {
            const bool expected = std::find(c.directions.begin(), c.directions.end(), direction) != c.directions.end();
            EXPECT_EQ(tile.changesFloor(direction), expected) << c.name << " " << direction;
        }
    }
}

TEST_F(TileTest, MarksKeepTheFirstHouseAndTheArenaExit)
{
    Tile tile;
    EXPECT_FALSE(tile.isProtectionZone());
    EXPECT_FALSE(tile.isHouse());
    EXPECT_FALSE(tile.isPvpArena());
    // The exit has a default even on a tile that is no arena, so callers get a position either
    // way.
    EXPECT_EQ(tile.getPvpArenaExit(), Position(31, 31, 7));
    tile.setProtectionZone();
    EXPECT_TRUE(tile.isProtectionZone());
    EXPECT_TRUE(tile.setHouse(house(0)));
    // The first house wins: the second call reports failure and changes nothing, so a caller has
    // to look at the result to know whose tile it is.
    EXPECT_FALSE(tile.setHouse(house(1)));
    EXPECT_TRUE(tile.isHouse());
    EXPECT_EQ(tile.getHouse(), house(0));
    tile.setPvpArena(Position(50, 60, 7));
    EXPECT_TRUE(tile.isPvpArena());
    EXPECT_EQ(tile.getPvpArenaExit(), Position(50, 60, 7));
}

TEST_F(TileTest, MarksOutlastTheItemsThatCameAndWent)
{
    Tile tile;
    ProbeItem* sword = new ProbeItem(SWORD);
    ProbeItem* splash = new ProbeItem(SPLASH);
    ASSERT_TRUE(tile.addThing(sword));
    // The marks are set between the two adds, with one item there before them and the other coming
    // after, so neither order may lose them when the items are taken off.
    tile.setPvpArena(Position(50, 60, 7));
    ASSERT_TRUE(tile.setHouse(house(0)));
    ASSERT_TRUE(tile.addThing(splash));
    for (ProbeItem* item : {sword, splash}) ASSERT_TRUE(tile.removeThing(item));
    EXPECT_EQ(tile.getHouse(), house(0));
    EXPECT_TRUE(tile.isPvpArena());
    EXPECT_EQ(tile.getPvpArenaExit(), Position(50, 60, 7));
    EXPECT_EQ(tile.countThings(), 1);

    // The reverse case: items that come and go on an unmarked tile must not leave it looking
    // marked. The probes can be used again because their references came back with the removals.
    Tile plain;
    for (ProbeItem* item : {sword, splash}) {
        ASSERT_TRUE(plain.addThing(item));
        ASSERT_TRUE(plain.removeThing(item));
        EXPECT_EQ(item->references(), 1);
    }
    EXPECT_FALSE(plain.isHouse());
    EXPECT_FALSE(plain.isPvpArena());
    EXPECT_EQ(plain.getPvpArenaExit(), Position(31, 31, 7));
    EXPECT_TRUE(plain.getDownItems().empty());
    EXPECT_EQ(plain.getSplash(), nullptr);
    sword->release();
    splash->release();
}

TEST_F(TileTest, LookUpsFindTheirThingsInStackOrder)
{
    Tile tile;
    Item* ground = Item::create(GRASS);
    tile.addThing(ground);
    // The tile is built up step by step, and each step should bring the new thing to the front.
    // The order that comes out is newest creature, first down item, last top item, splash, ground.
    EXPECT_EQ(tile.getTopVisibleThing(), ground);
    // A ground can't be moved, so a tile with nothing else has no moveable thing to offer.
    EXPECT_EQ(tile.getFirstMoveableThing(), nullptr);
    Item* splash = Item::create(SPLASH);
    tile.addThing(splash);
    EXPECT_EQ(tile.getTopVisibleThing(), splash);
    Item* wall = Item::create(WALL);
    Item* teleport = Item::create(TELEPORT);
    tile.addThing(wall);
    tile.addThing(teleport);
    EXPECT_EQ(tile.getTopVisibleThing(), teleport);
    // Found by what it is and handed back as a teleport, while also being the last top item and
    // thus the visible one.
    EXPECT_EQ(tile.getTeleport(), teleport);
    Item* boulder = Item::create(BOULDER);
    tile.addThing(boulder);
    EXPECT_EQ(tile.getTopVisibleThing(), boulder);
    // The boulder does block walking, but it can't be moved, so it doesn't qualify.
    EXPECT_EQ(tile.getMoveableBlocker(), nullptr);
    Item* table = Item::create(TABLE);
    tile.addThing(table);
    EXPECT_EQ(tile.getMoveableBlocker(), table);
    EXPECT_EQ(tile.getFirstMoveableThing(), table);
    TestCreature creature, newcomer;
    tile.addThing(&creature);
    EXPECT_EQ(tile.getTopVisibleThing(), &creature);
    // A creature counts as moveable and comes before the table, just as it does in the question
    // for the visible thing.
    EXPECT_EQ(tile.getFirstMoveableThing(), &creature);
    tile.addThing(&newcomer);  // the first of the creatures is the newest
    EXPECT_EQ(tile.getTopVisibleThing(), &newcomer);
    EXPECT_EQ(tile.getFirstMoveableThing(), &newcomer);
    // Eight things lie on the tile and the text is still this fixed one; it doesn't depend on what
    // can be seen.
    EXPECT_EQ(tile.getDescription(), "You dont know why, but you cant see anything!");
}

TEST_F(TileTest, MoveableBlockerIsTheFirstMoveableDownItemThatBlocksWalkingOrPaths)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> items;  // put in this order, so the last is the first down item
        // Counts from the ground at 0 in the order of adding. With grass, table and barrel the
        // answer is 2: the barrel came last and so lies in front of the table.
        int32_t blocker;              // index into items, -1 none
    };
    const Case cases[] = {
        {"nothing that blocks", {GRASS, SWORD}, -1},
        {"immovable blockers do not count", {GRASS, BOULDER, COUNTER}, -1},
        {"a table blocks walking", {GRASS, TABLE}, 1},
        {"a barrel blocks paths only", {GRASS, BARREL}, 1},
        {"the first of two", {GRASS, TABLE, BARREL}, 2},
        {"a top item is no down item", {GRASS, WALL}, -1},
    };
    for (const Case& c : cases) {
        Tile tile;
        std::vector<Item*> items;
        for (const uint16_t id : c.items) {
            items.push_back(Item::create(id));
            tile.addThing(items.back());
        }
        // The very object is compared and not its id, so the right one of several items has to be
        // returned.
        EXPECT_EQ(tile.getMoveableBlocker(), c.blocker < 0 ? nullptr : items[size_t(c.blocker)]) << c.name;
    }
}

TEST_F(TileTest, ItemCountTakesInWhatContainersHold)
{
    Tile tile;
    put(tile, {GRASS, SPLASH, WALL, SWORD});
    // The wall and the sword. Neither the ground nor the splash is counted.
    EXPECT_EQ(tile.getItemCount(), 2u);
    Item* bag = Item::create(BAG);
    Item* inner = Item::create(BAG);
    static_cast<Container*>(inner)->addItem(Item::create(KEY));
    static_cast<Container*>(bag)->addItem(inner);
    static_cast<Container*>(bag)->addItem(Item::create(KEY));
    tile.addThing(bag);
    // Two from before, then the bag, the inner bag, the key in the inner bag and the key in the
    // outer one: the count goes down through every level of nesting.
    EXPECT_EQ(tile.getItemCount(), 6u);
}

TEST_F(TileTest, CleaningTakesDroppedPickupablesAndKeepsTheMapsOwn)
{
    Tile tile;
    put(tile, {GRASS, SPLASH, WALL, BOULDER});
    Item* mapSword = Item::create(SWORD);
    // This mark is all that sets it apart from the sword dropped below; the cleaning must keep the
    // one and take the other.
    mapSword->setLoadedFromMap(true);
    tile.addThing(mapSword);
    bool droppedDeleted = false;
    tile.addThing(new ProbeItem(SWORD, &droppedDeleted));
    Item* bag = Item::create(BAG);
    static_cast<Container*>(bag)->addItem(Item::create(KEY));
    tile.addThing(bag);
    TestCreature creature;
    tile.addThing(&creature);

    // The dropped sword and the bag. The key goes along with its bag but isn't counted by itself.
    // The boulder stays without any mark, because it can't be picked up.
    EXPECT_EQ(tile.clean(), 2u);
    // Taking the sword off isn't enough: the tile has to release its reference as well, or the
    // item would live on with no owner.
    EXPECT_TRUE(droppedDeleted);
    ASSERT_EQ(tile.getDownItems().size(), 2u);
    // Newest in front, so the map's sword comes before the boulder, and their order survives the
    // removals between and before them.
    EXPECT_EQ(tile.getDownItems().front(), mapSword);
    EXPECT_EQ(tile.getDownItems().back()->getId(), BOULDER);
    EXPECT_NE(tile.getSplash(), nullptr);
    EXPECT_EQ(tile.getFirstCreature(), &creature);
    // A second cleaning finds nothing more to take, which shows that whatever stayed was kept on
    // purpose and not skipped over.
    EXPECT_EQ(tile.clean(), 0u);
}

TEST_F(TileTest, CleaningLeavesHouseTilesAlone)
{
    Tile tile;
    put(tile, {GRASS, SWORD});
    tile.setHouse(house(0));
    // The sword was dropped and can be picked up, so on any ordinary tile it would be taken; the
    // house mark alone protects it.
    EXPECT_EQ(tile.clean(), 0u);
    EXPECT_EQ(tile.getDownItems().size(), 1u);
}

TEST_F(TileTest, ItemsMayBePutWhereTheirKindIsNotBlocked)
{
    struct Case {
        const char* name;
        // The kind of the item decides what can be in its way. A sword may lie beside a creature
        // or on a counter but not on a parcel or by a boulder; a table is solid itself and is
        // refused where a creature stands.
        uint16_t item;
        std::vector<uint16_t> tileItems;
        bool creature;
        bool accepted;
    };
    const Case cases[] = {
        {"sword on grass", SWORD, {GRASS}, false, true},
        {"sword next to a creature", SWORD, {GRASS}, true, true},
        {"sword on a counter", SWORD, {GRASS, COUNTER}, false, true},
        {"sword on a parcel", SWORD, {GRASS, PARCEL}, false, false},
        {"sword by a boulder", SWORD, {GRASS, BOULDER}, false, false},
        {"sword on a missing ground", SWORD, {}, false, false},
        {"table onto a creature", TABLE, {GRASS}, true, false},
        {"table on grass", TABLE, {GRASS}, false, true},
        {"immovable wall on grass: only the solid test", WALL, {GRASS}, false, true},
    };
    for (const Case& c : cases) {
        Tile tile;
        TestCreature creature;
        for (const uint16_t id : c.tileItems) tile.addThing(Item::create(id));
        if (c.creature) tile.addThing(&creature);
        // The call only asks: the item isn't put on the tile, and the temporary handle lets go of
        // it at the end of the statement.
        EXPECT_EQ(makeItem(c.item)->canMoveTo(&tile), c.accepted) << c.name;
    }
    // No tile at all is a plain refusal, so callers may pass on the result of a failed tile
    // look-up.
    EXPECT_FALSE(makeItem(SWORD)->canMoveTo(nullptr));
}

}  // namespace
