// Reading the linker's map file and naming addresses through it, on small map texts shaped like
// the ones GNU ld writes, and on the map the build writes for the server.
#include "server/SymbolMap.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// One symbol line as the linker lays it out: the address, blanks, the name.
std::string symbolLine(const char* address, const char* name)
{
    return std::string("                ") + address + "                " + name + "\n";
}

const std::string MAP_HEAD = "Archive member included to satisfy reference by file (symbol)\n"
                             "\n"
                             "libx.a(x.o)                   a.o (helper(int))\n"
                             " .text          0x0000000000000000        0x0 crti.o\n"
                             "                0x0000000000000500                beforeText\n"
                             "\n"
                             ".init           0x0000000000001000       0x1b\n"
                             ".text           0x0000000000001040      0x3a5\n";

SymbolMap readMap(const std::string& text, bool* found = nullptr)
{
    SymbolMap symbols;
    std::istringstream in(text);
    const bool read = symbols.read(in);
    if (found) *found = read;
    return symbols;
}

}  // namespace

TEST(SymbolMap, TakesOneEntryPerSymbolLineAfterTheTextLineAndPassesOverTheRest)
{
    const SymbolMap symbols =
        readMap(MAP_HEAD + " *(.text.unlikely .text.*_unlikely .text.unlikely.*)\n"
                           " .text.unlikely\n"
                           "                0x0000000000001040       0x48 a.o\n"  // an object line: two numbers
                           " .text          0x0000000000001100       0x22 Scrt1.o\n" +
                symbolLine("0x0000000000001100", "_start") +
                " *fill*         0x0000000000001122        0xe \n" +
                symbolLine("0x0000000000001130", "ns::K::go()") +
                symbolLine("0x0000000000001140", "first") +
                symbolLine("0x0000000000001140", "replacesFirst") +  // same address: the later line holds
                symbolLine("0x0000000000000000", "atZero") +
                "                [!provide]                        PROVIDE (__etext = .)\n" +
                symbolLine("0x0000000000001200", "unused2(std::vector<int, std::allocator<int> >&)") +
                " .text          0x0000000000001300        0xd libb.a(b.o)\n" +  // an archive member ends it
                symbolLine("0x0000000000001300", "helper(int)"));

    EXPECT_EQ(symbols.size(), 4u);
    EXPECT_EQ(symbols.lowest(), 0x1100u);
    EXPECT_EQ(symbols.highest(), 0x1200u);
    struct Case {
        uint64_t address;
        const char* name;  // nullptr: no name
    };
    const Case cases[] = {
        {0x10ff, nullptr},           // below the lowest
        {0x1100, "_start"},          // a symbol's own address
        {0x1121, "_start"},          // between two symbols: the lower one
        {0x1130, "ns::K::go()"},
        {0x1140, "replacesFirst"},
        {0x11ff, "replacesFirst"},
        {0x1200, nullptr},           // the highest address names nothing
        {0x1300, nullptr},
        {0x500, nullptr},            // before the text line
    };
    for (const Case& c : cases) {
        const char* name = symbols.nameOf(c.address);
        if (c.name) {
            ASSERT_NE(name, nullptr) << std::hex << c.address;
            EXPECT_STREQ(name, c.name) << std::hex << c.address;
        } else {
            EXPECT_EQ(name, nullptr) << std::hex << c.address << " named " << name;
        }
    }
    EXPECT_FALSE(symbols.inRange(0x10ff));
    EXPECT_TRUE(symbols.inRange(0x1100));
    EXPECT_TRUE(symbols.inRange(0x1200));  // in range though unnamed
    EXPECT_FALSE(symbols.inRange(0x1201));
}

TEST(SymbolMap, AMapWithoutATextLineLoadsNothing)
{
    bool found = true;
    const SymbolMap symbols = readMap(" .text          0x0000000000001100       0x22 Scrt1.o\n" +
                                          symbolLine("0x0000000000001100", "_start"),
                                      &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(symbols.size(), 0u);
    EXPECT_EQ(symbols.nameOf(0x1100), nullptr);
    EXPECT_FALSE(symbols.inRange(0x1100));
}

TEST(SymbolMap, TheLowestAddressStartsAtSixteenMegabytes)
{
    // Symbols all above 0xFFFFFF leave the lowest address there: words between it and the first
    // symbol count as in range, yet have no symbol below them to be named by.
    const SymbolMap symbols = readMap(MAP_HEAD + symbolLine("0x0000000001000000", "high") +
                                      symbolLine("0x0000000001000100", "higher"));
    EXPECT_EQ(symbols.lowest(), 0xFFFFFFu);
    EXPECT_TRUE(symbols.inRange(0xFFFFFF));
    EXPECT_EQ(symbols.nameOf(0xFFFFFF), nullptr);
    EXPECT_STREQ(symbols.nameOf(0x1000080), "high");
}

TEST(SymbolMap, RunTimeAddressesAreTakenBackByTheLoadOffset)
{
    SymbolMap symbols = readMap(MAP_HEAD + symbolLine("0x0000000000001100", "_start") +
                                symbolLine("0x0000000000001200", "end"));
    symbols.setLoadOffset(0x555500000000);
    EXPECT_STREQ(symbols.nameOf(0x555500001150), "_start");
    EXPECT_TRUE(symbols.inRange(0x555500001200));
    EXPECT_EQ(symbols.nameOf(0x1150), nullptr);  // below the program
    EXPECT_FALSE(symbols.inRange(0x1150));
}

TEST(SymbolMap, TheServersOwnMapNamesItsCodeBeyondTheLibraryStartUp)
{
    // The build writes vkserv.map beside the server. Its own functions must come before the first
    // archive member, or a report could name none of them.
    const std::string path = (std::filesystem::path(SERVER_BINARY).parent_path() / "vkserv.map").string();
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    // The addresses of two functions of the server, found by their lines in the text.
    auto addressOf = [&](const std::string& name) -> uint64_t {
        const size_t at = text.str().find("                " + name + "\n");
        if (at == std::string::npos) return 0;
        const size_t lineStart = text.str().rfind('\n', at) + 1;
        return std::stoull(text.str().substr(text.str().find("0x", lineStart), 18), nullptr, 16);
    };
    const uint64_t runServerAt = addressOf("runServer(int, char**)");
    const uint64_t installAt = addressOf("CrashReporter::install()");
    ASSERT_NE(runServerAt, 0u);
    ASSERT_NE(installAt, 0u);

    SymbolMap symbols;
    ASSERT_TRUE(symbols.read(text));
    EXPECT_STREQ(symbols.nameOf(runServerAt + 1), "runServer(int, char**)");
    EXPECT_STREQ(symbols.nameOf(installAt), "CrashReporter::install()");
}
