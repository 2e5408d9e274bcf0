// The loader of the older binary map format, "VKM": every section and every property opens with
// an operator byte, and the file carries the map's monster spawns itself. No configured map kind
// selects it. The spawns go to a target that the creatures' spawn manager implements, since the
// world knows spawns only as records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Position.h"
#include "world/IOMap.h"

// Where the spawns of a map file go.
class SpawnTarget {
public:
    virtual ~SpawnTarget() = default;
    // A new spawn; the monsters added next belong to it.
    virtual void beginSpawn(const Position& centre, int32_t radius) = 0;
    // A slot at the offset from the spawn's centre; false when the spawn refused it.
    virtual bool addSpawnMonster(const std::string& name, int32_t x, int32_t y, int32_t intervalMs) = 0;
    // Places the monsters of every spawn and starts the checks.
    virtual void startSpawns() = 0;
};

// The operator bytes of the format.
enum : uint8_t {
    VKM_REVISION = 1,         // the header's revision operator and the only major revision read
    VKM_NAME_AUTHOR = 0x10,   // sections
    VKM_DIMENSIONS = 0x20,
    VKM_TEMPLE = 0x30,
    VKM_TILES = 0x40,
    VKM_SPAWNS = 0x50,
    VKM_END = 0xF0,
    VKM_TILE_ITEMS = 0xA0,    // tile property: a count byte, then the items
    VKM_ITEM_COUNT = 0x10,    // item properties: one byte not used, then the value
    VKM_ITEM_TELEPORT = 0x70,
    VKM_ITEM_FLUID = 0x80,
    VKM_PROPERTIES_END = 0xFF,
};
constexpr uint16_t VKM_ITEM_ID_BASE = 100;      // ids are stored less this
constexpr uint8_t VKM_NEWEST_MINOR = 1;         // newer revisions load after a warning
constexpr uint16_t VKM_NEWEST_BUILD = 2;

class IOMapBin : public IOMap {
public:
    // The spawns of the file go to the target; without one they are read and passed over.
    explicit IOMapBin(SpawnTarget* spawnTarget = nullptr) : spawns(spawnTarget) {}

    const char* getFormatName() const override { return "Binary file (Veskaro Map, revision 1.1.2)"; }
    // Ends the process when the file cannot be opened or its header is wrong. False when the file
    // ends inside a section or before its end marker; what was read stays on the map.
    bool loadMap(Map* map, const std::string& fileName) override;

private:
    // The file's bytes after the header, read front to back; a read past the end yields 0 and
    // leaves the stream ended.
    struct Reader {
        const std::vector<uint8_t>& bytes;
        size_t at = 0;
        bool overrun = false;
        bool atEnd() const { return at >= bytes.size(); }
        uint8_t u8();
        uint16_t u16();
        std::string text(size_t length);
        void skip(size_t count);
    };

    bool readSections(Map& map, Reader& in);
    void readTiles(Map& map, Reader& in);
    // The properties of a tile up to its end; null tile: read and passed over.
    void readTileProperties(Reader& in, Tile* tile, const Position& pos);
    Item* readItem(Reader& in, const Position& pos);
    void readSpawns(Reader& in);

    SpawnTarget* spawns;
};
