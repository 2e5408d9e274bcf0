// Creatures in the game's world for tests: entering and leaving it by the steps placement and
// removal take (the tile, the id, the registries, the removed flag, the ticks), and a fixture that
// keeps the event thread waiting, so that a test runs the ticks itself and no queued task runs
// beside it.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Creature.h"
#include "game/Game.h"
#include "game/SchedulerProbes.h"
#include "support/PlayerFixtures.h"

// Stands the creature on a grass tile at the position and registers it as in the world; the
// world holds a reference of its own until leaveWorld. The think ticks start only when asked.
inline void enterWorld(Creature& creature, const Position& pos, bool startThinking = false)
{
    Tile& tile = groundTile(pos);
    ScopedLock lock(gameWorld->gameLock);
    creature.pos = pos;
    tile.addThing(&creature);
    creature.addRef();
    creature.setID();
    gameWorld->creatures.add(&creature);
    creature.onAddedToWorld();
    creature.removed = false;
    if (startThinking) gameWorld->startThink(&creature);
}

// Takes the creature out of the world again; the world's reference goes at the next flush.
inline void leaveWorld(Creature& creature)
{
    gameWorld->removeCreature(&creature);
}

// The game of the process with its event thread held for the whole test: tasks are queued and
// cancelled as usual but run only when the test calls their bodies. The fixture holds one
// reference on each creature it makes; at the end they leave the world and are let go, and the
// game goes with them.
class HeldWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadPlayerItemTypes();
        groundTile(here);
        hold = std::make_unique<EventThreadHold>(*gameWorld);
        ASSERT_TRUE(hold->isHeld());
    }
    void TearDown() override
    {
        for (Creature* creature : held) leaveWorld(*creature);
        gameWorld->flushSendBuffers();
        for (Creature* creature : held) creature->release();
        hold.reset();
        destroyGameWorld();  // the next test starts from a fresh world
    }

    // A new creature, outside the world.
    template <typename T, typename... Args>
    T& make(Args&&... args)
    {
        T* creature = new T(std::forward<Args>(args)...);
        if (creature->getRefCount() == 0) creature->addRef();  // some test kinds take their own
        held.push_back(creature);
        return *creature;
    }
    // A new creature standing in the world at the position.
    template <typename T, typename... Args>
    T& spawn(const Position& pos, Args&&... args)
    {
        T& creature = make<T>(std::forward<Args>(args)...);
        enterWorld(creature, pos);
        return creature;
    }
    // One think tick of the creature, as its task runs it.
    static void think(const Creature& creature) { gameWorld->checkCreature(creature.getID()); }

    const Position here{100, 100, 7};
    std::unique_ptr<EventThreadHold> hold;
    std::vector<Creature*> held;
};
