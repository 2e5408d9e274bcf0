// The game login answered in this process over loopback TCP, where the test can set what no client
// can reach from outside: the ban list, a closed world, and a player held in the world by a fight
// while its client is away, which a new login of the character takes over.
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "protocol/NetworkMessage.h"
#include "server/AddressList.h"
#include "server/ConnectionThread.h"
#include "server/IOPlayer.h"
#include "support/ItemFixtures.h"
#include "support/TestSupport.h"

namespace {

constexpr int64_t SETTLE_MS = 30000;  // generous: a wait that runs out means it never happened

bool isLastLoginText(const ServerMessage& msg)
{
    return msg.text == "It is your first visit." || msg.text.rfind("Your last visit was on ", 0) == 0;
}

std::string playerFile(const std::string& name, int32_t access)
{
    return "<player name=\"" + name + "\" account=\"42\" access=\"" + std::to_string(access) +
           "\"><spawn x=\"100\" y=\"100\" z=\"7\"/><temple x=\"100\" y=\"100\" z=\"7\"/></player>";
}

// Account 42 with Kim (access 0) and Gus (access 3) on a grass world of the process.
class GameLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTestItemTypes();
        const std::string config = dir.write("config.lua", "datadir = \"" + dir.path() + "/\"\naccessenter = 3\n");
        ASSERT_TRUE(serverConfig.loadConfigFile(config.c_str()));
        dir.write("accounts/42.xml", "<account pass=\"pw\" type=\"0\" premDays=\"0\"><characters>"
                                     "<character name=\"Kim\"/><character name=\"Gus\"/></characters></account>");
        dir.write("vip/42.xml", "<vips/>");
        dir.write("players/kim.xml", playerFile("Kim", 0));
        dir.write("players/gus.xml", playerFile("Gus", 3));
        createGameWorld();
        Map& map = GameTestAccess::giveMap(*gameWorld);
        for (int32_t x = 95; x <= 105; ++x)
            for (int32_t y = 95; y <= 105; ++y) map.setTile(x, y, 7, testitems::GRASS);
        GameTestAccess::setPlayerLimit(*gameWorld, NO_PLAYER_LIMIT);
        gameWorld->setPlayerStore(IOPlayer::instance());
        const SocketResult<SocketHandle> listening = openListeningSocket(0, 4);
        ASSERT_TRUE(listening.ok());
        listener = listening.value;
    }
    void TearDown() override
    {
        closeSocket(listener);
        bannedIPs.clear();
        destroyGameWorld();
    }

    std::unique_ptr<GameClient> client() const { return std::make_unique<GameClient>(localPort(listener), std::set<uint16_t>{}); }

    // Sends the client's login and takes the connection with its first message, as the accept
    // loop hands it over: the server side's socket and the message's body.
    std::pair<SocketHandle, std::string> sendLogin(GameClient& game, const std::string& name) const
    {
        EXPECT_TRUE(game.login(42, name, "pw"));
        const SocketHandle accepted = acceptConnection(listener, 5000).value;
        NetworkMessage msg;
        EXPECT_TRUE(msg.receiveFrame(accepted, monotonicMillis() + 5000));
        return {accepted, std::string(msg.body())};
    }
    static void serve(const std::pair<SocketHandle, std::string>& login)
    {
        NetworkMessage msg;
        msg.setReceivedBody(login.second);
        msg.getU16();
        serveGameLogin(login.first, msg);
    }
    // The login served on a thread of its own, as the server serves it.
    static std::thread serveOnThread(const std::pair<SocketHandle, std::string>& login)
    {
        return std::thread([login] { serve(login); });
    }
    // The single reply of a login answered without entering the world.
    std::optional<ServerMessage> refusal(const std::string& name)
    {
        auto game = client();
        serve(sendLogin(*game, name));
        EXPECT_TRUE(game->waitForClose());
        if (game->received().size() != 1) return std::nullopt;
        return game->received().front();
    }

    ScratchDir dir;
    SocketHandle listener = NO_SOCKET;
};

class GameLoginConcurrency : public GameLogin {};

}  // namespace

TEST_F(GameLogin, ALoginFromABannedAddressIsRefused)
{
    bannedIPs.add(parseIPv4("127.0.0.0"), parseIPv4("255.0.0.0"));
    const std::optional<ServerMessage> reply = refusal("Kim");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->opcode, 0x14);
    EXPECT_EQ(reply->text, "Your IP is banished!");
}

