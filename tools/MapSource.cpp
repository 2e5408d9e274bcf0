// Map source parser and the two map writers. The writers order what they write so that each
// format's loader, with its own placing rules, ends with the tile the source describes.
#include "MapSource.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include <libxml/tree.h>

#include "DescriptionLexer.h"
#include "NodeTreeWriter.h"
#include "foundation/XmlFile.h"
#include "world/FileLoader.h"
#include "world/IOMapBin.h"
#include "world/IOMapVKBM.h"
#include "world/Items.h"
#include "world/Tile.h"

namespace {

// The node types the writer gives the root and the map data node (the loader takes any).
enum : uint8_t {
    NODE_MAP_ROOT = 0,
    NODE_MAP_DATA = 2,
};

// A tile numbers its things below 255 and the ground's place always counts.
constexpr size_t MAX_ITEMS_ON_TILE = MAX_THINGS_ON_TILE - 1;

// Text the XML map carries unchanged: printable ASCII, line ends and tabs. Other bytes would
// come back from the XML map converted or refused, and a zero cuts a node-tree text short.
bool xmlSafeText(const std::string& text)
{
    // Of the line ends only '\n' passes; a carriage return is refused like the other control
    // characters. An empty text passes.
    for (const unsigned char c : text) {
        if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7F) return false;
    }
    return true;
}

// A recursive descent parser with one token of lookahead. `token` is the next one not yet used:
// word() and punct() step past it only on a match, number() and text() demand their kind and step
// past it. Errors leave as a CompileError, so a half-filled `source` never gets out.
class SourceParser {
public:
    explicit SourceParser(const std::string& path)
    {
        // The first token is fetched here because parse() looks at `token` before it advances.
        lexer.push(readFile(path), path, directoryOf(path));
        advance();
    }

    // Statements may come in any order but for two rules: items before the first ground or item,
    // and a key before the area that uses it.
    MapSource parse()
    {
        while (token.kind != Token::END) {
            if (word("items")) {
                source.itemsPath = lexer.resolve(text());
                // This fills the global registry, not a member. The node tree writer asks the same
                // registry for counts, stacking and versions, so it must still hold these types
                // when the map is written.
                const int32_t error = itemTypeRegistry.loadFromBinary(source.itemsPath);
                if (error != 0) fail("cannot load the item types (error " + std::to_string(error) + ")");
                itemsLoaded = true;
            } else if (word("map")) {
                source.width = uint16_t(number(0, 0xFFFF));
                source.height = uint16_t(number(0, 0xFFFF));
            } else if (word("description")) {
                source.description = text();
            } else if (word("spawnfile")) {
                source.spawnFile = text();
            } else if (word("key")) {
                const std::string character = text();
                // A blank is kept out because area() reads it as a square to leave alone.
                if (character.size() != 1 || character == " ") fail("a key is one character other than blank");
                // A key given again replaces the earlier one for later areas; squares already
                // filled keep their copies.
                keys[character[0]] = tileContents();
            } else if (word("area")) {
                area();
            } else if (word("tile")) {
                const Position pos = position();
                // A square named before is added to, not replaced. A tile statement with no
                // contents still creates an empty tile.
                merge(source.tiles[pos], tileContents());
            } else if (word("temple")) {
                const Position pos = position();
                // Only one temple is kept, so a later statement replaces an earlier one.
                source.temple = std::make_pair(pos, uint8_t(number(0, 0xFF)));
            } else if (word("spawn")) {
                spawn();
            } else {
                fail("expected items, map, description, spawnfile, key, area, tile, temple or spawn");
            }
        }
        // Both loaders refuse what does not fit on a tile, but each refuses other items.
        for (const auto& [pos, tile] : source.tiles) {
            // Counted only now, since areas and tile statements can add to the same square until
            // the end. A container counts as one item here, whatever it holds.
            if (tile.items.size() > MAX_ITEMS_ON_TILE)
                throw CompileError("tile " + std::to_string(pos.x) + " " + std::to_string(pos.y) + " " +
                                   std::to_string(pos.z) + " holds more items than a tile takes (" +
                                   std::to_string(MAX_ITEMS_ON_TILE) + ")");
        }
        return source;
    }

private:
    Lexer lexer;
    Token token;
    MapSource source;
    std::map<char, SourceTile> keys;
    // Collected over the whole source, so an id used inside a container clashes with the same id
    // on a tile.
    std::set<uint16_t> uniqueIds;
    bool itemsLoaded = false;

