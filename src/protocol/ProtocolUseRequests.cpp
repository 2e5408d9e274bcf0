// The client's requests that use items: a plain use (0x82), a use on a place or thing (0x83), a
// use on a creature of the battle list (0x84) and turning an item (0x85). Each reads its fields
// in order, drops a message shorter than them, and hands them to the game, which takes the lock.
#include "game/Game.h"
#include "protocol/Protocol76.h"

void Protocol76::parseUseItem(NetworkMessage& msg)
{
    const Position pos = msg.getPosition();
    const uint16_t itemId = msg.getServerItemId();
    const uint8_t stackPos = msg.getByte();
    const uint8_t windowIndex = msg.getByte();
    if (msg.isOverrun()) return;
    game->playerUseItem(player, pos, stackPos, itemId, windowIndex);
}

void Protocol76::parseUseItemEx(NetworkMessage& msg)
{
    const Position fromPos = msg.getPosition();
    const uint16_t itemId = msg.getServerItemId();
    const uint8_t fromStackPos = msg.getByte();
    const Position toPos = msg.getPosition();
    msg.getU16();  // the target's item id, not used
    const uint8_t toStackPos = msg.getByte();
    if (msg.isOverrun()) return;
    game->playerUseItemEx(player, fromPos, fromStackPos, toPos, toStackPos, itemId);
}

void Protocol76::parseBattleWindow(NetworkMessage& msg)
{
    const Position pos = msg.getPosition();
    const uint16_t itemId = msg.getServerItemId();
    const uint8_t stackPos = msg.getByte();
    const uint32_t creatureId = msg.getU32();
    if (msg.isOverrun()) return;
    game->playerUseBattleWindow(player, pos, stackPos, itemId, creatureId);
}

void Protocol76::parseRotateItem(NetworkMessage& msg)
{
    const Position pos = msg.getPosition();
    const uint16_t itemId = msg.getServerItemId();
    const uint8_t stackPos = msg.getByte();
    if (msg.isOverrun()) return;
    game->playerRotateItem(player, pos, stackPos, itemId);
}
