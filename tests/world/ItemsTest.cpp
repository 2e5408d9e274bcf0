// The item-type registry: loading the node-tree database (version record, groups, flag bits,
// attributes, every failure code, truncated and corrupt files) and applying the item XML.
#include "world/Items.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "world/FileLoader.h"
#include "support/ItemFixtures.h"
#include "support/TestSupport.h"

namespace {

// Hex bytes of the given length, for attribute data whose content does not matter.
std::string filler(size_t length)
{
    // The node description takes raw bytes as x"...", two hex digits per byte. A length of 0 gives
    // x"", a valid empty attribute.
    std::string hex = "x\"";
    for (size_t i = 0; i < length; ++i) hex += "41";
    return hex + "\"";
}

// Describes one type node: the flags come first, then the server id, then any further attributes.
// The defaults give a plain item, so a test names only what it is about.
std::string typeNode(uint16_t id, const std::string& more = "", const std::string& group = "GROUP_NONE",
                     const std::string& flags = "FLAGS_ITEM")
{
    // The brackets stand for the 16-bit length followed by the data, so the length always fits.
    // Tests that need a wrong length leave the brackets out and write the length themselves.
    return "node " + group + " { u32 " + flags + " u8 ATTR_SERVER_ID [u16 " + std::to_string(id) + "] " + more + " }\n";
}

// Loads with the cap system on, so weights are kept, unless a test says otherwise.
class ItemsLoad : public ::testing::Test {
protected:
    int32_t load(const std::string& description, const ItemLoadOptions& options = capSystem(true))
    {
        // The file is rewritten under the same name for each call, while the registry is the same
        // for the whole test, so a later load meets whatever state the earlier one left.
        return registry.loadFromBinary(dir.nodeTree("items.vkb", description), options);
    }
    int32_t loadTypes(const std::string& typeNodes) { return load(itemDatabase(typeNodes)); }
    // An unknown id yields one shared default type, so a type is known when its address differs
    // from that of an id nothing was stored under. This works only while the test stores no type
    // 65535.
    bool known(uint16_t id) const { return &registry.getType(id) != &registry.getType(65535); }

