// Start-up sequence of the server process. Each loading step prints its label padded to 36
// characters, then "[done]" or the start-up error that ends the process; a map that cannot be
// loaded ends it at once with status 1. Once everything is loaded the server address list is
// filled and the main thread runs the accept loop, which also reads every connection's first
// message and hands it to its answer threads.
#include "server/Startup.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include <libxml/parser.h>

#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "game/PvpArenas.h"
#include "game/Readables.h"
#include "protocol/Status.h"
#include "scripting/Actions.h"
#include "scripting/Spells.h"
#include "server/AddressList.h"
#include "server/ConnectionThread.h"
#include "server/IOPlayer.h"
#include "server/AcceptLoop.h"
#include "server/PasswordDigest.h"
#include "world/Items.h"

namespace {

// The item actions of the process, bound to its game; kept until the process ends.
std::unique_ptr<Actions> actionRegistry;

constexpr int MAX_LISTENING_SOCKETS = 100;  // given up in the process's life before main returns
// The system's largest queue of pending connections: a burst of logins (every client coming back
// after a restart) would otherwise overflow it and wait out the clients' SYN retries.
constexpr int LISTEN_BACKLOG = SOMAXCONN;

void printBanner()
{
    consoleOut.text(":: Tile World Server\n"
                    ":: for the game client of version 7.6\n"
                    "::\n"
                    ":: One process, one persistent world: players, monsters, NPCs,\n"
                    ":: spells, runes and item actions scripted in Lua.\n"
                    "::\n"
                    ":: Configuration: config.lua in the working directory\n"
                    "::\n");
}

constexpr size_t STEP_LABEL_WIDTH = 36;  // "[done]" follows in one column

// A loading step: the label padded to its column, the loader, and "[done]" or the error.
template <typename Loader>
bool loadingStep(const std::string& label, const std::string& failure, Loader&& load)
{
    const size_t padding = label.size() < STEP_LABEL_WIDTH ? STEP_LABEL_WIDTH - label.size() : 0;
    consoleOut.text(label, std::string(padding, ' '));
    if (!load()) {
        reportStartupError(failure);
        return false;
    }
    consoleOut.line("[done]");
    return true;
}

// What is placed on the map once it stands: the NPCs, the houses, the arenas and the readables.
// The NPCs think on the event thread from their placement on, so the rest is loaded under the
// game lock, as everything that changes the world is.
bool loadPlacedContent(const std::string& dataDir)
{
    ScopedLock lock(gameWorld->gameLock, "loadPlacedContent()");
    return loadingStep(":: Loading npc.xml...", "Could not load npc.xml!",
                       [&] { return gameWorld->loadNpcList(dataDir); }) &&
           loadingStep(":: Loading houses.xml...", "Could not load houses!",
                       [&] { return gameWorld->houses.load(*gameWorld, dataDir); }) &&
           loadingStep(":: Loading pvparena.xml...", "Could not load pvparena.xml!",
                       [&] { return loadPvpArenas(*gameWorld, dataDir); }) &&
           loadingStep(":: Loading readables.xml...", "Could not load readables.xml!",
                       [&] { return loadReadables(*gameWorld, dataDir); });
}

// The world type named by the upper-cased text; -1 for any other text.
int32_t worldTypeNumber(const std::string& text)
{
    if (text == "PVP") return WORLD_TYPE_PVP;
    if (text == "NO-PVP") return WORLD_TYPE_NO_PVP;
    if (text == "PVP-ENFORCED") return WORLD_TYPE_PVP_ENFORCED;
    return -1;
}

// What the item-type loader takes from the configuration and the spells.
ItemLoadOptions itemLoadOptions()
{
    ItemLoadOptions options;
    options.capsystem = serverConfig.settings.capsystem;
    for (const auto& [runeId, spell] : spellRegistry.getRuneSpells())
        options.runeMagicLevels[runeId] = spell->getMagicLevel();
    return options;
}

// The loopback address, each address of the host with the mask of its first two octets, and
// the global address (first argument, else "ip") that matches every client.
void buildServerAddresses(int argc, char** argv)
{
    serverIPs.add(parseIPv4("127.0.0.1"), 0xFFFFFFFFu);
    const std::string host = localHostName();
    if (!host.empty()) {
        consoleOut.line("::\n:: Running on host ", host);
        const std::vector<uint32_t> addresses = hostAddresses(host);
        if (!addresses.empty()) {
            std::string listed;
            for (uint32_t address : addresses) {
                listed += formatIPv4(address) + "  ";
                serverIPs.add(address, htonl(0xFFFF0000u));
            }
            consoleOut.line(":: Local IP address(es):  ", listed);
        }
    }
    const std::string global = argc > 1 ? std::string(argv[1]) : serverConfig.read(configkey::globalIp);
    consoleOut.line(":: Global IP address:     ", global, "\n::");
    if (global == "127.0.0.1") consoleOut.line("WARNING: Local IP detected!\n");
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
            endGameSessions();
            reportStartupError(listenFailureText(listener.error));
            return -1;
        }
        consoleOut.line("[done]\n:: ", serverConfig.read(configkey::servername), " Server Running...");
        acceptLoop.serve(listener.value);
        closeSocket(listener.value);
    }
    acceptLoop.stop();
    endGameSessions();
    return 0;
}

}  // namespace

