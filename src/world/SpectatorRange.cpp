// Spectator ranges: the default extents and the floors a viewer can see.
#include "world/SpectatorRange.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int32_t FLOORS_SEEN_UNDERGROUND = 2;  // above and below the centre's floor

}  // namespace

SpectatorRange::SpectatorRange(const Position& position, bool multiFloor)
{
    setup(position, multiFloor);
}

SpectatorRange::SpectatorRange(const Position& position, int32_t west, int32_t east, int32_t north, int32_t south,
                               bool multiFloor)
{
    // setup fills low and high with the default extents, so it has to run before the given ones
    // replace them; the floors it chose stay.
    setup(position, multiFloor);
    low.x = -west;
    low.y = -north;
    high.x = east;
    high.y = south;
}

SpectatorRange::SpectatorRange(const Position& from, const Position& to)
{
    // The centre is the north-west corner of both ends, so only the east and south extents grow. A
    // move from x 100 to 103 gives low.x -9 and high.x 3 + 9 = 12, covering 91 to 112.
    setup(Position(std::min(from.x, to.x), std::min(from.y, to.y), from.z), true);
    high.x = std::abs(from.x - to.x) + VIEW_RANGE_X;
    high.y = std::abs(from.y - to.y) + VIEW_RANGE_Y;
}

void SpectatorRange::setup(const Position& position, bool multiFloor)
{
    centre = position;
    low = Position(-VIEW_RANGE_X, -VIEW_RANGE_Y, position.z);
    high = Position(VIEW_RANGE_X, VIEW_RANGE_Y, position.z);
    floorStep = 1;
    if (!multiFloor) return;
    // Floors are scanned from the larger number to the smaller, so low.z is here at or above
    // high.z in value. Underground, the clamp keeps the range below the surface floor.
    floorStep = -1;
    if (isUnderground()) {
        low.z = std::min(position.z + FLOORS_SEEN_UNDERGROUND, MAX_FLOOR);
        high.z = std::max(position.z - FLOORS_SEEN_UNDERGROUND, SURFACE_FLOOR + 1);
    } else {
        low.z = SURFACE_FLOOR;
        high.z = 0;
    }
}
