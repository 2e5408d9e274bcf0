// The arguments a native function got from a script. The count is checked once: an argument the
// script left out reads as nil, 0 or an empty text, so a native never reads the stack below its
// own arguments and never raises a Lua error over C++ frames.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Position.h"

struct lua_State;

class LuaArgs {
public:
    explicit LuaArgs(lua_State* L);

    int count() const { return given; }
    // Argument i (from 1) was given and is not nil.
    bool has(int i) const;
    bool isTable(int i) const;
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
    lua_State* L;
    int given;  // arguments on the stack when the native was entered
};

// A Lua number to a whole number: truncated toward zero, saturated to 64 bits, NaN as 0.
int64_t luaNumberToInt64(double value);
