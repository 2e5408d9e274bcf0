// Items and teleports: creation by type, counts and subtypes, ids and texts, look texts, the XML
// form, decay, rotation, rings and coins, and the registry of unique ids.
#include "world/Item.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "foundation/XmlFile.h"
#include "support/ItemFixtures.h"
#include "world/Container.h"
#include "world/Teleport.h"
#include "world/UniqueItems.h"

using namespace testitems;

namespace {

// GoogleTest runs SetUpTestSuite once before the first test of a suite, so the tests share one set
// of loaded types and must not change it. ItemUniqueId derives from this fixture and inherits the
// static function, which loads the types for its own suite too.
class ItemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadTestItemTypes(); }
};

// The attributes of an element, in order, as name=value.
std::vector<std::string> attributesOf(const xmlNode* element)
{
    // The order of the result is the order in which the attributes were set, so a comparison with
    // a list checks both the values and the writing order.
    std::vector<std::string> result;
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        // libxml2 lets an attribute stand in for a node here, hence the cast. The content comes
        // back as a newly allocated string that the loop must free with xmlFree after copying it.
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
        result.push_back(std::string(reinterpret_cast<const char*>(a->name)) + "=" +
                         reinterpret_cast<const char*>(value));
        xmlFree(value);
    }
    return result;
}

// Builds a detached "item" element from name and value pairs. It belongs to no document, so the
// caller has to free it with xmlFreeNode once it has been read; xmlSetProp copies the strings.
xmlNode* elementWith(const std::vector<std::pair<const char*, const char*>>& attributes)
{
    xmlNode* element = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("item"));
    for (const auto& [name, value] : attributes)
        xmlSetProp(element, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(value));
    return element;
}

