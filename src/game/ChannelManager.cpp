// The channel list a player may open, with the guild channels made on demand, and the members of
// the channels.
#include "game/ChannelManager.h"

#include "creatures/Player.h"

ChannelManager chatChannels;

namespace {

struct PublicChannel {
    uint16_t id;
    const char* name;
};
constexpr PublicChannel PUBLIC_CHANNELS[] = {
    {4, "Game-Chat"}, {5, "Trade"}, {6, "RL-Chat"}, {7, "Help"}, {8, "Power Abuse"}, {9, "Bug Abuse"},
};

}  // namespace

ChannelManager::ChannelManager()
{
    for (const PublicChannel& channel : PUBLIC_CHANNELS)
        publicChannels[channel.id] = std::make_unique<ChatChannel>(channel.id, channel.name);
}

ChatChannel* ChannelManager::getChannel(const Player* player, uint16_t channelId) const
{
    if (channelId == GUILD_CHANNEL_ID) {
        const auto found = guildChannels.find(uint32_t(player->getGuildId()));
        return found != guildChannels.end() ? found->second.get() : nullptr;
    }
    const auto found = publicChannels.find(channelId);
    return found != publicChannels.end() ? found->second.get() : nullptr;
}

ChatChannel* ChannelManager::createChannel(const Player* player, uint16_t channelId)
{
    if (channelId != GUILD_CHANNEL_ID || getChannel(player, channelId)) return nullptr;
    auto& channel = guildChannels[uint32_t(player->getGuildId())];
    channel = std::make_unique<ChatChannel>(GUILD_CHANNEL_ID, player->getGuildName());
    return channel.get();
}

std::vector<ChatChannel*> ChannelManager::getChannelList(const Player* player)
{
    std::vector<ChatChannel*> list;
    if (player->getGuildId() != 0 && !player->getGuildName().empty()) {
        ChatChannel* guild = getChannel(player, GUILD_CHANNEL_ID);
        if (!guild) guild = createChannel(player, GUILD_CHANNEL_ID);
        if (guild) list.push_back(guild);
    }
    for (const auto& entry : publicChannels) list.push_back(entry.second.get());
    return list;
}

bool ChannelManager::deleteChannel(const Player* player, uint16_t channelId)
{
    if (channelId != GUILD_CHANNEL_ID) return false;
    return guildChannels.erase(uint32_t(player->getGuildId())) > 0;
}

bool ChannelManager::addUserToChannel(Player* player, uint16_t channelId)
{
    // A request that comes in while its player is being taken out of the world must not put it
    // back into a channel after its removal took it out of all of them.
    if (player->removed) return false;
    ChatChannel* channel = getChannel(player, channelId);
    return channel && channel->addUser(player);
}

bool ChannelManager::removeUserFromChannel(const Player* player, uint16_t channelId)
{
    ChatChannel* channel = getChannel(player, channelId);
    return channel && channel->removeUser(player);
}

bool ChannelManager::talkToChannel(const Player* player, uint8_t speechClass, const std::string& text,
                                   uint16_t channelId)
{
    const ChatChannel* channel = getChannel(player, channelId);
    return channel && channel->talk(player, speechClass, text, channelId);
}

std::string ChannelManager::getChannelName(const Player* player, uint16_t channelId) const
{
    const ChatChannel* channel = getChannel(player, channelId);
    return channel ? channel->getName() : std::string();
}

void ChannelManager::removeUserFromAllChannels(const Player* player)
{
    for (ChatChannel* channel : getChannelList(player)) channel->removeUser(player);
    // The list names only the current guild's channel; an old guild's must not keep the player.
    for (const auto& entry : guildChannels) entry.second->removeUser(player);
}

void ChannelManager::onGuildChange(const Player* player)
{
    for (const auto& entry : guildChannels)
        if (entry.first != uint32_t(player->getGuildId())) entry.second->removeUser(player);
}
