// The answer to the first message of a connection: the character list of the account login, one
// of the two status queries, or the game login, which moves the connection to a thread of its own
// that serves the player until it leaves. Any other first message is closed without a reply. The
// accept loop reads the first message and calls the answer on one of its answer threads.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Socket.h"
#include "server/GameSessions.h"

class NetworkMessage;

// First u16 of the first message's body.
enum FirstRequest : uint16_t {
    REQUEST_ACCOUNT_LOGIN = 0x0201,
    REQUEST_GAME_LOGIN = 0x020A,
    REQUEST_XML_STATUS = 0xFFFF,
    REQUEST_BINARY_STATUS = 0xFF01,
};

// Reply kinds of the account login.
constexpr uint8_t REPLY_LOGIN_REFUSED = 0x0A;
constexpr uint8_t REPLY_MOTD = 0x14;
constexpr uint8_t REPLY_CHARACTER_LIST = 0x64;
// Reply kinds of the game login, and the byte that ends the waiting-list reply.
constexpr uint8_t REPLY_GAME_LOGIN_REFUSED = 0x14;
constexpr uint8_t REPLY_WAITING_LIST = 0x16;
constexpr uint8_t WAITING_LIST_END = 30;

// Game logins pending before the world at once (the second's pause, the password, the load): a
// crowd behind one address logging in together and a whole world reconnecting after a restart
// fit, and threads stay bounded whatever one address sends.
constexpr GameSessions::Limits GAME_LOGIN_LIMITS = {16, 1024};

// The game port: config.lua's "port" text as a number, its low 16 bits.
uint16_t configuredPort();

// Answers the received first message; it owns the socket and closes it when done. No exception
// leaves it.
void answerFirstMessage(SocketHandle socket, NetworkMessage& msg);

// True when the peer's address matches an entry of the ban list.
bool isIpBanned(SocketHandle socket);

// The game login on the calling thread, the message positioned after its first u16: a refusal,
// a client taking its player still in the world over again, or a new player in the world, whose
// client is then served here until it leaves. Owns the socket; no exception leaves it.
void serveGameLogin(SocketHandle socket, NetworkMessage& msg);

// Why a player could not be placed: no tile (a negative place) or its place in the login queue.
std::string getWaitingListText(int32_t place);

// Ends every game session: no more logins are taken, every player in the world is logged out
// and saved, and it returns once no game-login thread runs. Before the process lets go of the
// world and the configuration.
void endGameSessions();
