// The client connection behind a player, as the world sees it: the player calls these to have
// what happens reach its client. It lives beside the player, so the creatures never look up at
// the client protocol, which implements it in protocol/; the player owns its connection object
// and deletes it with itself. The virtual operations keep the order of the connection's table;
// the builders near the end append one message part to a message being built.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/Position.h"
#include "foundation/Socket.h"

class Container;
class Creature;
class Game;
class Item;
class NetworkMessage;
class Player;
class Thing;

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

// The kind of a creature's speech; it decides what the speech message carries besides the text.
enum SpeechClass : uint8_t {
    SPEAK_SAY = 1,
    SPEAK_WHISPER = 2,
    SPEAK_YELL = 3,
    SPEAK_PRIVATE = 4,
    SPEAK_CHANNEL_YELLOW = 5,
    SPEAK_BROADCAST = 9,
    SPEAK_CHANNEL_RED = 10,
    SPEAK_PRIVATE_RED = 11,
    SPEAK_CHANNEL_ORANGE = 14,
    SPEAK_MONSTER_SAY = 16,
    SPEAK_MONSTER_YELL = 17,
};

// What the client shows beside a creature in a party context.
enum PartyShield : uint8_t {
    SHIELD_NONE = 0,
    SHIELD_INVITED_YOU = 1,   // the player that invited the viewer
    SHIELD_YOU_INVITED = 2,   // a player the viewer invited
    SHIELD_MEMBER = 3,        // a fellow member of the viewer's party
    SHIELD_LEADER = 4,        // the leader of the viewer's party
};

class Protocol {
public:
    Protocol() = default;
    // Closes the socket when the connection holds one.
    virtual ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    // The player this connection serves, and the game of the process with it; the player's
    // constructor calls it.
    void setPlayer(Player* newPlayer);
    Player* getPlayer() const { return player; }
    // The peer's IPv4 address in network order, 0 when the platform cannot tell it.
    uint32_t getIP() const;
    bool isLoggedOut() const { return loggedOut; }
    SocketHandle getSocket() const { return socket.load(); }

    // Whether a map position, or a creature's, lies inside the client's view.
    virtual bool canSee(int32_t x, int32_t y, int32_t z) const = 0;
    virtual bool canSeeThing(const Creature* creature) const = 0;
    // Queues a complete server message as it is.
    virtual void sendNetworkMessage(const NetworkMessage& msg) = 0;

