// The item-type registry: one ItemType per server id, filled at start-up from the item-type
// database (node-tree file) and then the item XML. Unknown ids read as a default type, so a
// look-up never fails; loading also fills the client-id table and the database version. What
// the loader needs from the rest of the server is handed to it, so a load depends on nothing
// but its file and its arguments.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/ItemType.h"

// What the item-type database load takes from its caller.
struct ItemLoadOptions {
    bool capsystem = false;                       // weights are kept only with the cap system on
    std::map<uint16_t, int32_t> runeMagicLevels;  // rune item id -> magic level of its spell
};

class Items {
public:
    Items() = default;
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;

    // 0 on success, else the node-tree reader's error code or ERROR_INVALID_FORMAT. A rune type
    // takes the magic level the options give for its id, 0 when they give none.
    int32_t loadFromBinary(const std::string& path, const ItemLoadOptions& options = {});
    // False when the file does not parse or its root is not "items".
    bool loadFromXml(const std::string& path);

    // A look-up by index: every item asks it for each of its properties.
    const ItemType& getType(uint16_t id) const
    {
        return id < types.size() && types[id] ? *types[id] : defaultType;
    }
    // 0 when no type of the database has that client id.
    uint16_t serverIdFromClientId(uint32_t clientId) const
    {
        const auto found = clientIds.find(clientId);
        return found != clientIds.end() ? uint16_t(found->second) : 0;
    }

    // Version of the last database loaded into this registry; the node-tree map loader checks it.
    uint32_t getMajorVersion() const { return majorVersion; }
    uint32_t getMinorVersion() const { return minorVersion; }
    uint32_t getBuildNumber() const { return buildNumber; }

private:
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    std::vector<std::unique_ptr<ItemType>> types;  // by server id; null where there is no type
    std::unordered_map<uint32_t, uint32_t> clientIds;  // client id -> server id
    ItemType defaultType;
};

// Shoot code of the database to the missile type: 1..13 as they are, 15 to 14, the rest 0.
int32_t shootTypeFromFile(int32_t code);

extern Items itemTypeRegistry;
