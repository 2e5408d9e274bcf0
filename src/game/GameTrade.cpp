// Trade between two players: the offer and its answer, looking into an offer, the accepts and
// the exchange, closing, and the closing of a trade whose item something else touches. Every
// offered item stands in the game's list of offered items with one reference, so that no item
// is offered twice and a move or use of it can end its trade. The exchange is whole or nothing.
#include <deque>

#include "creatures/Player.h"
#include "game/Game.h"
#include "world/Container.h"
#include "world/Item.h"

namespace {

const std::string NOT_POSSIBLE = "Sorry, not possible.";
const std::string EXCHANGE_FAILED = "Sorry not possible.";  // the exchange's own text, no comma
constexpr uint32_t MAX_TRADED_ITEMS = 1000;                  // an offered container and all it holds

// Where a player carries an item: a slot, or a container (none when it is in a slot).
struct CarriedPlace {
    int32_t slot = 0;
    Container* container = nullptr;
    bool found = false;
};

bool findIn(Container* container, const Item* item, CarriedPlace& place)
{
    for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) {
        if (*it == item) {
            place.container = container;
            place.found = true;
            return true;
        }
        if (auto* inner = dynamic_cast<Container*>(*it); inner && findIn(inner, item, place)) return true;
    }
    return false;
}

CarriedPlace carriedPlaceOf(const Player* player, const Item* item)
{
    CarriedPlace place;
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
        Item* held = player->getInventoryItem(slot);
        if (held == item) {
            place.slot = slot;
            place.found = true;
            return place;
        }
        if (auto* container = dynamic_cast<Container*>(held); container && findIn(container, item, place)) return place;
    }
    return place;
}

// Puts an item back where it was carried; the place is free, as the item was taken from it.
void putBack(Player* player, Item* item, const CarriedPlace& place)
{
    if (!place.container) {
        player->setInventoryItem(item, place.slot, false);
        return;
    }
    place.container->addItem(item);
    player->updateInventoryWeight();
    player->sendStats();
    player->sendAddContainerItem(place.container, item);
}

// Takes the item out of what the player carries; the caller gets the reference.
void takeFrom(Player* player, Item* item)
{
    player->removeItem(item, false);
    player->onThingRemove(item);
}

// The four tests of an exchange, made while the trade still stands (an offered container takes
// nothing): each could take the other's item, each still carries its own.
bool canExchange(Player* player, Item* own, Player* partner, Item* other)
{
    return own && other && player->addItem(other, true) && partner->addItem(own, true) &&
           player->removeItem(own, true) && partner->removeItem(other, true);
}

// The exchange once the tests passed. Each addition is checked: when one fails after all,
// everything goes back where it was carried and the exchange answers false.
bool exchange(Player* player, Item* own, Player* partner, Item* other)
{
    const CarriedPlace ownPlace = carriedPlaceOf(player, own);
    const CarriedPlace otherPlace = carriedPlaceOf(partner, other);
    takeFrom(player, own);
    takeFrom(partner, other);
    if (player->addItem(other, false)) {
        if (partner->addItem(own, false)) return true;
        takeFrom(player, other);
    }
    putBack(player, own, ownPlace);
    putBack(partner, other, otherPlace);
    return false;
}

// True when the two items are one, or one of them holds the other.
bool overlaps(const Item* offered, const Item* item)
{
    if (offered == item) return true;
    if (const auto* container = dynamic_cast<const Container*>(item); container && container->containsItem(offered))
        return true;
    const auto* offeredContainer = dynamic_cast<const Container*>(offered);
    return offeredContainer && offeredContainer->containsItem(item);
}

// The index-th thing inside the container, counted from 1: a container's items front to back
// before those of the containers met among them, in the order they were met.
const Item* nestedItemAt(const Container* offered, uint32_t index)
{
    std::deque<const Container*> pending{offered};
    uint32_t counted = 0;
    while (!pending.empty()) {
        const Container* container = pending.front();
        pending.pop_front();
        for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) {
            if (++counted == index) return *it;
            if (const auto* inner = dynamic_cast<const Container*>(*it)) pending.push_back(inner);
        }
    }
    return nullptr;
}

}  // namespace

