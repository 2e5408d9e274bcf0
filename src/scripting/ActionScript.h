// The Lua side of one item action: a state of its own in which the shared library and the
// action's file run, the call of onUse, and the script ids, the numbers by which a script knows
// the things of one call. A thing handed to the script or found by it gets the next free number
// for that call; an item with a unique id lying on the map is known by its unique id in every call.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/LuaScript.h"
#include "foundation/Position.h"

class Game;
class Item;
class Player;
class Thing;

enum ScriptedKind : int32_t {
    SCRIPTED_ITEM = 0,
    SCRIPTED_PLAYER = 1,
    SCRIPTED_MONSTER = 2,
    SCRIPTED_NPC = 3,
    SCRIPTED_OTHER = 4,
};

// What a script id stands for in the current call.
struct ScriptedThing {
    Thing* thing = nullptr;  // no reference: what leaves the world stays valid until the flush
    int32_t kind = SCRIPTED_ITEM;
    StackPosition position;  // where the script saw it
};

class ActionScript : public LuaScript {
public:
    // Opens the state, runs dataDir + "actions/lib/actions.lua" and the script file, and
    // registers the native functions; a script file that cannot be opened leaves it not loaded.
    ActionScript(Game& game, const std::string& dataDir, const std::string& scriptPath);
    ~ActionScript() override;

    bool isLoaded() const { return loaded; }
    // The script object of the state a native function was called in; null for any other state.
    static ActionScript* fromLuaState(lua_State* L);

    // onUse(cid, item, frompos, item2, topos) for one use: true when it answered a number other
    // than 0. A failed call is reported and counts as not handled.
    bool runOnUse(Player* player, Item* item, const StackPosition& from, const StackPosition& to);

    // The script ids of the current call.
    void clearUidMap();
    uint32_t assignScriptId(Thing* thing, const StackPosition& pos);
    // Null when the id stands for nothing, or for something that has left the world since.
    ScriptedThing* findScriptedThing(uint32_t id);
    ScriptedThing* findScriptedItem(uint32_t id);
    ScriptedThing* findScriptedPlayer(uint32_t id);
    ScriptedThing* findScriptedCreature(uint32_t id);  // a player, a monster or an NPC
    void updateUidPosition(uint32_t id, const StackPosition& pos);
    // The map position a place stands for, for the user of the current call.
    Position getThingPos(const Position& pos) const;

    // The tables a script sees: a thing {uid, itemid, type, actionid} and a position
    // {x, y, z, stackpos}.
    static void pushThing(lua_State* L, const Thing* thing, uint32_t id);
    static void pushPosition(lua_State* L, const StackPosition& pos);

    Game& getGame() const { return game; }
    Player* getUser() const { return user; }  // the player of the current call

private:
    void registerFunctions();  // ActionFunctions.cpp

    Game& game;
    Player* user = nullptr;      // set for the length of one call
    uint32_t lastId = 0;         // the last counter id handed out in the current call
    std::map<uint32_t, ScriptedThing> scriptIds;
    bool loaded = false;         // the script file was found and run
};