    // A thing moved, one form per kind of source and destination. The first argument is the
    // creature that moved it; the item is what is left at the source (its count 0 when nothing
    // is), the destination item what it went onto there, with the counts before the move.
    virtual void sendThingMove(const Creature* creature, const Container* fromContainer, uint8_t fromSlot,
                               const Item* item, uint8_t oldFromCount, const Container* toContainer, uint8_t toSlot,
                               const Item* toItem, uint8_t oldToCount, uint8_t count) = 0;
    virtual void sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* item, uint8_t oldFromCount,
                               const Container* toContainer, uint8_t toSlot, const Item* toItem, uint8_t oldToCount,
                               uint8_t count) = 0;
    virtual void sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* item, uint8_t oldFromCount,
                               uint8_t toSlot, const Item* toItem, uint8_t oldToCount, uint8_t count) = 0;
    virtual void sendThingMove(const Creature* creature, const Container* fromContainer, uint8_t fromSlot,
                               const Item* item, uint8_t oldFromCount, uint8_t toSlot, const Item* toItem,
                               uint8_t oldToCount, uint8_t count) = 0;
    virtual void sendThingMove(const Creature* creature, const Container* fromContainer, uint8_t fromSlot,
                               const Item* item, uint8_t oldFromCount, const Position& toPos, const Item* toItem,
                               uint8_t oldToCount, uint8_t count) = 0;
    virtual void sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* item, uint8_t oldFromCount,
                               const Position& toPos, const Item* toItem, uint8_t oldToCount, uint8_t count) = 0;
    virtual void sendThingMove(const Creature* creature, const Position& fromPos, uint8_t fromStackPos,
                               const Item* item, uint8_t oldFromCount, const Container* toContainer, uint8_t toSlot,
                               const Item* toItem, uint8_t oldToCount, uint8_t count) = 0;
    virtual void sendThingMove(const Creature* creature, const Position& fromPos, uint8_t fromStackPos,
                               const Item* item, uint8_t oldFromCount, uint8_t toSlot, const Item* toItem,
                               uint8_t oldToCount, uint8_t count) = 0;
    virtual void sendThingMove(const Creature* creature, const Thing* thing, const Position& fromPos,
                               uint8_t fromStackPos, uint8_t oldCount, uint8_t count, bool teleported) = 0;

    // A thing appeared on a tile; for the connection's own player, the login packet.
    virtual void sendThingAppear(const Thing* thing) = 0;
    // The item left the world: closes the trade and the container windows that show it.
    virtual void onThingRemove(Item* item) = 0;
    virtual void sendThingTransform(const Thing* thing, uint8_t stackPos) = 0;

    // The changes in a window that shows the container, when one does.
    virtual void sendAddContainerItem(const Container* container, const Item* item) = 0;
    virtual void sendRemoveContainerItem(const Container* container, uint8_t slot) = 0;
    virtual void sendUpdateContainerItem(const Container* container, uint8_t slot, const Item* item) = 0;

    // Effect and projectile types are the game's numbers.
    virtual void sendDistanceShoot(const Position& from, const Position& to, uint8_t type) = 0;
    virtual void sendMagicEffect(const Position& pos, uint8_t type) = 0;
    virtual void sendAnimatedText(const Position& pos, uint8_t color, const std::string& text) = 0;
    virtual void sendCreatureHealth(const Creature* creature) = 0;
    // The seven skills, each level with the ring bonus, and their percents.
    virtual void sendSkills() = 0;
    virtual void sendPing() = 0;
    virtual void sendTradeItemRequest(const Player* offering, const Item* item, bool ownOffer) = 0;
    virtual void sendCloseTrade() = 0;
    // A writable window keeps the item (with a reference) for the client's answer.
    virtual void sendTextWindow(Item* item, uint16_t maxLength, bool canWrite) = 0;
    // Records the container as open under the window index and shows it.
    virtual void sendContainer(uint8_t windowIndex, Container* container) = 0;
    virtual void sendCloseContainer(uint8_t windowIndex) = 0;
    virtual void sendThingDisappear(const Thing* thing, uint8_t stackPos, bool teleported) = 0;
    virtual void sendCreatureTurn(const Creature* creature, uint8_t stackPos) = 0;
    virtual void sendCreatureSay(const Creature* creature, uint8_t speechClass, const std::string& text) = 0;
    virtual void sendSetOutfit(const Creature* creature) = 0;
    virtual void sendUpdateTile(const Position& pos) = 0;
    virtual void sendWorldLight(uint8_t level, uint8_t color) = 0;
    virtual void sendCreatureLight(const Creature* creature) = 0;
    virtual void sendHouseWindow(const std::string& text) = 0;
    // The client's edited house list (after its opcode).
    virtual void parseHouseWindow(NetworkMessage& msg) = 0;
    virtual Game* getGame() const = 0;
    virtual void sendCreatureSkull(const Creature* creature) = 0;
    // The party shield, then, when one of the flags is set, the party skull or no skull.
    virtual void sendCreatureShield(const Creature* creature, uint8_t shield, bool showPartySkull, bool clearSkull) = 0;
    virtual void sendIcons(uint8_t icons) = 0;
    // A refusal: a text message of class 23.
    virtual void sendCancel(const std::string& text) = 0;
    virtual void sendCancelWalk() = 0;
    // The player's stats from its fields as they stand.
    virtual void sendStats() = 0;
    virtual void sendChangeSpeed(const Creature* creature) = 0;
    virtual void sendCancelAttacking() = 0;
    // The item in one inventory slot, or that the slot is empty.
    virtual void sendInventory(uint8_t slot) = 0;
    virtual void sendTextMessage(uint8_t messageClass, const std::string& text) = 0;
    // The effect at the position and the text in one message.
    virtual void sendTextMessageAt(uint8_t messageClass, const std::string& text, const Position& pos,
                                   uint8_t effect) = 0;
    virtual void sendChannelsDialog() = 0;
    virtual void sendChannel(uint16_t channelId, const std::string& channelName) = 0;
    virtual void sendToChannel(const Creature* creature, uint8_t speechClass, const std::string& text,
                               uint16_t channelId) = 0;
    virtual void sendOpenPriv(const std::string& name) = 0;
    // VIP entries by entry id: a guid, or the slot id 1 to 30 of the name list.
    virtual void sendVIPLogIn(uint32_t entryId) = 0;
    virtual void sendVIPLogOut(uint32_t entryId) = 0;
    virtual void sendVIP(uint32_t entryId, const std::string& name, bool online) = 0;
    // Sleeps until the player may step, then counts the step as taken now. Called on the
    // connection thread, outside the game lock.
    virtual void waitForNextStep();
    // Sends what is buffered for the client, under the connection's output lock.
    virtual void flushOutputBuffer() = 0;
    // Takes the player out of the world, unless it is out already, and ends the session.
    virtual void logout() = 0;

    virtual void addTextMessage(NetworkMessage& msg, uint8_t messageClass, const std::string& text) = 0;
    virtual void addAnimatedText(NetworkMessage& msg, const Position& pos, uint8_t color, const std::string& text) = 0;
    virtual void addMagicEffect(NetworkMessage& msg, const Position& pos, uint8_t type) = 0;
    virtual void addDistanceShoot(NetworkMessage& msg, const Position& from, const Position& to, uint8_t type) = 0;
    // The creature record; known and the id to forget come from the look-up just before.
    virtual void addCreature(NetworkMessage& msg, const Creature* creature, bool known, uint32_t removedKnown) = 0;
    virtual void addPlayerStats(NetworkMessage& msg, const Player* viewer) = 0;
    virtual void addInventoryItem(NetworkMessage& msg, const Player* viewer, uint8_t slot) = 0;
    virtual void addCreatureSpeak(NetworkMessage& msg, const Creature* creature, uint8_t speechClass,
                                  const std::string& text, uint16_t channelId) = 0;
    virtual void addCreatureHealth(NetworkMessage& msg, const Creature* creature) = 0;
    virtual void addPlayerSkills(NetworkMessage& msg, const Player* viewer) = 0;
    virtual void addRemoveThing(NetworkMessage& msg, const Position& pos, uint8_t stackPos) = 0;
    virtual void addAppearThing(NetworkMessage& msg, const Position& pos) = 0;
    virtual void addTileUpdated(NetworkMessage& msg, const Position& pos) = 0;
    virtual void addContainerItem(NetworkMessage& msg, uint8_t windowIndex, const Item* item) = 0;
    virtual void addContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint16_t itemId, uint8_t count) = 0;
    virtual void addUpdateContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint8_t slot, const Item* item) = 0;
    virtual void addRemoveContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint8_t slot) = 0;
    // Prepares the connection for a client that takes its player over again.
    virtual void reset() = 0;

protected:
    std::atomic<bool> loggedOut{false};        // ends the receive loop; a kick sets it on any thread
    Game* game = nullptr;                      // set with the player
    Player* player = nullptr;
    // The client's socket, NO_SOCKET while the connection holds none. Another thread hands a
    // reconnecting client's socket over while the receive loop waits, so it is atomic.
    std::atomic<SocketHandle> socket{NO_SOCKET};
};
