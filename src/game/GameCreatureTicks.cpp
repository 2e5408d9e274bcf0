// Creatures acting between requests: the think tick of every creature (timers, a player's duties
// of each second, timed conditions), the attack tick, a player's automatic walk, the timed return
// of an outfit and the speed change, with the texts that tell a player what a hit cost it. Task
// bodies are bound to creature ids and look their creature up again; a repeating body queues its
// next run under its own event id, so cancelling the id a creature holds ends the chain even while
// a run is under way.
#include <algorithm>
#include <string>

#include "creatures/Monster.h"
#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "world/SpectatorRange.h"
#include "world/Tile.h"

namespace {

// The damage kinds whose conditions the think tick runs, in the order it runs them.
constexpr uint32_t TICKED_CONDITIONS[] = {DAMAGE_ENERGY, DAMAGE_FIRE, DAMAGE_POISON};

std::unique_ptr<SchedulerTask> thinkTask(uint32_t creatureId, int64_t delayMs)
{
    return createTask(delayMs, [creatureId](Game* game) { game->checkCreature(creatureId); });
}

std::unique_ptr<SchedulerTask> attackTask(uint32_t creatureId, int64_t delayMs)
{
    return createTask(delayMs, [creatureId](Game* game) { game->checkCreatureAttacking(creatureId); });
}

std::unique_ptr<SchedulerTask> walkTask(uint32_t creatureId, int64_t delayMs)
{
    return createTask(delayMs, [creatureId](Game* game) { game->checkPlayerWalk(creatureId); });
}

// A timer in force loses the interval; one that is not stays as it is.
void countDown(int32_t& timer, int32_t interval)
{
    if (timer >= TIMER_IN_FORCE_MS) timer -= interval;
}

}  // namespace

void Game::startThink(Creature* creature)
{
    ScopedLock lock(gameLock, "Game::startThink()");
    const int32_t delay = dynamic_cast<Player*>(creature) ? FIRST_THINK_PLAYER_MS : FIRST_THINK_MS;
    creature->thinkEventId = scheduleTask(thinkTask(creature->getID(), delay));
}

void Game::stopTicks(Creature* creature)
{
    ScopedLock lock(gameLock, "Game::stopTicks()");
    cancelTask(creature->thinkEventId);
    cancelTask(creature->attackEventId);
    if (Player* player = dynamic_cast<Player*>(creature)) cancelTask(player->walkEventId);
}

void Game::checkCreature(uint32_t creatureId)
{
    ScopedLock lock(gameLock, "Game::checkCreature()");
    Creature* creature = findCreature(creatureId);
    if (!creature || creature->removed) return;

    int32_t interval = 0;
    const int32_t elapsed = creature->onThink(interval);
    // Queued before anything else, so that a tick that stops early below does not end the chain.
    if (interval > 0) {
        // A chain cancelled during this run stays ended; a new one started meanwhile keeps its id.
        if (const uint32_t next = scheduleNextRun(thinkTask(creatureId, interval))) creature->thinkEventId = next;
    } else {
        creature->thinkEventId = 0;
    }

    if (Player* player = dynamic_cast<Player*>(creature)) {
        if (!thinkPlayer(player, interval)) return;
    } else {
        countDown(creature->manaShieldTicks, interval);
        countDown(creature->speedChangeTicks, interval);
        if (creature->countDownInvisibility(interval)) creatureChangeOutfit(creature);
    }

    // Only the first condition of each kind runs; the next one starts when it is used up. A
    // firing is cast from the creature that caused it, or from nobody once it is gone.
    ConditionTable& conditions = creature->getConditions();
    for (const uint32_t kind : TICKED_CONDITIONS) {
        const auto found = conditions.find(int32_t(kind));
        if (found == conditions.end() || found->second.empty()) continue;
        std::vector<TimedCondition>& sequence = found->second;
        if (!sequence.front().onTick(elapsed)) continue;
        const MagicEffectTargetCreatureCondition effect = sequence.front().getEffect();
        const bool usedUp = sequence.front().getCount() <= 0;
        creatureMakeMagic(findCreature(effect.getOwnerId()), creature->pos, effect);
        if (usedUp && !sequence.empty()) {
            sequence.erase(sequence.begin());
            // The icon of a condition that is over goes at once.
            if (Player* player = dynamic_cast<Player*>(creature)) player->sendIcons();
        }
        if (creature->removed) break;  // it died of it: nothing burns on
    }

    flushSendBuffers();
}

