// Text forms of positions and directions, used by console messages, and the step a direction makes.
#include "foundation/Position.h"

#include <iomanip>

std::ostream& operator<<(std::ostream& os, const Position& pos)
{
    // Zero-filled on the left whatever adjustment the stream was left with (the start-up labels
    // are written left-adjusted); the adjustment is given back, the fill is not.
    const std::ios_base::fmtflags adjustment = os.flags() & std::ios_base::adjustfield;
    os.fill('0');
    os << std::right << "( " << std::setw(5) << pos.x << " / " << std::setw(5) << pos.y << " / " << std::setw(3)
       << pos.z << " )";
    os.setf(adjustment, std::ios_base::adjustfield);
    return os;
}

std::ostream& operator<<(std::ostream& os, Direction dir)
{
    static const char* const names[] = {"North",      "East",       "South",      "West",
                                        "South-West", "South-East", "North-West", "North-East"};
    if (dir >= NORTH && dir <= NORTHEAST) os << names[dir];
    return os;
}

Position nextPosition(const Position& pos, Direction dir)
{
    static constexpr int32_t dx[] = {0, 1, 0, -1, -1, 1, -1, 1};
    static constexpr int32_t dy[] = {-1, 0, 1, 0, 1, 1, -1, -1};
    if (dir < NORTH || dir > NORTHEAST) return pos;
    return Position(pos.x + dx[dir], pos.y + dy[dir], pos.z);
}
