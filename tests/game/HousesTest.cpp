// The house list on a game's map: the start-up load of houses.xml, the house files and
// houseitems.xml with its tile messages and failures, the save of houses and their items, restarts
// that neither lose nor add an item, the two counting queries, and the house rule of placement.
#include "game/Houses.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "GameTestAccess.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "support/MapDump.h"
#include "support/MapFixtures.h"
#include "world/Container.h"

using namespace testitems;

namespace {

// A started game whose map has grass on floors 7 to 9 for x and y 100 to 109, and at (31, 31, 7),
// where a front door lies that no house file names.
class HouseWorld {
public:
    // The map belongs to the game and is only referred to here. Members are initialised in the
    // order of their declaration, so game has to stay declared before map.
    HouseWorld() : map(GameTestAccess::giveMap(game))
    {
        // The bounds matter to the tests: x = 109 is the last column with a tile, so (110, 100, 7)
        // and (200, 200, 7) have none.
        for (int32_t z = 7; z <= 9; ++z)
            for (int32_t x = 100; x <= 109; ++x)
                for (int32_t y = 100; y <= 109; ++y) map.setTile(x, y, z, GRASS);
        map.setTile(31, 31, 7, GRASS);
    }

    Tile& tile(int32_t x, int32_t y, int32_t z = 7) { return *map.getTile(x, y, z); }
    // An item the map file put there, as the map loaders mark it.
    void putMapItem(const Position& pos, Item* item)
    {
        // The mark is what dumpTile shows as " map" behind an item. Items that a test adds with
        // addThing directly go without it, as things brought in during play do.
        item->pos = pos;
        item->setLoadedFromMap(true);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(map.getTile(pos)->addThing(item));
    }
    // Runs the start-up load and keeps its messages off the console. They go into output if one is
    // given and are dropped otherwise. The directory must end in a slash.
    bool load(const std::string& dataDir, std::string* output = nullptr)
    {
        testing::internal::CaptureStdout();
        const bool loaded = game.houses.load(game, dataDir);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output) *output = printed;
        return loaded;
    }
    // Houses are numbered in the order of houses.xml. An index past the end throws, through at(),
    // instead of reading beyond the list.
    const House& house(size_t index) const { return *game.houses.getHouses().at(index); }

    Game game;
    Map& map;
};

// What a tile holds, without telling the map's own items from the others.
std::string contents(const Tile& tile)
{
    // Cuts the four characters " map" until none are left: "3400 map {2087}" becomes "3400
    // {2087}". This lets two starts be compared by what lies on a tile and not by where it came
    // from.
    std::string text = dumpTile(tile);
    for (size_t at; (at = text.find(" map")) != std::string::npos;) text.erase(at, 4);
    return text;
}

// The files of a world; an entry without text removes the file.
using Files = std::map<std::string, std::optional<std::string>>;

void writeFiles(const ScratchDir& dir, const Files& files)
{
    // Files that are not named here stay as they are, so a test can write a whole base set and
    // then change single files of it. Removing a file that does not exist is no error.
    for (const auto& [name, text] : files) {
        if (text) {
            dir.write(name, *text);
        } else {
            std::filesystem::remove(dir.file(name));
        }
    }
}

class HousesTest : public ::testing::Test {
protected:
    // Items are created by type number, so the types must be loaded before the first test makes
    // one. This runs once for all tests of the fixture, while each test gets its own directory.
    static void SetUpTestSuite() { loadTestItemTypes(); }

    std::string data() const { return dir.path() + "/"; }

    ScratchDir dir;
};

}  // namespace

