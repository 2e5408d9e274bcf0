// A player house: its name and file, the owner, the subowners and guests, the names allowed at
// each door, and its tiles. It answers the rights a player name has in it, in general or at a
// door, and turns its name lists into the editable texts of the house window and back. No lock of
// its own: every caller holds the game lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FileImage.h"
#include "foundation/Position.h"

struct _xmlDoc;

// What the two rights queries answer.
enum HouseRights : int32_t {
    HOUSE_RIGHTS_NONE = 0,
    HOUSE_RIGHTS_GUEST = 1,
    HOUSE_RIGHTS_DOOR_OWNER = 2,  // only from the query at a door
    HOUSE_RIGHTS_SUBOWNER = 3,
    HOUSE_RIGHTS_OWNER = 4,
};

// The names in an edited list text, in order: a newline and every ASCII punctuation character end
// a name and are dropped, everything else (blanks and carriage returns too) belongs to it, and
// empty names are never produced. So "O'Neil" gives two names.
std::vector<std::string> splitHouseNames(const std::string& text);

class House {
public:
    // The file is the data directory text, "houses/", the name and ".xml", case kept.
    House(const std::string& houseName, const std::string& dataDir);

    const std::string& getName() const { return name; }
    const std::string& getFilePath() const { return filePath; }
    const std::string& getOwner() const { return owner; }
    bool hasOwner() const { return !owner.empty(); }
    const Position& getFrontDoor() const { return frontDoor; }
    const std::vector<Position>& getTiles() const { return tiles; }
    void addTile(const Position& pos) { tiles.push_back(pos); }

    // Names are compared exactly (case and all). The owner 4, a subowner 3, a guest 1, else 0.
    int32_t getPlayerRights(const std::string& playerName) const;
    // As above, with 2 between subowner and guest for a name listed for that very door.
    int32_t getPlayerRightsAt(const Position& door, const std::string& playerName) const;

    // Each name followed by "\n", in list order; empty for an empty list or a door with none.
    std::string getGuestList() const { return listText(guests); }
    std::string getSubOwnerList() const { return listText(subOwners); }
    std::string getDoorOwnerList(const Position& door) const;
    // The look text of one of its doors.
    std::string describeDoor() const;

    // The setters change only the object; save writes the file. An empty text removes the owner,
    // any other the first name in it makes the owner, unless it holds none.
    void setOwner(const std::string& text);
    void setSubOwners(const std::string& text) { subOwners = splitHouseNames(text); }
    void setGuests(const std::string& text) { guests = splitHouseNames(text); }
    // Makes the door's entry when there is none, even for an empty text.
    void setDoorOwners(const std::string& text, const Position& door) { doorOwners[door] = splitHouseNames(text); }

    // Reads the house file into a fresh house; false when it is missing, malformed or not
    // rooted in "house". Takes no lock: saves replace the file whole.
    bool load();
    // Writes the house file under the XML file lock, replacing the old one only once the new one
    // is complete; a failure is printed with the path and answers false.
    bool save() const;
    // The same file, taken for a write later; nothing, with the failure printed, when it cannot be made.
    std::optional<FileImage> takeImage() const;

private:
    static std::string listText(const std::vector<std::string>& names);

    std::string name;
    std::string filePath;
    std::string owner;                 // empty: no owner
    Position frontDoor;                // the default position when the file names none
    std::vector<std::string> subOwners;
    std::vector<std::string> guests;
    std::map<Position, std::vector<std::string>> doorOwners;  // by door, in position order
    std::vector<Position> tiles;       // in the order they were assigned
};

// The document's image for the path, whose failed write prints "Could not save ", the path and "!".
std::optional<FileImage> takeHouseDocumentImage(_xmlDoc* doc, const std::string& path);
