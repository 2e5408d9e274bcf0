// Lua state wrapper and the reading of config.lua into typed settings.
#include "foundation/LuaScript.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

LuaScript serverConfig;

LuaScript::~LuaScript()
{
    if (luaState) lua_close(luaState);
}

int32_t LuaScript::toInt32(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool LuaScript::runFile(lua_State* L, const char* path)
{
    if (luaL_dofile(L, path) == 0) return true;
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "%s\n", message ? message : "(error object is not a string)");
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
        lua_pushcfunction(L, opener);
        lua_call(L, 0, 0);
    }
}

std::string LuaScript::readGlobalString(const std::string& key, const std::string& def) const
{
    ScopedLock lock(luaLock);
    if (!luaState) return def;
    lua_getfield(luaState, LUA_GLOBALSINDEX, key.c_str());
    if (!lua_isstring(luaState, -1)) {
        lua_pop(luaState, 1);
        return def;
    }
    size_t length = 0;
    const char* text = lua_tolstring(luaState, -1, &length);
    std::string result(text, length);
    lua_pop(luaState, 1);
    return result;
}

int32_t LuaScript::readGlobalNumber(const std::string& key, int32_t def) const
{
    ScopedLock lock(luaLock);
    if (!luaState) return def;
    lua_getfield(luaState, LUA_GLOBALSINDEX, key.c_str());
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
    lua_settable(L, -3);
}

bool LuaScript::loadConfigFile(const char* path)
{
    // The file runs in a state of its own first, so a broken file leaves the running
    // configuration untouched instead of half-replaced.
    lua_State* fresh = luaL_newstate();
    if (!fresh) return false;
    if (!runFile(fresh, path)) {
        lua_close(fresh);
        return false;
    }
    ScopedLock lock(luaLock);
    if (luaState) lua_close(luaState);
    luaState = fresh;
    readSettings();
    return true;
}

namespace {

constexpr int32_t MS_PER_MINUTE = 60000;

int32_t minutesToMs(int32_t minutes)
{
    const int64_t ms = int64_t(minutes) * MS_PER_MINUTE;
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(ms);
}

}  // namespace

void LuaScript::readSettings()
{
    auto number = [this](const char* key, int32_t def) { return readGlobalNumber(key, def); };
    auto minutes = [this](const char* key, int32_t def) { return minutesToMs(readGlobalNumber(key, def)); };
    auto onOff = [this](const char* key) { return readGlobalString(key, "") == "yes"; };
    auto element = [this](const char* key, int32_t k, const char* def) { return readGlobalTableString(key, k, def); };
    auto ints = [&](const char* key, int32_t* out, int n, std::initializer_list<const char*> defaults) {
        auto def = defaults.begin();
        for (int k = 1; k <= n; ++k, ++def) out[k - 1] = std::atoi(element(key, k, *def).c_str());
    };
    auto doubles = [&](const char* key, double* out, int n, std::initializer_list<const char*> defaults) {
        auto def = defaults.begin();
        for (int k = 1; k <= n; ++k, ++def) out[k - 1] = std::atof(element(key, k, *def).c_str());
    };
    // The first two elements trade places; mana cost and reach share the same stored index.
    auto swappedInts = [&](const char* key, int32_t* out, std::initializer_list<const char*> defaults) {
        int32_t read[4];
        ints(key, read, 4, defaults);
        out[0] = read[1];
        out[1] = read[0];
        out[2] = read[2];
        out[3] = read[3];
    };
    auto names = [&](const char* key, std::string* out) {
        out[0].clear();
        for (int k = 1; k <= 4; ++k) out[k] = element(key, k, "");
    };

    doubles("speed", speed, 5, {"2.0", "2.0", "2.0", "2.0", "2.0"});
    expmul = number("expmul", 1);
    expmulpvp = number("expmulpvp", 1);
    healthtickmul = number("healthtickmul", 1);
    manatickmul = number("manatickmul", 1);
    RoHHealth = number("RoHHealth", 1);
    RoHMana = number("RoHMana", 1);
    LifeRingHealth = number("LifeRingHealth", 1);
    LifeRingMana = number("LifeRingMana", 1);
    ints("capgain", capgain, 5, {"10", "10", "10", "20", "25"});
    ints("managain", managain, 5, {"5", "30", "30", "15", "5"});
    ints("hpgain", hpgain, 5, {"5", "5", "5", "10", "15"});
    ints("weaponmul", weaponmul, 5, {"1", "1", "1", "1", "1"});
    ints("shieldmul", shieldmul, 5, {"1", "1", "1", "1", "1"});
    ints("distmul", distmul, 5, {"1", "1", "1", "1", "1"});
    ints("manamul", manamul, 5, {"1", "1", "1", "1", "1"});
    kicktime = minutes("kicktime", 15);
    learnspells = onOff("learnspells");
    accesshouse = number("accesshouse", 3);
    maxhousetileitems = number("maxhousetileitems", 10);
    summonsallvoc = onOff("summonsallvoc");
    maxsummons = number("maxsummons", 2);
    hittime = minutes("hittime", 1);
    whitetime = minutes("whitetime", 15);
    redtime = minutes("redtime", 300);
    fragtime = minutes("fragtime", 600);
    redunjust = number("redunjust", 3);
    banunjust = number("banunjust", 6);
    doubles("burstarrowdmg", burstarrowdmg, 4, {"2.0", "3.0", "0.24", "0.55"});
    capsystem = onOff("capsystem");
    spearlosechance = number("spearlosechance", 50);
    freepremmy = onOff("freepremmy");
    queuepremmy = onOff("queuepremmy");
    names("vocations", vocations);
    names("promoted_vocations", promoted_vocations);
    ints("diepercent", diepercent, 5, {"7", "7", "7", "7", "100"});
    pzlocked = number("pzlocked", 0);
    exhausted = number("exhausted", 0);
    exhaustedadd = number("exhaustedadd", 0);
    exhaustedheal = number("exhaustedheal", 0);
    accessprotect = number("accessprotect", 3);
    accessremote = number("accessremote", 3);
    accesstalk = number("accesstalk", 3);
    accessenter = number("accessenter", 3);
    accesslook = number("accesslook", 3);
    maxdepotitem = number("maxdepotitem", 1000);
    datadir = readGlobalString("datadir", "");
    maxdeathentries = number("maxdeathentries", 10);
    ints("rodmana", rodmana, 5, {"2", "3", "5", "8", "13"});
    ints("wandmana", wandmana, 5, {"2", "3", "5", "8", "13"});
    magicplatearmor = number("magicplatearmor", 20);
    goldenhelmet = number("goldenhelmet", 25);
    swappedInts("weaponmana", weaponmana, {"10", "5", "13", "25"});
    ints("rodrange", rodrange, 5, {"4", "3", "2", "1", "3"});
    ints("wandrange", wandrange, 5, {"4", "3", "2", "1", "3"});
    swappedInts("weaponrange", weaponrange, {"1", "1", "1", "1"});
}
