/*
 * Checks the compiler that turns a text description into a binary node tree, mostly by compiling
 * short descriptions and comparing the result byte for byte. A file starts with four identifier
 * bytes; each node is then 0xFE, its type, its properties, its children and 0xFF. Bad descriptions
 * must come back as error text, and the command line tool must turn that into an exit status. One
 * test recompiles the committed node-tree and map sources and compares the results with the files
 * beside them.
 */
#include "MapSource.h"
#include "NodeTreeText.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

std::string compiled(const ScratchDir& dir, const std::string& description)
{
    // The last argument is the folder where include statements look for their files, so a test
    // writes such files into dir before calling this.
    const std::string out = dir.file("out.bin");
    const std::string error = compileNodeTree(description, out, dir.path());
    EXPECT_EQ(error, "");
    return readWholeFile(out);
}

// Takes ints because values such as 0xFE may not fit a signed char without narrowing. Building the
// string byte by byte also keeps the zeros, at which a plain C string would end.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out.push_back(char(v));
    return out;
}

}  // namespace

TEST(NodeTreeText, WritesNumbersTextsGroupsAndEscapes)
{
    ScratchDir dir;
    // Numbers are stored low byte first, and a content byte of 0xFE or 0xFF gets 0xFD in front so
    // that it is not taken for a node mark. The four 0xFF bytes of -1 therefore fill eight. A
    // group's length counts its content before escaping: 0xFE takes two bytes in the file, yet the
    // length is 1. Text after str has a 16-bit length in front, and bare text has none.
    EXPECT_EQ(compiled(dir, "node 1 { u8 255 u16 0x1234 u32 -1 str \"ab\" \"c\\x00\\\"\" [ u8 0xFE ] }"),
              bytes({0, 0, 0, 0, 0xFE, 1,                       // identifier, node start, type
                     0xFD, 0xFF, 0x34, 0x12,                     // u8 255 escaped, u16
                     0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF,  // u32 -1
                     2, 0, 'a', 'b', 'c', 0, '"',                // str, raw text
                     1, 0, 0xFD, 0xFE,                           // group: length, then content
                     0xFF}));
}

TEST(NodeTreeText, DefinesIncludesAndRawBytes)
{
    ScratchDir dir;
    dir.write("names.txt", "define ATTR_NAME 0x12 # attribute\ndefine ROOT 0\n");
    // A defined name can stand for a node's type as well as for a value. Raw bytes may follow a
    // child node, where an ordinary property such as u8 is refused, so 0x33 comes after the
    // child's 0xFF.
    EXPECT_EQ(compiled(dir, "include \"names.txt\"\nnode ROOT { u8 ATTR_NAME node 2 { } raw x\"33\" }"),
              bytes({0, 0, 0, 0, 0xFE, 0, 0x12, 0xFE, 2, 0xFF, 0x33, 0xFF}));
}

TEST(NodeTreeText, BadDescriptionsAreRefusedWithTheirLine)
{
    ScratchDir dir;
    // The first case spreads over two lines to pin the line number in the message, and 256 is the
    // smallest number that no longer fits in 8 bits.
    const std::pair<const char*, const char*> cases[] = {
        {"node 1 {\n u8 256 }", "description:2: number does not fit in 8 bits"},
        {"node 1 { node 2 { } u8 1 }", "properties must come before the child nodes"},
        {"node 1 { u8 1", "node not closed"},
        {"node 1 { \"abc }", "unterminated text"},
        {"node 1 { x\"0\" }", "odd hex bytes"},
        {"node 1 { u16 UNKNOWN }", "expected a number"},
        {"node 1 { ? }", "unexpected character"},
        {"include \"missing.txt\"", "cannot read"},
        {"u8 1", "expected node, raw, define or include"},
    };
    for (const auto& [description, message] : cases) {
        const std::string error = compileNodeTree(description, dir.file("x"), dir.path());
        EXPECT_NE(error.find(message), std::string::npos) << description << " gave: " << error;
    }
}

