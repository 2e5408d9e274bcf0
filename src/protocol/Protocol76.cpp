// The connection itself: its life and reset, the output buffer every server message goes
// through, logging out, and the receive loop that reads the client's messages while its player is
// in the world. Lock order: the game lock, then the output lock; the output lock is never held
// while the game lock is taken.
#include "protocol/Protocol76.h"

#include "creatures/Player.h"
#include "foundation/Time.h"
#include "game/Game.h"

namespace {

constexpr int32_t FIGHT_LOCK_MS = 1000;         // a fight-locked player stays when its client drops
constexpr uint32_t FIGHT_LOCK_POLL_MS = 250;

}  // namespace

Protocol76::Protocol76(SocketHandle clientSocket)
{
    socket.store(clientSocket);
}

Protocol76::~Protocol76() = default;

void Protocol76::reset()
{
    ScopedLock lock(outputLock, "Protocol76::reset()");
    textWindowCounter = 0;
    keptTextItem.reset();
    outputBuffer.reset();
    knownCreatures.clear();
}

void Protocol76::attachSocket(SocketHandle clientSocket)
{
    ScopedLock lock(outputLock, "Protocol76::attachSocket()");
    socket.store(clientSocket);
}

void Protocol76::sendNetworkMessage(const NetworkMessage& msg)
{
    queueOutput(msg);
}

void Protocol76::queueOutput(const NetworkMessage& msg)
{
    // A half-built message never goes out; an empty one has nothing to go out.
    if (msg.hasOverflowed() || msg.getMessageLength() == 0) return;
    // Registered before the output lock is taken: the game lock comes first.
    if (game && player) game->addPlayerBuffer(player);
    ScopedLock lock(outputLock, "Protocol76::queueOutput()");
    if (!outputBuffer.canAdd(msg.getMessageLength())) flushOutputBuffer();
    outputBuffer.appendBody(msg);
}

void Protocol76::writeFrame(NetworkMessage& msg)
{
    ScopedLock lock(outputLock, "Protocol76::writeFrame()");
    const SocketHandle held = socket.load();
    if (held != NO_SOCKET && msg.getMessageLength() > 0 && !msg.sendFrame(held))
        shutdownSocket(held);  // the client misses messages: its picture of the world is gone
}

void Protocol76::flushOutputBuffer()
{
    ScopedLock lock(outputLock, "Protocol76::flushOutputBuffer()");
    writeFrame(outputBuffer);
    outputBuffer.reset();
    const SocketHandle held = socket.load();
    // A logged-out client gets what was buffered for it, then the end of the connection, which
    // also ends a receive loop waiting for its next message.
    if (held != NO_SOCKET && loggedOut) shutdownSocket(held);
}

bool Protocol76::enterWorld(int32_t& queuePlace)
{
    Position pos = player->pos;
    return game->placeCreature(pos, player, &queuePlace);
}

void Protocol76::parseLogout(NetworkMessage& /*msg*/)
{
    {
        ScopedLock lock(game->gameLock, "Protocol76::parseLogout()");
        if (player->inFightTicks >= FIGHT_LOCK_MS && !player->removed) {
            sendCancel("You may not logout during or immediately after a fight!");
            return;
        }
    }
    logout();
}

void Protocol76::logout()
{
    if (!game || !player) return;
    ScopedLock lock(game->gameLock, "Protocol76::logout()");
    if (!player->removed && !game->removeCreature(player)) return;
    loggedOut = true;
    game->addPlayerBuffer(player);  // the next flush ends the client's connection
}

void Protocol76::parseHouseWindow(NetworkMessage& msg)
{
    // Four, two and one bytes the client sends before the edited list, then the list. Applying it
    // moves players who lost their rights out of the house, through the game's teleport; until
    // that exists the answer is read and dropped, and its opcode stays out of the table.
    msg.getU32();
    msg.getU16();
    msg.getByte();
    msg.getRemainder();
}

void Protocol76::runSession()
{
    NetworkMessage msg;
    for (;;) {
        readMessages(msg);
        closeSocket();
        if (!loggedOut) leaveAfterDrop();
        ScopedLock lock(game->gameLock, "Protocol76::runSession()");
        // A reconnecting client was handed this connection while its player waited.
        if (socket.load() == NO_SOCKET || player->removed) return;
    }
}

void Protocol76::readMessages(NetworkMessage& msg)
{
    while (!loggedOut) {
        const SocketHandle held = socket.load();
        if (held == NO_SOCKET || !msg.receiveFrame(held)) return;
        dispatchMessage(msg);
    }
}

void Protocol76::closeSocket()
{
    ScopedLock lock(outputLock, "Protocol76::closeSocket()");
    const SocketHandle held = socket.exchange(NO_SOCKET);
    if (held != NO_SOCKET) ::closeSocket(held);
}

void Protocol76::leaveAfterDrop()
{
    {
        ScopedLock lock(game->gameLock, "Protocol76::leaveAfterDrop()");
        // The player stops attacking, as a cleared target does.
        if (!player->removed) {
            player->sendCancelAttacking();
            player->setAttackedCreature(nullptr);
            game->cancelTask(player->attackEventId);
            player->attackEventId = 0;
        }
    }
    // A fight-locked player stays in the world, attackable, until its lock runs out or a
    // reconnecting client takes it over.
    for (;;) {
        {
            ScopedLock lock(game->gameLock, "Protocol76::leaveAfterDrop()");
            if (player->inFightTicks < FIGHT_LOCK_MS || player->removed || socket.load() != NO_SOCKET) break;
        }
        sleepMillis(FIGHT_LOCK_POLL_MS);
    }
    ScopedLock lock(game->gameLock, "Protocol76::leaveAfterDrop()");
    if (socket.load() == NO_SOCKET && !player->removed) game->removeCreature(player);
}