    void advance() { token = lexer.next(); }
    // The place named is that of the token not yet used. A check made after a value was taken
    // therefore reports the token that follows the value.
    [[noreturn]] void fail(const std::string& what) const
    {
        throw CompileError((token.where.empty() ? std::string("end of input") : token.where) + ": " + what);
    }
    // Without a match nothing is consumed, so a chain of word() calls can try one keyword after
    // another. A quoted text with the same letters does not match, as its token kind differs.
    bool word(const char* w)
    {
        if (token.kind != Token::WORD || token.text != w) return false;
        advance();
        return true;
    }
    bool punct(const char* p)
    {
        if (token.kind != Token::PUNCT || token.text != p) return false;
        advance();
        return true;
    }
    long long number(long long lo, long long hi)
    {
        if (token.kind != Token::NUMBER) fail("expected a whole number");
        const long long value = token.number;
        // Both bounds are allowed. The check comes before advance(), so the error names the number
        // itself, and callers can narrow the result to the type their bounds fit without losing
        // bits.
        if (value < lo || value > hi) fail("number out of range " + std::to_string(lo) + ".." + std::to_string(hi));
        advance();
        return value;
    }
    std::string text()
    {
        if (token.kind != Token::TEXT) fail("expected a text in quotes");
        // Copied first, because advance() overwrites the token.
        std::string value = token.text;
        advance();
        return value;
    }
    Position position()
    {
        // Read into locals one by one: as arguments of a single call, the three number() calls
        // could run in another order and swap the coordinates.
        const int32_t x = int32_t(number(0, 0xFFFF));
        const int32_t y = int32_t(number(0, 0xFFFF));
        const int32_t z = int32_t(number(0, 15));
        return Position(x, y, z);
    }

    const ItemType& knownType(uint16_t id)
    {
        if (!itemsLoaded) fail("the items statement must come before the first item");
        const ItemType& type = itemTypeRegistry.getType(id);
        // An entry whose own id is 0 stands for an id that the loaded types do not have.
        if (type.id == 0) fail("no item type " + std::to_string(id));
        return type;
    }

    // There is no closing mark: the first token that is not ground, pz or item ends the contents
    // and is left for the caller. Of two grounds in one list the later one stays.
    SourceTile tileContents()
    {
        SourceTile tile;
        for (;;) {
            if (word("ground")) {
                const uint16_t id = uint16_t(number(1, 0xFFFF));
                const ItemType& type = knownType(id);
                if (!type.isGround()) fail("item " + std::to_string(id) + " is no ground");
                if (type.hasSubType()) fail("a ground with a count or fluid cannot be written as XML");
                tile.ground = id;
            } else if (word("pz")) {
                tile.protectionZone = true;
            } else if (token.kind == Token::WORD && token.text == "item") {
                // The condition only looks at the word, because item() itself steps past it.
                tile.items.push_back(item(true));
            } else {
                return tile;
            }
        }
    }

