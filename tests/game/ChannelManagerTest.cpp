// The chat channels a player may open: the six public ones, and its guild's channel, made the
// first time a member's list is built.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Player.h"
#include "game/ChannelManager.h"
#include "support/ProtocolFixtures.h"

namespace {

// Starts each test with a new ChannelManager and checks it by its return values, or by a log that
// the members' recording clients write to. The helper flattens the channels offered to a player
// into pairs of id and name, so that one comparison covers ids, names and order. Asking for that
// list is more than a reading: it makes the guild's channel, so a test that needs id 0 to lead
// somewhere has to ask for the list first.
std::vector<std::pair<uint16_t, std::string>> listed(ChannelManager& channels, const Player& player)
{
    std::vector<std::pair<uint16_t, std::string>> list;
    for (const ChatChannel* channel : channels.getChannelList(&player)) list.emplace_back(channel->getId(), channel->getName());
    return list;
}

// Vectors compare element by element, so the order here counts as much as the content. A guild's
// channel is not in it; the test that expects one puts it in front of a copy.
const std::vector<std::pair<uint16_t, std::string>> PUBLIC_CHANNELS = {
    {4, "Game-Chat"}, {5, "Trade"}, {6, "RL-Chat"}, {7, "Help"}, {8, "Power Abuse"}, {9, "Bug Abuse"},
};

TEST(ChannelManager, APlayerWithoutGuildIsOfferedThePublicChannelsInIdOrder)
{
    ChannelManager channels;
    const Player loner("Loner");
    EXPECT_EQ(listed(channels, loner), PUBLIC_CHANNELS);
    // 10 is one past the last public id, and 0 stands for the player's own guild, which this one
    // lacks.
    EXPECT_EQ(channels.getChannel(&loner, 10), nullptr);
    EXPECT_EQ(channels.getChannel(&loner, 0), nullptr);
    EXPECT_EQ(channels.getChannel(&loner, 5)->getName(), "Trade");
}

TEST(ChannelManager, TheGuildChannelIsMadeForTheFirstMemberAndSharedByTheNext)
{
    ChannelManager channels;
    Player first("First"), second("Second"), nameless("Nameless");
    // The first two share guild 12 and so must share a channel; the third has a guild number, 13,
    // but an empty guild name.
    first.setGuildInfo(2, 12, "Red Rose", "", "");
    second.setGuildInfo(2, 12, "Red Rose", "", "");
    nameless.setGuildInfo(2, 13, "", "", "");
    EXPECT_EQ(channels.getChannel(&first, 0), nullptr) << "not before a list is built";
    std::vector<std::pair<uint16_t, std::string>> expected = PUBLIC_CHANNELS;
    expected.insert(expected.begin(), {0, "Red Rose"});
    EXPECT_EQ(listed(channels, first), expected);
    // Pointers are compared, so the second member has to get the very channel made for the first,
    // not another of the same name.
    EXPECT_EQ(channels.getChannelList(&second).front(), channels.getChannel(&first, 0));
    EXPECT_EQ(channels.createChannel(&first, 0), nullptr) << "it exists";
    EXPECT_EQ(channels.createChannel(&first, 4), nullptr) << "only guild channels are made";
    EXPECT_EQ(listed(channels, nameless), PUBLIC_CHANNELS) << "a guild without a name has no channel";
}

}  // namespace

namespace {

// A player with a creature id of its own, as members are keyed by it, whose client writes what
// reaches it through a channel into a shared log.
struct Member {
    // The reference taken here is the one the destructor gives back, so the player stays valid for
    // as long as the test holds this object.
    Member(std::vector<std::string>& log, const std::string& name)
        : player(new Player(name, std::make_unique<WorldRecordingProtocol>(log, name)))
    {
        player->addRef();
        player->setID();
        player->removed = false;  // in the world, where members are
    }
    ~Member() { player->release(); }
    Player* player;
};

}  // namespace

