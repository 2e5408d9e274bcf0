// Magic: casting one effect of MagicEffect.h from the caster's checks (zone, exhaustion, mana)
// over the positions it covers to what every spectator sees, the rune and spell entries, and the
// combat round's part for one affected tile (rolls, protections, the fight rules, drains, the
// field it leaves). Everything runs under the game lock.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/CombatRound.h"
#include "game/FieldItem.h"
#include "game/Game.h"
#include "game/MagicEffect.h"
#include "world/Tile.h"

namespace {

// The two bonuses do not add up: applyMagicToTile tests the armour first and looks at the helmet
// only when the armour is not worn.
constexpr uint16_t ITEM_MAGIC_PLATE_ARMOR = 2472;  // worn as armour, strengthens its wearer's magic
constexpr uint16_t ITEM_GOLDEN_HELMET = 2471;      // worn on the head, likewise
constexpr int32_t WALK_PATH_LIMIT = 100;           // nodes a walking path search expands

// A missing caster is not privileged, so callers may pass null.
bool isPrivileged(const Creature* creature)
{
    return creature && creature->access >= serverConfig.settings.accessprotect;
}

bool sees(const Player* spectator, const Position& pos)
{
    return spectator->canSee(pos.x, pos.y, pos.z);
}

bool wears(const Player* player, int32_t slot, uint16_t itemId)
{
    const Item* item = player->getInventoryItem(slot);
    return item && item->getId() == itemId;
}

// Exhaustion grows by what a refused try adds, never past the largest time.
int32_t addCapped(int32_t value, int32_t add)
{
    // The sum is taken in 64 bits, so it cannot wrap before it is cut to the range from 0 to the
    // largest int32_t.
    return int32_t(std::clamp<int64_t>(int64_t(value) + add, 0, std::numeric_limits<int32_t>::max()));
}

// The box of the positions a cast affects, on the origin's floor.
struct AffectedBox {
    // The box starts inside out, so the first position taken sets all four edges. It means nothing
    // before that, which is why creatureMakeMagic returns on an empty list before using it.
    int32_t lowX = 0xFFFF, lowY = 0xFFFF, highX = 0, highY = 0;
    void take(const Position& pos)
    {
        lowX = std::min(lowX, pos.x);
        lowY = std::min(lowY, pos.y);
        highX = std::max(highX, pos.x);
        highY = std::max(highY, pos.y);
    }
};

}  // namespace

// The checks run from zone to exhaustion to mana, and only a cast that passes all of them pays.
// Monsters and privileged players stop after the zone check and pay nothing. The mana is taken
// before creatureMakeMagic works out which tiles are reached.
bool Game::checkCasterResources(Creature* caster, const Position& targetPos, const MagicEffectClass& effect)
{
    if (effect.offensive && !effect.isConditionTick() && !checkAttackZones(caster, targetPos)) return false;
    Player* player = dynamic_cast<Player*>(caster);
    if (!player || isPrivileged(player)) return true;
    const Settings& settings = serverConfig.settings;
    if (player->exhaustedTicks >= TIMER_IN_FORCE_MS && effect.exhaustsCaster(true)) {
        // A heal is refused without a word.
        if (effect.offensive) {
            player->sendTextMessageAt(TEXTMSG_STATUS, "You are exhausted.", player->pos, MAGIC_EFFECT_PUFF);
            player->exhaustedTicks = addCapped(player->exhaustedTicks, settings.exhaustedadd);
        }
        return false;
    }
    // Mana equal to the cost is enough: 20 mana pays for a cost of 20 and leaves 0.
    if (player->mana < effect.manaCost) {
        player->sendTextMessageAt(TEXTMSG_STATUS, "You do not have enough mana.", player->pos, MAGIC_EFFECT_PUFF);
        return false;
    }
    player->mana -= effect.manaCost;
    player->addManaSpent(effect.manaCost);
    return true;
}

