// The client's requests that edit its VIP name list: adding a name, answered with its entry at
// once, and removing an entry, answered with nothing.
#include "creatures/Player.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"

void Protocol76::parseAddVip(NetworkMessage& msg)
{
    const std::string name = msg.getString();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseAddVip()");
    if (player->removed) return;
    bool online = false;
    const uint32_t entryId = game->playerAddVipName(player, name, online);
    if (entryId == 0) return;
    // Written straight to the socket, as its own frame, rather than after the buffered output.
    NetworkMessage entry;
    addVipEntry(entry, entryId, name, online ? VIP_ONLINE : VIP_NAME_OFFLINE);
    writeFrame(entry);
}

void Protocol76::parseRemoveVip(NetworkMessage& msg)
{
    const uint32_t entryId = msg.getU32();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseRemoveVip()");
    if (player->removed) return;
    game->playerRemoveVipName(player, entryId);
}
