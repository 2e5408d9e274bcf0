/*
 * Checks how native functions read what a Lua script passes them, and how a Lua state is matched
 * to its host. Small chunks run in real Lua states and call C functions registered there; these
 * read their arguments through LuaArgs and leave the result in a global, where the test compares
 * it. One group counts parameters from the front, another from the end of the argument list. The
 * last test uses Lua states only as keys to look up an owner.
 */
#include "scripting/LuaArgs.h"

#include <gtest/gtest.h>

#include <limits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "scripting/ScriptOwners.h"

namespace {

// Calls a native with the arguments a Lua chunk passes; the native records what LuaArgs read.
struct Reading {
    // The arrays have four places so that the index equals Lua's parameter number; place 0 stays
    // unused.
    int count = 0;
    bool has[4] = {};
    int64_t number[4] = {};
    int32_t int32[4] = {};
    std::string string[4];
    bool boolean[4] = {};
    Position pos;
    int32_t stackpos = 0;
};
// A C function called by Lua can only return values to Lua, so the reading gets back to the test
// through this global.
Reading lastReading;

// Reads parameters 1 to 3 however many were passed, so that missing ones are covered as well. The
// first parameter is read once more as a position table.
int record(lua_State* L)
{
    LuaArgs args(L);
    Reading r;
    r.count = args.count();
    for (int i = 1; i <= 3; ++i) {
        r.has[i] = args.has(i);
        r.number[i] = args.number(i);
        r.int32[i] = args.int32(i);
        r.string[i] = args.string(i);
        r.boolean[i] = args.boolean(i);
    }
    const StackPosition sp = args.stackPosition(1);
    r.pos = sp;
    r.stackpos = sp.stackIndex;
    lastReading = r;
    return 0;
}

// Each call uses a new Lua state, and the reading is reset first, so a chunk that fails leaves an
// empty reading and not the one before it.
Reading callWith(const std::string& arguments)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "record", record);
    lastReading = Reading();
    const std::string chunk = "record(" + arguments + ")";
    // An EXPECT and not an ASSERT, since ASSERT needs a function that returns void; the state is
    // also closed this way when the chunk fails.
    EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << chunk;
    lua_close(L);
    return lastReading;
}

}  // namespace

TEST(LuaArgs, MissingAndWrongKindsReadAsNilZeroOrEmpty)
{
    struct Case {
        const char* args;
        int count;
        bool has1;
        int64_t number1;
        const char* string1;
        bool boolean1;
    };
    // Fractions are cut toward zero, so 7.9 gives 7 and -7.9 gives -7. A text counts as a number
    // only as a whole: '42' gives 42, '42abc' gives 0.
    const Case cases[] = {
        {"", 0, false, 0, "", false},
        {"nil", 1, false, 0, "", false},
        {"7.9", 1, true, 7, "7.9", true},
        {"-7.9", 1, true, -7, "-7.9", true},
        {"'42'", 1, true, 42, "42", true},
        {"'42abc'", 1, true, 0, "42abc", true},
        {"{}", 1, true, 0, "", true},
        {"false", 1, true, 0, "", false},
        {"0", 1, true, 0, "0", true},  // 0 is true in Lua
        {"print", 1, true, 0, "", true},
    };
    for (const Case& c : cases) {
        const Reading r = callWith(c.args);
        EXPECT_EQ(r.count, c.count) << c.args;
        EXPECT_EQ(r.has[1], c.has1) << c.args;
        EXPECT_EQ(r.number[1], c.number1) << c.args;
        EXPECT_EQ(r.string[1], c.string1) << c.args;
        EXPECT_EQ(r.boolean[1], c.boolean1) << c.args;
        EXPECT_FALSE(r.has[2]) << c.args;  // never the stack below
        EXPECT_EQ(r.number[3], 0) << c.args;
    }
}

