// First message of a connection: the account login and the status queries. The account login
// takes no game lock; the account store serialises its file reads itself. Texts from the
// configuration and the account file are cut to fit a string, so a long one never drops a reply.
#include "server/ConnectionThread.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "protocol/NetworkMessage.h"
#include "protocol/Status.h"
#include "server/AddressList.h"
#include "server/IOAccount.h"
#include "server/PasswordDigest.h"

namespace {

constexpr int32_t ACCOUNT_LOGIN_SKIPPED_BYTES = 15;  // client OS, version and file signatures
constexpr size_t MAX_LISTED_CHARACTERS = 255;        // the count is one byte
const char* const BANNED_TEXT = "Your IP is banished!";
const char* const INVALID_ACCOUNT_TEXT = "Please enter a valid account number and password.";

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

void answerFirstMessage(SocketHandle socket, NetworkMessage& msg)
{
    try {
        switch (msg.getU16()) {
        case REQUEST_ACCOUNT_LOGIN: answerAccountLogin(socket, msg); break;
        case REQUEST_XML_STATUS: answerXmlStatus(socket, msg); break;
        case REQUEST_BINARY_STATUS: answerBinaryStatus(socket, msg); break;
        default: break;  // the game login is not served: closed without a reply, like any other
        }
    } catch (...) {
        // An answer that could not be built ends this connection only.
    }
    closeSocket(socket);
}
