#include "world/FileLoader.h"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

std::string hex(const uint8_t* data, uint32_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint32_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// "type:props(child child ...)" for the node and everything under it; "!" marks a failed read.
// A failed step of the walk ends the list of children.
std::string dump(FileLoader& loader, NodeOffset node, uint8_t type)
{
    const uint8_t* props = nullptr;
    uint32_t size = 0;
    std::string out = std::to_string(type) + ":" + (loader.readNodeProperties(node, props, size) ? hex(props, size) : "!");
    std::string children;
    loader.forEachChild(node, [&](NodeOffset child, uint8_t childType) {
        children += (children.empty() ? "" : " ") + dump(loader, child, childType);
        return true;
    });
    return children.empty() ? out : out + "(" + children + ")";
}

std::string dumpFile(const std::string& path, bool caching, int32_t* error = nullptr)
{
    FileLoader loader;
    if (!loader.open(path.c_str(), false, caching)) return "open failed " + std::to_string(loader.getError());
    NodeOffset root = NO_NODE;
    uint8_t type = 0;
    std::string out = loader.firstChild(NO_NODE, root, type) ? dump(loader, root, type) : "no root";
    if (error) *error = loader.getError();
    return out;
}

std::string writeBytes(const ScratchDir& dir, const std::string& name, const std::string& bytes)
{
    return dir.write(name, bytes);
}

}  // namespace

TEST(FileLoader, WalksNestedChildrenAndSiblingsWithAndWithoutCache)
{
    ScratchDir dir;
    const std::string path = dir.nodeTree("tree.otb", R"(
        node 1 { u8 0xAA
            node 2 { u16 0x0102 }
            node 3 { "xy"
                node 4 { }
                node 5 { u8 9 node 6 { } }
            }
            node 7 { }
        })");
    for (bool caching : {false, true}) {
        int32_t error = -1;
        EXPECT_EQ(dumpFile(path, caching, &error), "1:aa(2:0201 3:7879(4: 5:09(6:)) 7:)") << caching;
        EXPECT_EQ(error, ERROR_NONE);
    }
}

TEST(FileLoader, RootIsAtOffsetFourAndLeafHasNoChild)
{
    ScratchDir dir;
    const std::string path = dir.nodeTree("t", "node 9 { u8 1 }");
    FileLoader loader;
    ASSERT_TRUE(loader.open(path.c_str(), false, true));
    NodeOffset node = NO_NODE;
    uint8_t type = 0;
    ASSERT_TRUE(loader.firstChild(NO_NODE, node, type));
    EXPECT_EQ(node, ROOT_NODE);
    EXPECT_EQ(type, 9);
    ASSERT_TRUE(loader.firstChild(ROOT_NODE, node, type));
    EXPECT_EQ(node, NO_NODE);
    EXPECT_EQ(loader.getError(), ERROR_NONE);
}

TEST(FileLoader, EscapedPropertyBytesReadBackUnescaped)
{
    ScratchDir dir;
    // The compiler escapes 0xFD, 0xFE and 0xFF; a type byte 0xFD would not read back, so 0x20.
    const std::string path = dir.nodeTree("t", R"(node 0x20 { x"fd fe ff 00 fd" u32 0xFFFEFDFC node 1 { x"fe" } })");
    EXPECT_EQ(dumpFile(path, true), "32:fdfeff00fdfcfdfeff(1:fe)");
    const std::string raw = readWholeFile(path);
    EXPECT_EQ(raw.substr(0, 8), std::string("\0\0\0\0\xfe\x20\xfd\xfd", 8));
}

TEST(FileLoader, LongPropertiesGrowTheBufferInSteps)
{
    ScratchDir dir;
    const std::string text(2500, 'z');
    const std::string path = dir.nodeTree("t", "node 1 { \"" + text + "\" }");
    FileLoader loader;
    ASSERT_TRUE(loader.open(path.c_str(), false, true));
    EXPECT_EQ(loader.getBufferCapacity(), 1024u);
    PropertyStream stream;
    ASSERT_TRUE(loader.readNodePropertyStream(ROOT_NODE, stream));
    EXPECT_EQ(stream.size(), 2500u);
    EXPECT_EQ(loader.getBufferCapacity(), 3072u);
}

