// The native functions an item script calls from onUse, and their one table in registration
// order. Each reads its parameters from the end of what it was given, as the stack pops them,
// finds its script through the Lua state, and works on the things the current call knows by
// script id. Most answer 0 when done and -1, with a line on standard output, when their player,
// item or tile was not found.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

extern "C" {
#include <lua.h>
}

#include "creatures/Monster.h"
#include "creatures/Player.h"
#include "foundation/Console.h"
#include "game/FieldItem.h"
#include "game/Game.h"
#include "scripting/ActionScript.h"
#include "scripting/LuaArgs.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Items.h"
#include "world/SpectatorRange.h"
#include "world/Tile.h"

namespace {

// Stack positions of getThingfromPos that name a kind of thing rather than an index.
constexpr int32_t STACKPOS_TOP_MOVEABLE = 255;
constexpr int32_t STACKPOS_FIELD = 254;
constexpr int32_t STACKPOS_FIRST_CREATURE = 253;
// The three named kinds, 253 to 255, lie above this limit, so getThingfromPos replaces them with
// the thing's real index before recording its position. An index of 250 or less is recorded as the
// script gave it.
constexpr int32_t STACKPOS_NAMED_ABOVE = 250;  // above it a stack position names a kind
constexpr int32_t NO_TILE_STACKPOS = 1;        // the stack position of a thing where there is no tile

// The kinds of getPlayerInfo.
enum PlayerInfoKind : int32_t {
    // Scripts do not pass these numbers: each getPlayer wrapper below fixes one of them, and a
    // script sees them only in the text of a failure line.
    PLAYERINFO_FOOD = 0,
    PLAYERINFO_ACCESS = 1,
    PLAYERINFO_LEVEL = 2,
    PLAYERINFO_MAGICLEVEL = 3,
    PLAYERINFO_MANA = 4,
    PLAYERINFO_HEALTH = 5,
    PLAYERINFO_NAME = 6,
    PLAYERINFO_POSITION = 7,
    PLAYERINFO_VOCATION = 8,
    PLAYERINFO_MASTERPOS = 9,
    PLAYERINFO_GUILDID = 10,
};

// The returned 1 is the number of results Lua takes from the stack, so a native can end with
// "return answer(...)". A double holds every 32-bit id exactly.
int answer(lua_State* L, double value)
{
    lua_pushnumber(L, value);
    return 1;
}

// The failure line on standard output and the answer that tells the script.
int fail(lua_State* L, const std::string& message, double value = -1)
{
    consoleOut.line(message);
    return answer(L, value);
}

// pushThing writes a uid as a signed 32-bit number, so an id above 2147483647 reaches the script
// as a negative one. Taking the low 32 bits restores it: -1 becomes 4294967295.
uint32_t u32(int64_t value)
{
    return uint32_t(value);  // the low 32 bits
}

// A count or amount as an unsigned 32-bit number: below 0 is 0, above the range its end.
uint32_t saturatedU32(int64_t value)
{
    // The clamp runs in 64 bits, before the cast, so nothing wraps: -3 gives 0 and 5000000000
    // gives 4294967295. u32 would turn the same -3 into 4294967293, which is why amounts go
    // through here and ids do not.
    return uint32_t(std::clamp<int64_t>(value, 0, std::numeric_limits<uint32_t>::max()));
}

// Used for changes to health and mana. Once the change is held to 32 bits, adding it to the
// current value in 64 bits cannot overflow.
int32_t saturatedI32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Null when the id is unknown, names another kind of thing, or names a player already marked as
// removed. The static_cast relies on the record's kind, which assignScriptId sets to player only
// after a dynamic_cast has succeeded.
Player* scriptedPlayer(ActionScript& script, int64_t cid)
{
    ScriptedThing* record = script.findScriptedPlayer(u32(cid));
    return record ? static_cast<Player*>(record->thing->getCreature()) : nullptr;
}

// Where a carried item is as a place: its slot, or the open window showing its container.
StackPosition carriedPlaceOf(const Player* player, const Item* item)
{
    // Slots are searched before windows. A carried place has OFF_MAP_X as its x and the slot
    // number as its y, which is how later code tells it from a map square.
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot)
        if (player->getInventoryItem(slot) == item) return StackPosition(Position(OFF_MAP_X, slot, 0), 0);
    for (auto window = player->getContainersBegin(); window != player->getContainersEnd(); ++window) {
        // For an item in an open window, y holds the window number combined with
        // CONTAINER_PLACE_FLAG and z holds the index inside the container. Index 5 in window 2
        // becomes y = CONTAINER_PLACE_FLAG | 2, z = 5.
        const uint8_t index = window->second->getItemIndex(item);
        if (index != NOT_IN_CONTAINER)
            return StackPosition(Position(OFF_MAP_X, CONTAINER_PLACE_FLAG | window->first, index), 0);
    }
    // Reached when the item is in no slot and no open window, for example inside a bag that is
    // closed. The item still gets its script id, but its recorded place names no slot or window.
    return StackPosition(Position(OFF_MAP_X, 0, 0), 0);
}

