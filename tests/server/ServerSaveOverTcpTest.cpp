// The save and the shutdown of a server process over TCP, on the demo world with two talk commands
// of the test server ("/save", "/shutdown <minutes>") and short minutes: the countdown's warnings in
// their order and at their minutes, then every player saved and the process ending with its
// status, the files read back by a restart; a save killed at any moment leaves every file whole;
// the demo configuration's automatic save runs on its timer.
#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "foundation/XmlFile.h"
#include "support/WorldServer.h"

namespace {

constexpr int32_t TEST_MINUTE_MS = 400;
constexpr uint8_t STEP_SOUTH = 0x67, CREATURE_MOVE = 0x6D, TEXT_MESSAGE = 0xB4;

std::string say(const std::string& words)
{
    return std::string{'\x96', '\x01', char(words.size() & 0xFF), char(words.size() >> 8)} + words;
}

// Every file a save of the demo world with both characters online writes.
const std::vector<std::string> SAVED_FILES = {"players/demo knight.xml", "players/demo sorcerer.xml",
                                              "vip/123456.xml",          "guilds.xml",
                                              "houses/Oakhouse.xml",     "houses/Pondside.xml",
                                              "houseitems.xml",          "queue.xml"};

class ServerSaveOverTcp : public WorldServerTest {
protected:
    // The test server on the demo world, its minute as given.
    void startHookedServer(int32_t minuteMs, const std::string& extraConfig = "")
    {
        if (port == 0) {
            port = findFreePort();
            ASSERT_NE(port, 0);
            copyDemoWorld(dir.path());
            dir.write("config.lua", frontDoorConfig(port) + extraConfig);
        }
        server.reset();
        std::filesystem::remove(dir.file("server.log"));  // the last run's, which says it was running
        server = std::make_unique<ServerProcess>(HOOKED_SERVER_BINARY, dir.path(),
                                                 std::vector<std::string>{std::to_string(minuteMs)});
        ASSERT_TRUE(server->waitUntilRunning()) << server->output();
    }
    void restartPlainServer()
    {
        server.reset();
        std::filesystem::remove(dir.file("server.log"));
        server = std::make_unique<ServerProcess>(SERVER_BINARY, dir.path());
        ASSERT_TRUE(server->waitUntilRunning()) << server->output();
    }
    // A step south, echoed.
    static void stepSouth(GameClient& client)
    {
        const Position from = client.ownPosition();
        const Position to(from.x, from.y + 1, from.z);
        ASSERT_TRUE(client.send(std::string(1, char(STEP_SOUTH))));
        ASSERT_TRUE(client.waitFor(CREATURE_MOVE, [&](const ServerMessage& msg) { return msg.from == from && msg.pos == to; }));
    }
};

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

bool isWarning(const ServerMessage& msg)
{
    return msg.value == 18 && msg.text.rfind("SERVER SHUTDOWN IN ", 0) == 0;
}

}  // namespace

TEST_F(ServerSaveOverTcp, TheCountdownWarnsEachMinuteThenSavesEveryoneAndTheProcessEnds)
{
    startHookedServer(TEST_MINUTE_MS);
    auto knight = enter("Demo Knight");
    auto sorcerer = enter("Demo Sorcerer");
    stepSouth(*knight);
    const Position knightAt = knight->ownPosition();

    const int64_t commanded = monotonicMillis();
    ASSERT_TRUE(knight->send(say("/shutdown 2")));
    std::vector<int64_t> warnedAt;
    for (GameClient* client : {knight.get(), sorcerer.get()}) {
        std::vector<std::string> warnings;
        while (const std::optional<ServerMessage> msg = client->waitFor(TEXT_MESSAGE, isWarning)) {
            warnings.push_back(msg->text);
            if (client == knight.get()) warnedAt.push_back(monotonicMillis());
        }
        EXPECT_EQ(warnings, (std::vector<std::string>{"SERVER SHUTDOWN IN 2 MINUTES", "SERVER SHUTDOWN IN 1 MINUTE"}));
        EXPECT_TRUE(client->waitForClose());
    }
    // The server sends a warning no sooner than its minute after the command.
    ASSERT_EQ(warnedAt.size(), 2u);
    EXPECT_GE(warnedAt[1] - commanded, TEST_MINUTE_MS);

    EXPECT_EQ(server->waitForExit(30000), 1) << server->output();
    const std::string output = server->output();
    const size_t save = output.find(":: server save... ok (");
    EXPECT_NE(save, std::string::npos) << output;
    EXPECT_NE(output.find(":: shutdown...\n", save), std::string::npos) << output;
    EXPECT_NE(readWholeFile(dir.file("houseitems.xml")).find("<houseitems saved=\"1\""), std::string::npos);

    // Read back: the knight stands where it stepped to.
    restartPlainServer();
    auto again = enter("Demo Knight");
    EXPECT_EQ(again->ownPosition(), knightAt);
}

TEST_F(ServerSaveOverTcp, ASaveKilledAtAnyMomentLeavesEveryFileWholeTheOldOrTheNew)
{
    constexpr int ROUNDS = 8;
    constexpr int SAVES_PER_ROUND = 30;
    for (int round = 0; round < ROUNDS; ++round) {
        startHookedServer(TEST_MINUTE_MS);
        auto knight = enter("Demo Knight");
        auto sorcerer = enter("Demo Sorcerer");
        for (int i = 0; i < SAVES_PER_ROUND; ++i) ASSERT_TRUE(knight->send(say("/save")));
        // The first save under way, then a kill a little later each round: early, mid-way, late.
        ASSERT_TRUE(server->waitForOutput(":: server save... ", 30000)) << server->output();
        sleepMillis(uint32_t(round * 37));
        ::kill(server->processId(), SIGKILL);
        EXPECT_EQ(server->waitForExit(30000), -1);
        knight.reset();
        sorcerer.reset();

        for (const std::string& name : SAVED_FILES) {
            const XmlDocument doc = readXmlFile(dir.file(name));
            EXPECT_TRUE(doc) << "round " << round << ": " << name << " is not whole";
        }
    }
    // And the world they make starts and lets its characters in.
    restartPlainServer();
    enter("Demo Knight");
    enter("Demo Sorcerer");
}

TEST_F(ServerSaveOverTcp, TheDemoConfigurationsAutomaticSaveRunsOnItsTimer)
{
    // The demo's own "autosave = 30", with minutes of 20 ms: a save every 600 ms, one after another.
    startHookedServer(20);
    EXPECT_EQ(server->output().find(":: Auto server save disabled!"), std::string::npos);
    auto knight = enter("Demo Knight");
    const int64_t deadline = monotonicMillis() + 30000;  // a guard against a hang only
    while (countOf(server->output(), ":: server save... ok (") < 3 && monotonicMillis() < deadline) sleepMillis(20);
    EXPECT_GE(countOf(server->output(), ":: server save... ok ("), 3u) << server->output();
    // The knight online is in each.
    EXPECT_NE(readWholeFile(dir.file("queue.xml")).find("<entry account=\"123456\" state=\"0\"/>"), std::string::npos);
}
