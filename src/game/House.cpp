// Houses: rights by name, the list texts and their splitting into names, and the house file.
#include "game/House.h"

#include <algorithm>
#include <mutex>

#include "foundation/Console.h"
#include "foundation/XmlFile.h"

namespace {

// A newline or a printable ASCII character that is neither a letter, a digit nor the blank.
bool endsName(unsigned char c)
{
    // The apostrophe (39) and the hyphen (45) fall in the first range. The blank (32), the
    // carriage return (13) and the Latin-1 letters above 127 are in none, so they stay part of a
    // name.
    return c == '\n' || (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
}

bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

xmlNodePtr addChild(xmlNodePtr parent, const char* name)
{
    return xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
}

}  // namespace

// "Ann\n\nBob" gives Ann at the first newline and nothing at the second, where no characters are
// waiting.
std::vector<std::string> splitHouseNames(const std::string& text)
{
    std::vector<std::string> names;
    std::string current;
    for (const char c : text) {
        if (!endsName(static_cast<unsigned char>(c))) {
            current += c;
        } else if (!current.empty()) {
            names.push_back(current);
            current.clear();
        }
    }
    // The last name needs no newline behind it: Bob in that text is added here.
    if (!current.empty()) names.push_back(current);
    return names;
}

House::House(const std::string& houseName, const std::string& dataDir)
    : name(houseName), filePath(dataDir + "houses/" + houseName + ".xml")
{
}

int32_t House::getPlayerRights(const std::string& playerName) const
{
    // Without an owner the stored name is empty, and the first test keeps an empty player name
    // from matching it. The highest right is tried first, so a subowner who is also a guest gets
    // 3.
    if (hasOwner() && playerName == owner) return HOUSE_RIGHTS_OWNER;
    if (listed(subOwners, playerName)) return HOUSE_RIGHTS_SUBOWNER;
    if (listed(guests, playerName)) return HOUSE_RIGHTS_GUEST;
    return HOUSE_RIGHTS_NONE;
}

int32_t House::getPlayerRightsAt(const Position& door, const std::string& playerName) const
{
    const int32_t rights = getPlayerRights(playerName);
    // Only an owner (4) or a subowner (3) leaves here. A guest goes on to the door's list and
    // rises from 1 to 2 when named there; a name with no rights rises from 0 to 2.
    if (rights > HOUSE_RIGHTS_DOOR_OWNER) return rights;
    const auto entry = doorOwners.find(door);
    if (entry != doorOwners.end() && listed(entry->second, playerName)) return HOUSE_RIGHTS_DOOR_OWNER;
    return rights;
}

// Ann and Bob become "Ann\nBob\n". splitHouseNames turns this back into the same list as long as
// no name is empty or holds a character that ends one.
std::string House::listText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& entry : names) text += entry + "\n";
    return text;
}

std::string House::getDoorOwnerList(const Position& door) const
{
    const auto entry = doorOwners.find(door);
    return entry == doorOwners.end() ? std::string() : listText(entry->second);
}

std::string House::describeDoor() const
{
    return "You see a door.\n It belongs to house '" + name + "'.\n " + (hasOwner() ? owner : "Nobody") +
           " owns this house.";
}

void House::setOwner(const std::string& text)
{
    if (text.empty()) {
        owner.clear();
        return;
    }
    const std::vector<std::string> names = splitHouseNames(text);
    // A text of nothing but punctuation or newlines yields no name and leaves the present owner in
    // place; only a truly empty text removes it.
    if (!names.empty()) owner = names.front();
}

// The lists are appended to and not cleared first, which is why the house must be fresh. When
// false is answered, nothing in it has been changed.
bool House::load()
{
    const XmlDocument doc(readXmlFile(filePath));
    if (!doc) return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!isXmlElement(root, "house")) return false;
    // The file is the system's own: an element that lacks an attribute is passed over.
    for (const xmlNode* node = root->children; node; node = node->next) {
        const std::optional<std::string> listedName = readXmlText(node, "name");
        if (isXmlElement(node, "frontdoor")) {
            if (const std::optional<Position> door = readXmlPosition(node)) frontDoor = *door;
        } else if (isXmlElement(node, "owner")) {
            // An empty name is what save writes for a house without an owner, and it reads back as
            // none.
            if (listedName) owner = *listedName;
        } else if (isXmlElement(node, "subowner")) {
            if (listedName) subOwners.push_back(*listedName);
        } else if (isXmlElement(node, "guest")) {
            if (listedName) guests.push_back(*listedName);
        } else if (isXmlElement(node, "doorowner")) {
            const std::optional<Position> door = readXmlPosition(node);
            // Each element carries one name, so several elements with the same position gather
            // into one list, in file order.
            if (door && listedName) doorOwners[*door].push_back(*listedName);
        }
    }
    return true;
}

bool House::save() const
{
    const std::optional<FileImage> image = takeImage();
    return image && writeFileImage(*image);
}

// The owner element is written even when there is no owner. The order within each list is kept, so
// the edited texts read the same after a restart.
std::optional<FileImage> House::takeImage() const
{
    std::lock_guard<Lock> guard(xmlFileLock());
    const XmlDocument doc = newXmlDocument("house");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    writeXmlPosition(addChild(root, "frontdoor"), frontDoor);
    writeXmlText(addChild(root, "owner"), "name", owner);
    for (const std::string& entry : subOwners) writeXmlText(addChild(root, "subowner"), "name", entry);
    for (const std::string& entry : guests) writeXmlText(addChild(root, "guest"), "name", entry);
    for (const auto& [door, names] : doorOwners) {
        // A door whose list is empty writes nothing. Its entry is gone after the next load, but
        // getPlayerRightsAt and getDoorOwnerList answer the same with or without it.
        for (const std::string& entry : names) {
            xmlNodePtr node = addChild(root, "doorowner");
            writeXmlPosition(node, door);
            writeXmlText(node, "name", entry);
        }
    }
    return takeHouseDocumentImage(doc.get(), filePath);
}

// Shared with the house items file, so that both report a failed write in the same words.
std::optional<FileImage> takeHouseDocumentImage(_xmlDoc* doc, const std::string& path)
{
    return takeXmlFileImage(doc, path, "Could not save " + path + "!");
}
