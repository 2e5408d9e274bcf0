// Start-up sequence of the server process, one ordered table of steps. Each loading step prints
// its label padded to 36 characters, then "[done]" or the start-up error that ends the process; a
// map that cannot be loaded ends it at once with status 1. Once everything is loaded the server
// address list is filled and the main thread runs the accept loop, which also reads every
// connection's first message and hands it to its answer threads, until the shutdown ends it.
#include "server/Startup.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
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

constexpr int MAX_LISTENING_SOCKETS = 100;  // given up in the process's life before main returns
constexpr int SHUTDOWN_STATUS = 1;          // the process's status after the shutdown countdown
constexpr uint32_t SHUTDOWN_PAUSE_MS = 1000;  // from ":: shutdown..." to the end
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

std::string dataDir()
{
    return serverConfig.read(configkey::datadir);
}

// The loaders of the steps, each true when it succeeded.
bool loadConfig()
{
    return serverConfig.loadConfigFile("config.lua");
}
// The item actions of the process, bound to its game and kept until the process ends.
bool loadActions()
{
    static Actions actions(*gameWorld);
    gameWorld->setActions(&actions);
    return actions.loadFromXml(dataDir());
}
bool loadItemTypes()
{
    return itemTypeRegistry.loadFromBinary(dataDir() + "items/items.vkb", itemLoadOptions()) == 0;
}
bool loadItemSettings()
{
    return itemTypeRegistry.loadFromXml(dataDir() + "items/items.xml");
}
bool loadGuilds()
{
    return gameWorld->guilds.Load();
}
bool loadLoginQueue()
{
    return gameWorld->loginQueue.load();
}
// What is placed on the map once it stands loads under the game lock, as everything that
// changes the world does: the NPCs think on the event thread from their placement on.
bool loadNpcs()
{
    ScopedLock lock(gameWorld->gameLock, "loadNpcs()");
    return gameWorld->loadNpcList(dataDir());
}
bool loadHouses()
{
    ScopedLock lock(gameWorld->gameLock, "loadHouses()");
    return gameWorld->houses.load(*gameWorld, dataDir());
}
bool loadArenas()
{
    ScopedLock lock(gameWorld->gameLock, "loadArenas()");
    return loadPvpArenas(*gameWorld, dataDir());
}
bool loadReadableTexts()
{
    ScopedLock lock(gameWorld->gameLock, "loadReadableTexts()");
    return loadReadables(*gameWorld, dataDir());
}

// The steps that print their own lines: false has reported the error that ends start-up.
bool setWorldType()
{
    const std::string worldType = upperCased(serverConfig.read(configkey::worldtype));
    if (worldTypeNumber(worldType) < 0) {
        reportStartupError("Unknown world type!");
        return false;
    }
    gameWorld->setWorldType(worldTypeNumber(worldType));
    consoleOut.line(":: World Type: ", worldType);
    return true;
}
bool setPasswordDigests()
{
    md5PasswordsEnabled = serverConfig.read(configkey::md5passwords) == "yes";
    if (md5PasswordsEnabled) consoleOut.line(":: Use MD5 passwords");
    return true;
}
bool loadMap()
{
    stopwatch();
    const int32_t mapLoaded =
        gameWorld->loadWorldMap(serverConfig.read(configkey::map), serverConfig.read(configkey::mapkind));
    if (mapLoaded != MAP_LOADED) {
        // The system's own text, spelling and all.
        consoleOut.line("FATAL: couldnt determine the map format! exiting2");
        std::exit(1);
    }
    consoleOut.line("Loaded in ", stopwatch(), " s");
    return true;
}
bool startAutomaticSave()
{
    if (!gameWorld->scheduleAutoServerSave(serverConfig.read(configkey::autosaveAtStartup)))
        consoleOut.line(":: Auto server save disabled!");
    return true;
}

// One step of start-up. A loading step prints its label padded to the "[done]" column, runs its
// loader and prints "[done]", or reports its failure, which ends start-up; a step without a label
// prints its own lines and answers whether start-up goes on.
struct StartupStep {
    const char* label;
    const char* failure;
    bool (*run)();
};

