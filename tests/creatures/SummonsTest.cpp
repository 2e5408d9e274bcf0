// The summons list: costs by name in any letter case, the later of two entries, numbers that are
// none, entries without a name or a cost, and files that do not load.
#include "creatures/Summons.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

class SummonsTest : public ::testing::Test {
protected:
    // The table is global and loading does not empty it, so it is cleared on both sides of each
    // test.
    void SetUp() override { summonTable.clear(); }
    void TearDown() override { summonTable.clear(); }

    bool load(const std::string& text)
    {
        dir.write("summons.xml", text);
        testing::internal::CaptureStderr();
        const bool loaded = loadSummons(dir.path() + "/");
        testing::internal::GetCapturedStderr();
        return loaded;
    }

    ScratchDir dir;
};

}  // namespace

TEST_F(SummonsTest, EachListedNameCostsItsManaInAnyLetterCase)
{
    // RAT replaces rat, so 180 counts. A mana that is no number still lists its name, at cost 0.
    ASSERT_TRUE(load(R"(<?xml version="1.0"?>
<summons>
  <summon name="Wolf" mana="250"/>
  <summon name="rat" mana="200"/>
  <summon name="RAT" mana="180"/>
  <summon name="Ghost" mana="many"/>
  <summon name="Nobody"/>
  <summon mana="40"/>
  <creature name="Bear" mana="300"/>
</summons>)"));
    struct Case {
        const char* name;
        int32_t mana;
    };
    // -1 means not listed, which keeps such names apart from ghost, listed at 0.
    const Case cases[] = {
        {"wolf", 250}, {"WOLF", 250}, {"Rat", 180}, {"ghost", 0}, {"nobody", -1}, {"", -1}, {"bear", -1}, {"dragon", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(getSummonMana(c.name), c.mana) << c.name;
    // Wolf, rat and ghost: the two rats share one entry.
    EXPECT_EQ(summonTable.size(), 3u);
}

TEST_F(SummonsTest, ALaterLoadAddsToTheTable)
{
    ASSERT_TRUE(load(R"(<summons><summon name="wolf" mana="250"/></summons>)"));
    // The second file adds bat and replaces wolf's 250 with 260.
    ASSERT_TRUE(load(R"(<summons><summon name="bat" mana="90"/><summon name="Wolf" mana="260"/></summons>)"));
    EXPECT_EQ(getSummonMana("wolf"), 260);
    EXPECT_EQ(getSummonMana("bat"), 90);
}

TEST_F(SummonsTest, AFileThatIsMissingMalformedOrOtherwiseRootedDoesNotLoad)
{
    // Must come before the first load, which writes the file.
    EXPECT_FALSE(loadSummons(dir.path() + "/"));  // no file yet
    // A wrong root, then a missing end tag; the complete wolf entry inside must not reach the
    // table either.
    EXPECT_FALSE(load(R"(<summon name="wolf" mana="250"/>)"));
    EXPECT_FALSE(load(R"(<summons><summon name="wolf" mana="250"/>)"));
    EXPECT_TRUE(summonTable.empty());
}
