// Containers: the item list with its references, and the breadth-first walks over nested
// contents that counting, searching and weighing share.
#include "world/Container.h"

#include <algorithm>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <vector>

namespace {

// The items that the containers being destroyed on this thread still have to release. The
// outermost destructor releases them one after the other; a container that goes with them hands
// its own items over instead of releasing them itself, so no depth of nesting deepens the stack.
thread_local std::vector<Item*>* itemsToRelease = nullptr;

// The holders of items filed for decay. Containers come and go on any thread (a player's are
// made and let go by its connection), so the look-up has a lock of its own.
struct DecayingHolders {
    std::mutex lock;
    std::unordered_map<const Item*, Container*> holders;
};

DecayingHolders& decayingHolders()
{
    static DecayingHolders registry;
    return registry;
}

void noteHolder(const Item* item, Container* holder)
{
    DecayingHolders& registry = decayingHolders();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.holders[item] = holder;
}

void forgetHolder(const Item* item, const Container* holder)
{
    DecayingHolders& registry = decayingHolders();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto found = registry.holders.find(item);
    if (found != registry.holders.end() && found->second == holder) registry.holders.erase(found);
}

// Every item of the list that the container is noted as the holder of.
void forgetHolders(const std::vector<Item*>& list, const Container* holder)
{
    if (list.empty()) return;
    DecayingHolders& registry = decayingHolders();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (registry.holders.empty()) return;
    for (const Item* item : list) {
        const auto found = registry.holders.find(item);
        if (found != registry.holders.end() && found->second == holder) registry.holders.erase(found);
    }
}

}  // namespace

Container::Container(uint16_t typeId) : Item(typeId), maxItems(itemTypeRegistry.getType(typeId).maxItems) {}

Container::~Container()
{
    forgetHolders(items, this);
    for (Item* item : items) {
        if (Container* container = dynamic_cast<Container*>(item)) container->setParent(nullptr);
    }
    if (itemsToRelease) {
        itemsToRelease->insert(itemsToRelease->end(), items.begin(), items.end());
        return;
    }
    std::vector<Item*> pending(items.begin(), items.end());
    itemsToRelease = &pending;
    for (size_t i = 0; i < pending.size(); ++i) pending[i]->release();  // may add to the list
    itemsToRelease = nullptr;
}

bool Container::addItem(Item* item)
{
    if (!item || items.size() >= maxItems) return false;
    for (const Container* enclosing = this; enclosing; enclosing = enclosing->parent) {
        if (enclosing == item) return false;
    }
    item->pos.x = OFF_MAP_X;
    if (Container* container = dynamic_cast<Container*>(item)) container->setParent(this);
    items.insert(items.begin(), item);
    if (item->isDecaying()) noteHolder(item, this);
    return true;
}

bool Container::removeItem(Item* item)
{
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end()) return false;
    if (Container* container = dynamic_cast<Container*>(item)) container->setParent(nullptr);
    items.erase(found);
    forgetHolder(item, this);
    return true;
}

bool Container::replaceItem(Item* item, Item* replacement)
{
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end() || !replacement) return false;
    for (const Container* enclosing = this; enclosing; enclosing = enclosing->parent) {
        if (enclosing == replacement) return false;
    }
    if (Container* container = dynamic_cast<Container*>(item)) container->setParent(nullptr);
    forgetHolder(item, this);
    replacement->pos.x = OFF_MAP_X;
    if (Container* container = dynamic_cast<Container*>(replacement)) container->setParent(this);
    *found = replacement;
    if (replacement->isDecaying()) noteHolder(replacement, this);
    return true;
}

Container* Container::holderOfDecaying(const Item* item)
{
    DecayingHolders& registry = decayingHolders();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto found = registry.holders.find(item);
    return found != registry.holders.end() ? found->second : nullptr;
}

void Container::holdDecaying(const Item* item)
{
    if (getItemIndex(item) != NOT_IN_CONTAINER) noteHolder(item, this);
}

void Container::moveItem(uint8_t fromIndex, uint8_t /*toIndex*/)
{
    if (fromIndex >= items.size()) return;
    Item* item = items[fromIndex];
    items.erase(items.begin() + fromIndex);
    items.insert(items.begin(), item);
}

Item* Container::getItem(int32_t index) const
{
    if (index < 0 || size_t(index) >= items.size()) return nullptr;
    return items[size_t(index)];
}

uint8_t Container::getItemIndex(const Item* item) const
{
    // Only indexes below 255 can be told; 255 itself means not held.
    const size_t limit = std::min<size_t>(items.size(), NOT_IN_CONTAINER);
    for (size_t i = 0; i < limit; ++i) {
        if (items[i] == item) return uint8_t(i);
    }
    return NOT_IN_CONTAINER;
}

template <typename Visit>
void Container::forEachNested(Visit&& visit) const
{
    std::queue<const Container*> pending;
    pending.push(this);
    while (!pending.empty()) {
        const Container* container = pending.front();
        pending.pop();
        for (const Item* item : container->items) {
            const Container* inner = dynamic_cast<const Container*>(item);
            if (!visit(item, inner)) return;
            if (inner) pending.push(inner);
        }
    }
}

uint32_t Container::countNestedItems() const
{
    uint32_t count = 0;
    forEachNested([&count](const Item*, const Container*) {
        ++count;
        return true;
    });
    return count;
}

bool Container::containsItem(const Item* sought) const
{
    bool found = false;
    forEachNested([&](const Item* item, const Container*) {
        found = item == sought;
        return !found;
    });
    return found;
}

double Container::getWeight() const
{
    double weight = type().weight;
    forEachNested([&weight](const Item* item, const Container* inner) {
        // A nested container counts its own type here; its contents come when it is walked.
        weight += inner ? itemTypeRegistry.getType(inner->getId()).weight : item->getWeight();
        return true;
    });
    return weight;
}

Container* Container::getOutermostContainer()
{
    Container* outermost = this;
    while (outermost->parent) outermost = outermost->parent;
    return outermost;
}
