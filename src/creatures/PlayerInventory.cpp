// Players: the ten inventory slots with the weight carried, where a new item goes, taking a
// given item out again, the weapons and what they make of an attack or a defence, the container
// windows, the depots, the trade item and what a dead player leaves in its corpse.
#include <algorithm>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "game/WandTypes.h"
#include "creatures/Protocol.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

constexpr int32_t RED_SKULL = 4;               // loses everything at death
constexpr uint16_t ITEM_AMULET_OF_LOSS = 2173;  // in the necklace slot, used up instead of any loss
constexpr uint16_t ITEM_SPEAR = 2389;
constexpr uint16_t ITEM_BOW = 2456;
constexpr uint16_t ITEM_BURST_ARROW = 2546;
constexpr int32_t CORPSE_MALE = 3058;
constexpr int32_t CORPSE_FEMALE = 3065;
// The hands, the backpack and the ammunition slot add nothing to getArmor; a shield counts in
// getDefense instead.
constexpr int32_t ARMOR_SLOTS[] = {SLOT_HEAD, SLOT_NECKLACE, SLOT_ARMOR, SLOT_LEGS, SLOT_FEET, SLOT_RING};
// Where giveItem tries first: every slot but the hands and the ammunition, by the item's mask.
constexpr int32_t WEAR_SLOTS[] = {SLOT_HEAD, SLOT_NECKLACE, SLOT_BACKPACK, SLOT_ARMOR, SLOT_LEGS, SLOT_FEET, SLOT_RING};
constexpr int32_t HIT_CHANCE_AMMUNITION = 90;  // percent
constexpr int32_t HIT_CHANCE_THROWN = 50;

// The slot must be 1 or higher, since the shift is by one less: slot 1 gives bit 1, slot 2 gives
// 2, slot 3 gives 4.
uint16_t slotBit(int32_t slot)
{
    return uint16_t(1u << (slot - 1));
}

// A random 1 up to the ceiling of the maximum.
int32_t rollUpTo(double maximum)
{
    // The random fraction stays below 1, so a maximum of 10.5 gives a product under 10.5, cut to 0
    // through 10, and 1 through 11 after the addition. A maximum of 0 still gives 1.
    return int32_t(rand15() * maximum / double(RAND15_MAX + 1)) + 1;
}

}  // namespace

bool Player::isTwoHanded(const Item* item)
{
    return item && (item->getWearSlots() & SLOTP_TWO_HAND);
}

// Gives up the player's hold on an item. The slots and containers are not touched here, so the
// caller has to take the item out of them itself.
void Player::letGo(Item* item)
{
    item->removed = true;
    if (gameWorld) {
        gameWorld->FreeThing(item);
    } else {
        item->release();
    }
}

Item* Player::getInventoryItem(int32_t slot) const
{
    return slot >= SLOT_FIRST && slot <= SLOT_LAST ? items[slot] : nullptr;
}

// The slot takes over the caller's reference to the item; none is added here. A null item empties
// the slot and releases what was in it, which clearInventorySlot does not do.
bool Player::setInventoryItem(Item* item, int32_t slot, bool quiet)
{
    if (slot < SLOT_FIRST || slot > SLOT_LAST) return false;
    Item* old = items[slot];
    items[slot] = item;
    // Putting the same item into its slot again must not release it, or the slot would keep an
    // item whose reference is gone.
    if (old && old != item) old->release();
    if (item) item->pos.x = OFF_MAP_X;
    // The weight comes before the messages, so that whatever they read of the free capacity
    // already counts the new item.
    updateInventoryWeight();
    if (!quiet) {
        sendStats();
        sendInventory(uint8_t(slot));
    }
    return true;
}

// Empties the slot without releasing the item: the reference passes to the caller, which hands it
// on, as dropLoot does to the corpse, or drops it with letGo.
bool Player::clearInventorySlot(int32_t slot, bool quiet)
{
    if (slot < SLOT_FIRST || slot > SLOT_LAST) return false;
    items[slot] = nullptr;
    updateInventoryWeight();
    if (!quiet) {
        sendStats();
        sendInventory(uint8_t(slot));
    }
    return true;
}

