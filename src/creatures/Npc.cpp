// NPCs: reading the file npc/<name>.xml, handing what the NPC perceives to its script, and the
// speech, steps and target the script asks for.
#include "creatures/Npc.h"

#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "foundation/XmlFile.h"
#include "game/Game.h"
#include "creatures/Protocol.h"
#include "scripting/NpcScript.h"

// Entries come and go through onAddedToWorld and onRemovedFromWorld below, so an NPC that is
// constructed but not yet placed is not found here.
CreatureRegistry<Npc> npcRegistry;

namespace {

// What the file gives when an attribute is absent.
constexpr int32_t DEFAULT_LEVEL = 1;
constexpr int32_t DEFAULT_MAGIC_LEVEL = 1;
constexpr int32_t DEFAULT_MANA = 100;
constexpr int32_t DEFAULT_HEALTH = 100;
constexpr int32_t DEFAULT_LOOK_TYPE = 20;
constexpr int32_t DEFAULT_LOOK_HEAD = 10;
constexpr int32_t DEFAULT_LOOK_BODY = 20;
constexpr int32_t DEFAULT_LOOK_LEGS = 30;
constexpr int32_t DEFAULT_LOOK_FEET = 40;
constexpr int32_t DEFAULT_LOOK_CORPSE = 100;
constexpr int32_t DEFAULT_ATTACK_DAMAGE = 5;

// The default covers an attribute missing from an element that is there. When the whole element is
// missing, the member keeps its initial value: without an "attack" element attackDamage stays 0,
// while one with a type but no damage gives 5.
int32_t numberOr(const xmlNode* node, const char* name, int32_t def)
{
    return readXmlNumber(node, name).value_or(def);
}

}  // namespace

std::optional<std::string> Npc::filePath(const std::string& npcName)
{
    if (!isSafePathName(npcName)) return std::nullopt;
    // The data directory is put in front as it is, with no separator added, so the setting has to
    // end in one. Only the part after it is lower-cased: "Bob" gives npc/bob.xml.
    return serverConfig.read(configkey::datadir) + lowerCased("npc/" + npcName + ".xml");
}

Npc::Npc(const std::string& npcName, Game& inGame) : game(inGame), name(npcName)
{
    if (const std::optional<std::string> path = filePath(npcName)) readDefinition(*path);
    // Made after the definition is read, since scriptFile comes from it. It is made even when no
    // file was read, so the handlers below can use script without a null test.
    script = std::make_unique<NpcScript>(scriptFile, this);
    // The script can only take the loaded state away: an NPC whose file did not parse stays
    // unloaded even if its script loads.
    if (!script->isLoaded()) loaded = false;
}

// Defined here, where NpcScript is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
Npc::~Npc() = default;

void Npc::readDefinition(const std::string& path)
{
    // The document owns the whole tree, so root and the nodes below it are valid only until this
    // method returns; what is kept is copied into members.
    const XmlDocument doc(readXmlFile(path));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) return;
    loaded = true;
    if (!isXmlElement(root, "npc")) consoleErr.line("Malformed XML");

    scriptFile = readXmlAttribute(root, "script").value_or("");
    name = readXmlAttribute(root, "name").value_or("");
    access = numberOr(root, "access", 0);
    const std::optional<int32_t> fileLevel = readXmlNumber(root, "level");
    level = fileLevel.value_or(DEFAULT_LEVEL);
    // The base speed is worked out again only for a level the file gives; the default level of 1
    // leaves it as it was.
    if (fileLevel) updateBaseSpeed();
    magLevel = numberOr(root, "maglevel", DEFAULT_MAGIC_LEVEL);

    for (const xmlNode* node = root->children; node; node = node->next) {
        if (isXmlElement(node, "mana")) {
            ownMana = numberOr(node, "now", DEFAULT_MANA);
            ownManaMax = numberOr(node, "max", DEFAULT_MANA);
        } else if (isXmlElement(node, "health")) {
            health = numberOr(node, "now", DEFAULT_HEALTH);
            healthMax = numberOr(node, "max", DEFAULT_HEALTH);
        } else if (isXmlElement(node, "look")) {
            lookType = numberOr(node, "type", DEFAULT_LOOK_TYPE);
            lookMaster = lookType;
            lookHead = numberOr(node, "head", DEFAULT_LOOK_HEAD);
            lookBody = numberOr(node, "body", DEFAULT_LOOK_BODY);
            lookLegs = numberOr(node, "legs", DEFAULT_LOOK_LEGS);
            lookFeet = numberOr(node, "feet", DEFAULT_LOOK_FEET);
            lookCorpse = numberOr(node, "corpse", DEFAULT_LOOK_CORPSE);
        } else if (isXmlElement(node, "attack")) {
            // Any type but "melee" leaves the fight type as it was; no type at all is no attack.
            if (const std::optional<std::string> type = readXmlAttribute(node, "type")) {
                if (*type == "melee") fightType = FIGHT_MELEE;
                attackDamage = numberOr(node, "damage", DEFAULT_ATTACK_DAMAGE);
            } else {
                fightType = FIGHT_MELEE;
                attackDamage = 0;
            }
        }
    }
}

