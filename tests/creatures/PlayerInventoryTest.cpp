// Players: the ten slots and their references, the weight carried, where Player::addItem and
// Player::giveItem put an item, taking a given item out again, the weapons with their fight
// types, damage, armour and defence, the container windows, depots, the trade item and what a
// dead player leaves.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Tools.h"
#include "support/PlayerFixtures.h"

using namespace testitems;
using namespace playeritems;

namespace {

// Tells the test when the last reference has gone.
class WatchedItem : public Item {
public:
    WatchedItem(uint16_t typeId, bool* destroyedFlag) : Item(typeId), destroyed(destroyedFlag)
    {
        // The item starts out in use and with one reference, so it behaves like a newly created
        // item: whoever is given it owns that reference, and a single release sets the flag.
        removed = false;
        addRef();
    }
    ~WatchedItem() override { *destroyed = true; }

private:
    bool* destroyed;
};

// The item types are loaded once for the whole suite, but the configuration is loaded again before
// each test, because a test may replace it with its own settings.
class PlayerInventory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadPlayerItemTypes(); }
    void SetUp() override { loadTestConfig(""); }
    // What the game holds for release goes now, not after the test.
    void TearDown() override
    {
        if (gameWorld) gameWorld->flushSendBuffers();
    }

    // Puts an item straight into a slot, past the room and weight checks of addItem. The last
    // argument of setInventoryItem keeps it quiet, so nothing is added to the player's recorded
    // calls. The slot takes over the item's one reference, and whatever lay there before is
    // released. A test that reads the weight afterwards has to call updateInventoryWeight first.
    static Item* hold(Player& player, int32_t slot, uint16_t id, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        player.setInventoryItem(item, slot, true);
        return item;
    }
    // The id must be that of a container type, as the cast gives null for anything else.
    static Container* holdContainer(Player& player, int32_t slot, uint16_t id)
    {
        return dynamic_cast<Container*>(hold(player, slot, id));
    }
    // New items go to the front, so the item put in last is at index 0 and the earlier ones move
    // up by one. The container takes over the reference, and the returned pointer stays usable
    // only while the container holds the item.
    static Item* put(Container* container, uint16_t id, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        EXPECT_TRUE(container->addItem(item));
        return item;
    }
    // Every slot of the player that holds something, as "slot:id".
    static std::vector<std::string> slots(const Player& player)
    {
        // The list runs in ascending slot order and leaves out empty slots, so one comparison also
        // proves that no other slot is filled.
        std::vector<std::string> found;
        for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
            if (const Item* item = player.getInventoryItem(slot)) {
                found.push_back(std::to_string(slot) + ":" + std::to_string(item->getId()));
            }
        }
        return found;
    }
};

}  // namespace

TEST_F(PlayerInventory, SlotsOneToTenHoldItemsAndTheOldItemIsReleased)
{
    const PlayerPtr player = makePlayer();
    // These are the values just outside the range 1 to 10, and a negative one. A refused item
    // stays with the caller, so it is held in an ItemPtr here and not as a bare pointer.
    for (const int32_t slot : {0, 11, -1}) {
        ItemPtr item = makeItem(SWORD);
        EXPECT_FALSE(player->setInventoryItem(item.get(), slot, false)) << slot;
        EXPECT_FALSE(player->clearInventorySlot(slot, false)) << slot;
        EXPECT_EQ(player->getInventoryItem(slot), nullptr);
    }
    EXPECT_TRUE(player->calls.empty());

    bool firstGone = false, secondGone = false;
    Item* first = new WatchedItem(SWORD, &firstGone);
    EXPECT_TRUE(player->setInventoryItem(first, SLOT_RIGHT, false));
    EXPECT_EQ(player->getInventoryItem(SLOT_RIGHT), first);
    // A carried item has no place on the map, so its position is set to the off-map mark.
    EXPECT_EQ(first->pos.x, OFF_MAP_X);
    EXPECT_EQ(player->calls, (std::vector<std::string>{"stats", "inventory 5"}));
    // Replacing an item releases the old one. If that were done without seeing that old and new
    // are the same, the only reference would go and the slot would point to a destroyed item.
    player->setInventoryItem(first, SLOT_RIGHT, true);  // the same item again keeps it
    EXPECT_FALSE(firstGone);

    Item* second = new WatchedItem(CLUB, &secondGone);
    player->setInventoryItem(second, SLOT_RIGHT, true);
    EXPECT_TRUE(firstGone);
    // Still the two calls from the first, loud change; the two quiet ones since then added none.
    EXPECT_EQ(player->calls.size(), 2u);  // quiet

    // Clearing a slot differs from replacing its item: the reference is handed back and not
    // released, so each caller must release the item or pass it on.
    EXPECT_TRUE(player->clearInventorySlot(SLOT_RIGHT, false));
    EXPECT_EQ(player->getInventoryItem(SLOT_RIGHT), nullptr);
    EXPECT_FALSE(secondGone);  // the caller holds it now
    second->release();
    EXPECT_TRUE(secondGone);
}

