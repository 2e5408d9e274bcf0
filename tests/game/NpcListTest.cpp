// The NPC placement list world/npc.xml: each NPC made from its file and placed where the list
// says, facing as it says; the refusals of the list, and an NPC that did not load or cannot be
// placed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Npc.h"
#include "support/ScriptWorld.h"

namespace {

// The name and the extra attributes go in as they stand, without XML escaping, so both must be
// free of stray quotes and angle brackets. A caller passes whole attributes in more, such as
// dir="2".
std::string npcEntry(const std::string& name, const Position& at, const std::string& more = "")
{
    return "<npc name=\"" + name + "\" x=\"" + std::to_string(at.x) + "\" y=\"" + std::to_string(at.y) + "\" z=\"" +
           std::to_string(at.z) + "\" " + more + "/>";
}

// "<name> at <x> <y> <z> facing <direction>" for every NPC in the world, in id order.
std::vector<std::string> placedNpcs()
{
    std::vector<std::string> placed;
    // The direction is written as its number, so the expected strings below compare against the
    // enum's values.
    for (const auto& [id, npc] : npcRegistry)
        placed.push_back(npc->getName() + " at " + std::to_string(npc->pos.x) + " " + std::to_string(npc->pos.y) +
                         " " + std::to_string(npc->pos.z) + " facing " + std::to_string(int(npc->getDirection())));
    return placed;
}

struct Loaded {
    bool ok;
    std::string output;
    std::vector<std::string> placed;
};

Loaded loadList(ScriptWorld& world, const std::string& listFile)
{
    // All five NPCs get a file whatever the list names. Dan and Eve missing from the world
    // therefore means that the load stopped before them, and Nobody is the one name without a
    // file.
    for (const char* name : {"Ann", "Bob", "Cid", "Dan", "Eve"}) world.writeNpc(name, "function onThink() end");
    world.data.write("world/npc.xml", listFile);
    // Capturing begins after the files are written, so the output holds just what the load itself
    // prints.
    testing::internal::CaptureStdout();
    const bool ok = world.game.loadNpcList(world.data.path() + "/");
    // Braces evaluate their values from left to right: the capture ends first, then the registry
    // is read.
    return {ok, testing::internal::GetCapturedStdout(), placedNpcs()};
}

}  // namespace

TEST(NpcList, NpcsArePlacedWhereTheListSaysTheListsRefusalsPlaceNone)
{
    // Cid's square is the one that cannot be used. Dan and Eve stand on good squares after him, so
    // their absence shows that the load ends at the first NPC it cannot place.
    const std::string five = npcEntry("Ann", Position(100, 100, 7)) + npcEntry("Bob", Position(101, 100, 7), "dir=\"2\"") +
                             npcEntry("Cid", Position(500, 500, 7)) + npcEntry("Dan", Position(103, 100, 7)) +
                             npcEntry("Eve", Position(104, 100, 7));
    struct Case {
        const char* what;
        const char* file;  // null: no file
        std::string list;  // the root's children, for a file without its own text
        bool ok;
        std::string output;
        std::vector<std::string> placed;
    };
    // A missing NPC file and a missing square differ: the first prints a message and the load
    // still succeeds, the second makes it fail. For the taken square, Bob asks for 100 100 and
    // lands on 99 99, which fixes where the search for a free neighbour looks first.
    const Case cases[] = {
        {"an empty list", "<npclist/>", "", true, "", {}},
        {"each NPC where it is listed, facing the listed way or as made",
         nullptr, npcEntry("Ann", Position(100, 100, 7)) + "<!-- a note -->text<other/>" +
                      npcEntry("Bob", Position(101, 100, 7), "dir=\"1\""),
         true, "", {"Ann at 100 100 7 facing 0", "Bob at 101 100 7 facing 1"}},
        {"a taken square puts the NPC beside it", nullptr,
         npcEntry("Ann", Position(100, 100, 7)) + npcEntry("Bob", Position(100, 100, 7)), true, "",
         {"Ann at 100 100 7 facing 0", "Bob at 99 99 7 facing 0"}},
        {"the third of five cannot be placed: the two before it stay", nullptr, five, false, "Could not place Cid!\n",
         {"Ann at 100 100 7 facing 0", "Bob at 101 100 7 facing 2"}},
        {"an NPC without a square", nullptr, "<npc name=\"Ann\" x=\"100\" y=\"100\"/>", false,
         "Could not place Ann!\n", {}},
        {"an NPC without its file is left out and the rest placed", nullptr,
         npcEntry("Nobody", Position(100, 100, 7)) + npcEntry("Ann", Position(101, 100, 7)), true,
         "Could not load NPC Nobody!\n", {"Ann at 101 100 7 facing 0"}},
        {"another root", "<npcs><npc name=\"Ann\" x=\"100\" y=\"100\" z=\"7\"/></npcs>", "", false, "", {}},
        {"a file that does not parse", "<npclist><npc name=\"Ann\"", "", false, "", {}},
    };
    for (const Case& c : cases) {
        // Each case needs its own world, or the NPCs placed by one case would be counted in the
        // next.
        ScriptWorld world;
        const std::string file = c.file ? std::string(c.file) : "<npclist>" + c.list + "</npclist>";
        // Text on stderr is taken and dropped, not compared. The capture must end within the same
        // pass, since googletest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        const Loaded loaded = loadList(world, file);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.ok, c.ok) << c.what;
        EXPECT_EQ(loaded.output, c.output) << c.what;
        EXPECT_EQ(loaded.placed, c.placed) << c.what;
    }
}

TEST(NpcList, AMissingListFailsTheLoad)
{
    ScriptWorld world;
    // Nothing here goes through loadList(), so no world/npc.xml is written before the load.
    EXPECT_FALSE(world.game.loadNpcList(world.data.path() + "/"));
    EXPECT_EQ(world.game.npcCount(), 0u);
}
