/*
 * Checks the random draws, the text helpers and the hex dump. The random tests rely on seedRandom
 * starting the calling thread's sequence over: they seed, take a raw draw, seed alike again and so
 * know which draw the next call uses. The text tests run tables of inputs and expected results,
 * with bytes above 0x7F taken as Latin-1.
 */
#include "foundation/Tools.h"

#include <cstring>
#include <set>
#include <thread>

#include <gtest/gtest.h>

TEST(Random, GeneratorGivesFifteenBitValuesAndRepeatsForASeed)
{
    seedRandom(42);
    std::vector<int32_t> first;
    for (int i = 0; i < 1000; ++i) {
        const int32_t r = rand15();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RAND15_MAX);
        first.push_back(r);
    }
    seedRandom(42);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(rand15(), first[size_t(i)]);
    // Among 32768 possible values, 1000 draws repeat only a few, about 15 by chance. A generator
    // that is stuck or runs in a short cycle falls below 900.
    EXPECT_GT(std::set<int32_t>(first.begin(), first.end()).size(), 900u);
}

TEST(Random, RangeIsClosedAndOrderOfBoundsDoesNotMatter)
{
    seedRandom(7);
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        // The larger bound comes first on purpose. 2000 draws from four values are plenty to see
        // each of them, and the fixed seed makes every run alike.
        const int32_t r = randomRange(5, 2);
        ASSERT_GE(r, 2);
        ASSERT_LE(r, 5);
        seen.insert(r);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4, 5}));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(randomRange(4, 4), 4);
    for (int i = 0; i < 100; ++i) {
        const int32_t r = randomRange(-3, -1);
        ASSERT_GE(r, -3);
        ASSERT_LE(r, -1);
    }
}

TEST(Random, RangeMapsTheDrawByTheGameFormula)
{
    // lo + r * (hi - lo + 1) / 32768, truncated: a draw fixes the result.
    seedRandom(1234);
    const int32_t r = rand15();
    seedRandom(1234);
    // A draw of 16384, for example, gives 16384 * 100000 / 32768 = 50000.
    EXPECT_EQ(randomRange(0, 99999), int32_t(double(r) * 100000 / 32768));
    // A range wider than the generator does not overflow.
    seedRandom(1234);
    const int32_t wide = randomRange(INT32_MIN, INT32_MAX);
    // The span of 2^32 does not fit 32 bits, so the sum is done in double and 64 bits. Each step
    // of the draw moves the result by 131072: a draw of 0 gives INT32_MIN and 32767 gives
    // 2147352576, still in range.
    EXPECT_EQ(wide, int32_t(INT32_MIN + int64_t(double(r) * 4294967296.0 / 32768)));
}

TEST(Text, WithArticleChoosesByTheFirstLetter)
{
    // The letter decides and not the sound, hence "an uniform". Upper and lower case count alike,
    // a digit takes "a", and an empty name stays empty without an article.
    const std::pair<const char*, const char*> cases[] = {
        {"orc", "an orc"},     {"Elf", "an Elf"},      {"uniform", "an uniform"}, {"apple", "an apple"},
        {"Ice", "an Ice"},     {"rat", "a rat"},       {"Bear", "a Bear"},        {"1 coin", "a 1 coin"},
        {"\xE9p\xE9", "a \xE9p\xE9"},  // accented vowels are not A, E, I, O, U
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(withArticle(name), expected) << name;
}

TEST(Text, UpperCharFollowsLatin1)
{
    // Lower-case letters drop by 0x20, as 0xE9 does to 0xC9. 0xF7 is the division sign and stays
    // as it is.
    const std::pair<int32_t, int32_t> cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'5', '5'},   {0xE9, 0xC9}, {0xE0, 0xC0},
        {0xF6, 0xD6}, {0xF7, 0xF7}, {0xF8, 0xD8}, {0xFE, 0xDE}, {0xFF, 0xDF}, {0x1E9, 0xC9},  // low byte only
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(upperChar(in), int32_t(static_cast<signed char>(out))) << std::hex << in;
}

TEST(Text, UpperStringVariants)
{
    char dest[16];
    upperString(dest, "abc\xE9");
    EXPECT_STREQ(dest, "ABC\xC9");
    // Filled with a known character to show how far the next call writes: the fourth byte must
    // still be x.
    std::memset(dest, 'x', sizeof dest);
    upperStringN(dest, "abcdef", 3);  // stopped at n: no terminator written
    EXPECT_EQ(std::string(dest, 4), "ABCx");
    // The text ends before n is reached, so this time the terminator is written.
    upperStringN(dest, "ab", 5);
    EXPECT_STREQ(dest, "AB");
}

TEST(Text, FormatHoursMinutesRoundsMinutesUp)
{
    // A minute that has begun counts in full: 61000 ms is one second over a minute and gives 2.
    // Only exactly 1 takes the singular, so 0 is "0 minutes".
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 hours 0 minutes"},
        {60000, "0 hours 1 minute"},
        {61000, "0 hours 2 minutes"},
        {3600000, "1 hour 0 minutes"},
        {5400000, "1 hour 30 minutes"},
        {7200001, "2 hours 1 minute"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(formatHoursMinutes(ms), text) << ms;
}

TEST(Text, AtoiOrZeroTakesNullAsZero)
{
    EXPECT_EQ(atoiOrZero(nullptr), 0);
    EXPECT_EQ(atoiOrZero("  -12x"), -12);
}

TEST(Text, HexDumpWritesSixteenBytesALineWithTheirCharactersOnTheErrorStream)
{
    // Bytes without bit 5 or 6 set (controls, and the same in the upper half) show as 0xB7.
    const unsigned char bytes[] = {'H', 'i', 0x00, 0x1F, 0x20, 0x7E, 0x80, 0x9F, 0xA0, 0xE9, 0xFF,
                                   '0', '1', '2', '3', '4', 'z'};
    testing::internal::CaptureStderr();
    hexDump(bytes, sizeof(bytes));
    const std::string expected =
        "48 69 00 1f 20 7e 80 9f a0 e9 ff 30 31 32 33 34  Hi\xB7\xB7 ~\xB7\xB7\xA0\xE9\xFF" "01234\n"
        "7a " + std::string(45, ' ') + " z\n";  // 15 empty places, then the gap
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

TEST(RandomConcurrency, ThreadsDrawFromSequencesOfTheirOwn)
{
    // Reseeding on one thread (as every connection thread does) leaves another's sequence alone.
    seedRandom(99);
    std::vector<int32_t> expected;
    for (int i = 0; i < 100; ++i) expected.push_back(rand15());
    seedRandom(99);
    std::vector<int32_t> drawn;
    // Reseeds over and over while this thread draws. With one sequence shared by both, the draws
    // below would not match those made alone.
    std::thread other([] {
        for (int i = 0; i < 1000; ++i) seedRandom(uint32_t(i));
    });
    for (int i = 0; i < 100; ++i) drawn.push_back(rand15());
    other.join();
    EXPECT_EQ(drawn, expected);

    // Two threads that never seed do not repeat each other.
    std::vector<int32_t> a, b;
    std::thread ta([&a] {
        for (int i = 0; i < 20; ++i) a.push_back(rand15());
    });
    std::thread tb([&b] {
        for (int i = 0; i < 20; ++i) b.push_back(rand15());
    });
    ta.join();
    tb.join();
    // Twenty equal draws in a row will not happen by chance, so a match would mean both threads
    // began from the same seed. The vectors are read only after both joins.
    EXPECT_NE(a, b);
}
