// What the map loaders share: the spawn file's place, and the console reports of tiles and
// items the map cannot hold.
#include "world/IOMap.h"

#include "foundation/Console.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Map.h"
#include "world/Tile.h"

namespace {

// As a position is shown, "( 00100 / 00200 / 007 )", also for numbers a position cannot hold: a
// negative number is shown as it is.
std::string positionText(int64_t x, int64_t y, int64_t z)
{
    const auto field = [](int64_t value, size_t width) {
        std::string digits = std::to_string(value);
        // Zeros go in front up to the width: 100 at width 5 lacks two and becomes 00100. The sizes
        // are compared before the subtraction because they are unsigned; a longer number such as
        // 100000 stays whole.
        if (value >= 0 && digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return digits;
    };
    return "( " + field(x, 5) + " / " + field(y, 5) + " / " + field(z, 3) + " )";
}

}  // namespace

std::string IOMap::besideMapFile(const std::string& mapFile, const std::string& name)
{
    const size_t slash = mapFile.rfind('/');
    // Taking slash + 1 characters keeps the "/" itself: "data/map.vkm" with "spawns.xml" gives
    // "data/spawns.xml".
    return (slash == std::string::npos ? std::string() : mapFile.substr(0, slash + 1)) + name;
}

void IOMap::reportTileOffTheMap(int64_t x, int64_t y, int64_t z)
{
    // The coordinates take precedence: a tile wrong in both x and z is reported for its x. The
    // floor is blamed whenever x and y fit, so call this only for a tile already found off the
    // map.
    const bool xyOnTheMap = x >= 0 && x <= MAP_MAX_XY && y >= 0 && y <= MAP_MAX_XY;
    consoleOut.line("Warning: the map names a tile at ", positionText(x, y, z), ", ",
                    xyOnTheMap ? "off the floors 0 to " + std::to_string(MAX_FLOOR)
                               : "beyond the coordinates 0 to " + std::to_string(MAP_MAX_XY),
                    "; it is passed over.");
}

void IOMap::reportNumberBeyondItsField(const char* attribute, int64_t value, int64_t low, int64_t high,
                                       const Position& pos, const char* entry)
{
    consoleOut.line("Warning: the map gives \"", attribute, "\" ", value, " at ", pos, ", beyond ", low, " to ", high,
                    "; the ", entry, ".");
}

namespace {

void dropItem(Item* item, const Position& pos, const std::string& refusal)
{
    // The id is read before the release, after which neither this function nor its caller may
    // touch the item.
    consoleOut.line("Warning: item ", item->getId(), " at ", pos, " ", refusal, "; it is left out.");
    item->release();
}

}  // namespace

void IOMap::dropItemRefusedByTile(Item* item, const Tile& tile, const Position& pos)
{
    // The reason is worked out after the refusal, so the tile must not change in between.
    dropItem(item, pos, item->isSplash() && tile.getSplash() ? "finds a splash on its tile" : "finds its tile full");
}

void IOMap::dropItemRefusedByContainer(Item* item, const Container& container, const Position& tilePos)
{
    dropItem(item, tilePos, "does not fit into container " + std::to_string(container.getId()) + " there");
}
