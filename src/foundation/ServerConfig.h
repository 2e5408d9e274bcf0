// The configuration object: the Lua state in which config.lua ran, which answers look-ups by key
// for the whole run, and the typed settings copied from it at each load. Every key a reader looks
// up is a row of the table in Settings.h, so the keys and their defaults stay in one place.
#pragma once

#include <string>

#include "foundation/LuaScript.h"
#include "foundation/Settings.h"

class ServerConfig : public LuaScript {
public:
    // Runs the file in a fresh state without libraries and copies the settings. On failure the
    // previous state and settings stay in force and false is returned.
    bool loadConfigFile(const char* path);

    // The live value of an on-demand key, or the row's default.
    std::string read(const ConfigText& key) const { return readGlobalString(key.name, key.def); }
    int32_t read(const ConfigNumber& key) const { return readGlobalNumber(key.name, key.def); }

    Settings settings;  // as copied by the last successful load
};

// The configuration of the process, loaded by start-up from "config.lua".
extern ServerConfig serverConfig;
