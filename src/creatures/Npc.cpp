// NPCs: the registry of NPCs in the world.
#include "creatures/Npc.h"

CreatureRegistry<Npc> npcRegistry;

Npc::Npc(const std::string& npcName) : name(npcName) {}

void Npc::onRemovedFromWorld()
{
    npcRegistry.remove(getID());
}

void Npc::onAddedToWorld()
{
    npcRegistry.add(this);
}
