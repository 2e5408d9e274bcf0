// The older binary map loader: the header, then the sections up to the end of the file (name and
// author, dimensions, temple, tiles with their properties and items, spawns). The sections carry
// no lengths, so a damaged file cannot be resynchronised: reading stops at the end of the file,
// whatever it was in the middle of.
#include "world/IOMapBin.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "foundation/Console.h"
#include "foundation/Tools.h"
#include "world/Item.h"
#include "world/Map.h"
#include "world/Teleport.h"
#include "world/Tile.h"

namespace {

constexpr size_t HEADER_SIZE = 8;  // "VKM", revision operator, major, minor, u16 build
constexpr uint8_t END_OF_TILES_Z = 0xFF;
constexpr uint16_t END_OF_TILES_XY = 0xFFFF;

std::string hexOperator(uint8_t op)
{
    char text[8];
    std::snprintf(text, sizeof text, "%X", op);
    return text;
}

// A header fault: the message, then the process ends.
[[noreturn]] void refuseHeader(const char* message)
{
    // std::exit does not unwind the stack, so destructors of the caller's locals do not run.
    consoleOut.line(message);
    std::exit(1);
}

}  // namespace

uint8_t IOMapBin::Reader::u8()
{
    // Reading the last byte makes atEnd() true but leaves overrun false; only a read beyond it
    // sets overrun, which then stays set. A returned 0 may be a real byte, so callers test overrun
    // before they act on what they read.
    if (atEnd()) {
        overrun = true;
        return 0;
    }
    return bytes[at++];
}

uint16_t IOMapBin::Reader::u16()
{
    // Low byte first: 0x34 0x12 gives 0x1234. The two reads stand in separate statements because
    // the operands of | have no fixed order of evaluation.
    const uint16_t low = u8();
    return uint16_t(low | (u8() << 8));
}

std::string IOMapBin::Reader::text(size_t length)
{
    std::string value;
    for (size_t i = 0; i < length && !overrun; ++i) {
        const uint8_t c = u8();
        // The 0 of a failed read is not part of the text, so a text cut short holds just the bytes
        // that were there.
        if (!overrun) value += char(c);
    }
    return value;
}

void IOMapBin::Reader::skip(size_t count)
{
    // Stepping through u8() rather than moving the index makes a skip past the end set overrun
    // like any other read.
    for (size_t i = 0; i < count && !overrun; ++i) u8();
}

bool IOMapBin::loadMap(Map* map, const std::string& fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        consoleOut.line("ERROR: Failed to open ", fileName, "!");
        std::exit(1);
    }
    // The Reader made below refers to these bytes without copying them, so they must outlive it.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    file.close();

    // A file of fewer than three bytes gives a shorter string here, which fails the comparison
    // instead of being read past its end.
    const std::string letters(bytes.begin(), bytes.begin() + std::min<size_t>(3, bytes.size()));
    if (letters != "VKM") {
        consoleOut.line(letters);
        refuseHeader("ERROR: Not a Veskaro Map file (wrong header)!!!");
    }
    if (bytes.size() < 4 || bytes[3] != VKM_REVISION)
        refuseHeader("ERROR: Wrong byte operator, revision byte expected!!! (old map revision?)");
    // Header bytes that are not there count as 0. A missing major is thus refused, while a missing
    // minor or build passes.
    const uint8_t major = bytes.size() > 4 ? bytes[4] : 0;
    const uint8_t minor = bytes.size() > 5 ? bytes[5] : 0;
    const uint16_t build = bytes.size() > 7 ? uint16_t(bytes[6] | (bytes[7] << 8)) : 0;
    if (major != VKM_REVISION) refuseHeader("ERROR: Wrong map revision for this VKM file (might be 1.x.x)!!!");
    if (minor > VKM_NEWEST_MINOR || build > VKM_NEWEST_BUILD)
        consoleOut.line("WARNING: This is a newer map revision format. Check for the lastest editors to get the new "
                        "functions");

    consoleOut.line(":: Loaded map VKM: ", fileName);
    Reader in{bytes};
    // A file of 5 to 7 bytes can pass the header checks; the minimum then puts the reader at its
    // end, no section is read, and the load returns false with the early-end warning.
    in.at = std::min(HEADER_SIZE, bytes.size());
    return readSections(*map, in);
}

