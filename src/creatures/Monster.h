// A monster: a creature of a monster type, placed by a spawn or summoned. This holds its type
// tag and its membership of the registry of monsters in the world.
#pragma once

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"

class Monster : public Creature {
public:
    uint32_t idRange() const override { return MONSTER_ID_RANGE; }
    void onRemovedFromWorld() override;
    void onAddedToWorld() override;
};

// Every monster in the world, by creature id.
extern CreatureRegistry<Monster> monsterRegistry;
