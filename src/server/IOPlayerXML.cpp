// Reading and writing player files and VIP files. A missing value leaves the player's field as
// it was and makes the load answer false, and so does a value the player cannot take (a
// vocation, slot or skill outside its range); the rest of the file is read all the same. The
// store writes its documents without whitespace; a file edited by hand may have some, and the
// reader looks past it to the elements.
#include "server/IOPlayerXML.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "foundation/XmlFile.h"
#include "server/IOAccount.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/ThingRef.h"

namespace {

// A null parent gives null, as does a parent with no element child, so callers test one result for
// both.
const xmlNode* firstElement(const xmlNode* parent)
{
    for (const xmlNode* node = parent ? parent->children : nullptr; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) return node;
    }
    return nullptr;
}

// A number of up to 64 bits, read as atoll reads it.
std::optional<int64_t> readXmlLong(const xmlNode* node, const char* name)
{
    // Only a missing attribute gives nothing. Text is read up to the first character that is no
    // digit, so "12abc" gives 12, and text with no leading number gives 0 and still counts as
    // present.
    const std::optional<std::string> text = readXmlAttribute(node, name);
    if (!text) return std::nullopt;
    return int64_t(std::strtoll(text->c_str(), nullptr, 10));
}

// The required values of one file: a missing or unusable one marks the load incomplete.
class FileValues {
public:
    std::optional<int32_t> number(const xmlNode* node, const char* name)
    {
        const std::optional<int32_t> value = readXmlNumber(node, name);
        if (!value) complete = false;
        return value;
    }
    // A missing value leaves the field alone and marks the load incomplete. The value is cast to
    // the field's type without a range check, so a field with a range goes through number() and
    // refuse() instead, as level and voc do.
    template <typename Field>
    void read(const xmlNode* node, const char* name, Field& field)
    {
        if (const std::optional<int32_t> value = number(node, name)) field = Field(*value);
    }
    void readFlag(const xmlNode* node, const char* name, bool& field)
    {
        if (const std::optional<int32_t> value = number(node, name)) field = *value != 0;
    }
    // Each coordinate is taken on its own: if only y is missing, x and z are still replaced and y
    // keeps its old value.
    void readPosition(const xmlNode* node, Position& pos)
    {
        read(node, "x", pos.x);
        read(node, "y", pos.y);
        read(node, "z", pos.z);
    }
    void refuse() { complete = false; }

    // Starts true and is only ever set to false, so one bad value anywhere decides the answer of
    // loadPlayer, whatever is read after it.
    bool complete = true;
};

// The new element is linked into the parent at once, so the document owns it and frees it with the
// tree.
xmlNode* newChild(xmlNode* parent, const char* name)
{
    return xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
}

// The 64-bit parameter takes signed and unsigned 32-bit values alike without changing them, so a
// storage key of 3000000000 is written as just that.
void writeNumber(xmlNode* node, const char* name, int64_t value)
{
    writeXmlAttribute(node, name, std::to_string(value));
}

