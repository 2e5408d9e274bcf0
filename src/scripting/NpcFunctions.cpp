// The native functions of NPC scripts: speaking, walking and a target for the NPC itself,
// creatures and players by id or name, the NPC trade, storage values, vocations, guild
// memberships and teaching spells. Each takes its parameters from the end of its arguments
// (LuaArgs) and finds its NPC by the state it runs in, never by the "addressOfNpc" a script can
// change. A player id or name that names no player does nothing or gives the not-found answer.
// The trade refuses before anything moves: no coin or item changes hands for nothing.
#include <cstdint>
#include <string>

extern "C" {
#include <lua.h>
}

#include "creatures/Npc.h"
#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "scripting/LuaArgs.h"
#include "scripting/NpcScript.h"

namespace {

constexpr uint8_t MAGIC_EFFECT_SPELL_LEARNED = 12;  // shown to the player alone

// Shared by buy and learnSpell, which say it both when the money check fails and when the payment
// itself does.
const std::string NOT_ENOUGH_MONEY = "Sorry, you do not have enough money.";
const std::string NOT_CARRIED = "Sorry, you do not have that item.";
const std::string NO_ROOM = "Sorry, you have no room for it.";
const std::string CANNOT_PAY = "Sorry, I cannot pay you that much.";

// Null when the state belongs to no NPC. The helpers below pass that null on, so the natives treat
// it like a creature that was not found.
Game* gameOf(lua_State* L)
{
    Npc* npc = NpcScript::getNpc(L);
    return npc ? &npc->getGame() : nullptr;
}

uint32_t creatureId(const LuaArgs& args, int i)
{
    // Read as 64 bits and then cut to 32 unsigned ones. Reading with int32 would cap the upper
    // half of the ids: 3000000000 would become 2147483647 and name another creature.
    return uint32_t(args.number(i));
}

Player* playerById(lua_State* L, const LuaArgs& args, int i)
{
    Game* game = gameOf(L);
    return game ? game->findPlayer(creatureId(args, i)) : nullptr;
}

Player* playerByName(lua_State* L, const std::string& name)
{
    Game* game = gameOf(L);
    // The name look-up covers creatures of other kinds too; the cast turns a match that is not a
    // player into null.
    return game ? dynamic_cast<Player*>(game->getCreatureByName(name)) : nullptr;
}

// Leaves three values on the stack in the order x, y, z, so a native that ends with this call must
// return 3.
void pushPosition(lua_State* L, const Position& pos)
{
    lua_pushnumber(L, pos.x);
    lua_pushnumber(L, pos.y);
    lua_pushnumber(L, pos.z);
}

// After a change to the guild registry: the player of that name in the world gets its data again.
void refreshGuild(lua_State* L, const std::string& name, bool changed)
{
    // Callers pass the registry call as the changed argument. Arguments are evaluated before the
    // body runs, so the change is already made when the player's data is fetched again.
    if (Game* game = gameOf(L); game && changed) game->refreshPlayerGuild(name);
}

// As in each native here, the returned number tells Lua how many values on top of the stack are
// results; 0 means the script gets none.
int selfSay(lua_State* L)
{
    const LuaArgs args(L, 1);
    if (Npc* npc = NpcScript::getNpc(L)) npc->doSay(args.string(1));
    return 0;
}

int selfMove(lua_State* L)
{
    const LuaArgs args(L, 1);
    if (Npc* npc = NpcScript::getNpc(L)) npc->doMove(args.int32(1));
    return 0;
}

int selfMoveTo(lua_State* L)
{
    const LuaArgs args(L, 3);
    if (Npc* npc = NpcScript::getNpc(L)) npc->doMoveTo(Position(args.int32(1), args.int32(2), args.int32(3)));
    return 0;
}

int selfGetPosition(lua_State* L)
{
    const Npc* npc = NpcScript::getNpc(L);
    // Returns no values at all here, unlike creatureGetPosition, which pushes three nils. A script
    // that assigns the results to variables sees nil either way.
    if (!npc) return 0;
    pushPosition(L, npc->pos);
    return 3;
}

int selfAttackCreature(lua_State* L)
{
    const LuaArgs args(L, 1);
    if (Npc* npc = NpcScript::getNpc(L)) npc->doAttack(creatureId(args, 1));
    return 0;
}

int creatureGetName(lua_State* L)
{
    const LuaArgs args(L, 1);
    Game* game = gameOf(L);
    const Creature* creature = game ? game->findCreature(creatureId(args, 1)) : nullptr;
    if (creature) {
        const std::string name = creature->getName();
        // Pushed with its length, so the text does not depend on a terminating zero.
        lua_pushlstring(L, name.data(), name.size());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int creatureGetName2(lua_State* L)
{
    const LuaArgs args(L, 1);
    Game* game = gameOf(L);
    const Creature* creature = game ? game->getCreatureByName(args.string(1)) : nullptr;
    // A creature whose access reaches the protected level answers 0, just like a name that is not
    // found, so a script cannot tell the two apart.
    const bool ordinary = creature && creature->access < serverConfig.settings.accessprotect;
    lua_pushnumber(L, ordinary ? creature->getID() : 0);
    return 1;
}

int creatureGetPosition(lua_State* L)
{
    const LuaArgs args(L, 1);
    Game* game = gameOf(L);
    const Creature* creature = game ? game->findCreature(creatureId(args, 1)) : nullptr;
    if (creature) {
        pushPosition(L, creature->pos);
    } else {
        // One nil for each coordinate keeps the number of results at 3, matching the return below.
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
    }
    return 3;
}

// The player buys count items of the type for the cost.
int buy(lua_State* L)
{
    const LuaArgs args(L, 4);
    Npc* npc = NpcScript::getNpc(L);
    Player* player = playerById(L, args, 1);
    if (!npc || !player) return 0;
    // A negative cost becomes a very large one: -1 turns into 4294967295, which the player would
    // have to own.
    const uint32_t cost = uint32_t(args.int32(4));
    if (!player->hasMoney(cost)) {
        npc->doSay(NOT_ENOUGH_MONEY);
        return 0;
    }
    // The item and the change of the payment must both be sure to reach the player.
    if (!player->canTakeNewItems(1 + MAX_CHANGE_KINDS)) {
        npc->doSay(NO_ROOM);
        return 0;
    }
    // The payment can still fail after the check above, so its answer decides. The item is given
    // after it, and a failed payment leaves the player without the item.
    if (!player->payMoney(cost)) {
        npc->doSay(NOT_ENOUGH_MONEY);
        return 0;
    }
    player->giveItem(uint16_t(args.int32(2)), uint16_t(args.int32(3)));
    npc->doSay("Here you are.");
    return 0;
}

// The player sells count items of the type for the price.
int sell(lua_State* L)
{
    const LuaArgs args(L, 4);
    Npc* npc = NpcScript::getNpc(L);
    Player* player = playerById(L, args, 1);
    if (!npc || !player) return 0;
    const uint16_t type = uint16_t(args.int32(2));
    const int32_t count = args.int32(3);
    // The cast is the same as for the cost in buy, so a negative price turns into a huge amount
    // that canPayBack is asked about.
    const uint32_t price = uint32_t(args.int32(4));
    if (!player->hasItems(type, count)) {
        npc->doSay(NOT_CARRIED);
        return 0;
    }
    // Asked before the items go: a price that cannot be paid in full must not take them.
    if (!player->canPayBack(price)) {
        npc->doSay(CANNOT_PAY);
        return 0;
    }
    // Taking the items comes before paying, and its answer is checked again: the price is paid
    // only when the items have really been removed.
    if (!player->removeItemsOfType(type, count)) {
        npc->doSay(NOT_CARRIED);
        return 0;
    }
    player->payBack(price);
    npc->doSay("Thanks for this item!");
    return 0;
}

int pay(lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = playerById(L, args, 1);
    const uint32_t cost = uint32_t(args.int32(2));
    // The order of the && terms matters: a missing player stops the chain first, and payMoney runs
    // only once hasMoney has agreed. The script gets true only when the payment went through, and
    // this native makes the NPC say nothing.
    lua_pushboolean(L, player && player->hasMoney(cost) && player->payMoney(cost));
    return 1;
}

int getPlayerStorageValue(lua_State* L)
{
    const LuaArgs args(L, 2);
    const Player* player = playerById(L, args, 1);
    int32_t value = -1;
    // Set back to -1 on failure, since the look-up takes the variable by reference. A stored value
    // of -1 looks the same to the script as no value.
    if (!player || !player->getStorageValue(uint32_t(args.number(2)), value)) value = -1;
    lua_pushnumber(L, value);
    return 1;
}

int setPlayerStorageValue(lua_State* L)
{
    const LuaArgs args(L, 3);
    // The key is read as 64 bits and cut to 32 unsigned ones, as in getPlayerStorageValue, so both
    // reach the same entry. The value stays signed and is clamped to 32 bits.
    if (Player* player = playerById(L, args, 1)) player->addStorageValue(uint32_t(args.number(2)), args.int32(3));
    return 0;
}

int doPlayerRemoveItem(lua_State* L)
{
    const LuaArgs args(L, 2);
    Player* player = playerById(L, args, 1);
    // Removes exactly one item and answers 0 for success, -1 for failure. Both numbers are true in
    // a Lua condition, so a script has to compare the result.
    lua_pushnumber(L, player && player->removeItemsOfType(uint16_t(args.int32(2)), 1) ? 0 : -1);
    return 1;
}

int getPlayerLevel(lua_State* L)
{
    const LuaArgs args(L, 1);
    // Looks the player up by name, while getPlayerVocation below takes an id. A name given there
    // would normally read as the number 0.
    const Player* player = playerByName(L, args.string(1));
    lua_pushnumber(L, player ? player->getLevel() : -1);
    return 1;
}

int getPlayerVocation(lua_State* L)
{
    const LuaArgs args(L, 1);
    const Player* player = playerById(L, args, 1);
    lua_pushnumber(L, player ? player->getVocation() : -1);
    return 1;
}

int setPlayerMasterPos(lua_State* L)
{
    const LuaArgs args(L, 4);
    Player* player = playerById(L, args, 1);
    if (!player) return 0;
    const Position pos(args.int32(2), args.int32(3), args.int32(4));
    // gameOf cannot be null here, because the player above was found through the same game. A
    // position without a tile is reported on the console and the old master position stays.
    if (gameOf(L)->tileAt(pos)) {
        player->masterPos = pos;
    } else {
        consoleOut.line("NpcScript: luaSetPlayerMasterPos: given position is invalid!");
    }
    return 0;
}

int foundNewGuild(lua_State* L)
{
    const LuaArgs args(L, 1);
    Game* game = gameOf(L);
    // Three answers are kept apart: -1 when there is no NPC or the argument is not a text, 0 when
    // the registry did not create the guild, 1 when it did. A number argument passes as a text.
    if (!game || !args.isString(1)) {
        lua_pushnumber(L, -1);
        return 1;
    }
    lua_pushnumber(L, game->guilds.CreateGuild(args.string(1)) ? 1 : 0);
    return 1;
}

int getPlayerGuildStatus(lua_State* L)
{
    const LuaArgs args(L, 1);
    Game* game = gameOf(L);
    // A state without an NPC answers 0, so the script gets a number in every case.
    lua_pushnumber(L, game ? uint32_t(game->guilds.GetGuildStatusOf(args.string(1))) : 0);
    return 1;
}

int setPlayerGuildStatus(lua_State* L)
{
    const LuaArgs args(L, 2);
    Game* game = gameOf(L);
    if (!game) return 0;
    const std::string name = args.string(1);
    // The registry is changed by name, so no player object is needed for it. The refresh follows
    // only when the registry reports a change, and setPlayerGuild, clearPlayerGuild and
    // setPlayerGuildNick use the same pattern.
    refreshGuild(L, name, game->guilds.SetGuildStatus(name, args.int32(2)));
    return 0;
}

int getPlayerGuildName(lua_State* L)
{
    const LuaArgs args(L, 1);
    Game* game = gameOf(L);
    // The result is a text even when there is no NPC, so a script can compare or join it without a
    // check for nil.
    const std::string guild = game ? game->guilds.GetGuildNameOf(args.string(1)) : "";
    lua_pushlstring(L, guild.data(), guild.size());
    return 1;
}

int setPlayerGuild(lua_State* L)
{
    const LuaArgs args(L, 4);
    Game* game = gameOf(L);
    if (!game) return 0;
    const std::string name = args.string(1);
    refreshGuild(L, name, game->guilds.SetGuildInfo(name, args.int32(2), args.string(3), args.string(4)));
    return 0;
}

int clearPlayerGuild(lua_State* L)
{
    const LuaArgs args(L, 1);
    Game* game = gameOf(L);
    if (!game) return 0;
    const std::string name = args.string(1);
    refreshGuild(L, name, game->guilds.ClearGuildInfo(name));
    return 0;
}

int setPlayerGuildNick(lua_State* L)
{
    const LuaArgs args(L, 2);
    Game* game = gameOf(L);
    if (!game) return 0;
    const std::string name = args.string(1);
    refreshGuild(L, name, game->guilds.SetGuildTitle(name, args.string(2)));
    return 0;
}

int isPremium(lua_State* L)
{
    const LuaArgs args(L, 1);
    const Player* player = playerById(L, args, 1);
    // An unknown player reads as false, which a script cannot tell from a player without premium.
    // isPromoted answers in the same way.
    lua_pushboolean(L, player && player->isPremium());
    return 1;
}

int isPromoted(lua_State* L)
{
    const LuaArgs args(L, 1);
    const Player* player = playerById(L, args, 1);
    lua_pushboolean(L, player && player->isPromotionActive());
    return 1;
}

int setPlayerVocation(lua_State* L)
{
    const LuaArgs args(L, 2);
    if (Player* player = playerById(L, args, 1)) player->setVocation(args.int32(2));
    return 0;
}

int learnSpell(lua_State* L)
{
    const LuaArgs args(L, 3);
    Npc* npc = NpcScript::getNpc(L);
    Player* player = playerById(L, args, 1);
    if (!npc || !player) return 0;
    const std::string words = args.string(2);
    const uint32_t cost = uint32_t(args.int32(3));
    // Asked before any money moves, so a player does not pay again for a spell already known.
    if (player->knowsSpell(words)) {
        npc->doSay("You already know this spell.");
        return 0;
    }
    // Short-circuiting keeps payMoney from running when the money is not there. Learning comes
    // after this test, so a failed payment teaches nothing.
    if (!player->hasMoney(cost) || !player->payMoney(cost)) {
        npc->doSay(NOT_ENOUGH_MONEY);
        return 0;
    }
    player->learnSpell(words);
    player->sendMagicEffect(player->pos, MAGIC_EFFECT_SPELL_LEARNED);
    npc->doSay("To use it say: " + words + ".");
    return 0;
}

// Pairs the global name a script calls with the function behind it. A new native needs an entry in
// the table below, or scripts cannot reach it.
struct NativeFunction {
    const char* name;
    lua_CFunction function;
};

// In the order they are registered: selfGetPosition comes twice, and setPlayerGuildTitle is a
// second name of setPlayerGuildNick.
const NativeFunction NATIVES[] = {
    {"selfSay", selfSay},
    {"selfMove", selfMove},
    {"selfMoveTo", selfMoveTo},
    {"selfGetPosition", selfGetPosition},
    {"selfAttackCreature", selfAttackCreature},
    {"creatureGetName", creatureGetName},
    {"creatureGetName2", creatureGetName2},
    {"creatureGetPosition", creatureGetPosition},
    {"selfGetPosition", selfGetPosition},
    {"buy", buy},
    {"sell", sell},
    {"pay", pay},
    {"getPlayerStorageValue", getPlayerStorageValue},
    {"setPlayerStorageValue", setPlayerStorageValue},
    {"doPlayerRemoveItem", doPlayerRemoveItem},
    {"getPlayerLevel", getPlayerLevel},
    {"getPlayerVocation", getPlayerVocation},
    {"setPlayerMasterPos", setPlayerMasterPos},
    {"foundNewGuild", foundNewGuild},
    {"getPlayerGuildStatus", getPlayerGuildStatus},
    {"setPlayerGuildStatus", setPlayerGuildStatus},
    {"getPlayerGuildName", getPlayerGuildName},
    {"setPlayerGuild", setPlayerGuild},
    {"clearPlayerGuild", clearPlayerGuild},
    {"setPlayerGuildNick", setPlayerGuildNick},
    {"setPlayerGuildTitle", setPlayerGuildNick},
    {"isPremium", isPremium},
    {"isPromoted", isPromoted},
    {"setPlayerVocation", setPlayerVocation},
    {"learnSpell", learnSpell},
};

}  // namespace

void NpcScript::registerFunctions()
{
    // For scripts that read it; no native trusts it.
    lua_pushnumber(luaState, double(reinterpret_cast<uintptr_t>(npc)));
    // An ordinary global that a script can overwrite, which is why the natives ask
    // NpcScript::getNpc for their NPC.
    lua_setglobal(luaState, "addressOfNpc");
    // lua_register sets a global, so the second selfGetPosition entry merely assigns the same
    // function again. The state must exist by now, and a script can call these natives only after
    // this loop has run.
    for (const NativeFunction& native : NATIVES) lua_register(luaState, native.name, native.function);
}
