// A Lua state and the few operations the server needs on it. Every script object (NPCs, item
// actions, spells) derives from it for its own state, and so does the configuration object
// (ServerConfig), which alone holds the settings of config.lua.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Lock.h"

struct lua_State;

class LuaScript {
public:
    LuaScript() = default;
    ~LuaScript();
    LuaScript(const LuaScript&) = delete;
    LuaScript& operator=(const LuaScript&) = delete;

    // Look-ups by key; a missing key or a value of the wrong kind gives the default. Each leaves
    // the Lua stack as it found it.
    std::string readGlobalString(const std::string& key, const std::string& def = "") const;
    int32_t readGlobalNumber(const std::string& key, int32_t def = 0) const;
    std::string readGlobalTableString(const std::string& key, int32_t index, const std::string& def) const;
    bool writeGlobalNumber(const std::string& name, int32_t value);

    // Number fields of the table on the stack top; the table stays where it was.
    int32_t readField(const char* key);
    void writeField(const char* key, int32_t value);
    static int32_t readFieldOf(lua_State* L, const char* key);
    static void writeFieldOf(lua_State* L, const char* key, int32_t value);

    lua_State* getLuaState() const { return luaState; }

    // Runs a Lua file; a load or run error is printed on the error stream and popped.
    static bool runFile(lua_State* L, const char* path);
    // Opens loadlib, base, math, string, io and os, in that order, as script objects expect.
    static void openScriptLibraries(lua_State* L);
    // Lua numbers are doubles: truncated toward zero, saturated to the 32-bit range, NaN as 0.
    static int32_t toInt32(double value);

protected:
    lua_State* luaState = nullptr;
    // Serialises look-ups by key against each other and against a reload.
    mutable Lock luaLock;
};
