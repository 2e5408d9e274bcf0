/*
 * Checks how C++ code reads and writes values in a Lua state, calls script functions and puts work
 * off until no script runs. The reading tests load a text through ServerConfig, while the calling
 * tests use a host that creates its own state, opens the libraries and runs a file. Both keep
 * their script in a scratch folder. Many tests end by checking the height of the Lua stack, since
 * a value left behind or popped too often would shift what the caller finds there.
 */
#include "foundation/LuaScript.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/ServerConfig.h"
#include "support/TestSupport.h"

namespace {

// A Lua state over a file of Lua assignments, as the configuration object runs one.
struct Script {
    // Declared before the configuration, so the folder exists when the constructor writes into it
    // and is removed only after the Lua state's owner is gone.
    ScratchDir dir;
    ServerConfig lua;
    // An EXPECT, because the fatal ASSERT forms return from the function and cannot be used in a
    // constructor. A test therefore runs on even if its script did not load.
    explicit Script(const std::string& text) { EXPECT_TRUE(lua.loadConfigFile(dir.write("s.lua", text).c_str())); }
    int top() const { return lua_gettop(lua.getLuaState()); }
};

}  // namespace

TEST(LuaScript, ReadsGlobalsAsTextAndNumberWithDefaults)
{
    Script s("n7 = 7\nhalf = 2.5\nt15 = '15'\nbad = '15abc'\npos = 2.9\nneg = -2.9\n"
             "zero = 'a\\0b'\ntab = {}\nhuge = 1e12\nflag = true\n");
    struct Case {
        const char* key;
        const char* text;
        int32_t number;
    };
    // Text that is a number as a whole, like '15', reads as that number, while '15abc' gives the
    // default. Fractions are cut toward zero: 2.9 becomes 2 and -2.9 becomes -2. 1e12 does not fit
    // 32 bits and comes back as INT32_MAX. Tables and booleans give the default in both readings.
    const Case cases[] = {
        {"n7", "7", 7},           {"half", "2.5", 2},  {"t15", "15", 15},       {"bad", "15abc", -1},
        {"pos", "2.9", 2},        {"neg", "-2.9", -2}, {"missing", "dflt", -1}, {"tab", "dflt", -1},
        {"flag", "dflt", -1},     {"huge", "1000000000000", INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.lua.readGlobalString(c.key, "dflt"), c.text) << c.key;
        EXPECT_EQ(s.lua.readGlobalNumber(c.key, -1), c.number) << c.key;
    }
    // A global keeps its zero byte and what follows it. The expected string needs its length of 3
    // spelled out, or it would end at the zero.
    EXPECT_EQ(s.lua.readGlobalString("zero", ""), std::string("a\0b", 3));
    EXPECT_EQ(s.top(), 0);
}

TEST(LuaScript, ReadsTableElementsUpToAZeroByte)
{
    Script s("t = {'first', 2, 'a\\0b', {}}\nnum = 5\n");
    EXPECT_EQ(s.lua.readGlobalTableString("t", 1, "d"), "first");
    EXPECT_EQ(s.lua.readGlobalTableString("t", 2, "d"), "2");
    EXPECT_EQ(s.lua.readGlobalTableString("t", 3, "d"), "a");
    // Element 4 is a table and element 5 does not exist. Both give the default, as do a global
    // that is no table and one that is absent.
    EXPECT_EQ(s.lua.readGlobalTableString("t", 4, "d"), "d");
    EXPECT_EQ(s.lua.readGlobalTableString("t", 5, "d"), "d");
    EXPECT_EQ(s.lua.readGlobalTableString("num", 1, "d"), "d");
    EXPECT_EQ(s.lua.readGlobalTableString("absent", 1, "d"), "d");
    EXPECT_EQ(s.top(), 0);
}

TEST(LuaScript, LookUpsLeaveTheStackAsFound)
{
    Script s("t = {1}\n");
    lua_pushnumber(s.lua.getLuaState(), 99);  // something of the caller's on the stack
    // Repeated so that even one value left behind per call would pile up. The 99 below shows that
    // the look-ups do not pop too much either.
    for (int i = 0; i < 1000; ++i) {
        s.lua.readGlobalString("absent", "");
        s.lua.readGlobalNumber("absent", 0);
        s.lua.readGlobalTableString("t", 9, "");
        s.lua.readGlobalTableString("absent", 1, "");
    }
    EXPECT_EQ(s.top(), 1);
    EXPECT_EQ(lua_tonumber(s.lua.getLuaState(), -1), 99);
}

