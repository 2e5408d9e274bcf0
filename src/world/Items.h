// The item-type registry: one ItemType per server id, filled at start-up from the item-type
// database (node-tree file) and then the item XML. Unknown ids read as a default type, so a
// look-up never fails; loading also fills the client-id table and the database version.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "world/ItemType.h"

class Items {
public:
    Items() = default;
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;

    // 0 on success, else the node-tree reader's error code or ERROR_INVALID_FORMAT.
    int32_t loadFromBinary(const std::string& path);
    // False when the file does not parse or its root is not "items".
    bool loadFromXml(const std::string& path);

    const ItemType& getType(uint16_t id) const
    {
        const auto found = types.find(id);
        return found != types.end() ? *found->second : defaultType;
    }
    // 0 when no type of the database has that client id.
    uint16_t serverIdFromClientId(uint32_t clientId) const
    {
        const auto found = clientIds.find(clientId);
        return found != clientIds.end() ? uint16_t(found->second) : 0;
    }

    // Version of the last database loaded; the node-tree map loader checks it.
    static uint32_t majorVersion;
    static uint32_t minorVersion;
    static uint32_t buildNumber;

private:
    std::unordered_map<uint16_t, std::unique_ptr<ItemType>> types;
    std::unordered_map<uint32_t, uint32_t> clientIds;  // client id -> server id
    ItemType defaultType;
};

// Shoot code of the database to the missile type: 1..13 as they are, 15 to 14, the rest 0.
int32_t shootTypeFromFile(int32_t code);

extern Items itemTypeRegistry;
