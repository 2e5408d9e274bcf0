// The guild registry: guilds.xml read and written back, the changes and look-ups by player name
// with their false answers, and the copy of its guild data that a player in the world carries.
#include "game/Guilds.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "game/ChannelManager.h"
#include "support/TestSupport.h"
#include "support/WorldFixtures.h"

namespace {

const Position here(100, 100, 7);

// A plain copy of a member's four values, so that a whole member list can be compared with a
// literal one in a single check.
struct MemberRow {
    int32_t status;
    std::string name, rank, nick;
};

// The rows keep the order of the member list, so a comparison also fails when members change
// places.
std::vector<MemberRow> membersOf(const Guild& guild)
{
    std::vector<MemberRow> rows;
    for (const GuildMember& m : guild.getMembers()) rows.push_back({m.status, m.name, m.rank, m.nick});
    return rows;
}

// Comparing vectors of rows needs this operator. It is found because it stands in the same
// namespace as MemberRow.
bool operator==(const MemberRow& a, const MemberRow& b)
{
    return a.status == b.status && a.name == b.name && a.rank == b.rank && a.nick == b.nick;
}

// GoogleTest prints a row through this operator when a check fails; without it the message would
// show only raw bytes.
std::ostream& operator<<(std::ostream& out, const MemberRow& m)
{
    return out << "{" << m.status << " " << m.name << " " << m.rank << " " << m.nick << "}";
}

// (id, name) of every guild, in list order.
std::vector<std::pair<int32_t, std::string>> guildList(const Guilds& guilds)
{
    std::vector<std::pair<int32_t, std::string>> list;
    for (const auto& guild : guilds.getGuilds()) list.emplace_back(guild->getId(), guild->getName());
    return list;
}

// The index must be below the number of guilds, as nothing checks it. The reference points into
// the registry and is good only as long as that guild stays in it.
const Guild& guildAt(const Guilds& guilds, size_t index)
{
    auto it = guilds.getGuilds().begin();
    std::advance(it, index);
    return **it;
}

// Two guilds that both list Ann, the second one first with status 0.
Guilds twoGuildsListingAnn()
{
    Guilds guilds;
    // The order of founding counts: Red gets id 16 and Blue 17, and changes made by player name
    // meet Red first.
    guilds.CreateGuild("Red");
    guilds.CreateGuild("Blue");
    guilds.SetGuildInfo("Ann", 0, "Novice", "Red");
    guilds.SetGuildInfo("Ann", 4, "Chief", "Blue");
    return guilds;
}

}  // namespace

// A member needs a status and a rank, so Fay and Hal are dropped, while Dan's empty rank is
// enough. Only the leading digits of a status count, so "7x" gives 7. Eve is skipped because her
// element is no member, and the guild without a name is left out with Gus in it.
TEST(Guilds, LoadGivesIdsFrom16InFileOrderAndTakesTheOldTitleOnlyWithoutANick)
{
    ScratchDir dir;
    const std::string path = dir.write("guilds.xml", R"(<?xml version="1.0"?>
<guilds>
  <guild name="Red">
    <member status="3" name="Ann" rank="Leader" nick="Boss"/>
    <member status="2" name="Bob" rank="Member" title="Old Title"/>
    <member status="2" name="Cid" rank="Member" nick="New" title="Old"/>
    <member status="7x" name="Dan" rank=""/>
    <note status="2" name="Eve" rank="Member"/>
    <member name="Fay" rank="Member"/>
    <member status="2" name="Hal" nick="No Rank"/>
  </guild>
  <guild name="Empty"/>
  <guild><member status="2" name="Gus" rank="Member"/></guild>
  <other name="Not a guild"/>
</guilds>)");
    Guilds guilds;
    ASSERT_TRUE(guilds.Load(path));
    EXPECT_EQ(guildList(guilds), (std::vector<std::pair<int32_t, std::string>>{{16, "Red"}, {17, "Empty"}}));
    EXPECT_EQ(membersOf(guildAt(guilds, 0)), (std::vector<MemberRow>{{3, "Ann", "Leader", "Boss"},
                                                                       {2, "Bob", "Member", "Old Title"},
                                                                       {2, "Cid", "Member", "New"},
                                                                       {7, "Dan", "", ""}}));
    EXPECT_TRUE(guildAt(guilds, 1).getMembers().empty());

    // Ids go on after the loaded guilds, 16 and 17, so the new one gets 18. The nameless guild in
    // the file has used up none.
    EXPECT_TRUE(guilds.CreateGuild("Founded"));
    EXPECT_EQ(guilds.getGuilds().back()->getId(), 18);
}

