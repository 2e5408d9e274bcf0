// Parties in a test world: a party from the invitation over the join, the passed leadership and a
// member leaving to its end, with every text and shield each client is sent in order; the
// requests the rules refuse; a revoked invitation; the leader's leaving; a join that ends the
// other invitations; and players leaving the world with their party and invitations.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/WorldFixtures.h"

namespace {

using Lines = std::vector<std::string>;

// Three players in a world of their own, entered in this order, so their creature ids ascend:
// Ann (a man), Bob and Cid (women).
struct PartyWorld {
    // The settings are loaded before the players enter, and the log is emptied at the end, so a
    // test begins with no lines left from the entering.
    PartyWorld()
    {
        loadTestConfig("");
        ann = world.enterPlayer("Ann", Position(100, 100, 7));
        bob = world.enterPlayer("Bob", Position(101, 100, 7));
        cid = world.enterPlayer("Cid", Position(102, 100, 7));
        // This value makes the texts about Ann read "his", as in "Ann invites you to his party."
        // Bob and Cid keep the value they were made with, and theirs read "her".
        ann->sex = 1;
        world.takeLog();
    }
    // A party is known by the creature id of its leader: each member gets the leader's id, the
    // leader gets its own, and 0 means no party. With Ann leading Bob, both answer Ann's id.
    uint32_t partyOf(const Player* player) const { return game.parties.partyOf(player->getID()); }
    // Ann leads Bob and Cid, who joined in that order.
    void annLeadsAll()
    {
        // Each join needs its invitation to stand first. The first invitation already makes Ann
        // the leader of a party of one, which Bob and then Cid enter, so Ann may invite Cid while
        // Bob is a member.
        game.playerInviteToParty(ann, bob->getID());
        game.playerJoinParty(bob, ann->getID());
        game.playerInviteToParty(ann, cid->getID());
        game.playerJoinParty(cid, ann->getID());
        world.takeLog();
    }
    // The texts of the players that were told their party ended.
    Lines disbanded() const
    {
        // This reads the log without emptying it, so a test can search the same lines again
        // afterwards. The lines keep the order in which they were sent.
        Lines told;
        for (const std::string& line : world.log)
            if (line.find("text 22 Your party has been disbanded.") != std::string::npos) told.push_back(line);
        return told;
    }

    // The world has to stay declared above the reference to its game, because members are
    // initialised in the order of their declaration and the reference binds to a part of the
    // world.
    TestWorld world;
    Game& game = world.game;
    Player* ann = nullptr;
    Player* bob = nullptr;
    Player* cid = nullptr;
};

// Each TEST_F gets a new object of this class, and with it a new world whose members it can name
// directly. PartyWorld stays a plain struct, so that the tests working through a table can make
// one world for each case.
class GamePartyTest : public ::testing::Test, public PartyWorld {};

}  // namespace

