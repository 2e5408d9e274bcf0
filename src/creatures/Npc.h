// A non-player character, driven by its script. This holds its name, its type tag, its
// reference count, its membership of the registry of NPCs in the world and the combat rules
// that keep it out of fights.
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

    // Deletes the NPC with the last reference.
    void addRef() override { ++refCount; }
    void release() override;

protected:
    std::string name;
    int32_t refCount = 0;
};

// Every NPC in the world, by creature id.
extern CreatureRegistry<Npc> npcRegistry;
