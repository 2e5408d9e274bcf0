// A non-player character, driven by its script. This holds its name, its type tag, its
// membership of the registry of NPCs in the world and the combat rules that keep it out of
// fights.
#pragma once

#include <string>

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"

class Npc : public Creature {
public:
    explicit Npc(const std::string& npcName);

    std::string getName() const override { return name; }
    uint32_t idRange() const override { return NPC_ID_RANGE; }
    void onRemovedFromWorld() override;
    void onAddedToWorld() override;
    bool isAttackable() const override { return false; }
    bool isPushable() const override { return false; }

protected:
    std::string name;
};

// Every NPC in the world, by creature id.
extern CreatureRegistry<Npc> npcRegistry;
