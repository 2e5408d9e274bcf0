// The item actions: loading actions.xml into the maps by item id, unique id and action id, the
// look-up of an item's action, and the near and far use rules with the fallbacks of a use that
// no script took (containers and depot lockers).
#include "scripting/Actions.h"

#include <cstdlib>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/LuaScript.h"
#include "foundation/ServerConfig.h"
#include "foundation/XmlFile.h"
#include "game/Game.h"
#include "game/House.h"
#include "scripting/ActionScript.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Items.h"
#include "world/Map.h"
#include "world/Tile.h"

namespace {

const std::string TOO_FAR = "Too far away.";
const std::string CANNOT_USE = "You can not use this object.";
// Both limits are inclusive: with the player at x 100, a target at x 107 is in range and one at x
// 108 is not. The range is thus a box of 15 by 11 squares centred on the player.
constexpr int32_t FAR_USE_RANGE_X = 7;  // squares east or west
constexpr int32_t FAR_USE_RANGE_Y = 5;  // squares north or south

}  // namespace

Action::Action(Game& game, const std::string& dataDir, const std::string& scriptPath)
    : script(std::make_unique<ActionScript>(game, dataDir, scriptPath))
{
    // Read once here, since the script is loaded in the ActionScript constructor. loadAction drops
    // an action whose flag is false, so such an action never gets into the maps.
    loaded = script->isLoaded();
}

// Defined here and not in the header, because the unique_ptr needs the full ActionScript type to
// delete it and the header only declares the class.
Action::~Action() = default;

bool Action::runOnUse(Player* player, Item* item, const StackPosition& from, const StackPosition& to)
{
    return script->runOnUse(player, item, from, to);
}

Actions::Actions(Game& world) : game(world) {}

Actions::~Actions() = default;

bool Actions::loadFromXml(const std::string& directory)
{
    // Cleared first, so that a file that cannot be parsed leaves the flag false.
    loaded = false;
    // Kept before anything can fail, so a later reload tries the same directory again. On a reload
    // the parameter refers to this very member, and the self-assignment leaves the text as it is.
    dataDir = directory;
    // The file's name is lower case already, so the path needs no lower-casing.
    const XmlDocument doc(readXmlFile(dataDir + "actions/actions.xml"));
    if (!doc) return false;
    // Set as soon as the file is parsed: a file with another root element returns false below but
    // still counts as loaded.
    loaded = true;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!isXmlElement(root, "actions")) return false;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "action")) continue;
        // The first key attribute present decides; the others are not read.
        uint16_t key = 0;
        ActionMap* map = nullptr;
        if (readXmlNumber(node, "itemid", key)) {
            map = &itemIdActions;
        } else if (readXmlNumber(node, "uniqueid", key)) {
            map = &uniqueIdActions;
        } else if (readXmlNumber(node, "actionid", key)) {
            map = &actionIdActions;
        } else {
            consoleOut.line("missing action id.");
            // One bad element does not stop the load; the elements after it are still read.
            continue;
        }
        // A key is entered even without an action: it then hides the lower maps for its items.
        (*map)[key] = loadAction(node);
    }
    return true;
}

bool Actions::reload()
{
    // Clearing the maps deletes the ActionScript objects, so the work is put off while a script
    // call is running. The early true means accepted, not yet done.
    if (LuaScript::inScriptCall()) {
        LuaScript::afterScriptCalls([this] { reloadNow(); });
        return true;
    }
    return reloadNow();
}

bool Actions::reloadNow()
{
    loaded = false;
    // A load only adds or overwrites keys, so without this step an action removed from the XML
    // file would stay active. It also ends the life of each Action that getAction handed out, so
    // no such pointer may be kept across a reload.
    clear();
    return loadFromXml(dataDir);
}

void Actions::clear()
{
    itemIdActions.clear();
    uniqueIdActions.clear();
    actionIdActions.clear();
}

std::unique_ptr<Action> Actions::loadAction(const xmlNode* element)
{
    const std::optional<std::string> script = readXmlAttribute(element, "script");
    if (!script) {
        consoleOut.line("Missing script tag.");
        return nullptr;
    }
    auto action = std::make_unique<Action>(game, dataDir, dataDir + "actions/scripts/" + *script);
    if (!action->isLoaded()) return nullptr;
    // An absent attribute equals no text. Far use is therefore off unless the value is exactly
    // "1", while walls block unless the value below is exactly "0".
    action->setAllowFarUse(readXmlAttribute(element, "allowfaruse") == "1");
    action->setBlockWalls(readXmlAttribute(element, "blockwalls") != "0");
    return action;
}

bool Actions::readXmlNumber(const xmlNode* element, const char* attribute, uint16_t& number)
{
    // The leading :: is needed: without it the name would mean this three-argument member and not
    // the global reader.
    const std::optional<int32_t> value = ::readXmlNumber(element, attribute);
    if (!value) return false;
    // The cast keeps the low 16 bits, so 65537 is stored as key 1.
    number = uint16_t(*value);
    return true;
}

Action* Actions::getAction(const Item* item) const
{
    // A key present without an action ends the search: the lower maps are not asked.
    const auto lookUp = [](const ActionMap& map, uint16_t key, bool& found) -> Action* {
        const auto entry = map.find(key);
        found = entry != map.end();
        return found ? entry->second.get() : nullptr;
    };
    bool found = false;
    // An id of 0 counts as unset and skips its map. An item with unique id 0, action id 50 and no
    // entry for 50 goes on to its type id; with an entry for 50, the type id is not asked even if
    // that entry is null.
    if (item->getUniqueId() != 0) {
        Action* action = lookUp(uniqueIdActions, item->getUniqueId(), found);
        if (found) return action;
    }
    if (item->getActionId() != 0) {
        Action* action = lookUp(actionIdActions, item->getActionId(), found);
        if (found) return action;
    }
    return lookUp(itemIdActions, item->getId(), found);
}