    // Properties may follow the id in any order, and the first token that is none of them ends the
    // item. `onTile` is false for an item in a container, where grounds and splashes are allowed
    // but a depot id is not.
    SourceItem item(bool onTile)
    {
        advance();  // "item"
        SourceItem it;
        it.id = uint16_t(number(1, 0xFFFF));
        const ItemType& type = knownType(it.id);
        // Each format places these on a tile by rules of its own (ground slot, splash slot).
        if (onTile && type.isGround()) fail("a ground item goes with the ground keyword");
        if (onTile && type.isSplash()) fail("splashes load differently in the two map formats");
        for (;;) {
            if (word("count")) {
                if (!type.hasSubType()) fail("item " + std::to_string(it.id) + " takes no count");
                // A count of 0 is kept apart from no count at all, and the writers treat the two
                // differently: the XML map leaves out both, the older binary map only the missing
                // one.
                it.count = uint8_t(number(0, 255));
            } else if (word("actionid")) {
                // The lower bound keeps 0 free to mean that no action id was given, which is how
                // the writers test it.
                it.actionId = uint16_t(number(100, 0xFFFF));
            } else if (word("uniqueid")) {
                it.uniqueId = uint16_t(number(1000, 0xFFFF));
                // Which of two items keeps a unique id depends on the order a loader reads them.
                if (!uniqueIds.insert(it.uniqueId).second) fail("unique id " + std::to_string(it.uniqueId) + " is given twice");
            } else if (word("text")) {
                it.text = text();
                if (it.text->size() < 2) fail("texts of fewer than 2 characters load differently");
                if (!xmlSafeText(*it.text)) fail("texts other than printable ASCII load differently");
                if (type.writtenItemId != 0) fail("a text would change this item's id in one format only");
            } else if (word("description")) {
                it.description = text();
                if (it.description->size() < 2) fail("descriptions of fewer than 2 characters load differently");
                if (!xmlSafeText(*it.description)) fail("texts other than printable ASCII load differently");
            } else if (word("teleport")) {
                if (!type.isTeleport()) fail("item " + std::to_string(it.id) + " is no teleport");
                it.teleport = position();
            } else if (word("depot")) {
                if (!type.isContainer()) fail("item " + std::to_string(it.id) + " is no container");
                if (!onTile) fail("the XML map reads no depot id inside a container");
                // Unlike the action id, 0 is a real value here, so the writers ask whether the
                // depot was given and not whether it is nonzero.
                it.depot = uint16_t(number(0, 0xFFFF));
            } else if (punct("{")) {
                if (!type.isContainer()) fail("item " + std::to_string(it.id) + " is no container");
                while (!punct("}")) {
                    // Also catches the end of the input, so an unclosed brace cannot keep the loop
                    // running.
                    if (token.kind != Token::WORD || token.text != "item") fail("expected item or }");
                    it.contents.push_back(item(false));
                }
                // Only direct contents count, so a full bag inside takes one place. A second pair
                // of braces adds to the first, and the check sees the sum.
                if (it.contents.size() > type.maxItems) fail("more items than the container holds");
            } else {
                return it;
            }
        }
    }

    // The later ground wins, a protection zone once set stays, and items go behind those already
    // there. After a key with ground 100 and item 200, a tile statement with item 300 leaves
    // ground 100 and items 200, 300. The two tiles must be different objects, as the insert reads
    // one list while it grows the other.
    static void merge(SourceTile& into, const SourceTile& added)
    {
        if (added.ground) into.ground = added.ground;
        into.protectionZone = into.protectionZone || added.protectionZone;
        into.items.insert(into.items.end(), added.items.begin(), added.items.end());
    }

    // The words come in this fixed order and none can be left out, unlike the properties of an
    // item.
    void spawn()
    {
        SourceSpawn added;
        added.name = text();
        // The older binary map stores the name's length in one byte.
        if (added.name.empty() || added.name.size() > 0xFF) fail("a spawn's name is 1 to 255 characters");
        added.centre = position();
        if (!word("radius")) fail("expected radius");
        // Up to 256, one more than a byte holds, because writeBinaryMap stores the radius less
        // one: 256 goes out as 255.
        added.radius = int32_t(number(1, 0x100));
        if (!word("count")) fail("expected count");
        added.count = uint8_t(number(0, 0xFF));
        if (!word("interval")) fail("expected interval");
        added.interval = uint16_t(number(0, 0xFFFF));
        source.spawns.push_back(added);
    }

    // Each text is one row of squares, the first at the origin and each next one y further. For an
    // origin of 100 200 7 and a second row " ab", the contents of key a go to 101 201 7 and those
    // of b to 102 201 7.
    void area()
    {
        const Position origin = position();
        if (!punct("{")) fail("expected {");
        int32_t row = 0;
        while (!punct("}")) {
            const std::string line = text();
            for (size_t column = 0; column < line.size(); ++column) {
                // Skipped before the key and edge checks, so blanks need no key and may run past
                // the edge of the map.
                if (line[column] == ' ') continue;
                const auto key = keys.find(line[column]);
                if (key == keys.end()) fail(std::string("no key for '") + line[column] + "'");
                const Position pos(origin.x + int32_t(column), origin.y + row, origin.z);
                if (pos.x > 0xFFFF || pos.y > 0xFFFF) fail("row runs off the map");
                merge(source.tiles[pos], key->second);
            }
            // An empty text counts as a row too, and so leaves a line of squares untouched.
            ++row;
        }
    }
};

