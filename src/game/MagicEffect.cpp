// The magic effect classes: each one's roll, covered positions, field and what it shows, as the
// magic operation asks them (GameMagic.cpp). A privileged or fully immune target takes nothing.
#include "game/MagicEffect.h"

#include "creatures/Monster.h"
#include "creatures/Player.h"
#include "creatures/TimedCondition.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "game/FieldItem.h"
#include "game/Game.h"

namespace {

constexpr size_t SMALLEST_AREA = 3;  // rows and columns of the smallest area matrix

// False for null, so magic without a caster never counts as privileged.
bool isPrivileged(const Creature* creature)
{
    return creature && creature->access >= serverConfig.settings.accessprotect;
}

bool sees(const Player* spectator, const Position& pos)
{
    return spectator->canSee(pos.x, pos.y, pos.z);
}

// A roll, negated for an effect that heals.
int32_t signedRoll(const MagicEffectClass& effect)
{
    // Negative results mean healing throughout these classes: a roll of 15 stays 15 when offensive
    // and becomes -15 otherwise. The halving for players and the monster rule of
    // MagicEffectClass::rollDamage are not applied here.
    const int32_t roll = randomRange(effect.minDamage, effect.maxDamage);
    return effect.offensive ? roll : -roll;
}

// The ground classes' field: none on a blocking tile, nor in a protection zone unless a
// privileged attacker casts it.
const MagicEffectItem* fieldFor(const MagicEffectItem* field, const Creature* attacker, bool inProtectionZone,
                                bool blocking)
{
    // Blocking is decided first, so even a privileged attacker gets no field on a blocking tile.
    if (blocking || (inProtectionZone && !isPrivileged(attacker))) return nullptr;
    return field;
}

}  // namespace

// Every bit of attackType must be among the immunities: type 6 against immunities 2 is not immune,
// against 7 it is. Type 0 would pass the mask test for anyone, hence the separate check. The
// target must not be null.
bool MagicEffectClass::isImmune(const Creature* target) const
{
    return attackType != 0 && (target->getImmunities() & attackType) == attackType;
}

// Positive is damage, negative is healing, zero is no change. The target must not be null; the
// attacker may be.
int32_t MagicEffectClass::rollDamage(Creature* target, Creature* attacker) const
{
    // A privileged target is passed over by healing too, while the caster is spared only by
    // offensive effects.
    if (isImmune(target) || (offensive && target == attacker) || isPrivileged(target)) return 0;
    const int32_t roll = randomRange(minDamage, maxDamage);
    if (!offensive) {
        // A wild monster is never healed.
        const bool healable = target == attacker || !dynamic_cast<Monster*>(target) || target->isPlayerSummon();
        return healable ? -roll : 0;
    }
    // A cast of a null attacker gives null, so magic without a caster goes on to the halving
    // below. That halving rounds down for either sign: 15 becomes 7 and -15 becomes -8.
    if (isPrivileged(attacker) || dynamic_cast<Monster*>(attacker)) return roll;
    // Players, NPCs and magic without a caster do half to players.
    if (dynamic_cast<Player*>(target)) return roll >= 0 ? roll / 2 : -((1 - roll) / 2);
    return roll;
}

// Called for one spectator at a time. The damage effect and the hit effect are decided separately,
// so a hit whose damage effect is withheld can still show its hitEffect.
void MagicEffectClass::showTargetEffects(const Game& game, Player* spectator, Creature* attacker, Creature* target,
                                         const Position& pos, int32_t /*damage*/, bool /*inProtectionZone*/,
                                         bool blocking) const
{
    if (blocking || !target || !sees(spectator, pos)) return;
    if (damageEffect != NO_MAGIC_EFFECT) {
        // Between two plain players of a world without player combat the hit shows no damage.
        const bool unharmedPlayers = offensive && game.getWorldType() == WORLD_TYPE_NO_PVP &&
                                     dynamic_cast<Player*>(attacker) && dynamic_cast<Player*>(target) &&
                                     !isPrivileged(attacker) && !isPrivileged(target) && target->access == 0;
        if (!unharmedPlayers) {
            // Not the same as isImmune: an offensive effect of attackType 0 passes this mask test,
            // so it shows the target's own bloodEffect instead of damageEffect.
            const bool ownBlood = offensive && (target->getImmunities() & attackType) == attackType;
            spectator->sendMagicEffect(pos, ownBlood ? target->bloodEffect : damageEffect);
        }
    }
    if (hitEffect != NO_MAGIC_EFFECT) spectator->sendMagicEffect(pos, hitEffect);
}

