// The tile lists of the houses and arenas files: a "tile" element names one position by "x", "y"
// and "z", a "tiles" element every position of a box from "fromx", "fromy", "fromz" to "tox",
// "toy", "toz", bounds included, each pair in either order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/Position.h"

struct _xmlNode;

// Visits the positions named by the "tile" and "tiles" children of the element in document order,
// a box x in the outer loop, then y, then z; other children are passed over. Stops at the first
// visit that answers false. False when a visit did or when a child lacks a coordinate.
bool forEachListedTile(const _xmlNode* parent, const std::function<bool(const Position&)>& visit);

// The number of positions those children name, a box counting the product of its sides, at most
// the largest 64-bit number; nothing when a child lacks a coordinate.
std::optional<int64_t> countListedTiles(const _xmlNode* parent);