bool Game::thinkPlayer(Player* player, int32_t interval)
{
    const Tile* tile = tileAt(player->pos);
    if (!tile) {
        consoleOut.line("CheckPlayer NULL tile: ", player->getName());
        return false;
    }
    player->sendWorldLight(lightLevel, WORLD_LIGHT_COLOR);
    player->checkIdleTime(interval);
    player->checkHasteBoots();
    player->checkRings(interval);
    player->checkAmmoLight();
    if (player->checkSkullTicks(interval)) Skull(player);
    player->decreasePremiumTicks(interval);
    if (player->countDownInvisibility(interval)) creatureChangeOutfit(player);

    constexpr int32_t FED_MS = 1000;  // food time above which a player regenerates
    if (!tile->isProtectionZone() && player->food > FED_MS) {
        player->regenerateMana();
        player->food -= interval;
        if (player->health < player->healthMax && player->regenerateHealth())
            forPlayersOnFloor(player->pos, [player](Player* spectator) { spectator->sendCreatureHealth(player); });
    }
    if (player->statsChanged()) player->sendStats();
    player->sendPing();

    if (player->inFightTicks >= TIMER_IN_FORCE_MS) {
        player->inFightTicks -= interval;
        if (player->inFightTicks < TIMER_IN_FORCE_MS) player->pzLocked = false;
        player->sendIcons();
    } else {
        // A lock given without fight time to run out (no skull given, "pzlocked" below a
        // second) ends here rather than never.
        player->pzLocked = false;
    }
    if (player->exhaustedTicks >= TIMER_IN_FORCE_MS) player->exhaustedTicks = std::max(0, player->exhaustedTicks - interval);
    if (player->manaShieldTicks >= TIMER_IN_FORCE_MS) {
        player->manaShieldTicks -= interval;
        if (player->manaShieldTicks < TIMER_IN_FORCE_MS) player->sendIcons();
    }
    countDown(player->speedChangeTicks, interval);
    return true;
}

void Game::forPlayersOnFloor(const Position& pos, const std::function<void(Player*)>& visit)
{
    SpectatorList spectators;
    collectSpectators(SpectatorRange(pos, false), spectators);
    for (Creature* spectator : spectators)
        if (Player* player = dynamic_cast<Player*>(spectator)) visit(player);
}

int32_t Game::attackInterval(const Creature* creature) const
{
    const Player* player = dynamic_cast<const Player*>(creature);
    const int32_t vocation = player ? player->getVocation() : -1;
    if (vocation < 0 || vocation >= VOCATION_COUNT) return UNLISTED_VOCATION_ATTACK_MS;
    return int32_t(serverConfig.settings.speed[vocation] * 1000);
}