void Game::playerRequestTrade(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId,
                              uint32_t partnerId)
{
    ScopedLock lock(gameLock, "Game::playerRequestTrade()");
    if (player->removed) return;
    Player* partner = findPlayer(partnerId);
    if (!partner || partner == player) {
        player->sendTextMessage(TEXTMSG_EVENT, NOT_POSSIBLE);
        return;
    }
    const TradeOffer& own = player->trade;
    if (own.state != TRADE_NONE && !(own.state == TRADE_OFFERED_TO && own.partner == partnerId)) {
        player->sendCancel("You are already trading.");
        return;
    }
    if (partner->trade.state != TRADE_NONE && partner->trade.partner != player->getID()) {
        player->sendCancel("This player is already trading.");
        return;
    }
    Thing* thing = thingAt(pos, stackPos, player);
    Item* item = thing ? thing->getItem() : nullptr;
    if (!item || item->getId() != itemId || !item->isPickupable() || !player->removeItem(item, true)) {
        player->sendCancel(NOT_POSSIBLE);
        return;
    }
    for (const auto& entry : tradingItems) {
        if (overlaps(entry.first, item)) {
            player->sendTextMessage(TEXTMSG_EVENT, "This item is already beeing traded.");
            return;
        }
    }
    if (const auto* container = dynamic_cast<const Container*>(item);
        container && container->countNestedItems() + 1 > MAX_TRADED_ITEMS) {
        player->sendTextMessage(TEXTMSG_EVENT, "You can not trade more than 1000 items.");
        return;
    }

    player->trade = TradeOffer{partnerId, TRADE_OFFERED, item};
    tradingItems[item] = OfferedItem{ThingRef<Item>(item), player->getID()};
    player->sendTradeItemRequest(player, item, true);
    if (partner->trade.state != TRADE_NONE) {
        // The answer to the partner's offer: both see what the other offers.
        if (partner->trade.item) player->sendTradeItemRequest(partner, partner->trade.item, false);
        partner->sendTradeItemRequest(player, item, false);
        return;
    }
    partner->sendTextMessage(TEXTMSG_EVENT, player->getName() + " wants to trade with you.");
    partner->trade.state = TRADE_OFFERED_TO;
    partner->trade.partner = player->getID();
}

void Game::playerAcceptTrade(Player* player)
{
    ScopedLock lock(gameLock, "Game::playerAcceptTrade()");
    if (player->removed) return;
    player->setAcceptTrade(true);
    Player* partner = findPlayer(player->trade.partner);
    if (!partner || !partner->hasAcceptedTrade()) return;

    player->sendCloseTrade();
    partner->sendCloseTrade();
    Item* own = player->trade.item;
    Item* other = partner->trade.item;
    const bool possible = canExchange(player, own, partner, other);
    // The trade ends before any item moves: taking an offered item from its owner would
    // otherwise end the trade under the exchange. The list's references go at the flush, so
    // both items stay valid throughout.
    forgetTradeItem(own);
    forgetTradeItem(other);
    player->setAcceptTrade(false);
    partner->setAcceptTrade(false);
    if (!possible || !exchange(player, own, partner, other)) {
        player->sendTextMessage(TEXTMSG_STATUS, EXCHANGE_FAILED);
        partner->sendTextMessage(TEXTMSG_STATUS, EXCHANGE_FAILED);
    }
}

void Game::playerLookInTrade(Player* player, bool partnersOffer, uint8_t index)
{
    ScopedLock lock(gameLock, "Game::playerLookInTrade()");
    if (player->removed) return;
    Player* partner = findPlayer(player->trade.partner);
    if (!partner) return;
    const Item* item = (partnersOffer ? partner : player)->trade.item;
    if (!item) return;
    if (index > 0) {
        const auto* container = dynamic_cast<const Container*>(item);
        if (!container || container->countNestedItems() < index) return;
        item = nestedItemAt(container, index);
        if (!item) return;
    }
    player->sendTextMessage(TEXTMSG_EVENT, "You see " + item->getDescription(true));
}

void Game::playerCloseTrade(Player* player)
{
    ScopedLock lock(gameLock, "Game::playerCloseTrade()");
    Player* partner = findPlayer(player->trade.partner);
    endTrade(player);
    if (partner) endTrade(partner);
}

void Game::cancelTradeOfItem(Item* item, bool alsoInside)
{
    if (!item) return;
    const auto* container = dynamic_cast<const Container*>(item);
    for (const auto& [offered, entry] : tradingItems) {
        const auto* offeredContainer = dynamic_cast<const Container*>(offered);
        const bool tied = offered == item || (alsoInside && container && container->containsItem(offered)) ||
                          (offeredContainer && offeredContainer->containsItem(item));
        if (!tied) continue;
        // Closing changes the list: the walk ends here.
        if (Player* owner = findPlayer(entry.owner)) playerCloseTrade(owner);
        return;
    }
}

void Game::endTrade(Player* player)
{
    forgetTradeItem(player->trade.item);
    player->setAcceptTrade(false);
    player->sendTextMessage(TEXTMSG_STATUS, "Trade cancelled.");
    player->sendCloseTrade();
}

void Game::forgetTradeItem(Item* item)
{
    const auto entry = tradingItems.find(item);
    if (entry == tradingItems.end()) return;
    Item* held = entry->second.item.detach();
    tradingItems.erase(entry);
    FreeThing(held);
}
