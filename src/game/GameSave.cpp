// The server save and the automatic save: the files of every online player, the guilds, the houses
// with their items and the login queue are taken in one holding of the game lock, so that they
// show the world at one moment (no item in two files or in none), and the save writer writes them
// outside it, so that no player's step waits for a disk.
#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "game/Game.h"
#include "game/PlayerStorage.h"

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
        for (const auto& [id, player] : playerRegistry) {  // ascending creature ids
            onlineAccounts.push_back(int32_t(player->accountNumber));
            save.complete = playerStore && playerStore->takePlayerFiles(player, save.files) && save.complete;
        }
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
