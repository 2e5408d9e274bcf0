// The arguments a native function got from a script. The count is checked once: an argument the
// script left out reads as nil, 0 or an empty text, so a native never reads the stack below its
// own arguments and never raises a Lua error over C++ frames. A native may also take its
// parameters from the end of what it was given, as the NPC functions do.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Position.h"

struct lua_State;

class LuaArgs {
public:
    // Parameter i is argument i.
    explicit LuaArgs(lua_State* L);
    // Parameter i of parameterCount is the argument that many places from the end: the last
    // argument is the last parameter, arguments before the first parameter are ignored, and with
    // fewer arguments the first parameters are the ones missing.
    LuaArgs(lua_State* L, int parameterCount);

    int count() const { return given; }  // arguments given
    // Parameter i (from 1) was given and is not nil.
    bool has(int i) const;
    bool isTable(int i) const;
    // A text or a number, both of which Lua reads as a text.
    bool isString(int i) const;
    // A number, or a text holding one, truncated toward zero and kept within 64 bits (NaN 0);
    // anything else 0.
    int64_t number(int i) const;
    // The same, kept within the 32-bit range.
    int32_t int32(int i) const;
    // A text, or a number in Lua's text form; anything else an empty text.
    std::string string(int i) const;
    // Lua's truth: only a missing argument, nil and false are false.
    bool boolean(int i) const;
    // A number field of a table argument, as number() reads it; 0 when the argument is no table.
    int64_t field(int i, const char* key) const;
    // The fields "x", "y" and "z" (and "stackpos") of a table argument, each kept to 32 bits.
    Position position(int i) const;
    StackPosition stackPosition(int i) const;

private:
    int index(int i) const { return i + skipped; }  // the stack index of parameter i

    lua_State* L;
    int given;    // arguments on the stack when the native was entered
    int skipped;  // arguments before the first parameter; below 0 when parameters are missing
};

// A Lua number to a whole number: truncated toward zero, saturated to 64 bits, NaN as 0.
int64_t luaNumberToInt64(double value);
