// The server for the process tests and the load benchmark of the save and the shutdown: the real
// start-up and world, with the minute of the countdown and of the automatic save as many
// milliseconds as the first argument says (the rest go on as the server's own), and two talk
// commands any player may give: "/save" for a server save and "/shutdown <minutes>".
#include <cstdlib>
#include <string>
#include <vector>

#include "game/Game.h"
#include "server/Startup.h"

int main(int argc, char** argv)
{
    Game& game = createGameWorld();
    if (argc > 1) game.setMinuteLength(std::atoll(argv[1]));
    game.addCommandPrefix("/");
    game.setTalkCommands([&game](Creature*, const std::string& text) {
        if (text == "/save") {
            game.serverSave();
            return true;
        }
        if (text.rfind("/shutdown ", 0) == 0) {
            game.startShutdownCountdown(std::atoi(text.c_str() + 10));
            return true;
        }
        return false;
    });
    std::vector<char*> serverArgs{argv[0]};
    for (int i = 2; i < argc; ++i) serverArgs.push_back(argv[i]);
    serverArgs.push_back(nullptr);
    return runServer(int(serverArgs.size()) - 1, serverArgs.data());
}
