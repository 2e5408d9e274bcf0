// The client's VIP requests to the server process over TCP, with two characters of the demo
// account: a name added is answered with its entry (online or not), refused with its text when no
// character has it or the list is full, removed without an answer, and the list is in the
// account's VIP file once the player has left.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "support/TestSupport.h"
#include "support/WorldServer.h"

namespace {

constexpr uint8_t CANCEL_CLASS = 23;
const std::string NO_SUCH_PLAYER = "A player with that name does not exist.";
const std::string LIST_FULL = "Your VIP list is currently full, please remove some of your VIP's before adding more.";

std::string addVip(const std::string& name)
{
    return std::string("\xDC") + char(name.size() & 0xFF) + char(name.size() >> 8) + name;
}

std::string removeVip(uint32_t entryId)
{
    std::string body("\xDD");
    for (int shift = 0; shift < 32; shift += 8) body += char((entryId >> shift) & 0xFF);
    return body;
}

class VipRequests : public WorldServerTest {
protected:
    // The answer to an add: the entry, or nothing when a cancel text came instead (kept in refusal).
    std::optional<ServerMessage> add(GameClient& game, const std::string& name)
    {
        refusal.clear();
        EXPECT_TRUE(game.send(addVip(name))) << name;
        const std::optional<ServerMessage> answer = game.waitForAny([](const ServerMessage& msg) {
            return msg.opcode == 0xD2 || (msg.opcode == 0xB4 && msg.value == CANCEL_CLASS);
        });
        EXPECT_TRUE(answer) << name << "\n" << server->output();
        if (!answer || answer->opcode == 0xD2) return answer;
        refusal = answer->text;
        return std::nullopt;
    }
    std::string vipFile() const { return readWholeFile(dir.file("vip/123456.xml")); }

    std::string refusal;
};

}  // namespace

TEST_F(VipRequests, AddedNamesComeBackAsEntriesRefusedOnesAsTextsAndTheListIsSavedOnLeaving)
{
    startServer();
    auto knight = enter("Demo Knight");

    const std::optional<ServerMessage> offline = add(*knight, "Demo Sorcerer");
    ASSERT_TRUE(offline) << refusal;
    EXPECT_EQ(offline->id, 1u);
    EXPECT_EQ(offline->text, "Demo Sorcerer");
    EXPECT_EQ(offline->value, 2u);

    auto sorcerer = enter("Demo Sorcerer");
    const std::optional<ServerMessage> online = add(*knight, "demo sorcerer");  // kept as sent
    ASSERT_TRUE(online) << refusal;
    EXPECT_EQ(online->id, 2u);
    EXPECT_EQ(online->text, "demo sorcerer");
    EXPECT_EQ(online->value, 1u);

    for (const char* name : {"Nobody Here", "../accounts/123456", ""}) {
        EXPECT_FALSE(add(*knight, name)) << name;
        EXPECT_EQ(refusal, NO_SUCH_PLAYER) << name;
    }

    const std::optional<ServerMessage> own = add(*knight, "Demo Knight");
    ASSERT_TRUE(own) << refusal;
    EXPECT_EQ(own->id, 3u);
    EXPECT_EQ(own->value, 1u);

    ASSERT_TRUE(knight->send(removeVip(1)));
    const std::optional<ServerMessage> again = add(*knight, "Demo Sorcerer");  // into the emptied slot
    ASSERT_TRUE(again) << refusal;
    EXPECT_EQ(again->id, 1u);
    ASSERT_TRUE(knight->send(removeVip(2)));

    ASSERT_TRUE(knight->logout());
    ASSERT_TRUE(knight->waitForClose());
    EXPECT_EQ(vipFile(), "<?xml version=\"1.0\"?>\n<vips><vip name=\"Demo Sorcerer\"/><vip name=\"Demo Knight\"/></vips>\n")
        << server->output();
}

TEST_F(VipRequests, AFullListRefusesTheThirtyFirstNameAndOnlyEntryIdsOneToThirtyFreeASlot)
{
    startServer();
    auto knight = enter("Demo Knight");
    for (uint32_t entryId = 1; entryId <= 30; ++entryId) {
        const std::optional<ServerMessage> entry = add(*knight, "Demo Sorcerer");
        ASSERT_TRUE(entry) << entryId << " " << refusal;
        EXPECT_EQ(entry->id, entryId);
    }
    EXPECT_FALSE(add(*knight, "Demo Sorcerer"));
    EXPECT_EQ(refusal, LIST_FULL);

    ASSERT_TRUE(knight->send(removeVip(0)));
    ASSERT_TRUE(knight->send(removeVip(31)));
    EXPECT_FALSE(add(*knight, "Demo Knight"));
    EXPECT_EQ(refusal, LIST_FULL);

    ASSERT_TRUE(knight->send(removeVip(30)));
    const std::optional<ServerMessage> last = add(*knight, "Demo Knight");
    ASSERT_TRUE(last) << refusal;
    EXPECT_EQ(last->id, 30u);
}
