// The client's party requests through the opcode table, read back as the bytes both clients get:
// an invitation with its texts, the party shields and the party skull after them, a message
// shorter than its creature id dropped for each of the four that carry one, and the leave request.
#include <string>

#include <gtest/gtest.h>

#include "protocol/ProtocolTestWorld.h"
#include "protocol/SocketPair.h"

namespace {

enum : uint8_t { INVITE = 0xA3, JOIN = 0xA4, REVOKE = 0xA5, PASS_LEADERSHIP = 0xA6, LEAVE = 0xA7 };
enum : uint8_t { TEXT = 0xB4, SKULL = 0x90, SHIELD = 0x91 };
constexpr uint8_t EVENT_TEXT = 22;
constexpr uint8_t PARTY_SKULL = 2;

class ProtocolPartyRequests : public ProtocolWorld {
protected:
    void SetUp() override
    {
        ProtocolWorld::SetUp();
        knight = addPlayer("Knight", Position(100, 100, 7));
        watcher = addPlayer("Watcher", Position(101, 100, 7));
        sent(knight);
        sent(watcher);
    }
    void request(Player* player, const std::string& body)
    {
        NetworkMessage msg;
        ASSERT_TRUE(receiveBody(body, msg));
        connection(player).dispatchMessage(msg);
    }
    uint32_t partyOf(const Player* player) const { return gameWorld->parties.partyOf(player->getID()); }

    Player* knight = nullptr;
    Player* watcher = nullptr;
};

}  // namespace

TEST_F(ProtocolPartyRequests, AnInvitationSendsBothTextsThenTheShieldsWithThePartySkull)
{
    const uint32_t k = knight->getID();
    const uint32_t w = watcher->getID();
    request(knight, Bytes().u8(INVITE).u32(w));
    EXPECT_EQ(sent(knight), Bytes()
                                .u8(TEXT).u8(EVENT_TEXT).str("Watcher has been invited.")
                                .u8(SHIELD).u32(k).u8(1).u8(SKULL).u32(k).u8(PARTY_SKULL)
                                .u8(SHIELD).u32(k).u8(4).u8(SKULL).u32(k).u8(PARTY_SKULL)
                                .u8(SHIELD).u32(w).u8(2)
                                .str());
    EXPECT_EQ(sent(watcher), Bytes()
                                 .u8(TEXT).u8(EVENT_TEXT).str("Knight invites you to her party.")
                                 .u8(SHIELD).u32(k).u8(2)
                                 .u8(SHIELD).u32(k).u8(1)
                                 .str());
}

TEST_F(ProtocolPartyRequests, EachRequestReachesItsRuleAndOneShorterThanItsIdIsDropped)
{
    const uint32_t k = knight->getID();
    const uint32_t w = watcher->getID();
    struct Case {
        const char* what;
        Player* from;
        uint8_t opcode;
        uint32_t named;
        uint32_t knightsParty, watchersParty;  // afterwards, when the whole message came
    };
    const Case cases[] = {
        {"the invitation", knight, INVITE, w, k, 0},
        {"the join", watcher, JOIN, k, k, k},
        {"passing the leadership", knight, PASS_LEADERSHIP, w, w, w},
    };
    for (const Case& c : cases) {
        const uint32_t knightsBefore = partyOf(knight);
        const uint32_t watchersBefore = partyOf(watcher);
        // Three bytes of the id: read past the end, so nothing happens and nothing is sent.
        request(c.from, Bytes().u8(c.opcode).u8(c.named).u8(c.named >> 8).u8(c.named >> 16));
        EXPECT_EQ(partyOf(knight), knightsBefore) << c.what;
        EXPECT_EQ(partyOf(watcher), watchersBefore) << c.what;
        EXPECT_EQ(sent(knight), "") << c.what;
        EXPECT_EQ(sent(watcher), "") << c.what;
        request(c.from, Bytes().u8(c.opcode).u32(c.named));
        EXPECT_EQ(partyOf(knight), c.knightsParty) << c.what;
        EXPECT_EQ(partyOf(watcher), c.watchersParty) << c.what;
        EXPECT_NE(sent(watcher), "") << c.what;
        sent(knight);
    }

    // The leave request of the knight ends a party of two; what follows its opcode is not read.
    request(knight, Bytes().u8(LEAVE).u8(0x55));
    EXPECT_EQ(partyOf(knight), 0u);
    EXPECT_EQ(partyOf(watcher), 0u);
    const std::string told = sent(watcher);
    EXPECT_NE(told.find("Your party has been disbanded."), std::string::npos);

    // A revoke: shorter, then whole.
    request(knight, Bytes().u8(INVITE).u32(w));
    sent(knight);
    sent(watcher);
    request(knight, Bytes().u8(REVOKE).u16(w));
    EXPECT_TRUE(gameWorld->parties.hasInvited(k, w));
    EXPECT_EQ(sent(watcher), "");
    request(knight, Bytes().u8(REVOKE).u32(w));
    EXPECT_FALSE(gameWorld->parties.hasInvited(k, w));
    EXPECT_EQ(sent(watcher), Bytes()
                                 .u8(TEXT).u8(EVENT_TEXT).str("Knight has revoked his invitation.")
                                 .u8(SHIELD).u32(k).u8(0)
                                 .str());
}
