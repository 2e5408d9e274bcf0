// The script of an NPC: a Lua state of the NPC's own in which the shared library
// npc/scripts/lib/npc.lua and the NPC's script file run, the four callbacks by which the NPC
// hands the script what it perceives, and the look-up by which the native functions
// (NpcFunctions.cpp) find the NPC of the state they run in. Conversations live in the script's
// globals, one state per NPC.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/LuaScript.h"

class Npc;

class NpcScript : public LuaScript {
public:
    // An empty path makes no state; a file that cannot be read leaves a state with the library
    // and no native functions. Either way the script is not loaded and its callbacks do nothing.
    NpcScript(const std::string& scriptPath, Npc* owner);
    ~NpcScript() override;

    bool isLoaded() const { return loaded; }
    // The NPC of a script state; null for a state no loaded NPC script owns.
    static Npc* getNpc(lua_State* L);

    // The script's global functions of these names, when it defines them. A missing onThink is
    // a script that does not think; another missing callback is reported once.
    void onThink();
    void onCreatureAppear(uint32_t creatureId);  // never the NPC's own
    void onCreatureDisappear(uint32_t creatureId);
    void onCreatureSay(uint32_t creatureId, int32_t speechClass, const std::string& text);  // players only

protected:
    // "NpcScript: <callback>: lua error: <message>", then the script calls still under way.
    void reportCallError(const char* name, const std::string& message) override;

private:
    // Publishes "addressOfNpc" and the native functions (NpcFunctions.cpp).
    void registerFunctions();

    Npc* npc = nullptr;   // not owned; set only when loaded
    bool loaded = false;  // the script file was found
};
