// The world update messages: things appearing, disappearing and changing on tiles, whole tiles
// sent again, and the login packet that starts a player's time in the world. Only stack positions
// 0 to 9 are ever described, so a change above them writes nothing for that thing.
#include <ctime>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"
#include "protocol/ProtocolMessages.h"
#include "world/Container.h"
#include "world/Tile.h"

namespace {

constexpr uint8_t LOGIN_TRAILER[] = {0x32, 0x00, 0x00};  // after the player's id
constexpr uint8_t EFFECT_POOF = 2;
constexpr uint8_t EFFECT_TELEPORT = 10;
constexpr int32_t FULL_TILE = 9;  // things on a tile from which an added item refreshes the tile

// "Your last visit was on " with the local time as the standard ctime text gives it.
std::string lastVisitText(int32_t lastLogin)
{
    if (lastLogin == 0) return "It is your first visit.";
    const std::time_t when = lastLogin;
    char text[64] = {};
    if (!ctime_r(&when, text)) return "It is your first visit.";
    std::string date(text);
    if (!date.empty() && date.back() == '\n') date.pop_back();
    return "Your last visit was on " + date + ".";
}

}  // namespace

void Protocol76::addTileUpdated(NetworkMessage& msg, const Position& pos)
{
    if (!canSee(pos)) return;
    msg.addByte(MSG_TILE_UPDATE);
    msg.addPosition(pos);
    if (const Tile* tile = game->tileAt(pos)) {
        addTileDescription(msg, tile);
        msg.addByte(0x00);
    } else {
        msg.addByte(0x01);  // the tile's own position counts as the one empty position
    }
    msg.addByte(0xFF);
}

void Protocol76::addAppearThing(NetworkMessage& msg, const Position& pos)
{
    if (!canSee(pos)) return;
    msg.addByte(MSG_ADD_THING);
    msg.addPosition(pos);
}

void Protocol76::addRemoveThing(NetworkMessage& msg, const Position& pos, uint8_t stackPos)
{
    if (stackPos <= LAST_SHOWN_STACK_POS && canSee(pos)) {
        msg.addByte(MSG_REMOVE_THING);
        msg.addPosition(pos);
        msg.addByte(stackPos);
    }
    // The thing hidden at stack position 10 now lies at 9 and comes into view.
    const Tile* tile = game->tileAt(pos);
    if (tile && tile->countThings() >= FULL_TILE && tile->getThingAtStackIndex(LAST_SHOWN_STACK_POS))
        addTileUpdated(msg, pos);
}

void Protocol76::sendUpdateTile(const Position& pos)
{
    NetworkMessage msg;
    addTileUpdated(msg, pos);
    queueOutput(msg);
}

void Protocol76::sendThingAppear(const Thing* thing)
{
    if (!thing) return;
    if (thing == player) {
        sendLoginPacket();
        return;
    }
    NetworkMessage msg;
    if (const Creature* creature = thing->getCreature()) {
        if (!canSeeThing(creature)) return;
        const KnownCreature looked = lookupKnownCreature(creature->getID());
        addAppearThing(msg, creature->pos);
        addCreature(msg, creature, looked.known, looked.removedId);
        addMagicEffect(msg, creature->pos, EFFECT_TELEPORT);
    } else if (const Item* item = thing->getItem()) {
        if (!canSee(item->pos)) return;
        const Tile* tile = game->tileAt(item->pos);
        if (tile && tile->countThings() >= FULL_TILE) {
            addTileUpdated(msg, item->pos);
        } else {
            addAppearThing(msg, item->pos);
            msg.addItem(item);
        }
    }
    queueOutput(msg);
}

void Protocol76::addFullMap(NetworkMessage& msg)
{
    const Position& at = player->pos;
    msg.addByte(MSG_FULL_MAP);
    msg.addPosition(at);
    addMapDescription(msg, uint16_t(at.x - VIEW_WEST), uint16_t(at.y - VIEW_NORTH), uint8_t(at.z), VIEW_WIDTH,
                      VIEW_HEIGHT);
}

void Protocol76::sendLoginPacket()
{
    // Queued as the map and the rest: when both fit one frame (as they do but in the most crowded
    // views) the client gets exactly one login message; otherwise the rest follows in the next.
    NetworkMessage msg;
    msg.addByte(MSG_LOGIN);
    msg.addU32(player->getID());
    for (uint8_t byte : LOGIN_TRAILER) msg.addByte(byte);
    addFullMap(msg);
    queueOutput(msg);
    const Position& at = player->pos;

    msg.reset();
    addMagicEffect(msg, at, EFFECT_TELEPORT);
    addPlayerStats(msg, player);
    addWorldLight(msg, game->worldLightLevel(), DEFAULT_LIGHT_COLOR);
    addPlayerSkills(msg, player);
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) addInventoryItem(msg, player, uint8_t(slot));
    addTextMessage(msg, TEXTMSG_INFORMATION, serverConfig.read(configkey::loginmsg));
    addTextMessage(msg, TEXTMSG_INFORMATION, lastVisitText(player->getLastLogin()));
    queueOutput(msg);

    for (size_t slot = 0; slot < VIP_NAME_SLOTS; ++slot) {
        const std::string& name = player->vipNames[slot];
        if (name.empty()) continue;
        const Creature* online = game->getCreatureByName(name);
        msg.reset();
        addVipEntry(msg, uint32_t(slot + 1), name, dynamic_cast<const Player*>(online) ? VIP_ONLINE : VIP_NAME_OFFLINE);
        queueOutput(msg);
    }
    flushOutputBuffer();
}

void Protocol76::sendThingDisappear(const Thing* thing, uint8_t stackPos, bool teleported)
{
    // An offered item that leaves the player's view ends the trade.
    if (thing->getItem() && thing->getItem() == player->getTradeItem()) game->playerCloseTrade(player);
    const Creature* creature = thing->getCreature();
    if (creature && creature->removed) return;
    NetworkMessage msg;
    if (!teleported && creature && creature->health > 0) {
        if (creature == player) return;
        if (canSeeThing(creature)) addMagicEffect(msg, creature->pos, EFFECT_POOF);
    }
    if (canSee(thing->pos)) {
        addRemoveThing(msg, thing->pos, stackPos);
        if (creature && stackPos > LAST_SHOWN_STACK_POS) addCreatureHealth(msg, creature);
    }
    queueOutput(msg);
}

void Protocol76::sendThingTransform(const Thing* thing, uint8_t stackPos)
{
    const Item* item = thing->getItem();
    if (!item || !canSee(item->pos)) return;
    NetworkMessage msg;
    if (stackPos == 0) {
        addTileUpdated(msg, item->pos);
    } else if (stackPos > LAST_SHOWN_STACK_POS) {
        return;
    } else {
        msg.addByte(MSG_CHANGE_THING);
        msg.addPosition(item->pos);
        msg.addByte(stackPos);
        msg.addItem(item);
    }
    queueOutput(msg);
    if (const Container* container = dynamic_cast<const Container*>(item)) refreshContainerWindows(container);
}

void Protocol76::onThingRemove(Item* item)
{
    if (item == player->getTradeItem()) game->playerCloseTrade(player);
    NetworkMessage msg;
    if (const Container* container = dynamic_cast<const Container*>(item)) closeContainerWindows(container, msg);
    queueOutput(msg);
}
