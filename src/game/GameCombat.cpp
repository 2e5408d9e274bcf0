// Combat: one melee, distance or wand blow from its zone test to what every spectator sees, the
// protection-zone rule of attacks, damage behind the mana shield, the fight lock, weapon
// conditions, and the skulls and kill record of player combat. The blow itself and its aftermath
// are the combat round's (CombatRound.cpp).
#include <algorithm>
#include <cstdlib>
#include <string>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/CombatRound.h"
#include "game/Game.h"
#include "game/MagicEffect.h"
#include "world/Tile.h"

namespace {

// Dereferences without a null check, so callers test the pointer first. It lets an attacker
// through the zone test and keeps a player out of both the fight lock and the skull rules.
bool isPrivileged(const Creature* creature)
{
    return creature->access >= serverConfig.settings.accessprotect;
}

// Fight types that are neither melee nor one of these two get no reach at all in
// creatureMakeDamage.
bool isShot(int32_t fightType)
{
    return fightType == FIGHT_DISTANCE || fightType == FIGHT_MAGIC;
}

bool sees(const Player* spectator, const Position& pos)
{
    return spectator->canSee(pos.x, pos.y, pos.z);
}

}  // namespace

// Returns true when the blow may go on. A privileged attacker passes whatever the tiles are, a
// null attacker never does, and a missing tile counts here as unprotected. The attacker's own tile
// is tested first, so its text wins when both stand in a protection zone.
bool Game::checkAttackZones(Creature* attacker, const Position& targetPos)
{
    if (!attacker) return false;
    if (isPrivileged(attacker)) return true;
    const Tile* ownTile = tileAt(attacker->pos);
    const Tile* targetTile = tileAt(targetPos);
    const char* refusal = nullptr;
    if (ownTile && ownTile->isProtectionZone()) {
        refusal = "You may not attack a person while you are in a protection zone.";
    } else if (targetTile && targetTile->isProtectionZone()) {
        refusal = "You may not attack a person in a protection zone.";
    } else {
        return true;
    }
    // Only a player is told and loses its target; passing id 0 also drops its pending attack
    // event. Other creatures are refused silently.
    if (Player* player = dynamic_cast<Player*>(attacker)) {
        player->sendTextMessage(TEXTMSG_STATUS, refusal);
        playerSetAttackedCreature(player, 0);
    }
    return false;
}

// Splits damage into what mana and health each lose, both capped at what the creature has, and
// drains them. With the shield up, 30 mana and 100 health, a blow of 50 takes 30 mana and 20
// health; with only 10 health it takes 30 and 10.
void Game::applyDamage(Creature* creature, int32_t damage, int32_t& healthPart, int32_t& manaPart,
                       std::vector<Creature*>* arenaLosers)
{
    healthPart = damage;
    manaPart = 0;
    // Negative damage heals: 90 health of 100 with damage -25 would give 115 and stops at 100. The
    // sum is 64-bit so that it cannot overflow, and both reported parts stay zero.
    if (damage <= 0) {
        creature->health = int32_t(std::min<int64_t>(creature->healthMax, int64_t(creature->health) - damage));
        healthPart = 0;
        return;
    }
    const bool shieldUp = creature->manaShieldTicks >= TIMER_IN_FORCE_MS;
    const int32_t mana = creature->mana;
    if (shieldUp && mana >= damage) {
        manaPart = damage;
        healthPart = 0;
    } else if (shieldUp && int64_t(mana) + creature->health < damage) {
        healthPart = creature->health;
        manaPart = mana;
    } else if (shieldUp) {
        manaPart = mana;
        healthPart = damage - mana;
    } else if (creature->health < damage) {
        healthPart = creature->health;
    }
    // Reached with a health part of zero when mana absorbed the whole blow. The split was worked
    // out from values read before either drain.
    creature->drainHealth(healthPart, arenaLosers);
    if (shieldUp && mana > 0) creature->drainMana(manaPart);
}

