// MD5 as RFC 1321 describes it, and the password test built on it.
#include "server/PasswordDigest.h"

#include <cstring>

#include "foundation/LittleEndian.h"
#include "foundation/Tools.h"

// Hashes bytes with MD5 and tests an entered password against a stored one, as plain text or as a
// digest depending on the flag. A context goes through md5Init, then any number of md5Update
// calls, then md5Final once. md5Update gathers input into 64-byte blocks and passes each full one
// through transformBuffer to md5Transform, which folds it into the state; md5Final feeds padding
// and length through md5Update itself. md5Hex runs that sequence over a whole string for
// checkPassword.
bool md5PasswordsEnabled = false;

namespace {

// n must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined; SHIFTS holds 4 to
// 23.
uint32_t rotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int SHIFTS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t SINES[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr uint32_t START[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr uint32_t SEED_MULTIPLIERS[4] = {0x9e3779b9, 0x7f4a7c15, 0x85ebca6b, 0xc2b2ae35};

void transformBuffer(Md5Context& context)
{
    uint32_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = readLE32(context.buffer + 4 * i);
    md5Transform(context.state, block);
}

}  // namespace

void md5Init(Md5Context& context, uint32_t seed)
{
    context.bitCount[0] = context.bitCount[1] = 0;
    for (int i = 0; i < 4; ++i) context.state[i] = START[i] + seed * SEED_MULTIPLIERS[i];
    std::memset(context.buffer, 0, sizeof(context.buffer));
    std::memset(context.digest, 0, sizeof(context.digest));
}

void md5Transform(uint32_t state[4], const uint32_t block[16])
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        // The second round reads the block words in a new order: i = 16, 17, 18 take words 1, 6,
        // 11.
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // Taken before the four words change roles, since the next line overwrites a; the unsigned
        // sums wrap modulo 2^32, as MD5 needs.
        const uint32_t rotated = rotateLeft(a + f + SINES[i] + block[g], SHIFTS[i]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5Update(Md5Context& context, const uint8_t* bytes, size_t length)
{
    // The fill level is not stored but derived from the bit count, so it must be read before the
    // count advances: after 70 bytes, 560 bits give 70 & 63 = 6.
    size_t filled = (context.bitCount[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(context.bitCount[1]) << 32 | context.bitCount[0]) + (uint64_t(length) << 3);
    context.bitCount[0] = uint32_t(bits);
    context.bitCount[1] = uint32_t(bits >> 32);
    while (length > 0) {
        // With 10 bytes buffered, 100 new ones go in as 54, which complete a block, and then 46,
        // which wait for the next call.
        const size_t take = length < 64 - filled ? length : 64 - filled;
        std::memcpy(context.buffer + filled, bytes, take);
        filled += take;
        bytes += take;
        length -= take;
        if (filled == 64) {
            transformBuffer(context);
            filled = 0;
        }
    }
}

void md5Final(Md5Context& context)
{
    uint8_t lengthBytes[8];
    // The length is saved before padding, because md5Update counts the padding bytes too.
    writeLE32(lengthBytes, context.bitCount[0]);
    writeLE32(lengthBytes + 4, context.bitCount[1]);
    const size_t filled = (context.bitCount[0] >> 3) & 63;
    // Pads to 8 bytes short of a block end, leaving room for the length: 3 bytes filled need 53,
    // while 60 need another 60 and spill into a second block. The largest case, 56 filled, uses
    // all 64 bytes of pad.
    const size_t padding = filled < 56 ? 56 - filled : 120 - filled;
    uint8_t pad[64] = {0x80};
    md5Update(context, pad, padding);
    md5Update(context, lengthBytes, 8);
    for (int i = 0; i < 4; ++i) writeLE32(context.digest + 4 * i, context.state[i]);
}

std::string md5Hex(const std::string& text)
{
    Md5Context context;
    md5Init(context, 0);
    md5Update(context, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    md5Final(context);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : context.digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

bool checkPassword(const std::string& entered, const std::string& stored)
{
    if (!md5PasswordsEnabled) return entered == stored;
    const std::string digest = md5Hex(entered);
    // Equal lengths keep the loop below within both strings.
    if (digest.size() != stored.size()) return false;
    for (size_t i = 0; i < digest.size(); ++i)
        if (upperChar(static_cast<unsigned char>(digest[i])) != upperChar(static_cast<unsigned char>(stored[i])))
            return false;
    return true;
}
