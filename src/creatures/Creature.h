// The common base of players, monsters and NPCs: the creature id (a type tag on the creature's
// number), the state all three share, the damage record, master and summons, and the virtual
// interface through which the game asks a creature for its combat values and tells it what
// happens around it. Creatures count their references as every thing does (Thing). The combat
// state (timed conditions, step timing, speed, the experience table) is operated here too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "creatures/AutoID.h"
#include "creatures/TimedCondition.h"
#include "foundation/Position.h"
#include "world/Thing.h"
#include "world/ThingRef.h"

class Container;
class Item;
class Player;

// Type tags of the creature ids; the numbers below 0x1000000 never reach them.
enum : uint32_t {
    PLAYER_ID_RANGE = 0x10000000,
    NPC_ID_RANGE = 0x30000000,
    MONSTER_ID_RANGE = 0x40000000,
};

// Damage kinds, one bit each: immunities, magic effects, conditions and protections share them.
enum DamageKind : uint32_t {
    DAMAGE_ENERGY = 1,
    DAMAGE_BURST = 2,
    DAMAGE_FIRE = 8,
    DAMAGE_PHYSICAL = 16,  // melee and distance hits
    DAMAGE_POISON = 32,
    DAMAGE_PARALYZE = 64,
    DAMAGE_DRUNK = 128,
    DAMAGE_LIFE_DRAIN = 256,
    DAMAGE_MANA_DRAIN = 512,
    DAMAGE_INVISIBLE = 1024,
};
// What a privileged creature is immune to.
constexpr uint32_t PRIVILEGED_IMMUNITIES = DAMAGE_ENERGY | DAMAGE_BURST | DAMAGE_FIRE | DAMAGE_PHYSICAL |
                                           DAMAGE_POISON | DAMAGE_PARALYZE | DAMAGE_DRUNK;

// The skull the client shows beside a creature.
enum Skull : int32_t {
    SKULL_NONE = 0,
    SKULL_PARTY = 2,  // a fellow party member without a skull of its own
    SKULL_WHITE = 3,
    SKULL_RED = 4,
};

enum FightType : int32_t {
    FIGHT_MELEE = 0,
    FIGHT_DISTANCE = 1,
    FIGHT_MAGIC = 2,  // wand or rod
};

struct DamageEntry {
    int64_t time;    // currentTimeMillis when recorded
    int32_t damage;  // hit points, above 0
};

// One entry of a player's death list.
struct DeathRecord {
    std::string killerName;  // as the killer's getName gave it
    int32_t level = 0;       // the player's level at death
    int32_t time = 0;        // seconds since the epoch
};

// One hit on a creature as a spectator is shown it: the number over the target with its effect,
// the mana the hit took and the target's health bar. Healing is a damage below 0, shown by its
// amount.
struct Hit {
    Creature* attacker = nullptr;  // null: a field, an ownerless condition, a monster's area magic
    Creature* target = nullptr;
    int32_t damage = 0;            // hit points taken; below 0 healed
    int32_t manaDamage = 0;        // mana taken
    uint8_t textColor = 0;         // of the number
    uint8_t damageEffect = 0xFF;   // magic effect shown with the number, 0xFF none
};

// A timer of a creature (in fight, exhausted, mana shield, speed change) is in force while it is
// at least this; the think tick counts it down only while it is.
constexpr int32_t TIMER_IN_FORCE_MS = 1000;
constexpr int32_t DEFAULT_STEP_MS = 500;  // a step where the ground tells no speed
constexpr int32_t PRIVILEGED_SPEED = 1000;

class Creature : public AutoID, public Thing {
public:
    Creature();
    // Lets go of the summons: each loses its target and master and the reference taken for it.
    ~Creature() override;
    Creature(const Creature&) = delete;
    Creature& operator=(const Creature&) = delete;

    Creature* getCreature() override { return this; }
    const Creature* getCreature() const override { return this; }

    // The id becomes the type tag with the creature's number; the same value on every call.
    void setID() { id = idRange() | getAutoID(); }
    uint32_t getID() const { return id; }
    uint16_t getSpeed() const { return uint16_t(speed); }
    Direction getDirection() const { return Direction(direction); }
    void setDirection(Direction dir) { direction = dir; }  // no client is told
    void setInvisible(int32_t ms) { invisibleTicks = ms; }
    bool isInvisible() const { return invisibleTicks > 0; }
    size_t getSummonCount() const { return summons.size(); }
    bool isPlayerSummon() const;
    // ((50 * level / 3 - 100) * level + 283) * level - 200, in 64 bits; a level whose requirement
    // lies beyond the 64-bit range gets the nearest end of it.
    static int64_t getExpForLevel(int32_t level);

    // The timed conditions, for the game's think tick, which runs and removes them.
    ConditionTable& getConditions() { return conditions; }
    const ConditionTable& getConditions() const { return conditions; }
    // An effect without attack type adds nothing; replace first empties the kind.
    void addCondition(const TimedCondition& condition, bool replace);
    // Each condition of the sequence from the index on whose kind the creature is not fully
    // immune to: the first one given empties its kind, the later ones join theirs.
    void giveConditions(const std::vector<TimedCondition>& sequence, size_t first);
    void removeCondition(int32_t key);