// The flight needs an attacker to start from. Seeing either end is enough, so a spectator also
// gets shots that enter or leave the view.
void MagicEffectClass::showProjectile(Player* spectator, Creature* attacker, const Position& targetPos,
                                      bool /*targetHasCreature*/) const
{
    if (projectile == NO_PROJECTILE || !attacker) return;
    if (sees(spectator, attacker->pos) || sees(spectator, targetPos))
        spectator->sendDistanceShoot(attacker->pos, targetPos, projectile);
}

// Appends without clearing, as the area override does; the caller supplies the vector in the state
// it wants.
void MagicEffectClass::getAffectedPositions(const Position& centre, std::vector<Position>& positions) const
{
    positions.push_back(centre);
}

// Null means that the effect leaves no field; the ground classes override this.
const MagicEffectItem* MagicEffectClass::getFieldItem(const Creature* /*attacker*/, bool /*inProtectionZone*/,
                                                      bool /*blocking*/) const
{
    return nullptr;
}

bool MagicEffectClass::canCastAt(bool targetBlocking, bool /*targetHasCreature*/) const
{
    return !targetBlocking;
}

// The base class refuses a cast only for a blocking target, and says nothing when a creature
// stands there. The text goes to the caster alone, the puff to the spectator passed in.
void MagicEffectClass::showCastFailure(Player* spectator, Creature* attacker, bool /*targetBlocking*/,
                                       bool targetHasCreature) const
{
    if (targetHasCreature || !attacker) return;
    if (spectator == attacker) spectator->sendTextMessage(TEXTMSG_STATUS, "You can only use this rune on creatures.");
    spectator->sendMagicEffect(attacker->pos, MAGIC_EFFECT_PUFF);
}

// Without a target the puff appears at the caster, not at the aimed position. The base method
// would show nothing in that case.
void MagicEffectTargetClass::showTargetEffects(const Game& game, Player* spectator, Creature* attacker,
                                               Creature* target, const Position& pos, int32_t damage,
                                               bool inProtectionZone, bool blocking) const
{
    if (target) {
        MagicEffectClass::showTargetEffects(game, spectator, attacker, target, pos, damage, inProtectionZone, blocking);
    } else if (attacker && sees(spectator, attacker->pos)) {
        spectator->sendMagicEffect(attacker->pos, MAGIC_EFFECT_PUFF);
    }
}

// A shot at an empty tile shows no flight, in keeping with canCastAt, which refuses such a cast.
void MagicEffectTargetClass::showProjectile(Player* spectator, Creature* attacker, const Position& targetPos,
                                            bool targetHasCreature) const
{
    if (targetHasCreature) MagicEffectClass::showProjectile(spectator, attacker, targetPos, targetHasCreature);
}

bool MagicEffectTargetClass::canCastAt(bool targetBlocking, bool targetHasCreature) const
{
    return !targetBlocking && targetHasCreature;
}

MagicEffectTargetExClass::MagicEffectTargetExClass(const std::vector<TimedCondition>& given) : conditions(given) {}

// Defined in this file, where TimedCondition is a complete type.
MagicEffectTargetExClass::~MagicEffectTargetExClass() = default;

// Conditions are handed over before the roll and whatever it yields, but not to a target the first
// test turns away. The start index 0 includes the first of the sequence, which
// MagicEffectAreaExClass leaves out.
int32_t MagicEffectTargetExClass::rollDamage(Creature* target, Creature* attacker) const
{
    if (isImmune(target) || (offensive && target == attacker) || isPrivileged(target)) return 0;
    target->giveConditions(conditions, 0);
    return signedRoll(*this);
}

