// Creatures by creature id, in ascending id order: one registry per kind of creature and the
// game's registry of every creature in the world. A registry does not own its creatures; it is
// used under the game lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

template <typename T>
class CreatureRegistry {
public:
    using Map = std::map<uint32_t, T*>;

    // Under the creature's id; a creature of the same id is replaced.
    void add(T* creature) { creatures[creature->getID()] = creature; }
    void remove(uint32_t id) { creatures.erase(id); }

    T* find(uint32_t id) const
    {
        const auto found = creatures.find(id);
        return found != creatures.end() ? found->second : nullptr;
    }
    size_t size() const { return creatures.size(); }
    typename Map::const_iterator begin() const { return creatures.begin(); }
    typename Map::const_iterator end() const { return creatures.end(); }

private:
    Map creatures;
};