// Works in two passes: every affected tile is resolved through a CombatRound first, and only then
// is each player among the spectators shown the recorded hits. The result says whether the effect
// was cast. Without a caster there are no zone, exhaustion or mana checks, and the target position
// stands in for the caster's.
bool Game::creatureMakeMagic(Creature* caster, const Position& targetPos, const MagicEffectClass& effect)
{
    ScopedLock lock(gameLock, "Game::creatureMakeMagic()");
    const Position origin = caster ? caster->pos : targetPos;
    if (caster && !checkCasterResources(caster, targetPos, effect)) return false;

    // The positions the effect reaches: on a tile, out of protection zones for an offensive
    // caster, not behind what stops a projectile, and (but for a condition tick) in the line of
    // throw of the target and on no floor change.
    std::vector<Position> candidates;
    effect.getAffectedPositions(targetPos, candidates);
    const bool keepsOutOfZones = caster && !isPrivileged(caster) && effect.offensive;
    std::vector<Position> affected;
    AffectedBox box;
    for (const Position& candidate : candidates) {
        // Coordinates are cut to the map's number types, so a candidate at x = -1 is looked up at
        // 65535.
        const Position pos(uint16_t(candidate.x), uint16_t(candidate.y), uint8_t(candidate.z));
        const Tile* tile = tileAt(pos);
        if (!tile || (keepsOutOfZones && tile->isProtectionZone())) continue;
        if (tile->checkBlocking(BLOCK_PROJECTILE) != BLOCK_FREE) continue;
        if (!effect.isConditionTick() &&
            (map->checkLineOfThrow(targetPos, pos, BLOCK_PROJECTILE) != BLOCK_FREE || tile->changesFloor()))
            continue;
        affected.push_back(pos);
        box.take(pos);
    }
    // Nothing is shown when no tile is reached; a failed cast is shown only further down, once
    // there is a round with spectators.
    if (affected.empty()) return false;

    CombatRound round(*this, SpectatorRange(Position(box.lowX, box.lowY, origin.z),
                                            Position(box.highX, box.highY, origin.z)));
    Tile* targetTile = tileAt(targetPos);
    const bool hasCreature = targetTile && !targetTile->getCreatures().empty();
    // A missing target tile counts as blocked, so that the failure shown to the spectators has a
    // cause.
    const bool blocking = !targetTile || targetTile->checkBlocking(BLOCK_SOLID, true) != BLOCK_FREE;
    const bool cast = targetTile && effect.canCastAt(blocking, hasCreature);
    if (cast)
        for (const Position& pos : affected) round.applyMagicToTile(caster, pos, effect);

    // The walk goes over a list of its own, apart from the one the round holds.
    for (Creature* spectatorCreature : SpectatorList(round.getSpectators())) {
        Player* spectator = dynamic_cast<Player*>(spectatorCreature);
        if (!spectator) continue;
        if (!cast) {
            effect.showCastFailure(spectator, caster, blocking, hasCreature);
            continue;
        }
        effect.showProjectile(spectator, caster, targetPos, hasCreature);
        for (const Position& pos : affected) {
            Tile* tile = tileAt(pos);
            const CombatRound::TileHits& hits = round.getHits(tile);
            // A tile without recorded hits still shows the effect, with no creature and no damage.
            // The target tile cannot be null here, because the cast succeeded.
            if (hits.empty()) {
                effect.showTargetEffects(*this, spectator, caster, nullptr, pos, 0, targetTile->isProtectionZone(),
                                         blocking);
                continue;
            }
            for (const auto& [creature, hit] : hits) {
                effect.showTargetEffects(*this, spectator, caster, creature, creature->pos, hit.damage,
                                         tile->isProtectionZone(), false);
                // Deaths were settled in the first pass, so a removed creature here is one that
                // was killed, and those who gained from it see their experience.
                if (caster && creature->removed) {
                    for (Creature* gainer : hit.gainers) {
                        if (Player* gainingPlayer = dynamic_cast<Player*>(gainer)) gainingPlayer->sendStats();
                        if (sees(spectator, gainer->pos))
                            spectator->sendAnimatedText(gainer->pos, TEXT_COLOR_EXPERIENCE,
                                                        std::to_string(creature->getGainedExperience(gainer)));
                    }
                }
                if (!sees(spectator, creature->pos)) continue;
                const uint8_t color =
                    (effect.attackType & DAMAGE_PHYSICAL) ? uint8_t(creature->bloodColor) : effect.textColor;
                spectator->onHit(Hit{caster, creature, hit.damage, hit.manaDamage, color, NO_MAGIC_EFFECT});
                if (spectator == creature) {
                    reportManaLoss(creature, caster, hit.manaDamage);
                    reportHealthLoss(creature, caster, hit.damage);
                }
            }
        }
    }
    return cast;
}

// Adds no checks of its own. creatureMakeMagic takes the same lock again, so gameLock must let one
// thread enter it more than once.
bool Game::creatureCastSpell(Creature* caster, const Position& targetPos, const MagicEffectClass& effect)
{
    ScopedLock lock(gameLock, "Game::creatureCastSpell()");
    return creatureMakeMagic(caster, targetPos, effect);
}

// Floor and throw line are tested before creatureMakeMagic, so a throw refused here costs neither
// mana nor added exhaustion. Without a caster both tests are skipped.
bool Game::creatureThrowRune(Creature* caster, const Position& targetPos, const MagicEffectClass& effect)
{
    ScopedLock lock(gameLock, "Game::creatureThrowRune()");
    if (caster && targetPos.z != caster->pos.z) {
        caster->sendCancel("You need to be on the same floor.");
        return false;
    }
    if (caster && map->checkLineOfThrow(caster->pos, targetPos, BLOCK_PROJECTILE) != BLOCK_FREE) {
        caster->sendCancel("You cannot throw there.");
        return false;
    }
    return creatureMakeMagic(caster, targetPos, effect);
}

PositionList Game::findWalkPath(Creature* walker, const Position& from, const Position& to, bool creaturesBlock)
{
    if (!map) return {};
    return map->findOrthogonalPath(walker, from, to, creaturesBlock, false, WALK_PATH_LIMIT);
}

