// The game object's life (construction with its event thread and first tasks, destruction after
// the thread has stopped), the process's one game, the world map and the creature counts, the
// game state and the command prefixes.
#include "game/Game.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "creatures/Monster.h"
#include "creatures/Npc.h"
#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "world/Item.h"

Game* gameWorld = nullptr;

namespace {

// Whether atoi finds a number at the start of the text: blanks, a sign, then a digit.
bool isDecimalNumber(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at != std::string::npos && (text[at] == '+' || text[at] == '-')) ++at;
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
}

}  // namespace

Game::Game()
{
    eventThread = std::thread([this] { eventLoop(); });
    scheduleTask(makeDecayTask());
    scheduleTask(makeLightTask());
}

Game::~Game()
{
    stop();
    std::vector<SchedulerTask*> left;
    {
        ScopedLock lock(eventLock, "Game::~Game()");
        for (; !taskHeap.empty(); taskHeap.pop()) left.push_back(taskHeap.top());
        liveTasks.clear();
    }
    for (SchedulerTask* task : left) delete task;
    // The thread is gone: what the world still holds for later is let go now.
    flushSendBuffers();
    decayList.clear();
}

int32_t Game::getGameState()
{
    ScopedLock lock(gameLock, "Game::getGameState()");
    return gameState;
}

int32_t Game::loadWorldMap(const std::string& fileName, const std::string& kind)
{
    if (!map) map = std::make_unique<Map>();
    // A limit of 0 would turn every login away: only a number names a limit.
    const std::string limit = serverConfig.read(configkey::maxplayersText);
    playerLimit = isDecimalNumber(limit) ? atoiOrZero(limit.c_str()) : NO_PLAYER_LIMIT;
    return map->loadMap(fileName, kind);
}

Tile* Game::tileAt(const Position& pos) const
{
    if (!map || pos.x == OFF_MAP_X) return nullptr;
    return map->getTile(pos);
}

const std::string& Game::getSpawnFile() const
{
    static const std::string none;
    return map ? map->getSpawnFile() : none;
}

void Game::getMapDimensions(int32_t& width, int32_t& height) const
{
    width = map ? map->getWidth() : 0;
    height = map ? map->getHeight() : 0;
}

void Game::collectSpectators(const SpectatorRange& range, SpectatorList& list) const
{
    if (map) map->getSpectators(range, list);
}

size_t Game::playerCount() const
{
    return playerRegistry.size();
}

size_t Game::monsterCount() const
{
    return monsterRegistry.size();
}

size_t Game::npcCount() const
{
    return npcRegistry.size();
}

void Game::addCommandPrefix(const std::string& prefix)
{
    ScopedLock lock(gameLock, "Game::addCommandPrefix()");
    if (std::find(commandPrefixes.begin(), commandPrefixes.end(), prefix) == commandPrefixes.end())
        commandPrefixes.push_back(prefix);
}

void Game::clearCommandPrefixes()
{
    ScopedLock lock(gameLock, "Game::clearCommandPrefixes()");
    commandPrefixes.clear();
}

namespace {

void stopGameWorldAtExit()
{
    if (gameWorld) gameWorld->stop();
}

}  // namespace

Game& createGameWorld()
{
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit(stopGameWorldAtExit); });
    if (!gameWorld) gameWorld = new Game;
    return *gameWorld;
}

void destroyGameWorld()
{
    delete gameWorld;  // tasks still running may read gameWorld until the thread has stopped
    gameWorld = nullptr;
}
