// An item that holds other items (bags, backpacks, chests, corpses, depot lockers): a list with
// the newest item at the front, a link to the enclosing container, and walks over the contents
// at any depth. The container holds one reference to each item in its list. Items know no
// container of their own; for the few filed for decay, the holder is kept in a look-up aside.
#pragma once

#include <cstdint>
#include <vector>

#include "world/Item.h"

constexpr uint8_t NOT_IN_CONTAINER = 255;  // index of an item a container does not hold

class Container : public Item {
public:
    explicit Container(uint16_t typeId);
    ~Container() override;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Takes over the caller's reference. Refused when full, and for this container itself or
    // one that encloses it, which would hold itself.
    bool addItem(Item* item);
    // Hands the reference back to the caller; false when the item is not in the list.
    bool removeItem(Item* item);
    // Brings the item at the from index to the front; the to index is not used.
    void moveItem(uint8_t fromIndex, uint8_t toIndex);
    // Puts the replacement in the item's place, taking over the replacement's reference and
    // handing the item's back; false when the item is not in the list or the replacement would
    // hold this container.
    bool replaceItem(Item* item, Item* replacement);

    // The container that holds the item, for an item filed for decay when it went in or since
    // (holdDecaying); null for any other. Any thread.
    static Container* holderOfDecaying(const Item* item);
    // Notes this container as the holder of an item in its list that was filed for decay there.
    void holdDecaying(const Item* item);
    using Item::getItem;  // the container itself, as a thing
    Item* getItem(int32_t index) const;
    uint8_t getItemIndex(const Item* item) const;  // NOT_IN_CONTAINER when not held

    // Walks over the contents breadth first, nested containers included.
    uint32_t countNestedItems() const;
    bool containsItem(const Item* item) const;
    double getWeight() const override;  // own type weight and everything inside

    Container* getParent() const { return parent; }
    void setParent(Container* container) { parent = container; }
    Container* getOutermostContainer();

    uint16_t size() const { return uint16_t(items.size()); }
    uint16_t capacity() const { return maxItems; }
    uint32_t getDepotId() const { return depotId; }
    void setDepotId(uint32_t id) { depotId = id; }

    // A vector: a container holds a few dozen items at most, and an empty one costs nothing more.
    using ItemList = std::vector<Item*>;
    ItemList::const_iterator itemsBegin() const { return items.begin(); }
    ItemList::const_iterator itemsEnd() const { return items.end(); }

private:
    // Calls the visit with every item inside, breadth first, until it answers false.
    template <typename Visit>
    void forEachNested(Visit&& visit) const;

    Container* parent = nullptr;  // the enclosing container
    uint16_t maxItems;            // from the type at construction; kept through decay
    ItemList items;               // front first
    uint32_t depotId = 0;         // 0 for an ordinary container
};
