// The client's requests that act on the world: walking (single steps and the automatic walk),
// turning, moving things, container windows, the text window, looking, fight modes and outfits.
// Each handler reads its fields in order and drops a message that was shorter than them; the
// game operations it calls take the game lock, refuse a player out of the world and do the rules
// and the notifications, and what a handler changes itself it changes under the game lock after
// the same test. A step waits for the player's step timer on the connection thread, never inside
// the game lock.
#include <array>
#include <list>
#include <optional>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "game/House.h"
#include "protocol/Protocol76.h"
#include "world/Container.h"
#include "world/Items.h"
#include "world/Tile.h"

namespace {

constexpr uint8_t MSG_OUTFIT_WINDOW = 0xC8;
constexpr uint8_t LAST_SLOT_OF_MOVE = 11;  // a move from the map into a slot above it is dropped

// The client's codes of the automatic walk, from 1 on.
constexpr std::array<Direction, 8> AUTO_WALK_DIRECTIONS = {EAST, NORTHEAST, NORTH, NORTHWEST,
                                                           WEST, SOUTHWEST, SOUTH, SOUTHEAST};

// The look types the outfit window offers and the outfit change accepts, by sex.
struct OutfitRange {
    uint8_t first;
    uint8_t last;         // for a player who is not premium
    uint8_t premiumLast;
    bool selectable;      // whether a change to the range is accepted
};

OutfitRange outfitRangeOf(int32_t sex)
{
    switch (sex) {
    case 0: return {136, 139, 142, true};
    case 1: return {128, 131, 134, true};
    case 2: return {160, 160, 160, false};
    default: return {128, 131, 134, false};
    }
}

// Where a position of a move or a look lies: on the map, in an open container window (the
// window index and the index in it) or in an inventory slot.
struct Place {
    bool onMap;
    bool inventory;
    uint8_t id;     // window index or slot
    uint8_t index;  // in the container; not used for a slot
};

Place placeOf(const Position& pos)
{
    if (pos.x != OFF_MAP_X) return {true, false, 0, 0};
    if (pos.y & CONTAINER_PLACE_FLAG) return {false, false, uint8_t(pos.y & CONTAINER_WINDOW_MASK), uint8_t(pos.z)};
    return {false, true, uint8_t(pos.y & 0xFF), uint8_t(pos.z)};
}

}  // namespace

void Protocol76::parseAutoWalk(NetworkMessage& msg)
{
    const uint8_t count = msg.getByte();
    std::list<Direction> path;
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t code = msg.getByte();
        if (code >= 1 && code <= AUTO_WALK_DIRECTIONS.size()) path.push_back(AUTO_WALK_DIRECTIONS[code - 1]);
    }
    if (msg.isOverrun()) return;
    game->playerAutoWalk(player, path);
}

void Protocol76::parseMoveNorth(NetworkMessage& /*msg*/) { stepTo(NORTH); }
void Protocol76::parseMoveEast(NetworkMessage& /*msg*/) { stepTo(EAST); }
void Protocol76::parseMoveSouth(NetworkMessage& /*msg*/) { stepTo(SOUTH); }
void Protocol76::parseMoveWest(NetworkMessage& /*msg*/) { stepTo(WEST); }
void Protocol76::parseMoveNorthEast(NetworkMessage& /*msg*/) { stepTo(NORTHEAST); }
void Protocol76::parseMoveSouthEast(NetworkMessage& /*msg*/) { stepTo(SOUTHEAST); }
void Protocol76::parseMoveSouthWest(NetworkMessage& /*msg*/) { stepTo(SOUTHWEST); }
void Protocol76::parseMoveNorthWest(NetworkMessage& /*msg*/) { stepTo(NORTHWEST); }