// The stack position of the thing on the tile at the position, 1 when there is no tile.
int32_t stackIndexAt(Game& game, const Position& pos, const Thing* thing)
{
    // Ask only after the thing has been moved or placed, since the index is read from the tile as
    // it is now. The answer can be STACK_INDEX_NONE when the tile exists but does not hold the
    // thing.
    const Tile* tile = game.tileAt(pos);
    return tile ? tile->getStackIndexOf(thing) : NO_TILE_STACKPOS;
}

// What the players who see the position are shown, on every floor that sees it.
template <typename Show>
void showToSpectators(Game& game, const Position& pos, Show&& show)
{
    // The list is filled completely before anyone is shown anything. Monsters and NPCs in it fail
    // the dynamic_cast and are passed over. The callers' lambdas may capture locals by reference
    // because they run before this returns.
    SpectatorList spectators;
    game.collectSpectators(SpectatorRange(pos, true), spectators);
    for (Creature* creature : spectators)
        if (Player* viewer = dynamic_cast<Player*>(creature)) show(viewer);
}

// Shared body of the getPlayer wrappers. The only script parameter is the player's id; the kind
// comes from the wrapper. Most kinds answer a number, the name answers a string, and the two
// positions answer a table.
int getPlayerInfo(ActionScript& script, lua_State* L, int32_t kind)
{
    const LuaArgs args(L, 1);
    const Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "GetPlayerInfo(" + std::to_string(kind) + "): player not found");
    switch (kind) {
    // Food is held in thousandths of the unit scripts use, and doPlayerFeed multiplies by the same
    // 1000. The division drops the rest, so 2999 is reported as 2 and 999 as 0.
    case PLAYERINFO_FOOD: return answer(L, player->food / 1000);
    case PLAYERINFO_ACCESS: return answer(L, player->access);
    case PLAYERINFO_LEVEL: return answer(L, player->getLevel());
    case PLAYERINFO_MAGICLEVEL: return answer(L, player->getMagicLevel());
    case PLAYERINFO_MANA: return answer(L, player->getMana());
    case PLAYERINFO_HEALTH: return answer(L, player->getHealth());
    case PLAYERINFO_NAME: lua_pushstring(L, player->getName().c_str()); return 1;
    case PLAYERINFO_POSITION: {
        // The stack index is looked up at the moment of the call, since it changes as things come
        // and go on the square. Without a tile it is 0.
        const Tile* tile = script.getGame().tileAt(player->pos);
        ActionScript::pushPosition(L, StackPosition(player->pos, tile ? tile->getCreatureStackIndex(player) : 0));
        return 1;
    }
    case PLAYERINFO_VOCATION: return answer(L, player->getVocation());
    // This is a stored place and not a thing lying on a tile, so its stackpos is always 0.
    case PLAYERINFO_MASTERPOS: ActionScript::pushPosition(L, StackPosition(player->masterPos, 0)); return 1;
    case PLAYERINFO_GUILDID: return answer(L, player->getGuildId());
    default: return fail(L, "GetPlayerInfo: Unkown player info " + std::to_string(kind), 0);
    }
}