// The steps run in one world, each starting from the state the step before it left, so the rows
// can't be reordered or dropped alone. The whole list of lines is compared: one that is missing,
// added or out of order fails its step.
TEST_F(GamePartyTest, APartyFromTheInvitationToItsEndTellsEachClientItsTextsAndShieldsInOrder)
{
    struct Step {
        const char* what;
        std::function<void()> request;
        Lines told;
    };
    // A line names the client that receives it, then the kind, then the player it is about. In
    // these rows the leader ends with shield 4, another member with 3 and a player in no party
    // with 0. When Ann passes the leadership, for example, every client gets 4 for Bob and 3 for
    // Ann. The invitation sends Ann two shields about itself, first 1 and then 4, and both are
    // expected.
    const Step steps[] = {
        {"Ann invites Bob", [&] { game.playerInviteToParty(ann, bob->getID()); },
         {"Ann text 22 Bob has been invited.", "Bob text 22 Ann invites you to his party.", "Bob shield Ann 2",
          "Ann shield Ann 1 party skull", "Ann shield Ann 4 party skull", "Ann shield Bob 2", "Bob shield Ann 1"}},
        {"Bob joins", [&] { game.playerJoinParty(bob, ann->getID()); },
         {"Bob text 22 You have joined Ann's party.", "Ann text 22 Bob has joined the party.",
          "Ann shield Bob 3 party skull", "Bob shield Ann 3 party skull", "Bob shield Ann 4 party skull",
          "Bob shield Bob 3 party skull"}},
        {"Ann invites Cid", [&] { game.playerInviteToParty(ann, cid->getID()); },
         {"Ann text 22 Cid has been invited.", "Cid text 22 Ann invites you to his party.", "Cid shield Ann 2",
          "Ann shield Ann 1 party skull", "Ann shield Ann 4 party skull", "Ann shield Cid 2", "Cid shield Ann 1"}},
        {"Cid joins", [&] { game.playerJoinParty(cid, ann->getID()); },
         {"Cid text 22 You have joined Ann's party.", "Ann text 22 Cid has joined the party.",
          "Ann shield Cid 3 party skull", "Cid shield Ann 3 party skull", "Cid shield Ann 4 party skull",
          "Bob text 22 Cid has joined the party.", "Bob shield Cid 3 party skull", "Cid shield Bob 3 party skull",
          "Cid shield Cid 3 party skull"}},
        {"Ann passes the leadership to Bob", [&] { game.playerPassPartyLeadership(ann, bob->getID()); },
         {"Bob text 22 You are now leader of your party.", "Ann text 22 Bob is now leader of your party.",
          "Ann shield Bob 4 party skull", "Ann shield Ann 3 party skull", "Bob shield Bob 4 party skull",
          "Bob shield Ann 3 party skull", "Cid text 22 Bob is now leader of your party.",
          "Cid shield Bob 4 party skull", "Cid shield Ann 3 party skull"}},
        {"Cid leaves a party of three", [&] { game.LeaveParty(cid); },
         {"Ann text 22 Cid has left the party", "Ann shield Cid 0 clear skull", "Cid shield Ann 0 clear skull",
          "Bob text 22 Cid has left the party", "Bob shield Cid 0 clear skull", "Cid shield Bob 0 clear skull",
          "Cid shield Cid 0 clear skull", "Cid shield Cid 0 clear skull", "Cid text 22 You have left the party."}},
        {"Ann leaves a party of two, which ends", [&] { game.LeaveParty(ann); },
         {"Ann shield Ann 0 clear skull", "Ann shield Ann 0 clear skull", "Bob text 22 Ann has left the party",
          "Bob shield Ann 0 clear skull", "Ann shield Bob 0 clear skull",
          // Each member sees every player in the world plain, with its own skull.
          "Ann shield Ann 0 clear skull", "Ann skull Ann 0", "Ann shield Bob 0 clear skull", "Ann skull Bob 0",
          "Ann shield Cid 0 clear skull", "Ann skull Cid 0", "Ann text 22 Your party has been disbanded.",
          "Bob shield Ann 0 clear skull", "Bob skull Ann 0", "Bob shield Bob 0 clear skull", "Bob skull Bob 0",
          "Bob shield Cid 0 clear skull", "Bob skull Cid 0", "Bob text 22 Your party has been disbanded."}},
    };
    for (const Step& step : steps) {
        step.request();
        // Taking the log also empties it, so the next step is compared with its own lines alone. A
        // mismatch doesn't stop the loop, and later steps still report theirs.
        EXPECT_EQ(world.takeLog(), step.told) << step.what;
    }
    // Bob never asked to leave. Its party is gone because Ann's leaving left it alone, and a party
    // of two ends with either member.
    for (const Player* player : {ann, bob, cid}) EXPECT_EQ(partyOf(player), 0u) << player->getName();
}

TEST_F(GamePartyTest, TheLeadershipPassesToTheNewLeaderForEveryMember)
{
    annLeadsAll();
    game.playerPassPartyLeadership(ann, cid->getID());
    // As a party goes by its leader's id, a new leader means a new answer for everyone. All three
    // answered Ann's id before and must answer Cid's now, Ann included, which stays on as a
    // member.
    for (const Player* player : {ann, bob, cid}) EXPECT_EQ(partyOf(player), cid->getID()) << player->getName();
    EXPECT_TRUE(game.parties.isLeader(cid->getID()));
}

TEST_F(GamePartyTest, AnInvitationByAWomanReadsHerParty)
{
    game.playerInviteToParty(bob, cid->getID());
    EXPECT_EQ(world.takeLog()[1], "Cid text 22 Bob invites you to her party.");
}

