// Magic effects: what one use of magic does (damage, kind, graphics) and, through the virtual
// operations of its class, which positions it covers, what each creature there takes, what the
// spectators see, whether a field is left and what a refused cast shows. The magic operation
// asks the effect and never looks at its class. Effects are values their makers fill in and the
// operations never change; timed conditions hold theirs by value.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Position.h"
#include "world/ThingRef.h"

class Creature;
class Game;
class MagicEffectItem;
class Player;
class TimedCondition;

// Magic effects and colours of the client that the game itself picks.
constexpr uint8_t NO_MAGIC_EFFECT = 255;    // hit and damage effects: nothing shown
constexpr uint8_t MAGIC_EFFECT_MANA_LOSS = 1;
constexpr uint8_t MAGIC_EFFECT_PUFF = 2;    // a miss, a refused spell or word
constexpr uint8_t MAGIC_EFFECT_TELEPORT = 10;
constexpr uint8_t NO_PROJECTILE = 0;
constexpr uint8_t TEXT_COLOR_MANA = 2;          // of the mana a hit took
constexpr uint8_t TEXT_COLOR_EXPERIENCE = 215;  // of the experience a kill gave

class MagicEffectClass {
public:
    MagicEffectClass() = default;
    MagicEffectClass(const MagicEffectClass&) = default;
    MagicEffectClass& operator=(const MagicEffectClass&) = default;
    virtual ~MagicEffectClass() = default;

    // One tick of a timed condition: no zone test for its caster, no line test of its positions.
    virtual bool isConditionTick() const { return false; }
    // Whether an exhausted player may not cast it and is exhausted by it; callers pass true.
    virtual bool exhaustsCaster(bool flag) const { return flag; }
    // The change to the target's hit points before protections: above 0 damage, below 0 healing.
    // Effects that carry conditions give them to the target here.
    virtual int32_t rollDamage(Creature* target, Creature* attacker) const;
    // What one spectator sees at one affected position; target null where nobody was hit.
    virtual void showTargetEffects(const Game& game, Player* spectator, Creature* attacker, Creature* target,
                                   const Position& pos, int32_t damage, bool inProtectionZone, bool blocking) const;
    virtual void showProjectile(Player* spectator, Creature* attacker, const Position& targetPos,
                                bool targetHasCreature) const;
    // Appends the positions the effect covers around the target position.
    virtual void getAffectedPositions(const Position& centre, std::vector<Position>& positions) const;
    // The field to leave on one affected tile, or null; it stays the effect's, a tile gets a copy.
    virtual const MagicEffectItem* getFieldItem(const Creature* attacker, bool inProtectionZone,
                                                bool blocking) const;
    // Whether the cast goes ahead at the target tile.
    virtual bool canCastAt(bool targetBlocking, bool targetHasCreature) const;
    virtual void showCastFailure(Player* spectator, Creature* attacker, bool targetBlocking,
                                 bool targetHasCreature) const;

    int32_t minDamage = 0;
    int32_t maxDamage = 0;                  // a roll lies between the two, both included
    bool offensive = false;                 // harms; otherwise it heals
    bool drawBlood = false;                 // hits may leave blood and count as hits
    int32_t manaCost = 0;                   // paid by a player caster
    uint32_t attackType = 0;                // DamageKind bits, 0 none
    uint8_t textColor = 0;                  // of the damage number
    uint8_t projectile = NO_PROJECTILE;     // distance shot from the caster to the target
    uint8_t hitEffect = NO_MAGIC_EFFECT;    // shown where a creature is hit, after the damage effect
    uint8_t damageEffect = NO_MAGIC_EFFECT;

protected:
    // Whether the target's immunities hold every bit of the attack type (never for type 0).
    bool isImmune(const Creature* target) const;
};

// A single target creature: cast only at a tile with a creature on it.
class MagicEffectTargetClass : public MagicEffectClass {
public:
    void showTargetEffects(const Game& game, Player* spectator, Creature* attacker, Creature* target,
                           const Position& pos, int32_t damage, bool inProtectionZone, bool blocking) const override;
    void showProjectile(Player* spectator, Creature* attacker, const Position& targetPos,
                        bool targetHasCreature) const override;
    bool canCastAt(bool targetBlocking, bool targetHasCreature) const override;
};

// A target that also receives timed conditions, and takes the whole roll (no halving).
class MagicEffectTargetExClass : public MagicEffectTargetClass {
public:
    explicit MagicEffectTargetExClass(const std::vector<TimedCondition>& conditions);
    ~MagicEffectTargetExClass() override;
    int32_t rollDamage(Creature* target, Creature* attacker) const override;

private:
    std::vector<TimedCondition> conditions;  // given in order; the first replaces its kind
};