// The wrappers exist because enter<> takes a function of the Native form, which has no room for a
// kind. Each one supplies its own.
int getPlayerFood(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_FOOD); }
int getPlayerHealth(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_HEALTH); }
int getPlayerMana(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_MANA); }
int getPlayerLevel(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_LEVEL); }
int getPlayerMagLevel(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_MAGICLEVEL); }
int getPlayerName(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_NAME); }
int getPlayerAccess(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_ACCESS); }
int getPlayerPosition(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_POSITION); }
int getPlayerMasterPos(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_MASTERPOS); }
int getPlayerVocation(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_VOCATION); }
int getPlayerGuildId(ActionScript& s, lua_State* L) { return getPlayerInfo(s, L, PLAYERINFO_GUILDID); }

int getPlayerSkill(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    const Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "GetPlayerSkill: player not found");
    const uint8_t skill = uint8_t(args.number(2));
    if (skill >= SKILL_COUNT) return fail(L, "GetPlayerSkill: invalid skillid");
    return answer(L, player->getSkill(skill, SKILL_PART_LEVEL));
}

int getPlayerStorageValue(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    const Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "GetPlayerStorageValue: player not found");
    // A key that was never stored reads as -1, the same number a missing player gives; only the
    // console line tells the two apart. The value is set again after a failed lookup so that
    // nothing written during it can leak out.
    int32_t value = -1;
    if (!player->getStorageValue(u32(args.number(2)), value)) value = -1;
    return answer(L, value);
}

int setPlayerStorageValue(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "SetPlayerStorageValue: player not found");
    // getPlayerStorageValue reads this back under the same key. A stored -1 looks to a script just
    // like a key that was never set.
    player->addStorageValue(u32(args.number(2)), args.int32(3));
    return answer(L, 0);
}

int getTilePzInfo(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 1);
    const Tile* tile = script.getGame().tileAt(args.position(1));
    if (!tile) return fail(L, "luagetTilePzInfo: Tile not found");
    // Three answers are possible: 1 inside a protection zone, 0 outside and -1 without a tile. Lua
    // treats all three as true in a condition, so a script has to compare the number.
    return answer(L, tile->isProtectionZone() ? 1 : 0);
}

int getItemRWInfo(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 1);
    // The id need not have been handed out in this call: findScriptedThing also accepts the unique
    // id of an item lying on the map and records it then.
    const ScriptedThing* record = script.findScriptedItem(u32(args.number(1)));
    if (!record) return fail(L, "luagetItemRWInfo: Item not found");
    return answer(L, record->thing->getItem()->getReadWriteFlags());
}

// Answers a thing table in every case. When there is no tile or no thing its uid and itemid are 0,
// so a script tests those fields and not for nil. A thing that is found gets a script id the other
// natives accept.
int getThingfromPos(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 1);
    StackPosition pos = args.stackPosition(1);
    const Tile* tile = script.getGame().tileAt(pos);
    if (!tile) {
        consoleOut.line("luagetItemfromPos: Tile not found");
        ActionScript::pushThing(L, nullptr, 0);
        return 1;
    }
    Thing* thing = nullptr;
    switch (pos.stackIndex) {
    case STACKPOS_TOP_MOVEABLE: thing = tile->getFirstMoveableThing(); break;
    case STACKPOS_FIELD: thing = tile->getFieldEffectItem(); break;
    case STACKPOS_FIRST_CREATURE: thing = tile->getFirstCreature(); break;
    // Every number other than the three named kinds is used as a plain index, 251 and 252
    // included.
    default: thing = tile->getThingAtStackIndex(pos.stackIndex); break;
    }
    if (!thing) {
        ActionScript::pushThing(L, nullptr, 0);
        return 1;
    }
    // The recorded position is later used to update or take the item, and that needs a real index.
    // If a script asks for 255 and the thing found lies at index 3, then 3 is recorded.
    if (pos.stackIndex > STACKPOS_NAMED_ABOVE) pos.stackIndex = tile->getStackIndexOf(thing);
    // A thing already known in this call keeps its id, and its recorded position stays as it was.
    // An item on the map with a unique id is the exception: its record is written anew.
    ActionScript::pushThing(L, thing, script.assignScriptId(thing, pos));
    return 1;
}