void Game::lockInFight(Player* player, bool attackedPlayer)
{
    if (isPrivileged(player)) return;
    // Taking the larger value means a new blow never shortens a longer fight time: with 60000 left
    // and a setting of 10000, 60000 stays.
    player->inFightTicks = std::max(serverConfig.settings.pzlocked, player->inFightTicks);
    player->sendIcons();
    // Set only for one who attacks a player; the think tick clears it once the fight time has run
    // out.
    if (attackedPlayer) player->pzLocked = true;
}

void Game::creatureMakeDamage(Creature* attacker, Creature* target, int32_t fightType)
{
    // The zone test reads the world: under the lock, as everything after it.
    ScopedLock lock(gameLock, "Game::creatureMakeDamage()");
    // The target must not be null, as its position is read here; a null attacker is turned away by
    // the zone test.
    if (attacker == target || !checkAttackZones(attacker, target->pos)) return;
    Tile* tile = tileAt(target->pos);
    if (!tile) return;

    const Position& from = attacker->pos;
    const Position& to = target->pos;
    const int32_t dx = std::abs(to.x - from.x);
    const int32_t dy = std::abs(to.y - from.y);
    bool inReach = false;
    if (fightType == FIGHT_MELEE) {
        inReach = dx <= MELEE_REACH && dy <= MELEE_REACH && to.z == from.z;
    } else if (isShot(fightType)) {
        // The line of throw is checked last, so the map is searched only for targets on the same
        // floor and within range.
        inReach = dx <= DISTANCE_REACH_X && dy <= DISTANCE_REACH_Y && to.z == from.z &&
                  map->checkLineOfThrow(from, to, BLOCK_PROJECTILE) == BLOCK_FREE;
    }

    // Both are in a fight, whether or not the blow can reach.
    Player* attackingPlayer = dynamic_cast<Player*>(attacker);
    Player* targetPlayer = dynamic_cast<Player*>(target);
    if (attackingPlayer) lockInFight(attackingPlayer, targetPlayer != nullptr);
    // Being struck renews the target's fight time but does not set its pzLocked.
    if (targetPlayer) lockInFight(targetPlayer, false);
    if (!inReach) return;

    // Copies, unlike the references above: the shot is drawn between the places where the blow
    // began, even if a position changes during the round.
    const Position targetPos = target->pos;
    const Position attackerPos = attacker->pos;
    CombatRound round(*this, SpectatorRange(attackerPos, targetPos));
    round.applyMeleeHit(attacker, targetPos, target);
    if (attackingPlayer) attackingPlayer->addSkillTry(1);

    const CombatRound::TileHits& hits = round.getHits(tile);
    const auto recorded = std::find_if(hits.begin(), hits.end(), [target](const auto& pair) { return pair.first == target; });
    // With no record for this target, nobody is shown anything and removeDistItem is not reached.
    if (recorded == hits.end()) return;
    const CombatHit& hit = recorded->second;
    const Hit shown{attacker, target, hit.damage, hit.manaDamage, uint8_t(target->bloodColor), target->bloodEffect};
    for (Creature* spectatorCreature : SpectatorList(round.getSpectators())) {
        Player* spectator = dynamic_cast<Player*>(spectatorCreature);
        if (!spectator) continue;
        if (isShot(fightType)) spectator->sendDistanceShoot(attackerPos, targetPos, attacker->getDistanceEffect());
        // A miss shows a puff, unless a mana shield took the blow.
        if (target->manaShieldTicks < TIMER_IN_FORCE_MS && hit.damage == 0 && sees(spectator, target->pos)) {
            spectator->sendMagicEffect(target->pos, MAGIC_EFFECT_PUFF);
            continue;
        }
        // Runs before the test of whether the target is visible, so a spectator who sees only the
        // gainer still gets the experience text.
        for (Creature* gainer : hit.gainers) {
            Player* gainingPlayer = dynamic_cast<Player*>(gainer);
            if (!gainingPlayer) continue;
            gainingPlayer->sendStats();
            if (sees(spectator, gainer->pos))
                spectator->sendAnimatedText(gainer->pos, TEXT_COLOR_EXPERIENCE,
                                            std::to_string(target->getGainedExperience(gainer)));
        }
        if (!sees(spectator, target->pos)) continue;
        spectator->onHit(shown);
        if (spectator == target) {
            reportManaLoss(target, attacker, hit.manaDamage);
            reportHealthLoss(target, attacker, hit.damage);
        }
    }
    // Outside the loop, so it happens once per shot and not once per spectator.
    if (attackingPlayer && isShot(fightType)) attackingPlayer->removeDistItem();
}