// Each width has its own limits: 1e30 becomes the largest 64-bit value in one reading and the
// largest 32-bit value in the other. Not-a-number has no nearest limit and reads as 0.
TEST(LuaArgs, NumbersBeyondTheirWidthSaturate)
{
    const Reading r = callWith("1e30, -1e30, 0/0");
    EXPECT_EQ(r.number[1], std::numeric_limits<int64_t>::max());
    EXPECT_EQ(r.int32[1], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(r.number[2], std::numeric_limits<int64_t>::min());
    EXPECT_EQ(r.int32[2], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(r.number[3], 0);
    EXPECT_EQ(r.int32[3], 0);
    // 2 to the power of 32 does not fit into 32 bits, so this shows that number does not pass
    // through the narrower type.
    EXPECT_EQ(callWith("4294967296").number[1], 4294967296);
}

TEST(LuaArgs, PositionTablesReadTheirFieldsAndAnythingElseReadsAsZero)
{
    struct Case {
        const char* args;
        Position pos;
        int32_t stackpos;
    };
    // Fields follow the same rules as plain numbers: 100.9 becomes 100 and '5' becomes 5. A field
    // that is absent or no number is 0 without affecting the others.
    const Case cases[] = {
        {"{x=100, y=200, z=7, stackpos=2}", Position(100, 200, 7), 2},
        {"{x=100.9, y='5', z=-1}", Position(100, 5, -1), 0},
        {"{y=3}", Position(0, 3, 0), 0},
        {"{x='north'}", Position(0, 0, 0), 0},
        {"5", Position(0, 0, 0), 0},
        {"", Position(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        const Reading r = callWith(c.args);
        EXPECT_EQ(r.pos, c.pos) << c.args;
        EXPECT_EQ(r.stackpos, c.stackpos) << c.args;
    }
}

namespace {

// Two parameters taken from the end: what each read, and whether the first is a text.
std::string fromTheEnd;

int recordLastTwo(lua_State* L)
{
    // The 2 is the number of parameters expected, and they are matched to the last two arguments.
    const LuaArgs args(L, 2);
    fromTheEnd = args.string(1) + "|" + args.string(2) + "|" + (args.isString(1) ? "text" : "none");
    return 0;
}

}  // namespace

TEST(LuaArgs, ParametersTakenFromTheEndIgnoreArgumentsBeforeThemAndMissFromTheFront)
{
    struct Case {
        const char* args;
        const char* read;  // parameter 1, parameter 2, and whether parameter 1 is a text
    };
    // With three arguments, parameter 1 is the second of them. With one argument it becomes
    // parameter 2 and parameter 1 is missing. A nil that is passed still takes its place, so in
    // the last row 3 is parameter 1, and a number counts as text.
    const Case cases[] = {
        {"'a', 'b'", "a|b|text"},
        {"'x', 'a', 'b'", "a|b|text"},
        {"'b'", "|b|none"},
        {"", "||none"},
        {"{}, 5", "|5|none"},
        {"3, nil", "3||text"},
    };
    // One state serves all rows, and no libraries are opened because the chunks call nothing but
    // lastTwo.
    lua_State* L = luaL_newstate();
    lua_register(L, "lastTwo", recordLastTwo);
    for (const Case& c : cases) {
        fromTheEnd.clear();
        const std::string chunk = std::string("lastTwo(") + c.args + ")";
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << chunk;
        EXPECT_EQ(fromTheEnd, c.read) << c.args;
    }
    lua_close(L);
}

TEST(ScriptOwners, AStateFindsItsHostUntilTheHostLeaves)
{
    // The hosts are plain ints, since only their addresses are compared.
    ScriptOwners<int> owners;
    int first = 1, second = 2;
    lua_State* a = luaL_newstate();
    lua_State* b = luaL_newstate();
    owners.add(a, &first);
    owners.add(b, &second);
    EXPECT_EQ(owners.find(a), &first);
    EXPECT_EQ(owners.find(b), &second);
    // The state a is still open here, so the null below comes from the removal alone, and b keeps
    // its host.
    owners.remove(a);
    EXPECT_EQ(owners.find(a), nullptr);
    EXPECT_EQ(owners.find(b), &second);
    lua_close(a);
    lua_close(b);
}
