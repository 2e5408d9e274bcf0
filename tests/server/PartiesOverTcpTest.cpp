// Parties in a server process, spoken to over TCP as the game client speaks: a party from the
// invitation over a revoked invitation, the joins, the passed leadership and a member leaving to
// its end when the leader logs out, with every text, party shield and skull message each client
// gets in order; the party ending when its leader's client drops, while a member that drops
// leaves the rest together; and the shields and party skulls of the creature records a client
// gets when a member or an invited player comes into its view.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "support/CharacterServer.h"

namespace {

enum : uint8_t { STEP_EAST = 0x66, STEP_WEST = 0x68, INVITE = 0xA3, JOIN = 0xA4, REVOKE = 0xA5, PASS = 0xA6, LEAVE = 0xA7 };
enum : uint8_t { REMOVE_THING = 0x6C, CREATURE_MOVE = 0x6D, SKULL = 0x90, SHIELD = 0x91, TEXT = 0xB4 };
constexpr uint32_t EVENT_TEXT = 22;

using Lines = std::vector<std::string>;

std::string withId(uint8_t opcode, uint32_t creatureId)
{
    return std::string(1, char(opcode)) + wireU32(creatureId);
}

bool isPartyNews(const ServerMessage& msg)
{
    return msg.opcode == SHIELD || msg.opcode == SKULL || (msg.opcode == TEXT && msg.value == EVENT_TEXT);
}

// What a client is told of parties, read in order: "text <words>", "shield <name> <n>",
// "skull <name> <n>", the names those of the clients that logged in.
class PartyReader {
public:
    void add(const std::string& name, GameClient& client) { names[client.ownId()] = name; }
    // The next count messages the client gets, waiting for them as long as its time-out allows.
    Lines next(GameClient& client, size_t count)
    {
        size_t& cursor = cursors[&client];
        Lines news;
        while (news.size() < count) {
            const std::vector<ServerMessage>& all = client.received();
            for (; cursor < all.size() && news.size() < count; ++cursor)
                if (isPartyNews(all[cursor])) news.push_back(describe(all[cursor]));
            if (news.size() < count && !client.waitForAny(isPartyNews)) break;
        }
        return news;
    }

private:
    std::string describe(const ServerMessage& msg) const
    {
        if (msg.opcode == TEXT) return "text " + msg.text;
        const auto named = names.find(msg.id);
        const std::string name = named != names.end() ? named->second : std::to_string(msg.id);
        return std::string(msg.opcode == SHIELD ? "shield " : "skull ") + name + " " + std::to_string(msg.value);
    }

    std::map<uint32_t, std::string> names;
    std::map<const GameClient*, size_t> cursors;
};

class PartiesOverTcp : public CharacterServerTest {};
class PartiesOverTcpConcurrency : public PartiesOverTcp {};

}  // namespace