bool IOMapBin::readSections(Map& map, Reader& in)
{
    bool endSeen = false;
    while (!in.atEnd()) {
        switch (in.u8()) {
        case VKM_NAME_AUTHOR: {
            // The length byte is read before the text it measures, and name and author are
            // separate statements to keep the file's order.
            const std::string name = in.text(in.u8());
            const std::string author = in.text(in.u8());
            consoleOut.line(":: Map Name: ", name);
            consoleOut.line(":: Map Author: ", author);
            break;
        }
        case VKM_DIMENSIONS: {
            const uint16_t width = in.u16();
            const uint16_t height = in.u16();
            map.setWidth(width);
            map.setHeight(height);
            consoleOut.line(":: Map dimensions: ", width, "x", height);
            break;
        }
        case VKM_TEMPLE: {
            // The temple is only shown, not stored on the map, but its six bytes must be consumed
            // to reach the next section.
            const uint16_t x = in.u16();
            const uint16_t y = in.u16();
            const uint8_t z = in.u8();
            const uint8_t radius = in.u8();
            consoleOut.line(":: Global Temple Position: ", x, " ", y, " ", int(z), " Radius: ", int(radius));
            break;
        }
        case VKM_TILES: readTiles(map, in); break;
        case VKM_SPAWNS: readSpawns(in); break;
        // This break leaves the switch, not the loop: bytes after the end marker are still read as
        // sections.
        case VKM_END: endSeen = true; break;
        default: break;  // bytes between sections are passed over
        }
        if (in.overrun) break;
    }
    // An end marker does not excuse a later section that is cut short; either condition alone
    // makes the load fail.
    if (in.overrun || !endSeen) {
        consoleOut.line("WARNING: The map file ends early; the map holds what was read before.");
        return false;
    }
    return true;
}

void IOMapBin::readTiles(Map& map, Reader& in)
{
    uint32_t count = 0;
    while (!in.overrun) {
        const uint16_t x = in.u16();
        const uint16_t y = in.u16();
        const uint8_t z = in.u8();
        // Tested before the position is used: a cut record is filled up with zeros and would
        // otherwise name a tile that is not in the file.
        if (in.overrun) return;
        // All three values must match, so a tile at 65535 / 65535 on floor 7 is still read as a
        // tile.
        if (x == END_OF_TILES_XY && y == END_OF_TILES_XY && z == END_OF_TILES_Z) break;
        const uint16_t ground = uint16_t(in.u16() + VKM_ITEM_ID_BASE);
        const bool protection = in.u8() == 1;
        // Nothing has been put on the map yet, so a tile whose ground or protection byte is
        // missing leaves no trace.
        if (in.overrun) return;
        ++count;
        const Position pos(x, y, z);
        // A floor the map does not store would be kept where no look-up finds it.
        Tile* tile = nullptr;
        if (z > MAX_FLOOR) {
            reportTileOffTheMap(x, y, z);
        } else {
            // setTile comes first, so that getTile finds the tile for the unchecked use below; x
            // and y are 16-bit and the floor has just been tested, so the position is one the map
            // stores.
            map.setTile(x, y, z, ground);
            tile = map.getTile(pos);
            if (protection) tile->setProtectionZone();
        }
        // Called for a null tile too: without lengths in the file, unread properties would be
        // taken for the next tile's position.
        readTileProperties(in, tile, pos);
    }
    if (!in.overrun) consoleOut.line(":: Total of tiles loaded is ", count);
}

