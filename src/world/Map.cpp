// The map: the tile store, loading, creatures entering the world, the spectator search, the
// line of throw and the check of stored paths.
#include "world/Map.h"

#include <algorithm>
#include <bit>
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

Map::Map() = default;

Map::~Map() = default;

// Both ends are inclusive, x and y from 0 to 0xFFFF and z from 0 to MAX_FLOOR. The index helpers
// below check nothing themselves, so getTile and getOrCreateTile must pass this test before they
// shift a coordinate or index floors.
bool Map::isStored(int32_t x, int32_t y, int32_t z)
{
    return x >= 0 && x <= MAP_MAX_XY && y >= 0 && y <= MAP_MAX_XY && z >= 0 && z <= MAX_FLOOR;
}

// The high bits of a block coordinate pick the sector and the low seven the block inside it, x
// major in both. For x 32000 and y 32100 the block coordinates are 4000 and 4012: both lie in
// sector 31, giving index 31 * 64 + 31 = 2015, and blockIndex gives 32 * 128 + 44 = 4140.
size_t Map::sectorIndex(int32_t blockX, int32_t blockY)
{
    return size_t(blockX >> SECTOR_SHIFT) * FLOOR_SIDE + size_t(blockY >> SECTOR_SHIFT);
}

size_t Map::blockIndex(int32_t blockX, int32_t blockY)
{
    return size_t(blockX & (SECTOR_SIDE - 1)) * SECTOR_SIDE + size_t(blockY & (SECTOR_SIDE - 1));
}

const TileBlock* Map::findBlock(const Floor& floor, int32_t blockX, int32_t blockY)
{
    const Sector* sector = floor.sectors[sectorIndex(blockX, blockY)].get();
    return sector ? sector->blocks[blockIndex(blockX, blockY)].get() : nullptr;
}

const Tile* Map::getTile(int32_t x, int32_t y, int32_t z) const
{
    if (!isStored(x, y, z) || !floors[z]) return nullptr;
    const TileBlock* block = findBlock(*floors[z], x >> TILE_BLOCK_SHIFT, y >> TILE_BLOCK_SHIFT);
    if (!block) return nullptr;
    const int32_t index = TileBlock::indexOf(x, y);
    // A block holds all 64 of its tiles from the moment it exists, so the made bit is what tells a
    // tile somebody created from one that merely has storage.
    return block->made >> index & 1 ? &block->tiles[index] : nullptr;
}

Tile* Map::getTile(int32_t x, int32_t y, int32_t z)
{
    // The cast is sound because this overload runs only on a non-const map, whose tiles are not
    // const either.
    return const_cast<Tile*>(static_cast<const Map*>(this)->getTile(x, y, z));
}

Tile* Map::getOrCreateTile(int32_t x, int32_t y, int32_t z)
{
    if (!isStored(x, y, z)) return nullptr;
    std::unique_ptr<Floor>& floor = floors[z];
    if (!floor) floor = std::make_unique<Floor>();
    const int32_t blockX = x >> TILE_BLOCK_SHIFT;
    const int32_t blockY = y >> TILE_BLOCK_SHIFT;
    std::unique_ptr<Sector>& sector = floor->sectors[sectorIndex(blockX, blockY)];
    if (!sector) sector = std::make_unique<Sector>();
    std::unique_ptr<TileBlock>& block = sector->blocks[blockIndex(blockX, blockY)];
    if (!block) block = std::make_unique<TileBlock>();
    const int32_t index = TileBlock::indexOf(x, y);
    const uint64_t bit = uint64_t(1) << index;
    // Only the first request for a square counts it, so asking again returns the same tile and
    // leaves tilesMade alone.
    if (!(block->made & bit)) {
        block->made |= bit;
        ++tilesMade;
    }
    return &block->tiles[index];
}

void Map::setTile(int32_t x, int32_t y, int32_t z, uint16_t groundId)
{
    Tile* tile = getOrCreateTile(x, y, z);
    if (!tile) return;
    // The old ground goes before the id is looked at, so id 0 or an id that is no ground type
    // leaves a tile that exists but has no ground.
    tile->setGround(nullptr);
    if (groundId == 0 || !itemTypeRegistry.getType(groundId).isGround()) return;
    Item* ground = Item::create(groundId);
    ground->pos = Position(x, y, z);
    tile->setGround(ground);
}