TEST_F(PlayerInventory, PlayerLetsGoOfItsItemsAndDepotsWhenDestroyed)
{
    bool itemGone = false, depotGone = false;
    {
        // The inner block ends the player's life before the flags are read.
        const PlayerPtr player = makePlayer();
        player->setInventoryItem(new WatchedItem(SWORD, &itemGone), SLOT_LEFT, true);
        Container* depot = new Container(DEPOT_CHEST);
        // The chest is made with new and not through Item::create, so its first reference is taken
        // by hand.
        depot->addRef();
        EXPECT_TRUE(player->addDepot(depot, 1));
        // The watched club stands in for the chest: its flag is set only if the player releases
        // the depot and the depot in turn releases what it holds.
        EXPECT_TRUE(depot->addItem(new WatchedItem(CLUB, &depotGone)));
    }
    EXPECT_TRUE(itemGone);
    EXPECT_TRUE(depotGone);
}

TEST_F(PlayerInventory, WeightIsWhatTheSlotsHoldAndNothingForPrivilegedPlayers)
{
    const PlayerPtr player = makePlayer();
    hold(*player, SLOT_RIGHT, SWORD);                          // 35.0
    Container* backpack = holdContainer(*player, SLOT_BACKPACK, BACKPACK);  // 18.0
    Container* bag = dynamic_cast<Container*>(put(backpack, BAG));          // 8.0
    put(bag, GOLD, 10);                                         // 1.0
    // The weight is a stored value. The quiet helpers above do not refresh it, so it is worked out
    // here: 35 + 18 + 8 + 1 = 62, nested containers included.
    player->updateInventoryWeight();
    EXPECT_DOUBLE_EQ(player->getInventoryWeight(), 62.0);
    EXPECT_DOUBLE_EQ(player->getCapacity(), 300.0);
    EXPECT_DOUBLE_EQ(player->getFreeCapacity(), 238.0);
    // 62 carried against a capacity of 50 would leave -12; the free capacity stops at zero.
    player->capacity = 50.0;
    EXPECT_DOUBLE_EQ(player->getFreeCapacity(), 0.0);

    // For a privileged player weight, capacity and free capacity all read zero. Code that asks
    // whether an item fits must therefore look at the privilege first, since a free capacity of
    // zero does not mean full here.
    player->access = 3;
    player->updateInventoryWeight();
    EXPECT_DOUBLE_EQ(player->getInventoryWeight(), 0.0);
    EXPECT_DOUBLE_EQ(player->getCapacity(), 0.0);
    EXPECT_DOUBLE_EQ(player->getFreeCapacity(), 0.0);
}

TEST_F(PlayerInventory, AddItemTakesAFreeHandThenTheAmmunitionSlotThenACarriedContainer)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, uint16_t>> carried;
        uint16_t item;
        int32_t wantSlot;  // 0: into the backpack, -1: refused
    };
    // The rows follow the order of the search: right hand, left hand, ammunition slot, then a
    // container. A two-handed weapon counts as filling both hands, whichever one it lies in, and
    // needs both free for itself. The ammunition slot takes any item, even a club or a two-handed
    // sword, so the backpack is reached only once that slot is taken too.
    const Case cases[] = {
        {"empty hands", {}, SWORD, SLOT_RIGHT},
        {"right hand taken", {{SLOT_RIGHT, SWORD}}, CLUB, SLOT_LEFT},
        {"left hand taken", {{SLOT_LEFT, SWORD}}, CLUB, SLOT_RIGHT},
        {"two-handed in the right blocks the left", {{SLOT_RIGHT, TWO_HANDED_SWORD}}, CLUB, SLOT_AMMO},
        {"two-handed in the left blocks the right", {{SLOT_LEFT, TWO_HANDED_SWORD}}, CLUB, SLOT_AMMO},
        {"two-handed needs both hands free", {{SLOT_LEFT, SHIELD}}, TWO_HANDED_SWORD, SLOT_AMMO},
        {"two-handed into free hands", {}, TWO_HANDED_SWORD, SLOT_RIGHT},
        {"hands and ammunition full",
         {{SLOT_RIGHT, SWORD}, {SLOT_LEFT, SHIELD}, {SLOT_AMMO, ARROW}, {SLOT_BACKPACK, BACKPACK}}, CLUB, 0},
        {"two-handed, hands and ammunition full",
         {{SLOT_RIGHT, SWORD}, {SLOT_LEFT, SHIELD}, {SLOT_AMMO, ARROW}, {SLOT_BACKPACK, BACKPACK}}, TWO_HANDED_SWORD, 0},
        {"nowhere", {{SLOT_RIGHT, SWORD}, {SLOT_LEFT, SHIELD}, {SLOT_AMMO, ARROW}}, CLUB, -1},
    };
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        for (const auto& [slot, id] : c.carried) hold(*player, slot, id, 1);
        ItemPtr item = makeItem(c.item);
        // The test run must give the same answer as the real call below, and it must leave the
        // item with the caller.
        EXPECT_EQ(player->addItem(item.get(), true), c.wantSlot >= 0) << c.what;
        EXPECT_TRUE(player->calls.empty()) << c.what;  // a test changes nothing
        const bool added = player->addItem(item.get(), false);
        EXPECT_EQ(added, c.wantSlot >= 0) << c.what;
        if (c.wantSlot > 0) {
            EXPECT_EQ(player->getInventoryItem(c.wantSlot), item.get()) << c.what;
            // The status goes out before the slot, and both exactly once.
            EXPECT_EQ(player->calls, (std::vector<std::string>{"stats", "inventory " + std::to_string(c.wantSlot)}));
        } else if (c.wantSlot == 0) {
            const Container* backpack = dynamic_cast<Container*>(player->getInventoryItem(SLOT_BACKPACK));
            EXPECT_EQ(backpack->getItem(0), item.get()) << c.what;
            EXPECT_EQ(player->calls, (std::vector<std::string>{"stats", "add " + std::to_string(c.item) + " to 1988"}));
        }
        // This is the smart pointer's own release, which gives up the pointer without dropping the
        // reference; the arrow form, as in second->release(), drops one. Without this line the
        // item would be released twice, by the player and by the ItemPtr. A refused item skips it
        // and goes at the end of the round.
        if (added) item.release();  // the player holds it now
    }
}

