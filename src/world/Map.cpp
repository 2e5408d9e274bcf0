// The map: the tile store, loading, creatures entering the world, the spectator search, the
// line of throw and the check of stored paths.
#include "world/Map.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "foundation/Console.h"
#include "world/IOMapVKBM.h"
#include "world/IOMapXML.h"
#include "world/Item.h"
#include "world/Items.h"

namespace {

constexpr int32_t PLACEMENT_REACH = 1;  // the square tried around a taken tile: 1 each way

// The loader of a map kind, compared exactly; null for a kind no loader reads.
std::unique_ptr<IOMap> makeLoader(const std::string& kind)
{
    if (kind == "XML") return std::make_unique<IOMapXML>();
    if (kind == "VKBM") return std::make_unique<IOMapVKBM>();
    return nullptr;
}

}  // namespace

Map::Map() : buckets(size_t(BUCKET_SIDE) * BUCKET_SIDE) {}

Map::~Map() = default;

bool Map::isStored(int32_t x, int32_t y, int32_t z)
{
    return x >= 0 && x <= MAP_MAX_XY && y >= 0 && y <= MAP_MAX_XY && z >= 0 && z <= MAX_FLOOR;
}

size_t Map::bucketIndex(int32_t x, int32_t y)
{
    return size_t(x & (BUCKET_SIDE - 1)) * BUCKET_SIDE + size_t(y & (BUCKET_SIDE - 1));
}

uint32_t Map::tileKey(int32_t x, int32_t y, int32_t z)
{
    return uint32_t(x / BUCKET_SIDE) << 23 | uint32_t(y / BUCKET_SIDE) << 8 | uint32_t(z);
}

namespace {

// The place of the key in the bucket, or where it would go.
template <typename Bucket>
size_t findKey(const Bucket& bucket, uint32_t key)
{
    return size_t(std::lower_bound(bucket.keys.begin(), bucket.keys.end(), key) - bucket.keys.begin());
}

}  // namespace

const Tile* Map::getTile(int32_t x, int32_t y, int32_t z) const
{
    if (!isStored(x, y, z)) return nullptr;
    const Bucket& bucket = buckets[bucketIndex(x, y)];
    const uint32_t key = tileKey(x, y, z);
    const size_t found = findKey(bucket, key);
    return found < bucket.keys.size() && bucket.keys[found] == key ? bucket.tiles[found] : nullptr;
}

Tile* Map::getTile(int32_t x, int32_t y, int32_t z)
{
    return const_cast<Tile*>(static_cast<const Map*>(this)->getTile(x, y, z));
}

Tile* Map::getOrCreateTile(int32_t x, int32_t y, int32_t z)
{
    if (!isStored(x, y, z)) return nullptr;
    Bucket& bucket = buckets[bucketIndex(x, y)];
    const uint32_t key = tileKey(x, y, z);
    const size_t found = findKey(bucket, key);
    if (found < bucket.keys.size() && bucket.keys[found] == key) return bucket.tiles[found];
    Tile* tile = &tiles.emplace_back();
    bucket.keys.insert(bucket.keys.begin() + std::ptrdiff_t(found), key);
    bucket.tiles.insert(bucket.tiles.begin() + std::ptrdiff_t(found), tile);
    return tile;
}

void Map::setTile(int32_t x, int32_t y, int32_t z, uint16_t groundId)
{
    Tile* tile = getOrCreateTile(x, y, z);
    if (!tile) return;
    tile->setGround(nullptr);
    if (groundId == 0 || !itemTypeRegistry.getType(groundId).isGround()) return;
    Item* ground = Item::create(groundId);
    ground->pos = Position(x, y, z);
    tile->setGround(ground);
}

uint32_t Map::clean()
{
    uint32_t count = 0;
    for (Bucket& bucket : buckets) {
        for (Tile* tile : bucket.tiles) count += tile->clean();
    }
    return count;
}

int32_t Map::loadMap(const std::string& fileName, const std::string& kind)
{
    const std::unique_ptr<IOMap> loader = makeLoader(kind);
    if (!loader) {
        // The system's own text, spelling and all.
        consoleOut.line("FATAL: couldnt determine the map format! exiting1");
        std::exit(1);
    }
    consoleOut.line(":: Loading map from: ", loader->getFormatName());
    return loader->loadMap(this, fileName) ? MAP_LOADED : MAP_LOAD_FAILED;
}