// Rolls and applies the hit of every creature on the tile first, then leaves the field, then
// resolves the hits, deaths included, and sends arena losers away last. The earlier steps count on
// the creatures still standing on the tile.
void CombatRound::applyMagicToTile(Creature* attacker, const Position& pos, const MagicEffectClass& effect)
{
    Tile* tile = game.tileAt(pos);
    if (!tile) return;
    Player* attackingPlayer = dynamic_cast<Player*>(attacker);
    const int32_t worldType = game.getWorldType();
    const bool playerCombat = worldType == WORLD_TYPE_PVP || worldType == WORLD_TYPE_PVP_ENFORCED;
    const Settings& settings = serverConfig.settings;
    std::vector<Creature*> arenaLosers;

    // The creatures as they stand now: nobody leaves the tile before their hits are resolved.
    const TileCreatures onTile = tile->getCreatures();
    const std::vector<Creature*> creatures(onTile.begin(), onTile.end());
    for (Creature* creature : creatures) {
        Player* targetPlayer = dynamic_cast<Player*>(creature);
        int32_t damage = effect.rollDamage(creature, attacker);
        int32_t manaDamage = 0;
        damage = applyProtectionItems(targetPlayer, damage, effect.attackType);
        bool arena = false;
        if (damage > 0) {
            // The attacker is locked before the world's rules may spare the target, so a hit that
            // ends at 0 locks all the same. A negative amount skips this block but is still
            // applied below.
            if (playerCombat && attackingPlayer && !isPrivileged(attackingPlayer) && targetPlayer &&
                targetPlayer != attackingPlayer)
                attackingPlayer->pzLocked = true;
            if (playerCombat && targetPlayer) game.lockInFight(targetPlayer, false);
            arena = inArena(attacker) && inArena(creature);
            if (sparedByWorld(worldType, attacker, creature, arena)) damage = 0;
        }
        if (damage != 0) {
            if (attackingPlayer && wears(attackingPlayer, SLOT_ARMOR, ITEM_MAGIC_PLATE_ARMOR)) {
                // The bonus is a percentage with its fraction cut off: at a setting of 10, a hit
                // of 55 gains 5 and becomes 60.
                damage += int32_t(settings.magicplatearmor * damage / 100.0);
            } else if (attackingPlayer && wears(attackingPlayer, SLOT_HEAD, ITEM_GOLDEN_HELMET)) {
                damage += int32_t(settings.goldenhelmet * damage / 100.0);
            }
            if (effect.attackType & DAMAGE_MANA_DRAIN) {
                // Mana drain takes no more than the target has and never touches health: 80
                // against 30 mana drains 30, and the other 50 are lost.
                manaDamage = std::min(damage, creature->mana);
                creature->drainMana(manaDamage);
                damage = 0;
            } else {
                int32_t healthPart = 0;
                // applyDamage reports how the hit was split between health and mana; from here on
                // damage means the health part only, which is also what a life drain gives back.
                game.applyDamage(creature, damage, healthPart, manaDamage, arena ? &arenaLosers : nullptr);
                damage = healthPart;
            }
            if ((effect.attackType & DAMAGE_LIFE_DRAIN) && attacker) {
                attacker->health = std::min(attacker->healthMax, attacker->health + damage);
                recordHit(tile, attacker, 0, 0, false);  // so that its new health is shown
            }
            // A hit shows a monster that was invisible.
            if (!targetPlayer) {
                creature->setInvisible(0);
                game.creatureChangeOutfit(creature);
            }
        }
        if (effect.offensive && worldType == WORLD_TYPE_PVP) game.onPvP(attacker, creature, creature->health <= 0);
        // A hit of 0 is recorded too, so a tile with a creature on it never counts as empty when
        // the effect is shown.
        recordHit(tile, creature, damage, manaDamage, effect.drawBlood);
    }

    // The field, fresh or lying there already.
    const bool blocking = tile->checkBlocking(BLOCK_SOLID, true) != BLOCK_FREE;
    if (const MagicEffectItem* field = effect.getFieldItem(attacker, tile->isProtectionZone(), blocking))
        game.leaveField(*tile, pos, *field);

    // By index: the death of one may note gainers on the others' records, never add records.
    const TileHits& tileHits = getHits(tile);
    for (size_t i = 0; i < tileHits.size(); ++i) {
        const auto& [creature, hit] = tileHits[i];
        resolveHit(tile, attacker, creature, hit.damage, hit.drawBlood);
    }

    if (attackingPlayer && !isPrivileged(attackingPlayer)) {
        // The time is set, not added, so an effect over nine tiles exhausts its caster no longer
        // than one over a single tile.
        if (effect.exhaustsCaster(true)) {
            const bool heal = !effect.offensive && effect.minDamage != 0;
            attackingPlayer->exhaustedTicks = heal ? settings.exhaustedheal : settings.exhausted;
        }
        // The fight timer is only ever raised here; a longer one already running stays.
        if (effect.offensive)
            attackingPlayer->inFightTicks = std::max(settings.pzlocked, attackingPlayer->inFightTicks);
    }
    sendToArenaExits(arenaLosers);
}
