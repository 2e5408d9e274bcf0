// NPCs: what the file npc/<name>.xml gives the NPC and what it leaves at the creature's own
// values, the path built from a name (which never leaves the NPC folder), the look text, and the
// steps the script asks for: the codes of selfMove and the walk of selfMoveTo.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Npc.h"
#include "support/ScriptWorld.h"

using namespace testitems;

namespace {

// The fields the file sets, as one line, so a row compares them all.
std::string fieldsOf(const Npc& npc)
{
    // Expected rows must match this text character by character. The seven look numbers are type,
    // master, head, body, legs, feet and corpse, so "look 20 20 5 20 30 40 100" has head 5 and
    // corpse 100.
    return "name '" + npc.getName() + "' loaded " + (npc.isLoaded() ? "yes" : "no") + " access " +
           std::to_string(npc.access) + " level " + std::to_string(npc.level) + " maglevel " +
           std::to_string(npc.magLevel) + " speed " + std::to_string(npc.speed) + " mana " +
           std::to_string(npc.getOwnMana()) + "/" + std::to_string(npc.getOwnManaMax()) + " health " +
           std::to_string(npc.health) + "/" + std::to_string(npc.healthMax) + " look " +
           std::to_string(npc.lookType) + " " + std::to_string(npc.lookMaster) + " " + std::to_string(npc.lookHead) +
           " " + std::to_string(npc.lookBody) + " " + std::to_string(npc.lookLegs) + " " +
           std::to_string(npc.lookFeet) + " " + std::to_string(npc.lookCorpse) + " fight " +
           std::to_string(npc.getFightType()) + " damage " + std::to_string(npc.getAttackDamage());
}

// What a creature is before any file: health 1000, outfit 128 in colour 0, corpse 3128, speed 220.
const std::string CREATURE_LOOK = " health 1000/1000 look 128 0 0 0 0 0 3128";

}  // namespace

TEST(Npc, TheFileSetsWhatItNamesAndTheRestKeepsTheCreaturesValues)
{
    struct Case {
        const char* what;
        const char* file;  // npc/sam.xml; null for none
        std::string fields;
        // Left empty, the row does not look at the error text at all.
        const char* errorHas = "";
    };
    // A file that is read sets level and maglevel to 1 even when it does not name them; without a
    // file both stay 0. An element that is present gives defaults of its own: a look with just a
    // head turns type 128 into 20, and a second health without now gives 100, not the earlier 50.
    // Level 10 raises the speed from 220 to 238, two for each level above the first. No row names
    // a script, so none is loaded.
    const Case cases[] = {
        {"only the root and a name", "<npc name=\"Sam\"/>",
         "name 'Sam' loaded no access 0 level 1 maglevel 1 speed 220 mana 100/100" + CREATURE_LOOK +
             " fight 0 damage 0"},
        {"a root without a name gives an empty name", "<npc/>",
         "name '' loaded no access 0 level 1 maglevel 1 speed 220 mana 100/100" + CREATURE_LOOK + " fight 0 damage 0"},
        {"a look with only its head", "<npc name=\"Sam\"><look head=\"5\"/></npc>",
         "name 'Sam' loaded no access 0 level 1 maglevel 1 speed 220 mana 100/100 health 1000/1000 "
         "look 20 20 5 20 30 40 100 fight 0 damage 0"},
        {"a melee attack without its damage", "<npc name=\"Sam\"><attack type=\"melee\"/></npc>",
         "name 'Sam' loaded no access 0 level 1 maglevel 1 speed 220 mana 100/100" + CREATURE_LOOK +
             " fight 0 damage 5"},
        {"an attack without a type has no damage", "<npc name=\"Sam\"><attack damage=\"9\"/></npc>",
         "name 'Sam' loaded no access 0 level 1 maglevel 1 speed 220 mana 100/100" + CREATURE_LOOK +
             " fight 0 damage 0"},
        {"a level sets the speed from it", "<npc name=\"Sam\" level=\"10\"/>",
         "name 'Sam' loaded no access 0 level 10 maglevel 1 speed 238 mana 100/100" + CREATURE_LOOK +
             " fight 0 damage 0"},
        {"a later element overrides an earlier one, its absent values by their defaults",
         "<npc name=\"Sam\" access=\"2\" maglevel=\"4\"><health now=\"50\" max=\"80\"/><mana now=\"30\"/>"
         "text<other/><health max=\"90\"/></npc>",
         "name 'Sam' loaded no access 2 level 1 maglevel 4 speed 220 mana 30/100 health 100/90 "
         "look 128 0 0 0 0 0 3128 fight 0 damage 0"},
        {"another root is reported and read all the same", "<person name=\"Sam\" access=\"1\"/>",
         "name 'Sam' loaded no access 1 level 1 maglevel 1 speed 220 mana 100/100" + CREATURE_LOOK +
             " fight 0 damage 0",
         "Malformed XML"},
        {"no file leaves the name given and the creature as it was", nullptr,
         "name 'Sam' loaded no access 0 level 0 maglevel 0 speed 220 mana 100/100" + CREATURE_LOOK +
             " fight 0 damage 0"},
        {"a file that does not parse is no file", "<npc name=\"Bob\" level=\"3\"",
         "name 'Sam' loaded no access 0 level 0 maglevel 0 speed 220 mana 100/100" + CREATURE_LOOK +
             " fight 0 damage 0"},
    };
    for (const Case& c : cases) {
        // A new world and data directory for each row, so the row without a file does not find the
        // sam.xml of an earlier one.
        ScriptWorld world;
        if (c.file) world.data.write("npc/sam.xml", c.file);
        testing::internal::CaptureStderr();
        // Created while the capture runs, because the NPC reads its file during this call.
        Npc* npc = world.npc("Sam", Position(100, 100, 7));
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fieldsOf(*npc), c.fields) << c.what;
        if (*c.errorHas) {
            EXPECT_NE(errors.find(c.errorHas), std::string::npos) << c.what << ": " << errors;
        }
    }
}

