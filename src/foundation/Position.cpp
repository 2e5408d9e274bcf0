// Text forms of positions and directions, used by console messages.
#include "foundation/Position.h"

#include <iomanip>

std::ostream& operator<<(std::ostream& os, const Position& pos)
{
    os.fill('0');
    os << "( " << std::setw(5) << pos.x << " / " << std::setw(5) << pos.y << " / " << std::setw(3) << pos.z
       << " )";
    return os;
}

std::ostream& operator<<(std::ostream& os, Direction dir)
{
    static const char* const names[] = {"North",      "East",       "South",      "West",
                                        "South-West", "South-East", "North-West", "North-East"};
    if (dir >= NORTH && dir <= NORTHEAST) os << names[dir];
    return os;
}