int doRemoveItem(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    ScriptedThing* record = script.findScriptedItem(uint16_t(args.number(1)));
    if (!record) return fail(L, "luaDoRemoveItem: item not found");
    Item* item = record->thing->getItem();
    if (item->isSplash()) return fail(L, "luaDoRemoveItem: can not remove a splash");
    // A count below 0 would make pieces: it takes none.
    const int32_t count = std::max<int32_t>(0, int8_t(args.number(2)));
    Game& game = script.getGame();
    // A stack larger than the count only shrinks: 2 from a stack of 5 leaves 3. Otherwise the
    // whole item goes, so asking for 10 of a stack of 4 removes the 4 and still answers 0. An item
    // that does not stack goes whole whatever the count.
    if (item->isStackable() && item->getCountOrSubtype() > count) {
        item->setCountOrSubtype(uint8_t(item->getCountOrSubtype() - count));
        game.sendUpdateThing(script.getUser(), record->position, item, uint8_t(record->position.stackIndex));
        return answer(L, 0);
    }
    if (!game.takeThing(script.getUser(), record->position, item, true))
        return fail(L, "luaDoRemoveItem: item not found");
    // The item must have left its place before it is freed, hence the check on takeThing first.
    // Its entry in the id map is not erased; later lookups rely on the thing's removed mark to
    // answer null.
    game.FreeThing(item);
    return answer(L, 0);
}

int doPlayerFeed(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaDoFeedPlayer: player not found");
    // In 64 bits, then kept within what the food time holds.
    const int64_t food = std::clamp<int64_t>(args.number(2), -INT32_MAX, INT32_MAX) * 1000 + player->food;
    // With 5000 held, feeding 30 gives 35000 and feeding -10 gives -5000, which is stored as 0.
    // Feeding 3000000 would pass the 32-bit range and is stored as 2147483647.
    player->food = int32_t(std::clamp<int64_t>(food, 0, std::numeric_limits<int32_t>::max()));
    return answer(L, 0);
}

int doPlayerSendCancel(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaSendCancel: player not found");
    player->sendCancel(args.string(2));
    return answer(L, 0);
}

int doTeleportThing(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    const uint32_t uid = u32(args.number(1));
    // Looks up things of any kind, since items and creatures can both be teleported.
    const ScriptedThing* record = script.findScriptedThing(uid);
    if (!record) return fail(L, "luaTeleport: thing not found");
    Thing* thing = record->thing;
    // getItem is null for a creature, so only items are tested for being immovable.
    if (const Item* item = thing->getItem(); item && item->isImmovable())
        return fail(L, "luaTeleport: item is not moveable");
    const Position dest = args.position(2);
    Game& game = script.getGame();
    game.teleport(thing, dest);
    // Must follow the move, because the index is read from the destination tile. Without this the
    // record would keep the old square, and a later doTransformItem on the same id would announce
    // its change there.
    script.updateUidPosition(uid, StackPosition(dest, stackIndexAt(game, dest, thing)));
    return answer(L, 0);
}

