// Map coordinates, stack places and directions: the small value types every layer passes around.
#pragma once

#include <cstdint>
#include <ostream>

constexpr int32_t SURFACE_FLOOR = 7;  // floors above it are 6 to 0
constexpr int32_t MAX_FLOOR = 15;     // the deepest

struct Position {
    int32_t x = 31;
    int32_t y = 31;
    int32_t z = 7;  // floor 0..15, 7 is the surface, larger is deeper

    Position() = default;
    Position(int32_t px, int32_t py, int32_t pz) : x(px), y(py), z(pz) {}

    bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Position& o) const { return !(*this == o); }
    // Floor first, then row, then column: the key order of every map keyed by position.
    bool operator<(const Position& o) const
    {
        if (z != o.z) return z < o.z;
        if (y != o.y) return y < o.y;
        return x < o.x;
    }
};

// "( 00100 / 00200 / 007 )"; leaves '0' as the stream's fill character, as callers expect.
std::ostream& operator<<(std::ostream& os, const Position& pos);

struct StackPosition : public Position {
    int32_t stackIndex = 0;  // 0 ground, then splash, top items, creatures, down items

    StackPosition() = default;
    StackPosition(const Position& pos) : Position(pos) {}
    StackPosition(const Position& pos, int32_t index) : Position(pos), stackIndex(index) {}

    // Not a negated equality: false only for the same square with a different stack index.
    // The item-use path relies on exactly this answer.
    bool operator!=(const StackPosition& o) const
    {
        if (x == o.x && y == o.y && z == o.z && stackIndex != o.stackIndex) return false;
        return true;
    }
};

enum Direction : int32_t {
    NORTH = 0,
    EAST = 1,
    SOUTH = 2,
    WEST = 3,
    SOUTHWEST = 4,
    SOUTHEAST = 5,
    NORTHWEST = 6,
    NORTHEAST = 7,
};

// "North", "South-West", ...; an unknown value writes nothing.
std::ostream& operator<<(std::ostream& os, Direction dir);
// The square one step away in the direction, on the same floor; the square itself for an
// unknown direction.
Position nextPosition(const Position& pos, Direction dir);
inline bool isDiagonal(Direction dir)
{
    return dir >= SOUTHWEST && dir <= NORTHEAST;
}
