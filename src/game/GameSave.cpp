// The server save and the automatic save: the files of every online player, the guilds, the houses
// with their items and the login queue are taken in one holding of the game lock, so that they
// show the world at one moment (no item in two files or in none), and the save writer writes them
// outside it, so that no player's step waits for a disk. The players' files are made on several
// threads at once while the save holds the lock, which no other thread can then take to change
// the world: the lock is held for a fraction of the time one thread would need.
#include <algorithm>
#include <thread>
#include <vector>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "game/Game.h"
#include "game/PlayerStorage.h"

namespace {

constexpr unsigned MAX_SAVE_THREADS = 8;  // making the players' files, the calling one included

// Every player's two files, in the players' order; false when one player's could not be made.
bool takePlayerFiles(PlayerStorage& store, const std::vector<Player*>& players, std::vector<FileImage>& files)
{
    std::vector<std::vector<FileImage>> each(players.size());
    std::vector<char> taken(players.size(), 0);
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_SAVE_THREADS);
    const auto take = [&](size_t first) {
        for (size_t i = first; i < players.size(); i += threads) {
            try {
                taken[i] = store.takePlayerFiles(players[i], each[i]);
            } catch (...) {
                each[i].clear();  // no exception leaves a thread: the player counts as not saved
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t first = 1; first < threads && first < players.size(); ++first) helpers.emplace_back(take, first);
    take(0);
    for (std::thread& helper : helpers) helper.join();

    const size_t before = files.size();
    for (std::vector<FileImage>& one : each)
        for (FileImage& image : one) files.push_back(std::move(image));
    // Made apart, put in the players' order: a file two players write (their account's VIP
    // list) stands as the later player's.
    retakeInOrder(files.begin() + std::ptrdiff_t(before), files.end());
    return std::all_of(taken.begin(), taken.end(), [](char ok) { return ok != 0; });
}

}  // namespace

void Game::serverSave()
{
    beginServerSave({});
}

void Game::beginServerSave(std::function<void()> then)
{
    SaveWriter::Save save;
    save.then = std::move(then);
    {
        ScopedLock lock(gameLock, "Game::serverSave()");
        consoleOut.text(":: server save... ");
        save.startedAt = monotonicMillis();
        std::vector<int32_t> onlineAccounts;
        std::vector<Player*> online;
        for (const auto& [id, player] : playerRegistry) {  // ascending creature ids
            onlineAccounts.push_back(int32_t(player->accountNumber));
            online.push_back(player);
        }
        save.complete = online.empty() || (playerStore && takePlayerFiles(*playerStore, online, save.files));
        const auto add = [&save](std::optional<FileImage> image) {
            if (image)
                save.files.push_back(std::move(*image));
            else
                save.complete = false;
        };
        add(guilds.takeImage());
        save.complete = houses.takeImages(*this, save.files) && save.complete;
        add(loginQueue.takeImage(onlineAccounts));
    }
    saveWriter.hand(std::move(save));
}

void Game::autoServerSave()
{
    // The next one is counted from the end of this one, with the interval as it is read then.
    beginServerSave([this] { scheduleAutoServerSave(serverConfig.read(configkey::autosave)); });
}

bool Game::scheduleAutoServerSave(int32_t minutes)
{
    if (minutes < 1) return false;
    scheduleTask(createTask(int64_t(minutes) * minuteMs, [](Game* game) { game->autoServerSave(); }));
    return true;
}