    ScratchDir dir;
    Items registry;
};

TEST_F(ItemsLoad, VersionRecordIsCheckedAndKept)
{
    const std::string notSupported = "Not supported items.vkb client version.\n";
    // Three numbers of 4 bytes and 127 of filler make 139; with 129 the record has 141. Both are
    // one byte off the 140 that the record must have.
    const std::string record139 = "u8 1 [ u32 1 u32 3 u32 1 " + filler(127) + " ]";
    const std::string record141 = "u8 1 [ u32 1 u32 3 u32 1 " + filler(129) + " ]";
    struct Case {
        const char* what;
        std::string description;
        int32_t result;
        std::string output;
    };
    // The message is printed when the root could be read but its version is not 3, which includes
    // a root without a version record. A damaged root or a record of the wrong size fails without
    // a word, hence the empty outputs.
    const Case cases[] = {
        {"minor 3, any major and build", itemDatabase("", 3, 99, 1234), 0, ""},
        {"minor 2", itemDatabase("", 2), ERROR_INVALID_FORMAT, notSupported},
        {"minor 4", itemDatabase("", 4), ERROR_INVALID_FORMAT, notSupported},
        {"no version attribute", "node 0 { u32 0 u8 2 [ u32 3 ] }", ERROR_INVALID_FORMAT, notSupported},
        {"root without properties", "node 0 { }", ERROR_INVALID_FORMAT, ""},
        {"root cut inside the first number", "node 0 { u16 0 }", ERROR_INVALID_FORMAT, ""},
        {"version record of 139 bytes", "node 0 { u32 0 " + record139 + " }", ERROR_INVALID_FORMAT, ""},
        {"version record of 141 bytes", "node 0 { u32 0 " + record141 + " }", ERROR_INVALID_FORMAT, ""},
        {"version record cut short", "node 0 { u32 0 u8 1 u16 140 u32 1 u32 3 }", ERROR_INVALID_FORMAT, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(load(c.description), c.result) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.what;
    }

    // A good file is loaded first so that the registry holds a version that could wrongly survive
    // into the next load.
    ASSERT_EQ(load(itemDatabase("", 3, 99, 1234)), 0);
    EXPECT_EQ(registry.getMajorVersion(), 99u);
    EXPECT_EQ(registry.getMinorVersion(), 3u);
    EXPECT_EQ(registry.getBuildNumber(), 1234u);
    // A later file without a version record must not pass on the earlier version.
    testing::internal::CaptureStdout();
    // The load has to fail on a version of 0, not succeed on the 3 remembered from before.
    EXPECT_EQ(load("node 0 { u32 0 u8 2 [ u32 3 ] }"), ERROR_INVALID_FORMAT);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(registry.getMinorVersion(), 0u);
    EXPECT_EQ(registry.getMajorVersion(), 0u);
}

TEST_F(ItemsLoad, UnreadableFilesGiveTheReaderCodes)
{
    EXPECT_EQ(registry.loadFromBinary(dir.file("missing.vkb")), ERROR_CAN_NOT_OPEN);
    // A file of three bytes is too short to hold the leading 32-bit number. It is reported as a
    // wrong version, not as one that cannot be opened.
    EXPECT_EQ(registry.loadFromBinary(dir.write("short.vkb", std::string(3, '\0'))), ERROR_INVALID_FILE_VERSION);
    // The length 7 is given because the literal contains zero bytes; without it the string would
    // end at the first of them.
    EXPECT_EQ(registry.loadFromBinary(dir.write("ident.vkb", std::string("\x01\0\0\0\xfe\0\xff", 7))),
              ERROR_INVALID_FILE_VERSION);
}

TEST_F(ItemsLoad, CorruptSiblingFailsTheLoadAndKeepsTheTypesBefore)
{
    // The raw byte stands where the next node should start. Type 100 is stored before the reader
    // gets there and is not taken back, so a caller has to look at the result and not at what is
    // in the registry.
    const std::string description =
        itemDatabase(typeNode(100) + "raw x\"00\"\n" + typeNode(101));
    EXPECT_EQ(load(description), ERROR_INVALID_FORMAT);
    EXPECT_TRUE(known(100));
    EXPECT_FALSE(known(101));
}

TEST_F(ItemsLoad, EveryTruncationOfTheFileFails)
{
    const std::string whole = dir.nodeTree("whole.vkb", itemDatabase(typeNode(100, "u8 ATTR_NAME [\"sword\"]") +
                                                                      typeNode(101, "u8 ATTR_NAME [\"axe\"]")));
    const std::string bytes = readWholeFile(whole);
    // The uncut file has to load, otherwise the failures below would prove nothing about the cuts.
    ASSERT_EQ(registry.loadFromBinary(whole), 0);
    testing::internal::CaptureStdout();
    // The loop tries every shorter length, from the empty file to one byte missing. A cut in the
    // version record or between two nodes has to be noticed just as one in the middle of a name.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // A new registry for each cut keeps types and version numbers from an earlier pass out of
        // the result.
        Items fresh;
        const std::string cut = dir.write("cut.vkb", bytes.substr(0, length));
        EXPECT_NE(fresh.loadFromBinary(cut), 0) << "cut after " << length << " of " << bytes.size() << " bytes";
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(ItemsLoad, MalformedTypeNodesFailWithFormatError)
{
    struct Case {
        const char* what;
        std::string node;
    };
    // Each node breaks off at another step of reading: 3 of the 4 flag bytes, an attribute id
    // without length, 1 of 2 length bytes, or 2 data bytes where 4 are announced. An empty
    // attribute fails only at the very end of a node; the next test accepts one that is followed
    // by another attribute.
    const Case cases[] = {
        {"flags cut short", "node 0 { u8 1 u8 2 u8 3 }"},
        {"attribute id as the last byte", "node 0 { u32 0 u8 ATTR_SERVER_ID }"},
        {"attribute length cut short", "node 0 { u32 0 u8 ATTR_SERVER_ID u8 2 }"},
        {"empty attribute as the last one", "node 0 { u32 0 u8 0x05 u16 0 }"},
        {"attribute data past the end", "node 0 { u32 0 u8 ATTR_SERVER_ID u16 4 u16 1 }"},
        {"group above 12", "node 13 { u32 0 }"},
    };
    for (const Case& c : cases) EXPECT_EQ(loadTypes(c.node), ERROR_INVALID_FORMAT) << c.what;
}

TEST_F(ItemsLoad, AttributeOfTheWrongLengthFails)
{
    // Each pair is an attribute and a length it must not have. For 0x12 and 0x13 the length 128 is
    // just one above the longest text allowed.
    const std::pair<int, size_t> wrong[] = {
        {0x10, 3}, {0x11, 1}, {0x12, 128}, {0x13, 128}, {0x14, 1}, {0x15, 3},  {0x16, 1},
        {0x17, 4}, {0x1B, 1}, {0x1C, 2},   {0x1E, 1},   {0x20, 15}, {0x21, 1}, {0x22, 3},
        {0x23, 1}, {0x25, 2}, {0x26, 4},   {0x27, 2},   {0x28, 10}, {0x29, 1}, {0x2A, 2},
    };
    for (const auto& [attribute, length] : wrong) {
        const std::string node = "node 0 { u32 0 u8 " + std::to_string(attribute) + " [" + filler(length) + "] }";
        EXPECT_EQ(loadTypes(node), ERROR_INVALID_FORMAT) << "attribute " << attribute << " length " << length;
    }
    // Attributes the server does not use are skipped whatever their length.
    const std::pair<int, size_t> skipped[] = {{0x05, 0}, {0x05, 300}, {0x18, 9}, {0x1D, 1}, {0x24, 7}, {0x2B, 2}};
    for (const auto& [attribute, length] : skipped) {
        // The name after the skipped attribute shows that the reader moved on by exactly the
        // stored length; one byte too few or too many would lose it.
        const std::string node = typeNode(300, "u8 " + std::to_string(attribute) + " [" + filler(length) +
                                                   "] u8 ATTR_NAME [\"after\"]");
        ASSERT_EQ(loadTypes(node), 0) << "attribute " << attribute;
        EXPECT_EQ(registry.getType(300).name, "after");
    }
}

TEST_F(ItemsLoad, NamesAndDescriptionsUpTo127BytesEndAtTheFirstZero)
{
    // 127 bytes is the longest text accepted, and the last line of the test adds a single byte to
    // make it fail. The limit is an error, not a cut.
    const std::string name127(127, 'n');
    ASSERT_EQ(loadTypes(typeNode(100, "u8 ATTR_NAME [\"" + name127 + "\"]") +
                        typeNode(101, "u8 ATTR_NAME [\"short\\x00sword\"] u8 ATTR_DESCRIPTION [\"sharp\\x00ened\"]")),
              0);
    EXPECT_EQ(registry.getType(100).name, name127);
    EXPECT_EQ(registry.getType(101).name, "short");
    EXPECT_EQ(registry.getType(101).description, "sharp");
    EXPECT_EQ(loadTypes(typeNode(102, "u8 ATTR_NAME [\"" + name127 + "n\"]")), ERROR_INVALID_FORMAT);
}

TEST_F(ItemsLoad, EveryFlagBitSetsItsField)
{
    struct Case {
        uint32_t bit;
        bool ItemType::*field;
    };
    // The readable and no-decay bits are missing from this table because they do not set a bool to
    // true: one adds to rwFlags and the other clears canDecay. They get types of their own, 1002
    // and 1003.
    const Case cases[] = {
        {0x1, &ItemType::blockSolid},          {0x2, &ItemType::blockProjectile},
        {0x4, &ItemType::blockPathFind},       {0x8, &ItemType::acceptsItems},
        {0x10, &ItemType::useable},            {0x20, &ItemType::pickupable},
        {0x40, &ItemType::moveable},           {0x80, &ItemType::stackable},
        {0x100, &ItemType::floorChangeDown},   {0x200, &ItemType::floorChangeNorth},
        {0x400, &ItemType::floorChangeEast},   {0x800, &ItemType::floorChangeSouth},
        {0x1000, &ItemType::floorChangeWest},  {0x2000, &ItemType::alwaysOnTop},
        {0x8000, &ItemType::rotatable},
    };
    // Type 1000 has no flag at all. Type 1001 sets bits 16 to 31 except 0x80000, and all fields
    // must look the same as for type 1000.
    std::string nodes = typeNode(1000, "", "GROUP_NONE", "0") + typeNode(1001, "", "GROUP_NONE", "0xFFF70000") +
                        typeNode(1002, "", "GROUP_NONE", "FLAG_READABLE") +
                        typeNode(1003, "", "GROUP_NONE", "FLAG_NO_DECAY");
    // Row i of the table becomes type 2000 + i, so the checks below can find the type of each bit
    // again.
    for (size_t i = 0; i < std::size(cases); ++i)
        nodes += typeNode(uint16_t(2000 + i), "", "GROUP_NONE", std::to_string(cases[i].bit));
    ASSERT_EQ(loadTypes(nodes), 0);

    const ItemType& none = registry.getType(1000);
    // With flags read from a file, a missing bit clears its field. That includes moveable, which
    // is true in the default type given for unknown ids.
    for (const Case& c : cases) EXPECT_FALSE(none.*c.field) << "bit " << c.bit;
    EXPECT_EQ(none.rwFlags, 0);
    EXPECT_TRUE(none.canDecay);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ItemType& type = registry.getType(uint16_t(2000 + i));
        // Every field is compared for every bit, so a bit that sets the wrong field, or a second
        // one besides its own, is found as well.
        for (size_t j = 0; j < std::size(cases); ++j)
            EXPECT_EQ(type.*cases[j].field, i == j) << "bit " << cases[i].bit << " field of bit " << cases[j].bit;
        EXPECT_EQ(type.rwFlags, 0);
        EXPECT_TRUE(type.canDecay);
    }
    EXPECT_EQ(registry.getType(1002).rwFlags, ITEM_READABLE);
    EXPECT_FALSE(registry.getType(1003).canDecay);

    // The unused bits change nothing.
    const ItemType& unused = registry.getType(1001);
    for (const Case& c : cases) EXPECT_FALSE(unused.*c.field) << "bit " << c.bit;
    EXPECT_EQ(unused.rwFlags, 0);
    EXPECT_TRUE(unused.canDecay);
}

TEST_F(ItemsLoad, EveryGroupIsStoredWithItsTypeTests)
{
    std::string nodes;
    // Group n becomes type 100 + n, which lets the loop below compare each type test with the one
    // group it belongs to.
    for (int group = 0; group <= 12; ++group) nodes += typeNode(uint16_t(100 + group), "", std::to_string(group));
    // The group gives the writeable bit and the flag gives the readable one; neither may overwrite
    // the other.
    nodes += typeNode(200, "", "GROUP_WRITEABLE", "FLAG_READABLE");
    ASSERT_EQ(loadTypes(nodes), 0);
    for (int group = 0; group <= 12; ++group) {
        const ItemType& type = registry.getType(uint16_t(100 + group));
        EXPECT_EQ(type.group, group);
        EXPECT_EQ(type.isGround(), group == 1) << group;
        EXPECT_EQ(type.isContainer(), group == 2) << group;
        EXPECT_EQ(type.isTeleport(), group == 7) << group;
        EXPECT_EQ(type.isKey(), group == 10) << group;
        EXPECT_EQ(type.isSplash(), group == 11) << group;
        EXPECT_EQ(type.isFluidContainer(), group == 12) << group;
        EXPECT_EQ(type.rwFlags, group == 9 ? ITEM_WRITEABLE : 0) << group;
        EXPECT_EQ(type.runeMagicLevel, group == 6 ? 0 : -1) << group;  // a rune without a spell
    }
    EXPECT_EQ(registry.getType(200).rwFlags, ITEM_READABLE | ITEM_WRITEABLE);
}

TEST_F(ItemsLoad, EveryAttributeReachesItsField)
{
    // The values differ from each other and from the defaults, so a value stored in the wrong
    // field shows. The records 0x1C and 0x20 to 0x23 have to be accepted with these lengths, and
    // they must not disturb the attributes around them.
    const std::string attributes = R"(
        u8 ATTR_CLIENT_ID [u16 3031]
        u8 ATTR_NAME ["magic sword"]
        u8 ATTR_DESCRIPTION ["It glows."]
        u8 ATTR_SPEED [u16 150]
        u8 ATTR_SLOT [u16 6]
        u8 ATTR_MAX_ITEMS [u16 20]
        u8 ATTR_RUNE_MAGIC_LEVEL [u16 12]
        u8 0x1C [u8 0]
        u8 ATTR_ROTATE_TO [u16 1651]
        u8 0x20 [u32 0 u32 0 u32 0 u32 0]
        u8 0x21 [u16 0] u8 0x22 [u16 0] u8 0x23 [u16 0]
        u8 ATTR_DECAY [u16 2042 u16 300]
        u8 ATTR_WEAPON [u8 1 u8 2 u8 15 u8 48 u8 35]
        u8 ATTR_WRITTEN_ID [u16 2598]
        u8 ATTR_LIGHT [u16 7 u16 206]
        u8 ATTR_WEIGHT [f64 42.5]
    )";
    // Armour and ammunition have records of their own, so they are put into separate types; both
    // share fields with the weapon and weight records and would overwrite them in type 100.
    const std::string armour = "u8 ATTR_ARMOR [u16 8 f64 80.25 u16 0]";
    const std::string ammo = "u8 ATTR_AMMO [u8 1 u8 3 u8 25]";
    const std::string nodes = typeNode(100, attributes) + typeNode(101, armour) + typeNode(102, ammo);

    ASSERT_EQ(loadTypes(nodes), 0);
    const ItemType& t = registry.getType(100);
    EXPECT_EQ(t.id, 100);
    EXPECT_EQ(t.clientId, 3031);
    EXPECT_EQ(t.name, "magic sword");
    EXPECT_EQ(t.description, "It glows.");
    EXPECT_EQ(t.speed, 150);
    // Slot code 6 adds 0x800 to the basic mask 0x230.
    EXPECT_EQ(t.slotPosition, 0xA30);
    EXPECT_EQ(t.maxItems, 20);
    EXPECT_EQ(t.runeMagicLevel, 12);
    EXPECT_EQ(t.rotateTo, 1651);
    EXPECT_EQ(t.decayTo, 2042);
    EXPECT_EQ(t.decayTime, 300);
    EXPECT_EQ(t.weaponType, WEAPON_SWORD);
    EXPECT_EQ(t.ammoType, 2);
    // The file holds 15 here, which shootTypeFromFile turns into 14. The arrow's 3 passes
    // unchanged.
    EXPECT_EQ(t.shootType, 14);
    EXPECT_EQ(t.attack, 48);
    EXPECT_EQ(t.defence, 35);
    EXPECT_EQ(t.writtenItemId, 2598);
    EXPECT_EQ(t.lightLevel, 7);
    EXPECT_EQ(t.lightColor, 206);
    EXPECT_DOUBLE_EQ(t.weight, 42.5);
    EXPECT_EQ(registry.getType(101).armor, 8);
    EXPECT_DOUBLE_EQ(registry.getType(101).weight, 80.25);
    const ItemType& arrow = registry.getType(102);
    // The ammunition record has no byte for the weapon type; using the record is what makes the
    // type ammunition. Its three bytes are the ammo type, the shoot type and the attack.
    EXPECT_EQ(arrow.weaponType, WEAPON_AMMO);
    EXPECT_EQ(arrow.ammoType, 1);
    EXPECT_EQ(arrow.shootType, 3);
    EXPECT_EQ(arrow.attack, 25);

    // Without the capacity system no weight is taken, yet the records still have to fit.
    Items unweighed;
    ASSERT_EQ(unweighed.loadFromBinary(dir.nodeTree("unweighed.vkb", itemDatabase(nodes)), capSystem(false)), 0);
    EXPECT_EQ(unweighed.getType(100).weight, 0.0);
    EXPECT_EQ(unweighed.getType(101).weight, 0.0);
    EXPECT_EQ(unweighed.getType(101).armor, 8);
    // The weight is an 8-byte number and the record has 4 bytes. The length is checked even when
    // the value is going to be ignored.
    EXPECT_EQ(load(itemDatabase(typeNode(103, "u8 ATTR_WEIGHT [u32 0]")), capSystem(false)), ERROR_INVALID_FORMAT);
}

TEST_F(ItemsLoad, ServerIdsOfTheFluidRangeLoseTwentyThousand)
{
    // Only ids strictly between 20000 and 20100 are moved: 20001 becomes 1 and 20099 becomes 99,
    // while the two limits keep their value.
    const std::pair<uint16_t, uint16_t> cases[] = {{20001, 1}, {20099, 99}, {20000, 20000}, {20100, 20100}};
    std::string nodes;
    for (const auto& [stored, id] : cases) nodes += typeNode(stored, "u8 ATTR_NAME [\"n" + std::to_string(stored) + "\"]");
    ASSERT_EQ(loadTypes(nodes), 0);
    for (const auto& [stored, id] : cases) {
        EXPECT_EQ(registry.getType(id).name, "n" + std::to_string(stored));
        // The type's own id field has to hold the reduced id too, not only its place in the
        // registry.
        EXPECT_EQ(registry.getType(id).id, id);
    }
}

TEST_F(ItemsLoad, SlotCodesAddBothHandsAndAmmunition)
{
    // Every mask contains 0x230, and a known code adds one bit to it: code 1 gives 0x231, code 9
    // gives 0x330. Codes without a bit, such as 200, leave the basic mask and are not an error.
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0, 0x230}, {1, 0x231}, {2, 0x238}, {3, 0x270}, {4, 0x234},  {5, 0x230},
        {6, 0xA30}, {7, 0x2B0}, {8, 0x232}, {9, 0x330}, {10, 0x230}, {200, 0x230},
    };
    std::string nodes;
    for (const auto& [code, mask] : cases)
        nodes += typeNode(uint16_t(100 + code), "u8 ATTR_SLOT [u16 " + std::to_string(code) + "]");
    nodes += typeNode(400, "u8 ATTR_SLOT [u16 1] u8 ATTR_SLOT [u16 5]");  // unknown code keeps the mask
    ASSERT_EQ(loadTypes(nodes), 0);
    for (const auto& [code, mask] : cases) EXPECT_EQ(registry.getType(uint16_t(100 + code)).slotPosition, mask) << code;
    EXPECT_EQ(registry.getType(400).slotPosition, 0x231);
}