TEST(GamePartyRules, RequestsTheRulesRefuseChangeNothingAndOnlyAPartyMemberIsToldWhy)
{
    struct Case {
        const char* what;
        std::function<void(PartyWorld&)> before;
        std::function<void(PartyWorld&)> request;
        Lines told;
    };
    // A row without preparation still needs something to call, since calling an empty
    // std::function throws.
    const auto none = [](PartyWorld&) {};
    const Case cases[] = {
        {"inviting a player in a party", [](PartyWorld& t) { t.annLeadsAll(); },
         [](PartyWorld& t) {
             // Dan enters inside the request because the world starts with three players only. The
             // lines of its entering are dropped here, as the loop has already emptied the log and
             // would count them as told by the request.
             Player* dan = t.world.enterPlayer("Dan", Position(103, 100, 7));
             t.world.takeLog();
             t.game.playerInviteToParty(dan, t.bob->getID());
         },
         {"Dan text 22 Bob is already in a party."}},
        {"inviting oneself", none, [](PartyWorld& t) { t.game.playerInviteToParty(t.ann, t.ann->getID()); }, {}},
        {"inviting nobody", none, [](PartyWorld& t) { t.game.playerInviteToParty(t.ann, 0x4FFFFFFF); }, {}},
        {"a member that does not lead inviting",
         [](PartyWorld& t) {
             // Cid is left in no party, so the one thing that speaks against the next invitation
             // is that Bob is a member and not the leader.
             t.game.playerInviteToParty(t.ann, t.bob->getID());
             t.game.playerJoinParty(t.bob, t.ann->getID());
         },
         [](PartyWorld& t) { t.game.playerInviteToParty(t.bob, t.cid->getID()); }, {}},
        {"joining without an invitation", none, [](PartyWorld& t) { t.game.playerJoinParty(t.bob, t.ann->getID()); },
         {}},
        {"joining a party that ended since the invitation",
         [](PartyWorld& t) {
             // Ann and Cid make a party of two, which ends when Cid leaves. Bob was invited before
             // that, so its join names a leader that no longer has a party.
             Game& game = t.world.game;
             game.playerInviteToParty(t.ann, t.bob->getID());
             game.playerInviteToParty(t.ann, t.cid->getID());
             game.playerJoinParty(t.cid, t.ann->getID());
             game.LeaveParty(t.cid);
         },
         [](PartyWorld& t) { t.game.playerJoinParty(t.bob, t.ann->getID()); }, {}},
        {"a leader with members joining another party",
         [](PartyWorld& t) {
             // Cid has to invite first, while Ann is still in no party, because a player in a
             // party can't be invited. After that Ann gains a member, and this is what bars it
             // from joining Cid.
             Game& game = t.world.game;
             game.playerInviteToParty(t.cid, t.ann->getID());
             game.playerInviteToParty(t.ann, t.bob->getID());
             game.playerJoinParty(t.bob, t.ann->getID());
         },
         [](PartyWorld& t) { t.game.playerJoinParty(t.ann, t.cid->getID()); }, {}},
        {"a member passing the leadership", [](PartyWorld& t) { t.annLeadsAll(); },
         [](PartyWorld& t) { t.game.playerPassPartyLeadership(t.bob, t.cid->getID()); }, {}},
        {"a player in no party passing the leadership", none,
         [](PartyWorld& t) { t.game.playerPassPartyLeadership(t.bob, t.cid->getID()); }, {}},
        {"passing the leadership to a player outside the party",
         [](PartyWorld& t) {
             t.game.playerInviteToParty(t.ann, t.bob->getID());
             t.game.playerJoinParty(t.bob, t.ann->getID());
         },
         [](PartyWorld& t) { t.game.playerPassPartyLeadership(t.ann, t.cid->getID()); }, {}},
        {"passing the leadership to oneself", [](PartyWorld& t) { t.annLeadsAll(); },
         [](PartyWorld& t) { t.game.playerPassPartyLeadership(t.ann, t.ann->getID()); }, {}},
        {"revoking an invitation never given", none,
         [](PartyWorld& t) { t.game.playerRevokePartyInvitation(t.ann, t.bob->getID()); }, {}},
        {"leaving no party", none, [](PartyWorld& t) { t.game.LeaveParty(t.ann); }, {}},
    };
    for (const Case& c : cases) {
        // A world for each case keeps the parties and invitations of one row out of the next.
        PartyWorld t;
        c.before(t);
        // The snapshot is taken after the preparation. In the case of a member passing the
        // leadership it holds Ann's id three times, and it must hold the same after the refused
        // request.
        const std::vector<uint32_t> before = {t.partyOf(t.ann), t.partyOf(t.bob), t.partyOf(t.cid)};
        t.world.takeLog();
        c.request(t);
        // An empty list means that no client was sent anything at all, neither a text nor a
        // shield. In the last line the extra parentheses keep the commas of the braced list from
        // splitting the macro's arguments.
        EXPECT_EQ(t.world.takeLog(), c.told) << c.what;
        EXPECT_EQ((std::vector<uint32_t>{t.partyOf(t.ann), t.partyOf(t.bob), t.partyOf(t.cid)}), before) << c.what;
    }
}