TEST(LuaScript, WrittenGlobalNumberReadsBack)
{
    Script s("");
    EXPECT_TRUE(s.lua.writeGlobalNumber("addressOfNpc", 123456));
    EXPECT_EQ(s.lua.readGlobalNumber("addressOfNpc", 0), 123456);
    EXPECT_EQ(s.top(), 0);
}

TEST(LuaScript, FieldsOfTheTableOnTopAreReadAndWritten)
{
    Script s("");
    lua_State* L = s.lua.getLuaState();
    lua_newtable(L);
    LuaScript::writeFieldOf(L, "x", 100);
    s.lua.writeField("y", -5);
    lua_pushstring(L, "z");
    lua_pushstring(L, "not a number");
    // The key and the value lie above the table, which puts it at -3. lua_settable pops both, so
    // the table is on top again for the reads below.
    lua_settable(L, -3);
    EXPECT_EQ(LuaScript::readFieldOf(L, "x"), 100);
    EXPECT_EQ(s.lua.readField("y"), -5);
    // A field that is not a number reads as 0, just like an absent one, so a caller cannot tell
    // either from a stored 0.
    EXPECT_EQ(s.lua.readField("z"), 0);
    EXPECT_EQ(s.lua.readField("absent"), 0);
    EXPECT_EQ(s.top(), 1);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);
}

TEST(LuaScript, ObjectWithoutStateAnswersDefaults)
{
    LuaScript none;
    EXPECT_EQ(none.readGlobalString("motd", "d"), "d");
    EXPECT_EQ(none.readGlobalNumber("port", 5), 5);
}

TEST(LuaScript, ScriptLibrariesAreOpenedForScriptStates)
{
    // A new state has no libraries, so whatever is found below was opened by the call under test.
    // No LuaScript object holds this state, so the test closes it itself.
    lua_State* L = luaL_newstate();
    LuaScript::openScriptLibraries(L);
    for (const char* lib : {"package", "string", "math", "io", "os"}) {
        lua_getglobal(L, lib);
        EXPECT_TRUE(lua_istable(L, -1)) << lib;
        lua_pop(L, 1);
    }
    lua_getglobal(L, "print");
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
}

namespace {

// A script object as the hosts make theirs: libraries opened and a file run in a state of its own.
struct Host : LuaScript {
    ScratchDir dir;
    explicit Host(const std::string& text)
    {
        luaState = luaL_newstate();
        openScriptLibraries(luaState);
        const std::string path = dir.write("host.lua", text);
        // Kept so that a failed call can name its script: a test below looks for this path in the
        // error line.
        setScriptFile(path);
        EXPECT_TRUE(runFile(luaState, path.c_str()));
    }
    int top() const { return lua_gettop(luaState); }
    // Calls the function with the numbers as arguments; what it printed on the error stream.
    std::string call(const char* name, std::initializer_list<double> args, int results, bool& ran)
    {
        // Pushed in order, so the last argument ends on top, where callFunction expects as many
        // values as it is told.
        for (double a : args) lua_pushnumber(luaState, a);
        testing::internal::CaptureStderr();
        ran = callFunction(name, int(args.size()), results);
        return testing::internal::GetCapturedStderr();
    }
};

}  // namespace

