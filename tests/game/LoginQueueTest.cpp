// The login queue: places and effective places, ageing, admission, and queue.xml.
#include "game/LoginQueue.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "support/TestSupport.h"

namespace {

// A queue on a clock the test moves by hand.
class LoginQueueTest : public ::testing::Test {
protected:
    // The clock counts seconds and is declared before the queue, whose lambda reads it through
    // this. Each call of the lambda returns the current value, so a test can let time pass without
    // sleeping.
    int64_t clock = 1000000;
    LoginQueue queue{[this] { return clock; }};

    void age(int64_t seconds) { clock += seconds; }
    int32_t state(int32_t account) { return queue.findAccount(account)->state; }
};

}  // namespace

TEST_F(LoginQueueTest, AccountIsAdmittedWhileOnlinePlusItsEffectivePlaceStaysWithinTheLimit)
{
    // Admission compares the online players plus the effective place with the limit: 99 + 1 = 100
    // lets account 1 in, while account 2 further down comes to 100 + 2 = 102 and is refused.
    int32_t place = 0;
    EXPECT_TRUE(queue.login(1, 99, 100, &place));
    EXPECT_EQ(place, 1);
    EXPECT_EQ(state(1), LoginQueueEntry::LOGGED);  // it stays in the list, logged
    EXPECT_EQ(queue.size(), 1);

    EXPECT_FALSE(queue.login(2, 100, 100, &place));
    EXPECT_EQ(place, 2);  // behind the logged entry, which still counts
    EXPECT_EQ(state(2), LoginQueueEntry::ACTIVE);
}

TEST_F(LoginQueueTest, RefusedAccountKeepsItsPlaceWhileRetryingAndDiesAfterAMinuteOfSilence)
{
    int32_t place = 0;
    EXPECT_FALSE(queue.login(1, 100, 100, &place));
    EXPECT_EQ(place, 1);
    EXPECT_FALSE(queue.login(2, 100, 100, &place));
    EXPECT_EQ(place, 2);
    age(59);
    // The retry moves account 1's last try to 1000059, so two seconds later it has been idle for 2
    // s and survives the pass that marks account 2 dead.
    EXPECT_FALSE(queue.login(1, 100, 100, &place));  // account 1 retries, account 2 does not
    EXPECT_EQ(place, 1);
    age(2);  // account 2: 61 s since its last try
    queue.removeDeadEntries();
    EXPECT_EQ(state(1), LoginQueueEntry::ACTIVE);
    EXPECT_EQ(state(2), LoginQueueEntry::DEAD);

    // The dead entry no longer raises the effective place of those behind it.
    int32_t counted = 0, effective = 0;
    // Account 3 joins without asking for admission. It stands third in the list, and with account
    // 2 dead its effective place is 3 - 1 = 2.
    queue.addOrRefresh(3);
    queue.findAccount(3, &counted, &effective);
    EXPECT_EQ(counted, 3);
    EXPECT_EQ(effective, 2);

    // When it retries it becomes active again at its old place.
    EXPECT_FALSE(queue.login(2, 100, 100, &place));
    // The dead entry was kept in the list rather than erased, which is why the retry finds place 2
    // again instead of joining behind account 3.
    EXPECT_EQ(place, 2);
    EXPECT_EQ(state(2), LoginQueueEntry::ACTIVE);
}

// Only what the game calls: a login ages the list itself, the place it gives counts the dead
// entries while the admission leaves them out, and a save writes each entry with its own state.
TEST_F(LoginQueueTest, LoginAndSaveAloneAgeTheQueueAndWriteEachEntrysState)
{
    EXPECT_FALSE(queue.login(1, 100, 100));
    EXPECT_FALSE(queue.login(2, 100, 100));
    // No pass is run by hand here. The next login must mark both entries dead before it works out
    // the effective place, or account 3 would come to 99 + 3 = 102 and be refused.
    age(61);  // both give up
    int32_t place = 0;
    // Place 3 behind two dead entries, effective place 1: 99 online + 1 is within a limit of 100.
    EXPECT_TRUE(queue.login(3, 99, 100, &place));
    EXPECT_EQ(place, 3);
    EXPECT_FALSE(queue.login(4, 100, 100, &place));
    EXPECT_EQ(place, 4);

    ScratchDir dir;
    // Account 7 is online but not in the queue, and is written first as logged. In the file 0
    // stands for logged, 1 for active and 2 for dead.
    ASSERT_TRUE(queue.save({7}, dir.file("queue.xml")));
    EXPECT_EQ(readWholeFile(dir.file("queue.xml")),
              "<?xml version=\"1.0\"?>\n<queue><entry account=\"7\" state=\"0\"/>"
              "<entry account=\"1\" state=\"2\"/><entry account=\"2\" state=\"2\"/>"
              "<entry account=\"3\" state=\"0\"/><entry account=\"4\" state=\"1\"/></queue>\n");
}

