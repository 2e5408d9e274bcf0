// The client connection behind a player, as the world sees it: the player calls these to have
// what happens reach its client. It lives beside the player, so the creatures never look up at
// the client protocol, which implements it in protocol/; the player owns its connection object
// and deletes it with itself.
#pragma once

#include <cstdint>
#include <string>

class Container;
class Item;
class Player;

// How the client shows a text message.
enum TextMessageClass : uint8_t {
    TEXTMSG_WARNING = 18,
    TEXTMSG_PROGRESS = 19,     // advancements
    TEXTMSG_INFORMATION = 20,
    TEXTMSG_EVENT = 22,
    TEXTMSG_STATUS = 23,       // status lines and refusals
    TEXTMSG_COMMAND = 24,      // replies to talk commands
    TEXTMSG_NOTICE = 25,
};

class Protocol {
public:
    virtual ~Protocol() = default;

    // The player this connection serves; the player's constructor calls it.
    virtual void setPlayer(Player* player) = 0;
    // Sends what is buffered for the client, under the connection's output lock.
    virtual void flushOutputBuffer() = 0;
    // The item left the world: closes the trade and the container windows that show it.
    virtual void onThingRemove(Item* item) = 0;

    // The changes in a window that shows the container, when one does.
    virtual void sendAddContainerItem(const Container* container, const Item* item) = 0;
    virtual void sendRemoveContainerItem(const Container* container, uint8_t index) = 0;
    virtual void sendUpdateContainerItem(const Container* container, const Item* item, uint8_t index) = 0;
    // The seven skills, each level with the ring bonus, and their percents.
    virtual void sendSkills() = 0;
    // The player's stats from its fields as they stand.
    virtual void sendStats() = 0;
    // The item in one inventory slot, or that the slot is empty.
    virtual void sendInventory(uint8_t slot) = 0;
    virtual void sendTextMessage(uint8_t messageClass, const std::string& text) = 0;
};
