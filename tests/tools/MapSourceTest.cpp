// The map source tool: what it refuses, the node-tree map it writes, and that the node-tree and
// XML maps it writes of one source load into the same tiles.
#include "MapSource.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/MapDump.h"
#include "support/TestSupport.h"
#include "world/FileLoader.h"
#include "world/IOMapBin.h"
#include "world/IOMapVKBM.h"
#include "world/IOMapXML.h"

namespace {

const std::string demoItems = std::string(SOURCE_ROOT) + "/data/items/items.vkb";

// Puts the items and map statements in front of a test's own statements. The items statement has
// to come before the tiles, as the last check of the first test shows. The width of 300 leaves
// room on both sides of x = 256, where the node-tree map begins a new area.
std::string withItems(const std::string& body)
{
    return "items \"" + demoItems + "\"\nmap 300 200\n" + body;
}

}  // namespace

TEST(MapSource, RefusesWhatTheTwoMapFormatsWouldLoadDifferently)
{
    ScratchDir dir;
    // Each pair is a source body and a part of the error it must give. Escapes such as \\xe9 are
    // doubled so that the map source itself holds the escape and its compiler has to decode and
    // refuse the character. The repeated unique id sits on another tile and inside a container, so
    // the check must cover the whole map, contents included.
    const std::pair<std::string, std::string> cases[] = {
        {"tile 1 1 7 item 2019", "splashes load differently"},
        {"tile 1 1 7 item 4526", "goes with the ground keyword"},
        {"tile 1 1 7 ground 1025", "is no ground"},
        {"tile 1 1 7 item 2376 count 3", "takes no count"},
        {"tile 1 1 7 item 2376 teleport 1 1 7", "is no teleport"},
        {"tile 1 1 7 item 2376 depot 1", "is no container"},
        {"tile 1 1 7 item 2597 text \"hello\"", "change this item's id"},
        {"tile 1 1 7 item 2376 description \"x\"", "fewer than 2 characters"},
        {"tile 1 1 7 item 2376 text \"caf\\xe9\"", "other than printable ASCII"},
        {"tile 1 1 7 item 2376 description \"a\\x00b\"", "other than printable ASCII"},
        {"tile 1 1 7 item 1987 { item 1987 depot 2 }", "no depot id inside a container"},
        {"tile 1 1 7 item 2376 uniqueid 2000\ntile 2 1 7 item 1987 { item 2376 uniqueid 2000 }", "given twice"},
        {"tile 1 1 7 item 9999", "no item type 9999"},
        {"tile 1 1 16 ground 4526", "out of range"},
        {"key \".\" ground 4526 area 1 1 7 { \"..q\" }", "no key for 'q'"},
        {"key \" \" ground 4526", "one character other than blank"},
        {"tile 1 1 7 item 1987 { item 2148 item 2148 item 2148 item 2148 item 2148 item 2148 item 2148 item 2148 "
         "item 2148 }",
         "more items than the container holds"},
        {"nonsense", "expected items, map"},
    };
    std::string crowded = "tile 5 6 7 ground 4526";
    // This puts 255 items beside the ground, one more than the 254 the expected message names.
    for (int i = 0; i < 255; ++i) crowded += " item 2376";
    std::vector<std::pair<std::string, std::string>> all(std::begin(cases), std::end(cases));
    all.emplace_back(crowded, "tile 5 6 7 holds more items than a tile takes (254)");
    for (const auto& [body, message] : all) {
        // All cases share one file name, and each write replaces the case before it. Only the
        // returned error matters, and it is printed with the body when the expected part is not in
        // it.
        dir.write("bad.map", withItems(body));
        const std::string error = compileMapSource(dir.file("bad.map"), dir.file("out.vkbm"));
        EXPECT_NE(error.find(message), std::string::npos) << body << " gave: " << error;
    }
    // This source is written without withItems(), which would supply the very statement whose
    // absence is tested.
    dir.write("noitems.map", "map 10 10\ntile 1 1 7 item 2376");
    EXPECT_NE(compileMapSource(dir.file("noitems.map"), dir.file("out.vkbm")).find("items statement must come"),
              std::string::npos);
}

