// A Lua state and the few operations the server needs on it. The configuration object
// `serverConfig` is the one instance that also holds the typed settings of config.lua; every
// script object (NPCs, item actions, spells) derives from it for its own state.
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

    // Runs the file in a fresh state without libraries and copies the settings. On failure the
    // previous state and settings stay in force and false is returned.
    bool loadConfigFile(const char* path);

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

    // Typed settings of config.lua, filled by loadConfigFile. By-vocation arrays are indexed by
    // vocation number 0..4.
    double speed[5] = {};           // seconds between a player's attacks
    int64_t expmul = 0;
    int64_t expmulpvp = 0;
    int32_t healthtickmul = 0;
    int32_t manatickmul = 0;
    int32_t RoHHealth = 0;
    int32_t RoHMana = 0;
    int32_t LifeRingHealth = 0;
    int32_t LifeRingMana = 0;
    int32_t capgain[5] = {};
    int32_t managain[5] = {};
    int32_t hpgain[5] = {};
    int32_t weaponmul[5] = {};
    int32_t shieldmul[5] = {};
    int32_t distmul[5] = {};
    int32_t manamul[5] = {};
    int32_t kicktime = 0;           // ms
    bool learnspells = false;
    int32_t accesshouse = 0;
    int32_t maxhousetileitems = 0;
    bool summonsallvoc = false;
    int32_t maxsummons = 0;
    int32_t hittime = 0;            // ms
    int32_t whitetime = 0;          // ms
    int32_t redtime = 0;            // ms
    int32_t fragtime = 0;           // ms
    int32_t redunjust = 0;
    int32_t banunjust = 0;
    double burstarrowdmg[4] = {};
    bool capsystem = false;
    int32_t spearlosechance = 0;
    bool freepremmy = false;
    bool queuepremmy = false;
    std::string vocations[5];           // index 1..4 used
    std::string promoted_vocations[5];  // index 1..4 used
    int32_t diepercent[5] = {};     // death penalty percentages, not by vocation
    int32_t pzlocked = 0;
    int32_t exhausted = 0;
    int32_t exhaustedadd = 0;
    int32_t exhaustedheal = 0;
    int32_t accessprotect = 0;
    int32_t accessremote = 0;
    int32_t accesstalk = 0;
    int32_t accessenter = 0;
    int32_t accesslook = 0;
    int32_t maxdepotitem = 0;
    std::string datadir;
    int32_t maxdeathentries = 0;
    int32_t rodmana[5] = {};
    int32_t wandmana[5] = {};
    int32_t magicplatearmor = 0;
    int32_t goldenhelmet = 0;
    int32_t weaponmana[4] = {};     // elements 1 and 2 of the Lua table exchanged
    int32_t rodrange[5] = {};
    int32_t wandrange[5] = {};
    int32_t weaponrange[4] = {};    // exchanged like weaponmana, so index k is one weapon

protected:
    lua_State* luaState = nullptr;
    // Serialises look-ups by key against each other and against a reload.
    mutable Lock luaLock;

private:
    void readSettings();
};

extern LuaScript serverConfig;
