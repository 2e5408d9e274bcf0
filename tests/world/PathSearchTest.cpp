// Path search: the greedy searches on drawn maps (open field, a wall with a gap, unreachable
// goals, the diagonal rule, creatures and moveable blockers), the node limit and the node pool.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "support/MapFixtures.h"
#include "world/AStarNodes.h"
#include "world/Map.h"

using namespace testitems;

namespace {

constexpr int32_t WALK_LIMIT = 100;  // what monsters and NPCs ask for

class PathSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadTestItemTypes(); }
};

std::string describe(const PositionList& path)
{
    std::string text;
    for (const Position& pos : path) text += "(" + std::to_string(pos.x) + "," + std::to_string(pos.y) + ") ";
    return text.empty() ? "none" : text;
}

enum Search { EIGHT_WAY, FOUR_WAY };

// Each case draws the terrain (legend in MapFixtures.h) and, in a second drawing of the same
// shape, the route: S the walker's square, T the target, digits the squares in between in the
// order walked. A case that is not reached expects an empty path.
struct PathCase {
    const char* name;
    std::vector<std::string> terrain;
    std::vector<std::string> route;
    bool reached;
    Search search = EIGHT_WAY;
    bool creaturesBlock = true;
    bool ignoreMoveable = false;
};

const PathCase PATH_CASES[] = {
    {"open field, a straight line", {"....."}, {"S123T"}, true},
    {"open field, no diagonal step where two straight ones serve", {"....", "....", "...."},
     {"S1..", ".23.", "..4T"}, true},
    {"open field, four-way", {"....", "....", "...."}, {"S1..", ".23.", "..4T"}, true, FOUR_WAY},
    {"wall with a gap", {"..#..", "..#..", "....."}, {"S1#7T", ".2#6.", ".345."}, true},
    {"wall with a gap, four-way", {"..#..", "..#..", "....."}, {"S1#7T", ".2#6.", ".345."}, true, FOUR_WAY},
    {"unreachable goal behind a wall", {"..#..", "..#..", "..#.."}, {"S.#.T", "..#..", "..#.."}, false},
    {"unreachable goal on an island", {"...  .", "...  ."}, {"S..  T", "...  ."}, false},
    {"diagonal north-west between two walls", {".#", "#."}, {"T#", "#S"}, true},
    {"diagonal north-east between two walls", {"#.", ".#"}, {"#T", "S#"}, true},
    {"diagonal south-east between two walls", {".#", "#."}, {"S#", "#T"}, true},
    {"diagonal south-west between two walls", {"#.", ".#"}, {"#S", "T#"}, true},
    {"no diagonal past one open straight step", {"..", "#."}, {"T1", "#S"}, true},
    {"no diagonal past two open straight steps", {"..", ".."}, {"T.", "1S"}, true},
    {"diagonal where a straight square has no tile", {"..", " ."}, {"T.", " S"}, true},
    {"no diagonal at all four-way", {".#", "#."}, {"T#", "#S"}, false, FOUR_WAY},
    {"goal on stairs", {"...^"}, {"S..T"}, false},
    {"goal on a teleport", {"...p"}, {"S..T"}, false},
    {"goal taken by a creature", {"..c"}, {"S.T"}, false},
    {"goal taken by a creature that does not count", {"..c"}, {"S1T"}, true, EIGHT_WAY, false},
    {"around a creature in the way", {".c.", "..."}, {"S.T", "123"}, true},
    {"through a creature that does not count", {".c.", "..."}, {"S1T", "..."}, true, EIGHT_WAY, false},
    {"not through a table", {"..m.."}, {"S.m.T"}, false},
    {"a table pushed aside", {"..m.."}, {"S123T"}, true, EIGHT_WAY, true, true},
    {"around water", {"...", ".w.", "..."}, {"S..", "1w.", "23T"}, true},
};

TEST_F(PathSearchTest, SearchesWalkTheDrawnRoutes)
{
    for (const PathCase& c : PATH_CASES) {
        DrawnMap drawn(c.terrain);
        DrawnMap marks(c.route);  // only to find the marks
        const Position start = marks.at('S');
        const Position target = marks.at('T');
        PositionList expected;
        if (c.reached) {
            expected.push_back(start);
            for (char digit = '1'; digit <= '9'; ++digit) {
                for (const Position& pos : marks.find(digit)) expected.push_back(pos);
            }
            expected.push_back(target);
        }
        TestCreature walker;
        Tile* startTile = drawn.map.getTile(start);
        ASSERT_NE(startTile, nullptr) << c.name;
        startTile->addThing(&walker);  // a walker alone does not block its own searches
        const PositionList path =
            c.search == EIGHT_WAY
                ? drawn.map.findPath(&walker, start, target, c.creaturesBlock, c.ignoreMoveable, WALK_LIMIT)
                : drawn.map.findOrthogonalPath(&walker, start, target, c.creaturesBlock, c.ignoreMoveable, WALK_LIMIT);
        EXPECT_EQ(path, expected) << c.name << ": got " << describe(path);
        startTile->removeThing(&walker);
    }
}

TEST_F(PathSearchTest, StartOnTheTargetGivesNoPath)
{
    DrawnMap drawn({"..."});
    TestCreature walker;
    const Position here(101, 100, 7);
    EXPECT_TRUE(drawn.map.findPath(&walker, here, here, true, false, WALK_LIMIT).empty());
    EXPECT_TRUE(drawn.map.findOrthogonalPath(&walker, here, here, true, false, WALK_LIMIT).empty());
}

