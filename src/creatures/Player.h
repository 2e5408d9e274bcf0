// A player: a character of an account, in the world through a client connection. This holds
// its identity, the connection it owns and its membership of the registry of players online.
#pragma once

#include <memory>
#include <string>

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"

#include "creatures/Protocol.h"

class Item;

class Player : public Creature {
public:
    // Takes over the client connection, when there is one, and deletes it with itself.
    explicit Player(const std::string& playerName, std::unique_ptr<Protocol> connection = nullptr);

    std::string getName() const override { return name; }
    uint32_t idRange() const override { return PLAYER_ID_RANGE; }
    void onRemovedFromWorld() override;
    void onAddedToWorld() override;
    // Privileged players cannot be attacked.
    bool isAttackable() const override;

    // Has the client connection send what it buffered.
    void flushOutputBuffer();
    // An item left the world; the client closes what shows it.
    void onThingRemove(Item* item);

    bool outputRegistered = false;  // stands in the game's list for the next flush

protected:
    std::string name;
    std::unique_ptr<Protocol> client;
};

// Every player in the world, by creature id.
extern CreatureRegistry<Player> playerRegistry;