int doTransformItem(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    const ScriptedThing* record = script.findScriptedItem(u32(args.number(1)));
    if (!record) return fail(L, "luaDoTransform: Item not found");
    Item* item = record->thing->getItem();
    // The item object stays the same and only its type changes, so the script's uid and the
    // recorded position go on naming it.
    item->setId(uint16_t(args.number(2)));
    // Sent after the change, so that what is shown is the new state. The recorded position may be
    // a map square or a carried place, so the user is passed along with it.
    script.getGame().sendUpdateThing(script.getUser(), record->position, item, uint8_t(record->position.stackIndex));
    return answer(L, 0);
}

int doPlayerSay(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaDoPlayerSay: player not found");
    // Scripts give the text second and the kind of speech third, while creatureSay takes them the
    // other way round.
    script.getGame().creatureSay(player, uint8_t(args.number(3)), args.string(2));
    return answer(L, 0);
}

int doSendMagicEffect(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    // A script may pass a carried place, such as the frompos of an item in a bag. It is turned
    // into a map position through the user of the call, because spectators are collected around a
    // map square.
    const Position pos = script.getThingPos(args.position(1));
    const uint8_t effect = uint8_t(args.number(2));
    showToSpectators(script.getGame(), pos, [&](Player* viewer) { viewer->sendMagicEffect(pos, effect); });
    return answer(L, 0);
}

int doChangeTypeItem(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    const ScriptedThing* record = script.findScriptedItem(u32(args.number(1)));
    if (!record) return fail(L, "luaDoChangeTypeItem: Item not found");
    Item* item = record->thing->getItem();
    // Sets the number directly and takes nothing out of the world, even when it is 0; removal
    // belongs to doRemoveItem.
    item->setCountOrSubtype(uint8_t(args.number(2)));
    script.getGame().sendUpdateThing(script.getUser(), record->position, item, uint8_t(record->position.stackIndex));
    return answer(L, 0);
}

int doSetItemActionId(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    const ScriptedThing* record = script.findScriptedItem(u32(args.number(1)));
    if (!record) return fail(L, "luaDoSetActionId: Item not found");
    // Item tables the script already holds are copies, so their actionid field keeps the old value
    // until a table is built again, for example by getThingfromPos.
    record->thing->getItem()->setActionId(uint16_t(args.number(2)));
    return answer(L, 0);
}

int doSetItemText(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    const ScriptedThing* record = script.findScriptedItem(u32(args.number(1)));
    if (!record) return fail(L, "luaDoSetText: Item not found");
    record->thing->getItem()->setText(args.string(2));
    return answer(L, 0);
}

int doSetItemSpecialDescription(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    const ScriptedThing* record = script.findScriptedItem(u32(args.number(1)));
    if (!record) return fail(L, "luaDoSetSpecialDescription: Item not found");
    record->thing->getItem()->setSpecialDescription(args.string(2));
    return answer(L, 0);
}

int doSendAnimatedText(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    const Position pos = script.getThingPos(args.position(1));
    const std::string text = args.string(2);
    const uint8_t color = uint8_t(args.number(3));
    // The script's order is text, then colour; sendAnimatedText takes the colour first.
    showToSpectators(script.getGame(), pos, [&](Player* viewer) { viewer->sendAnimatedText(pos, color, text); });
    return answer(L, 0);
}

int doPlayerAddSkillTry(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaDoPlayerAddSkillTry: player not found");
    // Kept in 64 bits until the range is checked. Narrowed first, a number such as 4294967296
    // would turn into skill 0 and pass.
    const int64_t skill = args.number(2);
    // A player has the skills 0 to 6 only; any other id trains nothing.
    if (skill < 0 || skill >= SKILL_COUNT) return fail(L, "luaDoPlayerAddSkillTry: invalid skillid");
    // A negative number of tries counts as 0 and does not wrap to a huge gain.
    player->addSkillTryInternal(saturatedU32(args.number(3)), int32_t(skill));
    return answer(L, 0);
}

