// A chat channel's members and the words said in it.
#include "game/ChatChannel.h"

#include "creatures/Player.h"

bool ChatChannel::addUser(Player* player)
{
    // emplace keeps an entry already stored under the id, so a repeated join leaves the old
    // pointer in place.
    return members.emplace(player->getID(), player).second;
}

bool ChatChannel::removeUser(const Player* player)
{
    return members.erase(player->getID()) > 0;
}

bool ChatChannel::talk(const Player* speaker, uint8_t speechClass, const std::string& text, uint16_t channelId) const
{
    bool heard = false;
    // Nothing called from this loop may remove the member being served: erasing its entry would
    // invalidate the loop's iterator.
    for (const auto& member : members) {
        if (!member.second) continue;
        member.second->sendToChannel(speaker, speechClass, text, channelId);
        heard = true;
    }
    return heard;
}