void IOMapBin::readTileProperties(Reader& in, Tile* tile, const Position& pos)
{
    while (!in.overrun) {
        const uint8_t op = in.u8();
        switch (op) {
        case 0x10:
        case 0x20:
        case 0x30:
            in.u8();
            in.u16();
            break;
        case VKM_TILE_ITEMS: {
            const uint8_t items = in.u8();
            for (uint8_t i = 0; i < items && !in.overrun; ++i) {
                Item* item = readItem(in, pos);
                // readItem returns null only after an overrun, so this also ends the loop.
                if (!item) continue;
                if (!tile) {
                    // The item belongs to the loader until appendItem accepts it, so both other
                    // outcomes have to release it.
                    item->release();
                } else if (!tile->appendItem(item)) {
                    dropItemRefusedByTile(item, *tile, pos);
                }
            }
            break;
        }
        case VKM_PROPERTIES_END: return;
        default:
            consoleOut.text("WARNING: Unknown operator loading tiles: 0x", hexOperator(op), "!\n");
            // An unknown operator is taken to be followed by a length byte and that many bytes:
            // after a length of 3, three bytes are skipped.
            in.skip(in.u8());
            break;
        }
    }
}

Item* IOMapBin::readItem(Reader& in, const Position& pos)
{
    // Stored ids are 100 too low: 351 in the file becomes 451. The item is created even if the id
    // was cut short; the loop is then not entered and the item is released at the end.
    Item* item = Item::create(uint16_t(in.u16() + VKM_ITEM_ID_BASE), 0);
    item->setLoadedFromMap(true);
    item->pos = pos;
    while (!in.overrun) {
        const uint8_t op = in.u8();
        switch (op) {
        case VKM_ITEM_COUNT:
            in.u8();
            item->setCountOrSubtype(in.u8());
            break;
        case 0x20:
        case 0x30:
        case 0x40:
            in.u8();
            in.u16();
            break;
        case VKM_ITEM_TELEPORT: {
            in.u8();
            const uint16_t x = in.u16();
            const uint16_t y = in.u16();
            const uint8_t z = in.u8();
            // The destination is read before the item's class is tested, so that the stream moves
            // on equally for an item that is no teleport. The fluid below follows the same rule.
            if (auto* teleport = dynamic_cast<Teleport*>(item)) teleport->setDestPos(Position(x, y, z));
            break;
        }
        case VKM_ITEM_FLUID: {
            in.u8();
            const uint8_t fluid = in.u8();
            if (item->isFluidContainer()) item->setCountOrSubtype(fluid);
            break;
        }
        case VKM_PROPERTIES_END: return item;
        default:
            consoleOut.text("WARNING: Unknown operator loading items: 0x", hexOperator(op), "!\n");
            in.skip(in.u8());
            break;
        }
    }
    item->release();  // cut short
    return nullptr;
}

void IOMapBin::readSpawns(Reader& in)
{
    const uint16_t records = in.u16();
    uint32_t monsters = 0;
    for (uint16_t i = 0; i < records && !in.overrun; ++i) {
        const std::string name = in.text(in.u8());
        const uint16_t x = in.u16();
        const uint16_t y = in.u16();
        const uint8_t z = in.u8();
        // The added 1 keeps the divisor 2 * radius below from being 0. A stored 4 gives radius 5,
        // a remainder of 0 to 9, and offsets from -5 to 4.
        const int32_t radius = in.u8() + 1;
        const uint8_t count = in.u8();
        const int32_t interval = in.u16();
        in.u8();
        // The whole record is read before the target hears of it, so a cut record begins no spawn.
        if (in.overrun) return;
        // Counts what the file asks for, even if there is no target or it refuses a slot.
        monsters += count;
        if (spawns) spawns->beginSpawn(Position(x, y, z), radius);
        for (uint8_t m = 0; m < count; ++m) {
            // From -radius to radius - 1 along each axis.
            const int32_t dx = rand15() % (2 * radius) - radius;
            const int32_t dy = rand15() % (2 * radius) - radius;
            // The factor turns the file's 16-bit interval into the milliseconds the target
            // expects: 60 becomes 60000, and the largest, 65535000, still fits an int32_t.
            if (spawns) spawns->addSpawnMonster(name, dx, dy, interval * 1000);
        }
    }
    // After a cut section the target keeps the spawns begun so far, but they are not started.
    if (in.overrun) return;
    consoleOut.line(":: Loaded spawns: ", monsters);
    if (spawns) spawns->startSpawns();
}