TEST(MapSource, WritesHeaderMapDataAndTileAreasOfTheNodeTreeMap)
{
    ScratchDir dir;
    // The tiles at x 255 and 256 are neighbours on the map but belong to different areas, and the
    // one on floor 8 needs a third. The last tile has one item that stays on top, 1025, and two
    // that do not, so the order in which the writer puts them out can be seen.
    dir.write("m.map", withItems("description \"Test\"\nspawnfile \"s.xml\"\n"
                                 "tile 255 10 7 ground 4526 pz\ntile 256 10 7 ground 4526\n"
                                 "tile 256 10 8 ground 351 item 1025 item 2376 item 2398\n"));
    // An empty string means success; otherwise the returned text is the error.
    ASSERT_EQ(compileMapSource(dir.file("m.map"), dir.file("m.vkbm")), "");

    FileLoader loader;
    ASSERT_TRUE(loader.open(dir.file("m.vkbm").c_str(), false, true));
    uint8_t type;
    NodeOffset root = NO_NODE;
    ASSERT_TRUE(loader.firstChild(NO_NODE, root, type));
    PropertyStream props;
    ASSERT_TRUE(loader.readNodePropertyStream(root, props));
    uint32_t version, major, minor;
    uint16_t width, height;
    // The stream hands out fields in stored order and && works from left to right, so this chain
    // spells out the header's layout: a 32-bit version, 16-bit width and height, then two more
    // 32-bit numbers. Swapping two reads would shift or mix up the values after them.
    ASSERT_TRUE(props.readU32(version) && props.readU16(width) && props.readU16(height) && props.readU32(major) &&
                props.readU32(minor));
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);

    // The map data is the first child of the root. Its properties are pairs of an attribute byte
    // and a string, here 1 with the description and 11 with the spawn file, whose name is stored
    // just as the source gives it.
    NodeOffset data = NO_NODE;
    ASSERT_TRUE(loader.firstChild(root, data, type));
    ASSERT_TRUE(loader.readNodePropertyStream(data, props));
    uint8_t attribute;
    std::string text;
    ASSERT_TRUE(props.readU8(attribute) && props.readString(text));
    EXPECT_EQ(attribute, 1);
    EXPECT_EQ(text, "Test");
    ASSERT_TRUE(props.readU8(attribute) && props.readString(text));
    EXPECT_EQ(attribute, 11);
    EXPECT_EQ(text, "s.xml");

    // Areas of 256 x 256 per floor: (0, 0, 7), (256, 0, 7), (256, 0, 8).
    std::vector<std::string> areas;
    // Returning false from a callback reports a node that could not be read. Each level passes the
    // result of its inner walk outwards, so a bad item ends up as a failure of walked.
    const bool walked = loader.forEachChild(data, [&](NodeOffset area, uint8_t areaType) {
        EXPECT_EQ(areaType, 4);
        uint16_t x = 0, y = 0;
        uint8_t z = 0;
        if (!loader.readNodePropertyStream(area, props) || !props.readU16(x) || !props.readU16(y) || !props.readU8(z))
            return false;
        std::string tiles;
        const bool tilesWalked = loader.forEachChild(area, [&](NodeOffset tile, uint8_t) {
            const uint8_t* bytes = nullptr;
            uint32_t size = 0;
            if (!loader.readNodeProperties(tile, bytes, size) || size < 2) return false;
            // The first two bytes of a tile are its offset inside the area, not its place on the
            // map. Tile 255,10 is "255,10" in area 0,0, while tile 256,10 is "0,10" in area 256,0.
            // The size check before this keeps both reads inside the node's data.
            tiles += " " + std::to_string(bytes[0]) + "," + std::to_string(bytes[1]);
            // Items on top first as given, then the others last given first: the loader puts
            // each of those in front of the ones before it.
            std::string items;
            const bool itemsWalked = loader.forEachChild(tile, [&](NodeOffset item, uint8_t) {
                const uint8_t* id = nullptr;
                if (!loader.readNodeProperties(item, id, size) || size < 2) return false;
                // The id is stored low byte first: 1025 is the bytes 1 and 4, and 1 | 4 << 8 gives
                // 1 + 1024.
                items += " " + std::to_string(id[0] | id[1] << 8);
                return true;
            });
            if (!items.empty()) tiles += ":" + items;
            return itemsWalked;
        });
        areas.push_back(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + tiles);
        return tilesWalked;
    });
    EXPECT_TRUE(walked) << loader.getError();
    // The ground does not appear among the child items, so the tile on floor 8 lists only 1025,
    // 2398 and 2376. The source gives 2376 before 2398, and the file has them the other way round.
    EXPECT_EQ(areas, (std::vector<std::string>{"0 0 7 255,10", "256 0 7 0,10", "256 0 8 0,10: 1025 2398 2376"}));
}