TEST(LuaScriptCall, AFunctionRunsWithItsArgumentsAndLeavesItsResultsAFailureLeavesNothing)
{
    Host h("function add(a, b) return a + b, a - b end\n"
           "function fail(a) error('broken ' .. a) end\n"
           "notAFunction = 5\n");
    struct Case {
        const char* name;
        bool ran;
        int resultsLeft;
        const char* errorHas;  // in the error line, "" for no line
    };
    // add(3, 1) leaves 4 and then 2, the last result on top. fail takes only the 3, and Lua drops
    // the surplus argument.
    const Case cases[] = {
        {"add", true, 2, ""},
        {"fail", false, 0, "broken 3"},
        {"missing", false, 0, "no function missing"},
        {"notAFunction", false, 0, "no function notAFunction"},
    };
    for (const Case& c : cases) {
        lua_pushstring(h.getLuaState(), "caller's");  // below the arguments, must stay
        bool ran = false;
        const std::string err = h.call(c.name, {3, 1}, 2, ran);
        EXPECT_EQ(ran, c.ran) << c.name;
        // On success the caller's string and two results make 3 values. On failure only the string
        // remains, so the arguments are gone even when no function was found.
        EXPECT_EQ(h.top(), 1 + c.resultsLeft) << c.name;
        if (*c.errorHas) {
            EXPECT_NE(err.find(c.errorHas), std::string::npos) << c.name << ": " << err;
            EXPECT_NE(err.find(h.getScriptFile()), std::string::npos) << c.name << ": " << err;
        } else {
            EXPECT_EQ(err, "") << c.name;
        }
        if (c.ran) {
            EXPECT_EQ(lua_tonumber(h.getLuaState(), -2), 4);
            EXPECT_EQ(lua_tonumber(h.getLuaState(), -1), 2);
        }
        lua_settop(h.getLuaState(), 1);
        EXPECT_STREQ(lua_tostring(h.getLuaState(), 1), "caller's") << c.name;
        lua_settop(h.getLuaState(), 0);
    }
}

TEST(LuaScriptCall, AMissingFunctionIsReportedOnceAnErrorEveryTime)
{
    Host h("function fail() error('again') end\n");
    // Starts as true, so the false after the call must have come from the call itself.
    bool ran = true;
    EXPECT_NE(h.call("onThink", {}, 0, ran), "");
    EXPECT_FALSE(ran);
    // The second call to the same missing function prints nothing but still reports failure, so
    // callers must go by the returned flag and not by the output.
    EXPECT_EQ(h.call("onThink", {}, 0, ran), "");
    EXPECT_FALSE(ran);
    EXPECT_NE(h.call("fail", {}, 0, ran), "");
    EXPECT_NE(h.call("fail", {}, 0, ran), "");
    EXPECT_FALSE(h.hasFunction("onThink"));
    EXPECT_TRUE(h.hasFunction("fail"));
    EXPECT_EQ(h.top(), 0);
}

namespace {

// A Lua native is a plain function and cannot capture anything, so it shares this log with the
// test, which clears it before use.
std::vector<std::string> deferLog;

// A native that asks for work the way a reload from inside a script does.
int askForWork(lua_State* L)
{
    deferLog.push_back("asked");
    LuaScript::afterScriptCalls([] { deferLog.push_back("work"); });
    // The answer passes through inner and outer back to the test, which reads it from the stack
    // after the call.
    lua_pushboolean(L, LuaScript::inScriptCall());
    return 1;
}

}  // namespace

TEST(LuaScriptCall, WorkAskedForInsideACallWaitsUntilNoCallRunsWorkAskedOutsideRunsAtOnce)
{
    Host h("function outer() return inner() end\nfunction inner() return ask() end\n");
    deferLog.clear();
    lua_register(h.getLuaState(), "ask", askForWork);

    ASSERT_TRUE(h.callFunction("outer", 0, 1));
    EXPECT_TRUE(lua_toboolean(h.getLuaState(), -1));
    lua_pop(h.getLuaState(), 1);
    EXPECT_EQ(deferLog, std::vector<std::string>({"asked"}));  // the call has returned; still kept
    EXPECT_FALSE(LuaScript::inScriptCall());
    // The end of a call does not run the kept work. It waits for this call, made when no script is
    // running.
    LuaScript::runWorkAfterScriptCalls();
    EXPECT_EQ(deferLog, std::vector<std::string>({"asked", "work"}));
    LuaScript::runWorkAfterScriptCalls();  // each piece of work runs once
    EXPECT_EQ(deferLog.size(), 2u);

    // With no script running, the work is done before afterScriptCalls returns, so no further step
    // is needed.
    LuaScript::afterScriptCalls([] { deferLog.push_back("now"); });
    EXPECT_EQ(deferLog.back(), "now");
}