TEST_F(ItemTest, CreateMakesTheClassOfTheGroupWithOneReference)
{
    // The count of 5 given to the bag and the teleport must not show up as contents or as a
    // destination, which is why the size is still 0 and the target is still the zero position.
    const ItemPtr bag = makeItem(BAG, 5);
    const ItemPtr teleport = makeItem(TELEPORT, 5);
    const ItemPtr sword = makeItem(SWORD);
    // This has to be an ASSERT: the static_casts below would be undefined behaviour if create had
    // made a plain Item for the container type.
    ASSERT_NE(dynamic_cast<Container*>(bag.get()), nullptr);
    EXPECT_EQ(static_cast<Container*>(bag.get())->size(), 0);
    EXPECT_EQ(static_cast<Container*>(bag.get())->capacity(), 8);
    ASSERT_NE(dynamic_cast<Teleport*>(teleport.get()), nullptr);
    EXPECT_EQ(static_cast<Teleport*>(teleport.get())->getDestPos(), Position(0, 0, 0));
    EXPECT_EQ(dynamic_cast<Container*>(sword.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Teleport*>(sword.get()), nullptr);
    // These defaults hold whatever class was created. The position (31, 31, 7) is what an item has
    // before anything places it; the copy test expects the same value again.
    for (const Item* item : {bag.get(), teleport.get(), sword.get()}) {
        EXPECT_FALSE(item->removed);
        EXPECT_EQ(item->maxThrowDistance, 6);
        EXPECT_EQ(item->pos, Position(31, 31, 7));
    }
    const ItemPtr ring = makeItem(RING);
    const ItemPtr timed = makeItem(TIMED);
    EXPECT_EQ(ring->getCharges(), 20);  // the type's settings from the item XML
    EXPECT_EQ(timed->getTime(), 120000);
}

TEST_F(ItemTest, CountsAreCutToEightBitsThenCappedAtOneHundred)
{
    // The given count is 16 bits wide so that 300 reaches the item uncut. The cut comes first, 300
    // - 256 = 44, and 44 is below the cap; 150 survives the cut and is then lowered to 100. With
    // the cap first, 300 would give 100.
    const std::pair<uint16_t, uint8_t> cases[] = {{0, 0}, {1, 1}, {100, 100}, {101, 100}, {150, 100}, {255, 100}, {300, 44}};
    for (const auto& [given, stored] : cases) EXPECT_EQ(makeItem(GOLD, given)->getCountOrSubtype(), stored) << given;
}

TEST_F(ItemTest, CountOrSubtypeFollowsTheKindOfItem)
{
    // One accessor serves several meanings: the number of pieces for a stack, the fluid for a vial
    // or splash, the charges for a rune. An item of none of these kinds, such as the sword,
    // reports 0 even when it was created with 9.
    const ItemPtr coins = makeItem(GOLD, 7);
    const ItemPtr vial = makeItem(VIAL, BLOOD);
    const ItemPtr splash = makeItem(SPLASH, WATER);
    const ItemPtr rune = makeItem(RUNE, 3);
    const ItemPtr sword = makeItem(SWORD, 9);
    EXPECT_EQ(coins->getCountOrSubtype(), 7);
    EXPECT_EQ(vial->getCountOrSubtype(), BLOOD);
    EXPECT_EQ(splash->getCountOrSubtype(), WATER);
    EXPECT_EQ(rune->getCountOrSubtype(), 3);
    EXPECT_EQ(rune->getRuneCharges(), 3);
    EXPECT_EQ(sword->getCountOrSubtype(), 0);
    // Setting a count on an item without one is accepted but stays invisible to the getter.
    sword->setCountOrSubtype(5);
    EXPECT_EQ(sword->getCountOrSubtype(), 0);
    vial->setCountOrSubtype(200);  // only stacks are capped
    EXPECT_EQ(vial->getCountOrSubtype(), 200);
}

TEST_F(ItemTest, ActionAndUniqueIdsHaveTheirFloors)
{
    const ItemPtr item = makeItem(SWORD);
    // Ids below the floor are raised rather than refused: 50 becomes 100 here, and the unique id 5
    // becomes 1000 below. An id above the floor, like 2001, is kept as it is.
    item->setActionId(50);
    EXPECT_EQ(item->getActionId(), 100);
    item->setActionId(2001);
    EXPECT_EQ(item->getActionId(), 2001);

    // A refused registration prints a "Duplicate uniqueId" line. The empty output at the end shows
    // that neither call ran into one, so 1000 must be free when this test starts; another test
    // registers 1000 as well, and both work because a destroyed item gives its entry back.
    testing::internal::CaptureStdout();
    item->setUniqueId(5);
    EXPECT_EQ(item->getUniqueId(), 1000);
    EXPECT_EQ(UniqueItems::findItem(1000), item.get());
    item->setUniqueId(6000);  // a second unique id is ignored
    EXPECT_EQ(item->getUniqueId(), 1000);
    EXPECT_EQ(UniqueItems::findItem(6000), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ItemTest, TextsShorterThanTwoCharactersClear)
{
    const ItemPtr letter = makeItem(LETTER);
    // One character counts as no text, so the letter also keeps its unwritten id. Two characters
    // are enough for both the text and the change to the written type.
    letter->setText("x");
    EXPECT_EQ(letter->getText(), "");
    EXPECT_EQ(letter->getId(), LETTER);
    letter->setText("hi");
    EXPECT_EQ(letter->getText(), "hi");
    EXPECT_EQ(letter->getId(), WRITTEN_LETTER);
    letter->setText("again");  // the written form has no written form of its own
    EXPECT_EQ(letter->getId(), WRITTEN_LETTER);
    letter->clearText();
    EXPECT_EQ(letter->getText(), "");

    const ItemPtr sword = makeItem(SWORD);
    // The sword's type has no written form, so setting a text leaves its id alone.
    sword->setText("engraved");
    EXPECT_EQ(sword->getId(), SWORD);
    sword->setSpecialDescription("a");
    EXPECT_EQ(sword->getSpecialDescription(), "");
    // A valid description is set before the empty string, so that the last check sees a real
    // clearing and not merely a field that was empty all along.
    sword->setSpecialDescription("a famous blade");
    EXPECT_EQ(sword->getSpecialDescription(), "a famous blade");
    sword->setSpecialDescription("");
    EXPECT_EQ(sword->getSpecialDescription(), "");
}

TEST_F(ItemTest, ChargesAndTimeCountDown)
{
    const ItemPtr ring = makeItem(RING);
    // The ring starts with the 20 charges of its type, so one use leaves 19. The timed item starts
    // at 120000, and taking off 1000 leaves 119000.
    ring->useCharge();
    EXPECT_EQ(ring->getCharges(), 19);
    const ItemPtr timed = makeItem(TIMED);
    timed->decreaseTime(1000);
    EXPECT_EQ(timed->getTime(), 119000);
}

TEST_F(ItemTest, StacksWeighTheirPiecesAndAnEmptyStackOnePiece)
{
    // A gold coin weighs 0.1, so 30 of them weigh 3.0. A count of 0 is weighed as one piece and
    // gives 0.1, not 0. The sword does not stack, so the 30 passed to it does not multiply its
    // 35.0.
    EXPECT_DOUBLE_EQ(makeItem(GOLD, 30)->getWeight(), 3.0);
    EXPECT_DOUBLE_EQ(makeItem(GOLD, 0)->getWeight(), 0.1);
    EXPECT_DOUBLE_EQ(makeItem(SWORD, 30)->getWeight(), 35.0);
}

TEST_F(ItemTest, LookTexts)
{
    // Each row holds a function that makes the item instead of the item itself, so every case
    // starts from a fresh one and changes made for one row cannot reach another.
    struct Case {
        const char* what;
        std::function<ItemPtr()> make;
        bool full;
        std::string text;
    };
    // The inner lambdas must capture by value: they are stored in the table and called in the loop
    // at the end, long after the parameters of the outer call are gone.
    const auto plain = [](uint16_t id, uint16_t count = 0) { return [=] { return makeItem(id, count); }; };
    const auto with = [](uint16_t id, std::function<void(Item&)> change) {
        return [=] {
            // The item is made first and then changed through a reference, so the row's text shows
            // the effect of the setter on the defaults of its type.
            ItemPtr item = makeItem(id);
            change(*item);
            return item;
        };
    };
    // The full flag adds the weight and the type's own description. Times are rounded up to whole
    // minutes: 120000 - 30000 = 90000 is one and a half minutes and reads as 2. A rune or coin
    // text is built from the count, and a rune with 0 charges still reads as 1x. An untouched time
    // reads as brand new whatever its length.
    const Case cases[] = {
        {"stack, full", plain(GOLD, 3), true, "3 gold coins.\nThey weight 0.3 oz."},
        {"stack", plain(GOLD, 3), false, "3 gold coins."},
        {"single coin", plain(GOLD, 1), true, "a gold coin.\nIt weighs 0.1 oz."},
        {"article an", plain(ARROW, 1), false, "an arrow."},
        {"empty fluid container", plain(VIAL), false, "a vial. It is empty."},
        {"fluid container", plain(VIAL, BLOOD), true, "a vial of blood.\nIt weighs 1.8 oz."},
        {"splash without fluid", plain(SPLASH), false, "a splash of water."},
        {"splash", plain(SPLASH, BLOOD), false, "a splash of blood."},
        {"rune without charges", plain(RUNE), false, "a spell rune for level 0.\nIt's an \"sudden death\" spell (1x)."},
        {"rune", plain(RUNE, 3), true, "a spell rune for level 0.\nIt's an \"sudden death\" spell (3x).\nIt weighs 1.2 oz."},
        {"weapon", plain(SWORD), true, "a sword (Atk:14 Def:12).\nIt weighs 35.0 oz."},
        {"shield", plain(SHIELD), false, "a wooden shield (Atk:0 Def:14)."},
        {"weapon without values", plain(BOW), false, "a bow."},
        {"armor", plain(ARMOR), true, "a leather armor (Arm:4).\nIt weighs 60.0 oz."},
        {"key", with(KEY, [](Item& i) { i.setActionId(5000); }), false, "a wooden key (Key:5000)."},
        {"ground", plain(GRASS), true, "grass."},
        {"charges", plain(RING), false, "a might ring. \nIt has 20 charges left."},
        {"one charge", with(RING, [](Item& i) { while (i.getCharges() > 1) i.useCharge(); }), false,
         "a might ring. \nIt has 1 charge left."},
        {"time of the type", plain(BRAND_NEW), false, "an energy ring. \nIt is brand new."},
        {"longer time of the type", plain(TIMED), false, "a time ring. \nIt is brand new."},
        {"minutes rounded up", with(TIMED, [](Item& i) { i.decreaseTime(30000); }), false,
         "a time ring. \nIt has 2 minutes left."},
        {"under a minute", with(BRAND_NEW, [](Item& i) { i.decreaseTime(1); }), false,
         "an energy ring. \nIt has less than a minute left."},
        {"container", plain(BAG), true, "a bag (Vol:8).\nIt weighs 8.0 oz."},
        {"container weighs its contents",
         [] {
             ItemPtr bag = makeItem(BAG);
             // The container takes over the reference that create returned, so the sword is not
             // released here. The bag's own 8.0 and the sword's 35.0 make the 43.0 expected below.
             static_cast<Container&>(*bag).addItem(Item::create(SWORD));
             return bag;
         },
         true, "a bag (Vol:8).\nIt weighs 43.0 oz."},
        {"empty readable text", with(SIGN, [](Item& i) { i.setReadableText(""); }), false,
         "a sign\nNothing is written on it."},
        {"readable text", with(SIGN, [](Item& i) { i.setReadableText("Welcome!"); }), false,
         "a sign\nYou read: Welcome!."},
        {"no readable text", plain(SIGN), false, "a sign."},
        {"type description", plain(STATUE), true, "a statue.\nIt weighs 100.0 oz.\nIt is made of stone."},
        {"type description needs the full text", plain(STATUE), false, "a statue."},
        {"nameless type", plain(NAMELESS), true, "an item of type 3100."},
        {"special description",
         with(STATUE, [](Item& i) { i.setSpecialDescription("the statue of the founder"); }), true,
         "the statue of the founder.\nIt weighs 100.0 oz."},
        {"special description of a weightless type",
         with(SWORD, [](Item& i) { i.setSpecialDescription("Excalibur"); }), false, "Excalibur."},
    };
    // The row's label is printed on failure, since the line number is the same for all rows.
    for (const Case& c : cases) EXPECT_EQ(c.make()->getDescription(c.full), c.text) << c.what;
}

TEST_F(ItemTest, DecayVanishesChangesInPlaceOrReplaces)
{
    const ItemPtr burnt = makeItem(BURNT_TORCH);
    // A null result tells the caller that the item has nothing to turn into and should vanish.
    EXPECT_EQ(burnt->decay(), nullptr);

    const ItemPtr torch = makeItem(TORCH);
    EXPECT_EQ(torch->getDecayTime(), 300000);
    // The same pointer means the item changed its type in place. It carries no extra reference, so
    // it is compared raw; wrapping it in a second ItemPtr would release the torch twice.
    EXPECT_EQ(torch->decay(), torch.get());
    EXPECT_EQ(torch->getId(), BURNT_TORCH);

    const ItemPtr box = makeItem(MYSTERY_BOX);
    // A position away from the default is needed here, otherwise the check on the replacement
    // could pass without the position having been carried over.
    box->pos = Position(100, 200, 7);
    // The box is no container but its successor is one, and an existing object cannot change its
    // class. So decay returns a new item, whose reference this ItemPtr takes over, and leaves the
    // old one with its old id.
    const ItemPtr bag(box->decay());
    ASSERT_NE(bag.get(), box.get());
    ASSERT_NE(dynamic_cast<Container*>(bag.get()), nullptr);
    EXPECT_EQ(bag->getId(), BAG);
    EXPECT_EQ(bag->pos, Position(100, 200, 7));
    EXPECT_EQ(box->getId(), MYSTERY_BOX);

    // A container that decays into a container keeps its contents and its capacity.
    const ItemPtr body = makeItem(BODY);
    // This reference stays usable after the first decay because body is still the same object,
    // only with another type id.
    Container& corpse = static_cast<Container&>(*body);
    corpse.addItem(Item::create(GOLD, 12));
    EXPECT_EQ(body->decay(), body.get());
    EXPECT_EQ(body->getId(), REMAINS_BOX);
    EXPECT_EQ(corpse.size(), 1);
    // The capacity was fixed when the container was created, so it does not follow the new type.
    EXPECT_EQ(corpse.capacity(), 5);
    // The second decay goes from a container to a plain item, so the class has to change again and
    // a new object comes back.
    const ItemPtr remains(body->decay());
    EXPECT_EQ(remains->getId(), REMAINS);
    EXPECT_EQ(dynamic_cast<Container*>(remains.get()), nullptr);

    EXPECT_TRUE(makeItem(TORCH)->canDecay());
    EXPECT_FALSE(remains->canDecay());
    const ItemPtr removed = makeItem(TORCH);
    // The flag alone is enough to stop decay, although the type of a torch does decay, as the line
    // with the fresh torch shows.
    removed->removed = true;
    EXPECT_FALSE(removed->canDecay());
}

TEST_F(ItemTest, RotationNeedsARotatableTypeWithATarget)
{
    const ItemPtr chair = makeItem(CHAIR);
    // The first turn succeeds and changes the id. The turned chair cannot turn again, so the
    // second call returns false and must leave the id untouched, as must the call on the fixed
    // chair.
    EXPECT_TRUE(chair->rotate());
    EXPECT_EQ(chair->getId(), CHAIR_TURNED);
    EXPECT_FALSE(chair->rotate());
    EXPECT_EQ(chair->getId(), CHAIR_TURNED);
    const ItemPtr fixed = makeItem(CHAIR_FIXED);
    EXPECT_FALSE(fixed->rotate());
    EXPECT_EQ(fixed->getId(), CHAIR_FIXED);
}

TEST_F(ItemTest, RingsTurnIntoTheirWornFormAndBack)
{
    // The distance between a ring and its worn form is not constant: 37 for 2165 to 2169, 3 for
    // 2207 to 2209 and 2 for 2214. The pairs are therefore spelled out instead of computed.
    const std::pair<uint16_t, uint16_t> forms[] = {{2165, 2202}, {2166, 2203}, {2167, 2204}, {2168, 2205}, {2169, 2206},
                                                   {2207, 2210}, {2208, 2211}, {2209, 2212}, {2214, 2216}};
    for (const auto& [ring, worn] : forms) {
        const ItemPtr item = makeItem(ring);
        item->transformOnEquip();
        EXPECT_EQ(item->getId(), worn);
        // Each transformation is called twice because it must do nothing on an item already in the
        // wanted form; a repeated equip must not move the id any further.
        item->transformOnEquip();
        EXPECT_EQ(item->getId(), worn);
        item->transformOnUnequip();
        EXPECT_EQ(item->getId(), ring);
        item->transformOnUnequip();
        EXPECT_EQ(item->getId(), ring);
    }
    // A ring outside the pairs keeps its id when put on.
    const ItemPtr other = makeItem(RING);
    other->transformOnEquip();
    EXPECT_EQ(other->getId(), RING);
}

TEST_F(ItemTest, CoinsAreWorthTheirPiecesAndNothingElseIs)
{
    // A platinum coin counts 100 and a crystal coin 10000, so 5 and 3 of them give 500 and 30000.
    // Arrows stack as well but have no money value, so being a stack is not enough.
    EXPECT_EQ(makeItem(PLATINUM, 5)->getMoneyValue(), 500);
    EXPECT_EQ(makeItem(GOLD, 100)->getMoneyValue(), 100);
    EXPECT_EQ(makeItem(CRYSTAL, 3)->getMoneyValue(), 30000);
    EXPECT_EQ(makeItem(ARROW, 5)->getMoneyValue(), 0);
}

TEST_F(ItemTest, TileCountedIdsAreTheListedRanges)
{
    // Neighbouring ids on both sides of a limit pin the ranges: 1645 is out and 1646 in, 1661 is
    // in and 1662 out. Moving a limit by one makes one of these rows fail.
    const std::pair<uint16_t, bool> cases[] = {
        {1645, false}, {1646, true}, {1661, true}, {1662, false}, {1666, true}, {1677, true}, {1694, true},
        {1709, true},  {1738, true}, {1741, true}, {1742, false}, {2595, true}, {2596, true}, {2597, false},
        {3813, true},  {3820, true}, {3901, true}, {3938, true},  {3939, false},
    };
    for (const auto& [id, counted] : cases) EXPECT_EQ(makeItem(id)->isTileCountedItem(), counted) << id;
}

TEST_F(ItemTest, TypeTestsReadTheType)
{
    const ItemPtr sword = makeItem(SWORD);
    EXPECT_TRUE(sword->isWeapon());
    EXPECT_EQ(sword->getWeaponType(), WEAPON_SWORD);
    EXPECT_EQ(sword->getAttack(), 14);
    EXPECT_EQ(sword->getDefense(), 12);
    EXPECT_EQ(sword->getWearSlots(), 0x230);
    EXPECT_TRUE(sword->isPickupable());
    EXPECT_FALSE(sword->isImmovable());
    // An arrow has a shoot type but does not count as a weapon, so code that asks isWeapon does
    // not see ammunition.
    EXPECT_FALSE(makeItem(ARROW, 1)->isWeapon());
    EXPECT_EQ(makeItem(ARROW, 1)->getShootType(), 3);
    EXPECT_TRUE(makeItem(GRASS)->isGround());
    EXPECT_TRUE(makeItem(GRASS)->isImmovable());
    EXPECT_TRUE(makeItem(VIAL)->isFluidContainer());
    EXPECT_TRUE(makeItem(SPLASH)->isSplash());
    EXPECT_EQ(makeItem(SIGN)->getReadWriteFlags(), ITEM_READABLE);
    EXPECT_EQ(makeItem(LETTER)->getReadWriteFlags(), ITEM_WRITEABLE);
}

TEST_F(ItemTest, CopyIsANewItemWithTheSameState)
{
    // The fields are all moved away from their defaults first, because a copied default could not
    // be told from a field that was never copied.
    const ItemPtr original = makeItem(RUNE, 4);
    original->setActionId(2000);
    original->setSpecialDescription("a blessed rune");
    original->setText("notes");
    original->setReadableText("read me");
    original->setLoadedFromMap(true);
    original->setDecaying(true);
    original->pos = Position(5, 6, 7);
    // Charges are a separate counter from the rune charges. The rune type gives it 0, so one use
    // takes it to -1, with no stop at zero, while the rune charges stay at 4.
    original->useCharge();

    // An item made with new has no reference yet, unlike one from Item::create. The addRef makes
    // the release at the end the one that destroys it.
    Item* copy = new Item(*original);
    copy->addRef();
    EXPECT_EQ(copy->getId(), RUNE);
    EXPECT_EQ(copy->getRuneCharges(), 4);
    EXPECT_EQ(copy->getActionId(), 2000);
    EXPECT_EQ(copy->getSpecialDescription(), "a blessed rune");
    EXPECT_EQ(copy->getText(), "notes");
    EXPECT_EQ(copy->getCharges(), -1);
    EXPECT_TRUE(copy->isLoadedFromMap());
    // State that ties an item to its place is not copied: the copy is not decaying, counts as
    // removed and has the default position, although the original was decaying and stood at (5, 6,
    // 7).
    EXPECT_FALSE(copy->isDecaying());
    EXPECT_TRUE(copy->removed);
    EXPECT_EQ(copy->pos, Position(31, 31, 7));
    // The readable text has no check of its own above; it is compared through the description,
    // into which it goes.
    EXPECT_EQ(copy->getDescription(false), original->getDescription(false));
    copy->release();
}

TEST_F(ItemTest, WrittenElementHasOnlyTheSetAttributesInOrder)
{
    const ItemPtr bare = makeItem(SWORD);
    // writeXml returns a detached element that belongs to the caller, so each one is freed before
    // the pointer is used for the next.
    xmlNode* element = bare->writeXml();
    EXPECT_STREQ(reinterpret_cast<const char*>(element->name), "item");
    EXPECT_EQ(attributesOf(element), std::vector<std::string>{"id=2376"});
    EXPECT_EQ(element->children, nullptr);
    xmlFreeNode(element);

    const ItemPtr full = makeItem(RING);
    full->setText("for my love");
    full->setSpecialDescription("an engraved ring");
    full->setActionId(2500);
    full->setUniqueId(60000);
    // A negative amount adds time: 0 - (-5000) = 5000. The ring needs a time other than zero for
    // the attribute to be written.
    full->decreaseTime(-5000);
    element = full->writeXml();
    EXPECT_EQ(attributesOf(element),
              (std::vector<std::string>{"id=2164", "special_description=an engraved ring", "text=for my love",
                                        "actionId=2500", "uniqueId=60000", "charges=20", "time=5000"}));
    xmlFreeNode(element);

    const ItemPtr coins = makeItem(GOLD, 42);
    element = coins->writeXml();
    EXPECT_EQ(attributesOf(element), (std::vector<std::string>{"id=2148", "count=42"}));
    xmlFreeNode(element);

    const ItemPtr teleport = makeItem(TELEPORT);
    element = teleport->writeXml();
    // The destination is written even when it is all zeros, unlike the other fields, which are
    // left out while unset. A negative coordinate keeps its sign.
    EXPECT_EQ(attributesOf(element), (std::vector<std::string>{"id=1387", "destx=0", "desty=0", "destz=0"}));
    xmlFreeNode(element);
    static_cast<Teleport&>(*teleport).setDestPos(Position(-3, 1200, 8));
    element = teleport->writeXml();
    EXPECT_EQ(attributesOf(element), (std::vector<std::string>{"id=1387", "destx=-3", "desty=1200", "destz=8"}));
    xmlFreeNode(element);
}

TEST_F(ItemTest, ReadingAppliesThePresentAttributesThroughTheSetters)
{
    const ItemPtr item = makeItem(LETTER);
    // The one-character texts would be cleared by setText and setSpecialDescription, so their
    // survival shows that reading stores them directly. The ids do go through their floors, 0
    // giving 100 and 1000, and the unique id is registered on the way.
    xmlNode* element = elementWith({{"special_description", "x"}, {"text", "y"}, {"actionId", "0"}, {"uniqueId", "0"},
                                    {"charges", "-2"}, {"time", "7000"}});
    EXPECT_EQ(item->readXml(element), 0);
    xmlFreeNode(element);
    EXPECT_EQ(item->getId(), LETTER);                // the text does not turn it into its written form
    EXPECT_EQ(item->getSpecialDescription(), "x");  // kept whatever its length
    EXPECT_EQ(item->getText(), "y");
    EXPECT_EQ(item->getActionId(), 100);
    EXPECT_EQ(item->getUniqueId(), 1000);
    EXPECT_EQ(UniqueItems::findItem(1000), item.get());
    EXPECT_EQ(item->getCharges(), -2);
    EXPECT_EQ(item->getTime(), 7000);

    const ItemPtr coins = makeItem(GOLD, 9);
    // The count takes the same path as in creation: 300 is cut to 44. The previous 9 makes sure
    // that the value really came from the element.
    element = elementWith({{"actionId", "lever"}, {"count", "300"}});
    coins->readXml(element);
    xmlFreeNode(element);
    EXPECT_EQ(coins->getActionId(), 100);  // a text that is no number reads as 0
    EXPECT_EQ(coins->getCountOrSubtype(), 44);
    EXPECT_EQ(coins->getId(), GOLD);       // absent attributes leave their fields

    const ItemPtr teleport = makeItem(TELEPORT);
    static_cast<Teleport&>(*teleport).setDestPos(Position(1, 2, 3));
    // Only one coordinate is present, so the other two must keep the 1 and 3 set before.
    element = elementWith({{"desty", "500"}});
    teleport->readXml(element);
    xmlFreeNode(element);
    EXPECT_EQ(static_cast<Teleport&>(*teleport).getDestPos(), Position(1, 500, 3));
}

// The element as a saved file holds it, parsed again: what a later load reads.
xmlNode* savedAndReadBack(xmlNode* element, XmlDocument& reread)
{
    // The document takes over the element and frees it on return, so the caller must neither free
    // nor use the element it passed in. The node returned belongs to reread, which has to outlive
    // it.
    const XmlDocument doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlDocSetRootElement(doc.get(), element);
    xmlChar* bytes = nullptr;
    int size = 0;
    // libxml2 allocates the output buffer, so it needs xmlFree. It can go as soon as the text is
    // parsed, since the new tree does not point into it.
    xmlDocDumpMemory(doc.get(), &bytes, &size);
    reread.reset(xmlReadMemory(reinterpret_cast<const char*>(bytes), size, nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR));
    xmlFree(bytes);
    return reread ? xmlDocGetRootElement(reread.get()) : nullptr;
}

TEST_F(ItemTest, FreeTextsSurviveASavedFileInTheClientsCharacterSet)
{
    struct Case {
        const char* what;
        std::string written;  // Latin-1, as the client sends it
        std::string read;
    };
    // The literals are split after \xDF because a hex escape swallows every hex digit that
    // follows, and the "e" of the next word is one. Line ends and tabs must be written as
    // character references, as a parser turns raw ones in an attribute into spaces.
    const Case cases[] = {
        {"accented letters", "Gr\xFC\xDF" "e aus K\xF6ln, \xA3 5", "Gr\xFC\xDF" "e aus K\xF6ln, \xA3 5"},
        {"line ends and tabs", "line one\nline two\r\n\tend", "line one\nline two\r\n\tend"},
        {"markup characters", "<a href=\"x\">&amp;'</a>", "<a href=\"x\">&amp;'</a>"},
        {"control characters XML cannot hold", "ring\x07 the\x1B bell\x01", "ring the bell"},
    };
    for (const Case& c : cases) {
        const ItemPtr letter = makeItem(WRITTEN_LETTER);
        letter->setText(c.written);
        letter->setSpecialDescription(c.written);
        // Declared before the element pointer, because the element lives inside this document and
        // is read from it further down.
        XmlDocument reread;
        const xmlNode* element = savedAndReadBack(letter->writeXml(), reread);
        ASSERT_NE(element, nullptr) << c.what << ": the saved file does not parse";
        const ItemPtr loaded = makeItem(WRITTEN_LETTER);
        loaded->readXml(element);
        EXPECT_EQ(loaded->getText(), c.read) << c.what;
        EXPECT_EQ(loaded->getSpecialDescription(), c.read) << c.what;
    }

    // A hand-written file in UTF-8: its letters reach the game as Latin-1, others as "?".
    const std::string file = "<item id=\"2598\" text=\"caf\xC3\xA9 \xE2\x82\xAC" "5\"/>";
    // The bytes C3 A9 are one letter that Latin-1 holds as E9. The three bytes E2 82 AC are one
    // character without a Latin-1 code, so they become a single question mark, not three.
    const XmlDocument doc(xmlReadMemory(file.data(), int(file.size()), nullptr, nullptr, XML_PARSE_NONET));
    ASSERT_NE(doc, nullptr);
    const ItemPtr loaded = makeItem(WRITTEN_LETTER);
    loaded->readXml(xmlDocGetRootElement(doc.get()));
    EXPECT_EQ(loaded->getText(), "caf\xE9 ?5");
}

// Containers are nested by the callers that store them; the map and the player files put the
// contents in an element "inside". Written and read the same way here.
xmlNode* writeTree(const Item& item)
{
    // Children are attached to their parent's element, so one xmlFreeNode on the root frees the
    // whole tree.
    xmlNode* element = item.writeXml();
    if (const Container* container = dynamic_cast<const Container*>(&item)) {
        // The "inside" element is made even for an empty container. readTree depends on that, as
        // it follows the first child of a container's element without a check.
        xmlNode* inside = xmlNewChild(element, nullptr, reinterpret_cast<const xmlChar*>("inside"), nullptr);
        for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) xmlAddChild(inside, writeTree(**it));
    }
    return element;
}

Item* readTree(const xmlNode* element)
{
    // An element without a readable id falls back to type 0. The id decides the class, so it has
    // to be read before the other attributes can be applied.
    Item* item = Item::create(uint16_t(readXmlNumber(element, "id").value_or(0)));
    item->readXml(element);
    if (Container* container = dynamic_cast<Container*>(item)) {
        // addItem puts the new item in front, so adding in file order would reverse the contents.
        // They are collected first and added from last to first, which brings the first child back
        // to index 0.
        std::vector<Item*> contents;
        for (const xmlNode* child = element->children->children; child; child = child->next)
            contents.push_back(readTree(child));
        for (auto it = contents.rbegin(); it != contents.rend(); ++it) container->addItem(*it);
    }
    return item;
}

std::string dump(const xmlNode* element)
{
    xmlBuffer* buffer = xmlBufferCreate();
    // The call only reads the tree, but its parameter is not const. Level 0 and format 0 give text
    // without indentation, so equal trees give equal strings.
    xmlNodeDump(buffer, nullptr, const_cast<xmlNode*>(element), 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
}

TEST_F(ItemTest, WriteThenReadGivesTheSameItemsNestedContentsIncluded)
{
    const ItemPtr backpack = makeItem(BACKPACK);
    Container& outer = static_cast<Container&>(*backpack);
    outer.addItem(Item::create(GOLD, 77));
    Item* bag = Item::create(BAG);
    Item* rune = Item::create(RUNE, 5);
    rune->setSpecialDescription("a rune of the guild");
    static_cast<Container*>(bag)->addItem(rune);
    Item* letter = Item::create(LETTER);
    letter->setText("Dear friend");
    letter->setActionId(3001);
    static_cast<Container*>(bag)->addItem(letter);
    outer.addItem(bag);
    Item* teleport = Item::create(TELEPORT);
    static_cast<Teleport*>(teleport)->setDestPos(Position(1000, 1001, 6));
    outer.addItem(teleport);
    Item* ring = Item::create(RING);
    ring->useCharge();
    // The original ring is still alive when the copy is read, so the copy is a duplicate of 61000.
    // It keeps the id in its own field without getting the registry entry, and so both trees still
    // write the same attribute.
    ring->setUniqueId(61000);
    outer.addItem(ring);

    xmlNode* written = writeTree(*backpack);
    const ItemPtr copy(readTree(written));
    xmlNode* rewritten = writeTree(*copy);
    EXPECT_EQ(dump(written), dump(rewritten));
    xmlFreeNode(written);
    xmlFreeNode(rewritten);

    const Container& read = static_cast<const Container&>(*copy);
    ASSERT_EQ(read.size(), 4);
    // The size counts only the four direct items. The nested count adds the rune and the letter in
    // the bag, 4 + 2 = 6.
    EXPECT_EQ(read.countNestedItems(), 6u);
    EXPECT_DOUBLE_EQ(read.getWeight(), outer.getWeight());
    // The newest item is at index 0, so the order is ring, teleport, bag, gold. In the bag the
    // letter, added last, comes before the rune.
    EXPECT_EQ(static_cast<Teleport*>(read.getItem(1))->getDestPos(), Position(1000, 1001, 6));
    const Container* readBag = dynamic_cast<Container*>(read.getItem(2));
    ASSERT_NE(readBag, nullptr);
    EXPECT_EQ(readBag->getParent(), &read);
    EXPECT_EQ(readBag->getItem(0)->getText(), "Dear friend");
    EXPECT_EQ(readBag->getItem(1)->getDescription(false), rune->getDescription(false));
    EXPECT_EQ(read.getItem(3)->getCountOrSubtype(), 77);
}

// The registry of unique ids holds raw pointers: every way an item goes away must take its
// entry with it. Run under AddressSanitizer, a stale entry shows as a use after free.
class ItemUniqueId : public ItemTest {
protected:
    // What the registry holds for the id, read through the item itself.
    static uint16_t registeredId(uint32_t uniqueId)
    {
        // Reading the id through the pointer is the point of this helper: comparing the pointer
        // alone would not touch freed memory. The result 0 cannot be confused with a real id,
        // because set ids start at 1000.
        const Item* item = UniqueItems::findItem(uniqueId);
        return item ? item->getUniqueId() : 0;
    }
};

TEST_F(ItemUniqueId, ReleasedItemLeavesTheRegistryAndItsIdCanBeTakenAgain)
{
    // A raw pointer is used so that the test decides when the last reference goes; create hands
    // out one, and release gives it back.
    Item* first = Item::create(SWORD);
    first->setUniqueId(7000);
    EXPECT_EQ(registeredId(7000), 7000);
    first->release();
    EXPECT_EQ(UniqueItems::findItem(7000), nullptr);

    testing::internal::CaptureStdout();
    const ItemPtr second = makeItem(SWORD);
    second->setUniqueId(7000);
    // No output means that the id was free again and the second item was not treated as a
    // duplicate.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(UniqueItems::findItem(7000), second.get());
    EXPECT_EQ(registeredId(7000), 7000);
}

TEST_F(ItemUniqueId, DuplicateIsRefusedAndItsDestructionKeepsTheFirstEntry)
{
    const ItemPtr first = makeItem(SWORD);
    first->setUniqueId(7001);
    Item* duplicate = Item::create(ARMOR);
    testing::internal::CaptureStdout();
    duplicate->setUniqueId(7001);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Duplicate uniqueId 7001\n");
    // The refused item still stores the id in its own field. Its destructor therefore cannot
    // remove the entry by id alone: it has to leave an entry that points to another item, or the
    // first item would lose its registration here.
    EXPECT_EQ(duplicate->getUniqueId(), 7001);
    EXPECT_EQ(UniqueItems::findItem(7001), first.get());
    duplicate->release();
    EXPECT_EQ(UniqueItems::findItem(7001), first.get());
    EXPECT_EQ(registeredId(7001), 7001);

    Item* copy = new Item(*first);  // carries the id without being registered
    copy->addRef();
    copy->release();
    EXPECT_EQ(UniqueItems::findItem(7001), first.get());
}

TEST_F(ItemUniqueId, ItemsDestroyedWithTheirContainerLeaveTheRegistry)
{
    Item* backpack = Item::create(BACKPACK);
    Item* bag = Item::create(BAG);
    Item* key = Item::create(KEY);
    key->setUniqueId(7002);
    // The key lies two levels deep, and neither it nor the bag is released by the test. The one
    // release of the backpack has to reach both, since each container holds the only reference to
    // its contents.
    static_cast<Container*>(bag)->addItem(key);
    bag->setUniqueId(7003);
    static_cast<Container*>(backpack)->addItem(bag);
    EXPECT_EQ(registeredId(7002), 7002);
    EXPECT_EQ(registeredId(7003), 7003);
    backpack->release();
    EXPECT_EQ(UniqueItems::findItem(7002), nullptr);
    EXPECT_EQ(UniqueItems::findItem(7003), nullptr);

    // An item that decays into a new one: the old one's id goes when the old one goes.
    Item* box = Item::create(MYSTERY_BOX);
    box->setUniqueId(7004);
    // The replacement is a separate item with its own reference, so both have to be released. The
    // entry 7004 must go with the box, whatever becomes of the replacement.
    Item* replacement = box->decay();
    box->release();
    EXPECT_EQ(UniqueItems::findItem(7004), nullptr);
    replacement->release();
}

}  // namespace
