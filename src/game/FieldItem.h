// Field items: fire, poison and energy fields that lie on a tile and hurt whoever enters. A field
// is an item (it lies, decays and is counted like one) and a magic effect (the magic code asks it
// for damage). It burns down through the stages of its decay table, each with the conditions a
// creature inside receives; it carries those of its current stage and of every later one.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "creatures/TimedCondition.h"
#include "game/MagicEffect.h"
#include "world/Item.h"

// One stage of a field.
struct FieldItemState {
    int32_t decayTime = 0;                   // ms in this stage
    std::vector<TimedCondition> conditions;  // given to a creature inside, in order
};

// The stages by item id; ascending ids are the order a field burns down in.
using FieldDecayTable = std::map<uint16_t, FieldItemState>;

class MagicEffectItem : public Item, public MagicEffectClass {
public:
    // A template: its id the table's smallest, or 0 for an empty table; no reference taken.
    explicit MagicEffectItem(const FieldDecayTable& table);
    // A new field with the other's item state, stages and conditions in force; no reference.
    MagicEffectItem(const MagicEffectItem& other);
    MagicEffectItem& operator=(const MagicEffectItem&) = delete;
    ~MagicEffectItem() override;

    MagicEffectItem* getMagicEffectItem() override { return this; }
    const MagicEffectItem* getMagicEffectItem() const override { return this; }

    // The time of the current stage; 0 for an id the table does not hold.
    int32_t getDecayTime() const override;
    // Moves on to the next stage in place and answers itself; null after the last stage.
    Item* decay() override;

    bool exhaustsCaster(bool /*flag*/) const override { return false; }
    // Gives the target the conditions in force but the first (the first given replaces its
    // kind) and answers the first one's roll: its immediate hit. Privileged targets take none.
    int32_t rollDamage(Creature* target, Creature* attacker) const override;

    // Takes the other's stages and item id in place (a field refreshed where it lies).
    bool takeStatesFrom(const MagicEffectItem& other);
    // The effect of the first condition in force, or null: what entering the field casts.
    const MagicEffectTargetCreatureCondition* getMagicEffect() const;
    const std::vector<TimedCondition>& getConditions() const { return conditionsInForce; }
    const FieldDecayTable& getDecayTable() const { return decayTable; }

private:
    // The conditions of the current stage and of every later one, in table order.
    void collectConditions();

    FieldDecayTable decayTable;
    std::vector<TimedCondition> conditionsInForce;
};