std::string lowerCase(std::string text)
{
    // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the detour through unsigned char.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void readRootAttributes(const xmlNode* root, Player& player, FileValues& values)
{
    values.read(root, "sex", player.sex);
    if (const std::optional<int32_t> dir = values.number(root, "lookdir")) player.setDirection(Direction(*dir));
    // Experience does not fit the 32-bit reader: 5000000000 is already past its limit of
    // 2147483647. The cast from signed mirrors the one made on saving, so a value above the signed
    // range is written as a negative number and comes back unchanged.
    if (const std::optional<int64_t> exp = readXmlLong(root, "exp")) {
        player.experience = uint64_t(*exp);
    } else {
        values.refuse();
    }
    // A level outside 1 to MAX_PLAYER_LEVEL is not clamped: the player keeps the level it had, and
    // the load answers false.
    if (const std::optional<int32_t> level = values.number(root, "level")) {
        if (*level >= 1 && *level <= MAX_PLAYER_LEVEL) {
            player.level = *level;
        } else {
            values.refuse();
        }
    }
    values.read(root, "maglevel", player.magLevel);
    if (const std::optional<int32_t> vocation = values.number(root, "voc")) {
        // VOCATION_COUNT itself is already out of range; the last vocation accepted is
        // VOCATION_COUNT - 1.
        if (*vocation >= 0 && *vocation < VOCATION_COUNT) {
            player.vocation = *vocation;
        } else {
            values.refuse();
        }
    }
    values.read(root, "access", player.access);
    values.read(root, "premticks", player.premiumTicks);
    values.readFlag(root, "promoted", player.promoted);
    values.readFlag(root, "banned", player.banned);
    values.read(root, "cap", player.capacity);  // whole ounces: a fraction is dropped
    values.read(root, "maxdepotitems", player.maxDepotItems);
    player.updateBaseSpeed();
    // Not a required value: without it the time is 0 and the load still counts as complete. The
    // attribute holds the loginTime of the session that was saved, which thus becomes the previous
    // login of this one.
    player.lastLoginTime = readXmlNumber(root, "lastlogin").value_or(0);
    // Called once experience and level are both in place, so that it works on the loaded values
    // and not on the defaults.
    player.updateLevelPercent();
}

void readSkills(const xmlNode* list, Player& player, FileValues& values)
{
    for (const xmlNode* node = list->children; node; node = node->next) {
        if (!isXmlElement(node, "skill")) continue;
        // Only an id out of range makes the load incomplete. A missing id, level or tries reads as
        // 0 without a complaint.
        const int32_t id = readXmlNumber(node, "skillid").value_or(0);
        if (id < 0 || id >= SKILL_COUNT) {
            values.refuse();
            continue;
        }
        PlayerSkill& skill = player.skills[size_t(id)];
        skill.level = uint32_t(readXmlNumber(node, "level").value_or(0));
        skill.tries = uint32_t(readXmlNumber(node, "tries").value_or(0));
        // Must follow the two assignments above, or it would work on the skill's old level and
        // tries.
        player.updateSkillPercent(id);
    }
}

void readSpells(const xmlNode* list, Player& player, FileValues& values)
{
    for (const xmlNode* node = list->children; node; node = node->next) {
        if (!isXmlElement(node, "spell")) continue;
        if (const std::optional<std::string> words = readXmlText(node, "words")) {
            player.learnSpell(*words);
        } else {
            values.refuse();
        }
    }
}

// Takes no FileValues because nothing in a death record is required: a missing name becomes empty
// and a missing number 0. Records are appended in document order, the order in which they are
// saved.
void readDeaths(const xmlNode* list, Player& player)
{
    for (const xmlNode* node = list->children; node; node = node->next) {
        if (!isXmlElement(node, "death")) continue;
        DeathRecord death;
        death.killerName = readXmlText(node, "name").value_or("");
        death.level = readXmlNumber(node, "level").value_or(0);
        death.time = readXmlNumber(node, "time").value_or(0);
        player.deaths.push_back(death);
    }
}

void readStorage(const xmlNode* list, Player& player, FileValues& values)
{
    for (const xmlNode* node = list->children; node; node = node->next) {
        if (!isXmlElement(node, "data")) continue;
        // Keys are unsigned 32-bit numbers and can exceed the signed range, so they are read as 64
        // bits and then narrowed. This reader does not mark the load itself, hence the refuse()
        // below for the key alone; number() has already done so for the value.
        const std::optional<int64_t> key = readXmlLong(node, "key");
        const std::optional<int32_t> value = values.number(node, "value");
        if (!key) values.refuse();
        if (key && value) player.addStorageValue(uint32_t(*key), *value);
    }
}

// A new item from its element, holding the reference for the caller.
Item* readItem(const xmlNode* element)
{
    Item* item = Item::create(uint16_t(readXmlNumber(element, "id").value_or(0)), 0);
    item->readXml(element);
    return item;
}

}  // namespace

IOPlayer* IOPlayer::instance()
{
    // The language guarantees that a local static is initialised once, even with several threads
    // arriving together. The store is never deleted, so no destructor runs at exit under a thread
    // still using it.
    static IOPlayerXML* store = new IOPlayerXML;  // lives as long as the process
    return store;
}