// The file is compared byte by byte: an old title comes back as a nick, an empty nick is still
// written, and a letter outside ASCII becomes a reference, so the byte E5 is written as &#xE5;.
TEST(Guilds, SaveWritesEveryMemberWithItsNickAndALoadAfterItGivesTheSameListAndIds)
{
    ScratchDir dir;
    const std::string path = dir.write("guilds.xml", "<guilds><guild name=\"Red\">"
                                                     "<member status=\"2\" name=\"Bob\" rank=\"Member\" title=\"Old\"/>"
                                                     "</guild></guilds>");
    Guilds guilds;
    ASSERT_TRUE(guilds.Load(path));
    guilds.CreateGuild("Bl\xe5");  // Latin-1 in the game, character references in the file
    guilds.SetGuildInfo("Ann", 3, "F\xfchrer", "Bl\xe5");
    ASSERT_TRUE(guilds.Save(path));
    EXPECT_EQ(readWholeFile(path),
              "<?xml version=\"1.0\"?>\n<guilds>"
              "<guild name=\"Red\"><member status=\"2\" name=\"Bob\" rank=\"Member\" nick=\"Old\"/></guild>"
              "<guild name=\"Bl&#xE5;\"><member status=\"3\" name=\"Ann\" rank=\"F&#xFC;hrer\" nick=\"\"/></guild>"
              "</guilds>\n");
    int files = 0;
    // Each entry adds 1 if it is a regular file and 0 otherwise.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary file stays behind

    Guilds again;
    // The second registry starts empty, so all it holds must come from the saved file, and the
    // references must turn back into the single bytes of the first one.
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(guildList(again), guildList(guilds));
    EXPECT_EQ(membersOf(guildAt(again, 1)), (std::vector<MemberRow>{{3, "Ann", "F\xfchrer", ""}}));
}

TEST(Guilds, LoadFailsWithoutAFileOrAGuildsRootAndAnEmptyRootIsEnough)
{
    ScratchDir dir;
    struct Case {
        const char* what;
        const char* text;  // null: no file
        bool loads;
    };
    const Case cases[] = {
        {"no file", nullptr, false},
        {"malformed", "<guilds><guild name=\"Red\">", false},
        {"other root", "<guild name=\"Red\"/>", false},
        {"empty root", "<guilds/>", true},
    };
    for (const Case& c : cases) {
        // Rows with a text write the same file anew, while none.xml is only named and never
        // written.
        const std::string path = c.text ? dir.write("guilds.xml", c.text) : dir.file("none.xml");
        Guilds guilds;
        // Stderr is caught only to keep messages out of the test output; its text is not compared.
        testing::internal::CaptureStderr();
        EXPECT_EQ(guilds.Load(path), c.loads) << c.what;
        testing::internal::GetCapturedStderr();
        // The malformed row opens a guild before it breaks off, so this also shows that a failed
        // load leaves no half-read guild behind.
        EXPECT_TRUE(guilds.getGuilds().empty()) << c.what;
    }
}

