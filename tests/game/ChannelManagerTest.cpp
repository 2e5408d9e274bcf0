// The chat channels a player may open: the six public ones, and its guild's channel, made the
// first time a member's list is built.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Player.h"
#include "game/ChannelManager.h"

namespace {

std::vector<std::pair<uint16_t, std::string>> listed(ChannelManager& channels, const Player& player)
{
    std::vector<std::pair<uint16_t, std::string>> list;
    for (const ChatChannel* channel : channels.getChannelList(&player)) list.emplace_back(channel->getId(), channel->getName());
    return list;
}

const std::vector<std::pair<uint16_t, std::string>> PUBLIC_CHANNELS = {
    {4, "Game-Chat"}, {5, "Trade"}, {6, "RL-Chat"}, {7, "Help"}, {8, "Power Abuse"}, {9, "Bug Abuse"},
};

TEST(ChannelManager, APlayerWithoutGuildIsOfferedThePublicChannelsInIdOrder)
{
    ChannelManager channels;
    const Player loner("Loner");
    EXPECT_EQ(listed(channels, loner), PUBLIC_CHANNELS);
    EXPECT_EQ(channels.getChannel(&loner, 10), nullptr);
    EXPECT_EQ(channels.getChannel(&loner, 0), nullptr);
    EXPECT_EQ(channels.getChannel(&loner, 5)->getName(), "Trade");
}

TEST(ChannelManager, TheGuildChannelIsMadeForTheFirstMemberAndSharedByTheNext)
{
    ChannelManager channels;
    Player first("First"), second("Second"), nameless("Nameless");
    first.setGuildInfo(2, 12, "Red Rose", "", "");
    second.setGuildInfo(2, 12, "Red Rose", "", "");
    nameless.setGuildInfo(2, 13, "", "", "");
    EXPECT_EQ(channels.getChannel(&first, 0), nullptr) << "not before a list is built";
    std::vector<std::pair<uint16_t, std::string>> expected = PUBLIC_CHANNELS;
    expected.insert(expected.begin(), {0, "Red Rose"});
    EXPECT_EQ(listed(channels, first), expected);
    EXPECT_EQ(channels.getChannelList(&second).front(), channels.getChannel(&first, 0));
    EXPECT_EQ(channels.createChannel(&first, 0), nullptr) << "it exists";
    EXPECT_EQ(channels.createChannel(&first, 4), nullptr) << "only guild channels are made";
    EXPECT_EQ(listed(channels, nameless), PUBLIC_CHANNELS) << "a guild without a name has no channel";
}

}  // namespace
