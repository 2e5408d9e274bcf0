// A player: a character of an account, in the world through a client connection. This holds
// its identity, its reference count and its membership of the registry of players online.
#pragma once

#include <string>

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"

class Player : public Creature {
public:
    explicit Player(const std::string& playerName);

    std::string getName() const override { return name; }
    uint32_t idRange() const override { return PLAYER_ID_RANGE; }
    void onRemovedFromWorld() override;
    void onAddedToWorld() override;
    // Privileged players cannot be attacked.
    bool isAttackable() const override;

    // Deletes the player with the last reference.
    void addRef() override { ++refCount; }
    void release() override;

protected:
    std::string name;
    int32_t refCount = 0;
};

// Every player in the world, by creature id.
extern CreatureRegistry<Player> playerRegistry;
