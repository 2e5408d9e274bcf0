// Registry of items by unique id.
#include "scripting/ActionScript.h"

#include <iostream>
#include <map>

#include "world/Item.h"

namespace {

// Never destroyed, so an item released during process exit can still leave it safely.
std::map<uint32_t, ScriptedThing>& uniqueIdMap()
{
    static auto* map = new std::map<uint32_t, ScriptedThing>;
    return *map;
}

}  // namespace

void ActionScript::registerUniqueItem(Thing* thing)
{
    Item* item = dynamic_cast<Item*>(thing);
    if (!item || item->getUniqueId() == 0) return;
    const bool added = uniqueIdMap().try_emplace(item->getUniqueId(), ScriptedThing{item, 0, {}}).second;
    if (!added) std::cout << "Duplicate uniqueId " << item->getUniqueId() << std::endl;
}

void ActionScript::unregisterUniqueItem(const Item* item)
{
    const auto found = uniqueIdMap().find(item->getUniqueId());
    if (found != uniqueIdMap().end() && found->second.thing == item) uniqueIdMap().erase(found);
}

Item* ActionScript::findUniqueItem(uint32_t uniqueId)
{
    const auto found = uniqueIdMap().find(uniqueId);
    return found != uniqueIdMap().end() ? static_cast<Item*>(found->second.thing) : nullptr;
}