TEST(ChannelManager, OpeningAndClosingAChannelSucceedsOnceAndOnlyForAChannelThatExists)
{
    ChannelManager channels;
    std::vector<std::string> log;
    Member ann(log, "Ann");
    Player* player = ann.player;
    player->setGuildInfo(2, 30, "Red Rose", "", "");
    EXPECT_FALSE(channels.addUserToChannel(player, 10));
    player->removed = true;
    EXPECT_FALSE(channels.addUserToChannel(player, 4)) << "a player out of the world joins nothing";
    player->removed = false;
    EXPECT_FALSE(channels.addUserToChannel(player, 0)) << "no member has built a list yet";
    EXPECT_TRUE(channels.addUserToChannel(player, 4));
    EXPECT_FALSE(channels.addUserToChannel(player, 4));
    EXPECT_TRUE(channels.removeUserFromChannel(player, 4));
    EXPECT_FALSE(channels.removeUserFromChannel(player, 4));
    EXPECT_FALSE(channels.removeUserFromChannel(player, 10));
    EXPECT_EQ(channels.getChannelName(player, 3), "");
    EXPECT_EQ(channels.getChannelName(player, 9), "Bug Abuse");
    EXPECT_EQ(channels.getChannelName(player, 0), "");
    // Called for its side effect: it makes the guild's channel, so that id 0 has a name and can be
    // joined from here on.
    channels.getChannelList(player);
    EXPECT_EQ(channels.getChannelName(player, 0), "Red Rose");
    EXPECT_TRUE(channels.addUserToChannel(player, 0));
    EXPECT_FALSE(channels.deleteChannel(player, 4)) << "public channels stay";
    // The player is still in the channel at this point, which does not keep it from being deleted.
    EXPECT_TRUE(channels.deleteChannel(player, 0));
    EXPECT_FALSE(channels.deleteChannel(player, 0));
    EXPECT_EQ(channels.getChannel(player, 0), nullptr);
}

TEST(ChannelManager, ChannelWordsReachEveryMemberInIdOrderAndNobodyElse)
{
    ChannelManager channels;
    std::vector<std::string> log;
    Member ann(log, "Ann"), bob(log, "Bob"), cid(log, "Cid");
    EXPECT_FALSE(channels.talkToChannel(ann.player, 5, "anyone?", 7)) << "nobody has it open";
    // Bob joins before Ann, yet Ann's line is expected first below: the order follows the creature
    // ids, not the joining. Cid sits in another channel and so does not hear even his own words.
    ASSERT_TRUE(channels.addUserToChannel(bob.player, 7));
    ASSERT_TRUE(channels.addUserToChannel(ann.player, 7));
    ASSERT_TRUE(channels.addUserToChannel(cid.player, 6));
    EXPECT_TRUE(channels.talkToChannel(cid.player, 5, "help", 7)) << "a speaker need not be a member";
    EXPECT_EQ(log, (std::vector<std::string>{"Ann channel 7 Cid 5 help", "Bob channel 7 Cid 5 help"}));
    EXPECT_FALSE(channels.talkToChannel(ann.player, 5, "help", 11));
}

TEST(ChannelManager, APlayerLeavesEveryChannelItHasOpenEvenAnOldGuildsAndTheGuildChangeHookLeavesThatOne)
{
    ChannelManager channels;
    std::vector<std::string> log;
    Member ann(log, "Ann"), bob(log, "Bob");
    for (Player* player : {ann.player, bob.player}) {
        player->setGuildInfo(2, 31, "Old Guild", "", "");
        channels.getChannelList(player);
        ASSERT_TRUE(channels.addUserToChannel(player, 0));
        ASSERT_TRUE(channels.addUserToChannel(player, 4));
        player->setGuildInfo(2, 32, "New Guild", "", "");  // the old guild's channel is still open
    }
    ChatChannel* oldGuild = channels.getChannel(ann.player, 0);
    EXPECT_EQ(oldGuild, nullptr) << "id 0 names the new guild now, which has no channel yet";

    // Two ways out are compared: Ann goes through the hook, which takes her out of the old guild's
    // channel only, and Bob leaves everything, channel 4 included. That is why only Ann hears Carl
    // at the end.
    channels.onGuildChange(ann.player);
    channels.removeUserFromAllChannels(bob.player);
    Member carl(log, "Carl");
    // In guild 31, Carl reaches the old channel by id 0, which Ann and Bob no longer can.
    carl.player->setGuildInfo(2, 31, "Old Guild", "", "");
    EXPECT_FALSE(channels.talkToChannel(carl.player, 5, "anyone left?", 0)) << "both are out of the old guild's";
    EXPECT_EQ(channels.getChannel(bob.player, 0)->getName(), "New Guild") << "leaving made the new guild's channel";
    EXPECT_TRUE(channels.talkToChannel(carl.player, 5, "hi", 4));
    EXPECT_EQ(log, std::vector<std::string>{"Ann channel 4 Carl 5 hi"}) << "the hook leaves the public channels be";
}