void Game::checkCreatureAttacking(uint32_t creatureId)
{
    ScopedLock lock(gameLock, "Game::checkCreatureAttacking()");
    Creature* creature = findCreature(creatureId);
    if (!creature || creature->removed) return;
    creature->attackEventId = 0;

    // A monster's attack step queues its next tick itself.
    if (Monster* monster = dynamic_cast<Monster*>(creature)) {
        monster->onAttack();
        flushSendBuffers();
        return;
    }
    Creature* target = findCreature(creature->attackedCreature);
    if (!target) {
        flushSendBuffers();
        return;
    }
    const Tile* tile = tileAt(creature->pos);
    if (!tile) consoleOut.line("checkCreatureAttacking NULL tile: ", creature->getName());
    Player* player = dynamic_cast<Player*>(creature);

    // Both refusals end the chain: the cleared target cancels nothing more, and nothing is queued.
    if (target->isAttackable() && tile && tile->isProtectionZone() &&
        creature->access < serverConfig.settings.accessprotect) {
        if (player) {
            player->sendTextMessage(TEXTMSG_STATUS, "You may not attack a person in a protection zone.");
            playerSetAttackedCreature(player, 0);
        }
        return;
    }
    if (target->isInvisible()) {
        if (player) {
            player->sendTextMessage(TEXTMSG_STATUS, "Target lost.");
            playerSetAttackedCreature(player, 0);
        }
        return;
    }
    if (!target->removed) {
        // A player's special weapon first; its magic may leave nothing for the blow to strike.
        if (player && player->hasBowAndBurstArrows()) burstArrow(player, target->pos);
        if (const uint16_t wandId = player ? player->getWandId() : 0) useWand(player, target, wandId);
        if (!target->removed) creatureMakeDamage(creature, target, creature->getFightType());
    }

    if (player) {
        if (const uint32_t next = scheduleNextRun(attackTask(creatureId, attackInterval(player))))
            player->attackEventId = next;
    }
    flushSendBuffers();
}

void Game::scheduleAttack(Creature* creature, int32_t delayMs)
{
    creature->attackEventId = scheduleTask(attackTask(creature->getID(), delayMs));
}

void Game::scheduleNextAttack(Creature* creature, int32_t delayMs)
{
    // A chain cancelled during this run stays ended.
    if (const uint32_t next = scheduleNextRun(attackTask(creature->getID(), delayMs))) creature->attackEventId = next;
}

void Game::playerSetAttackedCreature(Player* player, uint32_t creatureId)
{
    ScopedLock lock(gameLock, "Game::playerSetAttackedCreature()");
    if (player->removed) return;
    if (player->attackedCreature != 0 && creatureId == 0) player->sendCancelAttacking();
    Creature* target = findCreature(creatureId);

    const int32_t accessProtect = serverConfig.settings.accessprotect;
    const Tile* ownTile = tileAt(player->pos);
    const Tile* targetTile = target ? tileAt(target->pos) : nullptr;
    const bool bothInArena = ownTile && targetTile && ownTile->isPvpArena() && targetTile->isPvpArena();
    const Player* targetPlayer = dynamic_cast<const Player*>(target);
    const bool bothWithoutVocation = targetPlayer && player->hasNoVocation() && targetPlayer->hasNoVocation();
    const bool foreignSummon = target && target->isPlayerSummon() && target->getMaster() != player;
    // Nobody attacks itself: refused without a word.
    const bool refused = !target || target == player || target->access >= accessProtect ||
                         ((worldType == WORLD_TYPE_NO_PVP || bothWithoutVocation) && !bothInArena &&
                          player->access < accessProtect && (targetPlayer || foreignSummon));
    if (refused) {
        if (target && target != player) player->sendTextMessage(TEXTMSG_STATUS, "You may not attack this player.");
        player->sendCancelAttacking();
        player->setAttackedCreature(nullptr);
        cancelTask(player->attackEventId);
        player->attackEventId = 0;
        return;
    }
    player->setAttackedCreature(target);
    cancelTask(player->attackEventId);
    player->attackEventId = scheduleTask(attackTask(player->getID(), FIRST_ATTACK_MS));
}

void Game::playerAutoWalk(Player* player, const std::list<Direction>& path)
{
    ScopedLock lock(gameLock, "Game::playerAutoWalk()");
    cancelTask(player->walkEventId);
    if (player->removed) return;
    player->walkPath = path;
    player->walkEventId = scheduleTask(walkTask(player->getID(), player->getSleepTicks()));
}

