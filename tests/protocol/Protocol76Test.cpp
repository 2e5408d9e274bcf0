// The connection itself: the output buffer and its frames, the dispatch of client messages by
// opcode, and the receive loop of a logged-in client with its fight-lock wait and reconnection.
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ProtocolTestWorld.h"
#include "SocketPair.h"
#include "game/SchedulerTask.h"

namespace {

// A built message of the given size in bytes.
NetworkMessage messageOf(int32_t size, uint8_t fill = 0x55)
{
    // Sizes up to ADD_LIMIT - 2 are built in full; beyond that addByte adds nothing more and
    // leaves the message marked as overflowed.
    NetworkMessage msg;
    for (int32_t i = 0; i < size; ++i) msg.addByte(fill);
    return msg;
}

class ProtocolConnection : public ProtocolWorld {
protected:
    void SetUp() override
    {
        ProtocolWorld::SetUp();
        player = addPlayer("Knight", {100, 100, 7});
    }
    Player* player = nullptr;
};

TEST_F(ProtocolConnection, MessagesThatExactlyFillTheBufferWaitAndOneMoreByteWritesThemFirst)
{
    const int32_t room = NetworkMessage::ADD_LIMIT - 2;  // 16749 bytes of body in one frame
    Protocol76& client = connection(player);
    client.queueOutput(messageOf(10000, 0x11));
    // 10000 + 6749 = 16749 bytes fill the buffer exactly, and nothing is written yet. The next
    // byte has no room, so the two waiting messages go out first as one frame and the new one
    // starts the next.
    client.queueOutput(messageOf(room - 10000, 0x22));
    EXPECT_TRUE(receivedFrames(player).empty()) << "nothing is written before the flush";
    client.queueOutput(messageOf(1, 0x33));
    const std::vector<std::string> full = receivedFrames(player);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0], std::string(10000, '\x11') + std::string(size_t(room - 10000), '\x22'));
    const std::vector<std::string> rest = frames(player);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], "\x33");
}

TEST_F(ProtocolConnection, AMessageThatDidNotFitItselfIsRefusedAloneAndTheOthersGoOut)
{
    NetworkMessage tooLong;
    tooLong.addByte(0xB4);
    tooLong.addString(std::string(9000, 'x'));  // longer than a string may be
    // The 0xB4 is in the message although its text was refused. Sent like that, the lone byte
    // would make the client misread what follows, so the message is dropped whole.
    ASSERT_TRUE(tooLong.hasOverflowed());
    player->sendTextMessage(20, "before");
    connection(player).sendNetworkMessage(tooLong);
    player->sendTextMessage(20, "after");
    EXPECT_EQ(sent(player), Bytes().u8(0xB4).u8(20).str("before").u8(0xB4).u8(20).str("after").str());
}

TEST_F(ProtocolConnection, QueuedOutputIsWrittenOnceAtTheGamesFlush)
{
    for (int i = 0; i < 10; ++i) connection(player).sendPing();
    // Queued output leaves the player registered for the game's flush, and the flush takes the
    // registration back. Ten pings therefore cost one frame of ten bytes.
    EXPECT_TRUE(player->outputRegistered);
    EXPECT_TRUE(receivedFrames(player).empty());
    gameWorld->flushSendBuffers();
    EXPECT_FALSE(player->outputRegistered);
    const std::vector<std::string> got = receivedFrames(player);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string(10, '\x1E'));
}