TEST_F(HousesTest, LoadMarksTilesAndBoxesInFileOrderAndTheFrontDoors)
{
    // The box has its corners the wrong way round, from (104, 102, 9) to (102, 100, 7), so the
    // load has to sort each pair of ends. Beta's front door is a tile that Alpha already owns, and
    // Gamma's file names no door at all.
    writeFiles(dir, {{"houseitems.xml", "<houseitems/>"},
                     {"houses.xml", "<houses>\n"
                                    "  <house name=\"Alpha\">\n"
                                    "    <tile x=\"100\" y=\"100\" z=\"7\"/>\n"
                                    "    <tiles fromx=\"104\" fromy=\"102\" fromz=\"9\" tox=\"102\" toy=\"100\" toz=\"7\"/>\n"
                                    "  </house>\n"
                                    "  <note name=\"Ignored\"/>\n"
                                    "  <house name=\"Beta\"><tile x=\"109\" y=\"109\" z=\"7\"/></house>\n"
                                    "  <house name=\"Gamma\"/>\n"
                                    "</houses>"},
                     {"houses/Alpha.xml", "<house><frontdoor x=\"105\" y=\"105\" z=\"7\"/><owner name=\"Alice\"/></house>"},
                     {"houses/Beta.xml", "<house><frontdoor x=\"100\" y=\"100\" z=\"7\"/></house>"},
                     {"houses/Gamma.xml", "<house/>"}});
    HouseWorld world;
    std::string output;
    ASSERT_TRUE(world.load(data(), &output));
    EXPECT_EQ(output, "");
    ASSERT_EQ(world.game.houses.getHouses().size(), 3u);
    const House& alpha = world.house(0);
    EXPECT_EQ(alpha.getName(), "Alpha");
    EXPECT_EQ(alpha.getOwner(), "Alice");
    EXPECT_EQ(world.house(1).getName(), "Beta");
    EXPECT_EQ(world.house(2).getName(), "Gamma");

    // One tile, then the box of 3 x 3 x 3 with x outermost and z innermost.
    const std::vector<Position>& tiles = alpha.getTiles();
    // 1 single tile + 3 x 3 x 3 = 27 of the box.
    ASSERT_EQ(tiles.size(), 28u);
    // After (102, 100, 9) z has run out, so y moves on to 101 and z starts again at 7.
    const Position first[] = {{100, 100, 7}, {102, 100, 7}, {102, 100, 8}, {102, 100, 9}, {102, 101, 7}};
    for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(tiles[i], first[i]) << i;
    EXPECT_EQ(tiles.back(), Position(104, 102, 9));
    EXPECT_EQ(world.tile(103, 101, 8).getHouse(), &alpha);
    // Two tiles just outside the box: (101, 100) between it and the single tile, and (105, 102)
    // one step past its eastern side.
    EXPECT_FALSE(world.tile(101, 100, 7).isHouse());
    EXPECT_FALSE(world.tile(105, 102, 7).isHouse());

    // A front door joins its house unless another has the tile; it is never among the tiles.
    EXPECT_EQ(world.tile(105, 105).getHouse(), &alpha);
    EXPECT_EQ(std::count(tiles.begin(), tiles.end(), Position(105, 105, 7)), 0);
    EXPECT_EQ(world.tile(100, 100).getHouse(), &alpha);  // Beta's door
    // With no door in the file the default (31, 31, 7) applies, which has a tile only because
    // HouseWorld puts one there. Gamma gets that tile although it lists none.
    EXPECT_EQ(world.house(2).getFrontDoor(), Position(31, 31, 7));
    EXPECT_EQ(world.tile(31, 31).getHouse(), &world.house(2));
    EXPECT_TRUE(world.house(2).getTiles().empty());

    // Front doors do not count: Alpha has 28 tiles and not 29. A name that fits no house, as
    // "alpha" with a small letter, gives 0 and not a missing answer.
    EXPECT_EQ(world.game.houses.countHouseTiles("Alpha"), 28);
    EXPECT_EQ(world.game.houses.countHouseTiles("Beta"), 1);
    EXPECT_EQ(world.game.houses.countHouseTiles("Gamma"), 0);
    EXPECT_EQ(world.game.houses.countHouseTiles("alpha"), 0);
}