TEST(FileLoader, BrokenFilesFailWithTheirErrorCodes)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
        int32_t openError;
        const char* walk;  // dump of the walk, when it opens
        int32_t walkError;
    };
    const std::string id("\0\0\0\0", 4);
    const Case cases[] = {
        {"short file", std::string("\0\0\0", 3), false, ERROR_INVALID_FILE_VERSION, "", 0},
        {"identifier not zero", std::string("\0\1\0\0\xfe\1\xff", 7), false, ERROR_INVALID_FILE_VERSION, "", 0},
        {"no node start", id + "\x01\x02", true, 0, "no root", ERROR_INVALID_FORMAT},
        {"empty after identifier", id, true, 0, "no root", ERROR_EOF},
        {"truncated properties", id + "\xfe\x01\x05\x06", true, 0, "1:!", ERROR_EOF},
        {"escape as last byte", id + "\xfe\x01\x05\xfd", true, 0, "1:!", ERROR_EOF},
        {"truncated child", id + "\xfe\x01\xfe\x02\x07", true, 0, "1:(2:!)", ERROR_EOF},
        {"stray byte after a child", id + "\xfe\x01\xfe\x02\xff\x33\xff", true, 0, "1:(2:)", ERROR_INVALID_FORMAT},
        {"unterminated root", id + "\xfe\x01\xfe\x02\xff", true, 0, "1:(2:)", ERROR_EOF},
    };
    for (const Case& c : cases) {
        const std::string path = writeBytes(dir, "broken", c.bytes);
        for (bool caching : {false, true}) {
            FileLoader loader;
            ASSERT_EQ(loader.open(path.c_str(), false, caching), c.opens) << c.name;
            if (!c.opens) {
                EXPECT_EQ(loader.getError(), c.openError) << c.name;
                continue;
            }
            int32_t error = -1;
            EXPECT_EQ(dumpFile(path, caching, &error), c.walk) << c.name << " cache " << caching;
            EXPECT_EQ(error, c.walkError) << c.name << " cache " << caching;
        }
    }
}

TEST(FileLoader, MissingFileNodeZeroAndClosedLoaderAreRefused)
{
    FileLoader missing;
    EXPECT_FALSE(missing.open("/nonexistent/file.otb", false, true));
    EXPECT_EQ(missing.getError(), ERROR_CAN_NOT_OPEN);

    FileLoader closed;
    NodeOffset node = ROOT_NODE;
    uint8_t type;
    EXPECT_FALSE(closed.firstChild(NO_NODE, node, type));
    EXPECT_EQ(node, NO_NODE);
    EXPECT_EQ(closed.getError(), ERROR_NOT_OPEN);

    ScratchDir dir;
    FileLoader loader;
    ASSERT_TRUE(loader.open(dir.nodeTree("t", "node 1 { }").c_str(), false, true));
    EXPECT_FALSE(loader.nextSibling(NO_NODE, node, type));
    EXPECT_EQ(loader.getError(), ERROR_INVALID_NODE);
    const uint8_t* props = nullptr;
    uint32_t size;
    EXPECT_FALSE(loader.readNodeProperties(NO_NODE, props, size));
    // A failed walk leaves the loader usable for real nodes.
    EXPECT_TRUE(loader.readNodeProperties(ROOT_NODE, props, size));
}

// With 8192-byte blocks and the properties starting at offset 6, an escape at offsets 8189 to
// 8193 falls before, on and after the end of the first block, its byte with it or in the next.
TEST(FileLoader, EscapesAndNodeEndsAtTheEdgeOfACacheBlockReadWhole)
{
    ScratchDir dir;
    for (size_t plain = 8183; plain <= 8187; ++plain) {
        const std::string path =
            dir.nodeTree("edge", "node 1 { \"" + std::string(plain, 'a') + "\" x\"fe\" \"b\" node 2 { x\"ff\" } }");
        FileLoader loader;
        ASSERT_TRUE(loader.open(path.c_str(), false, true));
        ASSERT_EQ(loader.getCacheBlockSize(), 8192u);
        const uint8_t* props = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(loader.readNodeProperties(ROOT_NODE, props, size)) << plain;
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(props), size) == std::string(plain, 'a') + "\xfe" "b")
            << plain;
        NodeOffset child = NO_NODE, after = ROOT_NODE;
        uint8_t type = 0;
        ASSERT_TRUE(loader.firstChild(ROOT_NODE, child, type)) << plain;
        EXPECT_EQ(child, NodeOffset(6 + plain + 3)) << plain;  // past the escape pair and "b"
        EXPECT_EQ(type, 2);
        ASSERT_TRUE(loader.readNodeProperties(child, props, size)) << plain;
        EXPECT_EQ(size, 1u);
        EXPECT_EQ(props[0], 0xFF);
        EXPECT_TRUE(loader.nextSibling(child, after, type)) << plain;
        EXPECT_EQ(after, NO_NODE);
    }
}

