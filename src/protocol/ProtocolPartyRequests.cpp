// The client's party requests: inviting a player, joining the party of one that invited it,
// revoking an invitation, passing the leadership (each naming the other player by creature id)
// and leaving the party. The game's party rules answer them.
#include "creatures/Player.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"

void Protocol76::parsePartyInvite(NetworkMessage& msg)
{
    const uint32_t creatureId = msg.getU32();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parsePartyInvite()");
    if (player->removed) return;
    game->playerInviteToParty(player, creatureId);
}

void Protocol76::parsePartyJoin(NetworkMessage& msg)
{
    const uint32_t creatureId = msg.getU32();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parsePartyJoin()");
    if (player->removed) return;
    game->playerJoinParty(player, creatureId);
}

void Protocol76::parsePartyRevoke(NetworkMessage& msg)
{
    const uint32_t creatureId = msg.getU32();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parsePartyRevoke()");
    if (player->removed) return;
    game->playerRevokePartyInvitation(player, creatureId);
}

void Protocol76::parsePartyPassLeadership(NetworkMessage& msg)
{
    const uint32_t creatureId = msg.getU32();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parsePartyPassLeadership()");
    if (player->removed) return;
    game->playerPassPartyLeadership(player, creatureId);
}

void Protocol76::parsePartyLeave(NetworkMessage& /*msg*/)
{
    ScopedLock lock(game->gameLock, "Protocol76::parsePartyLeave()");
    if (player->removed) return;
    game->LeaveParty(player);
}