void Game::checkPlayerWalk(uint32_t creatureId)
{
    ScopedLock lock(gameLock, "Game::checkPlayerWalk");
    Player* player = findPlayer(creatureId);
    if (!player) return;
    if (player->walkPath.empty()) {
        player->walkEventId = 0;
        return;
    }
    // The step takes its direction off the path whether or not the move succeeds.
    const Position to = nextPosition(player->pos, player->walkPath.front());
    player->walkPath.pop_front();
    player->lastStepTime = currentTimeMillis();
    thingMove(player, player, uint16_t(to.x), uint16_t(to.y), uint8_t(to.z), 1);
    flushSendBuffers();

    if (player->walkPath.empty()) {
        player->walkEventId = 0;
    } else if (const uint32_t next = scheduleNextRun(walkTask(creatureId, player->getSleepTicks()))) {
        player->walkEventId = next;
    }
}

void Game::changeOutfit(uint32_t creatureId, int32_t lookType)
{
    ScopedLock lock(gameLock, "Game::changeOutfit()");
    Creature* creature = findCreature(creatureId);
    if (!creature) return;
    creature->lookType = lookType;
    creatureChangeOutfit(creature);
}

void Game::scheduleOutfitChange(uint32_t creatureId, int32_t lookType, int32_t delayMs)
{
    scheduleTask(createTask(delayMs, [creatureId, lookType](Game* game) { game->changeOutfit(creatureId, lookType); }));
}

void Game::changeSpeed(uint32_t creatureId, uint16_t newSpeed)
{
    ScopedLock lock(gameLock, "Game::changeSpeed()");
    Creature* creature = findCreature(creatureId);
    if (!creature || creature->speedChangeTicks >= TIMER_IN_FORCE_MS || creature->speed == newSpeed) return;
    creature->speed = newSpeed;
    if (Player* player = dynamic_cast<Player*>(creature)) {
        player->sendChangeSpeed(player);
        player->sendIcons();
    }
    // The creature itself, a player, is among them and is told again.
    forPlayersOnFloor(creature->pos, [creature](Player* spectator) { spectator->sendChangeSpeed(creature); });
}

void Game::reportHealthLoss(Creature* target, Creature* attacker, int32_t amount)
{
    Player* player = dynamic_cast<Player*>(target);
    if (!player) return;
    if (amount > 0) {
        std::string text = amount == 1 ? "You lose 1 hitpoint" : "You lose " + std::to_string(amount) + " hitpoints";
        if (dynamic_cast<Player*>(attacker)) {
            text += " due to an attack by " + attacker->getName();
        } else if (attacker) {
            text += " due to an attack by a " + lowerCased(attacker->getName());
        }
        player->sendTextMessage(TEXTMSG_INFORMATION, text + ".");
    }
    if (player->removed) player->sendTextMessage(TEXTMSG_PROGRESS, "You are dead.");
}

void Game::reportManaLoss(Creature* target, Creature* attacker, int32_t amount)
{
    Player* player = dynamic_cast<Player*>(target);
    if (!player || amount <= 0) return;
    std::string text = "You lose " + std::to_string(amount) + " mana";
    if (attacker) text += " blocking an attack by " + attacker->getName();
    player->sendTextMessage(TEXTMSG_INFORMATION, text + ".");
}

void Game::creatureChangeOutfit(Creature* creature)
{
    ScopedLock lock(gameLock, "Game::creatureChangeOutfit()");
    if (creature->removed) return;
    notifySpectators(creature->pos, [creature](Creature* spectator) { spectator->onCreatureChangeOutfit(creature); });
}

void Game::Skull(Player* player)
{
    ScopedLock lock(gameLock, "Game::Skull()");
    if (!player) return;
    SpectatorList spectators;
    collectSpectators(SpectatorRange(player->pos, true), spectators);
    for (Creature* spectator : spectators)
        if (Player* viewer = dynamic_cast<Player*>(spectator)) viewer->sendCreatureSkull(player);
}

void Game::creatureChangeLight(Creature* creature, uint8_t level, uint8_t color)
{
    ScopedLock lock(gameLock, "Game::creatureChangeLight()");
    Player* player = dynamic_cast<Player*>(creature);
    if (!player) return;
    player->setCreatureLight(level, color);
    forPlayersOnFloor(player->pos, [player](Player* spectator) { spectator->sendCreatureLight(player); });
}