// The attacker is not looked at: a caster who is the target is not spared, and players take the
// full roll. No conditions are given by this method.
int32_t MagicEffectTargetCreatureCondition::rollDamage(Creature* target, Creature* /*attacker*/) const
{
    if (isImmune(target) || isPrivileged(target)) return 0;
    return signedRoll(*this);
}

// With nobody there the puff appears at the aimed position, where MagicEffectTargetClass shows it
// at the caster.
void MagicEffectTargetCreatureCondition::showTargetEffects(const Game& game, Player* spectator, Creature* attacker,
                                                           Creature* target, const Position& pos, int32_t damage,
                                                           bool inProtectionZone, bool blocking) const
{
    if (target) {
        MagicEffectClass::showTargetEffects(game, spectator, attacker, target, pos, damage, inProtectionZone, blocking);
    } else if (sees(spectator, pos)) {
        spectator->sendMagicEffect(pos, MAGIC_EFFECT_PUFF);
    }
}

// Takes ownership of the field item, so the caller must not delete it. Null is accepted:
// getFieldItem then yields nothing and canCastAt refuses no tile.
MagicEffectTargetGroundClass::MagicEffectTargetGroundClass(MagicEffectItem* fieldItem) : field(fieldItem) {}

MagicEffectTargetGroundClass::~MagicEffectTargetGroundClass() = default;

// The cast itself neither hurts nor heals; its outcome is the field handed out by getFieldItem.
int32_t MagicEffectTargetGroundClass::rollDamage(Creature* /*target*/, Creature* /*attacker*/) const
{
    return 0;
}

// Empty on purpose as an override: the base version would show damageEffect and hitEffect on a
// creature at the position.
void MagicEffectTargetGroundClass::showTargetEffects(const Game& /*game*/, Player* /*spectator*/,
                                                     Creature* /*attacker*/, Creature* /*target*/,
                                                     const Position& /*pos*/, int32_t /*damage*/,
                                                     bool /*inProtectionZone*/, bool /*blocking*/) const
{
}

// The reverse of MagicEffectTargetClass: the flight is shown only towards a tile without a
// creature.
void MagicEffectTargetGroundClass::showProjectile(Player* spectator, Creature* attacker, const Position& targetPos,
                                                  bool targetHasCreature) const
{
    if (!targetHasCreature) MagicEffectClass::showProjectile(spectator, attacker, targetPos, targetHasCreature);
}

// The pointer is lent and stays owned by this effect, so it must not be deleted or kept beyond the
// effect's life.
const MagicEffectItem* MagicEffectTargetGroundClass::getFieldItem(const Creature* attacker, bool inProtectionZone,
                                                                  bool blocking) const
{
    return fieldFor(field.get(), attacker, inProtectionZone, blocking);
}

// A field that does not block may be cast at a blocking tile; the cast passes, but getFieldItem
// then returns null there, so no field results.
bool MagicEffectTargetGroundClass::canCastAt(bool targetBlocking, bool targetHasCreature) const
{
    // Only a field that blocks (a wall of magic) needs the tile free.
    return !(field && field->isBlocking() && (targetBlocking || targetHasCreature));
}

void MagicEffectTargetGroundClass::showCastFailure(Player* spectator, Creature* attacker, bool targetBlocking,
                                                   bool targetHasCreature) const
{
    // A creature takes precedence over a blocking tile, so only one message is sent when both
    // hold. Only this case shows a puff; a tile that merely blocks gives the caster text alone.
    if (targetHasCreature) {
        if (spectator == attacker) spectator->sendTextMessage(TEXTMSG_STATUS, "There is not enough room.");
        if (attacker) spectator->sendMagicEffect(attacker->pos, MAGIC_EFFECT_PUFF);
    } else if (targetBlocking && spectator == attacker) {
        spectator->sendTextMessage(TEXTMSG_STATUS, "You cannot throw there.");
    }
}