uint32_t Map::clean()
{
    uint32_t count = 0;
    for (const std::unique_ptr<Floor>& floor : floors) {
        if (!floor) continue;
        for (const std::unique_ptr<Sector>& sector : floor->sectors) {
            if (!sector) continue;
            for (const std::unique_ptr<TileBlock>& block : sector->blocks) {
                if (!block) continue;
                // Walks the set bits from the lowest up: countr_zero gives the tile index and made
                // & (made - 1) drops that bit. With bits 2 and 4 set, tiles 2 and 4 are cleaned
                // and the other 62 are not touched.
                for (uint64_t made = block->made; made != 0; made &= made - 1)
                    count += block->tiles[std::countr_zero(made)].clean();
            }
        }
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
    // The null test comes first because getTile answers null for squares without a tile. These
    // conditions hold for the fallback too; the house rule is kept apart so that the fallback can
    // skip it.
    const auto acceptable = [creature](const Tile* tile) {
        return tile && tile->hasRoom() && !tile->changesFloor() && !tile->getTeleport() && creature->canMoveTo(tile);
    };
    const auto acceptableHere = [&](const Tile* tile, const Position& at) {
        if (!acceptable(tile)) return false;
        // An empty rule admits the creature to every house tile. The rule is called only for a
        // house tile that has passed the other tests.
        return !tile->isHouse() || !mayEnterHouse || mayEnterHouse(*tile->getHouse(), at);
    };
    Tile* tile = getTile(pos);
    if (!acceptableHere(tile, pos)) {
        tile = nullptr;
        // Scans dx outer and dy inner from the corner (-1, -1), so the lowest x wins, then the
        // lowest y. Finding a tile ends both loops, which matters because pos is overwritten then
        // and later candidates would be measured from the new square.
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
        // pos is replaced before the fallback tile is tested, so after a false answer it may hold
        // the fallback; it says where the creature stands only on success.
        pos = *fallback;
        tile = getTile(pos);
        if (!acceptable(tile)) tile = nullptr;
    }
    // addThing can still refuse, so the creature's own position is written only after it has
    // accepted.
    if (!tile || !tile->addThing(creature)) return false;
    creature->pos = pos;
    return true;
}

bool Map::removeCreature(Thing* creature)
{
    // The tile is found through the creature's stored position, which must therefore still name
    // the tile it stands on.
    Tile* tile = getTile(creature->pos);
    return tile && tile->removeThing(creature);
}

void Map::getSpectators(const SpectatorRange& range, SpectatorList& list) const
{
    const Position& centre = range.centre;
    // The sign of floorStep decides whether floors are visited upward or downward in z, and so
    // which end test applies; both end floors are included. Floors off the store or never made are
    // passed over.
    for (int32_t z = range.low.z; range.floorStep > 0 ? z <= range.high.z : z >= range.high.z; z += range.floorStep) {
        if (z < 0 || z > MAX_FLOOR || !floors[z]) continue;
        // The client draws each floor above one square further south-east. Squares off the store
        // hold no tiles.
        const int64_t shift = centre.z - z;
        // The sums are made in 64 bits so that a centre near the limits of its type cannot wrap
        // before clipping. With centre x 100, a range of -9 to 9 and z two less than the centre's,
        // the shift is 2 and the window runs from 93 to 111.
        const int64_t x0 = std::max<int64_t>(int64_t(centre.x) + range.low.x + shift, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(centre.x) + range.high.x + shift, MAP_MAX_XY);
        const int64_t y0 = std::max<int64_t>(int64_t(centre.y) + range.low.y + shift, 0);
        const int64_t y1 = std::min<int64_t>(int64_t(centre.y) + range.high.y + shift, MAP_MAX_XY);
        // A window wholly off the store comes out of the clipping reversed and must not reach
        // collectCreatures, which expects ordered bounds inside the store.
        if (x0 > x1 || y0 > y1) continue;
        collectCreatures(*floors[z], int32_t(x0), int32_t(x1), int32_t(y0), int32_t(y1), list);
    }
}

namespace {

// Bits of the columns first to last of a block (one byte each).
uint64_t columnBits(int32_t first, int32_t last)
{
    constexpr uint64_t ALL = ~uint64_t(0);
    return (ALL << (first * TILE_BLOCK_SIDE)) & (ALL >> ((TILE_BLOCK_SIDE - 1 - last) * TILE_BLOCK_SIDE));
}

// Bits of the rows first to last of a block, in every column.
uint64_t rowBits(int32_t first, int32_t last)
{
    const uint64_t column = (0xFFu << first) & (0xFFu >> (TILE_BLOCK_SIDE - 1 - last));
    return column * 0x0101010101010101u;
}

}  // namespace

void Map::collectCreatures(const Floor& floor, int32_t x0, int32_t x1, int32_t y0, int32_t y1, SpectatorList& list)
{
    // The order is that of a walk over every square, x outer and y inner; the blocks of a block
    // column are looked up once for its eight x when the window is not taller than this, and
    // again for each x when it is.
    constexpr int32_t LOOKED_UP_ROWS = 16;
    struct Row {
        const TileBlock* block;
        uint64_t bits;  // tiles of the window with someone on them
    };
    const int32_t firstRow = y0 >> TILE_BLOCK_SHIFT;
    const int32_t rows = (y1 >> TILE_BLOCK_SHIFT) - firstRow + 1;
    const bool lookedUp = rows <= LOOKED_UP_ROWS;
    for (int32_t blockX = x0 >> TILE_BLOCK_SHIFT; blockX <= x1 >> TILE_BLOCK_SHIFT; ++blockX) {
        // Only the first and last block columns are cut by the window; those between use all eight
        // columns. For x 5 to 17 the columns are 5 to 7, 0 to 7 and 0 to 1.
        const int32_t firstColumn = blockX == x0 >> TILE_BLOCK_SHIFT ? x0 & (TILE_BLOCK_SIDE - 1) : 0;
        const int32_t lastColumn = blockX == x1 >> TILE_BLOCK_SHIFT ? x1 & (TILE_BLOCK_SIDE - 1) : TILE_BLOCK_SIDE - 1;
        const uint64_t columns = columnBits(firstColumn, lastColumn);
        const auto rowAt = [&](int32_t row) {
            const int32_t blockY = firstRow + row;
            const TileBlock* block = findBlock(floor, blockX, blockY);
            if (!block) return Row{nullptr, 0};
            const int32_t first = row == 0 ? y0 & (TILE_BLOCK_SIDE - 1) : 0;
            const int32_t last = row == rows - 1 ? y1 & (TILE_BLOCK_SIDE - 1) : TILE_BLOCK_SIDE - 1;
            // The masks leave only made tiles inside the window with creatures on them. A missing
            // block yields no bits, so its null pointer is never followed below.
            return Row{block, block->withCreatures & block->made & columns & rowBits(first, last)};
        };
        Row found[LOOKED_UP_ROWS];
        uint64_t any = 0;  // a block column where nobody stands is passed over whole
        for (int32_t row = 0; row < rows; ++row) {
            const Row at = rowAt(row);
            if (lookedUp) found[row] = at;
            any |= at.bits;
        }
        if (any == 0) continue;
        // Going through every row for one column before the next column keeps y ascending within
        // each x across block borders; finishing block by block would change the order of the
        // list.
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            for (int32_t row = 0; row < rows; ++row) {
                const Row at = lookedUp ? found[row] : rowAt(row);
                const int32_t columnStart = column * TILE_BLOCK_SIDE;
                // Takes the column's byte out of the block's bits, lowest y first. Column 2 starts
                // at bit 16, so bit 3 of the byte is tile 19.
                for (uint32_t bits = uint32_t(at.bits >> columnStart) & 0xFFu; bits != 0; bits &= bits - 1) {
                    const TileCreatures here = at.block->tiles[columnStart + std::countr_zero(bits)].getCreatures();
                    list.insert(list.end(), here.begin(), here.end());
                }
            }
        }
    }
}

