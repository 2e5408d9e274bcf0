// Password test of the login handshake, and the MD5 digest (RFC 1321) it uses when the account
// files hold digests instead of plain passwords ("md5passwords" in config.lua).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Set once by start-up before any connection is accepted; read by every password test.
extern bool md5PasswordsEnabled;

struct Md5Context {
    uint32_t bitCount[2];  // message bits fed so far, low word first, modulo 2^64
    uint32_t state[4];     // the chaining words A, B, C, D
    uint8_t buffer[64];    // input not yet processed
    uint8_t digest[16];    // the result, filled by md5Final
};

// Seed 0 gives the standard start values, the only ones the server uses.
void md5Init(Md5Context& context, uint32_t seed);
void md5Update(Md5Context& context, const uint8_t* bytes, size_t length);
void md5Final(Md5Context& context);
void md5Transform(uint32_t state[4], const uint32_t block[16]);

// The digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(const std::string& text);

// Plain: equal byte for byte. MD5: the digest of the entered text equals the stored digest,
// letters of either case.
bool checkPassword(const std::string& entered, const std::string& stored);
