// The client connection of version 7.6: the one concrete connection behind a player. Its work is
// spread by concern: the connection, its output buffer and the receive loop (Protocol76.cpp), the
// opcode table of client messages (ProtocolDispatch.cpp) with the requests that act on the world
// (ProtocolWorldRequests.cpp), use items (ProtocolUseRequests.cpp) or trade
// (ProtocolTradeRequests.cpp), the speech and channel requests (ProtocolChatRequests.cpp) and the
// party requests (ProtocolPartyRequests.cpp), what the client sees of the map and the creatures it
// knows (ProtocolMap.cpp), world updates and the login packet (ProtocolWorld.cpp), player state,
// speech, text and effects (ProtocolState.cpp), container, trade, text and VIP windows
// (ProtocolWindows.cpp), and the move notifications (ProtocolMoves.cpp).
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "creatures/Protocol.h"
#include "foundation/Lock.h"
#include "protocol/NetworkMessage.h"
#include "world/Item.h"
#include "world/ThingRef.h"

class Tile;

constexpr size_t MAX_KNOWN_CREATURES = 150;  // ids the client keeps

// The status byte of a VIP entry.
enum VipStatus : uint8_t {
    VIP_OFFLINE = 0,
    VIP_ONLINE = 1,
    VIP_NAME_OFFLINE = 2,  // the name list of the login packet tells offline so
};

// What a look-up in the known-creature list answers; the id to forget counts only when the
// creature was not known.
struct KnownCreature {
    bool known = false;
    uint32_t removedId = 0;  // 0 when the client forgets none
};

class Protocol76 : public Protocol {
public:
    explicit Protocol76(SocketHandle clientSocket);
    ~Protocol76() override;

    // The receive loop of the connection thread while its player is in the world: every client
    // message goes to dispatchMessage. When the client goes away, a fight-locked player stays,
    // and waits without a socket for its fight lock to run out (then it leaves the world) or for
    // a reconnecting client (then reading goes on). Returns once the player is out of the world or
    // logged out.
    void runSession();
    // Routes one client message by its opcode, then flushes everybody's output.
    void dispatchMessage(NetworkMessage& msg);
    // Hands the connection the socket of a client that takes its player over; under the game lock.
    void attachSocket(SocketHandle clientSocket);
    // Places the player in the world where it stands (the game's placement); the login queue's
    // place is written when the queue was asked.
    bool enterWorld(int32_t& queuePlace);
    // Appends a complete message to the output buffer, writing the buffer out first when the
    // message would not fit. A message that cannot fit even an empty buffer is refused alone.
    void queueOutput(const NetworkMessage& msg);

    bool canSee(const Position& pos) const { return canSee(pos.x, pos.y, pos.z); }
    bool canSee(int32_t x, int32_t y, int32_t z) const override;
    bool canSeeThing(const Creature* creature) const override;
    void sendNetworkMessage(const NetworkMessage& msg) override;

