// Magic effects: what one use of magic does and how the clients see it. Timed conditions hold
// their effect by value, so the effects are plain copyable records; what the game does with an
// effect when it is cast belongs to the magic operation.
#pragma once

#include <cstdint>

constexpr uint8_t NO_MAGIC_EFFECT = 255;  // hit and damage effects: nothing shown
constexpr uint8_t MAGIC_EFFECT_PUFF = 2;   // a refused spell or word
constexpr uint8_t MAGIC_EFFECT_TELEPORT = 10;

class MagicEffectClass {
public:
    MagicEffectClass() = default;
    MagicEffectClass(const MagicEffectClass&) = default;
    MagicEffectClass& operator=(const MagicEffectClass&) = default;
    virtual ~MagicEffectClass() = default;

    int32_t minDamage = 0;
    int32_t maxDamage = 0;                  // a roll lies between the two, both included
    bool offensive = false;                 // harms; otherwise it heals
    bool drawBlood = false;
    int32_t manaCost = 0;                   // paid by a player caster
    uint32_t attackType = 0;                // DamageKind bits, 0 none
    uint8_t textColor = 0;                  // of the damage number
    uint8_t projectile = 0;                 // distance shot, 0 none
    uint8_t hitEffect = NO_MAGIC_EFFECT;    // shown where a creature is hit, after the damage effect
    uint8_t damageEffect = NO_MAGIC_EFFECT;
};

// A single target creature.
class MagicEffectTargetClass : public MagicEffectClass {};

// One firing of a timed condition, cast in the name of the creature that caused it.
class MagicEffectTargetCreatureCondition : public MagicEffectTargetClass {
public:
    MagicEffectTargetCreatureCondition() = default;
    explicit MagicEffectTargetCreatureCondition(uint32_t owner) : ownerId(owner) {}

    uint32_t getOwnerId() const { return ownerId; }  // 0: nobody

private:
    uint32_t ownerId = 0;
};