TEST_F(HousesTest, EveryFailureOfTheLoadEndsItAfterItsMessage)
{
    // A set of files that loads, so each case fails because of its own change alone. Beta's file
    // is there too, so that the case with two houses fails at the shared tile and not at a missing
    // house file.
    const Files base = {{"houseitems.xml", "<houseitems/>"},
                        {"houses.xml", "<houses><house name=\"Alpha\"><tile x=\"100\" y=\"100\" z=\"7\"/></house></houses>"},
                        {"houses/Alpha.xml", "<house/>"},
                        {"houses/Beta.xml", "<house/>"}};
    const auto housesFile = [](const std::string& houses) { return "<houses>" + houses + "</houses>"; };
    // One change to the base files and the complete output expected from it. An empty output means
    // that the load fails without a message.
    struct Case {
        const char* what;
        Files changes;
        std::string output;
    };
    // Messages about tiles start with a newline and have none at the end, and x and y are padded
    // to five digits, z to three. In the case of a position given twice, the box from (101, 101)
    // to (100, 100) is walked from its low corner, so it meets the tile already taken first.
    const Case cases[] = {
        {"no house-items file", {{"houseitems.xml", std::nullopt}}, ""},
        {"house-items file wrongly rooted", {{"houseitems.xml", "<items/>"}}, ""},
        {"no houses file", {{"houses.xml", std::nullopt}}, ""},
        {"houses file malformed", {{"houses.xml", "<houses><house name=\"Alpha\"></houses>"}}, ""},
        {"houses file wrongly rooted", {{"houses.xml", "<house name=\"Alpha\"/>"}}, ""},
        {"no house file", {{"houses/Alpha.xml", std::nullopt}}, ""},
        {"house file wrongly rooted", {{"houses/Alpha.xml", "<houses/>"}}, ""},
        {"house without a name", {{"houses.xml", housesFile("<house><tile x=\"100\" y=\"100\" z=\"7\"/></house>")}}, ""},
        {"tile without z", {{"houses.xml", housesFile("<house name=\"Alpha\"><tile x=\"100\" y=\"100\"/></house>")}}, ""},
        {"position twice in one house",
         {{"houses.xml", housesFile("<house name=\"Alpha\"><tile x=\"100\" y=\"100\" z=\"7\"/>"
                                    "<tiles fromx=\"101\" fromy=\"101\" fromz=\"7\" tox=\"100\" toy=\"100\" toz=\"7\"/></house>")}},
         "\nTile ( 00100 / 00100 / 007 ) is already assigned to a house!"},
        {"position in two houses",
         {{"houses.xml", housesFile("<house name=\"Alpha\"><tile x=\"100\" y=\"100\" z=\"7\"/></house>"
                                    "<house name=\"Beta\"><tile x=\"100\" y=\"100\" z=\"7\"/></house>")}},
         "\nTile ( 00100 / 00100 / 007 ) is already assigned to a house!"},
        {"position without a map tile",
         {{"houses.xml", housesFile("<house name=\"Alpha\"><tile x=\"200\" y=\"200\" z=\"7\"/></house>")}},
         "\nTile ( 00200 / 00200 / 007 ) is not valid!"},
        {"box reaching past the map",
         {{"houses.xml", housesFile("<house name=\"Alpha\"><tiles fromx=\"109\" fromy=\"100\" fromz=\"7\" "
                                    "tox=\"110\" toy=\"100\" toz=\"7\"/></house>")}},
         "\nTile ( 00110 / 00100 / 007 ) is not valid!"},
    };
    for (const Case& c : cases) {
        // Writing the base again undoes the change of the case before, including a file that it
        // removed.
        writeFiles(dir, base);
        writeFiles(dir, c.changes);
        // A new world as well, because a load that fails late can already have marked tiles. A
        // tile still taken from the case before would change the message.
        HouseWorld world;
        std::string output;
        EXPECT_FALSE(world.load(data(), &output)) << c.what;
        EXPECT_EQ(output, c.output) << c.what;
    }

    // Without its items file no house is read at all.
    writeFiles(dir, base);
    writeFiles(dir, {{"houseitems.xml", std::nullopt}});
    HouseWorld world;
    EXPECT_FALSE(world.load(data()));
    EXPECT_TRUE(world.game.houses.getHouses().empty());
    EXPECT_FALSE(world.tile(100, 100).isHouse());
}