// One firing of a timed condition, cast in the name of the creature that caused it.
class MagicEffectTargetCreatureCondition : public MagicEffectTargetClass {
public:
    MagicEffectTargetCreatureCondition() = default;
    explicit MagicEffectTargetCreatureCondition(uint32_t owner) : ownerId(owner) {}

    bool isConditionTick() const override { return true; }
    bool exhaustsCaster(bool /*flag*/) const override { return false; }
    // The whole roll, also on its own owner.
    int32_t rollDamage(Creature* target, Creature* attacker) const override;
    void showTargetEffects(const Game& game, Player* spectator, Creature* attacker, Creature* target,
                           const Position& pos, int32_t damage, bool inProtectionZone, bool blocking) const override;

    uint32_t getOwnerId() const { return ownerId; }  // 0: nobody

private:
    uint32_t ownerId = 0;
};

// A target tile that receives a field; the harm comes from the field.
class MagicEffectTargetGroundClass : public MagicEffectTargetClass {
public:
    // Takes a reference on the field (made for the effect, with none of its own yet), released
    // with the effect: the template goes when nothing else holds it.
    explicit MagicEffectTargetGroundClass(MagicEffectItem* field);
    ~MagicEffectTargetGroundClass() override;
    MagicEffectTargetGroundClass(const MagicEffectTargetGroundClass&) = delete;
    MagicEffectTargetGroundClass& operator=(const MagicEffectTargetGroundClass&) = delete;

    bool exhaustsCaster(bool /*flag*/) const override { return true; }
    int32_t rollDamage(Creature* target, Creature* attacker) const override;
    void showTargetEffects(const Game& game, Player* spectator, Creature* attacker, Creature* target,
                           const Position& pos, int32_t damage, bool inProtectionZone, bool blocking) const override;
    void showProjectile(Player* spectator, Creature* attacker, const Position& targetPos,
                        bool targetHasCreature) const override;
    const MagicEffectItem* getFieldItem(const Creature* attacker, bool inProtectionZone,
                                        bool blocking) const override;
    bool canCastAt(bool targetBlocking, bool targetHasCreature) const override;
    void showCastFailure(Player* spectator, Creature* attacker, bool targetBlocking,
                         bool targetHasCreature) const override;

private:
    ThingRef<MagicEffectItem> field;  // the template; what a tile gets is a copy
};

// An area given by a matrix: every cell whose value is the direction code is covered.
class MagicEffectAreaClass : public MagicEffectClass {
public:
    bool exhaustsCaster(bool /*flag*/) const override { return true; }
    void showTargetEffects(const Game& game, Player* spectator, Creature* attacker, Creature* target,
                           const Position& pos, int32_t damage, bool inProtectionZone, bool blocking) const override;
    // At least 3 by 3, centred on the middle cell (the left one of two for an even width).
    void getAffectedPositions(const Position& centre, std::vector<Position>& positions) const override;

    uint8_t directionCode = 0;                     // the cells of this value are covered
    uint8_t areaEffect = NO_MAGIC_EFFECT;          // shown where nobody is hit
    std::vector<std::vector<uint8_t>> areaMatrix;  // rows north to south, each read to the first row's width
};

// An area whose creatures also receive timed conditions: all but the first of its sequence.
class MagicEffectAreaExClass : public MagicEffectAreaClass {
public:
    explicit MagicEffectAreaExClass(const std::vector<TimedCondition>& conditions);
    ~MagicEffectAreaExClass() override;
    int32_t rollDamage(Creature* target, Creature* attacker) const override;

private:
    std::vector<TimedCondition> conditions;
};

// An area whose tiles receive fields; each creature there takes what the field gives.
class MagicEffectAreaGroundClass : public MagicEffectAreaClass {
public:
    // Owns the field as MagicEffectTargetGroundClass does.
    explicit MagicEffectAreaGroundClass(MagicEffectItem* field);
    ~MagicEffectAreaGroundClass() override;
    MagicEffectAreaGroundClass(const MagicEffectAreaGroundClass&) = delete;
    MagicEffectAreaGroundClass& operator=(const MagicEffectAreaGroundClass&) = delete;

    int32_t rollDamage(Creature* target, Creature* attacker) const override;
    const MagicEffectItem* getFieldItem(const Creature* attacker, bool inProtectionZone,
                                        bool blocking) const override;

private:
    ThingRef<MagicEffectItem> field;
};

// An area that never exhausts its caster.
class MagicEffectAreaNoExhaustionClass : public MagicEffectAreaClass {
public:
    bool exhaustsCaster(bool /*flag*/) const override { return false; }
};
