// The client's channel and speech requests through the opcode table, read back as the bytes the
// clients get: the channel dialog of a guild member, opening its guild's channel, speech in it
// reaching the guild's members only, and a guild change that takes a member out of it.
#include <string>

#include <gtest/gtest.h>

#include "game/ChannelManager.h"
#include "protocol/SocketPair.h"
#include "protocol/ProtocolTestWorld.h"

namespace {

class ProtocolChatRequests : public ProtocolWorld {
protected:
    void TearDown() override
    {
        // These players leave no channel entries behind for later tests.
        for (Player* player : players) chatChannels.removeUserFromAllChannels(player);
        ProtocolWorld::TearDown();
    }
    void request(Player* player, const std::string& body)
    {
        NetworkMessage msg;
        ASSERT_TRUE(receiveBody(body, msg));
        connection(player).dispatchMessage(msg);
    }
};

}  // namespace

TEST_F(ProtocolChatRequests, GuildMembersListOpenAndTalkInTheirGuildsChannelAndNobodyElseHearsIt)
{
    Player* ann = addPlayer("Ann", Position(100, 100, 7));
    Player* bob = addPlayer("Bob", Position(130, 130, 7));
    Player* cid = addPlayer("Cid", Position(101, 100, 7));  // beside Ann, in no guild
    ann->setGuildInfo(2, 9077, "Red Rose", "", "");
    bob->setGuildInfo(2, 9077, "Red Rose", "", "");

    request(ann, "\x97");
    EXPECT_EQ(sent(ann), Bytes()
                             .u8(0xAB).u8(7)
                             .u16(0).str("Red Rose")
                             .u16(4).str("Game-Chat").u16(5).str("Trade").u16(6).str("RL-Chat")
                             .u16(7).str("Help").u16(8).str("Power Abuse").u16(9).str("Bug Abuse")
                             .str());

    const std::string openGuild = Bytes().u8(0x98).u16(0);
    for (Player* member : {ann, bob}) {
        request(member, openGuild);
        EXPECT_EQ(sent(member), Bytes().u8(0xAC).u16(0).str("Red Rose").str()) << member->getName();
    }
    request(ann, openGuild);
    request(cid, openGuild);
    EXPECT_EQ(sent(ann), "") << "open already";
    EXPECT_EQ(sent(cid), "") << "no guild, no channel";

    const std::string meeting = Bytes().u8(0x96).u8(5).u16(0).str("meeting at noon");
    const std::string heard = Bytes().u8(0xAA).str("Ann").u8(5).u16(0).str("meeting at noon");
    request(ann, meeting);
    EXPECT_EQ(sent(ann), heard);
    EXPECT_EQ(sent(bob), heard) << "far away, in the guild";
    EXPECT_EQ(sent(cid), "") << "beside the speaker, not in the channel";

    bob->setGuildInfo(2, 9078, "Blue Moon", "", "");
    chatChannels.onGuildChange(bob);
    request(ann, meeting);
    EXPECT_EQ(sent(ann), heard);
    EXPECT_EQ(sent(bob), "") << "out of the old guild's channel";

    request(ann, Bytes().u8(0x99).u16(0));
    request(ann, meeting);
    EXPECT_EQ(sent(ann), "") << "closed";
}