TEST_F(PlayerInventory, FullContainerIsSearchedOnlyThroughTheFirstContainerItHolds)
{
    const PlayerPtr player = makePlayer();
    auto bag = std::unique_ptr<Container, ReleaseItem>(dynamic_cast<Container*>(Item::create(BAG)));
    for (int i = 0; i < 6; ++i) put(bag.get(), SWORD);
    // Six swords and two bags fill the eight places of the outer bag. As new items go to the
    // front, the order becomes full, roomy, swords.
    Container* roomy = dynamic_cast<Container*>(put(bag.get(), BAG));
    Container* full = dynamic_cast<Container*>(put(bag.get(), BAG));  // now at the front
    for (int i = 0; i < 8; ++i) put(full, SWORD);
    // The roomy bag has space but is not found: only the first container inside is looked into,
    // and that one is full.
    EXPECT_EQ(player->findContainerWithSpace(bag.get()), nullptr);
    Item* taken = full->getItem(0);
    // Removing an item from a container hands its reference to the caller, so it has to be
    // released here. That leaves seven of eight places taken.
    full->removeItem(taken);
    taken->release();
    EXPECT_EQ(player->findContainerWithSpace(bag.get()), full);
    // A container with a free place is its own answer; its contents are not searched.
    EXPECT_EQ(player->findContainerWithSpace(roomy), roomy);
    player->trade.item = roomy;  // the container offered in a trade takes nothing
    EXPECT_EQ(player->findContainerWithSpace(roomy), nullptr);
}

TEST_F(PlayerInventory, ItemNeverGoesIntoItselfAContainerInsideItOrTheTradedContainer)
{
    const PlayerPtr player = makePlayer();
    hold(*player, SLOT_RIGHT, SWORD);
    hold(*player, SLOT_LEFT, SHIELD);
    hold(*player, SLOT_AMMO, ARROW, 5);
    Container* bag = holdContainer(*player, SLOT_BACKPACK, BAG);
    // Both hands and the ammunition slot are taken, so the only place with room is the bag itself.
    // The test run must refuse this as well as the real call.
    EXPECT_FALSE(player->addItem(bag, true));
    EXPECT_FALSE(player->addItem(bag, false));
    for (int i = 0; i < 7; ++i) put(bag, CLUB);  // weightless, so only the places count
    Container* inner = dynamic_cast<Container*>(put(bag, BAG));  // the bag is full; its first container has room
    // The search now leads to the inner bag, which lies inside the item being added. Accepting it
    // would make the two bags hold each other, cut off from the player.
    EXPECT_FALSE(player->addItem(bag, false));
    // Here the place found is the item itself.
    EXPECT_FALSE(player->addItem(inner, false));
    EXPECT_EQ(inner->size(), 0u);
    EXPECT_EQ(player->getInventoryItem(SLOT_BACKPACK), bag);

    ItemPtr club = makeItem(CLUB);
    // The inner bag is the only place left, so offering it in a trade closes the last way in. Once
    // the offer is cleared the same club is accepted, which shows that the trade alone was the
    // reason.
    player->trade.item = inner;
    EXPECT_FALSE(player->addItem(club.get(), false));
    player->trade.item = nullptr;
    EXPECT_TRUE(player->addItem(club.get(), false));
    EXPECT_EQ(inner->getItem(0), club.get());
    club.release();
}