IOPlayerXML::IOPlayerXML()
{
    // Only fetches the lock; no guard is made, so it is not held here.
    xmlFileLock();
}

// The name is checked before it becomes part of a path. The data directory stays outside the
// lower-casing, since its case may matter to the file system; "Bob" and "BOB" both lead to
// players/bob.xml.
std::optional<std::string> IOPlayerXML::playerFilePath(const std::string& name)
{
    if (!isSafePathName(name)) return std::nullopt;
    return serverConfig.read(configkey::datadir) + lowerCase("players/" + name + ".xml");
}

// False for a name that cannot be a path and for a file that is missing or malformed. The root
// element is not looked at, so a true answer does not promise that loadPlayer will succeed.
bool IOPlayerXML::playerExists(const std::string& name)
{
    const std::optional<std::string> path = playerFilePath(name);
    if (!path) return false;
    std::lock_guard<Lock> lock(xmlFileLock());
    return readXmlFile(*path) != nullptr;
}

// The account is formatted as a signed number, so accounts from 2147483648 up get a negative file
// name: 3000000000 gives vip/-1294967296.xml. Changing the format would cut such accounts off from
// their existing files.
std::string IOPlayerXML::vipFilePath(uint32_t account)
{
    // Formatted like the account file's name, from the number alone.
    return serverConfig.read(configkey::datadir) + "vip/" + std::to_string(int32_t(account)) + ".xml";
}

