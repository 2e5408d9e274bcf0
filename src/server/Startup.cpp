// Start-up sequence of the server process. Each loading step prints its label padded to 36
// characters, then "[done]" or the start-up error that ends the process.
#include "server/Startup.h"

#include <iomanip>
#include <iostream>
#include <string>

#include "foundation/LuaScript.h"
#include "foundation/Tools.h"

namespace {

void printBanner()
{
    std::cout << ":: Tile World Server\n"
                 ":: for the game client of version 7.6\n"
                 "::\n"
                 ":: One process, one persistent world: players, monsters, NPCs,\n"
                 ":: spells, runes and item actions scripted in Lua.\n"
                 "::\n"
                 ":: Configuration: config.lua in the working directory\n"
                 "::\n";
}

// A loading step: the label, the loader, and "[done]" or the error.
template <typename Loader>
bool loadingStep(const std::string& label, const std::string& failure, Loader&& load)
{
    std::cout << std::left << std::setw(36) << std::setfill(' ') << label << std::flush;
    if (!load()) {
        reportStartupError(failure);
        return false;
    }
    std::cout << "[done]" << std::endl;
    return true;
}

}  // namespace

void reportStartupError(const std::string& text)
{
    std::cout << "\n\nError: " << text << std::flush;
    std::string line;
    std::getline(std::cin, line);  // returns at end of input as well
}

int runServer(int /*argc*/, char** /*argv*/)
{
    printBanner();

    std::cout << ":: Initializing the random numbers... " << std::flush;
    seedRandomFromClock();
    std::cout << "[done]" << std::endl;

    if (!loadingStep(":: Loading lua script config.lua... ", "Unable to load config.lua!",
                     [] { return serverConfig.loadConfigFile("config.lua"); }))
        return -1;

    return 0;
}