    void sendThingMove(const Creature* creature, const Container* fromContainer, uint8_t fromSlot, const Item* item,
                       uint8_t oldFromCount, const Container* toContainer, uint8_t toSlot, const Item* toItem,
                       uint8_t oldToCount, uint8_t count) override;
    void sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* item, uint8_t oldFromCount,
                       const Container* toContainer, uint8_t toSlot, const Item* toItem, uint8_t oldToCount,
                       uint8_t count) override;
    void sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* item, uint8_t oldFromCount,
                       uint8_t toSlot, const Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void sendThingMove(const Creature* creature, const Container* fromContainer, uint8_t fromSlot, const Item* item,
                       uint8_t oldFromCount, uint8_t toSlot, const Item* toItem, uint8_t oldToCount,
                       uint8_t count) override;
    void sendThingMove(const Creature* creature, const Container* fromContainer, uint8_t fromSlot, const Item* item,
                       uint8_t oldFromCount, const Position& toPos, const Item* toItem, uint8_t oldToCount,
                       uint8_t count) override;
    void sendThingMove(const Creature* creature, uint8_t fromSlot, const Item* item, uint8_t oldFromCount,
                       const Position& toPos, const Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void sendThingMove(const Creature* creature, const Position& fromPos, uint8_t fromStackPos, const Item* item,
                       uint8_t oldFromCount, const Container* toContainer, uint8_t toSlot, const Item* toItem,
                       uint8_t oldToCount, uint8_t count) override;
    void sendThingMove(const Creature* creature, const Position& fromPos, uint8_t fromStackPos, const Item* item,
                       uint8_t oldFromCount, uint8_t toSlot, const Item* toItem, uint8_t oldToCount,
                       uint8_t count) override;
    void sendThingMove(const Creature* creature, const Thing* thing, const Position& fromPos, uint8_t fromStackPos,
                       uint8_t oldCount, uint8_t count, bool teleported) override;

    void sendThingAppear(const Thing* thing) override;
    void onThingRemove(Item* item) override;
    void sendThingTransform(const Thing* thing, uint8_t stackPos) override;
    void sendAddContainerItem(const Container* container, const Item* item) override;
    void sendRemoveContainerItem(const Container* container, uint8_t slot) override;
    void sendUpdateContainerItem(const Container* container, uint8_t slot, const Item* item) override;
    void sendDistanceShoot(const Position& from, const Position& to, uint8_t type) override;
    void sendMagicEffect(const Position& pos, uint8_t type) override;
    void sendAnimatedText(const Position& pos, uint8_t color, const std::string& text) override;
    void sendCreatureHealth(const Creature* creature) override;
    void sendSkills() override;
    void sendPing() override;
    void sendTradeItemRequest(const Player* offering, const Item* item, bool ownOffer) override;
    void sendCloseTrade() override;
    void sendTextWindow(Item* item, uint16_t maxLength, bool canWrite) override;
    void sendContainer(uint8_t windowIndex, Container* container) override;
    void sendCloseContainer(uint8_t windowIndex) override;
    void sendThingDisappear(const Thing* thing, uint8_t stackPos, bool teleported) override;
    void sendCreatureTurn(const Creature* creature, uint8_t stackPos) override;
    void sendCreatureSay(const Creature* creature, uint8_t speechClass, const std::string& text) override;
    void sendSetOutfit(const Creature* creature) override;
    void sendUpdateTile(const Position& pos) override;
    void sendWorldLight(uint8_t level, uint8_t color) override;
    void sendCreatureLight(const Creature* creature) override;
    void sendHouseWindow(const std::string& text) override;
    void parseHouseWindow(NetworkMessage& msg) override;
    Game* getGame() const override { return game; }
    void sendCreatureSkull(const Creature* creature) override;
    void sendCreatureShield(const Creature* creature, uint8_t shield, bool showPartySkull, bool clearSkull) override;
    void sendIcons(uint8_t icons) override;
    void sendCancel(const std::string& text) override;
    void sendCancelWalk() override;
    void sendStats() override;
    void sendChangeSpeed(const Creature* creature) override;
    void sendCancelAttacking() override;
    void sendInventory(uint8_t slot) override;
    void sendTextMessage(uint8_t messageClass, const std::string& text) override;
    void sendTextMessageAt(uint8_t messageClass, const std::string& text, const Position& pos,
                           uint8_t effect) override;
    void sendChannelsDialog() override;
    void sendChannel(uint16_t channelId, const std::string& channelName) override;
    void sendToChannel(const Creature* creature, uint8_t speechClass, const std::string& text,
                       uint16_t channelId) override;
    void sendOpenPriv(const std::string& name) override;
    void sendVIPLogIn(uint32_t entryId) override;
    void sendVIPLogOut(uint32_t entryId) override;
    void sendVIP(uint32_t entryId, const std::string& name, bool online) override;
    // Writes the output buffer to the socket as one frame and empties it. A frame that cannot go
    // out whole shuts the socket down: the client's picture would be out of step.
    void flushOutputBuffer() override;
    void logout() override;

    void addTextMessage(NetworkMessage& msg, uint8_t messageClass, const std::string& text) override;
    void addAnimatedText(NetworkMessage& msg, const Position& pos, uint8_t color, const std::string& text) override;
    void addMagicEffect(NetworkMessage& msg, const Position& pos, uint8_t type) override;
    void addDistanceShoot(NetworkMessage& msg, const Position& from, const Position& to, uint8_t type) override;
    void addCreature(NetworkMessage& msg, const Creature* creature, bool known, uint32_t removedKnown) override;
    void addPlayerStats(NetworkMessage& msg, const Player* viewer) override;
    void addInventoryItem(NetworkMessage& msg, const Player* viewer, uint8_t slot) override;
    void addCreatureSpeak(NetworkMessage& msg, const Creature* creature, uint8_t speechClass, const std::string& text,
                          uint16_t channelId) override;
    void addCreatureHealth(NetworkMessage& msg, const Creature* creature) override;
    void addPlayerSkills(NetworkMessage& msg, const Player* viewer) override;
    void addRemoveThing(NetworkMessage& msg, const Position& pos, uint8_t stackPos) override;
    void addAppearThing(NetworkMessage& msg, const Position& pos) override;
    void addTileUpdated(NetworkMessage& msg, const Position& pos) override;
    void addContainerItem(NetworkMessage& msg, uint8_t windowIndex, const Item* item) override;
    void addContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint16_t itemId, uint8_t count) override;
    void addUpdateContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint8_t slot, const Item* item) override;
    void addRemoveContainerItem(NetworkMessage& msg, uint8_t windowIndex, uint8_t slot) override;
    // Empties the output buffer, the known creatures and the text-window state.
    void reset() override;

    // The things of a tile in stack order, at most ten; nothing for a null tile.
    void addTileDescription(NetworkMessage& msg, const Tile* tile);
    // Width x height positions whose corner on the viewer's floor is (x, y), over the floors a
    // viewer on floor z is sent, with the markers that count empty positions. Tiles that would
    // not leave MAP_RESERVE bytes free in the message are sent as empty, so a crowded view still
    // makes a message that fits.
    void addMapDescription(NetworkMessage& msg, uint16_t x, uint16_t y, uint8_t z, uint16_t width, uint16_t height);
    static constexpr int32_t MAP_RESERVE = 64;  // bytes for the markers and the window closes after a map
    // Looks the id up and counts it as used now; a new id may push out the oldest one the client
    // no longer sees.
    KnownCreature lookupKnownCreature(uint32_t id);
    // Closes every window that shows the container or one inside it.
    void closeContainerWindows(const Container* container, NetworkMessage& msg);

    int32_t getTextWindowCounter() const { return textWindowCounter; }
    const Item* getKeptTextItem() const { return keptTextItem.get(); }

