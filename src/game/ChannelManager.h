// The chat channels of the process: six public channels from start-up and one channel per guild,
// made when a member first needs it. One instance, chatChannels, built before main runs; it is
// used under the game lock and owns every channel. Members are players in the world: leaving it
// takes a player out of every channel, and a guild change out of its old guild's channel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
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
    // Deletes the channel of the player's guild; false for an id other than 0 and when it has none.
    bool deleteChannel(const Player* player, uint16_t channelId);

    // Membership by the channel a request names; false when there is none or nothing changed, and
    // a player out of the world joins none.
    bool addUserToChannel(Player* player, uint16_t channelId);
    bool removeUserFromChannel(const Player* player, uint16_t channelId);
    // The words reach every member of the channel; false when there is none or nobody has it open.
    bool talkToChannel(const Player* player, uint8_t speechClass, const std::string& text, uint16_t channelId);
    // The name the channel shows; empty when there is none.
    std::string getChannelName(const Player* player, uint16_t channelId) const;

    // For a player leaving the world: out of every channel of its list (which makes its guild's
    // channel when missing) and out of any guild channel it still had open from an old guild.
    void removeUserFromAllChannels(const Player* player);
    // For a player whose guild data changed: out of every guild channel but its current guild's.
    // Whoever changes an online player's guild calls it after the change.
    void onGuildChange(const Player* player);

private:
    // Declared in this order, so the guild channels go first at the end.
    std::map<uint16_t, std::unique_ptr<ChatChannel>> publicChannels;  // by channel id
    std::map<uint32_t, std::unique_ptr<ChatChannel>> guildChannels;   // by guild id
};

extern ChannelManager chatChannels;
