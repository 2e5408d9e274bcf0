// A non-player character: a creature made from its file npc/<name>.xml that talks, trades and
// walks through a Lua script of its own. The NPC owns its NpcScript and hands it what it
// perceives (creatures placed and removed near it, players' speech, its think tick); the
// script steers it back through doSay, doMove, doMoveTo and doAttack. It keeps the game it was
// made for, and stays out of fights: nobody attacks or pushes it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"

class Game;
class NpcScript;

class Npc : public Creature {
public:
    // Reads the NPC's file and runs its script; never fails: isLoaded tells the outcome. A name
    // that may not become part of a path reads as a name without a file.
    Npc(const std::string& npcName, Game& game);
    ~Npc() override;

    // datadir + "npc/" + the name lower-cased + ".xml"; nothing for a name that is no safe path
    // part (it could reach outside the NPC folder).
    static std::optional<std::string> filePath(const std::string& npcName);

    std::string getName() const override { return name; }
    uint32_t idRange() const override { return NPC_ID_RANGE; }
    void onRemovedFromWorld() override;
    void onAddedToWorld() override;
    int32_t getFightType() const override { return fightType; }
    std::string getDescription(bool self) const override;  // the name and "."
    bool isAttackable() const override { return false; }
    bool isPushable() const override { return false; }
    // Runs the script's onThink, then thinks as every creature does.
    int32_t onThink(int32_t& interval) override;

    // What the script is told: creatures placed or removed in view (a creature walking by is
    // not told), and what players say. The NPC's own appearance and words never reach it.
    void onCreatureAppear(Creature* creature) override;
    void onCreatureDisappear(Creature* creature, uint8_t stackPos, bool teleport) override;
    void onThingDisappear(Thing* thing, uint8_t stackPos) override;
    void onThingTransform(Thing* /*thing*/, uint8_t /*stackPos*/) override {}
    void onThingAppear(Thing* thing) override;
    void onCreatureSay(Creature* creature, int32_t speechClass, const std::string& text) override;

    // The file parsed and the script loaded.
    bool isLoaded() const { return loaded; }
    Game& getGame() const { return game; }
    int32_t getOwnMana() const { return ownMana; }
    int32_t getOwnManaMax() const { return ownManaMax; }
    int32_t getAttackDamage() const { return attackDamage; }
    const std::string& getScriptFile() const { return scriptFile; }
    NpcScript* getScript() const { return script.get(); }

    // The steering of the script. Speech is ordinary speech, never spell words.
    void doSay(const std::string& text);
    // One step: 0 south, 1 east, 2 north, 3 west (0 and 2 are the reverse of the directions);
    // another code does nothing. The step keeps every rule of walking.
    void doMove(int32_t code);
    // One step along a four-way path to the target, searched again whenever the stored one does
    // not start where the NPC stands or end at the target; nothing when none is found.
    void doMoveTo(const Position& target);
    // Only records the target: an NPC starts no attack.
    void doAttack(uint32_t creatureId) { attackedCreature = creatureId; }

private:
    void readDefinition(const std::string& path);

    int32_t ownMana = 100;       // the file's mana, apart from the creature's
    int32_t ownManaMax = 100;
    int32_t attackDamage = 0;    // nothing reads it: an NPC never attacks
    int32_t fightType = FIGHT_MELEE;
    Game& game;
    std::string name;
    std::string scriptFile;      // as the file names it, no data directory put in front
    std::unique_ptr<NpcScript> script;
    std::list<Position> walkPath;  // of doMoveTo; after a step it no longer starts where the NPC stands
    bool loaded = false;
};

// Every NPC in the world, by creature id.
extern CreatureRegistry<Npc> npcRegistry;
