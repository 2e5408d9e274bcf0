// Concrete creatures for tests: a plain creature whose references the test watches (the test
// holds one of its own, so the creature never deletes itself), and players, monsters and NPCs that
// fill in what those classes leave to the client connection and the monster type.
#pragma once

#include <string>

#include "creatures/Creature.h"
#include "creatures/Monster.h"
#include "creatures/Npc.h"
#include "creatures/Player.h"
#include "game/Game.h"

constexpr uint32_t TEST_CREATURE_ID_RANGE = 0x20000000;  // a tag no real kind uses

class TestCreature : public Creature {
public:
    explicit TestCreature(std::string creatureName = "test creature") : name(std::move(creatureName)) { addRef(); }

    std::string getName() const override { return name; }
    uint32_t idRange() const override { return TEST_CREATURE_ID_RANGE; }
    void onRemovedFromWorld() override {}
    void onAddedToWorld() override {}
    void onThingDisappear(Thing*, uint8_t) override {}
    void onThingTransform(Thing*, uint8_t) override {}
    void onThingAppear(Thing*) override {}

    // The references others hold, the test's own left out.
    int32_t references() const { return getRefCount() - 1; }

    std::string name;
};

// Sets the flag when destroyed, so a test can tell that the last reference deleted it.
template <typename Base>
class Observed : public Base {
public:
    template <typename... Args>
    explicit Observed(bool* destroyedFlag, Args&&... args) : Base(std::forward<Args>(args)...), destroyed(destroyedFlag)
    {
    }
    ~Observed() override
    {
        if (destroyed) *destroyed = true;
    }

    void onThingDisappear(Thing*, uint8_t) override {}
    void onThingTransform(Thing*, uint8_t) override {}
    void onThingAppear(Thing*) override {}

private:
    bool* destroyed;
};

using TestPlayer = Observed<Player>;

// An NPC of the game given, by default the game of the process, made from the file its name
// names; without such a file it stands there without a script.
class TestNpc : public Observed<Npc> {
public:
    TestNpc(bool* destroyedFlag, const std::string& npcName, Game& game = createGameWorld())
        : Observed<Npc>(destroyedFlag, npcName, game)
    {
    }
};

class TestMonster : public Observed<Monster> {
public:
    explicit TestMonster(bool* destroyedFlag = nullptr) : Observed<Monster>(destroyedFlag) {}
    std::string getName() const override { return "rat"; }
};