TEST_F(GamePartyTest, ARevokeThatLeavesTheInviterWithNobodyEndsItsPartyOfOne)
{
    Game& game = world.game;
    // Two invitations are needed to show the difference: after the first revoke one still holds
    // the party of one together, after the second nothing does.
    game.playerInviteToParty(ann, bob->getID());
    game.playerInviteToParty(ann, cid->getID());
    world.takeLog();

    // Cid's invitation still stands: Ann keeps leading.
    game.playerRevokePartyInvitation(ann, bob->getID());
    EXPECT_EQ(world.takeLog(), (Lines{"Ann text 22 Invitation for Bob has been revoked.",
                                      "Bob text 22 Ann has revoked his invitation.", "Bob shield Ann 0",
                                      "Ann shield Bob 0"}));
    EXPECT_EQ(partyOf(ann), ann->getID());
    EXPECT_FALSE(game.parties.hasInvited(ann->getID(), bob->getID()));

    // The last one goes: Ann is in no party and shows itself plain again.
    game.playerRevokePartyInvitation(ann, cid->getID());
    // The first four lines have the form of those of the first revoke. The last two come only now,
    // when the party of one ends and Ann's own client must show it without shield and skull.
    EXPECT_EQ(world.takeLog(), (Lines{"Ann text 22 Invitation for Cid has been revoked.",
                                      "Cid text 22 Ann has revoked his invitation.", "Cid shield Ann 0",
                                      "Ann shield Cid 0", "Ann shield Ann 0 clear skull", "Ann skull Ann 0"}));
    EXPECT_EQ(partyOf(ann), 0u);
    EXPECT_FALSE(game.parties.hasInvited(ann->getID(), cid->getID()));

    // So another may invite Ann.
    game.playerInviteToParty(bob, ann->getID());
    EXPECT_EQ(world.takeLog().front(), "Bob text 22 Ann has been invited.");
    EXPECT_EQ(partyOf(ann), 0u);
}

TEST_F(GamePartyTest, AJoinEndsTheOtherInvitationsOfTheJoiningPlayer)
{
    Game& game = world.game;
    // Cid now holds two invitations, and Ann and Bob each lead a party of one that rests on its
    // invitation to Cid.
    game.playerInviteToParty(ann, cid->getID());
    game.playerInviteToParty(bob, cid->getID());
    world.takeLog();
    game.playerJoinParty(cid, ann->getID());
    // Bob sees Cid plain, and, left with nobody, leads nothing.
    const Lines told = world.takeLog();
    // The lines about the ended invitation come before those of the join itself, so Bob's three
    // are the first in the log.
    const Lines bobs(told.begin(), told.begin() + 3);
    EXPECT_EQ(bobs, (Lines{"Bob shield Cid 0", "Bob shield Bob 0 clear skull", "Bob skull Bob 0"}));
    EXPECT_EQ(partyOf(bob), 0u);
    EXPECT_EQ(partyOf(cid), ann->getID());
    EXPECT_FALSE(game.parties.hasInvited(bob->getID(), cid->getID()));
    // Ann's invitation is used up by the join as well, so Cid has no inviter left, not just one
    // fewer.
    EXPECT_TRUE(game.parties.invitersOf(cid->getID()).empty());
    // An invitation that was taken up is no way into another party.
    game.playerJoinParty(cid, bob->getID());
    EXPECT_EQ(partyOf(cid), ann->getID());
}

TEST_F(GamePartyTest, TheLeaderLeavingEndsThePartyWhateverItsSize)
{
    annLeadsAll();
    game.LeaveParty(ann);
    // The leader's leaving ends even a party of three, where a member's leaving would keep the
    // other two together. Everyone gets the text of the end, and the loop below finds no text of a
    // leaving in the same log.
    EXPECT_EQ(disbanded(), (Lines{"Ann text 22 Your party has been disbanded.", "Bob text 22 Your party has been disbanded.",
                                  "Cid text 22 Your party has been disbanded."}));
    for (const std::string& line : world.log) EXPECT_EQ(line.find("has left the party"), std::string::npos) << line;
    for (const Player* player : {ann, bob, cid}) EXPECT_EQ(partyOf(player), 0u) << player->getName();
}