// Low byte first: 0x1234 in 2 bytes is 34 12. Higher bits than fit are dropped without notice, so
// the caller must know the range. `bytes` is at most 4, the width of the value.
void appendLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// The length takes two bytes and no terminator follows, so the text must not exceed 65535 bytes.
void appendText(std::string& out, const std::string& text)
{
    appendLE(out, uint32_t(text.size()), 2);
    out += text;
}

// Writes the nodes below a tile area, which the caller must have opened. Each node goes in the
// order start, all properties in one piece, child nodes, end. The first write that fails ends the
// work with false, leaving nodes open.
class MapWriter : public NodeTreeWriter {
public:

    bool item(const SourceItem& it)
    {
        const ItemType& type = itemTypeRegistry.getType(it.id);
        std::string props;
        appendLE(props, it.id, 2);
        // The count has no attribute byte to announce it. It is therefore written for every type
        // that has a subtype, as 0 when the source gives none; leaving it out would shift what
        // follows.
        if (type.hasSubType()) appendLE(props, it.count.value_or(0), 1);
        if (it.actionId) {
            props.push_back(char(VKBM_ATTR_ACTION_ID));
            appendLE(props, it.actionId, 2);
        }
        if (it.uniqueId) {
            props.push_back(char(VKBM_ATTR_UNIQUE_ID));
            appendLE(props, it.uniqueId, 2);
        }
        if (it.text) {
            props.push_back(char(VKBM_ATTR_TEXT));
            appendText(props, *it.text);
        }
        if (it.description) {
            props.push_back(char(VKBM_ATTR_SPECIAL_DESCRIPTION));
            appendText(props, *it.description);
        }
        if (it.teleport) {
            props.push_back(char(VKBM_ATTR_TELEPORT_DEST));
            appendLE(props, uint32_t(it.teleport->x), 2);
            appendLE(props, uint32_t(it.teleport->y), 2);
            appendLE(props, uint32_t(it.teleport->z), 1);
        }
        if (it.depot) {
            props.push_back(char(VKBM_ATTR_DEPOT_ID));
            appendLE(props, *it.depot, 2);
        }
        // Contents are nodes of their own, so the properties must be complete before the first of
        // them is written.
        if (!writeNodeStart(VKBM_NODE_ITEM) || !properties(props)) return false;
        // The loader puts each content item in front of the others: last given, first written.
        for (auto inner = it.contents.rbegin(); inner != it.contents.rend(); ++inner) {
            if (!item(*inner)) return false;
        }
        return writeNodeEnd();
    }

    bool tile(const Position& pos, const SourceTile& t)
    {
        std::string props;
        // Only the low byte, since the tile area holds the rest: x 1000 is 0x3E8, written here as
        // 0xE8 = 232 under an area that starts at 0x300 = 768.
        appendLE(props, uint32_t(pos.x & 0xFF), 1);
        appendLE(props, uint32_t(pos.y & 0xFF), 1);
        if (t.protectionZone) {
            props.push_back(char(VKBM_ATTR_TILE_FLAGS));
            appendLE(props, VKBM_TILE_PROTECTION_ZONE, 4);
        }
        if (t.ground) {
            props.push_back(char(VKBM_ATTR_GROUND));
            appendLE(props, t.ground, 2);
        }
        if (!writeNodeStart(VKBM_NODE_TILE) || !properties(props)) return false;
        // Items on top keep the given order; each other item goes in front of the ones before it.
        for (const SourceItem& it : t.items) {
            // Two passes over the same list. With A and B ordinary and T and U on top, the given
            // order A, T, B, U is written as T, U, B, A; the loader then puts A in front of B
            // again and keeps T before U.
            if (itemTypeRegistry.getType(it.id).alwaysOnTop && !item(it)) return false;
        }
        for (auto it = t.items.rbegin(); it != t.items.rend(); ++it) {
            if (!itemTypeRegistry.getType(it->id).alwaysOnTop && !item(*it)) return false;
        }
        return writeNodeEnd();
    }
};

