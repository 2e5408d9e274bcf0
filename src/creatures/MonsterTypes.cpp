// The monster-type loader: the list file, one type file element by element, its attacks and its
// loot entries with the messages a faulty entry gets.
#include "creatures/MonsterTypes.h"

#include <algorithm>
#include <optional>

#include "creatures/Creature.h"
#include "foundation/Console.h"
#include "foundation/Tools.h"
#include "foundation/XmlFile.h"
#include "scripting/Spells.h"
#include "world/Items.h"

// Builds each monster type in a fresh record and hands it to the registry only when it is
// complete, so a faulty file leaves the entry already there untouched. The list file names the
// type files, and its names, in lower case, are the keys for lookups. Spells and item types must
// be loaded first, because attacks are matched against the spell registry and loot entries are
// read according to their item type. Records that were replaced are kept or overwritten in place,
// so pointers handed out earlier stay valid.
MonsterTypes monsterTypeRegistry;

namespace {

constexpr int32_t MAX_STATIC_ATTACK = 32767;
constexpr int32_t MAX_SUMMONS = 100;
// Smaller chances in a file are raised to this.
constexpr uint32_t MIN_SUMMON_CHANCE = 100;
constexpr int32_t DEFAULT_BLOOD_COLOR = 180;
constexpr int32_t DEFAULT_BLOOD_SPLASH = 2;
// A voice without its own values.
constexpr int32_t VOICE_INTERVAL_MS = 30000;
constexpr int32_t VOICE_CHANCE = 30;
constexpr int32_t ABSENT = -1;  // a timer value the file does not give keeps the timer's default

// Reads a number attribute into the field when the element has it.
template <typename T>
void readNumber(const xmlNode* node, const char* name, T& field)
{
    // An absent attribute leaves the default in the field. The cast narrows to the field's type,
    // so 65537 read into a 16-bit field becomes 1.
    if (const std::optional<int32_t> value = readXmlNumber(node, name)) field = T(*value);
}

void readFlag(const xmlNode* node, const char* name, bool& field)
{
    if (const std::optional<int32_t> value = readXmlNumber(node, name)) field = *value != 0;
}

// A missing attribute and an empty one look the same to the caller.
std::string textOf(const xmlNode* node, const char* name)
{
    return readXmlAttribute(node, name).value_or("");
}

void readRootAttributes(const xmlNode* root, MonsterType& type)
{
    if (const std::optional<int64_t> experience = readXmlWideNumber(root, "experience")) type.experience = *experience;
    readFlag(root, "pushable", type.pushable);
    readNumber(root, "level", type.level);
    readNumber(root, "speed", type.speed);
    readNumber(root, "maglevel", type.magLevel);
    readNumber(root, "defense", type.defense);
    readNumber(root, "armor", type.armor);
    readFlag(root, "canpushitems", type.canpushitems);
    // 0 becomes 1 because the value is later used as a divisor; 10 stays 10, while 40000 and -5
    // both become 32767.
    if (const std::optional<int32_t> value = readXmlNumber(root, "staticattack")) {
        // Compared as unsigned: every negative value is above the limit too.
        type.staticattack = *value == 0 ? 1 : uint32_t(*value) > uint32_t(MAX_STATIC_ATTACK - 1) ? MAX_STATIC_ATTACK : *value;
    }
    readNumber(root, "changetarget", type.changetarget);
}

// All kinds share the three timer values. An attack of an unknown kind is dropped without a
// message.
void readAttack(const xmlNode* node, MonsterType& type)
{
    const ChanceTimer timer(readXmlNumber(node, "cycleticks").value_or(ABSENT),
                            readXmlNumber(node, "probability").value_or(ABSENT),
                            readXmlNumber(node, "exhaustion").value_or(ABSENT));
    const std::string kind = textOf(node, "type");
    const std::string name = textOf(node, "name");
    if (kind == "melee" || kind == "distance") {
        // A melee attack keeps the record's default kind and projectile; only a distance attack
        // sets them.
        MonsterAttack attack;
        if (kind == "distance") {
            type.hasRangedAttack = true;
            attack.kind = FIGHT_DISTANCE;
            attack.shotKind = shotKindOfKeyword(name);
        }
        readNumber(node, "mindamage", attack.minDamage);
        readNumber(node, "maxdamage", attack.maxDamage);
        type.physicalAttacks.push_back(PhysicalAttack{attack, timer});
    } else if (kind == "instant") {
        type.hasRangedAttack = true;
        // The words must match the registry exactly, and an unknown spell adds no timer. Naming
        // the same spell twice gives it two timers that run side by side.
        if (spellRegistry.getWordSpells().count(name) != 0) type.instantSpells[name].push_back(timer);
    } else if (kind == "rune") {
        type.hasRangedAttack = true;
        // Only the file's name is lowered, so the spell's own name has to be in lower case to
        // match. The first rune spell of that name takes the timer.
        const std::string wanted = lowerCased(name);
        for (const auto& [runeId, spell] : spellRegistry.getRuneSpells()) {
            if (spell->getName() != wanted) continue;
            type.runeSpells[runeId].push_back(timer);
            break;
        }
    }
}

void readVoice(const xmlNode* node, MonsterType& type)
{
    const std::string sentence = textOf(node, "sentence");
    if (sentence.empty()) return;
    // Unlike an attack, a voice gets the loader's own values for what the file leaves out, here
    // 30000, 30 and 0.
    const ChanceTimer timer(readXmlNumber(node, "cycleticks").value_or(VOICE_INTERVAL_MS),
                            readXmlNumber(node, "probability").value_or(VOICE_CHANCE),
                            readXmlNumber(node, "exhaustion").value_or(0));
    type.voices.push_back(MonsterVoice{sentence, timer});
}

void readSummons(const xmlNode* node, MonsterType& type)
{
    // Capped at the top only; a negative number stays and allows no summons.
    if (const std::optional<int32_t> most = readXmlNumber(node, "maxSummons")) type.maxSummons = std::min(*most, MAX_SUMMONS);
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (!isXmlElement(child, "summon")) continue;
        const std::optional<std::string> name = readXmlAttribute(child, "name");
        // The name is not checked against the registry, so a type may summon one that comes later
        // in the list. It is resolved when the summoning happens.
        if (!name) continue;
        MonsterSummon summon{*name, LOOT_CHANCE_RANGE};
        // Clamped as unsigned: 50 becomes 100, while 200000 and -1 both become 100000. Without the
        // attribute the summon succeeds at every attempt.
        if (const std::optional<int32_t> chance = readXmlNumber(child, "chance"))
            summon.chance = std::clamp(uint32_t(*chance), MIN_SUMMON_CHANCE, LOOT_CHANCE_RANGE);
        type.summonEntries.push_back(summon);
    }
}