TEST_F(PartiesOverTcp, APartyFromTheInvitationToItsEndTellsEveryClientItsTextsAndShieldsInOrder)
{
    Character cidFile{"Cid", Position(124, 108, 7)};
    cidFile.sex = 0;
    start({{"Ann", Position(122, 108, 7)}, {"Bob", Position(123, 108, 7)}, cidFile});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    auto cid = enterAs("Cid");
    PartyReader reader;
    reader.add("Ann", *ann);
    reader.add("Bob", *bob);
    reader.add("Cid", *cid);
    const uint32_t annId = ann->ownId(), bobId = bob->ownId(), cidId = cid->ownId();

    struct Step {
        const char* what;
        GameClient* from;
        std::string request;
        std::vector<std::pair<GameClient*, Lines>> told;
    };
    const Lines invitedCid = {"text Cid has been invited.", "shield Ann 1", "skull Ann 2", "shield Ann 4",
                              "skull Ann 2", "shield Cid 2"};
    const Lines cidInvited = {"text Ann invites you to his party.", "shield Ann 2", "shield Ann 1"};
    const Step steps[] = {
        {"Ann invites Bob", ann.get(), withId(INVITE, bobId),
         {{ann.get(), {"text Bob has been invited.", "shield Ann 1", "skull Ann 2", "shield Ann 4", "skull Ann 2",
                       "shield Bob 2"}},
          {bob.get(), {"text Ann invites you to his party.", "shield Ann 2", "shield Ann 1"}}}},
        {"Ann invites Cid", ann.get(), withId(INVITE, cidId), {{ann.get(), invitedCid}, {cid.get(), cidInvited}}},
        {"Ann revokes Cid's invitation", ann.get(), withId(REVOKE, cidId),
         {{ann.get(), {"text Invitation for Cid has been revoked.", "shield Cid 0"}},
          {cid.get(), {"text Ann has revoked his invitation.", "shield Ann 0"}}}},
        {"Bob joins", bob.get(), withId(JOIN, annId),
         {{bob.get(), {"text You have joined Ann's party.", "shield Ann 3", "skull Ann 2", "shield Ann 4",
                       "skull Ann 2", "shield Bob 3", "skull Bob 2"}},
          {ann.get(), {"text Bob has joined the party.", "shield Bob 3", "skull Bob 2"}}}},
        {"Ann invites Cid again", ann.get(), withId(INVITE, cidId), {{ann.get(), invitedCid}, {cid.get(), cidInvited}}},
        {"Cid joins", cid.get(), withId(JOIN, annId),
         {{cid.get(), {"text You have joined Ann's party.", "shield Ann 3", "skull Ann 2", "shield Ann 4",
                       "skull Ann 2", "shield Bob 3", "skull Bob 2", "shield Cid 3", "skull Cid 2"}},
          {ann.get(), {"text Cid has joined the party.", "shield Cid 3", "skull Cid 2"}},
          {bob.get(), {"text Cid has joined the party.", "shield Cid 3", "skull Cid 2"}}}},
        {"Ann passes the leadership to Bob", ann.get(), withId(PASS, bobId),
         {{bob.get(), {"text You are now leader of your party.", "shield Bob 4", "skull Bob 2", "shield Ann 3",
                       "skull Ann 2"}},
          {ann.get(), {"text Bob is now leader of your party.", "shield Bob 4", "skull Bob 2", "shield Ann 3",
                       "skull Ann 2"}},
          {cid.get(), {"text Bob is now leader of your party.", "shield Bob 4", "skull Bob 2", "shield Ann 3",
                       "skull Ann 2"}}}},
        {"Cid leaves a party of three", cid.get(), std::string(1, char(LEAVE)),
         {{ann.get(), {"text Cid has left the party", "shield Cid 0", "skull Cid 0"}},
          {bob.get(), {"text Cid has left the party", "shield Cid 0", "skull Cid 0"}},
          {cid.get(), {"shield Ann 0", "skull Ann 0", "shield Bob 0", "skull Bob 0", "shield Cid 0", "skull Cid 0",
                       "shield Cid 0", "skull Cid 0", "text You have left the party."}}}},
        // Bob, the leader, is out of the world before the party ends: Ann sees the others plain.
        {"Bob logs out", bob.get(), std::string(1, '\x14'),
         {{ann.get(), {"shield Ann 0", "skull Ann 0", "skull Ann 0", "shield Cid 0", "skull Cid 0", "skull Cid 0",
                       "text Your party has been disbanded."}}}},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.from->send(step.request)) << step.what;
        for (const auto& [client, lines] : step.told)
            EXPECT_EQ(reader.next(*client, lines.size()), lines) << step.what << "\n" << server->output();
    }
    // Nothing more came for anybody: Cid, outside the party, heard nothing of its end.
    ASSERT_TRUE(cid->send(withId(INVITE, annId)));
    EXPECT_EQ(reader.next(*cid, 1), Lines{"text Ann has been invited."});
    EXPECT_EQ(reader.next(*ann, 1), Lines{"text Cid invites you to her party."});
}

TEST_F(PartiesOverTcpConcurrency, ALeaderWhoseClientDropsEndsThePartyAndADroppedMemberLeavesTheRestTogether)
{
    start({{"Ann", Position(122, 108, 7)}, {"Bob", Position(123, 108, 7)}, {"Cid", Position(124, 108, 7)},
           {"Dan", Position(125, 108, 7)}});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    auto cid = enterAs("Cid");
    auto dan = enterAs("Dan");
    PartyReader reader;
    for (auto& [name, client] : {std::pair{"Ann", ann.get()}, {"Bob", bob.get()}, {"Cid", cid.get()}, {"Dan", dan.get()}})
        reader.add(name, *client);
    const auto joinAnn = [&](GameClient& member) {
        ASSERT_TRUE(ann->send(withId(INVITE, member.ownId())));
        ASSERT_EQ(reader.next(member, 3).front(), "text Ann invites you to his party.");
        ASSERT_TRUE(member.send(withId(JOIN, ann->ownId())));
        ASSERT_EQ(reader.next(member, 1), Lines{"text You have joined Ann's party."});
    };
    for (GameClient* member : {bob.get(), cid.get(), dan.get()}) joinAnn(*member);

    // Dan's client drops: Dan, in no fight, leaves the world and the party; three stay together.
    dan->drop();
    for (GameClient* member : {ann.get(), bob.get(), cid.get()}) {
        EXPECT_TRUE(member->waitFor(TEXT, [](const ServerMessage& msg) { return msg.text == "Dan has left the party"; }))
            << server->output();
    }
    // The leader's client drops: the party is over for the two left.
    ann->drop();
    for (GameClient* member : {bob.get(), cid.get()}) {
        const auto disbanded = [](const ServerMessage& msg) { return msg.text == "Your party has been disbanded."; };
        EXPECT_TRUE(member->waitFor(TEXT, disbanded));
        EXPECT_EQ(std::count_if(member->received().begin(), member->received().end(), disbanded), 1);
    }
    // Bob is in no party any more: Cid invites him without a word of one.
    ASSERT_TRUE(cid->send(withId(INVITE, bob->ownId())));
    EXPECT_TRUE(cid->waitFor(TEXT, [](const ServerMessage& msg) { return msg.text == "Bob has been invited."; }));
}