// Works in three stages: find the file and match its account, read the character, read the VIP
// names. A failure in the first stage returns at once; from then on faults are only noted in
// values and reading goes on.
bool IOPlayerXML::loadPlayer(Player* player, const std::string& name)
{
    const std::optional<std::string> path = playerFilePath(name);
    if (!path) return false;
    std::unique_lock<Lock> lock(xmlFileLock());
    const XmlDocument doc = readXmlFile(*path);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) return false;
    // An unexpected root name is only reported; the elements below it are read all the same.
    if (!isXmlElement(root, "player")) consoleOut.line("Strange. Player-Savefile was no savefile for ", name);

    const std::optional<int32_t> fileAccount = readXmlNumber(root, "account");
    if (!fileAccount) return false;
    // The account store takes the file lock on its own.
    lock.unlock();
    // The document is already parsed into memory and belongs to this call, so letting go of the
    // lock does not disturb root.
    const Account account = IOAccount::instance()->loadAccount(uint32_t(*fileAccount));
    lock.lock();
    player->password = account.password;
    // Number 0 marks the empty record of an account that does not exist, so a file naming account
    // 0 is refused as well. accountNumber is set only after this check, and loadVip later builds
    // its path from it.
    if (account.number == 0 || account.number != uint32_t(*fileAccount)) return false;
    player->accountNumber = account.number;

    FileValues values;
    readRootAttributes(root, *player, values);
    // Elements may come in any order, and unknown ones are passed over. Values are required only
    // inside an element that is present: a file without "mana" keeps the player's mana and is not
    // marked incomplete for it. A repeated element is read again, its values replacing the earlier
    // ones.
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (isXmlElement(node, "spawn")) {
            values.readPosition(node, player->pos);
        } else if (isXmlElement(node, "temple")) {
            values.readPosition(node, player->masterPos);
        } else if (isXmlElement(node, "skull")) {
            values.read(node, "type", player->skull);
            values.read(node, "kills", player->skullKills);
            values.read(node, "ticks", player->skullTicks);
            values.read(node, "absolve", player->skullAbsolve);
        } else if (isXmlElement(node, "health")) {
            values.read(node, "now", player->health);
            values.read(node, "max", player->healthMax);
            values.read(node, "food", player->food);
        } else if (isXmlElement(node, "mana")) {
            values.read(node, "now", player->mana);
            values.read(node, "max", player->manaMax);
            values.read(node, "spent", player->manaSpent);
            // Runs after "spent" is read; the magic level itself came with the root attributes,
            // before any child element.
            player->updateMagLevelPercent();
        } else if (isXmlElement(node, "look")) {
            // One saved number fills both fields. Saving writes lookMaster, so a lookType that
            // differs from it at that moment does not outlast the session.
            if (const std::optional<int32_t> type = values.number(node, "type")) {
                player->lookType = *type;
                player->lookMaster = *type;
            }
            values.read(node, "head", player->lookHead);
            values.read(node, "body", player->lookBody);
            values.read(node, "legs", player->lookLegs);
            values.read(node, "feet", player->lookFeet);
        } else if (isXmlElement(node, "skills")) {
            readSkills(node, *player, values);
        } else if (isXmlElement(node, "spells")) {
            readSpells(node, *player, values);
        } else if (isXmlElement(node, "deaths")) {
            readDeaths(node, *player);
        } else if (isXmlElement(node, "inventory")) {
            for (const xmlNode* slot = node->children; slot; slot = slot->next) {
                if (!isXmlElement(slot, "slot")) continue;
                const std::optional<int32_t> slotId = values.number(slot, "slotid");
                const xmlNode* element = firstElement(slot);
                if (!slotId || !element || *slotId < SLOT_FIRST || *slotId > SLOT_LAST) {
                    values.refuse();
                    continue;
                }
                // The item goes into its slot before its contents are loaded; the raw pointer
                // stays usable because the slot now holds the reference.
                Item* item = readItem(element);
                player->setInventoryItem(item, *slotId, true);  // the slot takes the reference
                if (Container* container = dynamic_cast<Container*>(item)) loadContainerItems(element, container);
            }
        } else if (isXmlElement(node, "depots")) {
            for (const xmlNode* depot = node->children; depot; depot = depot->next) {
                if (!isXmlElement(depot, "depot")) continue;
                const std::optional<int32_t> depotId = values.number(depot, "depotid");
                const xmlNode* element = firstElement(depot);
                if (!depotId || !element) {
                    values.refuse();
                    continue;
                }
                // The reference is held here until a depot accepts the container, so moving on to
                // the next entry releases a rejected item. Such a rejection does not make the load
                // incomplete.
                ThingRef<Item> item = ThingRef<Item>::adopt(readItem(element));
                Container* container = dynamic_cast<Container*>(item.get());
                // Anything but a container, or a second depot of one id, is not kept.
                if (!container || !player->addDepot(container, uint32_t(*depotId))) continue;
                item.detach();  // the depot holds it now
                loadContainerItems(element, container);
            }
        } else if (isXmlElement(node, "storage")) {
            readStorage(node, *player, values);
        }
    }
    // Containers were filled after they were put into their slots, so the weight is worked out
    // only now that the contents are there.
    player->updateInventoryWeight();
    consoleOut.line("loaded ", *path);
    // loadVip takes this lock itself, so it is released first.
    lock.unlock();

    // loadVip stands first on purpose: with the operands swapped, an incomplete character file
    // would skip the VIP names altogether.
    return loadVip(player) && values.complete;
}

bool IOPlayerXML::loadContainerItems(const xmlNode* itemElement, Container* container)
{
    // An empty container is saved without "inside", so a false answer is normal and the callers
    // ignore it. Only the first element below the item is considered.
    const xmlNode* inside = firstElement(itemElement);
    if (!isXmlElement(inside, "inside")) return false;
    for (const xmlNode* node = inside->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        ThingRef<Item> item = ThingRef<Item>::adopt(readItem(node));
        // A rejected item is released together with its contents, which are never read, and the
        // load is not marked incomplete.
        if (!container->addItem(item.get())) continue;  // a full container takes no more
        // The container holds the reference from here on, so it is detached and not released.
        // Nested containers are filled by recursion, after they have been placed.
        Container* inner = dynamic_cast<Container*>(item.detach());
        if (inner) loadContainerItems(node, inner);
    }
    return true;
}

bool IOPlayerXML::savePlayer(Player* player)
{
    // files[0] is the character and files[1] the VIP list, in the order takePlayerFiles appends
    // them. Both images exist before the first write, so failing to make either leaves both files
    // on disk untouched.
    std::vector<FileImage> files;
    if (!takePlayerFiles(player, files)) return false;
    // The VIP file only once the character's own is written.
    return writeFileImage(files[0]) && writeFileImage(files[1]);
}