TEST(Guilds, FailedSaveIsReportedWithItsPathAndKeepsTheOldFile)
{
    ScratchDir dir;
    Guilds guilds;
    guilds.CreateGuild("Red");
    const std::string blocked = dir.path() + "/blocked";  // a folder with content is no file to replace
    dir.write("blocked/keep.txt", "kept");
    // The first path fails because its folder does not exist, the second because a folder with a
    // file in it already has that name. Both must give false and name the path, here on stdout,
    // while the refused changes of the other tests report on stderr.
    for (const std::string& path : {dir.path() + "/missing/guilds.xml", blocked}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(guilds.Save(path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to save " + path + "\n");
    }
    EXPECT_EQ(readWholeFile(blocked + "/keep.txt"), "kept");
}

TEST(Guilds, FoundingRefusesAnExactNameTakenAndDeletingNeedsTheExactName)
{
    Guilds guilds;
    EXPECT_TRUE(guilds.CreateGuild("Red"));
    EXPECT_FALSE(guilds.CreateGuild("Red"));
    EXPECT_TRUE(guilds.CreateGuild("red"));  // another guild
    // The refused second "Red" used up no id, so "red" follows directly with 17.
    EXPECT_EQ(guildList(guilds), (std::vector<std::pair<int32_t, std::string>>{{16, "Red"}, {17, "red"}}));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(guilds.DeleteGuild("RED"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Guilds: DeleteGuild: guild not found\n");
    EXPECT_TRUE(guilds.DeleteGuild("Red"));
    // The remaining guild keeps its id 17 after the one before it is deleted; ids are not given
    // out anew.
    EXPECT_EQ(guildList(guilds), (std::vector<std::pair<int32_t, std::string>>{{17, "red"}}));
}

TEST(Guilds, SetGuildInfoAddsToTheNamedGuildOnlyAndKeepsTheNickOfAMemberThere)
{
    Guilds guilds = twoGuildsListingAnn();
    guilds.SetGuildTitle("Ann", "Nick");  // the first guild listing Ann: Red
    // Ann is already listed in Red, so her status and rank are replaced, her nick stays and no
    // second row appears. Her entry in Blue is not touched, so a player can be listed in two
    // guilds at once.
    EXPECT_TRUE(guilds.SetGuildInfo("Ann", 5, "Elder", "Red"));
    EXPECT_EQ(membersOf(guildAt(guilds, 0)), (std::vector<MemberRow>{{5, "Ann", "Elder", "Nick"}}));
    EXPECT_EQ(membersOf(guildAt(guilds, 1)), (std::vector<MemberRow>{{4, "Ann", "Chief", ""}}));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(guilds.SetGuildInfo("Bob", 2, "Member", "Green"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Guilds: SetGuildInfo: guild not found\n");
    // An unknown guild name is refused and does not found a guild.
    EXPECT_EQ(guilds.getGuilds().size(), 2u);
}

TEST(Guilds, LookUpsSkipAStatusOfZeroWhileChangesActOnTheFirstGuildListingThePlayer)
{
    Guilds guilds = twoGuildsListingAnn();
    // Red lists Ann first but with status 0, so the look-up passes on to Blue and answers with the
    // status 4 from there.
    EXPECT_EQ(guilds.GetGuildNameOf("Ann"), "Blue");
    EXPECT_EQ(guilds.GetGuildStatusOf("Ann"), 4);
    EXPECT_EQ(guilds.GetGuildNameOf("ann"), "");  // names are compared exactly
    EXPECT_EQ(guilds.GetGuildStatusOf("Nobody"), 0);

    // The change goes to Red, the first guild listing her, although the look-up has just answered
    // Blue. With a status of 1 Red is no longer skipped, so the next look-up finds it.
    EXPECT_TRUE(guilds.SetGuildStatus("Ann", 1));
    EXPECT_EQ(guilds.GetGuildNameOf("Ann"), "Red");
    EXPECT_EQ(guildAt(guilds, 1).getMemberStatus("Ann"), 4);

    // Only the first listing is removed. Ann stays in Blue, so one call does not make her
    // guildless when two guilds list her.
    EXPECT_TRUE(guilds.ClearGuildInfo("Ann"));
    EXPECT_TRUE(guildAt(guilds, 0).getMembers().empty());
    EXPECT_EQ(membersOf(guildAt(guilds, 1)), (std::vector<MemberRow>{{4, "Ann", "Chief", ""}}));
}

TEST(Guilds, EveryChangeForAPlayerNoGuildListsIsFalseWithItsTextAndChangesNothing)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing, so each converts to this plain function pointer, and every
        // row can act on a registry made fresh for it.
        bool (*change)(Guilds&);
        const char* failure;
    };
    const Case cases[] = {
        {"status", [](Guilds& g) { return g.SetGuildStatus("Bob", 3); },
         "Guilds: SetGuildStatus: player does not belong to any guild\n"},
        {"clear", [](Guilds& g) { return g.ClearGuildInfo("Bob"); },
         "Guilds: ClearGuildInfo: player does not belong to any guild\n"},
        {"title", [](Guilds& g) { return g.SetGuildTitle("Bob", "Nick"); },
         "Guilds: SetGuildTitle: player does not belong to any guild\n"},
    };
    for (const Case& c : cases) {
        Guilds guilds = twoGuildsListingAnn();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.change(guilds)) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.failure) << c.what;
        // Both lists are compared in full, because a change that failed to find Bob must not fall
        // on Ann instead.
        EXPECT_EQ(membersOf(guildAt(guilds, 0)), (std::vector<MemberRow>{{0, "Ann", "Novice", ""}})) << c.what;
        EXPECT_EQ(membersOf(guildAt(guilds, 1)), (std::vector<MemberRow>{{4, "Ann", "Chief", ""}})) << c.what;
    }
}

TEST(Guilds, APlayerEnteringTheWorldCarriesTheDataOfTheFirstGuildListingItEvenWithStatusZero)
{
    TestWorld world;
    // The registry is filled before anyone enters, since a player's copy of the guild data is
    // taken on entering.
    world.game.guilds = twoGuildsListingAnn();
    world.game.guilds.SetGuildInfo("Bob", 3, "Leader", "Blue");
    world.game.guilds.SetGuildTitle("Bob", "Torch");

    Player* ann = world.enterPlayer("Ann", here);
    EXPECT_EQ(ann->getGuildId(), 16);  // Red, where Ann's status is 0
    EXPECT_EQ(ann->getGuildName(), "Red");
    // A shown guild reads like "Leader of Blue", so the missing " of " means that the guild is
    // left out, although the id and name are carried.
    EXPECT_EQ(ann->getDescription(true).find(" of "), std::string::npos);  // status 0 is not shown

    Player* bob = world.enterPlayer("Bob", Position(101, 100, 7));
    EXPECT_EQ(bob->getGuildId(), 17);
    EXPECT_EQ(bob->getDescription(true), "yourself. You are Leader of Blue (Torch).");

    Player* cid = world.player("Cid", Position(102, 100, 7));
    cid->setGuildInfo(2, 99, "Stale", "Member", "Old");  // as a copy of an earlier run would be
    world.enter(cid);
    // Entering overwrites the copy even when no guild lists the player, so the stale id 99 becomes
    // 0 and the name empty.
    EXPECT_EQ(cid->getGuildId(), 0);
    EXPECT_EQ(cid->getGuildName(), "");
    EXPECT_EQ(cid->getDescription(true), "yourself.");
}

TEST(Guilds, ChangesReachTheOnlinePlayerOfTheNameInAnyLetterCase)
{
    TestWorld world;
    world.game.guilds.CreateGuild("Red");
    Player* ann = world.enterPlayer("Ann", here);
    EXPECT_EQ(ann->getGuildId(), 0);

    struct Step {
        const char* what;
        bool (*change)(Guilds&);
        int32_t guildId;
        const char* description;
    };
    // The steps build on each other in one world. The nick given in the second is still shown
    // after the rank changes, and an empty rank reads as "a member". Status 1 hides the guild
    // while the id stays 16; only leaving sets it to 0.
    const Step steps[] = {
        {"join", [](Guilds& g) { return g.SetGuildInfo("Ann", 2, "Member", "Red"); }, 16,
         "yourself. You are Member of Red."},
        {"nick", [](Guilds& g) { return g.SetGuildTitle("Ann", "Quill"); }, 16,
         "yourself. You are Member of Red (Quill)."},
        {"rank", [](Guilds& g) { return g.SetGuildInfo("Ann", 3, "", "Red"); }, 16,
         "yourself. You are a member of Red (Quill)."},
        {"status", [](Guilds& g) { return g.SetGuildStatus("Ann", 1); }, 16, "yourself."},
        {"leave", [](Guilds& g) { return g.ClearGuildInfo("Ann"); }, 0, "yourself."},
    };
    for (const Step& step : steps) {
        // A failed change ends the test here, because the later steps would start from a wrong
        // state.
        ASSERT_TRUE(step.change(world.game.guilds)) << step.what;
        world.game.refreshPlayerGuild("ANN");
        EXPECT_EQ(ann->getGuildId(), step.guildId) << step.what;
        EXPECT_EQ(ann->getDescription(true), step.description) << step.what;
    }

    // A name nobody in the world has changes nobody.
    world.game.guilds.SetGuildInfo("Ann", 2, "Member", "Red");
    // Ann is listed in Red again, but the refresh names somebody else, so her copy keeps the id 0.
    // A change in the registry does not reach a player until a refresh with that player's name.
    world.game.refreshPlayerGuild("Annette");
    EXPECT_EQ(ann->getGuildId(), 0);
}

TEST(Guilds, APlayerWhoseGuildChangesLeavesTheOldGuildsChannelAtOnce)
{
    TestWorld world;
    world.game.guilds.CreateGuild("Red");
    world.game.guilds.CreateGuild("Blue");
    Player* ann = world.enterPlayer("Ann", here);
    world.game.guilds.SetGuildInfo("Ann", 2, "Member", "Red");
    world.game.refreshPlayerGuild("Ann");
    chatChannels.getChannelList(ann);  // makes the guild's channel
    ASSERT_TRUE(chatChannels.addUserToChannel(ann, GUILD_CHANNEL_ID));
    // The old channel is fetched while Ann is still in Red and the pointer kept, because the same
    // id asked for later would go by her new guild.
    ChatChannel* red = chatChannels.getChannel(ann, GUILD_CHANNEL_ID);
    ASSERT_NE(red, nullptr);

    // Red must be cleared first. Joining Blue alone would leave Ann in both lists, and the refresh
    // would find Red, the first, again.
    world.game.guilds.ClearGuildInfo("Ann");
    world.game.guilds.SetGuildInfo("Ann", 2, "Member", "Blue");
    world.game.refreshPlayerGuild("Ann");
    EXPECT_EQ(ann->getGuildName(), "Blue");
    // Removing a user who is not in the channel gives false, so this shows that the refresh has
    // already taken her out.
    EXPECT_FALSE(red->removeUser(ann)) << "still a member of the old guild's channel";
}

// This test reads the guild file shipped in the source tree, so renaming the guild or either
// character there must be matched here.
TEST(Guilds, TheDemoWorldsGuildHoldsBothCharactersOfTheDemoAccountAsShownMembers)
{
    Guilds guilds;
    ASSERT_TRUE(guilds.Load(std::string(SOURCE_ROOT) + "/data/guilds.xml"));
    ASSERT_EQ(guilds.getGuilds().size(), 1u);
    for (const char* name : {"Demo Knight", "Demo Sorcerer"}) {
        EXPECT_EQ(guilds.GetGuildNameOf(name), "Lantern Keepers") << name;
        EXPECT_GT(guilds.GetGuildStatusOf(name), 1) << name;  // above 1 shows in what others see
    }
}
