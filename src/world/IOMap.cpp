// What the map loaders share: the spawn file's place, and the console reports of tiles and
// items the map cannot hold.
#include "world/IOMap.h"

#include <iostream>
#include <sstream>

#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

std::string positionText(const Position& pos)
{
    std::ostringstream text;  // the position's form sets a fill that must not stick to the console
    text << pos;
    return text.str();
}

}  // namespace

std::string IOMap::besideMapFile(const std::string& mapFile, const std::string& name)
{
    const size_t slash = mapFile.rfind('/');
    return (slash == std::string::npos ? std::string() : mapFile.substr(0, slash + 1)) + name;
}

void IOMap::reportTileOffTheMap(const Position& pos)
{
    std::cout << "Warning: the map names a tile at " << positionText(pos)
              << ", off the floors 0 to 15; it is passed over." << std::endl;
}

namespace {

void dropItem(Item* item, const Position& pos, const std::string& refusal)
{
    std::cout << "Warning: item " << item->getId() << " at " << positionText(pos) << " " << refusal
              << "; it is left out." << std::endl;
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