TEST_F(ProtocolConnection, AFrameThatCannotBeWrittenWholeEndsTheConnection)
{
    // The client reads nothing: once its socket stays full the frame is given up and the
    // connection is shut, so the client never reads a stream out of step.
    const int small = 4096;
    setsockopt(clientSocket(player), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    setsockopt(connection(player).getSocket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    const NetworkMessage big = messageOf(16000);
    for (int i = 0; i < 200; ++i) {
        connection(player).queueOutput(big);
        connection(player).flushOutputBuffer();
    }
    std::string bytes;
    uint8_t chunk[65536];
    long n;
    // Bytes accepted before the shutdown are still delivered, so they are drained until
    // receiveSome returns 0, the end of the stream.
    while ((n = receiveSome(clientSocket(player), chunk, sizeof(chunk), monotonicMillis() + 10000)) > 0)
        bytes.append(reinterpret_cast<const char*>(chunk), size_t(n));
    EXPECT_EQ(n, 0) << "the connection was shut down";
    // 200 frames of 16002 bytes would have arrived had each been written whole.
    EXPECT_LT(bytes.size(), size_t(200) * 16002);
}

TEST_F(ProtocolConnection, UnknownOpcodesDoNothingButTheFlushStillRuns)
{
    for (const std::string body : {"\x6E", "\x86", "\xFF", "\xFF\x01\x02"}) {
        // The ping gives the flush after the dispatch something to carry; an answer to the unknown
        // opcode would show up beside it.
        connection(player).sendPing();
        NetworkMessage msg;
        ASSERT_TRUE(receiveBody(body, msg));
        connection(player).dispatchMessage(msg);
        EXPECT_EQ(frames(player), std::vector<std::string>{"\x1E"}) << "opcode " << int(uint8_t(body[0]));
    }
}

TEST_F(ProtocolConnection, AnsweredPingsCountDownAndNeverBelowZero)
{
    player->pendingPings = 1;
    // The first answer takes the count from 1 to 0, and the second finds nothing to count down.
    for (int i = 0; i < 2; ++i) {
        NetworkMessage msg;
        ASSERT_TRUE(receiveBody("\x1E", msg));
        connection(player).dispatchMessage(msg);
    }
    EXPECT_EQ(player->pendingPings, 0);
}

TEST_F(ProtocolConnection, StoppingTheAutomaticWalkCancelsItsPendingStepOnce)
{
    std::atomic<bool> stepped{false};
    // The delay of 60000 ms keeps the step from running during the test, so it is still pending
    // when the first request comes.
    player->walkEventId = gameWorld->scheduleTask(createTask(60000, [&stepped](Game*) { stepped = true; }));
    player->setDirection(WEST);
    // The answer is 0xB5 and the player's direction, 3 for WEST. The second request finds no
    // pending step and gets no answer.
    for (const char* expected : {"\xB5\x03", ""}) {
        NetworkMessage msg;
        ASSERT_TRUE(receiveBody("\x69", msg));
        connection(player).dispatchMessage(msg);
        EXPECT_EQ(sent(player), expected);
    }
    EXPECT_EQ(GameTestAccess::liveTaskIds(*gameWorld).size(), 2u) << "only the world's own tasks are left";
}

TEST_F(ProtocolConnection, APlayerOutOfTheWorldMayOnlyLogOut)
{
    connection(player).sendPing();
    player->removed = true;
    player->pendingPings = 3;
    NetworkMessage msg;
    ASSERT_TRUE(receiveBody("\x1E", msg));
    // The ping answer is ignored, so the count stays 3, and the earlier ping remains queued until
    // flushSendBuffers writes it.
    connection(player).dispatchMessage(msg);
    EXPECT_EQ(player->pendingPings, 3);
    EXPECT_TRUE(receivedFrames(player).empty()) << "and no flush follows";
    gameWorld->flushSendBuffers();
    EXPECT_EQ(receivedFrames(player), std::vector<std::string>{"\x1E"});

    NetworkMessage logout;
    ASSERT_TRUE(receiveBody("\x14", logout));
    connection(player).dispatchMessage(logout);
    EXPECT_TRUE(connection(player).isLoggedOut()) << "the logout goes through";
    uint8_t byte;
    EXPECT_EQ(receiveSome(clientSocket(player), &byte, 1, monotonicMillis() + 5000), 0) << "and its flush ends the stream";
    // The flag was set by hand while the player stayed in the world, so it is put back before the
    // fixture's teardown.
    player->removed = false;
}

TEST_F(ProtocolConnection, AKickTakesThePlayerOutAndEndsTheConnectionAfterItsLastMessages)
{
    {
        ScopedLock lock(gameWorld->gameLock);
        player->sendTextMessage(18, "Bye.");
        // The kick comes before the flush, yet "Bye." still arrives: queued output outlives the
        // removal, and the stream ends after it has been written.
        player->kick();
        EXPECT_TRUE(player->removed);
        EXPECT_TRUE(connection(player).isLoggedOut());
        EXPECT_EQ(gameWorld->findCreature(player->getID()), nullptr);
        EXPECT_EQ(playerRegistry.find(player->getID()), nullptr);
        gameWorld->flushSendBuffers();
    }
    EXPECT_EQ(receivedFrames(player), std::vector<std::string>{Bytes().u8(0xB4).u8(18).str("Bye.")});
    uint8_t byte;
    EXPECT_EQ(receiveSome(clientSocket(player), &byte, 1, monotonicMillis() + 5000), 0) << "the end of the stream";
    // A second kick finds the player out already.
    player->kick();
    EXPECT_TRUE(connection(player).isLoggedOut());
}

TEST_F(ProtocolConnection, TheStepWaitCountsTheStepAsTakenNow)
{
    player->lastStepTime = 0;  // no step yet: no wait
    const int64_t before = currentTimeMillis();
    player->getClient()->waitForNextStep();
    // The clock is read before and after the call, so the recorded time is checked without
    // assuming how long the call took.
    EXPECT_GE(player->lastStepTime, before);
    EXPECT_LE(player->lastStepTime, currentTimeMillis());
}

// The receive loop on a thread of its own, as the connection thread runs it after a game login.
class ProtocolSessionConcurrency : public ProtocolConnection {
protected:
    void TearDown() override
    {
        // The session thread uses the player and its connection, so it has to end before the base
        // class tears them down. Tests that joined it themselves leave it no longer joinable.
        if (session.joinable()) session.join();
        ProtocolConnection::TearDown();
    }
    void start()
    {
        session = std::thread([this] { connection(player).runSession(); });
    }
    // Holds until the condition, read under the game lock, holds; false after 10 s.
    template <typename Condition>
    bool waitUntil(Condition&& condition)
    {
        const int64_t deadline = monotonicMillis() + 10000;
        while (monotonicMillis() < deadline) {
            {
                // The lock is held for one check and released before the sleep; held throughout,
                // it would keep the session thread from making the change waited for.
                ScopedLock lock(gameWorld->gameLock);
                if (condition()) return true;
            }
            sleepMillis(5);
        }
        return false;
    }
    // A pending walk step the stop request cancels; its answer proves a message was dispatched.
    void sendStopWalk(SocketHandle client)
    {
        {
            ScopedLock lock(gameWorld->gameLock);
            player->walkEventId = gameWorld->scheduleTask(createTask(60000, [](Game*) {}));
        }
        const std::string frame = framed("\x69");
        sendBytes(client, reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), frame.size(), 10, 100);
    }
    static std::string readFrame(SocketHandle client)
    {
        NetworkMessage msg;
        // A loop that does not answer within 10 s gives an empty string, which fails the caller's
        // comparison instead of hanging the test.
        if (!msg.receiveFrame(client, monotonicMillis() + 10000)) return "";
        return std::string(msg.body().substr(0));
    }
    bool inWorld()
    {
        // Takes the game lock itself, so the tests call it outside their own locked blocks.
        ScopedLock lock(gameWorld->gameLock);
        return !player->removed && gameWorld->findCreature(player->getID()) == player;
    }

    std::thread session;
};

TEST_F(ProtocolSessionConcurrency, ADroppedClientWithoutFightLockLeavesTheWorldAtOnce)
{
    {
        ScopedLock lock(gameWorld->gameLock);
        // 999 lets the player leave at once, while 1000 in the next test holds it, so the two
        // tests mark the boundary from both sides.
        player->inFightTicks = 999;
    }
    start();
    sendStopWalk(clientSocket(player));
    EXPECT_EQ(readFrame(clientSocket(player)), Bytes().u8(0xB5).u8(0).str()) << "the loop reads and answers";
    ::shutdown(clientSocket(player), SHUT_RDWR);
    // The join returns once runSession has ended by itself, so the connection can be read below
    // without the game lock.
    session.join();
    EXPECT_FALSE(inWorld());
    EXPECT_EQ(connection(player).getSocket(), NO_SOCKET);
    EXPECT_EQ(gameWorld->getMap()->getTile(100, 100, 7)->getCreatures().size(), 0u);
}

TEST_F(ProtocolSessionConcurrency, AFightLockedPlayerWaitsForItsLockToRunOut)
{
    {
        ScopedLock lock(gameWorld->gameLock);
        player->inFightTicks = 1000;
        player->attackedCreature = 42;
    }
    start();
    ::shutdown(clientSocket(player), SHUT_RDWR);
    // Losing the client drops the socket and the attack target but keeps the player. Both are
    // awaited because the session thread makes these changes in its own time.
    ASSERT_TRUE(waitUntil([&] { return connection(player).getSocket() == NO_SOCKET && player->attackedCreature == 0; }));
    EXPECT_TRUE(inWorld()) << "still attackable in the world";
    {
        ScopedLock lock(gameWorld->gameLock);
        player->inFightTicks = 0;  // the think tick counts it down
    }
    session.join();
    EXPECT_FALSE(inWorld());
}

TEST_F(ProtocolSessionConcurrency, AReconnectingClientTakesTheWaitingPlayerOver)
{
    {
        ScopedLock lock(gameWorld->gameLock);
        player->inFightTicks = 5000;
    }
    start();
    ::shutdown(clientSocket(player), SHUT_RDWR);
    // The old socket has to be gone before a new one is attached, or the test would not show a
    // takeover of a waiting player.
    ASSERT_TRUE(waitUntil([&] { return connection(player).getSocket() == NO_SOCKET; }));

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    clients.push_back(fds[0]);
    {
        ScopedLock lock(gameWorld->gameLock);
        // reset and attachSocket share one hold of the game lock, so code that takes this lock
        // cannot see the connection between the two steps.
        connection(player).reset();
        connection(player).attachSocket(fds[1]);
    }
    sendStopWalk(fds[0]);
    EXPECT_EQ(readFrame(fds[0]), Bytes().u8(0xB5).u8(0).str()) << "the same player reads on from the new socket";
    EXPECT_TRUE(inWorld());
    {
        ScopedLock lock(gameWorld->gameLock);
        // With the fight lock at 0, losing the second socket ends the session without another
        // wait, so the join returns.
        player->inFightTicks = 0;
    }
    ::shutdown(fds[0], SHUT_RDWR);
    session.join();
    EXPECT_FALSE(inWorld());
}

TEST_F(ProtocolSessionConcurrency, AKickedPlayersLoopEndsWithoutASecondRemoval)
{
    start();
    {
        ScopedLock lock(gameWorld->gameLock);
        player->kick();
        gameWorld->flushSendBuffers();
    }
    // The client side is never shut down here; the kick and the flush are enough to end the loop.
    session.join();
    EXPECT_FALSE(inWorld());
    EXPECT_TRUE(connection(player).isLoggedOut());
}

}  // namespace