void Player::discardInventoryItem(int32_t slot)
{
    Item* item = getInventoryItem(slot);
    if (!item) return;
    // The slot is emptied first, because the weight is added up again from the slots and must not
    // read an item already let go.
    clearInventorySlot(slot, false);
    letGo(item);
}

// Adds everything up afresh instead of keeping a running sum, so it has to be called after each
// change to a slot, to a container's contents or to a stack's count. From the protected access
// level on, the weight stays 0.
void Player::updateInventoryWeight()
{
    inventoryWeight = 0.0;
    if (access >= serverConfig.settings.accessprotect) return;
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
        if (items[slot]) inventoryWeight += items[slot]->getWeight();
    }
}

double Player::getCapacity() const
{
    return access < serverConfig.settings.accessprotect ? capacity : 0.0;
}

double Player::getFreeCapacity() const
{
    // Never negative: a capacity of 400 with 450 carried gives 0, not -50. Protected access also
    // gives 0, which does not mean full there; addItem checks the access itself before it compares
    // weights.
    return access < serverConfig.settings.accessprotect ? std::max(0.0, capacity - inventoryWeight) : 0.0;
}

// Tries the right hand, the left hand, the ammunition slot and then the containers. The return
// value tells which output was set: slot for FREE_SLOT_INVENTORY, container for
// FREE_SLOT_CONTAINER, neither for FREE_SLOT_NONE. The item's wear mask matters only for being
// two-handed.
int32_t Player::findFreeSlot(Container*& container, int32_t& slot, const Item* item) const
{
    // A two-handed item needs both hands empty; with one of them taken it goes on to the
    // ammunition slot and the containers.
    const bool handsSkipped = isTwoHanded(item) && (items[SLOT_RIGHT] || items[SLOT_LEFT]);
    if (!handsSkipped) {
        // An empty hand is not free while the other one holds a two-handed item.
        if (!items[SLOT_RIGHT] && !isTwoHanded(items[SLOT_LEFT])) {
            slot = SLOT_RIGHT;
            return FREE_SLOT_INVENTORY;
        }
        if (!items[SLOT_LEFT] && !isTwoHanded(items[SLOT_RIGHT])) {
            slot = SLOT_LEFT;
            return FREE_SLOT_INVENTORY;
        }
    }
    if (!items[SLOT_AMMO]) {
        slot = SLOT_AMMO;
        return FREE_SLOT_INVENTORY;
    }
    for (int32_t i = 0; i <= SLOT_LAST; ++i) {
        if (Container* found = findContainerWithSpace(dynamic_cast<Container*>(items[i]))) {
            container = found;
            return FREE_SLOT_CONTAINER;
        }
    }
    return FREE_SLOT_NONE;
}

Container* Player::findContainerWithSpace(Container* container) const
{
    // A container on offer in a trade is passed over with all that lies in it, so its contents do
    // not grow during the trade.
    if (!container || container == trade.item) return nullptr;
    if (container->size() < container->capacity()) return container;
    // A full container is searched only through the first container it holds.
    for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) {
        if (Container* inner = dynamic_cast<Container*>(*it)) return findContainerWithSpace(inner);
    }
    return nullptr;
}

// With testOnly the same checks run but nothing changes. On false the item still belongs to the
// caller, which has to place or release it, as giveChange does.
bool Player::addItem(Item* item, bool testOnly)
{
    if (!item) return false;
    if (access < serverConfig.settings.accessprotect && item->getWeight() > getFreeCapacity()) return false;
    Container* container = nullptr;
    int32_t slot = 0;
    switch (findFreeSlot(container, slot, item)) {
    case FREE_SLOT_INVENTORY:
        if (!testOnly) setInventoryItem(item, slot, false);
        return true;
    case FREE_SLOT_CONTAINER: {
        // Never into the item itself or a container inside it, nor where it already lies.
        if (container->containsItem(item)) return false;
        // Walks outward from the target. If a bag is to go into a pouch that lies inside that bag,
        // the second step meets the bag and refuses, which keeps the containers from forming a
        // loop.
        for (const Container* enclosing = container; enclosing; enclosing = enclosing->getParent()) {
            if (enclosing == item) return false;
        }
        if (testOnly) return true;
        if (!container->addItem(item)) return false;
        // This path does not go through setInventoryItem, so the weight and the stats are brought
        // up to date here.
        updateInventoryWeight();
        sendStats();
        sendAddContainerItem(container, item);
        return true;
    }
    default:
        return false;
    }
}