TEST(Npc, ItIsLoadedWhenItsFileAndItsScriptAreThereAndItsLookTextIsItsName)
{
    ScriptWorld world;
    // The last argument adds attributes to the root element of the NPC's file.
    world.writeNpc("Sam", "function onThink() end", "level=\"2\"");
    Npc* sam = world.npc("Sam", Position(100, 100, 7));
    EXPECT_TRUE(sam->isLoaded());
    EXPECT_EQ(sam->getScriptFile(), world.data.file("npc/scripts/sam.lua"));
    EXPECT_EQ(sam->getDescription(true), "Sam.");
    // The file's empty name replaces "Anon", which leaves the full stop alone as the look text.
    world.data.write("npc/anon.xml", "<npc/>");
    EXPECT_EQ(world.npc("Anon", Position(100, 101, 7))->getDescription(false), ".");
}

TEST(Npc, TheFileIsNamedAfterTheNameInLowerCaseUnderTheDataDirectoryAsConfigured)
{
    ScratchDir dir;
    Game game;
    // The directory has a capital letter on purpose: lower case applies to the NPC's name and must
    // leave the configured path as it is, or the file would not be found where letter case counts.
    loadTestConfig("datadir = \"" + dir.path() + "/Data/\"");
    dir.write("Data/npc/scripts/bob.lua", "function onThink() end");
    dir.write("Data/npc/bob.xml", "<npc name=\"Bob\" script=\"" + dir.file("Data/npc/scripts/bob.lua") + "\"/>");
    EXPECT_EQ(Npc::filePath("BoB"), dir.path() + "/Data/npc/bob.xml");
    const ThingRef<Npc> bob(new Npc("BoB", game));
    EXPECT_TRUE(bob->isLoaded());
    // The name in the file wins over the spelling "BoB" that the NPC was created with.
    EXPECT_EQ(bob->getName(), "Bob");
    // The configuration outlives this test, so the scratch directory is taken out of it again. The
    // checks above are EXPECTs, which do not leave the test early, so this line is reached when
    // one of them fails.
    loadTestConfig("");
}