// Each format's loader places items by rules of its own; the writer orders them so that both
// end with the tiles the source describes.
TEST(MapSource, SameWorldWrittenAsXmlMapLoadsToTheSameTiles)
{
    ScratchDir dir;
    // The area's two strings are the rows y = 10 and y = 11, starting at x = 10, so "c" falls on
    // 12,10 and 11,11. The later tile statements for 10,10 and 11,10 add items to tiles that the
    // area has already given a ground.
    dir.write("m.map", withItems(R"(
spawnfile "m-spawn.xml"
key "." ground 4526
key "c" ground 4526 pz item 1650
area 10 10 7 { "..c" ".c." }
tile 10 10 7 item 1025 item 2376 actionid 150 uniqueid 3001 item 1387 teleport 20 21 8
             item 1988 depot 4 { item 1987 { item 2148 count 50 item 2006 count 7 item 2019 count 2 }
                                 item 2376 item 2268 item 1387 teleport 1 2 3 }
             item 1740 item 1811 text "Hello there" description "An old board"
tile 11 10 7 item 2152 count 150 item 1390 item 1385 item 1650 item 1651
tile 299 199 15 ground 351 item 2376
tile 12 12 6 pz
)"));
    ASSERT_EQ(compileMapSource(dir.file("m.map"), dir.file("m.vkbm"), dir.file("m.xml")), "");
    const std::string nodeTree = loadAndDump(IOMapVKBM(), dir.file("m.vkbm"));
    // Once both dumps are equal, the checks below on the node-tree dump hold for the XML map as
    // well.
    EXPECT_EQ(nodeTree, loadAndDump(IOMapXML(), dir.file("m.xml")));

    // And those are the tiles of the source: on top in the order given, the others below them
    // with the first given uppermost, contents with the first given in front.
    std::vector<std::string> lines;
    std::istringstream text(nodeTree);
    for (std::string l; std::getline(text, l);) lines.push_back(l);
    // Finds the first line that begins with the given text; rfind with position 0 matches nowhere
    // else. A tile that did not load gives an empty string, so the comparison fails instead of
    // reading past the list.
    const auto line = [&lines](const std::string& start) {
        for (const std::string& l : lines) {
            if (l.rfind(start, 0) == 0) return l;
        }
        return std::string();
    };
    ASSERT_GE(lines.size(), 2u);
    // The source says only "m-spawn.xml"; after loading, the name has the map's folder in front of
    // it.
    EXPECT_EQ(lines[0], "width 300, height 200, spawn file " + dir.path() + "/m-spawn.xml");
    // The area gives 3 x 2 = 6 tiles, and the two lone tiles at 299,199,15 and 12,12,6 make 8. The
    // statements for 10,10 and 11,10 add none.
    EXPECT_EQ(lines[1], "8 tiles, 8 within the size");
    EXPECT_EQ(line("10 10 7:"), "10 10 7: ground 4526 | top [1025 map, 1387 to 20,21,8 map] | "
                                "down [2376 aid 150 uid 3001 map, 1988 map depot 4 {1987 {2148 x50, 2006 x7, 2019 x2}, "
                                "2376, 2268, 1387 to 1,2,3}, 1740 map {}, 1811 text 'Hello there' desc 'An old board' map] | "
                                "special 1");
    // The source asks for 150 of item 2152, but the loaded stack holds 100. The top items 1390 and
    // 1385 keep their given order although other items stand before and after them in the source.
    EXPECT_EQ(line("11 10 7:"), "11 10 7: ground 4526 | top [1390 map, 1385 map] | "
                                "down [2152 x100 map, 1650 map, 1651 map] | special 2");
    EXPECT_EQ(line("12 10 7:"), "12 10 7: pz | ground 4526 | down [1650 map] | special 1");
    // The far corner: 299,199 is the last square of a 300 x 200 map.
    EXPECT_EQ(line("299 199 15:"), "299 199 15: ground 351 | down [2376 map]");
    // A tile with neither ground nor items is kept when it has a flag such as pz.
    EXPECT_EQ(line("12 12 6:"), "12 12 6: pz");
}

namespace {

// The spawns the older binary map hands on, one line each.
class SpawnLines : public SpawnTarget {
public:
    void beginSpawn(const Position& centre, int32_t radius) override
    {
        lines.push_back("spawn " + std::to_string(centre.x) + " " + std::to_string(centre.y) + " " +
                        std::to_string(centre.z) + " radius " + std::to_string(radius));
    }
    bool addSpawnMonster(const std::string& name, int32_t x, int32_t y, int32_t intervalMs) override
    {
        // The coordinates are offsets from the spawn's centre, and the range leaves out its upper
        // end: radius 3 allows -3 to 2. The flag starts true and stays false after the first miss,
        // so one check at the end covers all monsters. A beginSpawn() must have come first,
        // because both the radius and the text are taken from the last line.
        inRadius = inRadius && x >= -radiusOfLast() && x < radiusOfLast() && y >= -radiusOfLast() && y < radiusOfLast();
        lines.back() += " | " + name + " every " + std::to_string(intervalMs);
        return true;
    }
    void startSpawns() override { lines.push_back("started"); }
    // Reads the radius back from the text that beginSpawn() wrote, 7 being the length of "radius
    // ". Reading stops at the first character that is no digit, so monsters already added to the
    // line do no harm: "spawn 20 20 7 radius 3 | Rat every 60000" gives 3.
    int32_t radiusOfLast() const { return std::stoi(lines.back().substr(lines.back().find("radius ") + 7)); }

    std::vector<std::string> lines;
    bool inRadius = true;
};

}  // namespace

TEST(MapSource, TheOlderBinaryMapOfASourceLoadsIntoTheTilesOfItsXmlMapWithItsSpawns)
{
    ScratchDir dir;
    // The source keeps to what the older format can carry: every tile has a ground, and there are
    // no ids, texts, contents or depots. The test after this one shows each of those being
    // refused.
    dir.write("m.map", withItems(R"(
description "Old vale"
key "." ground 4526
key "c" ground 4526 pz item 1650
area 10 10 7 { "..c" ".c." }
tile 10 10 7 item 1025 item 2376 item 1387 teleport 20 21 8 item 1740 item 2148 count 30
tile 11 10 7 item 2152 count 150 item 1390 item 1385 item 1650 item 1651
tile 299 199 15 ground 351 item 2376
temple 11 11 7 2
spawn "Rat" 20 20 7 radius 3 count 2 interval 60
spawn "Cave Troll" 40 41 8 radius 1 count 1 interval 300
)"));
    ASSERT_EQ(compileMapSource(dir.file("m.map"), dir.file("m.vkbm"), dir.file("m.xml")), "");
    ASSERT_EQ(compileBinaryMap(dir.file("m.map"), dir.file("m.vkm")), "");
    SpawnLines spawns;
    // The XML map made from the same source is the reference for the tiles. The spawns are
    // collected during this same load, so the checks on them have to come after it.
    EXPECT_EQ(loadAndDump(IOMapBin(&spawns), dir.file("m.vkm")), loadAndDump(IOMapXML(), dir.file("m.xml")));
    // A count of 2 becomes two monsters in one spawn, and the source's interval of 60 arrives as
    // 60000 milliseconds. "started" comes once, after the last spawn.
    EXPECT_EQ(spawns.lines, (std::vector<std::string>{"spawn 20 20 7 radius 3 | Rat every 60000 | Rat every 60000",
                                                      "spawn 40 41 8 radius 1 | Cave Troll every 300000", "started"}));
    EXPECT_TRUE(spawns.inRadius);

    Map map;
    std::string output;
    // This load is given no spawn target, and the spawns are still counted in the output: 3 is the
    // two Rats and one Cave Troll, not the two spawn statements. The 7 tiles are six from the area
    // and the one at 299,199,15.
    ASSERT_TRUE(loadCapturing(IOMapBin(), map, dir.file("m.vkm"), output));
    EXPECT_EQ(output, ":: Loaded map VKM: " + dir.file("m.vkm") +
                          "\n:: Map Name: Old vale\n:: Map Author: \n:: Map dimensions: 300x200\n"
                          ":: Global Temple Position: 11 11 7 Radius: 2\n:: Total of tiles loaded is 7\n"
                          ":: Loaded spawns: 3\n");
}

TEST(MapSource, RefusesWhatTheOlderBinaryMapCannotCarry)
{
    ScratchDir dir;
    // Most bodies give the tile a ground, so that the one feature named in the message is what
    // gets refused. The tile without a ground has its own case, though the other two formats
    // accept such a tile. A radius of 0 is out of range, while a missing radius is an error of
    // syntax.
    const std::pair<std::string, std::string> cases[] = {
        {"tile 1 1 7 ground 4526 item 2376 actionid 150", "no action or unique ids"},
        {"tile 1 1 7 ground 4526 item 2376 uniqueid 2000", "no action or unique ids"},
        {"tile 1 1 7 ground 4526 item 1811 text \"Hello\"", "texts"},
        {"tile 1 1 7 ground 4526 item 1988 { item 2376 }", "contents"},
        {"tile 1 1 7 ground 4526 item 2589 depot 1", "depots"},
        {"tile 1 1 7 item 2376", "gives every tile a ground"},
        {"spawn \"\" 1 1 7 radius 1 count 1 interval 1", "1 to 255 characters"},
        {"spawn \"Rat\" 1 1 7 radius 0 count 1 interval 1", "out of range"},
        {"spawn \"Rat\" 1 1 7 count 1 interval 1", "expected radius"},
    };
    for (const auto& [body, message] : cases) {
        dir.write("bad.map", withItems(body));
        const std::string error = compileBinaryMap(dir.file("bad.map"), dir.file("out.vkm"));
        EXPECT_NE(error.find(message), std::string::npos) << body << " gave: " << error;
    }
}
