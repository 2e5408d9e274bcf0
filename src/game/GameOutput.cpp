// Deferred output and release: a request or a timed check registers the players it wrote to
// and queues the things it took out of the world; the flush at its end sends each player's
// output once and only then lets the removed things go.
#include "creatures/Player.h"
#include "foundation/LuaScript.h"
#include "game/Game.h"
#include "world/Thing.h"

void Game::addPlayerBuffer(Player* player)
{
    ScopedLock lock(gameLock, "Game::addPlayerBuffer()");
    if (player->outputRegistered) return;
    bufferedPlayers.emplace_back(player);
    player->outputRegistered = true;
}

void Game::FreeThing(Thing* thing)
{
    ScopedLock lock(gameLock, "Game::FreeThing()");
    thingsToRelease.push_back(ThingRef<Thing>::adopt(thing));
}

void Game::flushSendBuffers()
{
    ScopedLock lock(gameLock, "Game::flushSendBuffers()");
    // What scripts asked for that must wait until no script runs (a reload of their own host)
    // happens first, so that what it tells the players goes out with this flush.
    LuaScript::runWorkAfterScriptCalls();
    // Taken out first: a flush or release below may register or queue again, for the next flush.
    std::vector<ThingRef<Player>> players;
    players.swap(bufferedPlayers);
    for (ThingRef<Player>& player : players) {
        player->flushOutputBuffer();
        player->outputRegistered = false;
        player.reset();  // before the next player's output, as each one's flush is done
    }
    std::vector<ThingRef<Thing>> things;
    things.swap(thingsToRelease);
    for (ThingRef<Thing>& thing : things) thing.reset();  // in the order they were queued
}