TEST(Npc, ANameThatCouldReachOutsideTheNpcFolderReadsNoFile)
{
    ScriptWorld world;
    // Good NPC files outside the folder, where a path from these names would lead.
    world.writeNpc("Sam", "function onThink() end");
    // The text of an NPC file that works, script included. If one of the names below did reach a
    // copy of it, the NPC would count as loaded and the test would fail.
    const std::string good = readWholeFile(world.data.file("npc/sam.xml"));
    world.data.write("outside.xml", good);
    world.data.write("npc/sub/inner.xml", good);
    world.data.write("npc/.hidden.xml", good);
    const std::string tooLong(31, 'a');
    world.data.write("npc/" + tooLong + ".xml", good);
    // The name with a zero byte is built with its length of 4, as the literal would otherwise end
    // at "sam". Used as a C string it would be cut to "sam" and find the good file. The last name
    // is an absolute path without its ending.
    const std::vector<std::string> names = {"../outside", "sub/inner",          "..\\outside",
                                            ".hidden",    tooLong,              std::string("sam\0", 4),
                                            "",           world.data.file("outside")};
    for (const std::string& name : names) {
        EXPECT_FALSE(Npc::filePath(name)) << name;
        const Npc* npc = world.npc(name, Position(100, 100, 7));
        EXPECT_FALSE(npc->isLoaded()) << name;
        // The NPC is still created and keeps the refused name as it was given.
        EXPECT_EQ(npc->getName(), name) << name;
    }
    // The counter-check: the same text does load under a plain name, so the refusals above come
    // from the names and not from the file.
    EXPECT_TRUE(world.npc("sam", Position(100, 100, 7))->isLoaded());
}

TEST(Npc, SelfMoveCodesStepSouthEastNorthAndWestAndAnyOtherCodeStays)
{
    struct Case {
        int32_t code;
        Position to;
    };
    // On this map y grows to the south and x to the east, so code 0 goes from y 100 to 101 and
    // code 2 to 99. 4 and -1 lie just outside the known codes on either side.
    const Case cases[] = {
        {0, Position(100, 101, 7)}, {1, Position(101, 100, 7)}, {2, Position(100, 99, 7)},
        {3, Position(99, 100, 7)},  {4, Position(100, 100, 7)}, {-1, Position(100, 100, 7)},
    };
    for (const Case& c : cases) {
        ScriptWorld world;
        world.writeNpc("Sam", "");
        // A move needs the NPC to stand on the map, so it is entered into the world before the
        // first step.
        Npc* sam = world.enter(world.npc("Sam", Position(100, 100, 7)));
        sam->doMove(c.code);
        EXPECT_EQ(sam->pos, c.to) << c.code;
    }
    ScriptWorld world;
    world.writeNpc("Sam", "");
    Npc* sam = world.enter(world.npc("Sam", Position(100, 100, 7)));
    world.lay(WALL, Position(101, 100, 7));
    // The same code 1 that led east to (101, 100) in the table now leaves the NPC where it is.
    sam->doMove(1);
    EXPECT_EQ(sam->pos, Position(100, 100, 7)) << "a wall is in the way";
}

TEST(Npc, SelfMoveToStepsOneSquarePerCallSearchingTheWayAgainEachTime)
{
    ScriptWorld world;
    world.writeNpc("Sam", "");
    Npc* sam = world.enter(world.npc("Sam", Position(100, 100, 7)));
    const Position target(103, 100, 7);
    // The target is three squares away, and one call covers one of them.
    sam->doMoveTo(target);
    EXPECT_EQ(sam->pos, Position(101, 100, 7));
    // A wall where the first way went: the next step goes around it.
    world.lay(WALL, Position(102, 100, 7));
    sam->doMoveTo(target);
    EXPECT_NE(sam->pos, Position(101, 100, 7));
    // Whether the way leads diagonally past the wall or first sideways is left open, so x may be
    // 102 or still 101; the check before rules out standing still.
    EXPECT_EQ(sam->pos.x == 101 || sam->pos.x == 102, true) << sam->pos;
    // Three more calls are enough for the longer way round without diagonals: from (101, 101) over
    // (102, 101) and (103, 101) to (103, 100). The loop ends sooner if the target is reached.
    for (int i = 0; i < 3 && sam->pos != target; ++i) sam->doMoveTo(target);
    EXPECT_EQ(sam->pos, target);
    sam->doMoveTo(target);  // to its own square: nothing
    EXPECT_EQ(sam->pos, target);
}