TEST(FileLoader, CacheBlockSizeFollowsTheFileSize)
{
    ScratchDir dir;
    const std::pair<uint32_t, uint32_t> cases[] = {
        {100000, 8192},   {327679, 8192},   {327680, 16384}, {491519, 16384},
        {491520, 24576},  {500000, 24576},  {655359, 24576}, {655360, 32768},
        {1000000, 32768}, {5000000, 32768},
    };
    for (const auto& [size, block] : cases) {
        const std::string path = dir.file("sized");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << std::string(size, '\0');
        }
        FileLoader loader;
        ASSERT_TRUE(loader.open(path.c_str(), false, true));
        EXPECT_EQ(loader.getCacheBlockSize(), block) << size;
    }
}

TEST(FileLoader, FilesLargerThanSeveralCacheBlocksWalkTheSameWithTheCache)
{
    // Enough nodes to cross many blocks, for each kind of block size (24576 has overlapping bases).
    ScratchDir dir;
    for (int nodes : {400, 2200, 2700, 4000}) {
        std::string description = "node 1 {\n";
        for (int i = 0; i < nodes; ++i) {
            description += "node " + std::to_string(2 + i % 200) + " { u32 " + std::to_string(i * 7919) +
                           " x\"fe fd ff\" \"" + std::string(size_t(150 + i % 100), char('a' + i % 26)) +
                           "\" node 3 { u16 " + std::to_string(i) + " } }\n";
        }
        description += "}";
        const std::string path = dir.nodeTree("big", description);
        const std::string plain = dumpFile(path, false);
        ASSERT_EQ(plain.find('!'), std::string::npos);
        EXPECT_EQ(dumpFile(path, true), plain) << nodes;
    }
}

// A node's type byte is taken as it stands, also when it is one of the framing's own bytes,
// which the writer would have escaped; skipping such a node must not take its type for a mark.
TEST(FileLoader, TypeBytesLikeTheFramingsOwnAreTypesWhereverTheNodeLies)
{
    ScratchDir dir;
    const std::string id("\0\0\0\0", 4);
    for (const char type : {'\xfd', '\xfe', '\xff'}) {
        // Root 0x10 { node 1 { node <type> { } } node 2 { } }
        const std::string path =
            writeBytes(dir, "types", id + "\xfe\x10\xfe\x01\xfe" + type + "\xff\xff\xfe\x02\xff\xff");
        for (bool caching : {false, true}) {
            int32_t error = -1;
            EXPECT_EQ(dumpFile(path, caching, &error), "16:(1:(" + std::to_string(uint8_t(type)) + ":) 2:)")
                << int(uint8_t(type)) << " cache " << caching;
            EXPECT_EQ(error, ERROR_NONE);
        }
    }
}

// 127 bytes: under a root, FE 01 FE FF FF 24 times, nodes of type 1 each holding a node of type
// 0xFF and then the next node of type 1; the file ends after the innermost one ends. A walk
// that took the 0xFF types for node ends visited tens of millions of nodes.
TEST(FileLoader, NodesOfTypeFFNestedDeepAreEachVisitedOnce)
{
    ScratchDir dir;
    std::string bytes("\0\0\0\0\xfe\x00", 6);
    for (int i = 0; i < 24; ++i) bytes += "\xfe\x01\xfe\xff\xff";
    bytes += "\xff";
    ASSERT_EQ(bytes.size(), 127u);
    FileLoader loader;
    ASSERT_TRUE(loader.open(writeBytes(dir, "nested", bytes).c_str(), false, true));

    std::string types;
    int visits = 0;
    const std::function<bool(NodeOffset, uint8_t)> visit = [&](NodeOffset node, uint8_t type) {
        types += std::to_string(type) + " ";
        return ++visits < 1000 && loader.forEachChild(node, visit);
    };
    NodeOffset root = NO_NODE;
    uint8_t type = 0;
    ASSERT_TRUE(loader.firstChild(NO_NODE, root, type));
    EXPECT_FALSE(visit(root, type));  // the outer nodes never end
    EXPECT_EQ(loader.getError(), ERROR_EOF);
    std::string expected = "0 ";
    for (int i = 0; i < 24; ++i) expected += "1 255 ";
    EXPECT_EQ(visits, 49);
    EXPECT_EQ(types, expected);
}

