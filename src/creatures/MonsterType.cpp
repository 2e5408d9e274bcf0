// Monster types: the keyword tables of the monster files, and rolling a type's loot.
#include "creatures/MonsterType.h"

#include <algorithm>

#include "creatures/Creature.h"
#include "foundation/Tools.h"
#include "world/Container.h"
#include "world/Item.h"

namespace {

// Keyword tables turn the words of a monster file into numbers, and the rest rolls loot from the
// entries a type holds. Rolling is recursive: each entry yields an item or nothing, and a
// container is filled from its own children before it is put into its parent. An item that finds
// no place is released on the spot, so no reference is left behind.
struct Keyword {
    const char* word;
    int32_t value;
};

constexpr Keyword IMMUNITY_KEYWORDS[] = {
    {"energy", DAMAGE_ENERGY},     {"burst", DAMAGE_BURST},       {"fire", DAMAGE_FIRE},
    {"physical", DAMAGE_PHYSICAL}, {"poison", DAMAGE_POISON},     {"paralyze", DAMAGE_PARALYZE},
    {"drunk", DAMAGE_DRUNK},       {"invisible", DAMAGE_INVISIBLE},
};

// The projectile effect numbers the client knows.
constexpr Keyword SHOT_KEYWORDS[] = {
    {"bolt", 1},       {"arrow", 2},     {"throwingstar", 7}, {"throwingknife", 8}, {"smallstone", 9},
    {"largerock", 11}, {"snowball", 12}, {"powerbolt", 13},   {"poisonfield", 14},
};

// An exact, case-sensitive match in table order. A miss gives 0, so 0 cannot serve as the value of
// a real keyword.
template <size_t N>
int32_t lookUp(const Keyword (&table)[N], const std::string& word)
{
    for (const Keyword& entry : table)
        if (word == entry.word) return entry.value;
    return 0;
}

// Each entry rolled (a container's contents too) and put into the container.
void rollEntries(const MonsterType& type, const std::vector<LootEntry>& entries, Container* into)
{
    for (const LootEntry& entry : entries) {
        Item* item = type.createLootItem(entry);
        if (!item) continue;
        if (Container* container = dynamic_cast<Container*>(item)) {
            type.createLootContainer(container, entry);
            // Tested after the filling, since only then is it known whether any child dropped.
            if (container->size() == 0) {
                item->release();
                continue;
            }
        }
        if (!into->addItem(item)) item->release();
    }
}

}  // namespace

uint32_t lootRoll()
{
    // Two separate statements fix the order of the draws. The shift by 16 leaves the highest bit
    // clear, so the sum of both parts fits 32 bits.
    const uint32_t high = uint32_t(rand15());
    const uint32_t low = uint32_t(rand15());
    return ((high << 16) | low) % LOOT_CHANCE_RANGE;
}

uint32_t immunityOfKeyword(const std::string& keyword)
{
    return uint32_t(lookUp(IMMUNITY_KEYWORDS, keyword));
}

int32_t shotKindOfKeyword(const std::string& keyword)
{
    return lookUp(SHOT_KEYWORDS, keyword);
}

void MonsterType::createLoot(Container* corpse) const
{
    rollEntries(*this, loot, corpse);
}

Item* MonsterType::createLootItem(const LootEntry& entry) const
{
    // One roll decides both the drop and the count. With chance 50000, chancemax 10000 and
    // countmax 5, a roll of 60000 gives nothing, 7000 gives all 5, and 23456 gives 23456 % 5 + 1 =
    // 2.
    const uint32_t roll = lootRoll();
    if (roll >= entry.chance) return nullptr;
    if (!itemTypeRegistry.getType(entry.itemId).stackable) return Item::create(entry.itemId, 0);
    // A countmax of 0 counts as 1: the modulo below must not divide by it.
    const uint32_t most = std::max<uint32_t>(entry.countmax, 1);
    const uint32_t count = roll < entry.chancemax ? most : roll % most + 1;
    return Item::create(entry.itemId, uint16_t(count));
}

void MonsterType::createLootContainer(Container* container, const LootEntry& entry) const
{
    rollEntries(*this, entry.children, container);
}

