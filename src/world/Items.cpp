// Loading the item-type registry: the node-tree database (a root with the version record, one
// child node per type: flag bits, then attribute records) and the item XML that adds a few
// settings to known types.
#include "world/Items.h"

#include <bit>
#include <cstdint>

#include <libxml/tree.h>

#include "foundation/Console.h"
#include "foundation/LittleEndian.h"
#include "foundation/XmlFile.h"
#include "world/FileLoader.h"

// Fills the process-wide registry that items consult for their properties. The binary load comes
// first: it checks the version, then turns each child node into one type by reading its flags and
// attribute records, and files it under its server id with a client id lookup beside it. The XML
// load comes after, because it only adjusts types already there and never creates one. A failed
// binary load keeps the types stored before the failure, so its result must be checked.
Items itemTypeRegistry;

namespace {

constexpr uint8_t ROOT_ATTR_VERSION = 0x01;
constexpr uint16_t VERSION_RECORD_SIZE = 140;
constexpr uint32_t SUPPORTED_MINOR_VERSION = 3;
constexpr size_t MAX_TEXT_LENGTH = 127;
constexpr uint16_t FLUID_ID_BASE = 20000;  // ids 20001..20099 name the fluids 1..99

// Positions in the flag word of the file; renumbering one would misread existing databases.
enum ItemFlag : uint32_t {
    FLAG_BLOCK_SOLID = 1u << 0,
    FLAG_BLOCK_PROJECTILE = 1u << 1,
    FLAG_BLOCK_PATHFIND = 1u << 2,
    FLAG_ACCEPTS_ITEMS = 1u << 3,
    FLAG_USEABLE = 1u << 4,
    FLAG_PICKUPABLE = 1u << 5,
    FLAG_MOVEABLE = 1u << 6,
    FLAG_STACKABLE = 1u << 7,
    FLAG_FLOORCHANGE_DOWN = 1u << 8,
    FLAG_FLOORCHANGE_NORTH = 1u << 9,
    FLAG_FLOORCHANGE_EAST = 1u << 10,
    FLAG_FLOORCHANGE_SOUTH = 1u << 11,
    FLAG_FLOORCHANGE_WEST = 1u << 12,
    FLAG_ALWAYS_ON_TOP = 1u << 13,
    FLAG_READABLE = 1u << 14,
    FLAG_ROTATABLE = 1u << 15,
    FLAG_NO_DECAY = 1u << 19,
};

// The unused codes are named so that their length is still checked. A code not listed here is
// accepted at any length.
enum ItemAttribute : uint8_t {
    ATTR_SERVER_ID = 0x10,
    ATTR_CLIENT_ID = 0x11,
    ATTR_NAME = 0x12,
    ATTR_DESCRIPTION = 0x13,
    ATTR_SPEED = 0x14,
    ATTR_SLOT = 0x15,
    ATTR_MAX_ITEMS = 0x16,
    ATTR_WEIGHT = 0x17,
    ATTR_RUNE_MAGIC_LEVEL = 0x1B,
    ATTR_UNUSED_1C = 0x1C,
    ATTR_ROTATE_TO = 0x1E,
    ATTR_UNUSED_20 = 0x20,
    ATTR_UNUSED_21 = 0x21,
    ATTR_UNUSED_22 = 0x22,
    ATTR_UNUSED_23 = 0x23,
    ATTR_DECAY = 0x25,
    ATTR_WEAPON = 0x26,
    ATTR_AMMO = 0x27,
    ATTR_ARMOR = 0x28,
    ATTR_WRITEABLE = 0x29,
    ATTR_LIGHT = 0x2A,
};

// Slot code of the database to the slot mask; other codes leave the mask as it was.
uint16_t slotMaskFromCode(uint16_t code, uint16_t mask)
{
    switch (code) {
    case 1: return SLOTP_HEAD;
    case 2: return SLOTP_ARMOR;
    case 3: return SLOTP_LEGS;
    case 4: return SLOTP_BACKPACK;
    // The mark alone names no hand; the caller adds both hand slots.
    case 6: return SLOTP_TWO_HAND;
    case 7: return SLOTP_FEET;
    case 8: return SLOTP_NECKLACE;
    case 9: return SLOTP_RING;
    default: return mask;
    }
}

// Nearly every property is overwritten, so a clear bit also undoes a default: moveable starts true
// and becomes false without its bit. The group must be set before the call, as the last line
// depends on it.
void applyFlags(ItemType& type, uint32_t flags)
{
    type.blockSolid = flags & FLAG_BLOCK_SOLID;
    type.blockProjectile = flags & FLAG_BLOCK_PROJECTILE;
    type.blockPathFind = flags & FLAG_BLOCK_PATHFIND;
    type.acceptsItems = flags & FLAG_ACCEPTS_ITEMS;
    type.useable = flags & FLAG_USEABLE;
    type.pickupable = flags & FLAG_PICKUPABLE;
    type.moveable = flags & FLAG_MOVEABLE;
    type.stackable = flags & FLAG_STACKABLE;
    type.floorChangeDown = flags & FLAG_FLOORCHANGE_DOWN;
    type.floorChangeNorth = flags & FLAG_FLOORCHANGE_NORTH;
    type.floorChangeEast = flags & FLAG_FLOORCHANGE_EAST;
    type.floorChangeSouth = flags & FLAG_FLOORCHANGE_SOUTH;
    type.floorChangeWest = flags & FLAG_FLOORCHANGE_WEST;
    type.alwaysOnTop = flags & FLAG_ALWAYS_ON_TOP;
    // Added rather than assigned, because read and write permission come from two sources, this
    // bit and the group.
    if (flags & FLAG_READABLE) type.rwFlags |= ITEM_READABLE;
    type.rotatable = flags & FLAG_ROTATABLE;
    // The bit is a negative: set means the type does not decay.
    type.canDecay = !(flags & FLAG_NO_DECAY);
    if (type.group == ITEM_GROUP_WRITEABLE) type.rwFlags |= ITEM_WRITEABLE;
}

// The low half comes first in the file. For 1.0 the halves are 0 and 0x3FF00000, joined to the
// 64-bit pattern of the double.
bool readDouble(PropertyStream& stream, double& value)
{
    uint32_t low, high;
    if (!stream.readU32(low) || !stream.readU32(high)) return false;
    value = std::bit_cast<double>(uint64_t(high) << 32 | low);
    return true;
}

// Stops at the first zero byte or at the length, so text without a terminator is taken whole and
// never read beyond its record.
std::string textUpToZero(const uint8_t* bytes, size_t length)
{
    size_t end = 0;
    while (end < length && bytes[end] != 0) ++end;
    return std::string(reinterpret_cast<const char*>(bytes), end);
}

// Applies one attribute whose data is the whole of the stream; false when its length is wrong.
// A weight is read in any case but kept only when weighed.
bool applyAttribute(ItemType& type, uint8_t attribute, PropertyStream& data, bool weighed)
{
    // Taken before any read, because the stream's size is what remains of it.
    const size_t length = data.size();
    uint16_t u16 = 0, second = 0;
    uint8_t b[5] = {};
    switch (attribute) {
    case ATTR_SERVER_ID:
        if (length != 2 || !data.readU16(u16)) return false;
        // 20001 becomes 1 and 20099 becomes 99, while 20000 and 20100 stay. An item's fluid byte
        // can then be used directly as the id of the type that names it.
        type.id = (u16 > FLUID_ID_BASE && u16 < FLUID_ID_BASE + 100) ? uint16_t(u16 - FLUID_ID_BASE) : u16;
        return true;
    case ATTR_CLIENT_ID:
        return length == 2 && data.readU16(type.clientId);
    case ATTR_NAME:
    case ATTR_DESCRIPTION: {
        const uint8_t* bytes;
        // A text over the limit fails the record, and with it the whole load, rather than being
        // shortened.
        if (length > MAX_TEXT_LENGTH || !data.readBytes(length, bytes)) return false;
        (attribute == ATTR_NAME ? type.name : type.description) = textUpToZero(bytes, length);
        return true;
    }
    case ATTR_SPEED:
        return length == 2 && data.readU16(type.speed);
    case ATTR_SLOT:
        if (length != 2 || !data.readU16(u16)) return false;
        // A known code replaces the earlier mask, and the common slots are added back each time.
        // Code 8 gives 0x2 | 0x230 = 0x232.
        type.slotPosition = uint16_t(slotMaskFromCode(u16, type.slotPosition) | SLOTP_HANDS_AND_AMMO);
        return true;
    case ATTR_MAX_ITEMS:
        return length == 2 && data.readU16(type.maxItems);
    case ATTR_WEIGHT: {
        double weight;
        if (length != 8 || !readDouble(data, weight)) return false;
        if (weighed) type.weight = weight;
        return true;
    }
    case ATTR_RUNE_MAGIC_LEVEL:
        if (length != 2 || !data.readU16(u16)) return false;
        // Any value stored here makes Item treat the type as a rune, since only -1 means none. For
        // the rune group it is replaced after the node has been read.
        type.runeMagicLevel = u16;
        return true;
    case ATTR_UNUSED_1C:
        return length == 1;
    case ATTR_ROTATE_TO:
        if (length != 2 || !data.readU16(u16)) return false;
        type.rotateTo = u16;
        return true;
    case ATTR_UNUSED_20:
        return length == 16;
    case ATTR_UNUSED_21:
    case ATTR_UNUSED_22:
    case ATTR_UNUSED_23:
        return length == 2;
    case ATTR_DECAY:
        if (length != 4 || !data.readU16(u16) || !data.readU16(second)) return false;
        // The target id comes first, then the time in seconds.
        type.decayTo = u16;
        type.decayTime = second;
        return true;
    case ATTR_WEAPON:
        if (length != 5) return false;
        // The results need no check: the length test has already ensured five bytes.
        for (uint8_t& byte : b) data.readU8(byte);
        type.weaponType = b[0];
        type.ammoType = b[1];
        type.shootType = shootTypeFromFile(b[2]);
        type.attack = b[3];
        type.defence = b[4];
        return true;
    case ATTR_AMMO:
        if (length != 3) return false;
        for (int i = 0; i < 3; ++i) data.readU8(b[i]);
        type.ammoType = b[0];
        type.shootType = shootTypeFromFile(b[1]);
        type.attack = b[2];
        // The record carries no weapon type of its own, so it is set here. Item::isWeapon answers
        // false for this type.
        type.weaponType = WEAPON_AMMO;
        return true;
    case ATTR_ARMOR: {
        double weight;
        // Only ten of the twelve bytes are read, two for the armor and eight for the weight. The
        // rest is harmless to the next record, because each attribute has its own stream.
        if (length != 12 || !data.readU16(u16) || !readDouble(data, weight)) return false;
        type.armor = u16;
        if (weighed) type.weight = weight;
        return true;
    }
    case ATTR_WRITEABLE:
        return length == 2 && data.readU16(type.writtenItemId);
    case ATTR_LIGHT:
        if (length != 4 || !data.readU16(u16) || !data.readU16(second)) return false;
        type.lightLevel = u16;
        type.lightColor = second;
        return true;
    default:
        return true;  // not used by the server
    }
}

// The version record of the root; false when the root's properties are cut short or the
// record has the wrong length. Anything but the version attribute leaves the version as it is.
bool readVersion(PropertyStream& root, uint32_t& major, uint32_t& minor, uint32_t& build)
{
    uint32_t unused;
    uint8_t attribute;
    // The leading number is read only to move the stream on to the attribute.
    if (!root.readU32(unused) || !root.readU8(attribute)) return false;
    if (attribute != ROOT_ATTR_VERSION) return true;
    uint16_t length;
    const uint8_t* record;
    // The length must match exactly, though only the first twelve bytes are used, as three
    // little-endian numbers.
    if (!root.readU16(length) || length != VERSION_RECORD_SIZE || !root.readStruct<VERSION_RECORD_SIZE>(record))
        return false;
    major = readLE32(record);
    minor = readLE32(record + 4);
    build = readLE32(record + 8);
    return true;
}

// One type node's properties: the flags, then attribute records up to the end.
int32_t readType(ItemType& type, uint8_t group, PropertyStream& props, bool weighed)
{
    // The flags occur once, ahead of all attributes. A node without properties skips the loop and
    // succeeds with every default, id 0 included.
    bool flagsRead = false;
    while (props.size() > 0) {
        // Set before the flags are applied, since applyFlags looks at the group.
        type.group = group;
        if (group > ITEM_GROUP_LAST) return ERROR_INVALID_FORMAT;
        if (!flagsRead) {
            uint32_t flags;
            if (!props.readU32(flags)) return ERROR_INVALID_FORMAT;
            applyFlags(type, flags);
            flagsRead = true;
            // Flags with no attributes make a complete node.
            if (props.size() == 0) break;
        }
        uint8_t attribute;
        uint16_t length;
        const uint8_t* bytes;
        props.readU8(attribute);
        // At least one byte must follow the length field, so an attribute of length 0 is refused
        // when it ends the node.
        if (props.size() == 0 || !props.readU16(length) || props.size() == 0) return ERROR_INVALID_FORMAT;
        if (!props.readBytes(length, bytes)) return ERROR_INVALID_FORMAT;
        PropertyStream data;
        // A stream limited to this attribute keeps a wrong length from reading into the next one.
        data.init(bytes, length);
        if (!applyAttribute(type, attribute, data, weighed)) return ERROR_INVALID_FORMAT;
    }
    return ERROR_NONE;
}

}  // namespace