// The element returned belongs to no tree yet, so the caller must attach it with xmlAddChild,
// after which it is freed with the document. libxml2 copies names and values, so the temporary
// strings may go.
xmlNodePtr xmlItem(const SourceItem& it)
{
    xmlNodePtr element = xmlNewNode(nullptr, BAD_CAST "item");
    auto attribute = [element](const char* name, const std::string& value) {
        xmlNewProp(element, BAD_CAST name, BAD_CAST value.c_str());
    };
    attribute("id", std::to_string(it.id));
    if (it.description) attribute("special_description", *it.description);
    if (it.text) attribute("text", *it.text);
    // A count of 0 is left out like a missing one.
    if (it.count && *it.count) attribute("count", std::to_string(*it.count));
    if (it.actionId) attribute("actionId", std::to_string(it.actionId));
    if (it.uniqueId) attribute("uniqueId", std::to_string(it.uniqueId));
    if (it.teleport) {
        attribute("destx", std::to_string(it.teleport->x));
        attribute("desty", std::to_string(it.teleport->y));
        attribute("destz", std::to_string(it.teleport->z));
    }
    if (it.depot) attribute("depot", std::to_string(*it.depot));
    if (!it.contents.empty()) {
        // The loader puts each content item in front of the others: last given, first written.
        xmlNodePtr inside = xmlNewChild(element, nullptr, BAD_CAST "inside", nullptr);
        for (auto inner = it.contents.rbegin(); inner != it.contents.rend(); ++inner)
            xmlAddChild(inside, xmlItem(*inner));
    }
    return element;
}

}  // namespace

// Lets CompileError through to the caller, and leaves the item types of the source loaded as a
// side effect.
MapSource parseMapSource(const std::string& path)
{
    return SourceParser(path).parse();
}

// Returns an empty text on success and otherwise the reason. Temple and spawns are not written; of
// the spawns this format gets only the name of the spawn file.
std::string writeNodeTreeMap(const MapSource& source, const std::string& path)
{
    MapWriter writer;
    if (!writer.create(path)) return "cannot create " + path;
    std::string header;
    appendLE(header, VKBM_FORMAT_VERSION, 4);
    appendLE(header, source.width, 2);
    appendLE(header, source.height, 2);
    // These are the versions of the item types that parsing loaded, not of the map.
    appendLE(header, itemTypeRegistry.getMajorVersion(), 4);
    appendLE(header, itemTypeRegistry.getMinorVersion(), 4);
    // From here on `ok` gathers the result: once it is false the && chains skip further writes,
    // and the error is reported once at the end.
    bool ok = writer.writeNodeStart(NODE_MAP_ROOT) && writer.properties(header);

    std::string data;
    if (!source.description.empty()) {
        data.push_back(char(VKBM_ATTR_DESCRIPTION));
        appendText(data, source.description);
    }
    if (!source.spawnFile.empty()) {
        data.push_back(char(VKBM_ATTR_SPAWN_FILE));
        appendText(data, source.spawnFile);
    }
    ok = ok && writer.writeNodeStart(NODE_MAP_DATA) && writer.properties(data);

    // Tiles by area of 256 x 256 on one floor; the map order of positions is floor, row, column,
    // so an area's tiles are gathered first.
    std::map<Position, std::vector<const std::pair<const Position, SourceTile>*>> areas;
    // The keys clear the low byte of x and y: the tile 1000 500 7 falls in the area 768 256 7.
    // Only pointers are gathered, which stay valid because `source` does not change meanwhile.
    for (const auto& entry : source.tiles)
        areas[Position(entry.first.x & 0xFF00, entry.first.y & 0xFF00, entry.first.z)].push_back(&entry);
    for (const auto& [base, tiles] : areas) {
        std::string record;
        appendLE(record, uint32_t(base.x), 2);
        appendLE(record, uint32_t(base.y), 2);
        appendLE(record, uint32_t(base.z), 1);
        ok = ok && writer.writeNodeStart(VKBM_NODE_TILE_AREA) && writer.properties(record);
        for (const auto* entry : tiles) ok = ok && writer.tile(entry->first, entry->second);
        ok = ok && writer.writeNodeEnd();
    }
    // Ends the map data node first, then the root.
    ok = ok && writer.writeNodeEnd() && writer.writeNodeEnd();
    // close() stands first so that it runs even after a failed write; the other way round, &&
    // would skip it.
    ok = writer.close() && ok;
    return ok ? "" : "write failed: " + path;
}