// A position with a creature shows the base effects, an empty one areaEffect, never both.
void MagicEffectAreaClass::showTargetEffects(const Game& game, Player* spectator, Creature* attacker, Creature* target,
                                             const Position& pos, int32_t damage, bool inProtectionZone,
                                             bool blocking) const
{
    if (target) {
        MagicEffectClass::showTargetEffects(game, spectator, attacker, target, pos, damage, inProtectionZone, blocking);
        return;
    }
    if (blocking || areaEffect == NO_MAGIC_EFFECT) return;
    // Applies to empty positions only; those with a target have returned above. A privileged
    // attacker's area shows inside the zone too.
    if (inProtectionZone && !isPrivileged(attacker)) return;
    if (sees(spectator, pos)) spectator->sendMagicEffect(pos, areaEffect);
}

// Lays the matrix over the map with its middle cell on the centre, and appends the positions whose
// cell equals directionCode. One matrix can thus hold a shape for each of several codes. All
// positions share the centre's z.
void MagicEffectAreaClass::getAffectedPositions(const Position& centre, std::vector<Position>& positions) const
{
    const size_t rows = areaMatrix.size();
    // An empty matrix has no front row to measure, so its width is taken as 0.
    const size_t columns = rows == 0 ? 0 : areaMatrix.front().size();
    // A matrix under three rows or columns covers nothing, not even the centre.
    if (rows < SMALLEST_AREA || columns < SMALLEST_AREA) return;
    // An even width has no middle column, and the extra one falls to the right: around x 100,
    // three columns cover 99 to 101 and four cover 99 to 102. Rows follow the same rule downwards.
    const int32_t left = centre.x - int32_t(columns - 1) / 2;
    const int32_t top = centre.y - int32_t(rows - 1) / 2;
    for (size_t r = 0; r < rows; ++r) {
        const std::vector<uint8_t>& row = areaMatrix[r];
        // Every row is read to the first row's width; a cell a shorter row lacks is not covered.
        for (size_t c = 0; c < columns && c < row.size(); ++c)
            if (row[c] == directionCode) positions.emplace_back(left + int32_t(c), top + int32_t(r), centre.z);
    }
}

MagicEffectAreaExClass::MagicEffectAreaExClass(const std::vector<TimedCondition>& given) : conditions(given) {}

MagicEffectAreaExClass::~MagicEffectAreaExClass() = default;

// The caster is not exempt when standing in the area, unlike in MagicEffectTargetExClass.
int32_t MagicEffectAreaExClass::rollDamage(Creature* target, Creature* /*attacker*/) const
{
    if (isImmune(target) || isPrivileged(target)) return 0;
    // The first of the sequence is never given.
    target->giveConditions(conditions, 1);
    // Rolled after the conditions are given, so a roll of 0 does not withhold them.
    return signedRoll(*this);
}

// Takes ownership of the field item. Null is accepted and makes the effect do no damage and leave
// no field.
MagicEffectAreaGroundClass::MagicEffectAreaGroundClass(MagicEffectItem* fieldItem) : field(fieldItem) {}

MagicEffectAreaGroundClass::~MagicEffectAreaGroundClass() = default;

// The amount comes from the field item's own roll; this effect's minDamage and maxDamage play no
// part. Immunity is first tested against this effect's attackType.
int32_t MagicEffectAreaGroundClass::rollDamage(Creature* target, Creature* attacker) const
{
    if (isImmune(target) || isPrivileged(target) || !field) return 0;
    return field->rollDamage(target, attacker);
}

// Follows the same blocking and protection zone rule as the single-tile ground class, and likewise
// only lends the item.
const MagicEffectItem* MagicEffectAreaGroundClass::getFieldItem(const Creature* attacker, bool inProtectionZone,
                                                                bool blocking) const
{
    return fieldFor(field.get(), attacker, inProtectionZone, blocking);
}