// Codes 1 to 13 are kept and 15 moves down to 14. Everything else, 14 included, means no missile.
int32_t shootTypeFromFile(int32_t code)
{
    if (code >= 1 && code <= 13) return code;
    if (code == 15) return 14;
    return 0;
}

int32_t Items::loadFromBinary(const std::string& path, const ItemLoadOptions& options)
{
    // A file without a version record must not pass on the version of an earlier load.
    majorVersion = minorVersion = buildNumber = 0;

    ItemLoader loader;
    if (!loader.open(path.c_str(), false, true)) return loader.getError();

    NodeOffset root = NO_NODE;
    uint8_t rootType = 0;
    PropertyStream rootProps;
    // A root that cannot be read leaves the version at 0, which is refused below.
    if (loader.firstChild(NO_NODE, root, rootType) && loader.readNodePropertyStream(root, rootProps) &&
        !readVersion(rootProps, majorVersion, minorVersion, buildNumber))
        return ERROR_INVALID_FORMAT;
    // The version is checked before any node is read, so a refused file leaves the stored types
    // untouched.
    if (minorVersion != SUPPORTED_MINOR_VERSION) {
        // The system's own text, spelling and all.
        consoleOut.line("Not supported items.vkb client version.");
        return ERROR_INVALID_FORMAT;
    }

    int32_t result = ERROR_NONE;
    // Returning false stops the walk. A type that fails to parse leaves its error in result; a
    // node whose properties cannot be read leaves result clear, and the loader's own error is
    // returned at the end.
    const bool walked = loader.forEachChild(root, [&](NodeOffset node, uint8_t group) {
        PropertyStream props;
        if (!loader.readNodePropertyStream(node, props)) return false;
        auto itemType = std::make_unique<ItemType>();
        result = readType(*itemType, group, props, options.capsystem);
        if (result != ERROR_NONE) return false;

        if (itemType->group == ITEM_GROUP_RUNE) {
            const auto rune = options.runeMagicLevels.find(itemType->id);
            // The level comes from the options, whatever the database said. A rune missing there
            // gets 0, not -1, so it still counts as a rune.
            itemType->runeMagicLevel = rune != options.runeMagicLevels.end() ? rune->second : 0;
        }
        // When two types share a client id, the later one in the file wins.
        clientIds[itemType->clientId] = itemType->id;
        const uint16_t id = itemType->id;
        // The table is indexed by server id and grows to the highest one seen; ids in between stay
        // null. A repeated id replaces the earlier type.
        if (id >= types.size()) types.resize(size_t(id) + 1);
        types[id] = std::move(itemType);
        return true;
    });
    // A parse error comes first, as it says more precisely why the walk stopped.
    if (result != ERROR_NONE) return result;
    // The walk also ends on a corrupt sibling or a cut-off file: that is a failed load, not
    // the end of the list.
    return walked ? ERROR_NONE : loader.getError();
}

