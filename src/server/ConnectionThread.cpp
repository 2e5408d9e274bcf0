// First message of a connection: the account login, the status queries and the game login. The
// account login takes no game lock; the account store serialises its file reads itself. Texts from
// the configuration and the account file are cut to fit a string, so a long one never drops a
// reply. A game login holds the game lock from its test for the name in the world to the start
// of the receive loop, so the take-over, the load and the placement are one step for the world.
#include "server/ConnectionThread.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <vector>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "protocol/NetworkMessage.h"
#include "protocol/Protocol76.h"
#include "protocol/Status.h"
#include "server/AddressList.h"
#include "server/IOAccount.h"
#include "server/IOPlayer.h"
#include "server/PasswordDigest.h"

namespace {

constexpr int32_t ACCOUNT_LOGIN_SKIPPED_BYTES = 15;  // client OS, version and file signatures
constexpr size_t MAX_LISTED_CHARACTERS = 255;        // the count is one byte
constexpr uint16_t GAME_CLIENT_VERSION = 760;
constexpr uint32_t GAME_LOGIN_PAUSE_MS = 1000;       // before the password is looked at
const char* const BANNED_TEXT = "Your IP is banished!";
const char* const INVALID_ACCOUNT_TEXT = "Please enter a valid account number and password.";
const char* const OLD_CLIENT_TEXT = "Only clients with protocol 7.6 allowed!";
const char* const ALREADY_LOGGED_IN_TEXT = "You are already logged in.";
const char* const BANNED_CHARACTER_TEXT = "Your character has been banished!";
const char* const SERVER_CLOSED_TEXT = "Server temporarly closed.";  // the system's own spelling

GameSessions gameSessions(GAME_LOGIN_LIMITS);

// What the world contributes to the status replies; 0 while no world is loaded.
struct WorldFigures {
    int32_t monsterTotal = 0;
    uint16_t mapWidth = 0;
    uint16_t mapHeight = 0;
};

WorldFigures worldFigures()
{
    WorldFigures figures;
    if (!gameWorld) return figures;
    ScopedLock lock(gameWorld->gameLock, "worldFigures()");
    figures.monsterTotal = int32_t(gameWorld->monsterCount());
    int32_t width = 0, height = 0;
    gameWorld->getMapDimensions(width, height);
    figures.mapWidth = uint16_t(width);
    figures.mapHeight = uint16_t(height);
    return figures;
}

// The server address a client is sent: the first of this server's addresses whose network the
// client's address belongs to.
uint32_t gameServerAddressFor(SocketHandle socket)
{
    const std::vector<AddressEntry> addresses = serverIPs.entries();
    uint32_t chosen = addresses.empty() ? 0 : addresses.front().address;
    if (const std::optional<uint32_t> peer = peerAddress(socket))
        if (const std::optional<uint32_t> match = serverIPs.firstMatch(*peer)) chosen = *match;
    return chosen;
}

void addAddress(NetworkMessage& msg, uint32_t address)
{
    uint8_t octets[4];
    ipv4Octets(address, octets);
    for (uint8_t octet : octets) msg.addByte(octet);
}

void answerAccountLogin(SocketHandle socket, NetworkMessage& msg)
{
    msg.skipBytes(ACCOUNT_LOGIN_SKIPPED_BYTES);
    const uint32_t number = msg.getU32();
    const std::string password = msg.getString();
    if (msg.isOverrun()) return;

    const uint32_t address = gameServerAddressFor(socket);
    msg.reset();
    if (isIpBanned(socket)) {
        msg.addByte(REPLY_LOGIN_REFUSED);
        msg.addString(BANNED_TEXT);
        msg.sendFrame(socket);
        return;
    }
    const Account account = IOAccount::instance()->loadAccount(number);
    // Account 0 is the store's "no account": it must never pass for one.
    if (account.number == 0 || account.number != number || !checkPassword(password, account.password)) {
        msg.addByte(REPLY_LOGIN_REFUSED);
        msg.addString(INVALID_ACCOUNT_TEXT);
        msg.sendFrame(socket);
        return;
    }
    msg.addByte(REPLY_MOTD);
    msg.addStringCut(serverConfig.read(configkey::motdnum) + "\n" + serverConfig.read(configkey::motd));
    msg.addByte(REPLY_CHARACTER_LIST);
    const size_t listed = std::min(account.characters.size(), MAX_LISTED_CHARACTERS);
    msg.addByte(uint8_t(listed));
    for (size_t i = 0; i < listed; ++i) {
        msg.addStringCut(account.characters[i]);
        msg.addStringCut(serverConfig.read(configkey::worldname));
        addAddress(msg, address);
        msg.addU16(configuredPort());
    }
    msg.addU16(uint16_t(account.premiumDays));
    msg.sendFrame(socket);
}

void refuseGameLogin(SocketHandle socket, NetworkMessage& msg, const char* text)
{
    msg.reset();
    msg.addByte(REPLY_GAME_LOGIN_REFUSED);
    msg.addString(text);
    msg.sendFrame(socket);
}

int32_t nowSeconds()
{
    return int32_t(currentTimeMillis() / 1000);
}

// Read at the first game login that makes a player, then kept for the process's life.
int32_t accessToEnterClosedWorld()
{
    static const int32_t access = serverConfig.read(configkey::accessenter);
    return access;
}

bool clonesAllowed()
{
    return serverConfig.read(configkey::allowclones) != 0;
}

// A player still in the world whose client went away, its connection waiting without a socket:
// the new client takes it over and the waiting receive loop goes on with this socket.
bool takeOver(Player* player, SocketHandle socket)
{
    auto* connection = dynamic_cast<Protocol76*>(player->getClient());
    if (!connection || player->removed || connection->getSocket() != NO_SOCKET) return false;
    player->loginTime = nowSeconds();
    connection->reset();
    connection->attachSocket(socket);
    connection->sendThingAppear(player);  // the login packet, written at once
    player->ip = player->getIP();
    return true;
}

// A new player for the character, refused or put into the world and served until it leaves.
// The lock is held on entry and released once the player is in the world. True when the player
// entered: its connection then had the socket, and has closed it.
bool enterNewPlayer(std::unique_lock<Lock>& lock, SocketHandle socket, NetworkMessage& msg, const std::string& name,
                    bool nameInWorld)
{
    Game& game = *gameWorld;
    auto connection = std::make_unique<Protocol76>(socket);
    Protocol76* client = connection.get();
    auto* player = new Player(name, std::move(connection));
    player->addRef();  // the thread's, handed to the game below
    player->setID();
    // A failed load (a new character has no file) goes on with what could be read.
    IOPlayer::instance()->loadPlayer(player, name);
    const int32_t accessEnter = accessToEnterClosedWorld();

    bool entered = false;
    if (nameInWorld && !clonesAllowed()) {
        consoleOut.line("reject player... (already logged in)");
        refuseGameLogin(socket, msg, ALREADY_LOGGED_IN_TEXT);
    } else if (player->banned) {
        refuseGameLogin(socket, msg, BANNED_CHARACTER_TEXT);
    } else if (game.hasShutDown() || (game.getGameState() == GAME_STATE_CLOSED && player->access < accessEnter)) {
        refuseGameLogin(socket, msg, SERVER_CLOSED_TEXT);
    } else {
        int32_t place = -1;
        entered = client->enterWorld(place);
        if (entered) {
            Status::instance().addPlayer();
            player->loginTime = nowSeconds();
            player->ip = player->getIP();
            lock.unlock();
            gameSessions.entered();
            client->runSession();
            Status::instance().removePlayer();
        } else {
            Status::instance().setPlayersWaiting(game.loginQueue.size());
            if (place < 0)
                consoleOut.line("reject player... wrong temple position");
            else
                consoleOut.line("reject player... place in queue: ", place);
            msg.reset();
            msg.addByte(REPLY_WAITING_LIST);
            msg.addString(getWaitingListText(place));
            msg.addByte(WAITING_LIST_END);
            msg.sendFrame(socket);
        }
    }
    // A refused player's connection lets go of the socket without closing it: the login closes
    // it, once.
    if (!entered) client->attachSocket(NO_SOCKET);
    game.FreeThing(player);
    return entered;
}

void answerGameLoginOnItsThread(SocketHandle socket, const std::string& body)
{
    try {
        seedRandomFromClock();
        NetworkMessage msg;
        msg.setReceivedBody(body);
        msg.getU16();  // the request kind
        serveGameLogin(socket, msg);
    } catch (...) {
        // Whatever failed ends this connection only.
    }
}

void answerXmlStatus(SocketHandle socket, NetworkMessage& msg)
{
    if (msg.getRemainder() != "info") return;
    const std::string document = Status::instance().buildXmlStatus(worldFigures().monsterTotal);
    sendBytes(socket, reinterpret_cast<const uint8_t*>(document.data()), document.size(), document.size(),
              NetworkMessage::SEND_STALL_WAIT_MS, NetworkMessage::SEND_MAX_STALLS);  // a failed send ends it too
}

void answerBinaryStatus(SocketHandle socket, NetworkMessage& msg)
{
    const WorldFigures world = worldFigures();
    if (Status::instance().writeBinaryStatus(msg, world.mapWidth, world.mapHeight)) msg.sendFrame(socket);
}

}  // namespace