    // Milliseconds one step takes on the ground the creature stands on.
    int32_t getStepDuration() const;
    // Milliseconds until the next step is allowed, 0 or less for now (0 before the first step).
    int64_t getSleepTicks() const;
    // True on the call that ends the invisibility.
    bool countDownInvisibility(int32_t elapsedMs);
    // Level and speed items make the speed, up to 900; privileged creatures walk at 1000.
    int32_t calcBaseSpeed() const;
    void updateBaseSpeed() { speed = calcBaseSpeed(); }

    virtual std::string getName() const = 0;
    virtual uint32_t idRange() const = 0;  // the type tag
    // The game's calls when it takes the creature out of the world and when it has placed it.
    virtual void onRemovedFromWorld() = 0;
    virtual void onAddedToWorld() = 0;
    virtual int32_t getFightType() const { return FIGHT_MELEE; }
    virtual uint8_t getDistanceEffect() const { return 0; }
    virtual void removeDistItem() {}  // uses up ammunition after a distance attack
    virtual uint32_t getImmunities() const;
    // Hit points stop at 0; in an arena (list given) a fatal hit restores them instead and lists
    // the creature, so that the caller sends it to the arena exit.
    virtual void drainHealth(int32_t damage, std::vector<Creature*>* arenaLosers);
    virtual void drainMana(int32_t amount);  // stops at 0
    virtual void onDie() {}
    virtual std::string getDescription(bool self) const;
    // The summons get the same target first.
    virtual void setAttackedCreature(Creature* creature);
    virtual void setMaster(Creature* creature) { master = creature; }
    virtual Creature* getMaster() const { return master; }
    // Takes one reference on the summon; removing gives it back.
    virtual void addSummon(Creature* summon);
    virtual void removeSummon(Creature* summon);
    virtual int32_t getWeaponDamage() const;  // 1 to 10
    virtual int32_t getArmor() const { return 0; }
    virtual int32_t getDefense() const { return 0; }
    virtual bool isAttackable() const { return true; }
    virtual bool isPushable() const { return true; }
    virtual void dropLoot(Container* /*corpse*/) {}
    virtual int32_t getLookCorpse() const { return lookCorpse; }
    // The solid test with creatures counting.
    bool canMoveTo(const Tile* tile) const override;
    virtual void sendCancel(const std::string& /*text*/) {}
    // Damage of 0 or less is not recorded; a null attacker counts under id 0.
    virtual void addDamagePoints(Creature* attacker, int32_t damage);
    // The attacker's share of the experience this creature gives up, times the experience
    // multiplier (the one for killing players when this creature is a player).
    virtual int64_t getGainedExperience(Creature* attacker);
    virtual std::vector<uint32_t> getAttackerIds() const;  // ascending
    virtual int64_t getLostExperience() { return 0; }
    // Sums in 64 bits: many hits, each up to the 32-bit range, never wrap.
    virtual int64_t getDamageByCreature(Creature* attacker);
    virtual int64_t getTotalDamage();
    virtual int64_t getDamageById(uint32_t attackerId);
    // Writes the ms until the next think tick (0 or less stops the ticks) and returns the ms by
    // which the timed conditions advance.
    virtual int32_t onThink(int32_t& interval);