TEST_F(LoginQueueTest, SixtySecondsWithoutRetryIsNotYetDead)
{
    queue.addOrRefresh(1);
    age(60);
    queue.removeDeadEntries();
    EXPECT_EQ(state(1), LoginQueueEntry::ACTIVE);
}

TEST_F(LoginQueueTest, DeadEntryCountsAgainstItsOwnEffectivePlace)
{
    queue.addOrRefresh(1);
    queue.addOrRefresh(2);
    queue.findAccount(1)->state = LoginQueueEntry::DEAD;
    queue.findAccount(2)->state = LoginQueueEntry::DEAD;
    int32_t counted = 0, effective = 0;
    // The effective place is the place less the dead entries up to and including the account
    // itself: 2 - 2 = 0.
    queue.findAccount(2, &counted, &effective);
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(effective, 0);
    // An unknown account overwrites both outputs with -1, so the 2 and 0 from the lookup before
    // cannot be mistaken for its place.
    EXPECT_EQ(queue.findAccount(9, &counted, &effective), nullptr);
    EXPECT_EQ(counted, -1);
    EXPECT_EQ(effective, -1);
}

TEST_F(LoginQueueTest, LoggedEntriesLeaveAfterThirtySecondsAndDeadOnesAfterNineHundred)
{
    struct Case {
        int32_t state;
        int64_t idle;
        bool stays;
    };
    // Each limit is tried at its last second and one past it: 30 and 900 stay, 31 and 901 go, so
    // the time must be exceeded and not just reached.
    const Case cases[] = {
        {LoginQueueEntry::LOGGED, 30, true},  {LoginQueueEntry::LOGGED, 31, false},
        {LoginQueueEntry::DEAD, 900, true},   {LoginQueueEntry::DEAD, 901, false},
        {LoginQueueEntry::ACTIVE, 901, true},  // an active entry only dies in this pass
    };
    for (const Case& c : cases) {
        // The clock runs on from row to row, so each row takes a new queue and a new entry stamped
        // with the present time; the idle time then counts from there.
        LoginQueue q([this] { return clock; });
        q.addOrRefresh(7);
        q.findAccount(7)->state = c.state;
        age(c.idle);
        q.removeDeadEntries();
        EXPECT_EQ(q.size(), c.stays ? 1 : 0) << "state " << c.state << " idle " << c.idle;
    }
}

TEST_F(LoginQueueTest, ShowNamesEachState)
{
    queue.addOrRefresh(5);
    queue.addOrRefresh(6);
    queue.addOrRefresh(7);
    queue.addOrRefresh(8);
    queue.findAccount(5)->state = LoginQueueEntry::LOGGED;
    queue.findAccount(7)->state = LoginQueueEntry::DEAD;
    // 9 is none of the named states; show prints such a value as dead.
    queue.findAccount(8)->state = 9;
    testing::internal::CaptureStdout();
    queue.show();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " --- QUEUE --- (size: 4)\n"
              "account: 5, try: 1000000, state:logged\n"
              "account: 6, try: 1000000, state:active\n"
              "account: 7, try: 1000000, state:dead\n"
              "account: 8, try: 1000000, state:dead\n");
}

TEST_F(LoginQueueTest, LoadAppendsTheFileEntriesInOrderWithTheLoadTime)
{
    ScratchDir dir;
    // Three of the seven children are loaded. Elements with another name are skipped, as are the
    // entry without a state and the one without an account, while the second entry for account 30
    // is kept as a duplicate.
    const std::string path = dir.write("queue.xml", "<?xml version=\"1.0\"?>\n<queue>"
                                                    "<entry account=\"30\" state=\"2\"/><note/>"
                                                    "<other account=\"12\" state=\"1\"/>"
                                                    "<entry account=\"10\" state=\"1\"/>"
                                                    "<entry account=\"11\"/><entry state=\"1\"/>"
                                                    "<entry account=\"30\" state=\"0\"/></queue>");
    ASSERT_TRUE(queue.load(path));
    ASSERT_EQ(queue.size(), 3);
    auto it = queue.getEntries().begin();
    EXPECT_EQ(it->account, 30);
    EXPECT_EQ(it->state, LoginQueueEntry::DEAD);
    // The file holds no times, so a loaded entry starts its waiting period anew at the load.
    EXPECT_EQ(it->lastTry, clock);
    ++it;
    EXPECT_EQ(it->account, 10);
    ++it;
    EXPECT_EQ(it->account, 30);
    EXPECT_EQ(queue.findAccount(30)->state, LoginQueueEntry::DEAD);  // lookups find the first
}