TEST_F(PathSearchTest, NextSquareGivesStartAndTarget)
{
    DrawnMap drawn({".."}, Position(100, 100, 9));
    TestCreature walker;
    const PositionList path = drawn.map.findPath(&walker, Position(100, 100, 9), Position(101, 100, 9), true, false, 1);
    EXPECT_EQ(path, (PositionList{Position(100, 100, 9), Position(101, 100, 9)}));
}

TEST_F(PathSearchTest, SearchStaysOnTheStartsFloor)
{
    DrawnMap drawn({"...."});
    drawn.draw({"...."}, 8);
    TestCreature walker;
    const PositionList path =
        drawn.map.findPath(&walker, Position(100, 100, 7), Position(103, 100, 8), true, false, WALK_LIMIT);
    EXPECT_EQ(path.size(), 4u);
    for (const Position& pos : path) EXPECT_EQ(pos.z, 7);
    EXPECT_EQ(path.back(), Position(103, 100, 7));
}

TEST_F(PathSearchTest, NodeLimitBoundsTheExpandedSquares)
{
    // Reaching the far end of a corridor of eleven squares expands the start and the nine
    // squares in between.
    DrawnMap drawn({"..........."});
    TestCreature walker;
    const Position start(100, 100, 7);
    const Position target(110, 100, 7);
    EXPECT_EQ(drawn.map.findPath(&walker, start, target, true, false, 10).size(), 11u);
    EXPECT_TRUE(drawn.map.findPath(&walker, start, target, true, false, 9).empty());
    EXPECT_EQ(drawn.map.findOrthogonalPath(&walker, start, target, true, false, 10).size(), 11u);
    EXPECT_TRUE(drawn.map.findOrthogonalPath(&walker, start, target, true, false, 9).empty());
    EXPECT_TRUE(drawn.map.findPath(&walker, start, target, true, false, 0).empty());
}

TEST_F(PathSearchTest, ExhaustedPoolEndsTheSearchWithoutAPath)
{
    // A field west of a wall whose only gap is in the last row, and the target just east of the
    // wall in the first row: the search fills the field nearest the target first and reaches the
    // gap last. A field of 10 x 40 squares fits into the 512 nodes and the target is reached; one
    // of 40 x 40 does not, and the search ends without a path however high its limit.
    struct Case {
        int32_t width;
        bool reached;
    };
    for (const Case& c : {Case{10, true}, Case{40, false}}) {
        std::vector<std::string> rows(40, std::string(size_t(c.width), '.') + "#.");
        rows.back()[size_t(c.width)] = '.';
        DrawnMap drawn(rows);
        TestCreature walker;
        const Position start(100, 100, 7);
        const Position target(100 + c.width + 1, 100, 7);
        const PositionList path = drawn.map.findPath(&walker, start, target, true, false, 100000);
        EXPECT_EQ(!path.empty(), c.reached) << "width " << c.width;
        if (!path.empty()) {
            EXPECT_EQ(path.back(), target);
            EXPECT_NE(std::find(path.begin(), path.end(), Position(100 + c.width, 139, 7)), path.end())
                << "through the gap";
        }
    }
}

TEST_F(PathSearchTest, FarTargetsAreNeverExpandedTowards)
{
    // 317 squares away the start's neighbours are too far to be expanded; 316 away they are not.
    std::vector<std::string> row(1, std::string(320, '.'));
    DrawnMap drawn(row);
    TestCreature walker;
    const Position start(100, 100, 7);
    EXPECT_TRUE(drawn.map.findPath(&walker, start, Position(418, 100, 7), true, false, 1000).empty());
    EXPECT_EQ(drawn.map.findPath(&walker, start, Position(417, 100, 7), true, false, 1000).size(), 318u);
}

TEST(AStarNodes, PoolHandsOutFiveHundredTwelveNodesAndPicksTheNearestOpenOne)
{
    AStarNodes pool;
    EXPECT_EQ(pool.pickLowestOpen(), nullptr);
    const int32_t h[] = {40, 7, 99999, 7, 100000};
    AStarNode* nodes[5];
    for (int32_t i = 0; i < 5; ++i) {
        nodes[i] = pool.allocateNode();
        *nodes[i] = AStarNode{i, 0, nullptr, h[i]};
    }
    EXPECT_EQ(pool.openCount(), 5);
    EXPECT_EQ(pool.pickLowestOpen(), nodes[1]);  // the earlier of two equals
    pool.markClosed(nodes[1]);
    EXPECT_EQ(pool.pickLowestOpen(), nodes[3]);
    pool.markClosed(nodes[3]);
    pool.markClosed(nodes[0]);
    EXPECT_EQ(pool.pickLowestOpen(), nodes[2]);
    pool.markClosed(nodes[2]);
    EXPECT_EQ(pool.pickLowestOpen(), nullptr);  // 100000 is never expanded
    EXPECT_EQ(pool.closedCount(), 4);
    EXPECT_EQ(pool.openCount(), 1);
    EXPECT_TRUE(pool.hasNodeAt(3, 0));
    EXPECT_TRUE(pool.hasNodeAt(1, 0));  // closed ones count too
    EXPECT_FALSE(pool.hasNodeAt(5, 0));

    for (int32_t i = 5; i < MAX_PATH_NODES; ++i) {
        AStarNode* node = pool.allocateNode();
        ASSERT_NE(node, nullptr);
        *node = AStarNode{i, 0, nullptr, 1};
    }
    EXPECT_EQ(pool.allocateNode(), nullptr);
    EXPECT_EQ(pool.openCount(), MAX_PATH_NODES - 4);

    testing::internal::CaptureStdout();
    AStarNode stranger{};
    pool.markClosed(&stranger);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AStarNodes. trying to close node out of range\n");
    EXPECT_EQ(pool.closedCount(), 4);
}

}  // namespace