// Every child element of the given name.
template <typename Read>
void forEachChild(const xmlNode* node, const char* name, Read&& read)
{
    // Direct children only, in file order, which is the order the attacks and voices keep in the
    // type.
    for (const xmlNode* child = node->children; child; child = child->next)
        if (isXmlElement(child, name)) read(child);
}

// One element under the root; false when a required value is missing.
bool readElement(const xmlNode* node, MonsterType& type)
{
    if (isXmlElement(node, "health")) {
        // Both values are required. What was stored before a false result does no harm, since
        // loadMonster then discards the whole record. An element of an unknown name, by contrast,
        // is ignored and counts as read.
        const std::optional<int32_t> now = readXmlNumber(node, "now");
        const std::optional<int32_t> max = readXmlNumber(node, "max");
        if (now) type.health = *now;
        if (max) type.healthMax = *max;
        return now && max;
    }
    if (isXmlElement(node, "blood")) {
        // The casts keep the low 8 bits, so a splash of 255 or -1 means NO_BLOOD_SPLASH.
        type.bloodColor = readXmlNumber(node, "color").value_or(DEFAULT_BLOOD_COLOR);
        type.bloodEffect = uint8_t(readXmlNumber(node, "effect").value_or(0));
        type.bloodSplash = uint8_t(readXmlNumber(node, "splash").value_or(DEFAULT_BLOOD_SPLASH));
    } else if (isXmlElement(node, "combat")) {
        // 0 and negative distances become 1, which is close combat.
        if (const std::optional<int32_t> distance = readXmlNumber(node, "targetdistance"))
            type.targetdistance = std::max(*distance, 1);
        readNumber(node, "runonhealth", type.runonhealth);
    } else if (isXmlElement(node, "look")) {
        // Both fields take the look, so a temporary outfit returns to this type's own appearance.
        if (const std::optional<int32_t> look = readXmlNumber(node, "type")) type.lookType = type.lookMaster = *look;
        readNumber(node, "head", type.lookHead);
        readNumber(node, "body", type.lookBody);
        readNumber(node, "legs", type.lookLegs);
        readNumber(node, "feet", type.lookFeet);
        readNumber(node, "corpse", type.lookCorpse);
    } else if (isXmlElement(node, "attacks")) {
        forEachChild(node, "attack", [&](const xmlNode* attack) { readAttack(attack, type); });
    } else if (isXmlElement(node, "defenses")) {
        forEachChild(node, "defense", [&](const xmlNode* defense) {
            // The bits add up over all the defense elements; an unknown keyword contributes 0 and
            // changes nothing.
            type.immunities |= immunityOfKeyword(textOf(defense, "immunity"));
        });
    } else if (isXmlElement(node, "voices")) {
        forEachChild(node, "voice", [&](const xmlNode* voice) { readVoice(voice, type); });
    } else if (isXmlElement(node, "loot")) {
        for (const xmlNode* child = node->children; child; child = child->next) {
            LootEntry entry;
            // Children are not filtered by element name: whatever has no usable id is turned down
            // by loadLootItem.
            if (MonsterTypes::loadLootItem(child, entry)) type.loot.push_back(std::move(entry));
        }
    } else if (isXmlElement(node, "summons")) {
        readSummons(node, type);
    }
    return true;
}

}  // namespace