// Looks for this very item by its address, not for one of its type, and goes through each
// container before the next slot. The item is taken out but not released. With testOnly it answers
// whether the player carries the item.
bool Player::removeItem(Item* item, bool testOnly)
{
    for (int32_t slot = 0; slot <= SLOT_LAST; ++slot) {
        if (!items[slot]) continue;
        if (items[slot] == item) {
            if (!testOnly) clearInventorySlot(slot, false);
            return true;
        }
        Container* container = dynamic_cast<Container*>(items[slot]);
        if (container && removeItemFromContainer(container, item, testOnly)) return true;
    }
    return false;
}

bool Player::removeItemFromContainer(Container* container, Item* item, bool testOnly)
{
    for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) {
        if (*it == item) {
            if (testOnly) return true;
            // The index is read while the item is still inside, because the client is told the
            // position it had.
            const uint8_t index = container->getItemIndex(item);
            container->removeItem(item);
            updateInventoryWeight();
            sendStats();
            sendRemoveContainerItem(container, index);
            // Returning at once also keeps the loop from using an iterator that the removal may
            // have made invalid.
            return true;
        }
        Container* inner = dynamic_cast<Container*>(*it);
        if (inner && removeItemFromContainer(inner, item, testOnly)) return true;
    }
    return false;
}

void Player::giveItem(uint16_t typeId, uint16_t count)
{
    // The result can be ignored, because handOver releases the item itself when it finds no place
    // for it.
    handOver(Item::create(typeId, count));
}

// Takes over the item whatever the result, so the caller must not use it afterwards. Unlike
// addItem it checks no weight: what fits nowhere on the player goes to the tile underfoot. The
// item must not be null.
bool Player::handOver(Item* item)
{
    for (const int32_t slot : WEAR_SLOTS) {
        if (!items[slot] && (item->getWearSlots() & slotBit(slot))) return setInventoryItem(item, slot, false);
    }
    if (!items[SLOT_RIGHT] && !isTwoHanded(items[SLOT_LEFT])) return setInventoryItem(item, SLOT_RIGHT, false);
    if (!items[SLOT_LEFT] && !isTwoHanded(items[SLOT_RIGHT])) return setInventoryItem(item, SLOT_LEFT, false);
    if (!items[SLOT_AMMO]) return setInventoryItem(item, SLOT_AMMO, false);
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
        Container* container = dynamic_cast<Container*>(items[slot]);
        // Only containers lying directly in a slot are tried here, not those inside them.
        if (container && container->size() < container->capacity() && container->addItem(item)) {
            updateInventoryWeight();
            sendAddContainerItem(container, item);
            return true;
        }
    }

    Tile* tile = gameWorld ? gameWorld->tileAt(pos) : nullptr;
    if (!tile) {
        item->release();
        return false;
    }
    Thing* lastThing = tile->getThingAtStackIndex(tile->countThings() - 1);
    Item* last = lastThing ? lastThing->getItem() : nullptr;
    if (item->isStackable() && last && last->getId() == item->getId()) {
        // With a stack limit of 100, 80 on the tile and 50 handed over make 130: the lower stack
        // is filled to 100, the item given is released, and a new one of 30 goes on to be laid on
        // the tile.
        const int32_t total = last->getCountOrSubtype() + item->getCountOrSubtype();
        last->setCountOrSubtype(uint8_t(std::min<int32_t>(total, MAX_STACK_COUNT)));
        gameWorld->sendUpdateThing(this, pos, last, uint8_t(tile->getStackIndexOf(last)));
        item->release();
        if (total <= MAX_STACK_COUNT) return true;
        item = Item::create(last->getId(), uint16_t(total - MAX_STACK_COUNT));
    }
    if (!tile->addThing(item)) {
        item->release();
        return false;
    }
    item->pos = pos;
    gameWorld->sendAddThing(this, pos, item);
    return true;
}

