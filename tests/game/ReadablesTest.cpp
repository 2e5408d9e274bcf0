// The readables loader: texts with their line breaks on the top visible item of each position,
// and the failures that stop it after their message, keeping the texts given before.
#include "game/Readables.h"

#include <gtest/gtest.h>

#include "GameTestAccess.h"
#include "game/Game.h"
#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"

using namespace testitems;

namespace {

// A game with grass at x 100 to 103, y 100, floor 7; a sign under a wall at 101, a creature on
// a sign at 102; 103 has only its ground.
class ReadablesTest : public ::testing::Test {
protected:
    // The fixture's constructor creates items, and googletest runs this before it constructs the
    // first fixture.
    static void SetUpTestSuite() { loadTestItemTypes(); }
    ReadablesTest() : map(GameTestAccess::giveMap(game))
    {
        for (int32_t x = 100; x <= 103; ++x) map.setTile(x, 100, 7, GRASS);
        // The sign lands among the tile's down items and the wall among its top items, so the two
        // can be told apart later although both lie on one square.
        map.getTile(101, 100, 7)->addThing(Item::create(SIGN));
        map.getTile(101, 100, 7)->addThing(Item::create(WALL));
        map.getTile(102, 100, 7)->addThing(Item::create(SIGN));
        map.getTile(102, 100, 7)->addThing(&visitor);
    }
    // The tile holds a plain pointer to visitor. This body runs before the members are destroyed,
    // and visitor, declared last, goes first, so without the removal the map would be left
    // pointing at a dead creature.
    ~ReadablesTest() override { map.getTile(102, 100, 7)->removeThing(&visitor); }

    bool load(const std::string& readables, std::string* output = nullptr)
    {
        dir.write("readables.xml", readables);
        testing::internal::CaptureStdout();
        const bool loaded = loadReadables(game, dir.path() + "/");
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output) *output = printed;
        return loaded;
    }
    // The text is put into the attribute unescaped; quotes, ampersands and angle brackets would
    // break the XML.
    static std::string readable(int32_t x, const std::string& text)
    {
        return "<readable x=\"" + std::to_string(x) + "\" y=\"100\" z=\"7\" text=\"" + text + "\"/>";
    }
    Item* sign() const { return map.getTile(101, 100, 7)->getFirstDownItem(); }

    ScratchDir dir;
    Game game;
    Map& map;
    TestCreature visitor;
};

}  // namespace

TEST_F(ReadablesTest, BackslashAndNBecomeABlankAndALineBreak)
{
    struct Case {
        std::string written;
        std::string read;
    };
    // In these C++ literals \\n is two characters in the file, a backslash and an n. With two
    // backslashes before the n, the first stays and the second pairs with the n, giving a
    // backslash, a blank and a line break. A backslash without an n after it is kept. The two
    // UTF-8 bytes C3 A9 become the single byte E9.
    const Case cases[] = {
        {"Hello\\nWorld", "Hello \nWorld"},
        {"\\n", " \n"},
        {"ends in \\", "ends in \\"},
        {"\\\\n", "\\ \n"},
        {"two\\nlines\\n", "two \nlines \n"},
        {"n\\", "n\\"},
        {"", ""},
        {"caf\xc3\xa9", "caf\xe9"},  // UTF-8 in the file, Latin-1 in the game
    };
    // All cases write to the same sign, so each load must replace the text of the one before. The
    // empty text does so too: it clears what the previous case left.
    for (const Case& c : cases) {
        ASSERT_TRUE(load("<readables>" + readable(101, c.written) + "</readables>")) << c.written;
        EXPECT_EQ(sign()->getReadableText(), c.read) << c.written;
    }
    // Reads the text left by the last case, so that row has to stay last.
    EXPECT_EQ(sign()->getDescription(false), "a sign\nYou read: caf\xe9.");
}

TEST_F(ReadablesTest, TextGoesToTheTopVisibleItemEvenTheGround)
{
    // Positions beyond 16 bits wrap, as the tile look-up takes them.
    ASSERT_TRUE(load("<readables>" + readable(101, "sign") + "<other/>" + readable(103 + 65536, "ground") +
                     "</readables>"));
    EXPECT_EQ(sign()->getReadableText(), "sign");
    // The wall on the same square gets nothing.
    EXPECT_EQ(map.getTile(101, 100, 7)->getTopItems().front()->getReadableText(), "");
    // The file says x 65639, which is 65536 + 103 and wraps to 103. That square has only its
    // ground, so the ground takes the text.
    EXPECT_EQ(map.getTile(103, 100, 7)->getGround()->getReadableText(), "ground");
    EXPECT_TRUE(load("<readables/>"));
}

TEST_F(ReadablesTest, FailureStopsTheLoadAfterItsMessageKeepingTheTextsBefore)
{
    struct Case {
        const char* what;
        std::string file;
        std::string output;
        const char* signText;  // after the load
    };
    // The first three files give the sign its text and then fail on the second entry, so "kept"
    // remains. The malformed file holds a complete entry before the break, yet its text must not
    // appear: nothing is applied from a file that does not parse.
    const Case cases[] = {
        {"a creature on top", "<readables>" + readable(101, "kept") + readable(102, "x") + "</readables>",
         "\nTop thing at ( 00102 / 00100 / 007 ) is not an item!", "kept"},
        {"no tile", "<readables>" + readable(101, "kept") + readable(99, "x") + "</readables>",
         "\nTile ( 00099 / 00100 / 007 ) is not valid!", "kept"},
        {"no text", "<readables>" + readable(101, "kept") + "<readable x=\"101\" y=\"100\" z=\"7\"/></readables>", "",
         "kept"},
        {"wrong root", "<readable x=\"101\" y=\"100\" z=\"7\" text=\"x\"/>", "", ""},
        {"malformed", "<readables>" + readable(101, "x"), "", ""},
    };
    for (const Case& c : cases) {
        // The sign is shared by all cases; without the reset, a "kept" from an earlier case could
        // pass for the result of this one.
        sign()->setReadableText("");
        std::string output;
        EXPECT_FALSE(load(c.file, &output)) << c.what;
        EXPECT_EQ(output, c.output) << c.what;
        EXPECT_EQ(sign()->getReadableText(), c.signText) << c.what;
    }
    EXPECT_FALSE(loadReadables(game, dir.path() + "/missing/"));
}
