// The registry of items by unique id.
#include "world/UniqueItems.h"

#include <map>

#include "foundation/Console.h"
#include "world/Item.h"

namespace {

// Never destroyed, so an item released during process exit can still leave it safely.
std::map<uint32_t, Item*>& itemsByUniqueId()
{
    static auto* map = new std::map<uint32_t, Item*>;
    return *map;
}

}  // namespace

void UniqueItems::registerItem(Item* item)
{
    if (!item || item->getUniqueId() == 0) return;
    const bool added = itemsByUniqueId().try_emplace(item->getUniqueId(), item).second;
    if (!added) consoleOut.line("Duplicate uniqueId ", item->getUniqueId());
}

void UniqueItems::unregisterItem(const Item* item)
{
    const auto found = itemsByUniqueId().find(item->getUniqueId());
    if (found != itemsByUniqueId().end() && found->second == item) itemsByUniqueId().erase(found);
}

Item* UniqueItems::findItem(uint32_t uniqueId)
{
    const auto found = itemsByUniqueId().find(uniqueId);
    return found != itemsByUniqueId().end() ? found->second : nullptr;
}