// The right hand is asked first, but other weapon types do not end the search: a wand in the left
// hand counts even beside a sword. A bow without fitting ammunition gives FIGHT_MELEE.
int32_t Player::getFightType() const
{
    for (const int32_t slot : {SLOT_RIGHT, SLOT_LEFT}) {
        const Item* item = items[slot];
        if (!item) continue;
        if (item->getWeaponType() == WEAPON_DIST) return getDistItem() ? FIGHT_DISTANCE : FIGHT_MELEE;
        if (item->getWeaponType() == WEAPON_MAGIC) return FIGHT_MAGIC;
    }
    return FIGHT_MELEE;
}

// Finds what actually flies: the thrown weapon itself, the ammunition for a launcher, or the wand.
// The item stays the player's; the caller gets no reference of its own.
Item* Player::getDistItem() const
{
    for (const int32_t slot : {SLOT_RIGHT, SLOT_LEFT}) {
        Item* item = items[slot];
        if (!item) continue;
        if (item->getWeaponType() == WEAPON_DIST) {
            if (item->getAmmoType() == 0) return item;  // thrown itself
            Item* ammo = items[SLOT_AMMO];
            const bool matches = ammo && ammo->getWeaponType() == WEAPON_AMMO && ammo->getAmmoType() == item->getAmmoType();
            // A launcher without fitting ammunition ends the search here, so the other hand is not
            // tried.
            return matches ? ammo : nullptr;
        }
        if (item->getWeaponType() == WEAPON_MAGIC) return item;
    }
    return nullptr;
}

uint8_t Player::getDistanceEffect() const
{
    const int32_t fightType = getFightType();
    if (fightType != FIGHT_DISTANCE && fightType != FIGHT_MAGIC) return 0;
    const Item* item = getDistItem();
    return item ? uint8_t(item->getShootType()) : 0;
}

void Player::removeDistItem()
{
    Item* item = getDistItem();
    // Wands and other items that do not stack are not used up by an attack.
    if (!item || !item->isStackable()) return;
    // Ammunition on offer leaves the trade before a piece of it goes.
    if (item == trade.item && gameWorld) gameWorld->playerCloseTrade(this);
    for (const int32_t slot : {SLOT_RIGHT, SLOT_LEFT, SLOT_AMMO}) {
        if (items[slot] != item) continue;
        // A stack of 5 becomes 4; the last piece empties the slot and is released.
        if (item->getCountOrSubtype() > 1) {
            item->setCountOrSubtype(uint8_t(item->getCountOrSubtype() - 1));
        } else {
            items[slot] = nullptr;
            item->release();
        }
        updateInventoryWeight();
        sendStats();
        sendInventory(uint8_t(slot));
        return;
    }
}

bool Player::hasSpear() const
{
    const auto holds = [this](int32_t slot) { return items[slot] && items[slot]->getId() == ITEM_SPEAR; };
    return holds(SLOT_LEFT) || holds(SLOT_RIGHT);
}

bool Player::hasBowAndBurstArrows() const
{
    const auto holds = [this](int32_t slot, uint16_t id) { return items[slot] && items[slot]->getId() == id; };
    return (holds(SLOT_LEFT, ITEM_BOW) || holds(SLOT_RIGHT, ITEM_BOW)) && holds(SLOT_AMMO, ITEM_BURST_ARROW);
}

// Goes by the wand table and not by the weapon type, so its answer can differ from that of
// getFightType. Returns 0 when neither hand holds a listed wand.
uint16_t Player::getWandId() const
{
    for (const int32_t slot : {SLOT_RIGHT, SLOT_LEFT}) {
        if (!items[slot]) continue;
        if (findWandType(items[slot]->getId())) return items[slot]->getId();
    }
    return 0;
}

