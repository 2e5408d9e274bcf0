// Field items: their stages, the decay step that moves a field on in place, the conditions in
// force, the hit of a creature inside and the refresh of a field where it lies.
#include "game/FieldItem.h"

#include "creatures/Creature.h"
#include "foundation/ServerConfig.h"

MagicEffectItem::MagicEffectItem(const FieldDecayTable& table) : decayTable(table)
{
    if (!decayTable.empty()) id = decayTable.begin()->first;
    collectConditions();
}

MagicEffectItem::MagicEffectItem(const MagicEffectItem& other)
    : Item(other), MagicEffectClass(other), decayTable(other.decayTable), conditionsInForce(other.conditionsInForce)
{
}

MagicEffectItem::~MagicEffectItem() = default;

int32_t MagicEffectItem::getDecayTime() const
{
    const auto stage = decayTable.find(id);
    return stage == decayTable.end() ? 0 : stage->second.decayTime;
}

Item* MagicEffectItem::decay()
{
    auto stage = decayTable.find(id);
    if (stage == decayTable.end() || ++stage == decayTable.end()) return nullptr;
    id = stage->first;
    collectConditions();
    return this;
}

int32_t MagicEffectItem::rollDamage(Creature* target, Creature* attacker) const
{
    if (target->access >= serverConfig.settings.accessprotect) return 0;
    // The first condition is the immediate hit; the others keep hurting afterwards.
    target->giveConditions(conditionsInForce, 1);
    const MagicEffectTargetCreatureCondition* first = getMagicEffect();
    return first ? first->rollDamage(target, attacker) : 0;
}

bool MagicEffectItem::takeStatesFrom(const MagicEffectItem& other)
{
    decayTable = other.decayTable;
    id = other.id;
    collectConditions();
    return true;
}

const MagicEffectTargetCreatureCondition* MagicEffectItem::getMagicEffect() const
{
    return conditionsInForce.empty() ? nullptr : &conditionsInForce.front().getEffect();
}

void MagicEffectItem::collectConditions()
{
    conditionsInForce.clear();
    for (auto stage = decayTable.find(id); stage != decayTable.end(); ++stage)
        conditionsInForce.insert(conditionsInForce.end(), stage->second.conditions.begin(),
                                 stage->second.conditions.end());
}