    // What the creature sees; nothing in the base unless it is abstract.
    virtual void onThingMove(Creature* /*actor*/, Thing* /*thing*/, const Position& /*oldPos*/,
                             uint8_t /*oldStackPos*/, uint8_t /*oldCount*/, uint8_t /*count*/) {}
    virtual void onCreatureAppear(Creature* /*creature*/) {}
    virtual void onCreatureDisappear(Creature* /*creature*/, uint8_t /*stackPos*/, bool /*teleport*/) {}
    virtual void onThingDisappear(Thing* thing, uint8_t stackPos) = 0;
    virtual void onThingTransform(Thing* thing, uint8_t stackPos) = 0;
    virtual void onThingAppear(Thing* thing) = 0;
    virtual void onCreatureTurn(Creature* /*creature*/, uint8_t /*stackPos*/) {}
    virtual void onCreatureSay(Creature* /*creature*/, int32_t /*speechClass*/, const std::string& /*text*/) {}
    virtual void onCreatureChangeOutfit(Creature* /*creature*/) {}
    // A hit on a creature in view; the spectator's game has applied it already.
    virtual void onHit(const Hit& /*hit*/) {}
    virtual void onTileUpdated(const Position& /*pos*/) {}
    virtual void onTeleport(Creature* /*creature*/, const Position& /*oldPos*/, uint8_t /*oldStackPos*/) {}
    // Moves of items between containers, inventory slots and the ground, each with the acting
    // player, where the item came from, its count before, where it went, the item it joined
    // there with that one's count before, and the count moved.
    virtual void onThingMove(Player* /*player*/, Container* /*fromContainer*/, uint8_t /*fromIndex*/,
                             Item* /*item*/, uint8_t /*oldCount*/, Container* /*toContainer*/, uint8_t /*toIndex*/,
                             Item* /*toItem*/, uint8_t /*oldToCount*/, uint8_t /*count*/) {}
    virtual void onThingMove(Player* /*player*/, uint8_t /*fromSlot*/, Item* /*item*/, uint8_t /*oldCount*/,
                             Container* /*toContainer*/, uint8_t /*toIndex*/, Item* /*toItem*/,
                             uint8_t /*oldToCount*/, uint8_t /*count*/) {}
    virtual void onThingMove(Player* /*player*/, uint8_t /*fromSlot*/, Item* /*item*/, uint8_t /*oldCount*/,
                             uint8_t /*toSlot*/, Item* /*toItem*/, uint8_t /*oldToCount*/, uint8_t /*count*/) {}
    virtual void onThingMove(Player* /*player*/, Container* /*fromContainer*/, uint8_t /*fromIndex*/,
                             Item* /*item*/, uint8_t /*oldCount*/, uint8_t /*toSlot*/, Item* /*toItem*/,
                             uint8_t /*oldToCount*/, uint8_t /*count*/) {}
    virtual void onThingMove(Player* /*player*/, Container* /*fromContainer*/, uint8_t /*fromIndex*/,
                             Item* /*item*/, uint8_t /*oldCount*/, const Position& /*toPos*/, Item* /*toItem*/,
                             uint8_t /*oldToCount*/, uint8_t /*count*/) {}
    virtual void onThingMove(Player* /*player*/, uint8_t /*fromSlot*/, Item* /*item*/, uint8_t /*oldCount*/,
                             const Position& /*toPos*/, Item* /*toItem*/, uint8_t /*oldToCount*/,
                             uint8_t /*count*/) {}
    virtual void onThingMove(Player* /*player*/, const Position& /*fromPos*/, uint8_t /*fromStackPos*/,
                             Item* /*item*/, uint8_t /*oldCount*/, Container* /*toContainer*/, uint8_t /*toIndex*/,
                             Item* /*toItem*/, uint8_t /*oldToCount*/, uint8_t /*count*/) {}
    virtual void onThingMove(Player* /*player*/, const Position& /*fromPos*/, uint8_t /*fromStackPos*/,
                             Item* /*item*/, uint8_t /*oldCount*/, uint8_t /*toSlot*/, Item* /*toItem*/,
                             uint8_t /*oldToCount*/, uint8_t /*count*/) {}

    uint32_t attackedCreature = 0;  // id of the target, 0 for none
    int32_t lookHead = 0, lookBody = 0, lookLegs = 0, lookFeet = 0;  // outfit colours
    int32_t lookType = 128;
    int32_t lookCorpse = 3128;      // item type of the corpse
    int32_t lookMaster = 0;         // own look type, to which an outfit change returns
    int32_t mana = 0, manaMax = 0, manaSpent = 0;
    bool pzLocked = false;          // may not enter a protection zone
    int32_t inFightTicks = 0;       // ms, counts down
    int32_t exhaustedTicks = 0;     // ms, counts down
    int32_t manaShieldTicks = 0;    // ms, the shield is up while 1000 or more
    int32_t speedChangeTicks = 0;   // ms, no other speed change while 1000 or more
    uint32_t immunities = 0;        // DamageKind bits
    Position masterPos;             // home: a player's temple, a monster's spawn point
    int32_t health = 1000, healthMax = 1000;
    int64_t lastStepTime = 0;       // ms of the last step, 0 before the first
    int32_t bloodColor = 180;       // text colour of the damage numbers
    uint8_t bloodEffect = 0;        // magic effect shown when hit
    int8_t bloodSplash = 2;         // fluid of the splash left when hurt, -1 none
    int32_t access = 0;             // privilege level
    int32_t magLevel = 0;
    int32_t level = 0;
    int32_t speed = 220;
    bool wasSummoned = false;       // set for good once the creature is made a summon
    int32_t summonDeathTicks = 0;   // ms, a summon whose master has gone
    int32_t direction = NORTH;
    int32_t skull = 0;
    uint8_t speedBoots = 0;         // 1 while worn
    uint8_t speedRing = 0;          // 1 while worn
    int32_t invisibleTicks = 0;     // ms, counts down
    uint32_t thinkEventId = 0;      // scheduler events, 0 when none
    uint32_t attackEventId = 0;

protected:
    Creature* master = nullptr;        // not owned
    std::vector<ThingRef<Creature>> summons;
    ConditionTable conditions;         // destroyed after the damage map, before the summons list
    std::map<uint32_t, std::vector<DamageEntry>> damageMap;  // by attacker id, 0 for none
    uint32_t id = 0;                   // type tag | number, 0 until setID
};
