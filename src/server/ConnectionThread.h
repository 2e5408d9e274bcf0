// The thread of one accepted connection: it reads the first message within a time limit and
// answers the account login with the character list, or one of the two status queries. Any
// other first message, and a connection that stays silent, is closed without a reply.
#pragma once

#include <cstdint>

#include "foundation/Socket.h"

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

// The game port: config.lua's "port" text as a number, its low 16 bits.
uint16_t configuredPort();

// The thread body; it owns the socket and closes it when done. No exception leaves it. The first
// message must come within "logintimeout" ms (Settings.h; 0 or less means the default).
void connectionThread(SocketHandle socket);

// True when the peer's address matches an entry of the ban list.
bool isIpBanned(SocketHandle socket);