TEST_F(HousesTest, ItemsAreSavedTopDownWithContainersLastToFirstAndComeBackAsTheyWere)
{
    // The front door lies at (102, 100, 7), outside the two tiles of the house.
    const Files files = {{"houseitems.xml", "<houseitems/>"},
                         {"houses.xml", "<houses><house name=\"Alpha\"><tile x=\"100\" y=\"100\" z=\"7\"/>"
                                        "<tile x=\"101\" y=\"100\" z=\"7\"/></house></houses>"},
                         {"houses/Alpha.xml", "<house><frontdoor x=\"102\" y=\"100\" z=\"7\"/></house>"}};
    writeFiles(dir, files);
    std::string before;
    {
        HouseWorld world;
        world.putMapItem(Position(100, 100, 7), Item::create(BOULDER));  // immovable: stays out of the file
        world.putMapItem(Position(101, 100, 7), Item::create(CRATE));    // immovable: only its contents go in
        // The second crate ends up in front of the first, since a new down item goes to the front
        // of the list.
        world.putMapItem(Position(101, 100, 7), Item::create(CRATE));    // empty: its place only
        ASSERT_TRUE(world.load(data()));
        // This is the crate put down last. The other one stays empty.
        auto* crate = static_cast<Container*>(world.tile(101, 100).getDownItems().front());
        ASSERT_TRUE(crate->addItem(Item::create(SWORD)));
        ASSERT_TRUE(crate->addItem(Item::create(KEY)));
        Tile& tile = world.tile(100, 100);
        ASSERT_TRUE(tile.addThing(Item::create(TABLE)));
        // The bag takes a key, 7 gold and a backpack in this order. Each goes to the front, so the
        // bag holds them as backpack, gold, key.
        Item* bag = Item::create(BAG);
        Container* contents = static_cast<Container*>(bag);
        ASSERT_TRUE(contents->addItem(Item::create(KEY)));
        ASSERT_TRUE(contents->addItem(Item::create(GOLD, 7)));
        ASSERT_TRUE(contents->addItem(Item::create(BACKPACK)));
        ASSERT_TRUE(tile.addThing(bag));
        // A creature on the tile must leave no trace in the items file.
        TestCreature visitor;
        ASSERT_TRUE(tile.addThing(&visitor));
        ASSERT_TRUE(world.tile(102, 100).addThing(Item::create(SWORD)));  // on the front door only

        // Writes the items of the house tiles to houseitems.xml. Lists are written from their last
        // entry to the first, because reading puts each item in front again: the bag's backpack,
        // gold, key is stored as key, gold, backpack. The empty crate gets a fixed element of its
        // own, so that the second fixed element belongs to the second crate and not to the first.
        ASSERT_TRUE(world.game.houses.saveHouseItems(world.game));
        EXPECT_EQ(readWholeFile(dir.file("houseitems.xml")),
                  "<?xml version=\"1.0\"?>\n"
                  "<houseitems saved=\"1\"><tile x=\"100\" y=\"100\" z=\"7\"><item id=\"1102\"/><item id=\"1987\">"
                  "<inside><item id=\"2087\"/><item id=\"2148\" count=\"7\"/><item id=\"1988\"/></inside>"
                  "</item></tile><tile x=\"101\" y=\"100\" z=\"7\"><fixed id=\"3400\"/><fixed id=\"3400\"><inside>"
                  "<item id=\"2376\"/><item id=\"2087\"/></inside></fixed></tile></houseitems>\n");
        before = dumpTile(tile);
        EXPECT_EQ(before, "ground 4526 | down [1987 {1988 {}, 2148 x7, 2087}, 1102, 1101 map]");
        EXPECT_EQ(dumpTile(world.tile(101, 100)), "ground 4526 | down [3400 map {2087, 2376}, 3400 map {}]");
        // The visitor is declared after the world and so is destroyed before it. It has to leave
        // the tile first, or the tile would still point to it.
        tile.removeThing(&visitor);
    }
    // A second world that shares nothing with the first but the files.
    HouseWorld restarted;
    // The map's items are laid again in the same order as before, so the two crates stand where
    // the two fixed elements expect them. The boulder comes from here alone; had it been saved
    // too, there would now be two.
    restarted.putMapItem(Position(100, 100, 7), Item::create(BOULDER));
    restarted.putMapItem(Position(101, 100, 7), Item::create(CRATE));
    restarted.putMapItem(Position(101, 100, 7), Item::create(CRATE));
    ASSERT_TRUE(restarted.load(data()));
    // The table is read first and the bag then goes in front of it, with the map's boulder behind
    // both: 1987, 1102, 1101, as before the restart.
    EXPECT_EQ(dumpTile(restarted.tile(100, 100)), before);
    EXPECT_EQ(dumpTile(restarted.tile(101, 100)), "ground 4526 | down [3400 map {2087, 2376}, 3400 map {}]");
    // The sword is gone, because the front door's tile is not among the tiles of the house and its
    // items are not saved.
    EXPECT_EQ(dumpTile(restarted.tile(102, 100)), "ground 4526");
}