int doPlayerAddHealth(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaDoPlayerAddHealth: player not found");
    const int64_t health = int64_t(player->health) + saturatedI32(args.number(2));
    // The upper limit is applied first and the floor of 1 last, so this native never brings health
    // to 0. At 100 of 150, adding 80 gives 150 and adding -500 gives 1. Written this way it also
    // holds for a maximum below 1, where std::clamp would be undefined.
    player->health = int32_t(std::max<int64_t>(1, std::min<int64_t>(health, player->healthMax)));
    // Both messages come after the new health is stored. The player gets the full stats, and then
    // everyone who sees the square is told of the creature's health.
    player->sendStats();
    showToSpectators(script.getGame(), player->pos, [&](Player* viewer) { viewer->sendCreatureHealth(player); });
    return answer(L, 0);
}

int doPlayerAddMana(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaDoPlayerAddMana: player not found");
    // Never below 0: a large loss empties the mana.
    const int64_t mana = int64_t(player->mana) + saturatedI32(args.number(2));
    // std::clamp needs its upper bound to be no lower than its lower one, so a negative manaMax is
    // raised to 0. With 40 of 100 mana, -60 gives 0 and +80 gives 100.
    player->mana = int32_t(std::clamp<int64_t>(mana, 0, std::max(0, player->manaMax)));
    // Unlike health, a change of mana is told to the player alone.
    player->sendStats();
    return answer(L, 0);
}

int doPlayerAddItem(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaDoPlayerAddItem: player not found");
    Game& game = script.getGame();
    Item* item = Item::create(uint16_t(args.number(2)), uint16_t(args.number(3)));
    // The player's own belongings are tried first. On success the answer is the item's script id,
    // recorded with the slot or open window where it ended up.
    if (player->addItem(item, false)) {
        return answer(L, script.assignScriptId(item, carriedPlaceOf(player, item)));
    }
    // The fallback square is that of the user of this call, who need not be the player named by
    // the first parameter.
    const Position at = script.getUser()->pos;
    if (!game.placeThing(nullptr, at, item)) {
        // Nowhere to put it: it is not made.
        item->release();
        return fail(L, "luaDoPlayerAddItem: can not place the item");
    }
    // A stack it joined on the tile stands for it.
    Thing* placed = item;
    // When the tile does not list the new item after a successful placement, it has merged into a
    // stack there, so the id is given to the tile's first down item.
    if (const Tile* tile = game.tileAt(at); tile && tile->getStackIndexOf(item) == STACK_INDEX_NONE)
        placed = tile->getFirstDownItem();
    return answer(L, script.assignScriptId(placed, StackPosition(at, stackIndexAt(game, at, placed))));
}

int doPlayerSendTextMessage(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaSendTextMessage: player not found");
    player->sendTextMessage(uint8_t(args.number(2)), args.string(3));
    return answer(L, 0);
}

int doPlayerRemoveMoney(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "doPlayerRemoveMoney: player not found");
    // Answers 1 when the money was taken, 0 when it was not and -1 without a player. A negative
    // amount counts as 0, where a plain cast would make -5 into 4294967291.
    return answer(L, player->removeMoney(saturatedU32(args.number(2))) ? 1 : 0);
}

int doShowTextWindow(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    const ScriptedThing* record = script.findScriptedItem(u32(args.number(1)));
    if (!record) return fail(L, "luadoShowTextWindow: Item not found");
    // The window opens for the user of the call, as this native has no player parameter. The third
    // parameter acts as a flag, with 0 meaning false.
    script.getUser()->sendTextWindow(record->thing->getItem(), uint16_t(args.number(2)), uint8_t(args.number(3)) != 0);
    return answer(L, 0);
}

int doDecayItem(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 1);
    const ScriptedThing* record = script.findScriptedItem(u32(args.number(1)));
    if (!record) return fail(L, "luadoDecayItem: Item not found");
    script.getGame().queueDecay(record->thing->getItem());
    return answer(L, 0);
}