TEST_F(PartiesOverTcp, CreatureRecordsShowTheShieldsAndThePartySkullOfWhoComesIntoView)
{
    // Cid stands east and Dan west of the view of Ann and Bob, and neither sees them.
    start({{"Ann", Position(122, 108, 7)}, {"Bob", Position(123, 108, 7)}, {"Cid", Position(133, 108, 7)},
           {"Dan", Position(112, 108, 7)}});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    auto cid = enterAs("Cid");
    auto dan = enterAs("Dan");
    PartyReader reader;
    // Each request waits for the answer to the one before: two clients' requests keep no order.
    for (GameClient* member : {bob.get(), cid.get()}) {
        ASSERT_TRUE(ann->send(withId(INVITE, member->ownId())));
        ASSERT_EQ(reader.next(*member, 3).front(), "text Ann invites you to his party.");
        ASSERT_TRUE(member->send(withId(JOIN, ann->ownId())));
        ASSERT_EQ(reader.next(*member, 1), Lines{"text You have joined Ann's party."});
    }
    ASSERT_TRUE(ann->send(withId(INVITE, dan->ownId())));
    ASSERT_EQ(reader.next(*dan, 1), Lines{"text Ann invites you to his party."});

    // Each walks three squares towards the others.
    const auto walk = [](GameClient& walker, uint8_t step, int32_t squares) {
        for (int32_t i = 0; i < squares; ++i) {
            const Position from = walker.ownPosition();
            ASSERT_TRUE(walker.send(std::string(1, char(step))));
            ASSERT_TRUE(walker.waitFor(CREATURE_MOVE, [&](const ServerMessage& msg) { return msg.from == from; }));
        }
    };
    walk(*cid, STEP_WEST, 3);
    walk(*dan, STEP_EAST, 3);

    // The last record the viewer got of the creature, waiting for one when none came yet.
    const auto lastRecord = [](GameClient& viewer, const GameClient& seen) {
        const auto holds = [&seen](const ServerMessage& msg) {
            return std::any_of(msg.creatures.begin(), msg.creatures.end(),
                               [&seen](const SeenCreature& record) { return record.id == seen.ownId(); });
        };
        SeenCreature found;
        for (bool waited = false;; waited = true) {
            for (const ServerMessage& msg : viewer.received())
                for (const SeenCreature& record : msg.creatures)
                    if (record.id == seen.ownId()) found = record;
            if (found.id != 0 || waited || !viewer.waitForAny(holds)) return found;
        }
    };
    struct Case {
        const char* what;
        GameClient* viewer;
        const GameClient* seen;
        uint8_t skull, shield;
    };
    const Case cases[] = {
        {"a member sees the leader", cid.get(), ann.get(), 2, 4},
        {"a member sees a member", cid.get(), bob.get(), 2, 3},
        {"the leader sees a member", ann.get(), cid.get(), 2, 3},
        {"a member sees the new one", bob.get(), cid.get(), 2, 3},
        {"the invited sees who invited it", dan.get(), ann.get(), 0, 1},
        {"the inviter sees who it invited", ann.get(), dan.get(), 0, 2},
        {"a member sees the one its leader invited", bob.get(), dan.get(), 0, 0},
        {"the invited sees a member", dan.get(), bob.get(), 0, 0},
    };
    for (const Case& c : cases) {
        const SeenCreature record = lastRecord(*c.viewer, *c.seen);
        ASSERT_EQ(record.id, c.seen->ownId()) << c.what;
        EXPECT_EQ(record.skull, c.skull) << c.what;
        EXPECT_EQ(record.shield, c.shield) << c.what;
    }
}