TEST(GamePartyRules, APlayerLeavingTheWorldLeavesItsPartyAndItsInvitationsBehindItTrue)
{
    struct Case {
        const char* what;
        std::function<void(PartyWorld&)> before;
        // A pointer to a member lets the table name the leaving player before any world exists.
        // The loop applies it to the world of its case.
        Player* PartyWorld::*leaving;
        Lines left;          // the lines of the players that stay, on the texts of the party
        uint32_t annsParty;  // as a creature: 0 none, 1 Ann's own, 2 Bob's
        uint32_t bobsParty;
        // This counts the text to any client, the leaving player's too, unlike the lines above,
        // which leave that player's out.
        bool disbanded;
    };
    const Case cases[] = {
        {"a member of three: the two stay a party", [](PartyWorld& t) { t.annLeadsAll(); }, &PartyWorld::cid,
         {"Ann text 22 Cid has left the party", "Bob text 22 Cid has left the party"}, 1, 1, false},
        {"a member of two: the party ends",
         [](PartyWorld& t) {
             t.game.playerInviteToParty(t.ann, t.bob->getID());
             t.game.playerJoinParty(t.bob, t.ann->getID());
         },
         &PartyWorld::bob, {"Ann text 22 Bob has left the party", "Ann text 22 Your party has been disbanded."}, 0, 0,
         true},
        {"the leader: the party ends", [](PartyWorld& t) { t.annLeadsAll(); }, &PartyWorld::ann,
         {"Bob text 22 Your party has been disbanded.", "Cid text 22 Your party has been disbanded."}, 0, 0, true},
        {"the only invited player: the inviter leads nothing",
         [](PartyWorld& t) { t.game.playerInviteToParty(t.ann, t.cid->getID()); }, &PartyWorld::cid, {}, 0,
         0, false},
        {"one of two invited players: the inviter still leads",
         [](PartyWorld& t) {
             // Bob's invitation outlasts Cid's leaving, so Ann keeps its party of one, written as
             // 1 in the row. With Cid alone invited, as in the row above, it would be 0.
             t.game.playerInviteToParty(t.ann, t.bob->getID());
             t.game.playerInviteToParty(t.ann, t.cid->getID());
         },
         &PartyWorld::cid, {}, 1, 0, false},
        {"an inviter: its invitation goes", [](PartyWorld& t) { t.game.playerInviteToParty(t.cid, t.bob->getID()); },
         &PartyWorld::cid, {}, 0, 0, false},
    };
    for (const Case& c : cases) {
        PartyWorld t;
        c.before(t);
        Player* leaving = t.*c.leaving;
        const uint32_t leavingId = leaving->getID();
        t.world.takeLog();
        ASSERT_TRUE(t.game.removeCreature(leaving)) << c.what;
        Lines told;
        // Only lines that go to another client and carry a party text are kept. With Cid leaving,
        // "Ann text 22 Cid has left the party" stays, as Cid's name is not at its start, while
        // Cid's own lines and all the shields are dropped.
        for (const std::string& line : t.world.log)
            if (line.rfind(leaving->getName(), 0) != 0 && line.find(" text 22 ") != std::string::npos)
                told.push_back(line);
        EXPECT_EQ(told, c.left) << c.what;
        // The numbers of the row are places in this array: 1 stands for Ann's id, which exists
        // only once the world of the case is made. The player that left is skipped here, since it
        // is checked by its id further down.
        const uint32_t ids[] = {0, t.ann->getID(), t.bob->getID()};
        if (leaving != t.ann) {
            EXPECT_EQ(t.partyOf(t.ann), ids[c.annsParty]) << c.what;
        }
        if (leaving != t.bob) {
            EXPECT_EQ(t.partyOf(t.bob), ids[c.bobsParty]) << c.what;
        }
        EXPECT_EQ(!t.disbanded().empty(), c.disbanded) << c.what;
        // Nothing names the player that left: no party, no invitation either way.
        const Parties& parties = t.game.parties;
        EXPECT_EQ(parties.partyOf(leavingId), 0u) << c.what;
        EXPECT_TRUE(parties.invitersOf(leavingId).empty()) << c.what;
        EXPECT_TRUE(parties.invitedBy(leavingId).empty()) << c.what;
        for (const Player* other : {t.ann, t.bob, t.cid}) {
            EXPECT_FALSE(parties.hasInvited(other->getID(), leavingId)) << c.what;
            EXPECT_FALSE(parties.hasInvited(leavingId, other->getID())) << c.what;
        }
        // Members are counted under a leader's id, so this shows that no party is kept under the
        // id of a leader that left.
        EXPECT_EQ(parties.memberCount(leavingId), 0u) << c.what;
    }
}