TEST_F(PlayerInventory, AddItemWeighsTheItemAgainstTheFreeCapacity)
{
    const PlayerPtr player = makePlayer();
    ItemPtr anvil = makeItem(ANVIL);  // 500.0 of the 300.0
    EXPECT_FALSE(player->addItem(anvil.get(), false));
    EXPECT_FALSE(player->addItem(nullptr, false));
    player->capacity = 500.0;
    // An item that weighs exactly the free capacity still fits. This is a test run, so the anvil
    // stays with the caller and can be tried again below.
    EXPECT_TRUE(player->addItem(anvil.get(), true));
    player->capacity = 300.0;
    player->access = 3;
    // The capacity is back at 300, yet the 500 are accepted, because a privileged player is not
    // held to the weight.
    EXPECT_TRUE(player->addItem(anvil.get(), false));
    anvil.release();
}

TEST_F(PlayerInventory, RemoveItemTakesItFromASlotOrAnyContainerCarried)
{
    const PlayerPtr player = makePlayer();
    Item* club = hold(*player, SLOT_RIGHT, CLUB);
    Container* backpack = holdContainer(*player, SLOT_BACKPACK, BACKPACK);
    Container* bag = dynamic_cast<Container*>(put(backpack, BAG));
    Item* sword = put(bag, SWORD);
    put(bag, AXE);  // the sword is now at index 1
    // The items were put in quietly, so the stored weight has to be brought up to date before it
    // can be compared.
    player->updateInventoryWeight();
    // Of the same type as the sword in the bag, but another item: the search goes by the item
    // itself and not by its id.
    ItemPtr elsewhere = makeItem(SWORD);

    // A test run finds the sword two containers deep, but takes nothing out and sends nothing.
    EXPECT_TRUE(player->removeItem(sword, true));
    EXPECT_EQ(bag->size(), 2u);
    EXPECT_FALSE(player->removeItem(elsewhere.get(), false));
    EXPECT_TRUE(player->calls.empty());

    EXPECT_DOUBLE_EQ(player->getInventoryWeight(), 18.0 + 8.0 + 35.0);
    EXPECT_TRUE(player->removeItem(sword, false));
    EXPECT_EQ(bag->getItemIndex(sword), NOT_IN_CONTAINER);
    EXPECT_DOUBLE_EQ(player->getInventoryWeight(), 18.0 + 8.0);
    // The container is told the index the sword had before it was taken out, which is 1 because
    // the axe lies in front of it.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"stats", "remove 1 from 1987"}));
    // As with clearing a slot, a removed item belongs to the caller.
    sword->release();

    EXPECT_TRUE(player->removeItem(club, false));
    EXPECT_EQ(player->getInventoryItem(SLOT_RIGHT), nullptr);
    club->release();
}

TEST_F(PlayerInventory, GiveItemPrefersTheSlotsTheItemIsWornIn)
{
    const PlayerPtr player = makePlayer();
    const Container* bag = holdContainer(*player, SLOT_BACKPACK, BAG);
    player->giveItem(HELMET, 0);
    player->giveItem(HELMET, 0);      // head taken: the first free hand
    player->giveItem(HASTE_BOOTS, 0);
    // giveItem is less strict than addItem here: a two-handed weapon goes into the left hand
    // although the right one is taken, where addItem would pass on to the ammunition slot.
    player->giveItem(TWO_HANDED_SWORD, 0);  // the right hand holds a helmet: the left
    player->giveItem(SWORD, 0);       // the left holds a two-handed sword: ammunition
    player->giveItem(CLUB, 0);        // into the bag
    EXPECT_EQ(slots(*player), (std::vector<std::string>{"1:2457", "3:1987", "5:2457", "6:2377", "8:2195", "10:2376"}));
    ASSERT_EQ(bag->size(), 1u);
    EXPECT_EQ(bag->getItem(0)->getId(), CLUB);
    // 92 + 8 + 70 + 35 = 205; the boots and the club add nothing. No updateInventoryWeight is
    // needed, because giveItem keeps the stored weight current.
    EXPECT_DOUBLE_EQ(player->getInventoryWeight(), 46.0 * 2 + 8.0 + 70.0 + 35.0);
    EXPECT_EQ(player->calls.back(), "add 2382 to 1987");
}