// The directory must end with a separator, as the file names are appended directly. When the list
// cannot be read the result is false, but the types from an earlier load remain. A single type
// that fails is skipped and does not change the result.
bool MonsterTypes::loadFromXml(const std::string& directory, bool reloading)
{
    loaded = false;
    dataDir = directory;
    const XmlDocument doc(readXmlFile(dataDir + "monster/monsters.xml"));
    if (!doc) return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!isXmlElement(root, "monsters")) return false;
    loaded = true;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "monster")) continue;
        const std::optional<std::string> file = readXmlAttribute(node, "file");
        const std::optional<std::string> name = readXmlAttribute(node, "name");
        if (!file || !name) continue;
        // Lowered from "monster/" on, while the data directory keeps its spelling.
        std::unique_ptr<MonsterType> type = loadMonster(dataDir + lowerCased("monster/" + *file));
        if (!type) continue;
        // Looked up only after the file has loaded, because the access creates an empty slot for a
        // new name and a failed load would leave a null record in the map.
        std::unique_ptr<MonsterType>& slot = types[lowerCased(*name)];
        // On a reload the new contents move into the existing object, so its address, which living
        // monsters hold, does not change. References to elements of its lists do not survive this.
        if (slot && reloading) {
            *slot = std::move(*type);
            continue;
        }
        // Outside a reload a repeated name takes over the slot, and the older record is parked
        // rather than destroyed so that pointers to it stay valid.
        if (slot) replaced.push_back(std::move(slot));
        slot = std::move(type);
    }
    return loaded;
}

// Needs an earlier loadFromXml, which remembers the directory. Types no longer in the list stay
// registered.
bool MonsterTypes::reload()
{
    return loadFromXml(dataDir, true);
}

// The registry keeps ownership of the result. Upper and lower case do not matter, and an unknown
// name gives null.
const MonsterType* MonsterTypes::getMonsterType(const std::string& name) const
{
    const auto found = types.find(lowerCased(name));
    return found != types.end() ? found->second.get() : nullptr;
}

