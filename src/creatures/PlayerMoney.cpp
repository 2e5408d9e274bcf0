// Players: money and items of one type, in two families. Item scripts and talk commands count
// and take over the whole inventory breadth first; the NPC trade counts and pays slot by slot,
// walking into each container as it comes. No index over the contents is kept: every question
// walks the inventory again.
#include <algorithm>
#include <array>
#include <map>
#include <queue>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "game/Game.h"
#include "creatures/Protocol.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

struct Coin {
    uint16_t id;
    uint32_t value;  // of one piece
};
// From the largest to the smallest: change is handed out in this order.
constexpr Coin COINS_DOWN[] = {{ITEM_COINS_CRYSTAL, 10000}, {ITEM_COINS_PLATINUM, 100}, {ITEM_COINS_GOLD, 1}};
constexpr uint32_t MAX_CRYSTAL_PAID_BACK = 100;

// Pieces of each coin that make up the amount, largest first, as change and pay-back give them.
std::array<uint32_t, 3> coinsFor(uint32_t amount)
{
    return {amount / 10000, amount % 10000 / 100, amount % 100};
}

// The value of one piece of a coin stack, 0 for anything else (and for an empty stack).
int64_t pieceValue(const Item* item)
{
    const int32_t count = item->getCountOrSubtype();
    return count > 0 ? item->getMoneyValue() / count : 0;
}

int64_t countOf(const Item* item, bool stackable)
{
    return stackable ? item->getCountOrSubtype() : 1;
}

// Of a coin stack of the pieces given, what pays the amount due: all of it when that is not too
// much, else as many pieces as fit into the amount, at least one.
int64_t piecesToPay(int64_t pieces, int64_t value, int64_t due)
{
    return pieces * value > due ? std::max<int64_t>(1, due / value) : pieces;
}

// Whether removing items of the type takes this one: an item of the type, but not a container
// of the type that holds items, which is searched as any container is (taking it would take
// everything in it).
bool takenForType(const Item* item, uint16_t typeId)
{
    if (item->getId() != typeId) return false;
    const Container* container = dynamic_cast<const Container*>(item);
    return !container || container->size() == 0;
}

}  // namespace

template <typename Visit>
void Player::forEachCarried(Visit&& visit) const
{
    std::queue<Container*> pending;
    for (int32_t slot = 0; slot <= SLOT_LAST; ++slot) {
        if (!items[slot]) continue;
        visit(items[slot], nullptr, slot);
        if (Container* container = dynamic_cast<Container*>(items[slot])) pending.push(container);
    }
    while (!pending.empty()) {
        Container* container = pending.front();
        pending.pop();
        for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) {
            visit(*it, container, -1);
            if (Container* inner = dynamic_cast<Container*>(*it)) pending.push(inner);
        }
    }
}

void Player::takeFromContainer(Container* container, uint8_t index, Item* item)
{
    sendRemoveContainerItem(container, index);
    container->removeItem(item);
}

void Player::takeOfType(Container* container, int32_t index, Item* item, int64_t& due)
{
    const bool stackable = item->isStackable();
    if (stackable && item->getCountOrSubtype() > due) {
        item->setCountOrSubtype(uint8_t(item->getCountOrSubtype() - due));
        sendUpdateContainerItem(container, item, uint8_t(index));
        due = 0;
        return;
    }
    due -= countOf(item, stackable);
    takeFromContainer(container, uint8_t(index), item);  // the items behind move up
    letGo(item);
}

uint32_t Player::getMoney() const
{
    uint64_t total = 0;
    forEachCarried([&total](const Item* item, const Container*, int32_t) { total += uint32_t(item->getMoneyValue()); });
    return uint32_t(total);
}

bool Player::canTakeNewItems(int32_t count) const
{
    const Tile* tile = gameWorld ? gameWorld->tileAt(pos) : nullptr;
    return tile && tile->countThings() + count <= MAX_THINGS_ON_TILE;
}

bool Player::canTakeChange(uint32_t change) const
{
    int32_t kinds = 0;
    for (const uint32_t pieces : coinsFor(change)) kinds += pieces > 0 ? 1 : 0;
    return canTakeNewItems(kinds);
}

