// The node pool of one path search: a fixed array on the stack with an open set of bits, so a
// search allocates nothing. Nodes are never freed during a search; selecting, closing and the
// has-node test are linear scans over the nodes in use.
#pragma once

#include <bitset>
#include <cstdint>

constexpr int32_t MAX_PATH_NODES = 512;
constexpr int32_t PATH_FAR_AWAY = 100000;  // squared distance at which a node is never expanded

struct AStarNode {
    int32_t x, y;
    AStarNode* parent;  // null for the start
    int32_t h;          // squared distance to the target
};

class AStarNodes {
public:
    // Hands out the next node, open, its fields for the caller to fill; null once all are used.
    AStarNode* allocateNode();
    // The open node nearest the target (the earliest among equals), of those nearer than
    // PATH_FAR_AWAY; null when there is none.
    AStarNode* pickLowestOpen();
    void markClosed(const AStarNode* node);
    int32_t closedCount() const { return count - int32_t(openSet.count()); }
    int32_t openCount() const { return int32_t(openSet.count()); }
    bool hasNodeAt(int32_t x, int32_t y) const;

private:
    AStarNode nodes[MAX_PATH_NODES];
    std::bitset<MAX_PATH_NODES> openSet;
    int32_t count = 0;
};
