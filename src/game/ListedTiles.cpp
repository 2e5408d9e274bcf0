// Walking and counting the "tile" and "tiles" children of a house or an arena element.
#include "game/ListedTiles.h"

#include <algorithm>
#include <limits>

#include "foundation/XmlFile.h"

namespace {

struct TileBox {
    Position low;   // the smaller bound of each pair
    Position high;
};

std::optional<TileBox> readTileBox(const xmlNode* node)
{
    const std::optional<Position> from = readXmlPosition(node, "fromx", "fromy", "fromz");
    const std::optional<Position> to = readXmlPosition(node, "tox", "toy", "toz");
    if (!from || !to) return std::nullopt;
    return TileBox{Position(std::min(from->x, to->x), std::min(from->y, to->y), std::min(from->z, to->z)),
                   Position(std::max(from->x, to->x), std::max(from->y, to->y), std::max(from->z, to->z))};
}

constexpr int64_t MOST_TILES = std::numeric_limits<int64_t>::max();

// The sum or product of two counts, at most MOST_TILES: a box as large as the coordinates allow
// names more tiles than a 64-bit count holds.
int64_t addCounts(int64_t a, int64_t b)
{
    int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? MOST_TILES : sum;
}

int64_t multiplyCounts(int64_t a, int64_t b)
{
    int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? MOST_TILES : product;
}

}  // namespace

bool forEachListedTile(const xmlNode* parent, const std::function<bool(const Position&)>& visit)
{
    for (const xmlNode* node = parent->children; node; node = node->next) {
        if (isXmlElement(node, "tile")) {
            const std::optional<Position> pos = readXmlPosition(node);
            if (!pos || !visit(*pos)) return false;
        } else if (isXmlElement(node, "tiles")) {
            const std::optional<TileBox> box = readTileBox(node);
            if (!box) return false;
            // Wide counters, so a bound at the top of the range still ends its loop.
            for (int64_t x = box->low.x; x <= box->high.x; ++x)
                for (int64_t y = box->low.y; y <= box->high.y; ++y)
                    for (int64_t z = box->low.z; z <= box->high.z; ++z)
                        if (!visit(Position(int32_t(x), int32_t(y), int32_t(z)))) return false;
        }
    }
    return true;
}

std::optional<int64_t> countListedTiles(const xmlNode* parent)
{
    int64_t count = 0;
    for (const xmlNode* node = parent->children; node; node = node->next) {
        if (isXmlElement(node, "tile")) {
            if (!readXmlPosition(node)) return std::nullopt;
            count = addCounts(count, 1);
        } else if (isXmlElement(node, "tiles")) {
            const std::optional<TileBox> box = readTileBox(node);
            if (!box) return std::nullopt;
            const int64_t x = int64_t(box->high.x) - box->low.x + 1;
            const int64_t y = int64_t(box->high.y) - box->low.y + 1;
            const int64_t z = int64_t(box->high.z) - box->low.z + 1;
            count = addCounts(count, multiplyCounts(x, multiplyCounts(y, z)));
        }
    }
    return count;
}