TEST(NodeTreeText, CommandLineToolReportsAndFails)
{
    ScratchDir dir;
    dir.write("ok.nodes", "node 1 { u8 2 }");
    dir.write("bad.nodes", "node 1 {");
    // The tool runs in the scratch folder, so the bare file names refer to the files just written
    // there. Its exit status is 0 for success, 1 for a bad description and 2 when it is called
    // without arguments.
    EXPECT_EQ(runCommand(std::string(NODEGEN_BINARY) + " ok.nodes ok.bin", dir.path()).status, 0);
    EXPECT_EQ(readWholeFile(dir.file("ok.bin")), bytes({0, 0, 0, 0, 0xFE, 1, 2, 0xFF}));
    const ProcessResult bad = runCommand(std::string(NODEGEN_BINARY) + " bad.nodes bad.bin", dir.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("bad.nodes"), std::string::npos);
    EXPECT_EQ(runCommand(NODEGEN_BINARY, dir.path()).status, 2);
}

// The demo world's binary files are committed next to their sources; they must be exactly what
// the compiler makes of those sources.
TEST(DemoData, EveryBinaryFileIsReproducedFromItsSource)
{
    ScratchDir dir;
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(SOURCE_ROOT) + "/data")) {
        if (entry.path().extension() != ".nodes") continue;
        const std::string source = entry.path().string();
        // Only the last extension is dropped, so a source called a.bin.nodes stands for a.bin in
        // the same folder.
        const std::string binary = source.substr(0, source.size() - std::string(".nodes").size());
        ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
        const std::string out = dir.file("regenerated");
        ASSERT_EQ(compileNodeTreeFile(source, out), "") << source;
        // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message, which
        // names just the file.
        EXPECT_TRUE(readWholeFile(out) == readWholeFile(binary)) << binary << " differs from its source";
        ++checked;
    }
    // Map sources make a node-tree map and an XML map beside them.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(SOURCE_ROOT) + "/data")) {
        if (entry.path().extension() != ".map") continue;
        std::filesystem::path base = entry.path();
        // Called without an argument, this removes the extension, so town.map leads to both
        // town.vkbm and town.xml.
        base.replace_extension();
        ASSERT_EQ(compileMapSource(entry.path().string(), dir.file("map.vkbm"), dir.file("map.xml")), "") << base;
        EXPECT_TRUE(readWholeFile(dir.file("map.vkbm")) == readWholeFile(base.string() + ".vkbm")) << base;
        EXPECT_TRUE(readWholeFile(dir.file("map.xml")) == readWholeFile(base.string() + ".xml")) << base;
        ++checked;
    }
    RecordProperty("checked", checked);
}

TEST(NodeTreeText, F64WritesLittleEndianDoubles)
{
    const ScratchDir dir;
    const std::string path = dir.nodeTree("doubles.bin", "define FIVE 5\nnode 1 { f64 18.5 f64 -2 f64 FIVE f64 0.1 }");
    const std::string bytes = readWholeFile(path);
    // Four identifier bytes, 0xFE and the type, four doubles of 8 bytes and the closing 0xFF make
    // 39. The sum works because none of these doubles contains a byte that needs escaping; another
    // value could make the file longer and shift the offsets below.
    ASSERT_EQ(bytes.size(), 4u + 2u + 4 * 8u + 1u);
    const double expected[] = {18.5, -2.0, 5.0, 0.1};
    for (size_t i = 0; i < 4; ++i) {
        double value;
        // The doubles begin at offset 6, so the second is at 14. They are not aligned, which is
        // why they are copied out instead of read through a pointer.
        std::memcpy(&value, bytes.data() + 6 + 8 * i, sizeof value);
        EXPECT_EQ(value, expected[i]);
    }
}

TEST(NodeTreeText, FractionsAreRefusedWhereWholeNumbersStand)
{
    const ScratchDir dir;
    // A fraction is refused as a u16, in a define and as a node type, even when it is written 1.0
    // and its value is whole. The last case is a malformed number where a fraction would be
    // allowed. Only the presence of an error is checked, not its words.
    for (const char* description : {"node 1 { u16 1.5 }", "define X 2.5", "node 1.0 { }", "node 1 { f64 1.2.3 }"})
        EXPECT_NE(compileNodeTree(description, dir.file("bad.bin")), "") << description;
}