TEST(ShootTypeFromFile, KeepsOneToThirteenMapsFifteenAndDropsTheRest)
{
    // Code 14 is dropped although 14 is a valid result: only 15 in the file leads to it. Dropped
    // codes give 0 and do not fail the load.
    const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {7, 7}, {13, 13}, {14, 0}, {15, 14}, {16, 0}, {255, 0}};
    for (const auto& [code, type] : cases) EXPECT_EQ(shootTypeFromFile(code), type) << code;
}

TEST_F(ItemsLoad, RuneTypesTakeTheMagicLevelOfTheirSpell)
{
    const std::string types = typeNode(2268, "u8 ATTR_RUNE_MAGIC_LEVEL [u16 5]", "GROUP_RUNE") +
                              typeNode(2269, "", "GROUP_RUNE") + typeNode(2270, "u8 ATTR_RUNE_MAGIC_LEVEL [u16 7]");
    ItemLoadOptions spells;
    // The spell table wins over the file, so 2268 gets 40 and not 5. A rune missing from the table
    // gets 0. Type 2270 is in the table but not in the rune group, so it keeps the 7 of its file.
    spells.runeMagicLevels = {{2268, 40}, {2270, 9}};
    ASSERT_EQ(load(itemDatabase(types), spells), 0);
    EXPECT_EQ(registry.getType(2268).runeMagicLevel, 40);
    EXPECT_EQ(registry.getType(2269).runeMagicLevel, 0);
    EXPECT_EQ(registry.getType(2270).runeMagicLevel, 7);  // not of the rune group
}

