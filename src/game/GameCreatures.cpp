// Creatures in the world: the look-ups by id and by name, and taking a creature out of the world.
#include <string>

#include "creatures/Player.h"
#include "foundation/Tools.h"
#include "game/Game.h"

namespace {

std::string upperCased(const std::string& text)
{
    std::string upper(text);
    for (char& c : upper) c = char(upperChar(static_cast<unsigned char>(c)));
    return upper;
}

// The first creature of the registry, in ascending id order, whose name upper-cased is the name.
template <typename T>
T* findByName(const CreatureRegistry<T>& registry, const std::string& name)
{
    const std::string wanted = upperCased(name);
    for (const auto& entry : registry)
        if (upperCased(entry.second->getName()) == wanted) return entry.second;
    return nullptr;
}

}  // namespace

Creature* Game::findCreature(uint32_t id) const
{
    return id == 0 ? nullptr : creatures.find(id);
}

Player* Game::findPlayer(uint32_t id) const
{
    return id == 0 ? nullptr : playerRegistry.find(id);
}

Creature* Game::getCreatureByName(const std::string& name)
{
    ScopedLock lock(gameLock, "Game::getCreatureByName()");
    return findByName(creatures, name);
}

Player* Game::getPlayerByName(const std::string& name)
{
    ScopedLock lock(gameLock, "Game::getPlayerByName()");
    return findByName(playerRegistry, name);
}

bool Game::removeCreature(Creature* creature)
{
    ScopedLock lock(gameLock, "Game::removeCreature()");
    if (creature->removed) return false;
    if (!takeThing(nullptr, creature->pos, creature, false)) return false;
    creatures.remove(creature->getID());
    creature->onRemovedFromWorld();
    creature->removed = true;
    stopTicks(creature);
    FreeThing(creature);
    return true;
}