TEST_F(GameLogin, AClosedWorldAdmitsOnlyTheAccessThatEntersIt)
{
    {
        ScopedLock lock(gameWorld->gameLock);
        gameWorld->setGameState(GAME_STATE_CLOSED);
    }
    const std::optional<ServerMessage> reply = refusal("Kim");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->opcode, 0x14);
    EXPECT_EQ(reply->text, "Server temporarly closed.");

    auto gus = client();
    std::thread session = serveOnThread(sendLogin(*gus, "Gus"));
    EXPECT_TRUE(gus->waitFor(0xB4, isLastLoginText));
    EXPECT_NE(gameWorld->getPlayerByName("Gus"), nullptr);
    gus->logout();
    EXPECT_TRUE(gus->waitForClose());
    session.join();
}

TEST(GameLoginText, TheWaitingListTextSaysWhyAndWhichPlace)
{
    struct Case {
        int32_t place;
        const char* config;
        const char* text;
    };
    const Case cases[] = {
        {-1, "", "Wrong temple position!"},
        {3, "queuepremmy = \"no\"\n",
         "Too many Players online.\nOnly premium players are allowed to enter.\n\nYou are at place 3 on the waiting list."},
        {1, "queuepremmy = \"yes\"\n", "Too many Players online.\n\nYou are at place 1 on the waiting list."},
    };
    for (const Case& c : cases) {
        const ScratchDir dir;
        ASSERT_TRUE(serverConfig.loadConfigFile(dir.write("config.lua", c.config).c_str()));
        EXPECT_EQ(getWaitingListText(c.place), c.text) << c.place;
    }
}

TEST_F(GameLoginConcurrency, AClientBackWhileAFightHoldsItsPlayerTakesThatPlayerOver)
{
    auto first = client();
    std::thread session = serveOnThread(sendLogin(*first, "Kim"));
    ASSERT_TRUE(first->waitFor(0xB4, isLastLoginText));
    const uint32_t id = first->ownId();
    Player* kim = nullptr;
    {
        ScopedLock lock(gameWorld->gameLock);
        kim = gameWorld->getPlayerByName("Kim");
        ASSERT_NE(kim, nullptr);
        kim->inFightTicks = 60000;
    }
    // A fight holds the player: no logout.
    ASSERT_TRUE(first->logout());
    const std::optional<ServerMessage> refused = first->waitFor(0xB4, [](const ServerMessage& msg) { return msg.value == 23; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, "You may not logout during or immediately after a fight!");

    // The client goes away; the player stays in the world and its connection waits without a socket.
    first->drop();
    const int64_t end = monotonicMillis() + SETTLE_MS;
    while (kim->getClient()->getSocket() != NO_SOCKET && monotonicMillis() < end) sleepMillis(5);
    ASSERT_EQ(kim->getClient()->getSocket(), NO_SOCKET);

    auto second = client();
    std::thread takeOver = serveOnThread(sendLogin(*second, "Kim"));
    takeOver.join();  // the waiting receive loop goes on with the new socket; this login is done
    ASSERT_TRUE(second->waitFor(0xB4, isLastLoginText));
    EXPECT_EQ(second->ownId(), id);
    {
        ScopedLock lock(gameWorld->gameLock);
        EXPECT_EQ(gameWorld->playerCount(), 1u);
        EXPECT_EQ(gameWorld->getPlayerByName("Kim"), kim);
        kim->inFightTicks = 0;
    }
    ASSERT_TRUE(second->logout());
    EXPECT_TRUE(second->waitForClose());
    session.join();
    ScopedLock lock(gameWorld->gameLock);
    EXPECT_EQ(gameWorld->playerCount(), 0u);
}

// What the server does when it gives up its listener, before it lets go of the world: every
// player logged out and saved, every game-login thread ended, no login taken any more. Run in a
// child process, since the sessions stay closed for the rest of the process.
TEST_F(GameLoginConcurrency, EndingTheSessionsLogsEveryoneOutAndSavesThemBeforeItReturns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto check = [](bool held, int code) {
        if (!held) std::_Exit(code);
    };
    // A login handed over as the accept loop hands it.
    const auto answer = [](const std::pair<SocketHandle, std::string>& login) {
        NetworkMessage msg;
        msg.setReceivedBody(login.second);
        answerFirstMessage(login.first, msg);
    };
    const auto endWithEveryoneOut = [&] {
        auto kim = client();
        answer(sendLogin(*kim, "Kim"));
        check(kim->waitFor(0xB4, isLastLoginText).has_value(), 2);
        std::filesystem::remove(dir.path() + "/players/kim.xml");

        endGameSessions();
        {
            ScopedLock lock(gameWorld->gameLock);
            check(gameWorld->playerCount() == 0, 3);
        }
        check(std::filesystem::exists(dir.path() + "/players/kim.xml"), 4);  // saved on the way out
        check(kim->waitForClose(), 5);

        auto late = client();
        answer(sendLogin(*late, "Gus"));
        check(late->waitForClose() && late->received().empty(), 6);
        std::_Exit(0);
    };
    EXPECT_EXIT(endWithEveryoneOut(), ::testing::ExitedWithCode(0), "");
}