void Protocol76::stepTo(Direction dir)
{
    {
        ScopedLock lock(game->gameLock, "Protocol76::stepTo()");
        if (player->removed) return;
        player->resetIdleTime();
        // Only a walk still pending is told to stop on the client.
        if (game->cancelTask(player->walkEventId)) player->sendCancelWalk();
    }
    waitForNextStep();
    if (isDiagonal(dir)) waitForNextStep();  // a diagonal step takes two
    ScopedLock lock(game->gameLock, "Protocol76::stepTo()");
    if (player->removed) return;
    const Position to = nextPosition(player->pos, dir);
    game->thingMove(player, player, uint16_t(to.x), uint16_t(to.y), uint8_t(to.z), 1);
}

void Protocol76::parseTurnNorth(NetworkMessage& /*msg*/) { turnTo(NORTH); }
void Protocol76::parseTurnEast(NetworkMessage& /*msg*/) { turnTo(EAST); }
void Protocol76::parseTurnSouth(NetworkMessage& /*msg*/) { turnTo(SOUTH); }
void Protocol76::parseTurnWest(NetworkMessage& /*msg*/) { turnTo(WEST); }

void Protocol76::turnTo(Direction dir)
{
    ScopedLock lock(game->gameLock, "Protocol76::turnTo()");
    if (player->removed) return;
    player->resetIdleTime();
    game->creatureTurn(player, dir);
}

void Protocol76::parseThrow(NetworkMessage& msg)
{
    const Position fromPos = msg.getPosition();
    const uint16_t itemId = msg.getServerItemId();
    const uint8_t fromStackPos = msg.getByte();
    const Position toPos = msg.getPosition();
    const uint8_t count = msg.getByte();
    if (msg.isOverrun()) return;
    if (fromPos == toPos) return;

    const Place from = placeOf(fromPos);
    const Place to = placeOf(toPos);
    if (!from.onMap && !to.onMap) {
        game->thingMove(player, from.id, from.index, itemId, from.inventory, to.id, to.index, to.inventory, count);
    } else if (!from.onMap) {
        game->thingMove(player, from.id, from.index, itemId, from.inventory, toPos, count);
    } else if (!to.onMap) {
        if (to.inventory && (to.id == 0 || to.id > LAST_SLOT_OF_MOVE)) return;
        game->thingMove(player, fromPos, fromStackPos, itemId, to.id, to.index, to.inventory, count);
    } else {
        bool ownCreature;
        {
            ScopedLock lock(game->gameLock, "Protocol76::parseThrow()");
            const Tile* tile = game->tileAt(fromPos);
            if (!tile) return;
            ownCreature = tile->getThingAtStackIndex(fromStackPos) == player;
        }
        // Dragging oneself is a step and keeps to the step timer.
        if (ownCreature) waitForNextStep();
        game->thingMove(player, uint16_t(fromPos.x), uint16_t(fromPos.y), uint8_t(fromPos.z), fromStackPos, itemId,
                        uint16_t(toPos.x), uint16_t(toPos.y), uint8_t(toPos.z), count);
    }
}

void Protocol76::parseCloseContainer(NetworkMessage& msg)
{
    const uint8_t windowIndex = msg.getByte();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseCloseContainer()");
    if (player->removed) return;
    player->closeContainer(windowIndex);
    sendCloseContainer(windowIndex);
}

void Protocol76::parseUpArrowContainer(NetworkMessage& msg)
{
    const uint8_t windowIndex = msg.getByte();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseUpArrowContainer()");
    if (player->removed) return;
    const Container* container = player->getContainer(windowIndex);
    if (container && container->getParent()) sendContainer(windowIndex, container->getParent());
}

void Protocol76::parseTextWindow(NetworkMessage& msg)
{
    const uint32_t windowId = msg.getU32();
    msg.getString();  // the edited text; writing is not taken yet
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseTextWindow()");
    if (player->removed || !keptTextItem || windowId != uint32_t(textWindowCounter)) return;
    player->sendTextMessage(TEXTMSG_STATUS, "Write not working yet.");
    keptTextItem.reset();
}