private:
    friend class ProtocolTestAccess;

    using Handler = void (Protocol76::*)(NetworkMessage& msg);
    struct Route {
        uint8_t opcode;
        Handler handler;
    };
    static Handler handlerFor(uint8_t opcode);
    // The handler of the opcode on the message after it, then the flush: the dispatch's work
    // once it has let the message through.
    void handleMessage(uint8_t opcode, NetworkMessage& msg);

    // Client messages (ProtocolDispatch.cpp).
    // Leaves the world unless a fight holds the player in it.
    void parseLogout(NetworkMessage& msg);
    void parseReceivePing(NetworkMessage& msg);
    void parseStopAutoWalk(NetworkMessage& msg);
    // Speech and the chat channels (ProtocolChatRequests.cpp).
    void parseSay(NetworkMessage& msg);
    void parseGetChannels(NetworkMessage& msg);
    void parseOpenChannel(NetworkMessage& msg);
    void parseCloseChannel(NetworkMessage& msg);
    void parseOpenPriv(NetworkMessage& msg);
    // The party (ProtocolPartyRequests.cpp).
    void parsePartyInvite(NetworkMessage& msg);
    void parsePartyJoin(NetworkMessage& msg);
    void parsePartyRevoke(NetworkMessage& msg);
    void parsePartyPassLeadership(NetworkMessage& msg);
    void parsePartyLeave(NetworkMessage& msg);
    // The VIP name list (ProtocolVipRequests.cpp).
    void parseAddVip(NetworkMessage& msg);
    void parseRemoveVip(NetworkMessage& msg);

    // Requests that act on the world (ProtocolWorldRequests.cpp).
    void parseAutoWalk(NetworkMessage& msg);
    void parseMoveNorth(NetworkMessage& msg);
    void parseMoveEast(NetworkMessage& msg);
    void parseMoveSouth(NetworkMessage& msg);
    void parseMoveWest(NetworkMessage& msg);
    void parseMoveNorthEast(NetworkMessage& msg);
    void parseMoveSouthEast(NetworkMessage& msg);
    void parseMoveSouthWest(NetworkMessage& msg);
    void parseMoveNorthWest(NetworkMessage& msg);
    void parseTurnNorth(NetworkMessage& msg);
    void parseTurnEast(NetworkMessage& msg);
    void parseTurnSouth(NetworkMessage& msg);
    void parseTurnWest(NetworkMessage& msg);
    void parseThrow(NetworkMessage& msg);
    void parseCloseContainer(NetworkMessage& msg);
    void parseUpArrowContainer(NetworkMessage& msg);
    void parseTextWindow(NetworkMessage& msg);
    void parseLookAt(NetworkMessage& msg);
    void parseFightModes(NetworkMessage& msg);
    void parseAttack(NetworkMessage& msg);
    void parseCancelMove(NetworkMessage& msg);
    void parseRequestOutfit(NetworkMessage& msg);
    void parseSetOutfit(NetworkMessage& msg);
    // Using and turning items (ProtocolUseRequests.cpp).
    void parseUseItem(NetworkMessage& msg);
    void parseUseItemEx(NetworkMessage& msg);
    void parseBattleWindow(NetworkMessage& msg);
    void parseRotateItem(NetworkMessage& msg);
    // Trade (ProtocolTradeRequests.cpp).
    void parseRequestTrade(NetworkMessage& msg);
    void parseLookInTrade(NetworkMessage& msg);
    void parseAcceptTrade(NetworkMessage& msg);
    void parseCloseTrade(NetworkMessage& msg);
    // One step in the direction: the automatic walk ends, the step timer is waited for (twice
    // for a diagonal step), then the game moves the player.
    void stepTo(Direction dir);
    void turnTo(Direction dir);

    // The receive loop's parts.
    void readMessages(NetworkMessage& msg);
    void closeSocket();
    // Writes one message to the socket as a frame of its own, past the output buffer, under the
    // output lock; a frame that cannot go out whole shuts the socket down.
    void writeFrame(NetworkMessage& msg);
    void leaveAfterDrop();

    // The login packet for the own player's appearance.
    void sendLoginPacket();
    // The whole view around the player, as the login and a teleport send it.
    void addFullMap(NetworkMessage& msg);
    static void addWorldLight(NetworkMessage& msg, uint8_t level, uint8_t color);
    static void addVipEntry(NetworkMessage& msg, uint32_t entryId, const std::string& name, uint8_t status);
    // The description of the known-or-new creature with its look-up.
    void addKnownCreature(NetworkMessage& msg, const Creature* creature);
    // Upper bound on the bytes of a tile's description; changes nothing.
    int32_t tileDescriptionBound(const Tile* tile) const;
    // Health as a percentage of the maximum, 1 to 100.
    static uint8_t healthPercent(const Creature* creature);
    // The outfit part of a creature record and of the outfit message.
    void addOutfit(NetworkMessage& msg, const Creature* creature) const;
    // The container windows of the player that show the container, as window indexes.
    std::vector<uint8_t> windowsShowing(const Container* container) const;
    void refreshContainerWindows(const Container* container);
    bool isNear(const Position& pos) const;
    void sendStatsWhenChanged();

    // The shared rules of the move notifications (ProtocolMoves.cpp).
    void addSourceSlot(NetworkMessage& msg, const Container* from, uint8_t fromSlot, const Item* item,
                       uint8_t oldFromCount, uint8_t count);
    void addDestinationSlot(NetworkMessage& msg, const Container* to, uint8_t toSlot, const Item* item,
                            const Item* toItem, uint8_t oldToCount, uint8_t count);
    void addGroundDestination(NetworkMessage& msg, const Position& toPos, const Item* item, const Item* toItem,
                              uint8_t oldToCount, uint8_t count);
    void addGroundSource(NetworkMessage& msg, const Position& fromPos, uint8_t fromStackPos, const Item* item,
                         uint8_t oldFromCount, uint8_t oldToCount, uint8_t count);
    // Whether the windows of a container moved into the destination container stay open.
    bool keepsWindowsAt(const Container* moved, const Container* destination) const;
    // The map slices of the own player's step, or the whole map after a teleport, and the
    // windows of containers left behind.
    void addOwnMove(NetworkMessage& msg, const Position& fromPos, bool teleported);

    NetworkMessage outputBuffer;          // server messages not yet written, one after the other
    std::list<uint32_t> knownCreatures;   // least recently used first
    Lock outputLock;                      // guards the output buffer and the socket's closing
    int32_t textWindowCounter = 0;        // the last text window's id
    ThingRef<Item> keptTextItem;          // the item of the last writable text window
};