// False only for an unreadable file or a wrong root; entries that are refused are reported and
// skipped, and the result is still true.
bool Items::loadFromXml(const std::string& path)
{
    const XmlDocument doc = readXmlFile(path);
    if (!doc) return false;
    const xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!isXmlElement(root, "items")) return false;
    // Numbers are read whole: one cut down to its field would change another type or value.
    const auto fits = [](const std::optional<int64_t>& number, int64_t low, int64_t high) {
        // An absent number fits, which lets the optional attributes pass.
        return !number || (*number >= low && *number <= high);
    };
    for (xmlNodePtr node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "item")) continue;
        const std::optional<int64_t> id = readXmlWideNumber(node, "id");
        // An entry without an id is skipped silently, unlike one with an unusable id.
        if (!id) continue;
        const auto charges = readXmlWideNumber(node, "charges");
        const auto time = readXmlWideNumber(node, "time");
        // The range is tested on the full number: 67684 cut to 16 bits would be 2148, the gold
        // coin.
        const bool known = fits(id, 0, UINT16_MAX) && size_t(*id) < types.size();
        ItemType* found = known ? types[size_t(*id)].get() : nullptr;
        // Every check comes before the first change, so an entry is applied whole or not at all.
        // The null test catches ids that lie in a gap of the table.
        if (!found || !fits(charges, INT32_MIN, INT32_MAX) || !fits(time, INT32_MIN, INT32_MAX)) {
            consoleOut.line("invalid item ", *id);
            continue;
        }
        ItemType& type = *found;
        // Presence is enough; the value is not looked at.
        if (readXmlAttribute(node, "questbox")) {
            type.pickupable = false;
            type.moveable = false;
        }
        if (const auto door = readXmlWideNumber(node, "door")) type.door = *door != 0;
        // Items take these values when constructed, so those already made keep their old ones.
        if (charges) type.charges = int32_t(*charges);
        if (time) type.time = int32_t(*time);
    }
    return true;
}
