// NPCs in the game: the placement list that puts them into the world at start-up.
#include <optional>
#include <string>

#include "creatures/Npc.h"
#include "foundation/Console.h"
#include "foundation/XmlFile.h"
#include "game/Game.h"
#include "world/ThingRef.h"

bool Game::loadNpcList(const std::string& dataDir)
{
    const XmlDocument doc(readXmlFile(dataDir + "world/npc.xml"));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isXmlElement(root, "npclist")) return false;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "npc")) continue;
        const std::string name = readXmlAttribute(node, "name").value_or("");
        const std::optional<Position> at = readXmlPosition(node);
        if (!at) {
            consoleOut.line("Could not place ", name, "!");
            return false;
        }
        const ThingRef<Npc> npc(new Npc(name, *this));  // the list's reference, for this element
        // An NPC without its file or its script would stand there mute and deaf.
        if (!npc->isLoaded()) {
            consoleOut.line("Could not load NPC ", name, "!");
            continue;
        }
        npc->pos = *at;
        Position placed = *at;
        if (!placeCreature(placed, npc.get())) {
            consoleOut.line("Could not place ", name, "!");
            return false;
        }
        if (const std::optional<int32_t> dir = readXmlNumber(node, "dir")) npc->setDirection(Direction(*dir));
    }
    return true;
}
