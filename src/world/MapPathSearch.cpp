// Walking paths on one floor: a greedy best-first search that always expands the known square
// nearest the target, with no cost for the way already walked, so a path is short but not
// necessarily the shortest. Monsters use the eight-way form, NPCs the four-way one.
#include <algorithm>
#include <limits>
#include <span>

#include "world/AStarNodes.h"
#include "world/Map.h"

namespace {

struct Offset {
    int32_t dx, dy;
};

// The order in which neighbours are tried: x outer, y inner, both ascending.
constexpr Offset ALL_OFFSETS[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
constexpr Offset STRAIGHT_OFFSETS[] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};  // west, north, south, east

// Saturated: squares far across the map are never expanded anyway.
int32_t squaredDistance(int32_t x, int32_t y, const Position& target)
{
    const int64_t dx = int64_t(x) - target.x;
    const int64_t dy = int64_t(y) - target.y;
    return int32_t(std::min<int64_t>(dx * dx + dy * dy, std::numeric_limits<int32_t>::max()));
}

}  // namespace

PositionList Map::findPath(const Creature* walker, const Position& start, const Position& target, bool creaturesBlock,
                           bool ignoreMoveableBlockers, int32_t limit) const
{
    return searchPath(walker, start, target, creaturesBlock, ignoreMoveableBlockers, limit, true);
}

PositionList Map::findOrthogonalPath(const Creature* walker, const Position& start, const Position& target,
                                     bool creaturesBlock, bool ignoreMoveableBlockers, int32_t limit) const
{
    return searchPath(walker, start, target, creaturesBlock, ignoreMoveableBlockers, limit, false);
}

PositionList Map::searchPath(const Creature* walker, const Position& start, const Position& target,
                             bool creaturesBlock, bool ignoreMoveableBlockers, int32_t limit, bool diagonal) const
{
    const int32_t z = start.z;
    const auto walkable = [&](int32_t x, int32_t y) {
        return isWalkable(getTile(x, y, z), walker, creaturesBlock, ignoreMoveableBlockers);
    };

    AStarNodes pool;
    AStarNode* first = pool.allocateNode();
    *first = AStarNode{start.x, start.y, nullptr, 0};
    const AStarNode* reached = nullptr;
    while (!reached && pool.closedCount() < limit) {
        AStarNode* current = pool.pickLowestOpen();
        if (!current) return {};
        pool.markClosed(current);
        const std::span<const Offset> offsets = diagonal ? std::span<const Offset>(ALL_OFFSETS) : STRAIGHT_OFFSETS;
        for (const Offset& offset : offsets) {
            const int32_t x = current->x + offset.dx;
            const int32_t y = current->y + offset.dy;
            if (offset.dx != 0 && offset.dy != 0) {
                // A diagonal step only where both straight steps beside it are closed (or one
                // of those squares has no tile at all).
                const Tile* beside1 = getTile(x, current->y, z);
                const Tile* beside2 = getTile(current->x, y, z);
                if (beside1 && beside2 && (walkable(x, current->y) || walkable(current->x, y))) continue;
            }
            if (!walkable(x, y) || pool.hasNodeAt(x, y)) continue;
            AStarNode* node = pool.allocateNode();
            if (!node) continue;
            *node = AStarNode{x, y, current, squaredDistance(x, y, target)};
            if (x == target.x && y == target.y) reached = node;
        }
    }
    PositionList path;
    for (const AStarNode* node = reached; node; node = node->parent) path.push_front(Position(node->x, node->y, z));
    return path;
}