void reportStartupError(const std::string& text)
{
    consoleOut.text("\n\nError: ", text);
    std::string line;
    std::getline(std::cin, line);  // returns at end of input as well
}

int runServer(int argc, char** argv)
{
    xmlInitParser();  // once, before threads share the library
    createGameWorld();
    printBanner();

    consoleOut.text(":: Initializing the random numbers... ");
    seedRandomFromClock();
    consoleOut.line("[done]");

    if (!loadingStep(":: Loading lua script config.lua... ", "Unable to load config.lua!",
                     [] { return serverConfig.loadConfigFile("config.lua"); }))
        return -1;
    const std::string dataDir = serverConfig.read(configkey::datadir);
    if (!loadingStep(":: Loading actions.xml...", "Unable to load actions.xml!", [&] {
            actionRegistry = std::make_unique<Actions>(*gameWorld);
            gameWorld->setActions(actionRegistry.get());
            return actionRegistry->loadFromXml(dataDir);
        }))
        return -1;
    const ItemLoadOptions itemOptions = itemLoadOptions();
    if (!loadingStep(":: Loading items.vkb...", "Could not load items.vkb!",
                     [&] { return itemTypeRegistry.loadFromBinary(dataDir + "items/items.vkb", itemOptions) == 0; }))
        return -1;
    // The error text is the system's own, odd path and all.
    if (!loadingStep(":: Loading items.xml...", "Could not load /items/items.xml ...!",
                     [&] { return itemTypeRegistry.loadFromXml(dataDir + "items/items.xml"); }))
        return -1;
    if (!loadingStep(":: Loading guilds.xml...", "Could not load guilds.xml!",
                     [] { return gameWorld->guilds.Load(); }))
        return -1;
    if (!loadingStep(":: Loading queue.xml...", "Could not load queue.xml!",
                     [] { return gameWorld->loginQueue.load(); }))
        return -1;

    const std::string worldType = upperCased(serverConfig.read(configkey::worldtype));
    if (worldTypeNumber(worldType) < 0) {
        reportStartupError("Unknown world type!");
        return -1;
    }
    gameWorld->setWorldType(worldTypeNumber(worldType));
    consoleOut.line(":: World Type: ", worldType);

    md5PasswordsEnabled = serverConfig.read(configkey::md5passwords) == "yes";
    if (md5PasswordsEnabled) consoleOut.line(":: Use MD5 passwords");

    stopwatch();
    const int32_t mapLoaded =
        gameWorld->loadWorldMap(serverConfig.read(configkey::map), serverConfig.read(configkey::mapkind));
    if (mapLoaded != MAP_LOADED) {
        // The system's own text, spelling and all.
        consoleOut.line("FATAL: couldnt determine the map format! exiting2");
        std::exit(1);
    }
    consoleOut.line("Loaded in ", stopwatch(), " s");

    if (!loadPlacedContent(dataDir)) return -1;

    gameWorld->setPlayerStore(IOPlayer::instance());  // players leaving the world are written through it
    ignoreBrokenPipes();
    buildServerAddresses(argc, argv);

    consoleOut.text(":: Starting Server... ");
    Status::instance().setMaxPlayers(serverConfig.read(configkey::maxplayers));
    return runAcceptLoop();
}
