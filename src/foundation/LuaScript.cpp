// Lua state wrapper: look-ups by key, table fields, running files and opening the libraries.
#include "foundation/LuaScript.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "foundation/Console.h"

LuaScript::~LuaScript()
{
    // An object that never opened a state still has the null pointer here, and lua_close needs a
    // real state.
    if (luaState) lua_close(luaState);
}

int32_t LuaScript::toInt32(double value)
{
    // NaN fails both range tests below and would reach the cast, whose result is then undefined.
    if (std::isnan(value)) return 0;
    // A cast from outside the 32-bit range is undefined, so both ends are cut off first: 3e9 gives
    // 2147483647, while -2.7 passes both tests and becomes -2.
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool LuaScript::runFile(lua_State* L, const char* path)
{
    // On success, values the file returns stay on the stack; on failure the error value lies on
    // top.
    if (luaL_dofile(L, path) == 0) return true;
    const char* message = lua_tostring(L, -1);
    consoleErr.line(message ? message : "(error object is not a string)");
    lua_pop(L, 1);
    return false;
}

void LuaScript::openScriptLibraries(lua_State* L)
{
    // Each opener is called as a Lua function, the way the 5.0 openers were run; io is followed
    // by os because the 5.0 io library also made os.
    const lua_CFunction openers[] = {luaopen_package, luaopen_base, luaopen_math,
                                     luaopen_string,  luaopen_io,   luaopen_os};
    for (lua_CFunction opener : openers) {
        // The io opener of Lua 5.1 replaces its own function environment, which exists only inside
        // a running C function, so a plain C++ call would not do.
        lua_pushcfunction(L, opener);
        lua_call(L, 0, 0);
    }
}

std::string LuaScript::readGlobalString(const std::string& key, const std::string& def) const
{
    // Taken before the null test, because loadConfigFile closes and replaces the state under the
    // same lock.
    ScopedLock lock(luaLock);
    if (!luaState) return def;
    lua_getfield(luaState, LUA_GLOBALSINDEX, key.c_str());
    // Numbers pass this test too: a global 7172 is read as "7172", while a boolean or nil gives
    // the default.
    if (!lua_isstring(luaState, -1)) {
        lua_pop(luaState, 1);
        return def;
    }
    size_t length = 0;
    const char* text = lua_tolstring(luaState, -1, &length);
    // Copied with its length, so zero bytes inside survive, and before the pop, after which Lua
    // may free the text.
    std::string result(text, length);
    lua_pop(luaState, 1);
    return result;
}

int32_t LuaScript::readGlobalNumber(const std::string& key, int32_t def) const
{
    ScopedLock lock(luaLock);
    if (!luaState) return def;
    lua_getfield(luaState, LUA_GLOBALSINDEX, key.c_str());
    // Text that Lua can convert counts as a number, so "15" reads as 15.
    if (!lua_isnumber(luaState, -1)) {
        lua_pop(luaState, 1);
        return def;
    }
    const int32_t value = toInt32(lua_tonumber(luaState, -1));
    lua_pop(luaState, 1);
    return value;
}

std::string LuaScript::readGlobalTableString(const std::string& key, int32_t index, const std::string& def) const
{
    ScopedLock lock(luaLock);
    if (!luaState) return def;
    lua_getfield(luaState, LUA_GLOBALSINDEX, key.c_str());
    if (!lua_istable(luaState, -1)) {
        lua_pop(luaState, 1);
        return def;
    }
    // The pushed index leaves the table at -2; lua_gettable replaces the index with the element,
    // so two values have to be popped on either way out.
    lua_pushnumber(luaState, index);
    lua_gettable(luaState, -2);
    if (!lua_isstring(luaState, -1)) {
        lua_pop(luaState, 2);
        return def;
    }
    std::string result(lua_tostring(luaState, -1));  // up to the first zero byte
    lua_pop(luaState, 2);
    return result;
}

bool LuaScript::writeGlobalNumber(const std::string& name, int32_t value)
{
    ScopedLock lock(luaLock);
    if (!luaState) return true;
    lua_pushnumber(luaState, value);
    lua_setfield(luaState, LUA_GLOBALSINDEX, name.c_str());
    return true;
}

int32_t LuaScript::readField(const char* key)
{
    // Unlike the look-ups by key, this takes no lock and tests for no null state: the caller needs
    // an open state with the table on top.
    return readFieldOf(luaState, key);
}

void LuaScript::writeField(const char* key, int32_t value)
{
    writeFieldOf(luaState, key, value);
}

int32_t LuaScript::readFieldOf(lua_State* L, const char* key)
{
    lua_pushstring(L, key);
    lua_gettable(L, -2);
    const int32_t value = toInt32(lua_tonumber(L, -1));  // not a number reads as 0
    lua_pop(L, 1);
    return value;
}

void LuaScript::writeFieldOf(lua_State* L, const char* key, int32_t value)
{
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    // Takes key and value off the stack, so the table is on top again for the next field.
    lua_settable(L, -3);
}

namespace {

// Script calls under way on this thread, and the work kept until the outermost one returns.
thread_local int scriptCallDepth = 0;
// Kept per thread like the depth, so work is run by the thread that queued it.
thread_local std::vector<std::function<void()>> workAfterCalls;

}  // namespace

bool LuaScript::hasFunction(const char* name) const
{
    if (!luaState) return false;
    lua_getfield(luaState, LUA_GLOBALSINDEX, name);
    const bool found = lua_isfunction(luaState, -1);
    lua_pop(luaState, 1);
    return found;
}

bool LuaScript::callFunction(const char* name, int argCount, int resultCount)
{
    lua_State* L = luaState;
    if (!L) return false;
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (!lua_isfunction(L, -1)) {
        // Drops the arguments and the value that was found in place of a function.
        lua_pop(L, argCount + 1);
        if (reportedMissing.insert(name).second) reportCallError(name, std::string("no function ") + name);
        return false;
    }
    // The function must lie below its arguments: with two of them, a b f becomes f a b, hence
    // position -3.
    lua_insert(L, -(argCount + 1));
    // Calls nest when a script reaches host code that calls another script; the protected call
    // returns even after a Lua error, so the count comes down again.
    ++scriptCallDepth;
    const int status = lua_pcall(L, argCount, resultCount, 0);
    --scriptCallDepth;
    if (status != 0) {
        const char* message = lua_tostring(L, -1);
        // Copied before the pop, since the message belongs to the Lua value being removed.
        const std::string text = message ? message : "(error object is not a string)";
        lua_pop(L, 1);
        reportCallError(name, text);
    }
    return status == 0;
}

void LuaScript::reportCallError(const char* /*name*/, const std::string& message)
{
    consoleErr.line("Lua error in " + scriptFile + ": " + message);
}

void LuaScript::afterScriptCalls(std::function<void()> work)
{
    if (scriptCallDepth == 0) {
        work();
        return;
    }
    workAfterCalls.push_back(std::move(work));
}

void LuaScript::runWorkAfterScriptCalls()
{
    if (scriptCallDepth > 0) return;
    // Work may queue more work; each piece runs once.
    while (!workAfterCalls.empty()) {
        std::vector<std::function<void()>> queued;
        // Work that calls a script may queue more through afterScriptCalls; it lands in the
        // emptied vector, not in the one being walked, and the outer loop picks it up.
        queued.swap(workAfterCalls);
        for (auto& work : queued) work();
    }
}

bool LuaScript::inScriptCall()
{
    return scriptCallDepth > 0;
}