TEST_F(HousesTest, HandWrittenItemsFileIsReadWithItsWhiteSpaceAndTilesOffTheMapPassedOver)
{
    // The item that has a count but no id is skipped without ending the load. The first tile has
    // no place on the map, so its sword is dropped.
    writeFiles(dir, {{"houseitems.xml", "<houseitems>\n"
                                        "  <tile x=\"300\" y=\"300\" z=\"7\"><item id=\"2376\"/></tile>\n"
                                        "  <tile x=\"101\" y=\"100\" z=\"7\">\n"
                                        "    <item id=\"1987\">\n"
                                        "      <inside>\n"
                                        "        <item id=\"2087\"/>\n"
                                        "        <item id=\"2376\"/>\n"
                                        "      </inside>\n"
                                        "    </item>\n"
                                        "    <item count=\"5\"/>\n"
                                        "    <item id=\"2148\" count=\"3\"/>\n"
                                        "    <fixed id=\"3400\"><inside><item id=\"2376\"/></inside></fixed>\n"
                                        "  </tile>\n"
                                        "</houseitems>"},
                     {"houses.xml", "<houses/>"}});
    HouseWorld world;
    // No house is listed here, yet the tile gets its items: the load goes by the positions in the
    // items file and does not ask whether a house owns them.
    ASSERT_TRUE(world.load(data()));
    // Each item goes in front of the ones read before it; what a crate held that the map no
    // longer puts there lies on the tile.
    EXPECT_EQ(dumpTile(world.tile(101, 100)), "ground 4526 | down [2376, 2148 x3, 1987 {2376, 2087}]");
}

