/*
 * Pins down the values that describe squares on the map and the steps between them. A stack
 * position is a square with an index and converts to and from a plain position, while a direction
 * turns one position into its neighbour. The tables include values just outside the valid
 * directions, because those must give an empty name and no movement.
 */
#include "foundation/Position.h"

#include <sstream>

#include <gtest/gtest.h>

TEST(Position, DefaultsToTheSurfaceStartSquare)
{
    const Position p;
    EXPECT_EQ(p, Position(31, 31, 7));
    const StackPosition s;
    EXPECT_EQ(Position(s), Position(31, 31, 7));
    EXPECT_EQ(s.stackIndex, 0);
    EXPECT_EQ(StackPosition(Position(1, 2, 3)).stackIndex, 0);
}

TEST(Position, OrdersByFloorThenRowThenColumn)
{
    struct Case {
        Position a, b;
    };
    const Case lessCases[] = {
        {{9, 1, 7}, {1, 9, 7}},    // y decides before x
        {{9, 9, 6}, {1, 1, 7}},    // z decides first
        {{-1, 5, 7}, {1, 5, 7}},   // signed comparison
        {{5, -3, 7}, {5, 2, 7}},
        {{5, 5, 7}, {6, 5, 7}},
    };
    // Each pair is compared both ways, so an order that calls both squares smaller fails too.
    for (const Case& c : lessCases) {
        EXPECT_TRUE(c.a < c.b) << c.a << " < " << c.b;
        EXPECT_FALSE(c.b < c.a) << c.b << " !< " << c.a;
    }
    // A square is not less than itself. Sorted containers and std::sort need such a strict order.
    EXPECT_FALSE(Position(1, 2, 3) < Position(1, 2, 3));
}

TEST(Position, TextFormIsZeroFilledAndLeavesTheFillCharacter)
{
    std::ostringstream out;
    out << Position(100, 200, 7);
    EXPECT_EQ(out.str(), "( 00100 / 00200 / 007 )");
    // The fill character outlasts the write, unlike a width, which is used up by one output.
    // Emptying the text with str("") keeps the stream's format, so the 5 below comes out as "005".
    EXPECT_EQ(out.fill(), '0');
    out.str("");
    out.width(3);
    out << 5;
    EXPECT_EQ(out.str(), "005");

    // A stream left-adjusted before (as start-up leaves the console) still gets the digits
    // zero-filled on the left, and stays left-adjusted.
    std::ostringstream left;
    left << std::left << Position(100, 200, 7);
    EXPECT_EQ(left.str(), "( 00100 / 00200 / 007 )");
    EXPECT_EQ(left.flags() & std::ios_base::adjustfield, std::ios_base::left);
}

TEST(Position, StackPositionInequalityIsFalseOnlyForSameSquareOtherIndex)
{
    const Position square(5, 5, 7);
    EXPECT_FALSE(StackPosition(square, 2) != StackPosition(square, 3));
    EXPECT_TRUE(StackPosition(square, 2) != StackPosition(square, 2));
    EXPECT_TRUE(StackPosition(square, 2) != StackPosition(Position(6, 5, 7), 2));
    EXPECT_TRUE(StackPosition(square, 2) != StackPosition(Position(6, 5, 7), 3));
}

TEST(Direction, WritesItsNameAndNothingForOtherValues)
{
    const std::pair<int, const char*> cases[] = {
        {0, "North"},      {1, "East"},       {2, "South"},      {3, "West"},     {4, "South-West"},
        {5, "South-East"}, {6, "North-West"}, {7, "North-East"}, {8, ""},         {-1, ""},
    };
    for (const auto& [value, text] : cases) {
        std::ostringstream out;
        out << Direction(value);
        EXPECT_EQ(out.str(), text) << value;
    }
}

TEST(Direction, StepsToTheNeighbouringSquareOnTheSameFloor)
{
    const Position from(100, 200, 8);
    struct Case {
        // A plain number, so that the table can also hold 8 and -1, which lie outside the
        // directions 0 to 7.
        int32_t direction;
        Position to;
        bool diagonal;
    };
    // y grows to the south, so North goes from 200 to 199. Only 4 to 7 are diagonal and change
    // both coordinates: 4, South-West, leads to (99, 201). Other values stay on the square.
    const Case cases[] = {
        {0, {100, 199, 8}, false}, {1, {101, 200, 8}, false}, {2, {100, 201, 8}, false},
        {3, {99, 200, 8}, false},  {4, {99, 201, 8}, true},   {5, {101, 201, 8}, true},
        {6, {99, 199, 8}, true},   {7, {101, 199, 8}, true},  {8, {100, 200, 8}, false},
        {-1, {100, 200, 8}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextPosition(from, Direction(c.direction)), c.to) << c.direction;
        EXPECT_EQ(isDiagonal(Direction(c.direction)), c.diagonal) << c.direction;
    }
}
