// The client messages of a player in the world: one table from opcode to handler, and the
// dispatch that routes each message through it. A handler reads its fields in order and then
// looks at the message's overrun mark: a message shorter than what it reads is dropped, never
// acted on. Opcodes without a handler are ignored; every message but the ignored empty one and
// those of a removed player is followed by the flush of everybody's output. The player may be
// kicked between the dispatch's look at it and the handler: every handler (and every game
// operation it calls) asks again whether its player is in the world under the same holding of
// the game lock as its work, so a request of a player already saved changes nothing.
#include "creatures/Player.h"
#include "foundation/Time.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"

namespace {

constexpr uint8_t OPCODE_LOGOUT = 0x14;     // the one message a player out of the world may send
constexpr uint32_t REMOVED_PAUSE_MS = 10;

}  // namespace

Protocol76::Handler Protocol76::handlerFor(uint8_t opcode)
{
    static constexpr Route ROUTES[] = {
        {OPCODE_LOGOUT, &Protocol76::parseLogout},
        {0x1E, &Protocol76::parseReceivePing},
        {0x64, &Protocol76::parseAutoWalk},
        {0x65, &Protocol76::parseMoveNorth},
        {0x66, &Protocol76::parseMoveEast},
        {0x67, &Protocol76::parseMoveSouth},
        {0x68, &Protocol76::parseMoveWest},
        {0x69, &Protocol76::parseStopAutoWalk},
        {0x6A, &Protocol76::parseMoveNorthEast},
        {0x6B, &Protocol76::parseMoveSouthEast},
        {0x6C, &Protocol76::parseMoveSouthWest},
        {0x6D, &Protocol76::parseMoveNorthWest},
        {0x6F, &Protocol76::parseTurnNorth},
        {0x70, &Protocol76::parseTurnEast},
        {0x71, &Protocol76::parseTurnSouth},
        {0x72, &Protocol76::parseTurnWest},
        {0x78, &Protocol76::parseThrow},
        {0x7D, &Protocol76::parseRequestTrade},
        {0x7E, &Protocol76::parseLookInTrade},
        {0x7F, &Protocol76::parseAcceptTrade},
        {0x80, &Protocol76::parseCloseTrade},
        {0x82, &Protocol76::parseUseItem},
        {0x83, &Protocol76::parseUseItemEx},
        {0x84, &Protocol76::parseBattleWindow},
        {0x85, &Protocol76::parseRotateItem},
        {0x87, &Protocol76::parseCloseContainer},
        {0x88, &Protocol76::parseUpArrowContainer},
        {0x89, &Protocol76::parseTextWindow},
        {0x8C, &Protocol76::parseLookAt},
        {0x96, &Protocol76::parseSay},
        {0x97, &Protocol76::parseGetChannels},
        {0x98, &Protocol76::parseOpenChannel},
        {0x99, &Protocol76::parseCloseChannel},
        {0x9A, &Protocol76::parseOpenPriv},
        {0xA0, &Protocol76::parseFightModes},
        {0xA1, &Protocol76::parseAttack},
        {0xA3, &Protocol76::parsePartyInvite},
        {0xA4, &Protocol76::parsePartyJoin},
        {0xA5, &Protocol76::parsePartyRevoke},
        {0xA6, &Protocol76::parsePartyPassLeadership},
        {0xA7, &Protocol76::parsePartyLeave},
        {0xBE, &Protocol76::parseCancelMove},
        {0xD2, &Protocol76::parseRequestOutfit},
        {0xD3, &Protocol76::parseSetOutfit},
        {0xDC, &Protocol76::parseAddVip},
        {0xDD, &Protocol76::parseRemoveVip},
    };
    for (const Route& route : ROUTES)
        if (route.opcode == opcode) return route.handler;
    return nullptr;
}

void Protocol76::dispatchMessage(NetworkMessage& msg)
{
    if (msg.getMessageLength() == 0) return;
    const uint8_t opcode = msg.getByte();
    bool removed;
    {
        ScopedLock lock(game->gameLock, "Protocol76::dispatchMessage()");
        removed = player->removed;
    }
    if (removed && opcode != OPCODE_LOGOUT) {
        sleepMillis(REMOVED_PAUSE_MS);
        return;
    }
    handleMessage(opcode, msg);
}

void Protocol76::handleMessage(uint8_t opcode, NetworkMessage& msg)
{
    if (const Handler handler = handlerFor(opcode)) (this->*handler)(msg);
    game->flushSendBuffers();
}

void Protocol76::parseReceivePing(NetworkMessage& /*msg*/)
{
    ScopedLock lock(game->gameLock, "Protocol76::parseReceivePing()");
    if (player->removed) return;
    player->receivePing();
}

void Protocol76::parseStopAutoWalk(NetworkMessage& /*msg*/)
{
    ScopedLock lock(game->gameLock, "Protocol76::parseStopAutoWalk()");
    if (player->removed) return;
    // Only a walk still pending is told to stop on the client.
    if (game->cancelTask(player->walkEventId)) sendCancelWalk();
}
