// The server save on a test world with one house, one guild and a login queue in a scratch data
// folder: what it writes and its console line, a save that loses a file, the automatic save's
// chain of tasks, and, with the save writer's thread, files taken under the game lock and
// written outside it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "support/WorldFixtures.h"

using namespace testitems;

namespace {

const Position ANN_AT(95, 95, 7);
const Position BOB_AT(96, 95, 7);
const Position HUT_TILE(100, 100, 7);  // SavedWorld's house

constexpr const char* XML_HEAD = "<?xml version=\"1.0\"?>\n";

// The console line of a save: the head, then "ok (" or "failed (", seconds and "s)".
bool isSaveLine(const std::string& text, const std::string& outcome)
{
    const std::string head = ":: server save... " + outcome + " (";
    if (text.rfind(head, 0) != 0 || text.size() < head.size() + 3) return false;
    const std::string seconds = text.substr(head.size(), text.size() - head.size() - 3);
    return text.compare(text.size() - 3, 3, "s)\n") == 0 && !seconds.empty() &&
           seconds.find_first_not_of("0123456789.e-") == std::string::npos;
}

}  // namespace

TEST(ServerSaveConcurrency, WritesEveryOnlinePlayerTheGuildsTheHousesWithTheirItemsAndTheQueue)
{
    SavedWorld saved;
    Player* ann = saved.world.player("Ann", ANN_AT);
    Player* bob = saved.world.player("Bob", BOB_AT);
    ann->accountNumber = 7;
    bob->accountNumber = 3;
    saved.world.enter(ann);
    saved.world.enter(bob);
    saved.world.lay(SWORD, HUT_TILE);
    saved.world.game.guilds.CreateGuild("Wicks");

    std::vector<std::string> written;  // on the writer's thread, which the save waits for
    GameTestAccess::setSaveFileWrite(saved.world.game, [&](const FileImage& image) {
        written.push_back(image.path.substr(saved.dir.path().size() + 1));
        return writeFileImage(image);
    });
    const std::string printed = saved.save();
    EXPECT_TRUE(isSaveLine(printed, "ok")) << printed;
    // The players by ascending creature id, then the guilds, the houses, their items, the queue.
    EXPECT_EQ(written, (std::vector<std::string>{"players/Ann", "players/account 7", "players/Bob", "players/account 3",
                                                  "guilds.xml", "houses/Hut.xml", "houseitems.xml", "queue.xml"}));
    EXPECT_EQ(saved.file("players/Ann"), "95 95 7");
    EXPECT_EQ(saved.file("players/Bob"), "96 95 7");
    EXPECT_EQ(saved.file("guilds.xml"), std::string(XML_HEAD) +
                                            "<guilds><guild name=\"Lamps\"><member status=\"3\" name=\"Ann\" "
                                            "rank=\"Leader\" nick=\"\"/></guild><guild name=\"Wicks\"/></guilds>\n");
    EXPECT_EQ(saved.file("houses/Hut.xml"),
              std::string(XML_HEAD) + "<house><frontdoor x=\"100\" y=\"101\" z=\"7\"/><owner name=\"Ann\"/></house>\n");
    EXPECT_EQ(saved.file("houseitems.xml"), std::string(XML_HEAD) +
                                                "<houseitems saved=\"1\"><tile x=\"100\" y=\"100\" z=\"7\">"
                                                "<item id=\"2376\"/></tile></houseitems>\n");
    // Every online player's account in creature id order, as admitted.
    EXPECT_EQ(saved.file("queue.xml"), std::string(XML_HEAD) +
                                           "<queue><entry account=\"7\" state=\"0\"/><entry account=\"3\" "
                                           "state=\"0\"/></queue>\n");
}

TEST(ServerSaveConcurrency, EveryPlayerOfManyIsSavedOnceInTheOrderOfTheirIds)
{
    // More players than the save makes files on threads at once, ten to an account: the file of
    // an account is written once, as its last player left it.
    SavedWorld saved;
    std::vector<std::string> expected;
    for (int32_t n = 0; n < 21; ++n) {
        const std::string name = "P" + std::to_string(100 + n);
        Player* player = saved.world.player(name, Position(91 + n % 15, 91 + n / 15, 7));
        player->accountNumber = uint32_t(n / 10);
        saved.world.enter(player);
        expected.push_back("players/" + name);
        if (n % 10 == 9 || n == 20) expected.push_back("players/account " + std::to_string(n / 10));
    }
    std::vector<std::string> written;
    GameTestAccess::setSaveFileWrite(saved.world.game, [&](const FileImage& image) {
        written.push_back(image.path.substr(saved.dir.path().size() + 1));
        return writeFileImage(image);
    });
    const std::string printed = saved.save();
    EXPECT_TRUE(isSaveLine(printed, "ok")) << printed;
    for (const char* name : {"guilds.xml", "houses/Hut.xml", "houseitems.xml", "queue.xml"}) expected.push_back(name);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(saved.file("players/P120"), "96 92 7");
    EXPECT_EQ(saved.file("players/account 0"), "P109");
    EXPECT_EQ(saved.file("players/account 2"), "P120");
}

TEST(ServerSaveConcurrency, WithNoPlayerOnlineStillWritesTheWorldsFiles)
{
    SavedWorld saved;
    const std::string printed = saved.save();
    EXPECT_TRUE(isSaveLine(printed, "ok")) << printed;
    EXPECT_TRUE(saved.world.store.saved.empty());
    EXPECT_EQ(saved.file("queue.xml"), std::string(XML_HEAD) + "<queue/>\n");
    EXPECT_EQ(saved.file("houseitems.xml"), std::string(XML_HEAD) + "<houseitems saved=\"1\"/>\n");
    EXPECT_NE(saved.file("guilds.xml").find("<guild name=\"Lamps\">"), std::string::npos);
}