// Nodes nested 3000 deep, each with one property byte: a walk of all of them goes through
// each byte once, the type bytes twice, where skipping each node's subtree again went through
// ten million bytes.
TEST(FileLoader, WalkOfDeeplyNestedNodesGoesThroughTheFileOnce)
{
    constexpr int DEPTH = 3000;
    ScratchDir dir;
    std::string bytes("\0\0\0\0", 4);
    std::string expected;
    for (int i = 0; i < DEPTH; ++i) {
        bytes += "\xfe\x01\x07";
        expected += "1:07(";
    }
    bytes += std::string(DEPTH, '\xff');
    expected.pop_back();  // the innermost has no children
    for (int i = 1; i < DEPTH; ++i) expected += ")";
    const std::string path = writeBytes(dir, "deep", bytes);
    for (bool caching : {false, true}) {
        FileLoader loader;
        ASSERT_TRUE(loader.open(path.c_str(), false, caching));
        NodeOffset root = NO_NODE;
        uint8_t type = 0;
        ASSERT_TRUE(loader.firstChild(NO_NODE, root, type));
        EXPECT_TRUE(dump(loader, root, type) == expected) << "cache " << caching;
        EXPECT_EQ(loader.getError(), ERROR_NONE);
        EXPECT_LE(loader.getBytesScanned(), 2 * bytes.size()) << "cache " << caching;
    }
}

TEST(FileLoader, OpeningAnotherFileForgetsWhatWasReadFromTheFirst)
{
    ScratchDir dir;
    // Block sizes of 32768 and 8192 bytes: each order also reuses a block of the other size.
    const std::string large(700000, 'a');
    const std::string largePath = dir.nodeTree("large", "node 1 { \"" + large + "\" }");
    const std::string smallPath = dir.nodeTree("small", "node 2 { \"bc\" }");
    const std::pair<std::string, std::string> orders[] = {{largePath, smallPath}, {smallPath, largePath}};
    for (const auto& [first, second] : orders) {
        for (bool caching : {false, true}) {
            FileLoader loader;
            const uint8_t* props = nullptr;
            uint32_t size = 0;
            ASSERT_TRUE(loader.open(first.c_str(), false, caching));
            ASSERT_TRUE(loader.readNodeProperties(ROOT_NODE, props, size));
            ASSERT_TRUE(loader.open(second.c_str(), false, caching));
            ASSERT_TRUE(loader.readNodeProperties(ROOT_NODE, props, size));
            const std::string read(reinterpret_cast<const char*>(props), size);
            EXPECT_TRUE(read == (second == smallPath ? "bc" : large)) << read.size() << " cache " << caching;
            NodeOffset child = ROOT_NODE;
            uint8_t type = 0;
            EXPECT_TRUE(loader.firstChild(ROOT_NODE, child, type));
            EXPECT_EQ(child, NO_NODE);
        }
    }
}

TEST(PropertyStream, ReadersRefuseShortInput)
{
    const uint8_t bytes[] = {0x05, 0x00, 'a', 'b', 0x00, 'c', 'd', 0x09, 0x00, 'x', 0x01, 0x02, 0x03};
    PropertyStream s;
    s.init(bytes, sizeof bytes);
    std::string text = "unchanged";
    ASSERT_TRUE(s.readString(text));
    EXPECT_EQ(text, "ab");  // up to the zero byte, cursor past all five stored bytes
    EXPECT_EQ(s.size(), 6u);
    EXPECT_FALSE(s.readString(text));  // says 9 bytes, 4 follow: length consumed, text unchanged
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(s.size(), 4u);
    uint8_t b;
    ASSERT_TRUE(s.readU8(b));
    EXPECT_EQ(b, 'x');
    uint32_t u32 = 77;
    EXPECT_FALSE(s.readU32(u32));  // 3 bytes left: refused, cursor unmoved
    EXPECT_EQ(u32, 77u);
    EXPECT_EQ(s.size(), 3u);
    uint16_t u16;
    ASSERT_TRUE(s.readU16(u16));
    EXPECT_EQ(u16, 0x0201);
    const uint8_t* record = bytes;
    EXPECT_FALSE(s.readStruct<2>(record));
    EXPECT_EQ(record, nullptr);
    ASSERT_TRUE(s.readU8(b));
    EXPECT_EQ(b, 0x03);
    EXPECT_FALSE(s.readU8(b));
}