TEST_F(ItemsLoad, ClientIdsMapToServerIdsAndLaterEntriesWin)
{
    // Two types share client id 501, and type 100 occurs twice with different client ids, so both
    // kinds of repetition are covered.
    ASSERT_EQ(loadTypes(typeNode(100, "u8 ATTR_CLIENT_ID [u16 500] u8 ATTR_NAME [\"first\"]") +
                        typeNode(101, "u8 ATTR_CLIENT_ID [u16 501]") +
                        typeNode(102, "u8 ATTR_CLIENT_ID [u16 501]") +
                        typeNode(100, "u8 ATTR_CLIENT_ID [u16 502] u8 ATTR_NAME [\"second\"]")),
              0);
    // The second node for type 100 replaces the type but does not remove the mapping made by the
    // first, so 500 and 502 both lead to 100. A client id never seen gives 0.
    EXPECT_EQ(registry.serverIdFromClientId(500), 100);
    EXPECT_EQ(registry.serverIdFromClientId(501), 102);
    EXPECT_EQ(registry.serverIdFromClientId(502), 100);
    EXPECT_EQ(registry.serverIdFromClientId(503), 0);
    EXPECT_EQ(registry.getType(100).name, "second");
}

TEST_F(ItemsLoad, UnknownIdsAndEmptyNodesGiveTheDefaultType)
{
    // A node without properties passes even with group 13, which is refused once the node has
    // flags. Nothing of it is kept, not even the container group, so id 0 ends up with the same
    // values as the default type.
    ASSERT_EQ(loadTypes("node GROUP_CONTAINER { }\nnode 13 { }\n" + typeNode(100)), 0);
    for (uint16_t id : {uint16_t(0), uint16_t(4321)}) {
        const ItemType& type = registry.getType(id);
        EXPECT_EQ(type.name, "");
        EXPECT_EQ(type.group, ITEM_GROUP_NONE);
        EXPECT_EQ(type.maxItems, 8);
        EXPECT_EQ(type.slotPosition, 0x230);
        EXPECT_EQ(type.decayTime, 60);
        EXPECT_TRUE(type.canDecay);
        EXPECT_TRUE(type.moveable);
        EXPECT_FALSE(type.stackable);
        EXPECT_EQ(type.runeMagicLevel, -1);
        EXPECT_EQ(type.weight, 0.0);
    }
    EXPECT_TRUE(known(0));  // the empty nodes were stored under id 0
    EXPECT_FALSE(known(4321));
}