// The root carries the size and the spawn file's name; description, temple and spawns are not
// written.
std::string writeXmlMap(const MapSource& source, const std::string& path)
{
    const XmlDocument doc = newXmlDocument("map");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlNewProp(root, BAD_CAST "width", BAD_CAST std::to_string(source.width).c_str());
    xmlNewProp(root, BAD_CAST "height", BAD_CAST std::to_string(source.height).c_str());
    if (!source.spawnFile.empty()) xmlNewProp(root, BAD_CAST "spawnfile", BAD_CAST source.spawnFile.c_str());
    for (const auto& [pos, tile] : source.tiles) {
        xmlNodePtr element = xmlNewChild(root, nullptr, BAD_CAST "tile", nullptr);
        xmlNewProp(element, BAD_CAST "x", BAD_CAST std::to_string(pos.x).c_str());
        xmlNewProp(element, BAD_CAST "y", BAD_CAST std::to_string(pos.y).c_str());
        xmlNewProp(element, BAD_CAST "z", BAD_CAST std::to_string(pos.z).c_str());
        if (tile.ground) xmlNewProp(element, BAD_CAST "ground", BAD_CAST std::to_string(tile.ground).c_str());
        if (tile.protectionZone) xmlNewProp(element, BAD_CAST "pz", BAD_CAST "1");
        // Tile items go in the given order, unlike in the node tree, because this loader appends
        // them. Only the contents of containers are turned round, in xmlItem.
        for (const SourceItem& it : tile.items) xmlAddChild(element, xmlItem(it));
    }
    const bool ok = xmlSaveFormatFileEnc(path.c_str(), doc.get(), "UTF-8", 1) != -1;  // indented, to be read
    return ok ? "" : "cannot write " + path;
}

namespace {

// The operator bytes and layout of the older binary map, as IOMapBin reads them.
constexpr char BINARY_HEADER[] = {'V', 'K', 'M', char(VKM_REVISION), char(VKM_REVISION), char(VKM_NEWEST_MINOR)};

// Why the older binary map cannot carry the item, or empty when it can.
std::string binaryRefusal(const SourceItem& it)
{
    // Ids are stored less this base, so a smaller one would wrap round to a wrong id. Counts and
    // teleports are not refused below, as the format has properties for them.
    if (it.id < VKM_ITEM_ID_BASE) return "item " + std::to_string(it.id) + " is below the ids it stores";
    if (it.actionId || it.uniqueId || it.text || it.description || it.depot || !it.contents.empty())
        return "the older binary map carries no action or unique ids, texts, depots or contents";
    return "";
}

}  // namespace