uint16_t configuredPort()
{
    return uint16_t(std::atoi(serverConfig.read(configkey::port).c_str()));
}

bool isIpBanned(SocketHandle socket)
{
    const std::optional<uint32_t> peer = peerAddress(socket);
    return peer && bannedIPs.matches(*peer);
}

std::string getWaitingListText(int32_t place)
{
    if (place < 0) return "Wrong temple position!";
    std::string text = "Too many Players online.\n";
    if (!serverConfig.settings.queuepremmy) text += "Only premium players are allowed to enter.\n";
    return text + "\nYou are at place " + std::to_string(place) + " on the waiting list.";
}

void serveGameLogin(SocketHandle socket, NetworkMessage& msg)
{
    msg.getByte();
    const uint16_t version = msg.getU16();
    msg.getByte();
    const uint32_t account = msg.getU32();
    const std::string name = msg.getString();
    const std::string password = msg.getString();
    if (msg.isOverrun()) {
        closeSocket(socket);
        return;
    }
    if (version != GAME_CLIENT_VERSION) {
        refuseGameLogin(socket, msg, OLD_CLIENT_TEXT);
        closeSocket(socket);
        return;
    }
    if (isIpBanned(socket)) {
        refuseGameLogin(socket, msg, BANNED_TEXT);
        closeSocket(socket);
        return;
    }
    sleepMillis(GAME_LOGIN_PAUSE_MS);
    std::string stored;
    if (!gameWorld || !IOAccount::instance()->getPassword(account, name, stored) || !checkPassword(password, stored)) {
        closeSocket(socket);
        return;
    }

    std::unique_lock<Lock> lock(gameWorld->gameLock);
    // Once the server ends its sessions, no login enters or takes a player over.
    if (gameSessions.closing()) {
        lock.unlock();
        closeSocket(socket);
        return;
    }
    Player* inWorld = gameWorld->getPlayerByName(name);
    if (inWorld && !clonesAllowed() && takeOver(inWorld, socket)) return;
    if (enterNewPlayer(lock, socket, msg, name, inWorld != nullptr)) return;
    lock.unlock();
    closeSocket(socket);
}

