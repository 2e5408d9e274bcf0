// Text forms of positions and directions, used by console messages.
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