TEST_F(HousesTest, RestartsNeitherLoseNorAddItemsOfHouseTiles)
{
    writeFiles(dir, {{"houseitems.xml", "<houseitems/>"},
                     {"houses.xml", "<houses><house name=\"Alpha\"><tile x=\"100\" y=\"100\" z=\"7\"/>"
                                    "<tile x=\"101\" y=\"100\" z=\"7\"/></house></houses>"},
                     {"houses/Alpha.xml", "<house><frontdoor x=\"102\" y=\"100\" z=\"7\"/></house>"}});
    // The map file furnishes the house and its front door the same way at every start: a crate
    // that cannot be moved with a key in it, a boulder and a table, a bag with a key.
    const auto start = [this](HouseWorld& world) {
        // The crate goes down first and so ends up last in the list, behind the table and the
        // boulder. The owner's part below relies on that when it takes the last down item as the
        // crate.
        Item* crate = Item::create(CRATE);
        static_cast<Container*>(crate)->addItem(Item::create(KEY));
        world.putMapItem(Position(100, 100, 7), crate);
        world.putMapItem(Position(100, 100, 7), Item::create(BOULDER));
        world.putMapItem(Position(100, 100, 7), Item::create(TABLE));
        Item* chest = Item::create(BAG);
        static_cast<Container*>(chest)->addItem(Item::create(KEY));
        world.putMapItem(Position(101, 100, 7), chest);
        // Lies on the front door, which is not saved. The map puts one sword here at each start,
        // so a save that did include this tile would show up as a second sword.
        world.putMapItem(Position(102, 100, 7), Item::create(SWORD));
        ASSERT_TRUE(world.load(data()));
    };
    const Position places[] = {{100, 100, 7}, {101, 100, 7}, {102, 100, 7}};
    std::vector<std::string> played;
    {
        HouseWorld world;
        start(world);
        // A first start keeps what the map puts in the house.
        EXPECT_EQ(contents(world.tile(100, 100)), "ground 4526 | down [1102, 1101, 3400 {2087}]");
        EXPECT_EQ(contents(world.tile(101, 100)), "ground 4526 | down [1987 {2087}]");
        // The owner takes the bag away, leaves a sword by the table and puts gold into the crate.
        Item* bag = world.tile(101, 100).getFirstDownItem();
        ASSERT_TRUE(world.tile(101, 100).removeThing(bag));
        // Once removed, the item belongs to no tile, so the test has to give it up itself.
        bag->release();
        auto* crate = static_cast<Container*>(world.tile(100, 100).getDownItems().back());
        ASSERT_TRUE(crate->addItem(Item::create(GOLD, 7)));
        ASSERT_TRUE(world.tile(100, 100).addThing(Item::create(SWORD)));
        // Notes the state before the save. Both restarts are held against these texts, not against
        // each other.
        for (const Position& pos : places) played.push_back(contents(*world.map.getTile(pos)));
        // The new sword lies in front of the table, and the gold in front of the key inside the
        // crate.
        EXPECT_EQ(played[0], "ground 4526 | down [2376, 1102, 1101, 3400 {2148 x7, 2087}]");
        ASSERT_TRUE(world.game.houses.save(world.game));
    }
    // The second round loads what the first one saved, so an item that is lost or doubled by
    // loading and saving again would show there. The bag that was taken away must not come back,
    // although the map file still supplies it.
    for (int restart = 1; restart <= 2; ++restart) {
        HouseWorld world;
        start(world);
        for (size_t i = 0; i < std::size(places); ++i)
            EXPECT_EQ(contents(*world.map.getTile(places[i])), played[i]) << "restart " << restart << " tile " << i;
        ASSERT_TRUE(world.game.houses.save(world.game));
    }
}

