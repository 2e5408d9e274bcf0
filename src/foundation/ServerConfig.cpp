// Loading config.lua into the configuration object.
#include "foundation/ServerConfig.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

ServerConfig serverConfig;

bool ServerConfig::loadConfigFile(const char* path)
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
    settings = Settings::read(*this);
    return true;
}
