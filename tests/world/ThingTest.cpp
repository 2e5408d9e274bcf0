// Things: the class test that tells items from creatures, the one reference rule every kind of
// thing follows, the debug check of a release too many, and the handle that holds a reference.
#include "world/Thing.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "world/Container.h"
#include "world/Teleport.h"
#include "world/ThingRef.h"

using namespace testitems;

namespace {

// A thing that is neither an item nor a creature.
struct PlainThing : Thing {};

// Sets the flag when destroyed.
template <typename Base>
class Watched : public Base {
public:
    // The flag comes first and everything after it is forwarded to the base's own constructor, so
    // one template serves items, containers and teleports whatever arguments they take.
    template <typename... Args>
    explicit Watched(bool* destroyedFlag, Args&&... args) : Base(std::forward<Args>(args)...), destroyed(destroyedFlag)
    {
    }
    // Written without a null check, so a flag must be given and must outlive the object.
    ~Watched() override { *destroyed = true; }

private:
    bool* destroyed;
};

class ThingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadTestItemTypes(); }
};

TEST_F(ThingTest, ClassTestGivesTheItemOrTheCreatureAndNullForTheOtherKind)
{
    Item sword(SWORD);
    Container bag(BAG);
    Teleport teleport(TELEPORT);
    TestCreature rat;
    TestPlayer player(nullptr, "Alice");
    PlainThing plain;
    struct Case {
        const char* what;
        Thing* thing;
        const Item* item;
        const Creature* creature;
    };
    const Case cases[] = {
        {"item", &sword, &sword, nullptr},
        {"container", &bag, &bag, nullptr},
        {"teleport", &teleport, &teleport, nullptr},
        {"creature", &rat, nullptr, &rat},
        {"player", &player, nullptr, &player},
        {"neither", &plain, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Both class tests are asked of each thing: the matching one has to give the very object
        // back, typed, and the other one null. A plain thing gets null from both.
        EXPECT_EQ(c.thing->getItem(), c.item) << c.what;
        EXPECT_EQ(c.thing->getCreature(), c.creature) << c.what;
        // The same questions through a pointer to const, which picks the const overloads; they
        // have to agree with the others.
        const Thing* constant = c.thing;
        EXPECT_EQ(constant->getItem(), c.item) << c.what;
        EXPECT_EQ(constant->getCreature(), c.creature) << c.what;
    }
}

TEST_F(ThingTest, EveryKindOfThingIsDeletedWithItsLastReferenceAndNotBefore)
{
    struct Case {
        const char* what;
        std::function<Thing*(bool*)> make;
    };
    const Case cases[] = {
        {"item", [](bool* gone) { return new Watched<Item>(gone, SWORD); }},
        {"container", [](bool* gone) { return new Watched<Container>(gone, BAG); }},
        {"teleport", [](bool* gone) { return new Watched<Teleport>(gone, TELEPORT); }},
        {"player", [](bool* gone) { return new TestPlayer(gone, "Alice"); }},
        {"monster", [](bool* gone) { return new TestMonster(gone); }},
        {"npc", [](bool* gone) { return new TestNpc(gone, "Sam"); }},
    };
    for (const Case& c : cases) {
        bool gone = false;
        Thing* thing = c.make(&gone);
        // A new thing counts no references at all. From here the count runs 0, 1, 2, 1 and then 0,
        // and only the step from one to zero may delete.
        EXPECT_EQ(thing->getRefCount(), 0) << c.what;
        thing->addRef();
        thing->addRef();
        thing->release();
        EXPECT_FALSE(gone) << c.what;
        EXPECT_EQ(thing->getRefCount(), 1) << c.what;
        thing->release();
        // Only the flag may be read now; the thing itself is gone, so its count can't be asked
        // again.
        EXPECT_TRUE(gone) << c.what;
    }
}

TEST_F(ThingTest, CopyOfAnItemHoldsNoneOfTheOriginalsReferences)
{
    const ItemPtr original = makeItem(SWORD);
    // The handle holds one reference and this adds a second, so a count copied along with the item
    // would show as 2 in the copy rather than 0.
    original->addRef();
    Item copy(*original);
    EXPECT_EQ(copy.getRefCount(), 0);
    EXPECT_EQ(original->getRefCount(), 2);
    // Balances the extra reference taken above; the last one is the handle's.
    original->release();
}

TEST(ThingDeathTest, ReleaseWithoutAReferenceIsCaughtInDebugBuilds)
{
    // In a build without checks the count only goes below zero; the thing is not deleted.
    EXPECT_DEBUG_DEATH(
        {
            PlainThing thing;
            thing.release();
        },
        "released more often than it was referenced");
}

// The count at each step: 1 adopted, 2 copied, 2 moved, 3 with the list's handle, 3 detached, 2
// after the release by hand, 1 after the reset, 0 when the block ends.
TEST_F(ThingTest, HandleHoldsOneReferenceForItsLifeAndHandsItOnWhenMoved)
{
    bool gone = false;
    auto* item = new Watched<Item>(&gone, SWORD);
    // Adopting adds nothing to the count, so the reference has to be taken beforehand.
    item->addRef();
    {
        ThingRef<Item> adopted = ThingRef<Item>::adopt(item);  // the caller's reference, taken over
        EXPECT_EQ(item->getRefCount(), 1);
        ThingRef<Item> copy = adopted;
        EXPECT_EQ(item->getRefCount(), 2);
        // A move passes the reference on and empties its source, so the count stays at 2.
        ThingRef<Item> moved = std::move(copy);
        EXPECT_EQ(item->getRefCount(), 2);
        EXPECT_FALSE(copy);
        EXPECT_EQ(moved.get(), item);
        std::vector<ThingRef<Item>> list;
        list.emplace_back(item);  // a new reference
        EXPECT_EQ(item->getRefCount(), 3);
        // Detaching leaves the count alone and makes the caller answerable for the reference,
        // which is why it is released by hand below.
        Item* handed = moved.detach();
        EXPECT_FALSE(moved);
        EXPECT_EQ(item->getRefCount(), 3);
        handed->release();
        adopted.reset();
        EXPECT_EQ(item->getRefCount(), 1);
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);  // the list's handle was the last
}

}  // namespace