// Appends both images or none, and leaves what the vector already holds, so one vector can gather
// the files of many players. The player itself is changed, through revive().
bool IOPlayerXML::takePlayerFiles(Player* player, std::vector<FileImage>& files)
{
    // Made in memory, no file touched: no XML file lock, so that a save makes many at once.
    const std::optional<std::string> path = playerFilePath(player->getName());
    const XmlDocument doc = newXmlDocument("player");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // Comes before the first value is written, so the file describes the player as revived. The
    // change is to the live player and stays even when the save fails later.
    player->revive();

    writeXmlText(root, "name", player->getName());
    writeNumber(root, "account", int32_t(player->accountNumber));
    writeNumber(root, "sex", player->sex);
    writeNumber(root, "lookdir", player->getDirection());
    writeNumber(root, "exp", int64_t(player->experience));
    writeNumber(root, "voc", player->vocation);
    writeNumber(root, "level", player->level);
    writeNumber(root, "access", player->access);
    std::ostringstream capacity;
    // Written through a stream because writeNumber takes whole numbers and would cut a fraction
    // such as 412.5 before it reached the file.
    capacity << player->getCapacity();
    writeXmlAttribute(root, "cap", capacity.str());
    writeNumber(root, "maglevel", player->magLevel);
    writeNumber(root, "lastlogin", player->loginTime);
    writeNumber(root, "premticks", player->premiumTicks);
    writeNumber(root, "promoted", player->promoted ? 1 : 0);
    writeNumber(root, "banned", player->banned ? 1 : 0);

    writeXmlPosition(newChild(root, "spawn"), player->pos);
    writeXmlPosition(newChild(root, "temple"), player->masterPos);
    xmlNode* skull = newChild(root, "skull");
    writeNumber(skull, "type", player->skull);
    writeNumber(skull, "kills", player->skullKills);
    writeNumber(skull, "ticks", player->skullTicks);
    writeNumber(skull, "absolve", player->skullAbsolve);
    xmlNode* health = newChild(root, "health");
    writeNumber(health, "now", player->health);
    writeNumber(health, "max", player->healthMax);
    writeNumber(health, "food", player->food);
    xmlNode* mana = newChild(root, "mana");
    writeNumber(mana, "now", player->mana);
    writeNumber(mana, "max", player->manaMax);
    writeNumber(mana, "spent", player->manaSpent);
    xmlNode* look = newChild(root, "look");
    writeNumber(look, "type", player->lookMaster);
    writeNumber(look, "head", player->lookHead);
    writeNumber(look, "body", player->lookBody);
    writeNumber(look, "legs", player->lookLegs);
    writeNumber(look, "feet", player->lookFeet);

    xmlNode* skills = newChild(root, "skills");
    for (int32_t id = 0; id < SKILL_COUNT; ++id) {
        xmlNode* skill = newChild(skills, "skill");
        writeNumber(skill, "skillid", id);
        writeNumber(skill, "level", player->skills[size_t(id)].level);
        writeNumber(skill, "tries", player->skills[size_t(id)].tries);
    }
    xmlNode* spells = newChild(root, "spells");
    for (const std::string& words : player->learnedSpells) writeXmlText(newChild(spells, "spell"), "words", words);
    xmlNode* deaths = newChild(root, "deaths");
    for (const DeathRecord& record : player->deaths) {
        xmlNode* death = newChild(deaths, "death");
        writeXmlText(death, "name", record.killerName);
        writeNumber(death, "level", record.level);
        writeNumber(death, "time", record.time);
    }

    // A container's contents are hung below its element before that element joins the parent,
    // which then owns the whole branch.
    const auto writeItem = [this](xmlNode* parent, const Item* item) {
        xmlNode* element = item->writeXml();
        if (const Container* container = dynamic_cast<const Container*>(item)) saveContainerItems(element, container);
        xmlAddChild(parent, element);
    };
    xmlNode* inventory = newChild(root, "inventory");
    // Both ends are included. An empty slot writes nothing, and loading takes the absence of a
    // slot as nothing to place there.
    for (int32_t slotId = SLOT_FIRST; slotId <= SLOT_LAST; ++slotId) {
        const Item* item = player->getInventoryItem(slotId);
        if (!item) continue;
        xmlNode* slot = newChild(inventory, "slot");
        writeNumber(slot, "slotid", slotId);
        writeItem(slot, item);
    }
    xmlNode* depots = newChild(root, "depots");
    // Depots are written in reverse order; each carries its own id, and loading goes by that id.
    for (auto it = player->getDepots().rbegin(); it != player->getDepots().rend(); ++it) {
        xmlNode* depot = newChild(depots, "depot");
        writeNumber(depot, "depotid", it->first);
        writeItem(depot, it->second);
    }
    xmlNode* storage = newChild(root, "storage");
    for (auto it = player->getStorageBegin(); it != player->getStorageEnd(); ++it) {
        xmlNode* data = newChild(storage, "data");
        writeNumber(data, "key", it->first);
        writeNumber(data, "value", it->second);
    }

    const std::string failure = "\tCouldn't save character =(\n\t" + path.value_or(player->getName());
    // Without a path there is nowhere to write, so the finished tree is dropped and the message
    // names the player instead.
    if (!path) {
        consoleOut.line(failure);
        return false;
    }
    std::optional<FileImage> image = takeXmlFileImage(doc.get(), *path, failure);
    if (!image) return false;
    std::optional<FileImage> vip = takeVipImage(player);
    if (!vip) return false;
    // Nothing is appended until both images are made, and savePlayer relies on the character
    // coming first.
    files.push_back(std::move(*image));
    files.push_back(std::move(*vip));
    return true;
}