std::unique_ptr<MonsterType> MonsterTypes::loadMonster(const std::string& path)
{
    const XmlDocument doc(readXmlFile(path));
    if (!doc) return nullptr;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return nullptr;
    // Only reported: reading goes on, and the type is still accepted if its required values are
    // there.
    if (!isXmlElement(root, "monster")) consoleErr.line("Malformed XML: ", path);

    auto type = std::make_unique<MonsterType>();
    const std::optional<std::string> name = readXmlAttribute(root, "name");
    // A missing value is remembered while the remaining elements are still read, so their messages
    // appear as well. A file with no health element at all passes with the defaults; only an
    // incomplete one fails.
    bool complete = name.has_value();
    if (name) type->name = *name;
    readRootAttributes(root, *type);
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && !readElement(node, *type)) complete = false;
    }
    return complete ? std::move(type) : nullptr;
}

// Calls itself through loadLootContainer for nested containers. False means that the entry is to
// be dropped, together with everything inside it.
bool MonsterTypes::loadLootItem(const xmlNode* node, LootEntry& entry)
{
    // Narrowed to 16 bits before the test, so 65536 counts as no id.
    entry.itemId = uint16_t(readXmlNumber(node, "id").value_or(0));
    if (entry.itemId == 0) return false;
    const ItemType& itemType = itemTypeRegistry.getType(entry.itemId);
    if (itemType.stackable) {
        if (const std::optional<int32_t> count = readXmlNumber(node, "countmax")) {
            // The unsigned comparison turns a negative count into 100, just like 500. A 0 is kept.
            entry.countmax = uint32_t(*count) > MAX_LOOT_COUNT ? MAX_LOOT_COUNT : uint16_t(*count);
        } else {
            consoleOut.line("missing countmax for loot id = ", entry.itemId);
            entry.countmax = 1;
        }
        if (const std::optional<int32_t> chance = readXmlNumber(node, "chancemax")) {
            // Beyond the range it becomes 0, not the range's end.
            entry.chancemax = uint32_t(*chance) > LOOT_CHANCE_RANGE ? 0 : uint32_t(*chance);
        } else {
            consoleOut.line("missing chancemax for loot id = ", entry.itemId);
            entry.chancemax = 0;
        }
        if (const std::optional<int32_t> chance = readXmlNumber(node, "chance1")) {
            entry.chance = std::min(uint32_t(*chance), LOOT_CHANCE_RANGE);
            // Read after chancemax, which it must exceed: with both at 5000 every successful roll
            // would drop the full stack and a partial one could never occur.
            if (entry.chance <= entry.chancemax) {
                consoleOut.line("Wrong chance for loot id = ", entry.itemId);
                return false;
            }
        } else {
            consoleOut.line("missing chance1 for loot id = ", entry.itemId);
            entry.chance = LOOT_CHANCE_RANGE;
        }
    } else if (const std::optional<int32_t> chance = readXmlNumber(node, "chance")) {
        // A negative chance becomes 100000, a certain drop, while 0 means the item does not drop.
        entry.chance = std::min(uint32_t(*chance), LOOT_CHANCE_RANGE);
    } else {
        consoleOut.line("missing chance for loot id = ", entry.itemId);
        entry.chance = LOOT_CHANCE_RANGE;
    }
    if (itemType.isContainer()) loadLootContainer(node, entry);
    return true;
}

// A child that fails is left out alone, and the container entry itself is kept even if nothing
// remains in it.
bool MonsterTypes::loadLootContainer(const xmlNode* node, LootEntry& entry)
{
    for (const xmlNode* inside = node->children; inside; inside = inside->next) {
        if (!isXmlElement(inside, "inside")) continue;
        for (const xmlNode* child = inside->children; child; child = child->next) {
            LootEntry inner;
            if (loadLootItem(child, inner)) entry.children.push_back(std::move(inner));
        }
        return true;  // only the first "inside" counts
    }
    return true;
}