bool Player::removeMoney(uint32_t amount)
{
    if (getMoney() < amount) return false;
    struct CoinStack {
        Item* stack;
        Container* holder;  // null for a slot
        int32_t slot;
    };
    // By stack value; stacks of equal value in the order found.
    std::multimap<uint32_t, CoinStack> stacks;
    forEachCarried([&stacks](Item* item, Container* holder, int32_t slot) {
        if (item->getMoneyValue() > 0) stacks.emplace(uint32_t(item->getMoneyValue()), CoinStack{item, holder, slot});
    });

    // Only the last stack taken can be worth more than what is still due; its change must be
    // sure to reach the player before any coin goes.
    uint32_t due = amount;
    for (const auto& entry : stacks) {
        if (due == 0) break;
        if (due < entry.first) {
            if (!canTakeChange(entry.first - due)) return false;
            break;
        }
        due -= entry.first;
    }

    due = amount;
    for (const auto& [value, coins] : stacks) {
        if (due == 0) break;
        if (coins.holder) {
            takeFromContainer(coins.holder, coins.holder->getItemIndex(coins.stack), coins.stack);
        } else {
            clearInventorySlot(coins.slot, false);
        }
        if (due < value) {
            giveChange(coins.stack, due);
            due = 0;
        } else {
            due -= value;
        }
        letGo(coins.stack);
    }
    updateInventoryWeight();
    return due == 0;
}

bool Player::giveChange(Item* stack, uint32_t paid)
{
    const int64_t value = stack->getMoneyValue();
    if (paid >= value) return false;
    const std::array<uint32_t, 3> pieces = coinsFor(uint32_t(value - paid));
    for (size_t kind = 0; kind < pieces.size(); ++kind) {
        if (pieces[kind] == 0) continue;
        Item* coins = Item::create(COINS_DOWN[kind].id, uint16_t(pieces[kind]));
        if (addItem(coins, false)) continue;
        if (!gameWorld || !gameWorld->placeThing(nullptr, pos, coins)) coins->release();
    }
    return true;
}

bool Player::hasMoney(uint32_t amount) const
{
    uint64_t total = 0;
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
        if (!items[slot]) continue;
        if (const Container* container = dynamic_cast<const Container*>(items[slot])) {
            total += countMoneyIn(container, 0);
        } else {
            total += uint32_t(items[slot]->getMoneyValue());
        }
    }
    return total >= amount;
}

uint32_t Player::countMoneyIn(const Container* container, uint32_t total) const
{
    for (int32_t index = int32_t(container->size()) - 1; index >= 0; --index) {
        const Item* item = container->getItem(index);
        if (const Container* inner = dynamic_cast<const Container*>(item)) {
            total = countMoneyIn(inner, total);
        } else {
            total += uint32_t(item->getMoneyValue());
        }
    }
    return total;
}

bool Player::payMoney(uint32_t amount)
{
    // Nothing goes unless all of it can: a part payment, or change lost for want of room, would
    // take money for nothing.
    if (!hasMoney(amount) || !canTakeNewItems(MAX_CHANGE_KINDS)) return false;
    int64_t due = amount;
    while (due > 0) {
        const int64_t before = due;
        for (int32_t slot = 0; slot <= SLOT_LAST && due > 0; ++slot) {
            Item* item = items[slot];
            if (!item) continue;
            if (Container* container = dynamic_cast<Container*>(item)) {
                due = payMoneyFrom(container, due);
                continue;
            }
            const int64_t value = pieceValue(item);
            if (value == 0) continue;
            const int64_t pieces = item->getCountOrSubtype();
            const int64_t taken = piecesToPay(pieces, value, due);
            if (taken < pieces) {
                item->setCountOrSubtype(uint8_t(pieces - taken));
            } else {
                clearInventorySlot(slot, true);
                letGo(item);
            }
            due -= taken * value;
            if (due < 0) {
                payBack(uint32_t(-due));
                due = 0;
            }
            sendInventory(uint8_t(slot));
        }
        // A pass that found nothing to pay with would be repeated for ever.
        if (due == before) break;
    }
    updateInventoryWeight();
    return due <= 0;
}

int64_t Player::payMoneyFrom(Container* container, int64_t due)
{
    for (int32_t index = 0; index < container->size() && due > 0;) {
        Item* item = container->getItem(index);
        if (Container* inner = dynamic_cast<Container*>(item)) {
            due = payMoneyFrom(inner, due);
            ++index;
            continue;
        }
        const int64_t value = pieceValue(item);
        if (value == 0) {
            ++index;
            continue;
        }
        const int64_t pieces = item->getCountOrSubtype();
        const int64_t taken = piecesToPay(pieces, value, due);
        if (taken < pieces) {
            item->setCountOrSubtype(uint8_t(pieces - taken));
            sendUpdateContainerItem(container, item, uint8_t(index));
            ++index;
        } else {
            takeFromContainer(container, uint8_t(index), item);  // the items behind move up
            letGo(item);
        }
        due -= taken * value;
        if (due < 0) {
            payBack(uint32_t(-due));
            due = 0;
        }
    }
    return due;
}

bool Player::canPayBack(uint32_t amount) const
{
    return coinsFor(amount)[0] <= MAX_CRYSTAL_PAID_BACK && canTakeChange(amount);
}

