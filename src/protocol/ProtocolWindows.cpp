// The client's windows: container windows with their item changes and closing, the two halves of
// a trade, the text window of an item with the item kept for the client's edit, the house-list
// window, private channels and the VIP entries.
#include <algorithm>
#include <deque>

#include "creatures/Player.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"
#include "protocol/ProtocolMessages.h"
#include "world/Container.h"

namespace {

constexpr uint8_t HOUSE_WINDOW_HEAD[] = {0x01, 0x4E, 0xC5};
constexpr size_t MAX_LISTED_ITEMS = 255;  // the item counts are one byte

// The items a trade offer shows: the item, and for a container everything inside it, breadth
// first, at most as many as the count byte can tell.
std::vector<const Item*> tradeItemList(const Item* offered)
{
    // The offered item always comes first and counts toward the limit, so a container with 300
    // items lists itself and its first 254.
    std::vector<const Item*> list{offered};
    // Containers found but not yet opened wait here in order. A bag holding a smaller bag with a
    // coin in it, then a sword, gives bag, smaller bag, sword, coin.
    std::deque<const Container*> pending;
    if (const Container* container = dynamic_cast<const Container*>(offered)) pending.push_back(container);
    while (!pending.empty() && list.size() < MAX_LISTED_ITEMS) {
        const Container* container = pending.front();
        pending.pop_front();
        // The limit is tested again here because a single container can fill the list partway
        // through.
        for (auto it = container->itemsBegin(); it != container->itemsEnd() && list.size() < MAX_LISTED_ITEMS; ++it) {
            list.push_back(*it);
            if (const Container* inner = dynamic_cast<const Container*>(*it)) pending.push_back(inner);
        }
    }
    return list;
}

}  // namespace

void Protocol76::addContainerItem(NetworkMessage& msg, uint8_t windowIndex, const Item* item)
{
    msg.addByte(MSG_CONTAINER_ADD);
    msg.addByte(windowIndex);
    msg.addItem(item);
}

// For callers that have only an item id and count rather than an item object; the message type and
// window byte are the same as in the overload above.
void Protocol76::addContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint16_t itemId, uint8_t count)
{
    msg.addByte(MSG_CONTAINER_ADD);
    msg.addByte(windowIndex);
    msg.addItem(itemId, count);
}

void Protocol76::addUpdateContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint8_t slot, const Item* item)
{
    msg.addByte(MSG_CONTAINER_UPDATE);
    msg.addByte(windowIndex);
    msg.addByte(slot);
    msg.addItem(item);
}

void Protocol76::addRemoveContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint8_t slot)
{
    msg.addByte(MSG_CONTAINER_REMOVE);
    msg.addByte(windowIndex);
    msg.addByte(slot);
}

// The container is translated to the window the player has it in. Without such a window nothing is
// sent, so callers may report changes to containers this player hasn't opened.
void Protocol76::sendAddContainerItem(const Container* container, const Item* item)
{
    const uint8_t windowIndex = player->getContainerID(container);
    if (windowIndex == NO_CONTAINER_WINDOW) return;
    NetworkMessage msg;
    addContainerItem(msg, windowIndex, item);
    queueOutput(msg);
}

void Protocol76::sendRemoveContainerItem(const Container* container, uint8_t slot)
{
    const uint8_t windowIndex = player->getContainerID(container);
    if (windowIndex == NO_CONTAINER_WINDOW) return;
    NetworkMessage msg;
    addRemoveContainerItem(msg, windowIndex, slot);
    queueOutput(msg);
}

void Protocol76::sendUpdateContainerItem(const Container* container, uint8_t slot, const Item* item)
{
    const uint8_t windowIndex = player->getContainerID(container);
    if (windowIndex == NO_CONTAINER_WINDOW) return;
    NetworkMessage msg;
    addUpdateContainerItem(msg, windowIndex, slot, item);
    queueOutput(msg);
}

// Sends the whole content of a window, both for opening it and for refreshing it. A null container
// is ignored.
void Protocol76::sendContainer(uint8_t windowIndex, Container* container)
{
    if (!container) return;
    // Registering the window with the player is what lets later item changes find its index
    // through getContainerID.
    player->addContainer(windowIndex, container);
    NetworkMessage msg;
    msg.addByte(MSG_OPEN_CONTAINER);
    msg.addByte(windowIndex);
    msg.addClientItemId(container);
    msg.addString(container->getName());
    // Clamped before the cast: a capacity of 300 is sent as 255, where the cast alone would give
    // 44.
    msg.addByte(uint8_t(std::min<size_t>(container->capacity(), MAX_LISTED_ITEMS)));
    // Tells the client whether this container lies inside another one.
    msg.addByte(container->getParent() ? 1 : 0);
    // A container of more items than the count can tell (a depot) shows its front ones.
    const size_t shown = std::min<size_t>(container->size(), MAX_LISTED_ITEMS);
    msg.addByte(uint8_t(shown));
    for (size_t index = 0; index < shown; ++index) msg.addItem(container->getItem(int32_t(index)));
    queueOutput(msg);
}

void Protocol76::sendCloseContainer(uint8_t windowIndex)
{
    NetworkMessage msg;
    msg.addByte(MSG_CLOSE_CONTAINER);
    msg.addByte(windowIndex);
    queueOutput(msg);
}