int doCreateItem(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    // The position is the last parameter, after the item type and the count.
    const Position pos = args.position(3);
    Game& game = script.getGame();
    Item* item = Item::create(uint16_t(args.number(1)), uint16_t(args.number(2)));
    if (!game.placeThing(nullptr, pos, item)) {
        // No tile, or a full one: the item is not made.
        item->release();
        return fail(L, "luaDoCreateItem: can not place the item");
    }
    // Joined to a stack lying there: the id names that stack, not the piece that merged away.
    Thing* placed = item;
    // STACK_INDEX_NONE after a successful placement is the sign of a merge. The script then gets
    // the id of the stack, so a later doRemoveItem with that id works on the whole stack.
    if (const Tile* tile = game.tileAt(pos); tile && tile->getStackIndexOf(item) == STACK_INDEX_NONE)
        placed = tile->getFirstDownItem();
    return answer(L, script.assignScriptId(placed, StackPosition(pos, stackIndexAt(game, pos, placed))));
}

int doSummonCreature(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    Position pos = args.position(2);
    Game& game = script.getGame();
    Monster* monster = Monster::createMonster(args.string(1), game);
    // Failures answer 0 here and not -1. Success answers a script id, and the counter in
    // assignScriptId starts at 1, so 0 cannot be mistaken for a monster.
    if (!monster) return fail(L, "luadoSummonCreature: Monster not found", 0);
    if (!game.placeCreature(pos, monster)) {
        // The monster was never placed in the world, so it is still this function's to delete.
        delete monster;
        return fail(L, "luadoSummonCreature: Can not place the monster", 0);
    }
    return answer(L, script.assignScriptId(monster, StackPosition(pos, 0)));
}

int doPlayerSetMasterPos(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "doPlayerSetMasterPos: player not found");
    // Takes effect at once for getPlayerMasterPos, which reads the same field. Only x, y and z are
    // kept.
    player->masterPos = args.position(2);
    return answer(L, 0);
}

int doPlayerSetVocation(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "doPlayerSetVocation: player not found");
    // Checked as a 64-bit number before it is narrowed, so 4294967296 is refused and does not
    // become vocation 0.
    const int64_t vocation = args.number(2);
    // The player code and the settings by vocation know 0 to 4 only.
    if (vocation < 0 || vocation >= VOCATION_COUNT) return fail(L, "doPlayerSetVocation: invalid vocation");
    // Only the vocation number changes here; level, health and mana are left as they are.
    player->vocation = int32_t(vocation);
    return answer(L, 0);
}

int doPlayerRemoveItem(ActionScript& script, lua_State* L)
{
    const LuaArgs args(L, 3);
    Player* player = scriptedPlayer(script, args.number(1));
    if (!player) return fail(L, "luaDoPlayerRemoveItem: player not found");
    // Takes an item type and a count, not a script id as doRemoveItem does. Answers 1 when the
    // items were removed and 0 when they were not.
    return answer(L, player->removeItemOfType(uint16_t(args.number(2)), saturatedU32(args.number(3))) ? 1 : 0);
}

// The parameter is an item type, not a script id, so no item of that type has to exist in the
// call. The script object goes unused but must stay in the signature to fit Native.
int getItemName(ActionScript& /*script*/, lua_State* L)
{
    const LuaArgs args(L, 1);
    // lua_pushstring copies the text, so the script's string does not depend on the registry's.
    lua_pushstring(L, itemTypeRegistry.getType(uint16_t(args.number(1))).name.c_str());
    return 1;
}

using Native = int (*)(ActionScript& script, lua_State* L);

// The entry Lua calls: the script of the state, and no C++ exception into Lua's frames.
template <Native native>
int enter(lua_State* L)
{
    ActionScript* script = ActionScript::fromLuaState(L);
    // Returning 0 means no results, so the calling script sees nil. The user is set only while
    // runOnUse is running, and the natives below this point count on getUser being non-null.
    if (!script || !script->getUser()) return 0;  // only onUse has a user to act for
    try {
        return native(*script, L);
    } catch (...) {
        // Again no results and no console line: nil tells a script that the native was cut short,
        // while -1 is a refusal reported by fail. Changes made before the exception stay in place.
        return 0;
    }
}

