// A window into the game object's scheduler and light for the tests: the queued and live tasks
// with their due times, the event id counter, the light members that no game operation reads out,
// the map and the player limit that loading a map file would set, and the save writer's writes.
#pragma once

#include <algorithm>
#include <vector>

#include "creatures/Player.h"
#include "game/Game.h"
#include "world/Tile.h"

class GameTestAccess {
public:
    // Live event ids, ascending.
    static std::vector<uint32_t> liveTaskIds(Game& game)
    {
        ScopedLock lock(game.eventLock);
        std::vector<uint32_t> ids;
        for (const auto& entry : game.liveTasks) ids.push_back(entry.first);
        return ids;
    }

    // Due time of a task still to run, -1 when the id is not live.
    static int64_t dueTimeOf(Game& game, uint32_t id)
    {
        ScopedLock lock(game.eventLock);
        const auto found = game.liveTasks.find(id);
        return found != game.liveTasks.end() ? found->second->getDueTime() : -1;
    }

    // Due times of every queued task, earliest first.
    static std::vector<int64_t> queuedDueTimes(Game& game)
    {
        ScopedLock lock(game.eventLock);
        auto heap = game.taskHeap;
        std::vector<int64_t> due;
        for (; !heap.empty(); heap.pop()) due.push_back(heap.top()->getDueTime());
        return due;
    }

    static void setLastEventId(Game& game, uint32_t id)
    {
        ScopedLock lock(game.eventLock);
        game.lastEventId = id;
    }

    // Takes a creature still in the world out of it without telling anyone or saving it, and lets
    // go of the world's reference: how a test world ends.
    static void leaveQuietly(Game& game, Creature* creature)
    {
        if (creature->removed) return;
        if (Tile* tile = game.tileAt(creature->pos)) tile->removeThing(creature);
        game.creatures.remove(creature->getID());
        playerRegistry.remove(creature->getID());
        creature->removed = true;
        creature->release();
    }

    // The limit loading the map reads from "maxplayers".
    static void setPlayerLimit(Game& game, int32_t limit) { game.playerLimit = limit; }

    // Gives the game an empty map, as loading one would, for tests that need tiles.
    static Map& giveMap(Game& game)
    {
        game.map = std::make_unique<Map>();
        return *game.map;
    }

    // Remaining time of each decay block, in the list's order, with the number of its items.
    static std::vector<std::pair<int32_t, size_t>> decayBlocks(Game& game)
    {
        ScopedLock lock(game.gameLock);
        std::vector<std::pair<int32_t, size_t>> blocks;
        for (const auto& block : game.decayList) blocks.emplace_back(block->remaining, block->items.size());
        return blocks;
    }

    // The function every file of a server save goes through on the save writer's thread.
    static void setSaveFileWrite(Game& game, SaveWriter::FileWrite write) { game.saveWriter.setFileWrite(std::move(write)); }

    static int32_t lightState(Game& game)
    {
        ScopedLock lock(game.gameLock);
        return game.lightState;
    }

    static int32_t lightHour(Game& game)
    {
        ScopedLock lock(game.gameLock);
        return game.lightHour;
    }
};
