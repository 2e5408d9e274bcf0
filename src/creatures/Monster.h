// A monster: a creature of a monster type, placed by a spawn or summoned. This holds its type
// tag, its reference count and its membership of the registry of monsters in the world.
#pragma once

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"

class Monster : public Creature {
public:
    uint32_t idRange() const override { return MONSTER_ID_RANGE; }
    void onRemovedFromWorld() override;
    void onAddedToWorld() override;

    // Deletes the monster with the last reference.
    void addRef() override { ++refCount; }
    void release() override;

protected:
    int32_t refCount = 0;
};

// Every monster in the world, by creature id.
extern CreatureRegistry<Monster> monsterRegistry;