// Returns the indexes in a list of its own, so refreshContainerWindows isn't walking the player's
// windows while sendContainer registers them again.
std::vector<uint8_t> Protocol76::windowsShowing(const Container* container) const
{
    std::vector<uint8_t> windows;
    for (auto window = player->getContainersBegin(); window != player->getContainersEnd(); ++window)
        if (window->second == container) windows.push_back(window->first);
    return windows;
}

void Protocol76::refreshContainerWindows(const Container* container)
{
    for (uint8_t windowIndex : windowsShowing(container)) sendContainer(windowIndex, player->getContainer(windowIndex));
}

// Closes each window that shows the container or anything nested in it. The close messages are
// appended to the caller's message and not queued here, so the caller has to send it.
void Protocol76::closeContainerWindows(const Container* container, NetworkMessage& msg)
{
    // Indexes are gathered first because closeContainer may change the collection the loop is
    // walking.
    std::vector<uint8_t> closing;
    for (auto window = player->getContainersBegin(); window != player->getContainersEnd(); ++window) {
        // Climbs from the shown container through its parents. If a backpack goes, the window of a
        // bag inside it closes too, while the window of a chest that held the backpack stays open.
        for (const Container* shown = window->second; shown; shown = shown->getParent()) {
            if (shown == container) {
                closing.push_back(window->first);
                break;
            }
        }
    }
    for (uint8_t windowIndex : closing) {
        player->closeContainer(windowIndex);
        msg.addByte(MSG_CLOSE_CONTAINER);
        msg.addByte(windowIndex);
    }
}

void Protocol76::sendTradeItemRequest(const Player* offering, const Item* item, bool ownOffer)
{
    const std::vector<const Item*> items = tradeItemList(item);
    NetworkMessage msg;
    msg.addByte(ownOffer ? MSG_OWN_TRADE : MSG_PARTNER_TRADE);
    msg.addString(offering->getName());
    // tradeItemList returns at most 255 items, so the cast loses nothing and the count matches the
    // items that follow.
    msg.addByte(uint8_t(items.size()));
    for (const Item* listed : items) msg.addItem(listed);
    queueOutput(msg);
}

void Protocol76::sendCloseTrade()
{
    NetworkMessage msg;
    msg.addByte(MSG_CLOSE_TRADE);
    queueOutput(msg);
}

void Protocol76::sendTextWindow(Item* item, uint16_t maxLength, bool canWrite)
{
    // Releases the item of an earlier window first, so after a read-only window no item is left
    // kept for an edit.
    keptTextItem.reset();
    std::string text = item->getText().c_str();  // a text ends at its first NUL on the wire
    // Cut before any length is written, so the length sent for a read-only text matches the string
    // after it.
    if (text.size() > size_t(NetworkMessage::MAX_ADDED_STRING)) text.resize(NetworkMessage::MAX_ADDED_STRING);
    NetworkMessage msg;
    msg.addByte(MSG_TEXT_WINDOW);
    // Raised before use, so two windows in a row carry different numbers.
    msg.addU32(uint32_t(++textWindowCounter));
    msg.addClientItemId(item);
    // A writable window sends the longest text allowed and keeps a reference to the item for the
    // client's answer. A read-only one sends the text's own length, 12 for a text of 12
    // characters.
    if (canWrite) {
        msg.addU16(maxLength);
        keptTextItem = ThingRef<Item>(item);
    } else {
        msg.addU16(uint16_t(text.size()));
    }
    msg.addString(text);
    msg.addString("unknown");
    queueOutput(msg);
}

void Protocol76::sendHouseWindow(const std::string& text)
{
    // Ends the text at its first NUL and at the longest string a message takes, so the separate
    // length field below agrees with what is sent.
    const std::string shown = std::string(text.c_str()).substr(0, size_t(NetworkMessage::MAX_ADDED_STRING));
    NetworkMessage msg;
    msg.addByte(MSG_HOUSE_WINDOW);
    for (uint8_t byte : HOUSE_WINDOW_HEAD) msg.addByte(byte);
    msg.addU16(uint16_t(shown.size()));
    msg.addString(shown);
    sendNetworkMessage(msg);
}

void Protocol76::sendOpenPriv(const std::string& name)
{
    NetworkMessage msg;
    msg.addByte(MSG_OPEN_PRIVATE);
    msg.addString(name);
    queueOutput(msg);
}

// Names the entry by id alone, so it has meaning only for an entry the client already received
// through addVipEntry.
void Protocol76::sendVIPLogIn(uint32_t entryId)
{
    NetworkMessage msg;
    msg.addByte(MSG_VIP_LOGIN);
    msg.addU32(entryId);
    queueOutput(msg);
}

void Protocol76::sendVIPLogOut(uint32_t entryId)
{
    NetworkMessage msg;
    msg.addByte(MSG_VIP_LOGOUT);
    msg.addU32(entryId);
    queueOutput(msg);
}

// The caller chooses the status byte: for a name that isn't online, sendVIP passes VIP_OFFLINE and
// parseAddVip passes VIP_NAME_OFFLINE.
void Protocol76::addVipEntry(NetworkMessage& msg, uint32_t entryId, const std::string& name, uint8_t status)
{
    msg.addByte(MSG_VIP_ENTRY);
    msg.addU32(entryId);
    msg.addString(name);
    msg.addByte(status);
}

void Protocol76::sendVIP(uint32_t entryId, const std::string& name, bool online)
{
    NetworkMessage msg;
    addVipEntry(msg, entryId, name, online ? VIP_ONLINE : VIP_OFFLINE);
    queueOutput(msg);
}