int32_t Map::checkLineOfThrow(const Position& from, const Position& to, int32_t flags) const
{
    Position start = from;
    Position end = to;
    // The walk advances one square along the longer axis each step, so a line steeper than 45
    // degrees has x and y swapped here and swapped back when a tile is looked up.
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
        // The starting square is never tested, so whatever stands there cannot block its own
        // throw. A square without a tile does not block either.
        if (mapX != from.x || mapY != from.y) {
            if (const Tile* tile = getTile(mapX, mapY, from.z)) {
                const bool destination = mapX == to.x && mapY == to.y;
                const int32_t result = tile->checkBlocking(destination ? flags : BLOCK_PROJECTILE);
                if (result != BLOCK_FREE) return result;
            }
        }
        if (x == end.x) break;
        error += dy;
        // Moves sideways once the error reaches half a step, ties included. From (10, 10) to (14,
        // 12) the line crosses (11, 11), (12, 11), (13, 12) and (14, 12); thrown back it crosses
        // (13, 11), (12, 11) and (11, 10), so the two directions can answer differently.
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
    // The walker's own tile would otherwise count as occupied by itself. A second creature there
    // keeps it blocked, as does any other blocking code.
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
        // Creatures always block here, since the route must be open as the world stands now.
        const int32_t result = walkBlocking(*tile, walker, true, ignoreMoveableBlockers);
        if (result != BLOCK_FREE) return result;
        // The comparison uses the index before it grows, so lastIndex 0 tests one step. A
        // lastIndex past the end, or a negative one, never matches and the whole path is tested;
        // an empty path is open.
        if (index++ == lastIndex) break;
    }
    return BLOCK_FREE;
}