TEST_F(HousesTest, OwnedHousesAreCountedFromTheFilesAndAnUnreadableFileIsNoCount)
{
    // Delta has an owner element with an empty name. Asking for the empty name must give 0 and not
    // count Delta as owned by it.
    writeFiles(dir, {{"houseitems.xml", "<houseitems/>"},
                     {"houses.xml", "<houses><house name=\"Alpha\"/><house name=\"Beta\"/><house name=\"Gamma\"/>"
                                    "<house name=\"Delta\"/></houses>"},
                     {"houses/Alpha.xml", "<house><owner name=\"Alice\"/></house>"},
                     {"houses/Beta.xml", "<house><owner name=\"Alice\"/></house>"},
                     {"houses/Gamma.xml", "<house><owner name=\"Bob\"/></house>"},
                     {"houses/Delta.xml", "<house><owner name=\"\"/></house>"}});
    HouseWorld world;
    ASSERT_TRUE(world.load(data()));
    Houses& houses = world.game.houses;
    // Beta belongs to Carl in memory only. The count reads the files, so Alice still has 2 houses
    // and Carl has 0.
    houses.getHouses()[1]->setOwner("Carl");  // changed, not yet saved
    struct Case {
        const char* name;
        int32_t count;
    };
    const Case cases[] = {{"Alice", 2}, {"Bob", 1}, {"Carl", 0}, {"alice", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(houses.countHousesOwnedBy(c.name), c.count) << c.name;

    // Gamma belongs to Bob, yet the count for Alice is lost as well: a file that cannot be read
    // might name her, so there is no answer rather than a number that may be too low.
    std::filesystem::remove(dir.file("houses/Gamma.xml"));
    EXPECT_EQ(houses.countHousesOwnedBy("Alice"), std::nullopt);
    // Both counts take the list of houses from this file, so without it neither has an answer,
    // even though the houses are still loaded in memory.
    std::filesystem::remove(dir.file("houses.xml"));
    EXPECT_EQ(houses.countHousesOwnedBy("Alice"), std::nullopt);
    EXPECT_EQ(houses.countHouseTiles("Alpha"), std::nullopt);
}

TEST_F(HousesTest, TileCountOfBoxesBeyondWhatACountHoldsIsTheLargestAnswer)
{
    // Each side of the whole coordinate range has 2^32 positions: the box names 2^96 tiles.
    const std::string everything = "<tiles fromx=\"-2147483648\" fromy=\"-2147483648\" fromz=\"-2147483648\" "
                                   "tox=\"2147483647\" toy=\"2147483647\" toz=\"2147483647\"/>";
    // From 0 to 2147483647 are 2147483648 positions, one more than an int32_t holds, so a single
    // box of this kind is already too large.
    const std::string wide = "<tiles fromx=\"0\" fromy=\"0\" fromz=\"0\" tox=\"2147483647\" toy=\"0\" toz=\"0\"/>";
    writeFiles(dir, {{"houseitems.xml", "<houseitems/>"},
                     {"houses.xml", "<houses><house name=\"All\">" + everything + "</house>"
                                    "<house name=\"Twice\">" + wide + wide + "</house>"
                                    "<house name=\"Again\">" + everything + "</house>"
                                    "<house name=\"Again\">" + everything + "</house></houses>"}});
    HouseWorld world;
    // The result does not matter, because the counts read houses.xml and not the loaded houses.
    world.load(data());  // fails at the first box's first tile, which the map lacks
    const Houses& houses = world.game.houses;
    // The sides multiply to 2^96, which wraps to 0 in 32 bits and in 64 bits alike. The count
    // therefore has to stop at its limit while it multiplies, and it cannot get there by walking
    // the tiles.
    EXPECT_EQ(houses.countHouseTiles("All"), INT32_MAX);
    EXPECT_EQ(houses.countHouseTiles("Twice"), INT32_MAX);  // 2 x 2^31
    // Two houses share the name, and each is at the limit by itself. Adding INT32_MAX to INT32_MAX
    // must stay there and not turn negative.
    EXPECT_EQ(houses.countHouseTiles("Again"), INT32_MAX);
}

TEST_F(HousesTest, FileThatCannotBeWrittenIsReportedAndTheOthersAreStillSaved)
{
    writeFiles(dir, {{"houseitems.xml", "<houseitems/>"},
                     {"houses.xml", "<houses><house name=\"Alpha\"/><house name=\"Beta\"/></houses>"},
                     {"houses/Alpha.xml", "<house/>"},
                     {"houses/Beta.xml", "<house/>"}});
    HouseWorld world;
    ASSERT_TRUE(world.load(data()));
    // A folder in place of the first house's file makes its write fail.
    std::filesystem::remove(dir.file("houses/Alpha.xml"));
    std::filesystem::create_directory(dir.file("houses/Alpha.xml"));
    // Changes Beta, so that its file can show whether it was written after Alpha's failure.
    world.game.houses.getHouses()[1]->setOwner("Bob");
    testing::internal::CaptureStdout();
    // The result is false as soon as one file fails, but the save goes on: Beta's file and the
    // items file are checked below.
    EXPECT_FALSE(world.game.houses.save(world.game));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not save " + data() + "houses/Alpha.xml!\n");
    EXPECT_NE(readWholeFile(dir.file("houses/Beta.xml")).find("<owner name=\"Bob\"/>"), std::string::npos);
    // The houses have no tiles, so the element is empty. The file is written all the same.
    EXPECT_EQ(readWholeFile(dir.file("houseitems.xml")), "<?xml version=\"1.0\"?>\n<houseitems saved=\"1\"/>\n");

    // Takes the first obstacle away, so that the second save has only the items file to complain
    // about. The folder is empty, and remove() deletes empty folders as well as files.
    std::filesystem::remove(dir.file("houses/Alpha.xml"));
    std::filesystem::remove(dir.file("houseitems.xml"));
    std::filesystem::create_directory(dir.file("houseitems.xml"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(world.game.houses.save(world.game));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not save " + data() + "houseitems.xml!\n");
}

// Entering the world: the house rule of the placement, on a square whose north-west four tiles
// are a house; the wanted tile is its centre (101, 101, 7).
TEST_F(HousesTest, PlayerWithoutRightsInAHouseIsNotPlacedOnItsTiles)
{
    // The setting is global and shared with other tests, so its old value is kept here and put
    // back at the end.
    const int32_t savedAccessHouse = serverConfig.settings.accesshouse;
    serverConfig.settings.accesshouse = 3;
    // The house covers (100, 100), (101, 100), (100, 101) and (101, 101). The other five tiles of
    // the square belong to no house.
    DrawnMap drawn({"HH.", "HH.", "..."});
    House house("Alpha", "");
    house.setOwner("Olga");
    house.setGuests("Gus");
    house.setDoorOwners("Dora", Position(100, 100, 7));
    for (const Position& pos : drawn.find('H')) drawn.map.getTile(pos)->setHouse(&house);

    // A player by name and access level, and the tile where the placement is expected to end when
    // (101, 101, 7) is wanted.
    struct Case {
        const char* name;
        int32_t access;
        Position placed;
    };
    // The wanted tile is tried first, then the square column by column from the west, each from
    // north to south. Nina is refused at (100, 100) and (100, 101) and gets (100, 102). Dora is
    // refused in the centre, but the first tile tried after it is her door. Gina's access of 2 is
    // below the 3 set above and so does not help her.
    const Case cases[] = {
        {"Nina", 0, {100, 102, 7}},  // no rights: the first tile of the square outside the house
        {"Gus", 0, {101, 101, 7}},   // a guest
        {"Olga", 0, {101, 101, 7}},  // the owner
        {"Dora", 0, {100, 100, 7}},  // only where her door is
        {"olga", 0, {100, 102, 7}},  // names are compared exactly
        {"Gina", 2, {100, 102, 7}},
        {"Ada", 3, {101, 101, 7}},   // access from "accesshouse" on enters every house
    };
    for (const Case& c : cases) {
        TestPlayer player(nullptr, c.name);
        player.access = c.access;
        // placeCreature reads the wanted tile from pos and writes the chosen one back, so each
        // case needs a new one.
        Position pos(101, 101, 7);
        ASSERT_TRUE(drawn.map.placeCreature(pos, &player, houseEntryRule(player))) << c.name;
        EXPECT_EQ(pos, c.placed) << c.name;
        EXPECT_EQ(player.pos, c.placed) << c.name;
        // Frees the tile for the next case, and takes the player off the map before the end of the
        // loop body destroys it.
        drawn.map.removeCreature(&player);
    }

    TestMonster monster;
    Position pos(101, 101, 7);
    // For a monster the rule is empty, which means that houses put no limit on where it is placed.
    // It gets the centre although that is a house tile.
    EXPECT_FALSE(houseEntryRule(monster));
    ASSERT_TRUE(drawn.map.placeCreature(pos, &monster, houseEntryRule(monster)));
    EXPECT_EQ(pos, Position(101, 101, 7));
    drawn.map.removeCreature(&monster);
    serverConfig.settings.accesshouse = savedAccessHouse;
}

TEST_F(HousesTest, PlayerWhoseSquareIsAllHouseGoesHomeEvenToAHouseTile)
{
    const int32_t savedAccessHouse = serverConfig.settings.accesshouse;
    serverConfig.settings.accesshouse = 3;
    // The upper three rows fill the whole square around (101, 101). The H in the last row is the
    // home tile at (100, 104), outside that square.
    DrawnMap drawn({"HHH", "HHH", "HHH", "   ", "H.."});
    // The house has no owner and no lists, so Nina has no rights at any of its tiles, her home
    // included.
    House house("Alpha", "");
    for (const Position& pos : drawn.find('H')) drawn.map.getTile(pos)->setHouse(&house);
    TestPlayer player(nullptr, "Nina");
    player.masterPos = Position(100, 104, 7);
    Position pos(101, 101, 7);
    // The last argument is the place to fall back on when the square has no tile to offer. The
    // house rule does not hold there: Nina is put on (100, 104, 7), although the rule would refuse
    // her that tile.
    ASSERT_TRUE(drawn.map.placeCreature(pos, &player, houseEntryRule(player), player.masterPos));
    EXPECT_EQ(pos, Position(100, 104, 7));
    drawn.map.removeCreature(&player);
    serverConfig.settings.accesshouse = savedAccessHouse;
}
