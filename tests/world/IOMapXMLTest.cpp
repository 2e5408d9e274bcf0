// The XML map loader: size, spawn file and tiles with their items in document order, contents
// of indented and unindented containers, floors the map does not store, numbers beyond what
// their field holds, items a tile or a container refuses, and documents that end the process.
#include "world/IOMapXML.h"

#include <cstring>
#include <iostream>
#include <memory>

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include "foundation/XmlFile.h"
#include "support/ItemFixtures.h"
#include "support/MapDump.h"
#include "world/Map.h"
#include "world/UniqueItems.h"

using namespace testitems;

namespace {

// Each test writes a document through load(), then compares the dump of single tiles and the whole
// console output with exact strings. Because the output is compared as a whole, a warning too many
// fails a test just as a missing one does. The unique ids in the documents serve as tracers: an
// item that was refused but not released could still be found by its id, though no tile holds it.
class IOMapXMLTest : public ::testing::Test {
protected:
    // GoogleTest runs this once, ahead of the suite's first test, so the item types are in place
    // before any test makes an item or loads a map.
    static void SetUpTestSuite() { loadTestItemTypes(); }

    // Loads the document into a fresh map; the console lines go to `output`.
    bool load(const std::string& document)
    {
        // The path is kept in the fixture because the loader's first console line names it, and
        // the expected output is put together from it.
        path = dir.write("world.xml", document);
        // Replacing the map destroys the one before it, so tests that load in a loop start each
        // round at zero tiles. Tile and item pointers taken from an earlier load must not be used
        // after this.
        map = std::make_unique<Map>();
        return loadCapturing(IOMapXML(), *map, path, output);
    }
    std::string tileAt(int32_t x, int32_t y, int32_t z) const { return dumpTileAt(*map, x, y, z); }

    ScratchDir dir;
    std::string path;
    std::unique_ptr<Map> map;
    std::string output;
};

}  // namespace