// Handles both a hit and a kill. Nothing changes unless two different players are involved,
// neither privileged and not in the same party.
void Game::onPvP(Creature* attacker, Creature* target, bool killed)
{
    ScopedLock lock(gameLock, "Game::onPvP()");
    // A summon's hits and kills are its master's.
    if (attacker && attacker->getMaster()) attacker = attacker->getMaster();
    Player* attackingPlayer = dynamic_cast<Player*>(attacker);
    Player* targetPlayer = dynamic_cast<Player*>(target);
    if (!attackingPlayer || !targetPlayer || attackingPlayer == targetPlayer) return;
    if (isPrivileged(attackingPlayer) || isPrivileged(targetPlayer)) return;
    if (parties.sameParty(attackingPlayer->getID(), targetPlayer->getID())) return;

    const Settings& settings = serverConfig.settings;
    attackingPlayer->pzLocked = true;
    if (!killed) {
        // A skull on either side stops this: striking a marked player earns none, and an attacker
        // already marked does not have its skull time renewed.
        if (targetPlayer->skull != SKULL_NONE || attackingPlayer->skull != SKULL_NONE) return;
        attackingPlayer->skull = SKULL_WHITE;
        attackingPlayer->skullTicks = settings.hittime;
        attackingPlayer->inFightTicks = settings.hittime;
        Skull(attackingPlayer);
        return;
    }
    // Comes before the justified-kill test, so such a kill still gives the killer this fight time.
    attackingPlayer->inFightTicks = settings.whitetime;
    if (targetPlayer->skull != SKULL_NONE) return;  // a justified kill
    ++attackingPlayer->skullKills;
    attackingPlayer->sendTextMessage(TEXTMSG_WARNING,
                                     "Warning! The murder of " + targetPlayer->getName() + " was not justified!");
    // Tested before the red skull, and returns with the skull unchanged. With redunjust 3 and
    // banunjust 6, kills three to five give red and the sixth bans.
    if (attackingPlayer->skullKills >= settings.banunjust) {
        attackingPlayer->banned = true;
        return;
    }
    const bool red = attackingPlayer->skullKills >= settings.redunjust;
    attackingPlayer->skull = red ? SKULL_RED : SKULL_WHITE;
    attackingPlayer->skullTicks = red ? settings.redtime : settings.whitetime;
    Skull(attackingPlayer);
}

void Game::applyWeaponCondition(Creature* target, Creature* attacker, uint8_t textColor, uint8_t damageEffect,
                                uint8_t hitEffect, uint32_t attackType, bool offensive, int32_t maxDamage,
                                int32_t minDamage, int32_t intervalMs, int32_t firings)
{
    // The effect keeps the attacker's id and not a pointer, since firings come later, when the
    // attacker may be gone; 0 stands for no attacker.
    MagicEffectTargetCreatureCondition effect(attacker ? attacker->getID() : 0);
    effect.textColor = textColor;
    effect.damageEffect = damageEffect;
    effect.hitEffect = hitEffect;
    effect.attackType = attackType;
    effect.offensive = offensive;
    effect.maxDamage = maxDamage;
    effect.minDamage = minDamage;
    target->addCondition(TimedCondition(intervalMs, firings, effect), true);
    // Sent after the condition is added, so that the icons can take it into account.
    if (Player* player = dynamic_cast<Player*>(target)) player->sendIcons();
}