TEST(ServerSaveConcurrency, ASaveThatLosesAFileEndsFailedWithTheFileNamedAndWritesTheRest)
{
    struct Case {
        const char* what;
        const char* folderInTheWay;  // made where a file is to go, so its rename fails
        bool storeRefuses;
        std::string failureLine;
    };
    const Case cases[] = {
        {"the guild file", "guilds.xml", false, "Failed to save %guilds.xml\n"},
        {"a house file", "houses/Hut.xml", false, "Could not save %houses/Hut.xml!\n"},
        {"the house items", "houseitems.xml", false, "Could not save %houseitems.xml!\n"},
        {"the queue", "queue.xml", false, "Failed to save %queue.xml\n"},
        {"a player", nullptr, true, ""},
    };
    for (const Case& c : cases) {
        SavedWorld saved;
        saved.world.enterPlayer("Ann", ANN_AT);
        saved.world.store.saves = !c.storeRefuses;
        if (c.folderInTheWay) {
            std::filesystem::remove(saved.dir.file(c.folderInTheWay));
            saved.dir.write(std::string(c.folderInTheWay) + "/in-the-way", "");
        }
        std::string failure = c.failureLine;
        if (const size_t at = failure.find('%'); at != std::string::npos) failure.replace(at, 1, saved.dir.path() + "/");

        std::string printed = saved.save();
        const size_t at = printed.find(failure);
        ASSERT_NE(at, std::string::npos) << c.what << "\n" << printed;
        printed.erase(at, failure.size());
        EXPECT_TRUE(isSaveLine(printed, "failed")) << c.what << "\n" << printed;
        // The others are written all the same.
        EXPECT_EQ(saved.file("queue.xml").empty(), std::string(c.what) == "the queue") << c.what;
        EXPECT_NE(saved.file("houses/Hut.xml").empty(), std::string(c.what) != "a house file") << c.what;
    }
}

TEST(ServerSaveConcurrency, TheAutomaticSaveSavesThenQueuesTheNextAfterItsMinutesRead)
{
    struct Case {
        const char* setting;
        int64_t nextInMs;  // -1: none
    };
    const Case cases[] = {
        {"autosave = 2\n", 120000},
        {"", 60000},  // a missing key is one minute
        {"autosave = 0\n", -1},
        {"autosave = -5\n", -1},
        {"autosave = \"many\"\n", 60000},  // no number: the default
    };
    for (const Case& c : cases) {
        SavedWorld saved(c.setting);
        const std::vector<uint32_t> before = GameTestAccess::liveTaskIds(saved.world.game);
        testing::internal::CaptureStdout();
        const int64_t earliest = monotonicMillis();
        saved.world.game.autoServerSave();
        saved.world.game.waitForSaves();
        const int64_t latest = monotonicMillis();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(isSaveLine(printed, "ok")) << c.setting << printed;

        std::vector<uint32_t> added;
        for (uint32_t id : GameTestAccess::liveTaskIds(saved.world.game))
            if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
        if (c.nextInMs < 0) {
            EXPECT_TRUE(added.empty()) << c.setting;
            continue;
        }
        ASSERT_EQ(added.size(), 1u) << c.setting;
        const int64_t due = GameTestAccess::dueTimeOf(saved.world.game, added[0]);
        EXPECT_GE(due, earliest + c.nextInMs) << c.setting;
        EXPECT_LE(due, latest + c.nextInMs) << c.setting;
    }
}

TEST(ServerSaveConcurrency, ALaterSaveOfAFileIsNeverUndoneByAnEarlierOneWrittenAfterIt)
{
    // A player saved by a server save, then again as it leaves: the leaving save is written at
    // once, the server save's files after it.
    SavedWorld saved;
    Player* ann = saved.world.enterPlayer("Ann", ANN_AT);
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    GameTestAccess::setSaveFileWrite(saved.world.game, [&](const FileImage& image) {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return go; });
        return writeFileImage(image);
    });
    testing::internal::CaptureStdout();
    saved.world.game.serverSave();
    {
        ScopedLock lock(saved.world.game.gameLock);
        saved.world.game.teleport(ann, BOB_AT);  // it moved on after the save was taken
        std::vector<FileImage> leaving;
        ASSERT_TRUE(saved.world.store.takePlayerFiles(ann, leaving));
        ASSERT_TRUE(writeFileImages(leaving));
    }
    {
        const std::lock_guard<std::mutex> guard(mutex);
        go = true;
    }
    released.notify_all();
    saved.world.game.waitForSaves();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(saved.file("players/Ann"), "96 95 7");
}

TEST(ServerSaveConcurrency, FilesAreTakenUnderTheGameLockAndWrittenOutsideIt)
{
    SavedWorld saved;
    Player* ann = saved.world.enterPlayer("Ann", ANN_AT);
    // The writer holds its first file until the world has moved on under the game lock: with the
    // lock held over the writes that could never happen, and the wait's guard would end it.
    std::mutex mutex;
    std::condition_variable changed;
    bool worldMoved = false;
    bool heldUp = false;
    GameTestAccess::setSaveFileWrite(saved.world.game, [&](const FileImage& image) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return worldMoved; })) heldUp = true;
        return writeFileImage(image);
    });
    testing::internal::CaptureStdout();
    saved.world.game.serverSave();
    std::thread mover([&] {
        ScopedLock lock(saved.world.game.gameLock);
        saved.world.game.teleport(ann, BOB_AT);
        const std::lock_guard<std::mutex> guard(mutex);
        worldMoved = true;
        changed.notify_all();
    });
    mover.join();
    saved.world.game.waitForSaves();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(heldUp);
    EXPECT_EQ(saved.file("players/Ann"), "95 95 7");  // the world as the save took it
}
