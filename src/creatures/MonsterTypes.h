// The monster-type registry: every type of the list file monster/monsters.xml by its lower-cased
// list name, and the loader of the list and of the type files. Types are never destroyed while the
// registry lives, since the monsters in the world read theirs for life: a reload fills the type
// already registered under a name with what its file gives now, and leaves it as it was when the
// file no longer loads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "creatures/MonsterType.h"

class MonsterTypes {
public:
    // Reads the list under the data directory (a plain prefix) and every type file it names.
    // False when the list is missing, malformed or not rooted in "monsters"; a type file that
    // fails leaves its type out (or, reloading, as it was) and the load goes on.
    bool loadFromXml(const std::string& dataDir, bool reloading);
    // The list again from the data directory of the last load, over the types there are.
    bool reload();
    bool isLoaded() const { return loaded; }

    // The type registered under the name in any letter case; null when there is none.
    const MonsterType* getMonsterType(const std::string& name) const;
    size_t size() const { return types.size(); }

    // One type file; null when it does not parse, lacks the root "name" or either health value.
    static std::unique_ptr<MonsterType> loadMonster(const std::string& path);
    // One loot entry, and the entries inside a container entry; false for an entry left out.
    static bool loadLootItem(const xmlNode* node, LootEntry& entry);
    static bool loadLootContainer(const xmlNode* node, LootEntry& entry);

private:
    std::map<std::string, std::unique_ptr<MonsterType>> types;  // by lower-cased list name
    // Types a later list entry or a fresh load put another in place of; monsters may still read them.
    std::vector<std::unique_ptr<MonsterType>> replaced;
    bool loaded = false;
    std::string dataDir;  // of the last load
};

// The monster types of the process, loaded by start-up.
extern MonsterTypes monsterTypeRegistry;