void Player::payBack(uint32_t amount)
{
    const std::array<uint32_t, 3> pieces = coinsFor(amount);
    if (pieces[0] > MAX_CRYSTAL_PAID_BACK) {
        consoleOut.line("Player: payBack: too much money to pay back!");
        return;
    }
    for (size_t kind = 0; kind < pieces.size(); ++kind) {
        if (pieces[kind] != 0) giveItem(COINS_DOWN[kind].id, uint16_t(pieces[kind]));
    }
}

uint32_t Player::countItemsOfType(uint16_t typeId) const
{
    uint64_t count = 0;
    forEachCarried([&count, typeId](const Item* item, const Container*, int32_t) {
        if (item->getId() == typeId) count += uint64_t(countOf(item, item->isStackable()));
    });
    return uint32_t(count);
}

bool Player::removeItemOfType(uint16_t typeId, uint32_t count)
{
    // What can be taken is counted first, so that false changes nothing and true took them all.
    uint64_t takeable = 0;
    forEachCarried([&takeable, typeId](const Item* item, const Container*, int32_t) {
        if (takenForType(item, typeId)) takeable += uint64_t(countOf(item, item->isStackable()));
    });
    if (takeable < count) return false;
    int64_t due = count;
    std::queue<Container*> pending;
    for (int32_t slot = 0; slot <= SLOT_LAST && due > 0; ++slot) {
        Item* item = items[slot];
        if (!item) continue;
        if (!takenForType(item, typeId)) {
            if (Container* container = dynamic_cast<Container*>(item)) pending.push(container);
            continue;
        }
        const bool stackable = item->isStackable();
        if (stackable && item->getCountOrSubtype() > due) {
            item->setCountOrSubtype(uint8_t(item->getCountOrSubtype() - due));
            sendInventory(uint8_t(slot));
            due = 0;
        } else {
            due -= countOf(item, stackable);
            letGo(item);
            clearInventorySlot(slot, false);
        }
    }
    while (!pending.empty() && due > 0) {
        Container* container = pending.front();
        pending.pop();
        for (int32_t index = 0; index < container->size() && due > 0;) {
            Item* item = container->getItem(index);
            if (!takenForType(item, typeId)) {
                if (Container* inner = dynamic_cast<Container*>(item)) pending.push(inner);
                ++index;
                continue;
            }
            takeOfType(container, index, item, due);
        }
    }
    updateInventoryWeight();
    return due <= 0;
}

bool Player::hasItems(uint16_t typeId, int32_t count) const
{
    int64_t due = count;
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
        if (due <= 0) return true;
        const Item* item = items[slot];
        if (!item) continue;
        if (item->getId() == typeId) {
            due -= countOf(item, item->isStackable());
        } else if (const Container* container = dynamic_cast<const Container*>(item)) {
            due = countItemsIn(container, typeId, int32_t(due));
        }
    }
    return due <= 0;
}

int32_t Player::countItemsIn(const Container* container, uint16_t typeId, int32_t count) const
{
    int64_t due = count;
    for (int32_t index = int32_t(container->size()) - 1; index >= 0; --index) {
        const Item* item = container->getItem(index);
        if (item->getId() == typeId) {
            due -= countOf(item, item->isStackable());
        } else if (const Container* inner = dynamic_cast<const Container*>(item)) {
            due = countItemsIn(inner, typeId, int32_t(due));
        }
    }
    return int32_t(due);
}

bool Player::removeItemsOfType(uint16_t typeId, int32_t count)
{
    int64_t due = count;
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST && due > 0; ++slot) {
        Item* item = items[slot];
        if (!item) continue;
        if (item->getId() == typeId) {
            const bool stackable = item->isStackable();
            if (stackable && item->getCountOrSubtype() > due) {
                item->setCountOrSubtype(uint8_t(item->getCountOrSubtype() - due));
                due = 0;
            } else {
                due -= countOf(item, stackable);
                clearInventorySlot(slot, true);
                letGo(item);
            }
            sendInventory(uint8_t(slot));
        } else if (Container* container = dynamic_cast<Container*>(item)) {
            due = removeItemsOfTypeFrom(container, typeId, int32_t(due));
        }
    }
    updateInventoryWeight();
    return due <= 0;
}

int32_t Player::removeItemsOfTypeFrom(Container* container, uint16_t typeId, int32_t count)
{
    int64_t due = count;
    for (int32_t index = 0; index < container->size() && due > 0;) {
        Item* item = container->getItem(index);
        if (item->getId() != typeId) {
            if (Container* inner = dynamic_cast<Container*>(item)) due = removeItemsOfTypeFrom(inner, typeId, int32_t(due));
            ++index;
            continue;
        }
        takeOfType(container, index, item, due);
    }
    return int32_t(due);
}
