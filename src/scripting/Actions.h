// The item actions: which uses of an item run a Lua script, found by the item's unique id, its
// action id or its type id, loaded from actions/actions.xml, and the rules around every use
// (how near the item and the target must be, house doors, and what a use no script takes does:
// a container opens or closes, a depot locker shows the depot, anything else is refused).
// Everything runs under the game lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/Position.h"

struct _xmlNode;
class ActionScript;
class Container;
class Game;
class Item;
class Player;

// The answers of Actions::checkFarUse.
enum FarUse : int32_t {
    FAR_USE_REACHABLE = 0,
    FAR_USE_TOO_FAR = 1,
    FAR_USE_BLOCKED = 2,  // no free line of throw to the target
};

class Action {
public:
    Action(Game& game, const std::string& dataDir, const std::string& scriptPath);
    ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // Runs the script's onUse: true when it answered a number other than 0.
    bool runOnUse(Player* player, Item* item, const StackPosition& from, const StackPosition& to);
    bool isLoaded() const { return loaded; }
    bool getAllowFarUse() const { return allowFarUse; }
    bool getBlockWalls() const { return blockWalls; }
    void setAllowFarUse(bool allow) { allowFarUse = allow; }
    void setBlockWalls(bool block) { blockWalls = block; }

private:
    std::unique_ptr<ActionScript> script;
    bool loaded = false;       // the script file was found and run
    bool allowFarUse = false;  // a target may lie beyond the squares next to the player
    bool blockWalls = true;    // a far target needs a free line of throw
};

class Actions {
public:
    explicit Actions(Game& game);
    ~Actions();
    Actions(const Actions&) = delete;
    Actions& operator=(const Actions&) = delete;

    // Reads dataDir + "actions/actions.xml"; false when it cannot be parsed or its root is not
    // "actions", the maps then left as they were.
    bool loadFromXml(const std::string& dataDir);
    // Clears the actions and loads them again from the data directory of the last load: the
    // load's answer. Asked for from inside a script, it happens once no script runs any more (it
    // would delete the state the script runs in) and answers true; the loader tells the outcome.
    bool reload();
    void clear();
    // The action an element describes; null, with the reason printed, when it has none.
    std::unique_ptr<Action> loadAction(const _xmlNode* element);
    // False when the attribute is missing; else its number, kept to 16 bits.
    static bool readXmlNumber(const _xmlNode* element, const char* attribute, uint16_t& number);
    // By unique id, then action id, then type id; a key whose script failed to load ends the
    // search with null.
    Action* getAction(const Item* item) const;
    bool isLoaded() const { return loaded; }

    // 0 near (a carried place, or the player's square and the eight around it on its floor), 1 not.
    static int32_t checkNearUse(const Player* player, const Position& pos);
    // A FarUse answer.
    int32_t checkFarUse(const Player* player, const Position& pos, bool blockWalls) const;

    // A player uses the item at a place, or uses it on a target place; a refusal tells the
    // player why, except for the silent refusals of a use on a target.
    bool useItem(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId, uint8_t windowIndex);
    bool useItemEx(Player* player, const Position& fromPos, uint8_t fromStackPos, const Position& toPos,
                   uint8_t toStackPos, uint16_t itemId);
    // A depot locker shows the player's depot; any other container opens, or closes when open.
    bool openContainer(Player* player, Container* container, uint8_t windowIndex);

private:
    using ActionMap = std::map<uint16_t, std::unique_ptr<Action>>;  // an entry may hold none
    bool reloadNow();

    Game& game;
    bool loaded = false;  // the last load read the file
    std::string dataDir;  // of the last load
    ActionMap itemIdActions;
    ActionMap uniqueIdActions;
    ActionMap actionIdActions;
};