TEST_F(ItemsLoad, EachTypeIsFoundAtItsOwnIdAlone)
{
    // The ids are stored out of order and include the highest 16-bit value. The neighbours of each
    // are then asked for, to show that a gap gives the nameless default and not the nearest type.
    ASSERT_EQ(loadTypes(typeNode(300, "u8 ATTR_NAME [\"middle\"]") + typeNode(5, "u8 ATTR_NAME [\"low\"]") +
                        typeNode(65535, "u8 ATTR_NAME [\"top\"]")),
              0);
    const std::pair<uint16_t, const char*> ids[] = {{5, "low"}, {300, "middle"}, {65535, "top"}, {0, ""}, {4, ""},
                                                    {6, ""},    {299, ""},       {301, ""},      {65534, ""}};
    for (const auto& [id, name] : ids) EXPECT_EQ(registry.getType(id).name, name) << id;
}

// Adds a small set of loaded types, since the item XML can only change types that the database has
// already defined.
class ItemsXml : public ItemsLoad {
protected:
    void SetUp() override
    {
        ItemsLoad::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with half
        // a registry.
        ASSERT_EQ(loadTypes(typeNode(1740, "", "GROUP_CONTAINER", "FLAGS_ITEM") +
                            typeNode(1741, "", "GROUP_CONTAINER", "FLAGS_ITEM") + typeNode(1209) + typeNode(1210) +
                            typeNode(2164) + typeNode(2210) + typeNode(100)),
                  0);
    }
    bool loadXml(const std::string& text) { return registry.loadFromXml(dir.write("items.xml", text)); }
};