void Npc::onRemovedFromWorld()
{
    npcRegistry.remove(getID());
}

void Npc::onAddedToWorld()
{
    npcRegistry.add(this);
}

std::string Npc::getDescription(bool /*self*/) const
{
    return name + ".";
}

int32_t Npc::onThink(int32_t& interval)
{
    script->onThink();
    return Creature::onThink(interval);
}

void Npc::onCreatureAppear(Creature* creature)
{
    script->onCreatureAppear(creature->getID());
}

void Npc::onCreatureDisappear(Creature* creature, uint8_t /*stackPos*/, bool /*teleport*/)
{
    script->onCreatureDisappear(creature->getID());
}

void Npc::onThingDisappear(Thing* thing, uint8_t /*stackPos*/)
{
    // Things that are not creatures give null here, so the script is not told of items.
    if (const Creature* creature = thing->getCreature()) script->onCreatureDisappear(creature->getID());
}

void Npc::onThingAppear(Thing* thing)
{
    if (const Creature* creature = thing->getCreature()) script->onCreatureAppear(creature->getID());
}

void Npc::onCreatureSay(Creature* creature, int32_t speechClass, const std::string& text)
{
    // What doSay utters goes through the game and could be heard by the NPC itself; without this
    // test a script that answers speech could answer its own words.
    if (creature == this) return;
    script->onCreatureSay(creature->getID(), speechClass, text);
}

void Npc::doSay(const std::string& text)
{
    game.creatureSay(this, SPEAK_SAY, text);
}

void Npc::doMove(int32_t code)
{
    // y grows to the south: from x 100, y 100, code 0 aims at y 101 and code 2 at y 99.
    int32_t x = pos.x, y = pos.y;
    switch (code) {
    case 0: ++y; break;
    case 1: ++x; break;
    case 2: --y; break;
    case 3: --x; break;
    default: return;
    }
    game.thingMove(this, this, uint16_t(x), uint16_t(y), uint8_t(pos.z), 1);
}

void Npc::doMoveTo(const Position& target)
{
    // The empty test must come first, as back and front are undefined on an empty list. With the
    // path A, B, C and the NPC on A, both A and B are taken off and only C remains; on the next
    // call the front is C while the NPC stands on B, so the path is searched again.
    if (walkPath.empty() || walkPath.back() != target || walkPath.front() != pos)
        walkPath = game.findWalkPath(this, pos, target, true);
    // No path was found, or it holds just the square the NPC is on; either way there is no next
    // square to take.
    if (walkPath.size() < 2) return;
    walkPath.pop_front();  // the square the NPC stands on
    const Position next = walkPath.front();
    walkPath.pop_front();
    game.thingMove(this, this, uint16_t(next.x), uint16_t(next.y), uint8_t(pos.z), 1);
}