// Every enter<...> instance is a separate plain function, which is what lua_CFunction requires;
// the native is fixed at compile time, so no data has to travel with it.
struct Function {
    const char* name;
    lua_CFunction function;
};

// The names are what scripts call, so renaming one breaks the scripts that use it. A new native
// needs a row here as well as its function.
constexpr Function FUNCTIONS[] = {
    {"getPlayerFood", enter<getPlayerFood>},
    {"getPlayerHealth", enter<getPlayerHealth>},
    {"getPlayerMana", enter<getPlayerMana>},
    {"getPlayerLevel", enter<getPlayerLevel>},
    {"getPlayerMagLevel", enter<getPlayerMagLevel>},
    {"getPlayerName", enter<getPlayerName>},
    {"getPlayerAccess", enter<getPlayerAccess>},
    {"getPlayerPosition", enter<getPlayerPosition>},
    {"getPlayerSkill", enter<getPlayerSkill>},
    {"getPlayerMasterPos", enter<getPlayerMasterPos>},
    {"getPlayerVocation", enter<getPlayerVocation>},
    {"getPlayerGuildId", enter<getPlayerGuildId>},
    {"getPlayerStorageValue", enter<getPlayerStorageValue>},
    {"setPlayerStorageValue", enter<setPlayerStorageValue>},
    {"getTilePzInfo", enter<getTilePzInfo>},
    {"getItemRWInfo", enter<getItemRWInfo>},
    {"getThingfromPos", enter<getThingfromPos>},
    {"doRemoveItem", enter<doRemoveItem>},
    {"doPlayerFeed", enter<doPlayerFeed>},
    {"doPlayerSendCancel", enter<doPlayerSendCancel>},
    {"doTeleportThing", enter<doTeleportThing>},
    {"doTransformItem", enter<doTransformItem>},
    {"doPlayerSay", enter<doPlayerSay>},
    {"doSendMagicEffect", enter<doSendMagicEffect>},
    {"doChangeTypeItem", enter<doChangeTypeItem>},
    {"doSetItemActionId", enter<doSetItemActionId>},
    {"doSetItemText", enter<doSetItemText>},
    {"doSetItemSpecialDescription", enter<doSetItemSpecialDescription>},
    {"doSendAnimatedText", enter<doSendAnimatedText>},
    {"doPlayerAddSkillTry", enter<doPlayerAddSkillTry>},
    {"doPlayerAddHealth", enter<doPlayerAddHealth>},
    {"doPlayerAddMana", enter<doPlayerAddMana>},
    {"doPlayerAddItem", enter<doPlayerAddItem>},
    {"doPlayerSendTextMessage", enter<doPlayerSendTextMessage>},
    {"doPlayerRemoveMoney", enter<doPlayerRemoveMoney>},
    {"doShowTextWindow", enter<doShowTextWindow>},
    {"doDecayItem", enter<doDecayItem>},
    {"doCreateItem", enter<doCreateItem>},
    {"doSummonCreature", enter<doSummonCreature>},
    {"doPlayerSetMasterPos", enter<doPlayerSetMasterPos>},
    {"doPlayerSetVocation", enter<doPlayerSetVocation>},
    {"doPlayerRemoveItem", enter<doPlayerRemoveItem>},
    {"getItemName", enter<getItemName>},
};
// Adding or dropping a row stops the build until this count is changed to match.
static_assert(std::size(FUNCTIONS) == 43, "every function of an item script, once");

}  // namespace

// A member of ActionScript, because it needs the private Lua state, but defined here, where the
// table can be seen.
void ActionScript::registerFunctions()
{
    // Each name becomes a global of this script's own state. The constructor calls this after the
    // library and the script file have run, so a global of the same name defined by either of them
    // is replaced by the native.
    for (const Function& entry : FUNCTIONS) lua_register(luaState, entry.name, entry.function);
}