TEST_F(LoginQueueTest, LoadFailsWithoutAQueueRootAndAcceptsAnEmptyOne)
{
    ScratchDir dir;
    EXPECT_FALSE(queue.load(dir.file("queue.xml")));
    EXPECT_FALSE(queue.load(dir.write("wrong.xml", "<list><entry account=\"1\" state=\"1\"/></list>")));
    EXPECT_FALSE(queue.load(dir.write("broken.xml", "<queue>")));
    EXPECT_EQ(queue.size(), 0);
    EXPECT_TRUE(queue.load(dir.write("empty.xml", "<queue/>")));
    EXPECT_EQ(queue.size(), 0);
}

TEST_F(LoginQueueTest, LoadReadsTheFileUnderTheConfiguredDataDirectory)
{
    ScratchDir dir;
    // The configured directory ends in a slash because filePath puts the file name directly after
    // it.
    ASSERT_TRUE(serverConfig.loadConfigFile(dir.write("config.lua", "datadir = \"" + dir.path() + "/\"\n").c_str()));
    EXPECT_EQ(LoginQueue::filePath(), dir.path() + "/queue.xml");
    dir.write("queue.xml", "<queue><entry account=\"4\" state=\"1\"/></queue>");
    ASSERT_TRUE(queue.load());
    EXPECT_EQ(queue.size(), 1);
}

TEST_F(LoginQueueTest, SaveWritesOnlinePlayersFirstThenTheAgedQueue)
{
    ScratchDir dir;
    queue.addOrRefresh(1);
    queue.addOrRefresh(2);
    queue.findAccount(2)->state = LoginQueueEntry::LOGGED;
    age(31);  // the logged entry leaves in the save's ageing pass
    // Account 1 has been idle for the same 31 s, but it is active and that is below its limit of
    // 60 s, so it is still saved.
    ASSERT_TRUE(queue.save({20, 21}, dir.file("queue.xml")));
    EXPECT_EQ(readWholeFile(dir.file("queue.xml")),
              "<?xml version=\"1.0\"?>\n<queue><entry account=\"20\" state=\"0\"/><entry account=\"21\" state=\"0\"/>"
              "<entry account=\"1\" state=\"1\"/></queue>\n");

    LoginQueue reloaded([this] { return clock; });
    ASSERT_TRUE(reloaded.load(dir.file("queue.xml")));
    EXPECT_EQ(reloaded.size(), 3);
}

TEST_F(LoginQueueTest, SaveWithTwoPlayersOnlineAndAnEmptyQueueWritesTwoLoggedEntries)
{
    ScratchDir dir;
    ASSERT_TRUE(queue.save({5, 6}, dir.file("queue.xml")));
    LoginQueue reloaded;
    ASSERT_TRUE(reloaded.load(dir.file("queue.xml")));
    ASSERT_EQ(reloaded.size(), 2);
    for (const LoginQueueEntry& e : reloaded.getEntries()) EXPECT_EQ(e.state, LoginQueueEntry::LOGGED);
}

TEST_F(LoginQueueTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFileBehind)
{
    ScratchDir dir;
    const std::string path = dir.write("queue.xml", "<queue><entry account=\"99\" state=\"1\"/></queue>");
    queue.addOrRefresh(3);
    ASSERT_TRUE(queue.save({}, path));
    // Account 99 is gone: a save writes the queue as it is in memory and does not merge it with
    // what the file held.
    EXPECT_EQ(readWholeFile(path), "<?xml version=\"1.0\"?>\n<queue><entry account=\"3\" state=\"1\"/></queue>\n");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(LoginQueueTest, FailedSaveIsReportedWithItsPathAndKeepsWhatWasThere)
{
    ScratchDir dir;
    queue.addOrRefresh(3);
    // No such folder; and a target that cannot be replaced by a file (a folder with content).
    const std::string blocked = dir.path() + "/blocked";
    dir.write("blocked/keep.txt", "kept");
    for (const std::string& path : {dir.path() + "/missing/queue.xml", blocked}) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(queue.save({1}, path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to save " + path + "\n");
    }
    EXPECT_EQ(readWholeFile(blocked + "/keep.txt"), "kept");
    int files = 0;
    // The iterator does not descend into folders, so keep.txt inside blocked is not counted and a
    // total of 0 means nothing was left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 0);  // the temporary file is gone again
}