TEST_F(ItemsXml, SettingsApplyToKnownTypes)
{
    testing::internal::CaptureStdout();
    // The entry for 12345 is the only one reported: an item without an id, an element of another
    // name and unknown attributes are all passed over in silence, and the load still succeeds.
    ASSERT_TRUE(loadXml(R"(<?xml version="1.0"?>
<items>
  <item id="1740" questbox="1"/>
  <item id="1741" questbox="0"/>
  <item id="1209" door="1"/>
  <item id="1210" door="0"/>
  <item id="2164" charges="20"/>
  <item id="2210" time="1800000"/>
  <item id="12345" charges="3"/>
  <item charges="9"/>
  <other id="100" charges="5"/>
  <item id="100" weight="99" unknown="x"/>
</items>
)"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid item 12345\n");
    // For questbox the mere presence of the attribute counts, so the entry with "0" is fixed in
    // place as well. For door the value decides, as the two checks after the loop show.
    for (uint16_t id : {uint16_t(1740), uint16_t(1741)}) {
        EXPECT_FALSE(registry.getType(id).pickupable) << id;
        EXPECT_FALSE(registry.getType(id).moveable) << id;
    }
    EXPECT_TRUE(registry.getType(1209).door);
    EXPECT_FALSE(registry.getType(1210).door);
    EXPECT_EQ(registry.getType(2164).charges, 20);
    EXPECT_EQ(registry.getType(2210).time, 1800000);
    // The 5 charges stood in an element that is not an item, so type 100 must not have received
    // them.
    EXPECT_EQ(registry.getType(100).charges, 0);
    EXPECT_FALSE(registry.getType(12345).charges);  // no type is created for an unknown id
}

