// The script of an item action: its state and load, the call of onUse with the tables it takes,
// and the script ids of one call.
#include "scripting/ActionScript.h"

#include <cstdint>
#include <fstream>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "creatures/Monster.h"
#include "creatures/Npc.h"
#include "creatures/Player.h"
#include "foundation/Console.h"
#include "game/Game.h"
#include "scripting/LuaArgs.h"
#include "scripting/ScriptOwners.h"
#include "world/Item.h"
#include "world/Tile.h"
#include "world/UniqueItems.h"

namespace {

// Never destroyed: the actions of the process go at its exit, after the statics made since.
ScriptOwners<ActionScript>& owners()
{
    static auto* registry = new ScriptOwners<ActionScript>;
    return *registry;
}

bool canOpen(const std::string& path)
{
    return std::ifstream(path).is_open();
}

int32_t kindOf(Thing* thing)
{
    if (thing->getItem()) return SCRIPTED_ITEM;
    if (dynamic_cast<Player*>(thing)) return SCRIPTED_PLAYER;
    if (dynamic_cast<Monster*>(thing)) return SCRIPTED_MONSTER;
    if (dynamic_cast<Npc*>(thing)) return SCRIPTED_NPC;
    return SCRIPTED_OTHER;
}

// Where onUse is told a target lies when there is none.
const StackPosition NO_TARGET_POSITION(Position(31, 31, 7), 0);

}  // namespace

ActionScript::ActionScript(Game& world, const std::string& dataDir, const std::string& scriptPath) : game(world)
{
    luaState = luaL_newstate();
    owners().add(luaState, this);
    setScriptFile(scriptPath);
    openScriptLibraries(luaState);
    // The shared library is optional, and an error in it does not stop the action.
    const std::string library = dataDir + "actions/lib/actions.lua";
    if (canOpen(library)) runFile(luaState, library.c_str());
    if (!canOpen(scriptPath)) {
        consoleOut.line("Error: Can not open ", scriptPath);
        return;
    }
    runFile(luaState, scriptPath.c_str());
    // For scripts that read it; the natives find their script through the state instead.
    lua_pushnumber(luaState, double(reinterpret_cast<uintptr_t>(this)));
    lua_setfield(luaState, LUA_GLOBALSINDEX, "addressOfActionScript");
    loaded = true;
    // After the script ran: its top-level code cannot call them, onUse can.
    registerFunctions();
}

ActionScript::~ActionScript()
{
    owners().remove(luaState);
}

ActionScript* ActionScript::fromLuaState(lua_State* L)
{
    return owners().find(L);
}

bool ActionScript::runOnUse(Player* player, Item* item, const StackPosition& from, const StackPosition& to)
{
    clearUidMap();
    user = player;
    lua_State* L = luaState;
    const uint32_t cid = assignScriptId(player, StackPosition(player->pos, 0));
    const uint32_t itemUid = assignScriptId(item, from);
    lua_pushnumber(L, cid);
    pushThing(L, item, itemUid);
    pushPosition(L, from);
    // Another thing of the item's own square is no target: onUse is told of none.
    const bool sameSquare = to.x == from.x && to.y == from.y && to.z == from.z && to.stackIndex != from.stackIndex;
    Thing* target = sameSquare ? nullptr : game.thingAt(to, uint8_t(to.stackIndex), player);
    if (target) {
        pushThing(L, target, assignScriptId(target, to));
        pushPosition(L, to);
    } else {
        pushThing(L, nullptr, 0);
        pushPosition(L, NO_TARGET_POSITION);
    }
    bool handled = false;
    if (callFunction("onUse", 5, 1)) {
        // Only a number other than 0 (or a text holding one) counts: true, nil and false do not.
        handled = lua_isnumber(L, -1) && luaNumberToInt64(lua_tonumber(L, -1)) != 0;
        lua_pop(L, 1);
    }
    // The ids name things that may be gone after the flush; no call may use them any more.
    clearUidMap();
    user = nullptr;
    return handled;
}