void IOPlayerXML::saveContainerItems(xmlNode* itemElement, const Container* container)
{
    if (container->size() == 0) return;
    xmlNode* inside = xmlNewNode(nullptr, BAD_CAST "inside");
    // The index is signed so that the loop can end at -1; an unsigned one would wrap round and
    // never fall below 0. Three items at 0, 1 and 2 are written as 2, 1, 0.
    for (int32_t index = int32_t(container->size()) - 1; index >= 0; --index) {
        const Item* item = container->getItem(index);
        xmlNode* element = item->writeXml();
        if (const Container* inner = dynamic_cast<const Container*>(item)) saveContainerItems(element, inner);
        xmlAddChild(inside, element);
    }
    xmlAddChild(itemElement, inside);
}

// Needs accountNumber to be set. False means only that the file could not be read; a strange root
// name is reported and the list is still taken.
bool IOPlayerXML::loadVip(Player* player)
{
    const std::string path = vipFilePath(player->accountNumber);
    std::lock_guard<Lock> lock(xmlFileLock());
    const XmlDocument doc = readXmlFile(path);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) return false;
    if (!isXmlElement(root, "vips")) consoleOut.line("Strange. Player-VIP was no savefile for ", player->getName());
    size_t slot = 0;
    // A slot is used up only by an entry with a name, so names are packed from slot 0 and entries
    // beyond VIP_NAME_SLOTS are ignored.
    for (const xmlNode* node = root->children; node && slot < VIP_NAME_SLOTS; node = node->next) {
        if (!isXmlElement(node, "vip")) continue;
        if (const std::optional<std::string> name = readXmlText(node, "name")) player->vipNames[slot++] = *name;
    }
    return true;
}

std::optional<FileImage> IOPlayerXML::takeVipImage(const Player* player)
{
    const std::string path = vipFilePath(player->accountNumber);
    const XmlDocument doc = newXmlDocument("vips");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // Empty slots are left out, so gaps close on the next load: names in slots 0 and 2 come back
    // in 0 and 1. With no names at all the bare root is still saved, which loadVip accepts as a
    // valid empty list.
    for (const std::string& name : player->vipNames) {
        if (!name.empty()) writeXmlText(newChild(root, "vip"), "name", name);
    }
    return takeXmlFileImage(doc.get(), path, "Couldn't save the vip of " + player->getName() + "\n\t" + path);
}
