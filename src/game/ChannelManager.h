// The chat channels of the process: six public channels from start-up and one channel per guild,
// made when a member first needs it. One instance, chatChannels, built before main runs; it is
// used under the game lock and owns every channel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game/ChatChannel.h"

class Player;

constexpr uint16_t GUILD_CHANNEL_ID = 0;  // a request's id 0 names the requesting player's guild

class ChannelManager {
public:
    // The public channels 4 to 9.
    ChannelManager();

    // A public channel by id, or for id 0 the channel of the player's guild; null when there is
    // none. Never makes one.
    ChatChannel* getChannel(const Player* player, uint16_t channelId) const;
    // Makes the channel of the player's guild, named as the player knows its guild; null for an
    // id other than 0 and when the channel exists.
    ChatChannel* createChannel(const Player* player, uint16_t channelId);
    // The channels the player may open: its guild's first (made when missing) when it has a guild
    // id and name, then the public channels by id.
    std::vector<ChatChannel*> getChannelList(const Player* player);

private:
    // Declared in this order, so the guild channels go first at the end.
    std::map<uint16_t, std::unique_ptr<ChatChannel>> publicChannels;  // by channel id
    std::map<uint32_t, std::unique_ptr<ChatChannel>> guildChannels;   // by guild id
};

extern ChannelManager chatChannels;