void ActionScript::clearUidMap()
{
    scriptIds.clear();
    lastId = 0;
}

uint32_t ActionScript::assignScriptId(Thing* thing, const StackPosition& pos)
{
    const Item* item = thing->getItem();
    if (item && item->getUniqueId() != 0 && item->pos.x != OFF_MAP_X) {
        const uint32_t uniqueId = item->getUniqueId();
        if (!UniqueItems::findItem(uniqueId)) consoleOut.line("Item with unique id not included in the map!.");
        scriptIds[uniqueId] = ScriptedThing{thing, SCRIPTED_ITEM, pos};
        return uniqueId;
    }
    for (const auto& [id, record] : scriptIds)
        if (record.thing == thing) return id;
    do {
        ++lastId;
    } while (scriptIds.count(lastId));
    scriptIds[lastId] = ScriptedThing{thing, kindOf(thing), pos};
    return lastId;
}

ScriptedThing* ActionScript::findScriptedThing(uint32_t id)
{
    if (const auto found = scriptIds.find(id); found != scriptIds.end())
        return found->second.thing->removed ? nullptr : &found->second;
    Item* item = UniqueItems::findItem(id);
    if (!item || item->pos.x == OFF_MAP_X || item->removed) return nullptr;
    // Its square's stack index, as the changes told to the spectators need it.
    const Tile* tile = game.tileAt(item->pos);
    const int32_t stackIndex = tile ? tile->getStackIndexOf(item) : 0;
    ScriptedThing& record = scriptIds[id];
    record = ScriptedThing{item, SCRIPTED_ITEM, StackPosition(item->pos, stackIndex)};
    return &record;
}

ScriptedThing* ActionScript::findScriptedItem(uint32_t id)
{
    ScriptedThing* record = findScriptedThing(id);
    return record && record->kind == SCRIPTED_ITEM ? record : nullptr;
}

ScriptedThing* ActionScript::findScriptedPlayer(uint32_t id)
{
    ScriptedThing* record = findScriptedThing(id);
    return record && record->kind == SCRIPTED_PLAYER ? record : nullptr;
}

ScriptedThing* ActionScript::findScriptedCreature(uint32_t id)
{
    ScriptedThing* record = findScriptedThing(id);
    return record && record->kind >= SCRIPTED_PLAYER && record->kind <= SCRIPTED_NPC ? record : nullptr;
}

void ActionScript::updateUidPosition(uint32_t id, const StackPosition& pos)
{
    if (const auto found = scriptIds.find(id); found != scriptIds.end()) found->second.position = pos;
}

Position ActionScript::getThingPos(const Position& pos) const
{
    return game.thingWorldPosition(user, pos);
}

void ActionScript::pushThing(lua_State* L, const Thing* thing, uint32_t id)
{
    int32_t itemId = 0, type = 0, actionId = 0;
    if (const Item* item = thing ? thing->getItem() : nullptr) {
        itemId = item->getId();
        type = item->getCountOrSubtype();
        actionId = item->getActionId();
    } else if (const Creature* creature = thing ? thing->getCreature() : nullptr) {
        itemId = 1;
        type = dynamic_cast<const Player*>(creature) ? 1 : dynamic_cast<const Monster*>(creature) ? 2 : 3;
    } else {
        id = 0;
    }
    lua_newtable(L);
    writeFieldOf(L, "uid", int32_t(id));
    writeFieldOf(L, "itemid", itemId);
    writeFieldOf(L, "type", type);
    writeFieldOf(L, "actionid", actionId);
}

void ActionScript::pushPosition(lua_State* L, const StackPosition& pos)
{
    lua_newtable(L);
    writeFieldOf(L, "x", pos.x);
    writeFieldOf(L, "y", pos.y);
    writeFieldOf(L, "z", pos.z);
    writeFieldOf(L, "stackpos", pos.stackIndex);
}
