// MD5 against the RFC 1321 test suite, and the password test in plain and digest mode.
#include "server/PasswordDigest.h"

#include <gtest/gtest.h>

#include "foundation/Tools.h"

namespace {

// Restores the process-wide switch after each test.
class PasswordDigest : public ::testing::Test {
protected:
    // The password table ends with the switch on, so without this reset a later test in the same
    // process would start in digest mode. It sets false, not a saved value, so plain mode is taken
    // as the normal state.
    void TearDown() override { md5PasswordsEnabled = false; }
};

// Works on its own copy, so the digest passed in keeps its case for the other rows that use it.
std::string upper(std::string text)
{
    for (char& c : text) c = char(upperChar(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST_F(PasswordDigest, DigestsMatchTheRfc1321TestSuite)
{
    struct Case {
        const char* text;
        const char* digest;
    };
    // The 62-character text leaves no room in its 64-byte block for the padding byte and the
    // 8-byte length, so padding runs into a second block; the 80-character text fills one block
    // and starts another.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) EXPECT_EQ(md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST_F(PasswordDigest, FeedingInPiecesGivesTheSameDigestAsAtOnce)
{
    // Lengths around the block size and the padding boundary at 56 bytes.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string text;
        // The alphabet repeats every 26 bytes, which does not divide 64, so neighbouring blocks
        // differ and a block skipped or hashed twice would show in the digest.
        for (size_t i = 0; i < length; ++i) text += char('a' + i % 26);
        // The splits leave a partly filled block for the second call to complete: for length 64,
        // 63 bytes and then 1. Length 65 split at 64 ends the first call exactly on a block
        // boundary.
        for (size_t split : {size_t(1), size_t(7), length / 2, length - 1}) {
            Md5Context context;
            md5Init(context, 0);
            md5Update(context, reinterpret_cast<const uint8_t*>(text.data()), split);
            md5Update(context, reinterpret_cast<const uint8_t*>(text.data()) + split, length - split);
            md5Final(context);
            std::string hex;
            char two[3];
            for (uint8_t b : context.digest) {
                // The zero padding matters: a byte of 0x0b must give "0b", or the text would be
                // shorter than md5Hex's.
                std::snprintf(two, sizeof(two), "%02x", b);
                hex += two;
            }
            EXPECT_EQ(hex, md5Hex(text)) << length << " split at " << split;
        }
    }
}

TEST_F(PasswordDigest, SeedChangesTheStartValuesAndZeroIsTheStandard)
{
    Md5Context standard, seeded;
    md5Init(standard, 0);
    md5Init(seeded, 3);
    EXPECT_EQ(standard.state[0], 0x67452301u);
    EXPECT_EQ(standard.state[3], 0x10325476u);
    EXPECT_NE(seeded.state[0], standard.state[0]);
}

TEST_F(PasswordDigest, PasswordTestComparesPlainOrDigestText)
{
    const std::string digest = md5Hex("secret");
    struct Case {
        bool md5;
        const char* entered;
        std::string stored;
        bool accepted;
    };
    const Case cases[] = {
        {false, "secret", "secret", true},
        {false, "secret", "Secret", false},     // plain passwords keep their case
        {false, "", "", true},
        {false, "secret", digest, false},
        {true, "secret", digest, true},
        {true, "secret", upper(digest), true},  // either case of hex
        {true, "Secret", digest, false},
        {true, "secret", "secret", false},      // a file still holding the plain password
        {true, "", md5Hex(""), true},
        {true, "", "", false},                  // an empty stored password never matches
        {true, "secret", digest + "0", false},
    };
    for (const Case& c : cases) {
        // checkPassword takes no mode argument, so the switch must be set before each call.
        md5PasswordsEnabled = c.md5;
        EXPECT_EQ(checkPassword(c.entered, c.stored), c.accepted)
            << (c.md5 ? "md5 " : "plain ") << '"' << c.entered << "\" vs \"" << c.stored << '"';
    }
}
