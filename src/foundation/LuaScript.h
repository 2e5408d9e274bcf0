// A Lua state and the few operations the server needs on it. Every script object (NPCs, item
// actions, spells) derives from it for its own state, and so does the configuration object
// (ServerConfig), which alone holds the settings of config.lua.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "foundation/Lock.h"

struct lua_State;

class LuaScript {
public:
    LuaScript() = default;
    virtual ~LuaScript();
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

    // The one way into a script: calls the global function of that name with the argCount
    // values on the stack top as its arguments, in protected mode, for resultCount results.
    // True when it ran, its results then on the stack. A missing function (reported the first
    // time per name) or a Lua error is reported through reportCallError and answers false, the
    // arguments popped and nothing left behind.
    bool callFunction(const char* name, int argCount, int resultCount = 0);
    // Whether the state defines a global function of that name; for callbacks a script may leave out.
    bool hasFunction(const char* name) const;
    // The file the errors of callFunction name.
    void setScriptFile(const std::string& path) { scriptFile = path; }
    const std::string& getScriptFile() const { return scriptFile; }

    // Runs the work now or, when a script call is under way on this thread, keeps it for
    // runWorkAfterScriptCalls: a reload asked for by a script must not close the state it runs
    // in, nor one its caller still reads the results from.
    static void afterScriptCalls(std::function<void()> work);
    // Runs the kept work unless a script call is under way; the game calls it at every flush,
    // where the request or timed check that made the calls has finished with them.
    static void runWorkAfterScriptCalls();
    static bool inScriptCall();

    // Runs a Lua file; a load or run error is printed on the error stream and popped.
    static bool runFile(lua_State* L, const char* path);
    // Opens loadlib, base, math, string, io and os, in that order, as script objects expect.
    static void openScriptLibraries(lua_State* L);
    // Lua numbers are doubles: truncated toward zero, saturated to the 32-bit range, NaN as 0.
    static int32_t toInt32(double value);

protected:
    // How a failed call is told, right after it failed: by default one line on the error stream
    // with the script's file. A host whose reports have a form of their own overrides it.
    virtual void reportCallError(const char* name, const std::string& message);

    lua_State* luaState = nullptr;
    std::string scriptFile;               // named in the errors of callFunction
    std::set<std::string> reportedMissing;  // functions found missing once already
    // Serialises look-ups by key against each other and against a reload.
    mutable Lock luaLock;
};
