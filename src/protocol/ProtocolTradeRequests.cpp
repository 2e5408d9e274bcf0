// The client's trade requests: offering an item to a player (0x7D), looking into an offer
// (0x7E), accepting (0x7F) and closing (0x80). Each reads its fields in order, drops a message
// shorter than them, and hands them to the game, which takes the lock and gives the refusals.
#include "creatures/Player.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"

namespace {

constexpr uint8_t PARTNERS_OFFER = 1;  // the byte that names the partner's offer; any other, the own

}  // namespace

void Protocol76::parseRequestTrade(NetworkMessage& msg)
{
    const Position pos = msg.getPosition();
    const uint16_t itemId = msg.getServerItemId();
    const uint8_t stackPos = msg.getByte();
    const uint32_t partnerId = msg.getU32();
    if (msg.isOverrun()) return;
    game->playerRequestTrade(player, pos, stackPos, itemId, partnerId);
}

void Protocol76::parseLookInTrade(NetworkMessage& msg)
{
    const bool partnersOffer = msg.getByte() == PARTNERS_OFFER;
    const uint8_t index = msg.getByte();
    if (msg.isOverrun()) return;
    game->playerLookInTrade(player, partnersOffer, index);
}

void Protocol76::parseAcceptTrade(NetworkMessage& /*msg*/)
{
    game->playerAcceptTrade(player);
}

void Protocol76::parseCloseTrade(NetworkMessage& /*msg*/)
{
    ScopedLock lock(game->gameLock, "Protocol76::parseCloseTrade()");
    if (player->removed) return;
    game->playerCloseTrade(player);
}