void Protocol76::parseLookAt(NetworkMessage& msg)
{
    const Position pos = msg.getPosition();
    const uint16_t clientId = msg.getU16();
    msg.getByte();  // the stack position: the top visible thing is what is looked at
    if (msg.isOverrun()) return;

    ScopedLock lock(game->gameLock, "Protocol76::parseLookAt()");
    if (player->removed) return;
    const Place place = placeOf(pos);
    const Tile* tile = nullptr;
    const Thing* thing = nullptr;
    if (place.onMap) {
        tile = game->tileAt(pos);
        if (tile) thing = tile->getTopVisibleThing();
    } else if (place.inventory) {
        thing = player->getInventoryItem(place.id);
    } else {
        const Container* container = player->getContainer(place.id);
        if (!container) return;
        thing = container->getItem(place.index);
    }

    NetworkMessage reply;
    if (const Item* item = thing ? thing->getItem() : nullptr) {
        House* house = tile ? tile->getHouse() : nullptr;
        if (house && itemTypeRegistry.getType(item->getId()).door) {
            addTextMessage(reply, TEXTMSG_EVENT, house->describeDoor());
        } else {
            const bool near = !place.onMap || (pos.z == player->pos.z && std::abs(pos.x - player->pos.x) <= 1 &&
                                               std::abs(pos.y - player->pos.y) <= 1);
            std::string text = "You see " + item->getDescription(near);
            if (player->access >= serverConfig.settings.accesslook)
                text += "\nId: " + std::to_string(itemTypeRegistry.serverIdFromClientId(clientId)) + ". Pos: " +
                        std::to_string(pos.x) + " " + std::to_string(pos.y) + " " + std::to_string(pos.z) + ".";
            addTextMessage(reply, TEXTMSG_EVENT, text);
        }
    } else if (const Creature* creature = thing ? thing->getCreature() : nullptr) {
        addTextMessage(reply, TEXTMSG_EVENT, "You see " + creature->getDescription(creature == player));
    }
    sendNetworkMessage(reply);
}

void Protocol76::parseFightModes(NetworkMessage& msg)
{
    const uint8_t mode = msg.getByte();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseFightModes()");
    if (player->removed) return;
    player->setFightMode(mode);
}

void Protocol76::parseAttack(NetworkMessage& msg)
{
    const uint32_t creatureId = msg.getU32();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseAttack()");
    if (player->removed) return;
    game->playerSetAttackedCreature(player, creatureId);
}

void Protocol76::parseCancelMove(NetworkMessage& /*msg*/)
{
    ScopedLock lock(game->gameLock, "Protocol76::parseCancelMove()");
    if (player->removed) return;
    game->playerSetAttackedCreature(player, 0);
    game->cancelTask(player->walkEventId);
    player->sendCancelWalk();
}

void Protocol76::parseRequestOutfit(NetworkMessage& /*msg*/)
{
    ScopedLock lock(game->gameLock, "Protocol76::parseRequestOutfit()");
    if (player->removed) return;
    const OutfitRange range = outfitRangeOf(player->getSex());
    NetworkMessage reply;
    reply.addByte(MSG_OUTFIT_WINDOW);
    for (const int32_t part : {player->lookType, player->lookHead, player->lookBody, player->lookLegs, player->lookFeet})
        reply.addByte(uint8_t(part));
    reply.addByte(range.first);
    reply.addByte(player->isPremium() ? range.premiumLast : range.last);
    queueOutput(reply);
}

void Protocol76::parseSetOutfit(NetworkMessage& msg)
{
    const uint8_t lookType = msg.getByte();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseSetOutfit()");
    if (player->removed) return;
    const OutfitRange range = outfitRangeOf(player->getSex());
    const uint8_t last = player->isPremium() ? range.premiumLast : range.last;
    if (!range.selectable || lookType < range.first || lookType > last) return;
    const uint8_t head = msg.getByte();
    const uint8_t body = msg.getByte();
    const uint8_t legs = msg.getByte();
    const uint8_t feet = msg.getByte();
    if (msg.isOverrun()) return;
    player->lookType = lookType;
    player->lookMaster = lookType;
    player->lookHead = head;
    player->lookBody = body;
    player->lookLegs = legs;
    player->lookFeet = feet;
    game->creatureChangeOutfit(player);
}