// 67276 and -63796 are 1740 cut to 16 bits; 4294967316 and -4294967196 are 20 and 100 cut to 32.
TEST_F(ItemsXml, EntriesWithNumbersBeyondTheirFieldAreInvalid)
{
    testing::internal::CaptureStdout();
    // The load succeeds in spite of four invalid entries. The last entry is a good one and shows
    // that the reader carries on after a bad one.
    ASSERT_TRUE(loadXml(R"(<items>
  <item id="67276" questbox="1"/>
  <item id="-63796" door="1"/>
  <item id="2164" charges="4294967316"/>
  <item id="2210" time="-4294967196"/>
  <item id="1741" door="1"/>
</items>
)"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "invalid item 67276\ninvalid item -63796\ninvalid item 2164\ninvalid item 2210\n");
    // Type 1740 would have changed if the first two ids had been cut to 16 bits: questbox would
    // clear both of these fields, and door would be set.
    EXPECT_TRUE(registry.getType(1740).pickupable);
    EXPECT_TRUE(registry.getType(1740).moveable);
    EXPECT_FALSE(registry.getType(1740).door);
    EXPECT_EQ(registry.getType(2164).charges, 0);
    EXPECT_EQ(registry.getType(2210).time, 0);
    EXPECT_TRUE(registry.getType(1741).door);
}

TEST_F(ItemsXml, UnusableFilesFail)
{
    EXPECT_FALSE(registry.loadFromXml(dir.file("missing.xml")));
    EXPECT_FALSE(loadXml("<items><item id=\"100\"></items>"));
    // This text is well-formed XML and its entry is valid, but the root has the wrong name. The
    // final check makes sure that the entry was not applied before the failure was returned.
    EXPECT_FALSE(loadXml("<?xml version=\"1.0\"?>\n<things><item id=\"2164\" charges=\"5\"/></things>\n"));
    EXPECT_EQ(registry.getType(2164).charges, 0);
}

}  // namespace
