// The node-tree description compiler: numbers with a fraction are doubles for f64 only.
#include "NodeTreeText.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

TEST(NodeTreeText, F64WritesLittleEndianDoubles)
{
    const ScratchDir dir;
    const std::string path = dir.nodeTree("doubles.bin", "define FIVE 5\nnode 1 { f64 18.5 f64 -2 f64 FIVE f64 0.1 }");
    const std::string bytes = readWholeFile(path);
    ASSERT_EQ(bytes.size(), 4u + 2u + 4 * 8u + 1u);
    const double expected[] = {18.5, -2.0, 5.0, 0.1};
    for (size_t i = 0; i < 4; ++i) {
        double value;
        std::memcpy(&value, bytes.data() + 6 + 8 * i, sizeof value);
        EXPECT_EQ(value, expected[i]);
    }
}

TEST(NodeTreeText, FractionsAreRefusedWhereWholeNumbersStand)
{
    const ScratchDir dir;
    for (const char* description : {"node 1 { u16 1.5 }", "define X 2.5", "node 1.0 { }", "node 1 { f64 1.2.3 }"})
        EXPECT_NE(compileNodeTree(description, dir.file("bad.bin")), "") << description;
}

}  // namespace