TEST_F(PlayerInventory, GiveItemPutsWhatFindsNoRoomOntoThePlayersTileMergingCoins)
{
    const Position here(200, 200, 7);
    Tile& tile = groundTile(here);
    Item* pile = Item::create(GOLD, 80);
    ASSERT_TRUE(tile.addThing(pile));
    const PlayerPtr player = makePlayer();
    player->pos = here;
    // Ten swords leave neither a free slot nor a container to search, so the tile is the only
    // place left.
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) hold(*player, slot, SWORD);

    player->giveItem(GOLD, 50);
    // 80 + 50 = 130: the pile already there grows to the full 100, and the remaining 30 become a
    // new stack on top, at index 0. The old stack is changed in place, so the pile pointer stays
    // good.
    EXPECT_EQ(pile->getCountOrSubtype(), 100);
    ASSERT_EQ(tile.getDownItems().size(), 2u);
    EXPECT_EQ(tile.getDownItems()[0]->getId(), GOLD);
    EXPECT_EQ(tile.getDownItems()[0]->getCountOrSubtype(), 30);
    player->giveItem(CLUB, 0);
    ASSERT_EQ(tile.getDownItems().size(), 3u);
    EXPECT_EQ(tile.getDownItems()[0]->getId(), CLUB);
    EXPECT_EQ(tile.getDownItems()[0]->pos, here);

    player->pos = Position(200, 201, 7);  // no tile: the item goes nowhere and is released
    player->giveItem(CLUB, 0);
    // The loop runs over a copy, because removeThing changes the tile's own list. The tile
    // outlives the test, so what lies on it has to be cleared away here.
    for (Item* item : std::vector<Item*>(tile.getDownItems())) {
        tile.removeThing(item);
        item->release();
    }
}

TEST_F(PlayerInventory, WeaponsInHandDecideTheFightTypeAndTheMissile)
{
    struct Case {
        const char* what;
        uint16_t right, left, ammo;
        int32_t fightType;
        uint16_t missile;  // 0: none
        uint8_t shot;
    };
    // A bow or crossbow counts only with its own kind of ammunition; without it the player fights
    // hand to hand. The missile is then the ammunition, while a spear or a wand is its own. A
    // sword in the right hand does not hide a bow in the left, but a wand there wins over the bow.
    const Case cases[] = {
        {"nothing", 0, 0, 0, FIGHT_MELEE, 0, 0},
        {"sword", SWORD, 0, 0, FIGHT_MELEE, 0, 0},
        {"bow and arrows", BOW, 0, ARROW, FIGHT_DISTANCE, ARROW, 3},
        {"bow alone", BOW, 0, 0, FIGHT_MELEE, 0, 0},
        {"crossbow and arrows", CROSSBOW, 0, ARROW, FIGHT_MELEE, 0, 0},
        {"crossbow and bolts", 0, CROSSBOW, BOLT, FIGHT_DISTANCE, BOLT, 4},
        {"spear", SPEAR, 0, 0, FIGHT_DISTANCE, SPEAR, 1},
        {"wand", WAND, 0, 0, FIGHT_MAGIC, WAND, 5},
        {"sword, then bow", SWORD, BOW, ARROW, FIGHT_DISTANCE, ARROW, 3},
        {"wand, then bow", WAND, BOW, ARROW, FIGHT_MAGIC, WAND, 5},
    };
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        if (c.right) hold(*player, SLOT_RIGHT, c.right, 1);
        if (c.left) hold(*player, SLOT_LEFT, c.left, 1);
        if (c.ammo) hold(*player, SLOT_AMMO, c.ammo, 10);
        EXPECT_EQ(player->getFightType(), c.fightType) << c.what;
        const Item* missile = player->getDistItem();
        EXPECT_EQ(missile ? missile->getId() : 0, c.missile) << c.what;
        EXPECT_EQ(player->getDistanceEffect(), c.shot) << c.what;
    }
}

