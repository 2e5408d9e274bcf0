// What a monster does to the world besides walking: its attack tick every 500 ms with the volley
// of physical attacks and spells in it, the summoning of further monsters while it fights, the
// sentences it yells, the end of a summon whose master has gone, and the loot of its corpse. All
// of it is driven by the timers and lists of its type, which every monster of the type shares.
#include <algorithm>

#include "creatures/Monster.h"
#include "creatures/MonsterTypes.h"
#include "game/Game.h"
#include "game/MagicEffect.h"
#include "world/Item.h"

namespace {

constexpr uint8_t SUMMON_END_TEXT_COLOR = 3;

}  // namespace

void Monster::onAttack()
{
    if (attackedCreature == 0 || (isSummon() && masterLost)) return;
    game.scheduleNextAttack(this, MONSTER_TICK_MS);
    exhaustedTicks = std::max(0, exhaustedTicks - MONSTER_TICK_MS);
    Creature* target = findTarget();
    if (!target || !target->isAttackable()) {
        setAttackedCreature(nullptr);
    } else if (isInRange(target)) {
        doAttacks(target);
    }
}

bool Monster::doAttacks(Creature* target)
{
    const bool close = getDistanceTo(targetPos) <= 1;
    bool hasMelee = false;
    for (const PhysicalAttack& physical : type.physicalAttacks) hasMelee |= physical.attack.kind == FIGHT_MELEE;
    const bool meleeOnly = close && hasMelee;
    // Every timer advances in every volley; a distance attack that fires beside the target is lost.
    for (const PhysicalAttack& physical : type.physicalAttacks) {
        if (!physical.timer.onTick(MONSTER_TICK_MS)) continue;
        if (meleeOnly && physical.attack.kind != FIGHT_MELEE) continue;
        currentAttack = physical.attack;
        game.creatureMakeDamage(this, target, getFightType());
    }
    return false;
}

void Monster::summonMonsters()
{
    // A negative maxSummons allows none.
    if (type.maxSummons <= 0 || summons.size() >= size_t(type.maxSummons)) return;
    // Every entry is tried once, so one re-evaluation may bring the count above the limit.
    for (const MonsterSummon& entry : type.summonEntries) {
        if (lootRoll() >= entry.chance) continue;
        Monster* summon = createMonster(entry.name, game);
        if (!summon) continue;
        Position at = pos;
        if (!game.placeCreature(at, summon)) {
            delete summon;
            continue;
        }
        addSummon(summon);
    }
}

void Monster::sayVoices()
{
    bool said = false;
    for (const MonsterVoice& voice : type.voices) {
        // The timers after the one that spoke still advance.
        if (voice.timer.onTick(lastThinkInterval) && !said) {
            game.creatureMonsterYell(this, voice.sentence);
            said = true;
        }
    }
}

void Monster::endSummon()
{
    if (uint8_t(bloodSplash) != NO_BLOOD_SPLASH) {
        Item* splash = Item::create(ITEM_POOL, uint8_t(bloodSplash));
        if (game.placeThing(nullptr, pos, splash)) {
            game.queueDecay(splash);
        } else {
            splash->release();
        }
    }
    health = 0;
    // A magic hit of no damage, in which it dies like any creature: corpse, no loot, removal.
    game.monsterAreaMagic(this, SUMMON_END_TEXT_COLOR, NO_MAGIC_EFFECT, NO_MAGIC_EFFECT, DAMAGE_PHYSICAL, true, 0);
}

void Monster::dropLoot(Container* corpse)
{
    if (isSummon() || wasSummoned) return;
    type.createLoot(corpse);
}
