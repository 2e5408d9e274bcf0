// One house: rights by name in general and at a door, the list texts and the splitting of edited
// texts into names, the door's look text, and the house file written and read back.
#include "game/House.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

// The two doors swap x and y on the same floor, so a lookup that mixed the coordinates up would
// find Dora's list at the wrong door.
const Position DOOR(105, 100, 7);
const Position OTHER_DOOR(100, 105, 7);

// A house with one name in each list: owner Alice, subowner Sam, guest Gus, Dora at DOOR.
House listedHouse(const std::string& dataDir = "")
{
    House house("Alpha", dataDir);
    house.setOwner("Alice");
    house.setSubOwners("Sam\n");
    house.setGuests("Gus\nAlice\n");  // the owner also a guest
    // Sam is subowner and door owner at once, so the rights at DOOR have to pick the higher of 3
    // and 2.
    house.setDoorOwners("Dora\nSam\n", DOOR);
    return house;
}

// Returns what run prints to standard output. gtest allows one capture at a time, so run must not
// start its own. A failing EXPECT inside run also prints to standard output and so ends up in the
// returned text.
std::string capturing(const std::function<void()>& run)
{
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(House, RightsByNameInGeneralAndAtADoor)
{
    const House house = listedHouse();
    // Expected rights of one name asked three ways: for the house as a whole, at DOOR and at
    // OTHER_DOOR. The numbers rise from 0 for no rights through 1 guest, 2 door owner and 3
    // subowner to 4 owner.
    struct Case {
        const char* name;
        int32_t general;
        int32_t atDoor;
        int32_t atOtherDoor;
    };
    // Where a name is in several lists the highest right counts: Alice is owner and guest and gets
    // 4, not 1. Dora's 2 holds at (105, 100, 7) only and is 0 in general.
    const Case cases[] = {
        {"Alice", 4, 4, 4},  // owner, listed as a guest too
        {"Sam", 3, 3, 3},    // subowner, listed for the door too
        {"Dora", 0, 2, 0},   // only at her door
        {"Gus", 1, 1, 1},
        {"Nobody", 0, 0, 0},
        {"alice", 0, 0, 0},  // names are compared exactly
        {"Alice ", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(house.getPlayerRights(c.name), c.general) << c.name;
        EXPECT_EQ(house.getPlayerRightsAt(DOOR, c.name), c.atDoor) << c.name;
        EXPECT_EQ(house.getPlayerRightsAt(OTHER_DOOR, c.name), c.atOtherDoor) << c.name;
    }
}

TEST(House, NoOwnerGivesNobodyRightsOfAnOwner)
{
    House house("Alpha", "");
    EXPECT_FALSE(house.hasOwner());
    EXPECT_EQ(house.getOwner(), "");
    // Without an owner the stored owner is the empty name, so a plain comparison would make the
    // empty name the owner. The query has to answer none instead.
    EXPECT_EQ(house.getPlayerRights(""), HOUSE_RIGHTS_NONE);
    EXPECT_EQ(house.describeDoor(), "You see a door.\n It belongs to house 'Alpha'.\n Nobody owns this house.");
    house.setOwner("Alice");
    EXPECT_EQ(house.describeDoor(), "You see a door.\n It belongs to house 'Alpha'.\n Alice owns this house.");
}

TEST(House, EditedTextsSplitIntoNamesAtNewlinesAndPunctuation)
{
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // A separator ends a name and empty pieces are dropped, so "---" gives no names at all. Spaces
    // are neither separators nor trimmed: " Al " keeps both of its own.
    const Case cases[] = {
        {"Alice\nBob\n", {"Alice", "Bob"}},
        {"Sir Bob", {"Sir Bob"}},
        {"O'Neil", {"O", "Neil"}},
        {"\n\n", {}},
        {"", {}},
        {"---", {}},
        {"Tom\r\nAnn", {"Tom\r", "Ann"}},  // a carriage return stays in the name
        {" Al ", {" Al "}},
        {"Ann-Marie.Lee", {"Ann", "Marie", "Lee"}},
        // The ends of each punctuation range split: ! / : @ [ ` { ~
        {"a!b/c:d@e[f`g{h~i", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
        // Digits, letters at the range ends, DEL, tab and Latin-1 letters belong to names.
        {"09AZaz\x7f\t\xe9", {"09AZaz\x7f\t\xe9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitHouseNames(c.text), c.names) << c.text;
}

TEST(House, ListTextsEndEachNameWithANewline)
{
    House house("Alpha", "");
    EXPECT_EQ(house.getGuestList(), "");
    house.setGuests("Alice\nBob\n");
    EXPECT_EQ(house.getGuestList(), "Alice\nBob\n");
    // Setting a list replaces it: Alice and Bob are gone, and the apostrophe makes two guests, O
    // and Neil, out of one typed name.
    house.setGuests("O'Neil");
    EXPECT_EQ(house.getGuestList(), "O\nNeil\n");
    house.setSubOwners("Sam,Sue");
    EXPECT_EQ(house.getSubOwnerList(), "Sam\nSue\n");

    EXPECT_EQ(house.getDoorOwnerList(DOOR), "");
    house.setDoorOwners("Dora", DOOR);
    EXPECT_EQ(house.getDoorOwnerList(DOOR), "Dora\n");
    EXPECT_EQ(house.getDoorOwnerList(OTHER_DOOR), "");
    // An empty text clears the list of that door, and the right it gave goes with it, as the
    // rights query below shows.
    house.setDoorOwners("", DOOR);
    EXPECT_EQ(house.getDoorOwnerList(DOOR), "");
    EXPECT_EQ(house.getPlayerRightsAt(DOOR, "Dora"), HOUSE_RIGHTS_NONE);
}

TEST(House, OwnerIsTheFirstNameOfTheTextAndStaysWhenTheTextHasNone)
{
    struct Case {
        const char* text;
        const char* owner;  // starting from Carl
    };
    // Only a text that is truly empty removes the owner. One that is not empty but yields no name,
    // such as "---", leaves Carl in place. In "'Dan'" the leading quote does not count as an empty
    // first name.
    const Case cases[] = {
        {"", ""},
        {"Alice\nBob", "Alice"},
        {"---", "Carl"},
        {"\n", "Carl"},
        {"'Dan'", "Dan"},
    };
    for (const Case& c : cases) {
        // A new house for each case, so that the owner set by one case cannot pass for the result
        // of the next.
        House house("Alpha", "");
        house.setOwner("Carl");
        house.setOwner(c.text);
        EXPECT_EQ(house.getOwner(), c.owner) << c.text;
    }
}

TEST(House, FileHoldsFrontDoorOwnerAndListsInTheirOrderAndReadsBackTheSame)
{
    const ScratchDir dir;
    // The directory has to end in a slash, because the path is made by plain joining: data +
    // "houses/Alpha.xml".
    const std::string data = dir.path() + "/";
    // Saving does not create this folder; without it save() fails, as the failed write test
    // further down expects.
    std::filesystem::create_directory(dir.file("houses"));
    House house = listedHouse(data);
    house.setDoorOwners("Zed", Position(90, 90, 8));    // a lower floor comes after
    // Doors are ordered by z first, then y: (200, 99, 7) comes before (105, 100, 7) although its x
    // is larger, and (90, 90, 8) comes last although its x and y are the smallest.
    house.setDoorOwners("Yan", Position(200, 99, 7));   // a row further north comes first
    house.setSubOwners("Sam\nS\xe9verine\n");            // Latin-1, written as UTF-8
    ASSERT_TRUE(house.save());
    EXPECT_EQ(house.getFilePath(), data + "houses/Alpha.xml");
    // The front door was not set, so its default (31, 31, 7) is written. The names of a list keep
    // the order in which they were entered, unlike the doors, which are sorted by position.
    EXPECT_EQ(readWholeFile(house.getFilePath()),
              "<?xml version=\"1.0\"?>\n"
              "<house><frontdoor x=\"31\" y=\"31\" z=\"7\"/><owner name=\"Alice\"/>"
              "<subowner name=\"Sam\"/><subowner name=\"S&#xE9;verine\"/>"
              "<guest name=\"Gus\"/><guest name=\"Alice\"/>"
              "<doorowner x=\"200\" y=\"99\" z=\"7\" name=\"Yan\"/>"
              "<doorowner x=\"105\" y=\"100\" z=\"7\" name=\"Dora\"/><doorowner x=\"105\" y=\"100\" z=\"7\" name=\"Sam\"/>"
              "<doorowner x=\"90\" y=\"90\" z=\"8\" name=\"Zed\"/></house>\n");

    // A new object that knows only its name and directory, so what it answers after load() comes
    // from the file.
    House loaded("Alpha", data);
    ASSERT_TRUE(loaded.load());
    EXPECT_EQ(loaded.getOwner(), "Alice");
    EXPECT_EQ(loaded.getFrontDoor(), Position(31, 31, 7));
    EXPECT_EQ(loaded.getSubOwnerList(), "Sam\nS\xe9verine\n");
    EXPECT_EQ(loaded.getGuestList(), "Gus\nAlice\n");
    EXPECT_EQ(loaded.getDoorOwnerList(DOOR), "Dora\nSam\n");
    EXPECT_EQ(loaded.getDoorOwnerList(Position(90, 90, 8)), "Zed\n");
    ASSERT_TRUE(loaded.save());
    EXPECT_EQ(readWholeFile(loaded.getFilePath()), readWholeFile(house.getFilePath()));

    // A house without owner keeps an empty owner element.
    loaded.setOwner("");
    ASSERT_TRUE(loaded.save());
    EXPECT_NE(readWholeFile(loaded.getFilePath()).find("<owner name=\"\"/>"), std::string::npos);
}

TEST(House, NameWithAControlCharacterFromTheHouseWindowStillLeavesAReadableFile)
{
    const ScratchDir dir;
    const std::string data = dir.path() + "/";
    std::filesystem::create_directory(dir.file("houses"));
    House house("Alpha", data);
    // XML 1.0 has no way to hold the character \x01, so saving drops it and "Gu\x01s" comes back
    // as "Gus". A carriage return is allowed and has to survive, although a raw one in an
    // attribute would be read back as white space.
    house.setGuests("Gu\x01s\nBea\r\n");
    ASSERT_TRUE(house.save());
    House loaded("Alpha", data);
    ASSERT_TRUE(loaded.load());
    EXPECT_EQ(loaded.getGuestList(), "Gus\nBea\r\n");
}

TEST(House, ReadingTakesTheLastFrontDoorAndOwnerAndSkipsIncompleteElements)
{
    const ScratchDir dir;
    // The third front door has no z and is passed over, so the second one, (4, 5, 6), is the last
    // that counts. The guest without a name and Dan's door without z are skipped too, and the load
    // still succeeds.
    dir.write("houses/Alpha.xml",
              "<house>\n"
              "  <owner name=\"Alice\"/><frontdoor x=\"1\" y=\"2\" z=\"3\"/>\n"
              "  <owner name=\"Bob\"/><frontdoor x=\"4\" y=\"5\" z=\"6\"/><frontdoor x=\"9\" y=\"9\"/>\n"
              "  <guest name=\"Gus\"/><guest/><note name=\"Ned\"/><guest name=\"Gil\"/>\n"
              "  <doorowner x=\"105\" y=\"100\" z=\"7\" name=\"Dora\"/><doorowner x=\"105\" y=\"100\" name=\"Dan\"/>\n"
              "</house>");
    House house("Alpha", dir.path() + "/");
    ASSERT_TRUE(house.load());
    EXPECT_EQ(house.getOwner(), "Bob");
    EXPECT_EQ(house.getFrontDoor(), Position(4, 5, 6));
    EXPECT_EQ(house.getGuestList(), "Gus\nGil\n");
    EXPECT_EQ(house.getDoorOwnerList(DOOR), "Dora\n");
}

TEST(House, FileThatIsMissingMalformedOrWronglyRootedIsNotRead)
{
    struct Case {
        const char* what;
        const char* text;  // null: no file
    };
    // Both faulty texts name Bob as owner, so an owner left empty shows that nothing was taken
    // from a file that was refused.
    const Case cases[] = {
        {"missing", nullptr},
        {"malformed", "<house><owner name=\"Bob\"></house>"},
        {"wrong root", "<houses><owner name=\"Bob\"/></houses>"},
    };
    for (const Case& c : cases) {
        const ScratchDir dir;
        if (c.text) dir.write("houses/Alpha.xml", c.text);
        House house("Alpha", dir.path() + "/");
        EXPECT_FALSE(house.load()) << c.what;
        EXPECT_EQ(house.getOwner(), "") << c.what;
    }
    House empty("Alpha", "");
    EXPECT_EQ(empty.getFrontDoor(), Position(31, 31, 7));
}

TEST(House, FailedWriteIsReportedWithItsPath)
{
    const ScratchDir dir;
    const std::string data = dir.path() + "/";
    const House house = listedHouse(data);
    // One way to make the write fail. The cases share one directory and run in order: the first
    // needs the houses folder to be absent, and the second creates it along with a folder named
    // Alpha.xml.
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no houses folder", [] {}},
        {"a folder where the file goes", [&] { std::filesystem::create_directories(dir.file("houses/Alpha.xml")); }},
    };
    for (const Case& c : cases) {
        c.prepare();
        const std::string output = capturing([&] { EXPECT_FALSE(house.save()) << c.what; });
        EXPECT_EQ(output, "Could not save " + data + "houses/Alpha.xml!\n") << c.what;
    }
}