TEST_F(PlayerInventory, WeaponDamageReachesTheWeaponsMaximumAndNoFurther)
{
    struct Case {
        const char* what;
        uint16_t right, ammo, ring;
        uint8_t fightMode;
        // The fractional maximum is rounded up: the sword's 19 + 23.8 = 42.8 gives 43, and the
        // wand's 25 * 1.25 = 31.25 gives 32.
        int32_t highest;     // the ceiling of the maximum
        int32_t missesFrom;  // per 1000 draws, 0 for a weapon that always hits
        int32_t missesTo;
    };
    // Skills at level 10; attacks: sword 14, club 10, two-handed sword 30, axe 12, arrow 25, spear 25.
    const Case cases[] = {
        {"fist, offensive", 0, 0, 0, 1, 45, 0, 0},       // 10 * 4 + 5
        {"fist, defensive", 0, 0, 0, 3, 25, 0, 0},       // 10 * 2 + 5
        {"fist with ring, balanced", 0, 0, FIST_RING, 2, 53, 0, 0},  // 16 * 3 + 5
        {"sword", SWORD, 0, 0, 1, 43, 0, 0},             // 19 + 23.8
        {"club", CLUB, 0, 0, 1, 49, 0, 0},               // 15 + 34
        {"axe", AXE, 0, 0, 1, 64, 0, 0},                 // 13 + 50.4
        {"wand", WAND, 0, 0, 1, 32, 0, 0},               // (8 * 2 + 3 * 3) * 1.25
        {"bow and arrows", BOW, ARROW, 0, 1, 64, 60, 140},  // 22.2 + 41.5, hits 90 in 100
        {"spear", SPEAR, 0, 0, 1, 64, 430, 570},         // hits 50 in 100
    };
    // A fixed seed makes the draws repeatable, so that exact maxima can be expected. The cases
    // share one sequence: adding, removing or moving a case changes the draws of those after it.
    seedRandom(4242);
    for (const Case& c : cases) {
        const PlayerPtr player = makePlayer();
        for (PlayerSkill& skill : player->skills) skill.level = 10;
        // The wand's damage comes from these two values, not from a weapon skill: (8 * 2 + 3 * 3)
        // * 1.25.
        player->level = 8;
        player->magLevel = 3;
        player->setFightMode(c.fightMode);
        if (c.right) hold(*player, SLOT_RIGHT, c.right, 1);
        if (c.ammo) hold(*player, SLOT_AMMO, c.ammo, 10);
        if (c.ring) hold(*player, SLOT_RING, c.ring);
        int32_t highest = 0, lowestHit = 1000, misses = 0;
        for (int i = 0; i < 3000; ++i) {
            const int32_t damage = player->getWeaponDamage();
            // A hit does at least 1, so a zero can be counted as a miss. It is left out of the
            // lowest hit, which would otherwise be 0 for the bow and the spear.
            if (damage == 0) {
                ++misses;
                continue;
            }
            highest = std::max(highest, damage);
            lowestHit = std::min(lowestHit, damage);
        }
        EXPECT_EQ(highest, c.highest) << c.what;
        EXPECT_EQ(lowestHit, 1) << c.what;
        // The bounds are per 1000 and there are 3000 draws, hence the factor 3: for the bow 180 to
        // 420 misses, around the expected 300. For weapons that always hit, both bounds are 0, so
        // a single miss fails.
        EXPECT_GE(misses, c.missesFrom * 3) << c.what;
        EXPECT_LE(misses, c.missesTo * 3) << c.what;
    }
}

TEST_F(PlayerInventory, ArmourCountsTheWornSlotsOnly)
{
    const PlayerPtr player = makePlayer();
    hold(*player, SLOT_HEAD, HELMET);          // 6
    hold(*player, SLOT_ARMOR, PLATE_ARMOR);    // 10
    hold(*player, SLOT_LEGS, PLATE_LEGS);      // 7
    hold(*player, SLOT_NECKLACE, ARMOR);       // 4, whatever it is
    // The same piece of armour in the hands, the backpack slot and the ammunition slot must add
    // nothing; counting just one of them would give 31 and not 27.
    hold(*player, SLOT_RIGHT, ARMOR);
    hold(*player, SLOT_LEFT, ARMOR);
    hold(*player, SLOT_BACKPACK, ARMOR);
    hold(*player, SLOT_AMMO, ARMOR);
    EXPECT_EQ(player->getArmor(), 27);
}

TEST_F(PlayerInventory, DefenceAddsTheHandsAndTheShieldingSkill)
{
    seedRandom(99);
    const PlayerPtr bare = makePlayer();
    // With neither shield nor skill only the smallest random part is left.
    bare->skills[SKILL_SHIELD].level = 0;
    for (int i = 0; i < 200; ++i) {
        const int32_t defence = bare->getDefense();
        EXPECT_TRUE(defence == 0 || defence == 1) << defence;
    }

    // Shield 14 + shielding 10 + 0..10: 24 to 34, doubled when defensive.
    struct Case {
        uint8_t fightMode;
        int32_t highest;
    };
    for (const Case c : {Case{1, 34}, Case{3, 68}}) {
        const PlayerPtr player = makePlayer();
        player->skills[SKILL_SHIELD].level = 10;
        player->setFightMode(c.fightMode);
        hold(*player, SLOT_LEFT, SHIELD);
        int32_t highest = 0, lowest = 1000;
        for (int i = 0; i < 5000; ++i) {
            // Highest and lowest come from separate draws, so each case takes 10000 of them.
            highest = std::max(highest, player->getDefense());
            lowest = std::min(lowest, player->getDefense());
        }
        EXPECT_LE(highest, c.highest);
        // The top value is rare, so it is enough to come near it: 34 * 9 / 10 is 30 in whole
        // numbers, so at least 31 must turn up, and at least 62 in the defensive case.
        EXPECT_GT(highest, c.highest * 9 / 10);
        EXPECT_GE(lowest, 1);
    }
}

