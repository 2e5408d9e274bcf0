// The node pool of the path searches.
#include "world/AStarNodes.h"

#include <functional>

#include "foundation/Console.h"

// Hands out path-search nodes in array order and tracks by one bit each which are still open, so
// closing a node only clears its bit and leaves it visible to hasNodeAt.
AStarNode* AStarNodes::allocateNode()
{
    if (count >= MAX_PATH_NODES) return nullptr;
    openSet.set(size_t(count));
    return &nodes[count++];
}

AStarNode* AStarNodes::pickLowestOpen()
{
    AStarNode* best = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (openSet.test(size_t(i)) && nodes[i].h < PATH_FAR_AWAY && (!best || nodes[i].h < best->h)) best = &nodes[i];
    }
    return best;
}

void AStarNodes::markClosed(const AStarNode* node)
{
    // std::less orders even pointers from outside the array, where the built-in comparison
    // promises no result.
    const std::less<const AStarNode*> before;
    if (before(node, nodes) || !before(node, nodes + MAX_PATH_NODES)) {
        // The system's own text, spelling and all.
        consoleOut.line("AStarNodes. trying to close node out of range");
        return;
    }
    openSet.reset(size_t(node - nodes));
}

bool AStarNodes::hasNodeAt(int32_t x, int32_t y) const
{
    for (int32_t i = 0; i < count; ++i) {
        if (nodes[i].x == x && nodes[i].y == y) return true;
    }
    return false;
}