// The whole map is built in memory and the file opened only at the end, so a refusal on the way
// leaves an existing file as it was.
std::string writeBinaryMap(const MapSource& source, const std::string& path)
{
    std::string out(BINARY_HEADER, sizeof BINARY_HEADER);
    appendLE(out, VKM_NEWEST_BUILD, 2);
    if (!source.description.empty()) {
        // The length is stored in one byte.
        if (source.description.size() > 0xFF) return "the description is longer than 255 characters";
        out.push_back(char(VKM_NAME_AUTHOR));
        out.push_back(char(source.description.size()));
        out += source.description;
        out.push_back(char(0));  // no author
    }
    out.push_back(char(VKM_DIMENSIONS));
    appendLE(out, source.width, 2);
    appendLE(out, source.height, 2);
    if (source.temple) {
        out.push_back(char(VKM_TEMPLE));
        appendLE(out, uint32_t(source.temple->first.x), 2);
        appendLE(out, uint32_t(source.temple->first.y), 2);
        appendLE(out, uint32_t(source.temple->first.z), 1);
        appendLE(out, source.temple->second, 1);
    }
    out.push_back(char(VKM_TILES));
    for (const auto& [pos, tile] : source.tiles) {
        if (tile.ground == 0) return "the older binary map gives every tile a ground";
        if (tile.ground < VKM_ITEM_ID_BASE)
            return "ground " + std::to_string(tile.ground) + " is below the ids the older binary map stores";
        appendLE(out, uint32_t(pos.x), 2);
        appendLE(out, uint32_t(pos.y), 2);
        appendLE(out, uint32_t(pos.z), 1);
        // An id equal to the base is stored as 0, so the loader must add the same base again.
        appendLE(out, uint32_t(tile.ground - VKM_ITEM_ID_BASE), 2);
        out.push_back(char(tile.protectionZone ? 1 : 0));
        if (!tile.items.empty()) {
            out.push_back(char(VKM_TILE_ITEMS));
            // One byte is enough for the number, because parse() has limited the items on a tile.
            out.push_back(char(tile.items.size()));
            // The loader appends them in file order, as the XML loader does.
            for (const SourceItem& it : tile.items) {
                if (const std::string refusal = binaryRefusal(it); !refusal.empty()) return refusal;
                appendLE(out, uint32_t(it.id - VKM_ITEM_ID_BASE), 2);
                // A given count of 0 is written as well; only a missing one is left out.
                if (it.count) {
                    out.push_back(char(VKM_ITEM_COUNT));
                    out.push_back(char(0));
                    out.push_back(char(*it.count));
                }
                if (it.teleport) {
                    out.push_back(char(VKM_ITEM_TELEPORT));
                    out.push_back(char(0));
                    appendLE(out, uint32_t(it.teleport->x), 2);
                    appendLE(out, uint32_t(it.teleport->y), 2);
                    appendLE(out, uint32_t(it.teleport->z), 1);
                }
                // Each item ends its own properties. The mark after the items ends those of the
                // tile and is written even when there are none.
                out.push_back(char(VKM_PROPERTIES_END));
            }
        }
        out.push_back(char(VKM_PROPERTIES_END));
    }
    // A position of all ones in place of the next tile ends the list. No tile can be taken for it,
    // since floors go no higher than 15.
    appendLE(out, 0xFFFF, 2);
    appendLE(out, 0xFFFF, 2);
    appendLE(out, 0xFF, 1);
    if (!source.spawns.empty()) {
        if (source.spawns.size() > 0xFFFF) return "more spawns than the older binary map holds";
        out.push_back(char(VKM_SPAWNS));
        appendLE(out, uint32_t(source.spawns.size()), 2);
        for (const SourceSpawn& spawn : source.spawns) {
            // The parser allows names of 1 to 255 characters, so the length fits its byte and is
            // never 0.
            out.push_back(char(spawn.name.size()));
            out += spawn.name;
            appendLE(out, uint32_t(spawn.centre.x), 2);
            appendLE(out, uint32_t(spawn.centre.y), 2);
            appendLE(out, uint32_t(spawn.centre.z), 1);
            out.push_back(char(spawn.radius - 1));  // the loader adds one
            out.push_back(char(spawn.count));
            appendLE(out, spawn.interval, 2);
            out.push_back(char(0));
        }
    }
    out.push_back(char(VKM_END));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), std::streamsize(out.size()));
    // A file that could not be opened is caught here too, since the stream's failure state remains
    // through the write.
    return file.good() ? "" : "cannot write " + path;
}

// Turns a CompileError into the returned text, so callers have one way to learn of a failure: an
// empty text means success.
std::string compileBinaryMap(const std::string& sourcePath, const std::string& binaryPath)
{
    try {
        const MapSource source = parseMapSource(sourcePath);
        // Required even of a source that places no items.
        if (source.itemsPath.empty()) return sourcePath + ": no items statement";
        return writeBinaryMap(source, binaryPath);
    } catch (const CompileError& e) {
        return e.what();
    }
}

// Both maps come from one parse and so describe the same tiles. An empty XML path asks for the
// node tree alone.
std::string compileMapSource(const std::string& sourcePath, const std::string& nodeTreePath,
                             const std::string& xmlPath)
{
    try {
        const MapSource source = parseMapSource(sourcePath);
        if (source.itemsPath.empty()) return sourcePath + ": no items statement";
        std::string error = writeNodeTreeMap(source, nodeTreePath);
        // The XML map is tried only after the node tree succeeded. If it then fails, the node tree
        // file stays, though an error is returned.
        if (error.empty() && !xmlPath.empty()) error = writeXmlMap(source, xmlPath);
        return error;
    } catch (const CompileError& e) {
        return e.what();
    }
}