TEST_F(PlayerInventory, DistanceAttackUsesUpOnePieceOfAStackableMissile)
{
    const PlayerPtr player = makePlayer();
    hold(*player, SLOT_LEFT, BOW, 1);
    Item* arrows = hold(*player, SLOT_AMMO, ARROW, 2);
    player->removeDistItem();
    EXPECT_EQ(arrows->getCountOrSubtype(), 1);
    EXPECT_EQ(player->calls, (std::vector<std::string>{"stats", "inventory 10"}));
    // The last arrow empties the slot, so the arrows pointer is not used after this.
    player->removeDistItem();
    EXPECT_EQ(player->getInventoryItem(SLOT_AMMO), nullptr);
    player->removeDistItem();  // nothing left to shoot
    // Two shots with two calls each; the third try finds no missile and sends nothing.
    EXPECT_EQ(player->calls.size(), 4u);

    const PlayerPtr thrower = makePlayer();
    Item* stars = hold(*thrower, SLOT_RIGHT, THROWING_STAR, 3);
    Item* spear = hold(*thrower, SLOT_LEFT, SPEAR);
    // Both hands hold something to throw, and the right one is used first.
    thrower->removeDistItem();
    EXPECT_EQ(stars->getCountOrSubtype(), 2);
    thrower->clearInventorySlot(SLOT_RIGHT, true);
    stars->release();
    thrower->removeDistItem();  // a spear does not stack: it stays
    EXPECT_EQ(thrower->getInventoryItem(SLOT_LEFT), spear);
}

TEST_F(PlayerInventory, SpecialWeaponsAreToldByTheirIds)
{
    const PlayerPtr player = makePlayer();
    EXPECT_FALSE(player->hasSpear());
    EXPECT_EQ(player->getWandId(), 0);
    hold(*player, SLOT_LEFT, SPEAR);
    EXPECT_TRUE(player->hasSpear());
    hold(*player, SLOT_RIGHT, ROD);  // not among the wands the attack tick knows
    EXPECT_EQ(player->getWandId(), 0);
    // This replaces the spear. The rod in the right hand does not end the search, so the wand in
    // the left is still found.
    hold(*player, SLOT_LEFT, WAND);
    EXPECT_EQ(player->getWandId(), WAND);
    hold(*player, SLOT_RIGHT, BOW, 1);
    // Neither the bow alone nor the bow with plain arrows is enough; both the weapon and the burst
    // arrows are checked.
    EXPECT_FALSE(player->hasBowAndBurstArrows());
    hold(*player, SLOT_AMMO, ARROW, 5);
    EXPECT_FALSE(player->hasBowAndBurstArrows());
    hold(*player, SLOT_AMMO, BURST_ARROW, 5);
    EXPECT_TRUE(player->hasBowAndBurstArrows());
}

TEST_F(PlayerInventory, ContainerWindowsAreKeptByIndexInTheOrderOpened)
{
    const PlayerPtr player = makePlayer();
    ItemPtr first = makeItem(BAG), second = makeItem(BACKPACK), third = makeItem(BAG), fourth = makeItem(BAG);
    Container* a = dynamic_cast<Container*>(first.get());
    Container* b = dynamic_cast<Container*>(second.get());
    Container* c = dynamic_cast<Container*>(third.get());
    Container* d = dynamic_cast<Container*>(fourth.get());
    player->addContainer(3, a);
    player->addContainer(0, b);
    // Windows run from 0 to 15. The call is ignored, so c first appears in the list with the next
    // line.
    player->addContainer(16, c);  // beyond the last window
    player->addContainer(3, c);   // replaces in place
    player->addContainer(15, d);  // the last window
    std::vector<std::pair<uint8_t, Container*>> open(player->getContainersBegin(), player->getContainersEnd());
    // The order is that of opening, not of the index, and window 3 keeps its first place although
    // its container was replaced.
    EXPECT_EQ(open, (std::vector<std::pair<uint8_t, Container*>>{{3, c}, {0, b}, {15, d}}));
    EXPECT_EQ(player->getContainer(15), d);
    EXPECT_EQ(player->getContainer(3), c);
    EXPECT_EQ(player->getContainer(5), nullptr);
    EXPECT_EQ(player->getContainerID(b), 0);
    // The replaced container no longer has a window, and that is told by a special value because 0
    // is a valid index.
    EXPECT_EQ(player->getContainerID(a), NO_CONTAINER_WINDOW);
    player->closeContainer(3);
    // Closing a window that is not open changes nothing.
    player->closeContainer(9);
    EXPECT_EQ(player->getContainer(3), nullptr);
    EXPECT_EQ(player->getContainerID(b), 0);
}

TEST_F(PlayerInventory, PlayerHoldsAContainerWhoseOutermostContainerLiesInASlot)
{
    const PlayerPtr player = makePlayer();
    Container* backpack = holdContainer(*player, SLOT_BACKPACK, BACKPACK);
    Container* bag = dynamic_cast<Container*>(put(backpack, BAG));
    Container* inner = dynamic_cast<Container*>(put(bag, BAG));
    ItemPtr loose = makeItem(BAG);
    EXPECT_TRUE(player->isHoldingContainer(backpack));
    // The answer comes from going outward, from the inner bag to the bag to the backpack, and then
    // looking for the outermost one in the slots. The loose bag is its own outermost container and
    // lies in no slot.
    EXPECT_TRUE(player->isHoldingContainer(inner));
    EXPECT_FALSE(player->isHoldingContainer(dynamic_cast<Container*>(loose.get())));
}