int32_t Player::getWeaponDamage() const
{
    // Enters only the bare-handed formula at the end: a fist value of 10 gives a maximum of 45 in
    // mode 1, 35 in mode 2 and 25 otherwise.
    const double fightFactor = fightMode == 1 ? 2.0 : fightMode == 2 ? 1.5 : 1.0;
    const auto stored = [this](int32_t skill) { return double(skills[size_t(skill)].level); };
    double maximum = 0.0;
    for (const int32_t slot : {SLOT_RIGHT, SLOT_LEFT}) {
        const Item* weapon = items[slot];
        if (!weapon || !weapon->isWeapon()) continue;
        const double attack = weapon->getAttack();
        switch (weapon->getWeaponType()) {
        // A sword skill of 50 and an attack of 20 give 95 + 34 = 129, so the hit is rolled from 1
        // to 129.
        case WEAPON_SWORD: maximum = stored(SKILL_SWORD) * 1.9 + attack * 1.7; break;
        case WEAPON_CLUB: maximum = stored(SKILL_CLUB) * 1.5 + attack * 3.4; break;
        case WEAPON_AXE: maximum = stored(SKILL_AXE) * 1.3 + attack * 4.2; break;
        case WEAPON_MAGIC: maximum = (level * 2 + magLevel * 3) * 1.25; break;
        case WEAPON_DIST: {
            const Item* missile = getDistItem();
            // The maximum stays 0, so the loop goes on to the other hand and, if that gives
            // nothing either, to the fists.
            if (!missile) break;
            maximum = stored(SKILL_DIST) * 2.22 + missile->getAttack() * 1.66;
            const int32_t chance = missile->getWeaponType() == WEAPON_AMMO ? HIT_CHANCE_AMMUNITION : HIT_CHANCE_THROWN;
            // A miss is the only way to a result of 0; every other path rolls at least 1.
            return rand15() % 100 < chance ? rollUpTo(maximum) : 0;
        }
        default: break;
        }
        // The first hand that gives a maximum decides; a second weapon adds nothing.
        if (maximum != 0.0) break;
    }
    if (maximum == 0.0) maximum = getSkill(SKILL_FIST, SKILL_PART_LEVEL) * (fightFactor * 2) + 5;
    return rollUpTo(maximum);
}

int32_t Player::getArmor() const
{
    int32_t armor = 0;
    for (const int32_t slot : ARMOR_SLOTS) {
        if (items[slot]) armor += items[slot]->getArmor();
    }
    return armor;
}

// Both hands add up, and a shield also brings the shielding skill. With shielding 20, a shield of
// 15 and a weapon of 10 give 45, and the random part raises that to between 45 and 65.
int32_t Player::getDefense() const
{
    const int32_t shielding = int32_t(skills[SKILL_SHIELD].level);
    const auto defenceOf = [shielding](const Item* item) {
        return item->getDefense() + (item->getWeaponType() == WEAPON_SHIELD ? shielding : 0);
    };
    int32_t defence = 0;
    if (items[SLOT_LEFT]) defence = defenceOf(items[SLOT_LEFT]);
    if (items[SLOT_RIGHT]) defence += defenceOf(items[SLOT_RIGHT]);
    defence += randomRange(0, shielding);
    // Mode 1 leaves the defence as it is, mode 2 takes one and a half times, cut to a whole number
    // (45 becomes 67), and any other mode doubles it.
    const int32_t scaled = fightMode == 1 ? defence : fightMode == 2 ? int32_t(defence * 1.5) : defence * 2;
    const int32_t r = rand15();
    return randomRange(int32_t(scaled * 0.25), int32_t(r * scaled / double(RAND15_MAX + 1) + 1));
}