bool Map::placeCreature(Position& pos, Thing* creature, const HouseEntryRule& mayEnterHouse,
                        const std::optional<Position>& fallback)
{
    const auto acceptable = [creature](const Tile* tile) {
        return tile && tile->hasRoom() && !tile->changesFloor() && !tile->getTeleport() && creature->canMoveTo(tile);
    };
    const auto acceptableHere = [&](const Tile* tile, const Position& at) {
        if (!acceptable(tile)) return false;
        return !tile->isHouse() || !mayEnterHouse || mayEnterHouse(*tile->getHouse(), at);
    };
    Tile* tile = getTile(pos);
    if (!acceptableHere(tile, pos)) {
        tile = nullptr;
        for (int32_t dx = -PLACEMENT_REACH; dx <= PLACEMENT_REACH && !tile; ++dx) {
            for (int32_t dy = -PLACEMENT_REACH; dy <= PLACEMENT_REACH && !tile; ++dy) {
                const Position candidatePos(pos.x + dx, pos.y + dy, pos.z);
                Tile* candidate = getTile(candidatePos);
                if (acceptableHere(candidate, candidatePos)) {
                    tile = candidate;
                    pos = candidatePos;
                }
            }
        }
    }
    if (!tile && fallback) {
        pos = *fallback;
        tile = getTile(pos);
        if (!acceptable(tile)) tile = nullptr;
    }
    if (!tile || !tile->addThing(creature)) return false;
    creature->pos = pos;
    return true;
}

bool Map::removeCreature(Thing* creature)
{
    Tile* tile = getTile(creature->pos);
    return tile && tile->removeThing(creature);
}

void Map::getSpectators(const SpectatorRange& range, SpectatorList& list) const
{
    const Position& centre = range.centre;
    for (int32_t z = range.low.z; range.floorStep > 0 ? z <= range.high.z : z >= range.high.z; z += range.floorStep) {
        // The client draws each floor above one square further south-east.
        const int32_t shift = centre.z - z;
        for (int32_t i = range.low.x + shift; i <= range.high.x + shift; ++i) {
            for (int32_t j = range.low.y + shift; j <= range.high.y + shift; ++j) {
                const Tile* tile = getTile(centre.x + i, centre.y + j, z);
                if (!tile) continue;
                const TileCreatures here = tile->getCreatures();
                list.insert(list.end(), here.begin(), here.end());
            }
        }
    }
}

int32_t Map::checkLineOfThrow(const Position& from, const Position& to, int32_t flags) const
{
    Position start = from;
    Position end = to;
    const bool steep = std::abs(to.x - from.x) < std::abs(to.y - from.y);
    if (steep) {
        std::swap(start.x, start.y);
        std::swap(end.x, end.y);
    }
    const int32_t dx = std::abs(end.x - start.x);
    const int32_t dy = std::abs(end.y - start.y);
    const int32_t xStep = start.x < end.x ? 1 : -1;
    const int32_t yStep = start.y < end.y ? 1 : -1;
    int32_t error = 0;
    int32_t y = start.y;
    for (int32_t x = start.x;; x += xStep) {
        const int32_t mapX = steep ? y : x;
        const int32_t mapY = steep ? x : y;
        if (mapX != from.x || mapY != from.y) {
            if (const Tile* tile = getTile(mapX, mapY, from.z)) {
                const bool destination = mapX == to.x && mapY == to.y;
                const int32_t result = tile->checkBlocking(destination ? flags : BLOCK_PROJECTILE);
                if (result != BLOCK_FREE) return result;
            }
        }
        if (x == end.x) break;
        error += dy;
        if (2 * error >= dx) {
            y += yStep;
            error -= dx;
        }
    }
    return BLOCK_FREE;
}

int32_t Map::walkBlocking(const Tile& tile, const Creature* walker, bool creaturesBlock, bool ignoreMoveableBlockers)
{
    const int32_t result = tile.checkBlocking(BLOCK_SOLID | BLOCK_PATHFIND, !creaturesBlock, ignoreMoveableBlockers);
    if (result == BLOCKED_BY_CREATURE && tile.getCreatures().size() == 1 && tile.getFirstCreature() == walker)
        return BLOCK_FREE;
    return result;
}

bool Map::isWalkable(const Tile* tile, const Creature* walker, bool creaturesBlock, bool ignoreMoveableBlockers)
{
    return tile && walkBlocking(*tile, walker, creaturesBlock, ignoreMoveableBlockers) == BLOCK_FREE;
}

int32_t Map::checkPathSteps(const Creature* walker, const PositionList& path, int32_t lastIndex,
                            bool ignoreMoveableBlockers) const
{
    int32_t index = 0;
    for (const Position& step : path) {
        const Tile* tile = getTile(step);
        if (!tile) return BLOCKED_NO_GROUND;
        const int32_t result = walkBlocking(*tile, walker, true, ignoreMoveableBlockers);
        if (result != BLOCK_FREE) return result;
        if (index++ == lastIndex) break;
    }
    return BLOCK_FREE;
}
