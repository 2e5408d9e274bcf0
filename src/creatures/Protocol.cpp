// The parts of the client connection that need no protocol: its player and game, its socket's
// life and peer, and the wait for the player's next step.
#include "creatures/Protocol.h"

#include <optional>

#include "creatures/Player.h"
#include "foundation/Time.h"
#include "game/Game.h"

Protocol::~Protocol()
{
    const SocketHandle held = socket.exchange(NO_SOCKET);
    if (held != NO_SOCKET) closeSocket(held);
    player = nullptr;
    game = nullptr;
}

void Protocol::setPlayer(Player* newPlayer)
{
    player = newPlayer;
    game = gameWorld;
}

uint32_t Protocol::getIP() const
{
    const SocketHandle held = socket.load();
    if (held == NO_SOCKET) return 0;
    return peerAddress(held).value_or(0);
}

void Protocol::waitForNextStep()
{
    // The step timer and the ground it depends on are read and stamped under the game lock (the
    // automatic walk stamps it on the event thread); the sleep holds no lock.
    int64_t wait;
    {
        ScopedLock lock(game->gameLock, "Protocol::waitForNextStep()");
        wait = player->getSleepTicks();
    }
    if (wait > 0) sleepMillis(uint32_t(wait));
    ScopedLock lock(game->gameLock, "Protocol::waitForNextStep()");
    player->lastStepTime = currentTimeMillis();
}
