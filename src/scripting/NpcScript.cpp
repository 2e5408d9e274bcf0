// NPC scripts: making the state, the four callbacks and the form of their error reports.
#include "scripting/NpcScript.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "creatures/Npc.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "scripting/ScriptOwners.h"

namespace {

ScriptOwners<NpcScript> npcScripts;  // every loaded NPC script, by its state

}  // namespace

NpcScript::NpcScript(const std::string& scriptPath, Npc* owner)
{
    if (scriptPath.empty()) return;
    luaState = luaL_newstate();
    openScriptLibraries(luaState);
    setScriptFile(scriptPath);
    // The library's and the script's own errors are printed by the run; they still load.
    runFile(luaState, (serverConfig.read(configkey::datadir) + "npc/scripts/lib/npc.lua").c_str());
    if (!fileExists(scriptPath.c_str())) return;
    runFile(luaState, scriptPath.c_str());
    loaded = true;
    npc = owner;
    // Only now: code at the top level of the library or the script cannot call the natives.
    registerFunctions();
    npcScripts.add(luaState, this);
}

NpcScript::~NpcScript()
{
    if (luaState) npcScripts.remove(luaState);
}

Npc* NpcScript::getNpc(lua_State* L)
{
    const NpcScript* script = npcScripts.find(L);
    return script ? script->npc : nullptr;
}

void NpcScript::onThink()
{
    if (!loaded || !hasFunction("onThink")) return;
    callFunction("onThink", 0);
}

void NpcScript::onCreatureAppear(uint32_t creatureId)
{
    if (!loaded || creatureId == npc->getID()) return;
    lua_pushnumber(luaState, creatureId);
    callFunction("onCreatureAppear", 1);
}

void NpcScript::onCreatureDisappear(uint32_t creatureId)
{
    if (!loaded) return;
    lua_pushnumber(luaState, creatureId);
    callFunction("onCreatureDisappear", 1);
}

void NpcScript::onCreatureSay(uint32_t creatureId, int32_t speechClass, const std::string& text)
{
    if (!loaded || !npc->getGame().findPlayer(creatureId)) return;
    lua_pushnumber(luaState, creatureId);
    lua_pushnumber(luaState, speechClass);
    lua_pushlstring(luaState, text.data(), text.size());
    callFunction("onCreatureSay", 3);
}

void NpcScript::reportCallError(const char* name, const std::string& message)
{
    // The levels still active are those of the calls this one is nested in: a callback reached
    // from a native function while the script runs.
    std::string report = std::string("NpcScript: ") + name + ": lua error: " + message + "\nBacktrace: \n";
    lua_Debug level;
    for (int i = 0; lua_getstack(luaState, i, &level); ++i) {
        lua_getinfo(luaState, "nl", &level);
        report += std::string("    ") + (level.name ? level.name : "?") + " @ " + std::to_string(level.currentline) + "\n";
    }
    consoleErr.text(report);
}
