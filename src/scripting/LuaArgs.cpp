// Reading a native function's arguments with their count checked.
#include "scripting/LuaArgs.h"

#include <cmath>
#include <limits>

extern "C" {
#include <lua.h>
}

#include "foundation/LuaScript.h"

int64_t luaNumberToInt64(double value)
{
    // Tested first, because each comparison with NaN is false and the cast at the end would then
    // be undefined.
    if (std::isnan(value)) return 0;
    // The literal rounds to 2^63 as a double, one above the largest int64_t, so >= is needed: 2^63
    // itself must not reach the cast.
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

LuaArgs::LuaArgs(lua_State* state) : L(state), given(lua_gettop(state)), skipped(0) {}

// With four parameters and five arguments, skipped is 1 and parameter 1 is argument 2. With three
// arguments skipped is -1, so parameter 1 gets index 0 and counts as missing, while parameter 4 is
// argument 3.
LuaArgs::LuaArgs(lua_State* state, int parameterCount)
    : L(state), given(lua_gettop(state)), skipped(given - parameterCount)
{
}

bool LuaArgs::has(int i) const
{
    // The lower bound on the index matters, since Lua reads negative indexes from the top of the
    // stack and would return some other argument.
    return i >= 1 && index(i) >= 1 && index(i) <= given && !lua_isnil(L, index(i));
}

bool LuaArgs::isTable(int i) const
{
    return has(i) && lua_istable(L, index(i));
}

bool LuaArgs::isString(int i) const
{
    return has(i) && lua_isstring(L, index(i));
}

int64_t LuaArgs::number(int i) const
{
    if (!has(i) || !lua_isnumber(L, index(i))) return 0;
    return luaNumberToInt64(lua_tonumber(L, index(i)));
}

int32_t LuaArgs::int32(int i) const
{
    if (!has(i) || !lua_isnumber(L, index(i))) return 0;
    return LuaScript::toInt32(lua_tonumber(L, index(i)));
}

std::string LuaArgs::string(int i) const
{
    if (!isString(i)) return "";
    size_t length = 0;
    const char* text = lua_tolstring(L, index(i), &length);  // a number argument becomes its text
    return std::string(text, length);
}

bool LuaArgs::boolean(int i) const
{
    return has(i) && lua_toboolean(L, index(i)) != 0;
}

int64_t LuaArgs::field(int i, const char* key) const
{
    if (!isTable(i)) return 0;
    lua_getfield(L, index(i), key);
    const int64_t value = lua_isnumber(L, -1) ? luaNumberToInt64(lua_tonumber(L, -1)) : 0;
    // Removes the value lua_getfield pushed, so the stack is again as the native found it.
    lua_pop(L, 1);
    return value;
}

namespace {

// Clamps where a plain cast would wrap: 4294967297 becomes 2147483647, not 1.
int32_t toInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

}  // namespace

Position LuaArgs::position(int i) const
{
    return Position(toInt32(field(i, "x")), toInt32(field(i, "y")), toInt32(field(i, "z")));
}

StackPosition LuaArgs::stackPosition(int i) const
{
    return StackPosition(position(i), toInt32(field(i, "stackpos")));
}
