// Monsters: the registry of monsters in the world.
#include "creatures/Monster.h"

CreatureRegistry<Monster> monsterRegistry;

void Monster::onRemovedFromWorld()
{
    monsterRegistry.remove(getID());
}

void Monster::onAddedToWorld()
{
    monsterRegistry.add(this);
}
