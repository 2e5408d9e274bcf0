// A world for the tests of script hosts: a TestWorld laid out in a fresh game of the process (a
// player's money and items find their tile through it), with a data directory of its own in a
// scratch folder that the configuration names. A test writes its NPC files and scripts there and
// reads what the clients were told from the world's log; the NPCs think only when it says so.
#pragma once

#include <string>

#include "creatures/Npc.h"
#include "foundation/Tools.h"
#include "support/PlayerFixtures.h"
#include "support/TestSupport.h"
#include "support/WorldFixtures.h"

// Made fresh before the world is laid out in it, gone after the world.
struct FreshProcessGame {
    FreshProcessGame()
    {
        destroyGameWorld();
        createGameWorld();
    }
    ~FreshProcessGame() { destroyGameWorld(); }
};

class ScriptWorld : private FreshProcessGame, public TestWorld {
public:
    // The configuration's lines, then the data directory.
    explicit ScriptWorld(const std::string& config = "") : TestWorld(*gameWorld)
    {
        loadTestConfig(config + "\ndatadir = \"" + data.path() + "/\"\n");
        data.write("npc/scripts/lib/npc.lua", "");
    }
    ~ScriptWorld() { loadTestConfig(""); }

    // The file npc/<name>.xml: the root's attributes, its children, and the script it names.
    void writeNpc(const std::string& name, const std::string& script, const std::string& attributes = "",
                  const std::string& children = "")
    {
        const std::string scriptPath = data.write("npc/scripts/" + lowerCased(name) + ".lua", script);
        data.write("npc/" + lowerCased(name) + ".xml", "<npc name=\"" + name + "\" script=\"" + scriptPath +
                                                                "\" " + attributes + ">" + children + "</npc>");
    }
    // An NPC with that script, in the world at the position.
    Npc* enterNpc(const std::string& name, const std::string& script, const Position& at)
    {
        writeNpc(name, script);
        return enter(npc(name, at));
    }
    // One think of the creature, as its task runs it.
    void think(const Creature* creature) { game.checkCreature(creature->getID()); }
    // The player's words, said as the client says them.
    void say(Player* player, const std::string& text) { game.creatureSay(player, SPEAK_SAY, text); }

    ScratchDir data;
};