// Start-up, step by step in its order, once the random numbers are seeded.
const StartupStep STARTUP_STEPS[] = {
    {":: Loading lua script config.lua... ", "Unable to load config.lua!", loadConfig},
    // ":: Loading spells.xml..." comes here: the item types take the runes' magic levels from it.
    {":: Loading actions.xml...", "Unable to load actions.xml!", loadActions},
    // ":: Loading commands.xml..." comes here.
    {":: Loading items.vkb...", "Could not load items.vkb!", loadItemTypes},
    // The error text is the system's own, odd path and all.
    {":: Loading items.xml...", "Could not load /items/items.xml ...!", loadItemSettings},
    {":: Loading guilds.xml...", "Could not load guilds.xml!", loadGuilds},
    {":: Loading queue.xml...", "Could not load queue.xml!", loadLoginQueue},
    // ":: Loading summons.xml..." and ":: Loadding monsters.xml..." come here, in that order.
    {nullptr, nullptr, setWorldType},
    {nullptr, nullptr, setPasswordDigests},
    {nullptr, nullptr, loadMap},  // its spawns load with it
    {":: Loading npc.xml...", "Could not load npc.xml!", loadNpcs},  // the NPCs stand on the map loaded
    {":: Loading houses.xml...", "Could not load houses!", loadHouses},
    {":: Loading pvparena.xml...", "Could not load pvparena.xml!", loadArenas},
    {":: Loading readables.xml...", "Could not load readables.xml!", loadReadableTexts},
    {nullptr, nullptr, startAutomaticSave},
};

bool runStep(const StartupStep& step)
{
    if (!step.label) return step.run();
    const std::string label = step.label;
    const size_t padding = label.size() < STEP_LABEL_WIDTH ? STEP_LABEL_WIDTH - label.size() : 0;
    consoleOut.text(label, std::string(padding, ' '));
    if (!step.run()) {
        reportStartupError(step.failure);
        return false;
    }
    consoleOut.line("[done]");
    return true;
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
// last allowed one, -1 when a socket cannot be made, SHUTDOWN_STATUS once the shutdown countdown
// has ended the world. Either way every thread of the accept loop and every game session has
// ended when it returns, so the process's globals can go.
int runAcceptLoop()
{
    AcceptLoop acceptLoop(AcceptLoopLimits::ofThisProcess(), answerFirstMessage);
    // The countdown asks for the end on the event thread, its save written; the accept loop sees
    // it within its longest wait, and the process ends here, on the main thread.
    const auto ending = std::make_shared<std::atomic<bool>>(false);
    gameWorld->setProcessEnd([ending] {
        sleepMillis(SHUTDOWN_PAUSE_MS);
        ending->store(true);
    });
    const auto ended = [ending] { return ending->load(); };
    for (int givenUp = 0; givenUp < MAX_LISTENING_SOCKETS; ++givenUp) {
        const SocketResult<SocketHandle> listener = openListeningSocket(configuredPort(), LISTEN_BACKLOG);
        if (!listener.ok()) {
            acceptLoop.stop();
            endGameSessions();
            reportStartupError(listenFailureText(listener.error));
            return -1;
        }
        consoleOut.line("[done]\n:: ", serverConfig.read(configkey::servername), " Server Running...");
        acceptLoop.serve(listener.value, ended);
        closeSocket(listener.value);
        if (ended()) {
            acceptLoop.stop();
            endGameSessions();  // anyone let in since is saved on the way out
            return SHUTDOWN_STATUS;
        }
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

    gameWorld->setPlayerStore(IOPlayer::instance());  // players leaving the world or saved go through it
    gameWorld->setPlayerLimitListener([](int32_t limit) { Status::instance().setMaxPlayers(limit); });
    for (const StartupStep& step : STARTUP_STEPS)
        if (!runStep(step)) return -1;

    ignoreBrokenPipes();
    buildServerAddresses(argc, argv);

    consoleOut.text(":: Starting Server... ");
    Status::instance().setMaxPlayers(serverConfig.read(configkey::maxplayers));
    return runAcceptLoop();
}