// An index already open gets the new container in place of the old one, so each index occurs at
// most once and the lookups can stop at the first match. Indexes above the limit are ignored.
void Player::addContainer(uint8_t windowIndex, Container* container)
{
    if (windowIndex > MAX_CONTAINER_WINDOW) return;
    for (auto& open : openContainers) {
        if (open.first == windowIndex) {
            open.second = container;
            return;
        }
    }
    openContainers.emplace_back(windowIndex, container);
}

void Player::closeContainer(uint8_t windowIndex)
{
    const auto found = std::find_if(openContainers.begin(), openContainers.end(),
                                    [windowIndex](const auto& open) { return open.first == windowIndex; });
    if (found != openContainers.end()) openContainers.erase(found);
}

Container* Player::getContainer(uint8_t windowIndex) const
{
    for (const auto& open : openContainers) {
        if (open.first == windowIndex) return open.second;
    }
    return nullptr;
}

// The same container may be open in several windows; the one that comes first in the list is
// returned.
uint8_t Player::getContainerID(const Container* container) const
{
    for (const auto& open : openContainers) {
        if (open.second == container) return open.first;
    }
    return NO_CONTAINER_WINDOW;
}

// Climbs to the outermost container and looks for that among the slots. A container worn in a slot
// has no parent and is found directly, while one inside a depot or on the ground ends at something
// no slot holds. The container must not be null.
bool Player::isHoldingContainer(const Container* container) const
{
    const Container* outermost = container;
    while (outermost->getParent()) outermost = outermost->getParent();
    return std::find(std::begin(items), std::end(items), outermost) != std::end(items);
}

Container* Player::getDepot(uint32_t depotId) const
{
    const auto found = depots.find(depotId);
    return found != depots.end() ? found->second : nullptr;
}

bool Player::addDepot(Container* depot, uint32_t depotId)
{
    // The first depot under an id stays. On false the one passed in is left unchanged and is not
    // stored.
    if (depots.count(depotId)) return false;
    depot->pos.x = OFF_MAP_X;
    depot->setDepotId(depotId);
    depots[depotId] = depot;
    return true;
}

// Accepting changes only the state and keeps the offer. False does more than withdraw the
// acceptance: the whole offer, its item included, is replaced by a default one.
void Player::setAcceptTrade(bool accept)
{
    if (accept) {
        trade.state = TRADE_ACCEPTED;
        return;
    }
    trade = TradeOffer();
}

bool Player::hasAcceptedTrade() const
{
    return trade.state == TRADE_ACCEPTED;
}

int32_t Player::getLookCorpse() const
{
    return sex != 0 ? CORPSE_MALE : CORPSE_FEMALE;
}

void Player::dropLoot(Container* corpse)
{
    if (!corpse) return;
    // An item the corpse has no room for stays with the player rather than vanish.
    const auto lose = [this, corpse](int32_t slot) {
        // The slot is cleared only after the corpse has taken the item, and without a release,
        // since the item lives on in the corpse.
        if (corpse->addItem(items[slot])) clearInventorySlot(slot, false);
    };
    // Tested before the amulet, so a red skull loses everything even while wearing one, and the
    // amulet goes into the corpse with the rest.
    if (skull == RED_SKULL) {
        for (int32_t slot = 0; slot <= SLOT_LAST; ++slot) {
            if (items[slot]) lose(slot);
        }
        return;
    }
    if (const Item* amulet = items[SLOT_NECKLACE]; amulet && amulet->getId() == ITEM_AMULET_OF_LOSS) {
        discardInventoryItem(SLOT_NECKLACE);
        return;
    }
    for (int32_t slot = 0; slot <= SLOT_LAST; ++slot) {
        if (!items[slot]) continue;
        // A container is rolled for once, as a whole, and takes its contents along; they get no
        // roll of their own.
        const bool container = dynamic_cast<Container*>(items[slot]) != nullptr;
        const int32_t percent = serverConfig.settings.diepercent[container ? DIE_PERCENT_CONTAINERS : DIE_PERCENT_ITEMS];
        // Each slot has its own roll: at 10 percent the rolls 1 to 10 lose the item, at 0 none
        // does, and at 100 all do.
        if (randomRange(1, 100) <= percent) lose(slot);
    }
}