int32_t Actions::checkNearUse(const Player* player, const Position& pos)
{
    if (pos.x == OFF_MAP_X) return 0;
    // With the player at (100, 100, 7), the place (101, 99, 7) is near, while (102, 100, 7) and
    // (101, 99, 6) are not. Diagonal squares count as near.
    const bool near = pos.z == player->pos.z && std::abs(pos.x - player->pos.x) <= 1 &&
                      std::abs(pos.y - player->pos.y) <= 1;
    return near ? 0 : 1;
}

int32_t Actions::checkFarUse(const Player* player, const Position& pos, bool blockWalls) const
{
    if (pos.x == OFF_MAP_X) return FAR_USE_REACHABLE;
    // Range and floor come before the line test, so a target that is both too far and behind a
    // wall is reported as too far.
    if (std::abs(pos.x - player->pos.x) > FAR_USE_RANGE_X || std::abs(pos.y - player->pos.y) > FAR_USE_RANGE_Y ||
        pos.z != player->pos.z)
        return FAR_USE_TOO_FAR;
    // A target next to the player skips the line test even when walls block. Without a map the
    // line cannot be checked, and the target then counts as blocked.
    if (checkNearUse(player, pos) != 0 && blockWalls) {
        const Map* map = game.getMap();
        if (!map || map->checkLineOfThrow(player->pos, pos, BLOCK_PROJECTILE) != BLOCK_FREE) return FAR_USE_BLOCKED;
    }
    return FAR_USE_REACHABLE;
}

bool Actions::useItem(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId, uint8_t windowIndex)
{
    if (checkNearUse(player, pos) != 0) {
        player->sendCancel(TOO_FAR);
        return false;
    }
    Thing* thing = game.thingAt(pos, stackPos, player);
    Item* item = thing ? thing->getItem() : nullptr;
    // The id named by the caller must match what lies at the place now, so a stack that has
    // changed in the meantime does not lead to the use of another item.
    if (!item || item->getId() != itemId) {
        player->sendCancel(CANNOT_USE);
        return false;
    }
    // Checked before the action look-up, so a door script does not run for a player without the
    // right. Doors outside a house pass, as do players whose access reaches the configured level.
    if (itemTypeRegistry.getType(itemId).door && player->access < serverConfig.settings.accesshouse) {
        const Tile* tile = game.tileAt(pos);
        const House* house = tile ? tile->getHouse() : nullptr;
        if (house && house->getPlayerRightsAt(pos, player->getName()) < HOUSE_RIGHTS_DOOR_OWNER) {
            player->sendCancel("You are not allowed to open this door.");
            return false;
        }
    }
    if (Action* action = getAction(item)) {
        // Done before the script runs, as the script may change the item that is on offer.
        game.cancelTradeOfItem(item, false);
        const StackPosition place(pos, stackPos);
        // A use without a target passes the same place as source and target. When the script
        // answers 0, control falls through to the container handling below.
        if (action->runOnUse(player, item, place, place)) return true;
    }
    if (auto* container = dynamic_cast<Container*>(item); container && openContainer(player, container, windowIndex))
        return true;
    player->sendCancel(CANNOT_USE);
    return false;
}

bool Actions::useItemEx(Player* player, const Position& fromPos, uint8_t fromStackPos, const Position& toPos,
                        uint8_t toStackPos, uint16_t itemId)
{
    if (checkNearUse(player, fromPos) != 0) {
        player->sendCancel(TOO_FAR);
        return false;
    }
    Thing* thing = game.thingAt(fromPos, fromStackPos, player);
    Item* item = thing ? thing->getItem() : nullptr;
    if (!item || item->getId() != itemId || !item->isUseable()) return false;
    Action* action = getAction(item);
    if (!action) {
        player->sendCancel(CANNOT_USE);
        return false;
    }
    // The target is checked before the trade is cancelled, so a use refused for distance or a wall
    // leaves the trade standing.
    if (!action->getAllowFarUse()) {
        if (checkNearUse(player, toPos) != 0) {
            player->sendCancel(TOO_FAR);
            return false;
        }
    } else {
        switch (checkFarUse(player, toPos, action->getBlockWalls())) {
        case FAR_USE_TOO_FAR: player->sendCancel(TOO_FAR); return false;
        case FAR_USE_BLOCKED: player->sendCancel("You cannot throw there."); return false;
        default: break;
        }
    }
    game.cancelTradeOfItem(item, false);
    // Unlike useItem there is no container fallback here: a script that does not take the use ends
    // in a refusal.
    if (action->runOnUse(player, item, StackPosition(fromPos, fromStackPos), StackPosition(toPos, toStackPos)))
        return true;
    player->sendCancel(CANNOT_USE);
    return false;
}

bool Actions::openContainer(Player* player, Container* container, uint8_t windowIndex)
{
    if (container->getDepotId() != 0) {
        Container* depot = player->getDepot(container->getDepotId());
        // The false answer makes useItem send its refusal to the player.
        if (!depot) return false;
        // The depot stands where its locker stands; a second use shows it again.
        depot->pos = container->pos;
        player->sendContainer(windowIndex, depot);
        return true;
    }
    // The container's present window decides between opening and closing. The requested window
    // index matters for opening only; closing goes by the window the container is already in.
    const uint8_t open = player->getContainerID(container);
    if (open == NO_CONTAINER_WINDOW) {
        player->sendContainer(windowIndex, container);
    } else {
        player->closeContainer(open);
        player->sendCloseContainer(open);
    }
    return true;
}
