// What the map loaders share: the spawn file's place, and the console reports of tiles and
// items the map cannot hold.
#include "world/IOMap.h"

#include "foundation/Console.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

std::string IOMap::besideMapFile(const std::string& mapFile, const std::string& name)
{
    const size_t slash = mapFile.rfind('/');
    return (slash == std::string::npos ? std::string() : mapFile.substr(0, slash + 1)) + name;
}

void IOMap::reportTileOffTheMap(const Position& pos)
{
    consoleOut.line("Warning: the map names a tile at ", pos, ", off the floors 0 to 15; it is passed over.");
}

namespace {

void dropItem(Item* item, const Position& pos, const std::string& refusal)
{
    consoleOut.line("Warning: item ", item->getId(), " at ", pos, " ", refusal, "; it is left out.");
    item->release();
}

}  // namespace

void IOMap::dropItemRefusedByTile(Item* item, const Tile& tile, const Position& pos)
{
    dropItem(item, pos, item->isSplash() && tile.getSplash() ? "finds a splash on its tile" : "finds its tile full");
}

void IOMap::dropItemRefusedByContainer(Item* item, const Container& container, const Position& tilePos)
{
    dropItem(item, tilePos, "does not fit into container " + std::to_string(container.getId()) + " there");
}