TEST_F(PlayerInventory, DepotsAreKeptByIdOncePerId)
{
    const PlayerPtr player = makePlayer();
    // A bare pointer, since the player takes over the reference when it accepts the depot. The
    // second chest is refused and stays with its ItemPtr.
    Container* first = dynamic_cast<Container*>(Item::create(DEPOT_CHEST));
    ItemPtr second = makeItem(DEPOT_CHEST);
    EXPECT_TRUE(player->addDepot(first, 4));
    EXPECT_EQ(first->getDepotId(), 4u);
    EXPECT_EQ(first->pos.x, OFF_MAP_X);
    EXPECT_FALSE(player->addDepot(dynamic_cast<Container*>(second.get()), 4));
    EXPECT_EQ(player->getDepot(4), first);
    EXPECT_EQ(player->getDepot(5), nullptr);
}

TEST_F(PlayerInventory, TradeStateIsAcceptedOrCleared)
{
    const PlayerPtr player = makePlayer();
    ItemPtr offer = makeItem(SWORD);
    player->trade.partner = 77;
    player->trade.item = offer.get();
    player->trade.state = TRADE_OFFERED;
    player->setAcceptTrade(true);
    EXPECT_TRUE(player->hasAcceptedTrade());
    EXPECT_EQ(player->getTradeItem(), offer.get());
    // Taking back the acceptance ends the whole trade: partner, item and state are all reset. The
    // offered sword itself is untouched and still belongs to the test.
    player->setAcceptTrade(false);
    EXPECT_FALSE(player->hasAcceptedTrade());
    EXPECT_EQ(player->getTradeItem(), nullptr);
    EXPECT_EQ(player->trade.partner, 0u);
    EXPECT_EQ(player->trade.state, TRADE_NONE);
}

TEST_F(PlayerInventory, DeadPlayerLeavesItemsByItsSkullItsAmuletAndTheSettings)
{
    struct Case {
        const char* what;
        const char* config;
        int32_t skull;
        bool amulet;
        std::vector<std::string> kept;
        size_t inCorpse;
    };
    // Carried: a sword, a backpack and an amulet of loss or a helmet in the necklace slot.
    const Case cases[] = {
        {"red skull loses all", "", 4, true, {}, 3},
        {"the amulet is used up instead", "", 0, true, {"3:1988", "5:2376"}, 0},
        {"containers always, items never", "diepercent = {7, 7, 7, 0, 100}", 3, false, {"2:2457", "5:2376"}, 1},
        {"items always, containers never", "diepercent = {7, 7, 7, 100, 0}", 0, false, {"3:1988"}, 2},
    };
    for (const Case& c : cases) {
        // Each case needs its own settings in place before dropLoot reads them; SetUp restores the
        // defaults for the next test.
        loadTestConfig(c.config);
        const PlayerPtr player = makePlayer();
        player->skull = c.skull;
        hold(*player, SLOT_RIGHT, SWORD);
        hold(*player, SLOT_BACKPACK, BACKPACK);
        hold(*player, SLOT_NECKLACE, c.amulet ? AMULET_OF_LOSS : HELMET);
        ItemPtr corpse = makeItem(CRATE);
        player->dropLoot(dynamic_cast<Container*>(corpse.get()));
        EXPECT_EQ(slots(*player), c.kept) << c.what;
        EXPECT_EQ(dynamic_cast<Container*>(corpse.get())->size(), c.inCorpse) << c.what;
        if (gameWorld) gameWorld->flushSendBuffers();
    }
}

TEST_F(PlayerInventory, CorpseWithoutRoomLeavesTheRestWithThePlayer)
{
    const PlayerPtr player = makePlayer();
    // The red skull makes every item drop, so only the room in the corpse limits the loss: of
    // eight swords five fit, and three stay in their slots and are not destroyed.
    player->skull = 4;
    for (int32_t slot = SLOT_FIRST; slot <= 8; ++slot) hold(*player, slot, SWORD);
    ItemPtr corpse = makeItem(BODY);  // 5 places
    player->dropLoot(dynamic_cast<Container*>(corpse.get()));
    EXPECT_EQ(dynamic_cast<Container*>(corpse.get())->size(), 5u);
    EXPECT_EQ(slots(*player).size(), 3u);
}

TEST_F(PlayerInventory, CorpseTypeFollowsTheSex)
{
    const PlayerPtr player = makePlayer();
    EXPECT_EQ(player->getLookCorpse(), 3065);
    player->sex = 1;
    EXPECT_EQ(player->getLookCorpse(), 3058);
    // The value 2 gives the same corpse as 1; only 0, which the new player has here, gives the
    // other.
    player->sex = 2;
    EXPECT_EQ(player->getLookCorpse(), 3058);
}