void answerFirstMessage(SocketHandle socket, NetworkMessage& msg)
{
    try {
        switch (msg.getU16()) {
        case REQUEST_ACCOUNT_LOGIN: answerAccountLogin(socket, msg); break;
        case REQUEST_XML_STATUS: answerXmlStatus(socket, msg); break;
        case REQUEST_BINARY_STATUS: answerBinaryStatus(socket, msg); break;
        case REQUEST_GAME_LOGIN: {
            // The login's pause and the player's whole stay must not hold an answer thread.
            const std::optional<uint32_t> peer = peerAddress(socket);
            std::string body(msg.body());
            if (peer && gameSessions.start(*peer, [socket, body] { answerGameLoginOnItsThread(socket, body); }))
                return;
            break;  // too many logins of the address or in all waiting: closed without a reply
        }
        default: break;
        }
    } catch (...) {
        // An answer that could not be built ends this connection only.
    }
    closeSocket(socket);
}

void endGameSessions()
{
    gameSessions.refuseNew();
    if (gameWorld) {
        ScopedLock lock(gameWorld->gameLock, "endGameSessions()");
        std::vector<Player*> inWorld;
        for (const auto& entry : playerRegistry) inWorld.push_back(entry.second);
        for (Player* player : inWorld) player->kick();  // out of the world and saved
        gameWorld->flushSendBuffers();  // which ends their connections
    }
    gameSessions.waitForAll();
}