TEST_F(IOMapXMLTest, LoadsTilesWithTheirItemsInDocumentOrder)
{
    // The document begins right behind the opening of the raw string: an XML declaration is
    // allowed only at the very start, so a line break before it would make the document malformed.
    // The item without an id is deliberate and comes out as item 0 in the bag.
    ASSERT_TRUE(load(R"(<?xml version="1.0"?>
<map width="300" height="400" spawnfile="world-spawn.xml">
  <tile x="100" y="200" z="7" ground="4526" pz="1">
    <item id="1100"/>
    <item id="2376" actionId="150" uniqueId="4101"/>
    <item id="1987" depot="7">
      <inside>
        <item id="2148" count="50"/>
        some text between the items
        <item id="2006" count="2"/>
        <item/>
        <other id="2376"/>
      </inside>
    </item>
    <item id="2019" count="1"/>
    <item id="4526"/>
    <item id="1650"/>
    <thing id="2376"/>
  </tile>
  <spot x="101" y="200" z="7" pz="true">
    <item id="1387" destx="300" desty="301" destz="8"/>
    <item id="1103"/>
    <item id="2597" text="Hello"/>
    <item id="3300" special_description="x"/>
  </spot>
  <tile x="102" y="200" ground="4526"/>
</map>
)")) << output;

    // Both lists keep the document's order; a ground or a splash among the items is an item
    // like the others. Contents lie in the reverse order, only "item" elements counting.
    EXPECT_EQ(tileAt(100, 200, 7), "pz | ground 4526 | top [1100 map] | "
                                   "down [2376 aid 150 uid 4101 map, 1987 map depot 7 {0, 2006 x2, 2148 x50}, "
                                   "2019 x1 map, 4526 map, 1650 map] | special 1");
    // Any element with the three coordinates is a tile; only "1" marks a protection zone; texts
    // are taken as they stand.
    EXPECT_EQ(tileAt(101, 200, 7), "top [1387 to 300,301,8 map, 1103 map] | "
                                   "down [2597 text 'Hello' map, 3300 desc 'x' map]");
    // The pointer is checked, not the dump, since a tile that exists with nothing on it also dumps
    // as an empty string.
    EXPECT_EQ(map->getTile(102, 200, 7), nullptr);  // no z: passed over
    // The check above looks at floor 7 only; had the tile without z landed on another floor, this
    // count would be 3.
    EXPECT_EQ(map->tileCount(), 2u);

    // Nothing follows the two lines: the elements passed over, the stray text, the item without an
    // id and the tile without z bring no warning.
    EXPECT_EQ(output, ":: Loaded map " + path + "\n:: W: 300  H: 400\n");
    EXPECT_EQ(map->getWidth(), 300);
    EXPECT_EQ(map->getHeight(), 400);
    EXPECT_EQ(map->getSpawnFile(), dir.path() + "/world-spawn.xml");
}

TEST_F(IOMapXMLTest, ContainerKeepsItsContentsWhateverLiesBeforeItsInsideElement)
{
    // The layouts differ in the bag's first child node: the inside element itself, the whitespace
    // text that libxml2 keeps as a node by default, and a comment. A loader that looked only at
    // the first child would lose the sword in the last two.
    const char* const layouts[] = {
        "<item id=\"1987\"><inside><item id=\"2376\"/></inside></item>",
        "<item id=\"1987\">\n      <inside>\n        <item id=\"2376\"/>\n      </inside>\n    </item>",
        "<item id=\"1987\"><!-- the bag --><inside><item id=\"2376\"/></inside></item>",
    };
    for (const char* layout : layouts) {
        ASSERT_TRUE(load(std::string("<map><tile x=\"1\" y=\"1\" z=\"7\">") + layout + "</tile></map>"));
        EXPECT_EQ(tileAt(1, 1, 7), "down [1987 map {2376}]") << layout;
    }
}

TEST_F(IOMapXMLTest, ContainerContentsComeOnlyFromAFirstInsideElement)
{
    struct Case {
        const char* element;  // null: no element at all
        // The expected return value tells whether an inside element was found, not whether
        // anything went into the bag: an empty inside element gives true with no contents.
        bool read;
        const char* contents;
    };
    const Case cases[] = {
        {nullptr, false, "{}"},
        {"<item id=\"1987\"/>", false, "{}"},
        {"<item id=\"1987\"><other/><inside><item id=\"2376\"/></inside></item>", false, "{}"},
        {"<item id=\"1987\"><inside/></item>", true, "{}"},
        {"<item id=\"1987\"><inside><item id=\"1988\"><inside><item id=\"2148\" count=\"3\"/></inside></item>"
         "<item id=\"2376\"/></inside></item>",
         true, "{2376, 1988 {2148 x3}}"},
    };
    for (const Case& c : cases) {
        // The document owns its nodes, so it has to stay alive while the loader walks from the
        // root element. The null case leaves it empty and hands a null element on to the loader.
        const XmlDocument doc(c.element ? xmlReadMemory(c.element, int(strlen(c.element)), nullptr, nullptr, 0) : nullptr);
        const ItemPtr bag = makeItem(BAG);
        Container* container = static_cast<Container*>(bag.get());
        EXPECT_EQ(IOMapXML::loadContainerItems(doc ? xmlDocGetRootElement(doc.get()) : nullptr, container, Position()),
                  c.read)
            << (c.element ? c.element : "none");
        // The bag was made by the test and not placed on a tile by the loader, so its dump lacks
        // the "map" mark seen in the other tests.
        EXPECT_EQ(dumpItem(*container), std::string("1987 ") + c.contents);
    }
}

TEST_F(IOMapXMLTest, RootWithoutASizeLeavesTheMapAtZeroByZero)
{
    ASSERT_TRUE(load("<map><tile x=\"5\" y=\"6\" z=\"7\"/></map>"));
    EXPECT_EQ(output, ":: Loaded map " + path + "\n:: W: 0  H: 0\n");
    EXPECT_EQ(map->getWidth(), 0);
    EXPECT_EQ(map->getHeight(), 0);
    // Without the attribute the map's folder is not put in front either; the name stays empty.
    EXPECT_EQ(map->getSpawnFile(), "");
    EXPECT_EQ(tileAt(5, 6, 7), "");  // a tile without a ground
}

TEST_F(IOMapXMLTest, TileOffTheStoredFloorsIsReportedAndWhatLiesOnItReleased)
{
    // The second value is the floor as the warning prints it, filled with zeros to three places,
    // so 16 becomes 016. 300 would be 44 in eight bits; that it appears as 300 shows the number is
    // reported as written.
    for (const auto& [z, shown] : {std::pair<const char*, const char*>{"16", "016"}, {"300", "300"}, {"-1", "-1"}}) {
        ASSERT_TRUE(load(std::string("<map><tile x=\"100\" y=\"200\" z=\"") + z + "\" ground=\"4526\" pz=\"1\">" +
                         "<item id=\"1987\"><inside><item id=\"2376\" uniqueId=\"4102\"/></inside></item>"
                         "<item id=\"2376\" uniqueId=\"4103\"/></tile>"
                         "<tile x=\"100\" y=\"200\" z=\"7\" ground=\"4526\"/></map>"));
        EXPECT_EQ(output, ":: Loaded map " + path + "\n:: W: 0  H: 0\n" +
                              "Warning: the map names a tile at ( 00100 / 00200 / " + shown +
                              " ), off the floors 0 to 15; it is passed over.\n")
            << z;
        EXPECT_EQ(UniqueItems::findItem(4102), nullptr);
        EXPECT_EQ(UniqueItems::findItem(4103), nullptr);
        EXPECT_EQ(tileAt(100, 200, 7), "ground 4526");
        EXPECT_EQ(map->tileCount(), 1u);
    }
}

// Each number that cutting to its field would turn into another tile or another item type:
// 65636, -65436 and 4294967396 are x 100 cut to 16 bits (the last already as atoi reads it),
// 263 is floor 7 cut to 8 bits, 70062 and 67912 are 4526 and 2376 cut to 16 bits.
TEST_F(IOMapXMLTest, NumbersBeyondWhatTheirFieldHoldsAreRefusedWithAWarning)
{
    // The misplaced tiles carry ground 4527, so one cut to (100, 200, 7) would show in that tile's
    // dump. Likewise y 65736 is 200 and id -63160 is 2376 once cut to 16 bits. The tile with
    // ground 70062 has valid coordinates, those of the first tile, which must keep its own ground
    // and sword.
    ASSERT_TRUE(load(R"(<map>
  <tile x="100" y="200" z="7" ground="4526"><item id="2376"/></tile>
  <tile x="65636" y="200" z="7" ground="4527"><item id="2376" uniqueId="4120"/></tile>
  <tile x="100" y="65736" z="7" ground="4527"/>
  <tile x="-65436" y="200" z="7" ground="4527"/>
  <tile x="4294967396" y="200" z="7" ground="4527"/>
  <tile x="100" y="200" z="263" ground="4527"/>
  <tile x="100" y="200" z="7" ground="70062"><item id="2376" uniqueId="4121"/></tile>
  <tile x="101" y="200" z="7">
    <item id="67912"/>
    <item id="-63160"/>
    <item id="1987" depot="-1"><inside><item id="2376" uniqueId="4122"/></inside></item>
    <item id="1987"><inside><item id="67912"/><item id="2148" count="5"/></inside></item>
    <item id="1650"/>
  </tile>
</map>
)"));
    // The warnings come in document order. A bad coordinate or ground costs the whole tile, a bad
    // id or depot only that item with its contents; the coins after the bad id in the second bag
    // are still read. An item inside a container is reported at the place of its tile.
    EXPECT_EQ(output, ":: Loaded map " + path + "\n:: W: 0  H: 0\n"
                      "Warning: the map names a tile at ( 65636 / 00200 / 007 ), beyond the coordinates 0 to 65535; "
                      "it is passed over.\n"
                      "Warning: the map names a tile at ( 00100 / 65736 / 007 ), beyond the coordinates 0 to 65535; "
                      "it is passed over.\n"
                      "Warning: the map names a tile at ( -65436 / 00200 / 007 ), beyond the coordinates 0 to 65535; "
                      "it is passed over.\n"
                      "Warning: the map names a tile at ( 4294967396 / 00200 / 007 ), beyond the coordinates 0 to "
                      "65535; it is passed over.\n"
                      "Warning: the map names a tile at ( 00100 / 00200 / 263 ), off the floors 0 to 15; it is passed "
                      "over.\n"
                      "Warning: the map gives \"ground\" 70062 at ( 00100 / 00200 / 007 ), beyond 0 to 65535; the "
                      "tile is passed over.\n"
                      "Warning: the map gives \"id\" 67912 at ( 00101 / 00200 / 007 ), beyond 0 to 65535; the item "
                      "is left out.\n"
                      "Warning: the map gives \"id\" -63160 at ( 00101 / 00200 / 007 ), beyond 0 to 65535; the item "
                      "is left out.\n"
                      "Warning: the map gives \"depot\" -1 at ( 00101 / 00200 / 007 ), beyond 0 to 4294967295; the "
                      "item is left out.\n"
                      "Warning: the map gives \"id\" 67912 at ( 00101 / 00200 / 007 ), beyond 0 to 65535; the item "
                      "is left out.\n");
    EXPECT_EQ(tileAt(100, 200, 7), "ground 4526 | down [2376 map]");
    EXPECT_EQ(tileAt(101, 200, 7), "down [1987 map {2148 x5}, 1650 map] | special 1");  // the chair counts
    EXPECT_EQ(map->tileCount(), 2u);
    // The three swords cover three ways of being dropped: on a tile with a bad x, on a tile with a
    // bad ground, and inside a bag with a bad depot number.
    for (uint16_t uniqueId : {4120, 4121, 4122}) EXPECT_EQ(UniqueItems::findItem(uniqueId), nullptr) << uniqueId;
}

TEST_F(IOMapXMLTest, ItemsATileOrAContainerRefusesAreReportedWithTheirPlaceAndReleased)
{
    std::string swords;
    // There are MAX_THINGS_ON_TILE swords in all, and only the last has a unique id, so the lookup
    // at the end shows that it was the last one that was refused. One fewer than the limit fits
    // although the tile has no ground, and countThings() still gives the limit.
    for (int i = 0; i < MAX_THINGS_ON_TILE - 1; ++i) swords += "<item id=\"2376\"/>";
    swords += "<item id=\"2376\" uniqueId=\"4110\"/>";
    std::string coins;
    // The differing counts tell the stacks apart: the bag takes eight, the ninth is refused, and
    // since later items go in front, the dump runs from x8 down to x1.
    for (int count = 1; count <= 9; ++count) coins += "<item id=\"2148\" count=\"" + std::to_string(count) + "\"/>";
    ASSERT_TRUE(load("<map><tile x=\"101\" y=\"200\" z=\"7\"><item id=\"1987\"><inside>" + coins +
                     "</inside></item></tile><tile x=\"102\" y=\"200\" z=\"7\">" + swords + "</tile></map>"));
    EXPECT_EQ(output, ":: Loaded map " + path + "\n:: W: 0  H: 0\n"
                      "Warning: item 2148 at ( 00101 / 00200 / 007 ) does not fit into container 1987 there; "
                      "it is left out.\n"
                      "Warning: item 2376 at ( 00102 / 00200 / 007 ) finds its tile full; it is left out.\n");
    EXPECT_EQ(tileAt(101, 200, 7), "down [1987 map {2148 x8, 2148 x7, 2148 x6, 2148 x5, 2148 x4, 2148 x3, 2148 x2, "
                                   "2148 x1}]");
    EXPECT_EQ(map->getTile(102, 200, 7)->countThings(), MAX_THINGS_ON_TILE);
    EXPECT_EQ(UniqueItems::findItem(4110), nullptr);
}

TEST_F(IOMapXMLTest, DocumentThatCannotBeUsedEndsTheProcess)
{
    const std::pair<const char*, const char*> cases[] = {
        {"not well-formed", "<map><tile x=\"1\" y=\"1\" z=\"7\"></map>"},
        {"another root", "<world width=\"10\" height=\"10\"/>"},
        {"empty file", ""},
        {"missing file", nullptr},
    };
    for (const auto& [what, document] : cases) {
        // A null document stands for a file that is named but not written.
        const std::string file = document ? dir.write("bad.xml", document) : dir.file("missing.xml");
        // The statement runs in a child process, so redirecting std::cout there needs no undoing
        // here. The "Loaded map" line is expected even for a missing file and is no sign of
        // success. The group with the line break lets the XML parser's own messages stand between
        // the first line and the last; such a group needs POSIX regular expressions, which
        // GoogleTest's simple built-in syntax does not offer.
        EXPECT_EXIT(
            {
                std::cout.rdbuf(std::cerr.rdbuf());  // death tests read the error stream
                Map doomed;
                IOMapXML().loadMap(&doomed, file);
            },
            ::testing::ExitedWithCode(1), ":: Loaded map .*\n(.|\n)*FATAL: couldnt load map. exiting\n$")
            << what;
    }
}
