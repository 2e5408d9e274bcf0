// Start-up sequence of the server process. Each loading step prints its label padded to 36
// characters, then "[done]" or the start-up error that ends the process; a map that cannot be
// loaded ends it at once with status 1. Once everything is loaded the server address list is
// filled and the main thread runs the accept loop, which also reads every connection's first
// message and hands it to its answer threads.
#include "server/Startup.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>

#include <libxml/parser.h>

#include "foundation/LuaScript.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "game/PvpArenas.h"
#include "game/Readables.h"
#include "protocol/Status.h"
#include "server/AddressList.h"
#include "server/ConnectionThread.h"
#include "server/AcceptLoop.h"
#include "server/PasswordDigest.h"
#include "world/Items.h"

namespace {

constexpr int MAX_LISTENING_SOCKETS = 100;  // given up in the process's life before main returns
// The system's largest queue of pending connections: a burst of logins (every client coming back
// after a restart) would otherwise overflow it and wait out the clients' SYN retries.
constexpr int LISTEN_BACKLOG = SOMAXCONN;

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

// The world type named by the upper-cased text; -1 for any other text.
int32_t worldTypeNumber(const std::string& upperCased)
{
    if (upperCased == "PVP") return WORLD_TYPE_PVP;
    if (upperCased == "NO-PVP") return WORLD_TYPE_NO_PVP;
    if (upperCased == "PVP-ENFORCED") return WORLD_TYPE_PVP_ENFORCED;
    return -1;
}

std::string upperCased(const std::string& text)
{
    std::string result = text;
    for (char& c : result) c = char(upperChar(static_cast<unsigned char>(c)));
    return result;
}

// The loopback address, each address of the host with the mask of its first two octets, and
// the global address (first argument, else "ip") that matches every client.
void buildServerAddresses(int argc, char** argv)
{
    serverIPs.add(parseIPv4("127.0.0.1"), 0xFFFFFFFFu);
    const std::string host = localHostName();
    if (!host.empty()) {
        std::cout << "::" << std::endl << ":: Running on host " << host << std::endl;
        const std::vector<uint32_t> addresses = hostAddresses(host);
        if (!addresses.empty()) {
            std::cout << ":: Local IP address(es):  ";
            for (uint32_t address : addresses) {
                std::cout << formatIPv4(address) << "  ";
                serverIPs.add(address, htonl(0xFFFF0000u));
            }
            std::cout << std::endl;
        }
    }
    const std::string global = argc > 1 ? std::string(argv[1]) : serverConfig.readGlobalString("ip", "127.0.0.1");
    std::cout << ":: Global IP address:     " << global << std::endl << "::" << std::endl;
    if (global == "127.0.0.1") std::cout << "WARNING: Local IP detected!\n" << std::endl;
    serverIPs.add(parseIPv4(global), 0);
}

// The console line of a listening socket that could not be made, with the system's reason.
std::string listenFailureText(const SocketError& error)
{
    const char* text = error.step == SocketError::Step::Create ? "Unable to create server socket (1)!"
                       : error.step == SocketError::Step::Bind ? "Unable to create server socket (2)!"
                                                               : "Listen on server socket not possible!";
    return std::string(text) + " (" + error.reason() + ")";
}

// Opens listening sockets one after another while the accept loop gives them up: 0 after the
// last allowed one, -1 when a socket cannot be made. Either way every thread of the accept loop
// has ended when it returns, so the process's globals can go.
int runAcceptLoop()
{
    AcceptLoop acceptLoop(AcceptLoopLimits::ofThisProcess(), answerFirstMessage);
    for (int givenUp = 0; givenUp < MAX_LISTENING_SOCKETS; ++givenUp) {
        const SocketResult<SocketHandle> listener = openListeningSocket(configuredPort(), LISTEN_BACKLOG);
        if (!listener.ok()) {
            acceptLoop.stop();
            reportStartupError(listenFailureText(listener.error));
            return -1;
        }
        std::cout << "[done]" << std::endl
                  << ":: " << serverConfig.readGlobalString("servername", "") << " Server Running..." << std::endl;
        acceptLoop.serve(listener.value);
        closeSocket(listener.value);
    }
    return 0;
}

}  // namespace

void reportStartupError(const std::string& text)
{
    std::cout << "\n\nError: " << text << std::flush;
    std::string line;
    std::getline(std::cin, line);  // returns at end of input as well
}

int runServer(int argc, char** argv)
{
    xmlInitParser();  // once, before threads share the library
    createGameWorld();
    printBanner();

    std::cout << ":: Initializing the random numbers... " << std::flush;
    seedRandomFromClock();
    std::cout << "[done]" << std::endl;

    if (!loadingStep(":: Loading lua script config.lua... ", "Unable to load config.lua!",
                     [] { return serverConfig.loadConfigFile("config.lua"); }))
        return -1;
    const std::string dataDir = serverConfig.readGlobalString("datadir", "");
    if (!loadingStep(":: Loading items.vkb...", "Could not load items.vkb!",
                     [&] { return itemTypeRegistry.loadFromBinary(dataDir + "items/items.vkb") == 0; }))
        return -1;
    if (!loadingStep(":: Loading items.xml...", "Could not load /items/items.xml ...!",
                     [&] { return itemTypeRegistry.loadFromXml(dataDir + "items/items.xml"); }))
        return -1;
    if (!loadingStep(":: Loading queue.xml...", "Could not load queue.xml!",
                     [] { return gameWorld->loginQueue.load(); }))
        return -1;

    const std::string worldType = upperCased(serverConfig.readGlobalString("worldtype", ""));
    if (worldTypeNumber(worldType) < 0) {
        reportStartupError("Unknown world type!");
        return -1;
    }
    gameWorld->setWorldType(worldTypeNumber(worldType));
    std::cout << ":: World Type: " << worldType << std::endl;

    md5PasswordsEnabled = serverConfig.readGlobalString("md5passwords", "") == "yes";
    if (md5PasswordsEnabled) std::cout << ":: Use MD5 passwords" << std::endl;

    stopwatch();
    const int32_t mapLoaded = gameWorld->loadWorldMap(serverConfig.readGlobalString("map", ""),
                                                      serverConfig.readGlobalString("mapkind", ""));
    if (mapLoaded != MAP_LOADED) {
        std::cout << "FATAL: couldnt determine the map format! exiting2" << std::endl;
        std::exit(1);
    }
    std::cout << "Loaded in " << stopwatch() << " s" << std::endl;

    if (!loadingStep(":: Loading houses.xml...", "Could not load houses!",
                     [&] { return gameWorld->houses.load(*gameWorld, dataDir); }))
        return -1;
    if (!loadingStep(":: Loading pvparena.xml...", "Could not load pvparena.xml!",
                     [&] { return loadPvpArenas(*gameWorld, dataDir); }))
        return -1;
    if (!loadingStep(":: Loading readables.xml...", "Could not load readables.xml!",
                     [&] { return loadReadables(*gameWorld, dataDir); }))
        return -1;

    ignoreBrokenPipes();
    buildServerAddresses(argc, argv);

    std::cout << ":: Starting Server... " << std::flush;
    Status::instance().setMaxPlayers(serverConfig.readGlobalNumber("maxplayers", 0));
    return runAcceptLoop();
}
