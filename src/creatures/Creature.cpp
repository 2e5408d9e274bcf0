// The creature base: construction and destruction with the summons, identity helpers, the
// combat defaults, health and mana loss, the damage record with the experience share, timed
// conditions, step timing and speed.
#include "creatures/Creature.h"

#include <algorithm>
#include <limits>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

constexpr int32_t THINK_INTERVAL_MS = 300;
constexpr int32_t MAX_BASE_WEAPON_DAMAGE = 10;
constexpr int32_t UNKNOWN_SPEED = 220;     // divides a step's time when the creature's speed is 0
constexpr int32_t MAX_BASE_SPEED = 900;
constexpr int32_t SPEED_PER_ITEM = 30;     // boots and ring, each counted twice like a level
constexpr int32_t SPEED_BASE = 218;

}  // namespace

Creature::Creature() = default;

// A summon may be held elsewhere and outlive its master. Clearing its master here keeps it from
// pointing at a destroyed creature, and clearing its target ends the fight it was given.
Creature::~Creature()
{
    for (const ThingRef<Creature>& summon : summons) {
        summon->setAttackedCreature(nullptr);
        summon->setMaster(nullptr);
    }
}

bool Creature::isPlayerSummon() const
{
    return master && dynamic_cast<const Player*>(master);
}

// Worked in 128 bits because the cube of a large level leaves the 64-bit range; the result is
// clamped to it. The division by 3 truncates before the rest is multiplied: level 8 gives 400 / 3
// = 133, then (33 * 8 + 283) * 8 - 200 = 4176.
int64_t Creature::getExpForLevel(int32_t level)
{
    const __int128 l = level;
    const __int128 exp = ((50 * l / 3 - 100) * l + 283) * l - 200;
    return int64_t(std::clamp<__int128>(exp, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}

void Creature::addCondition(const TimedCondition& condition, bool replace)
{
    const int32_t key = int32_t(condition.getEffect().attackType);
    if (key == 0) return;
    std::vector<TimedCondition>& kind = conditions[key];
    if (replace) kind.clear();
    kind.push_back(condition);
}

// The first condition that gets through clears the running ones of its own kind, and the later
// ones are appended, so a sequence of one kind replaces the old sequence as a whole.
void Creature::giveConditions(const std::vector<TimedCondition>& sequence, size_t first)
{
    bool replace = true;
    const uint32_t immune = getImmunities();
    for (size_t i = first; i < sequence.size(); ++i) {
        const uint32_t kind = sequence[i].getEffect().attackType;
        // Skipped only when the immunities cover every bit of the kind: with immunities 6, kind 4
        // is skipped but kind 12 is given.
        if (kind == 0 || (immune & kind) == kind) continue;
        addCondition(sequence[i], replace);
        replace = false;
    }
}

void Creature::removeCondition(int32_t key)
{
    if (key == 0) return;
    conditions[key].clear();
}

// Ground speed 150 at creature speed 220 gives 150000 / 220 = 681 ms, rounded down.
int32_t Creature::getStepDuration() const
{
    const Tile* tile = gameWorld ? gameWorld->tileAt(pos) : nullptr;
    const Item* ground = tile ? tile->getGround() : nullptr;
    if (!ground) return DEFAULT_STEP_MS;
    const int32_t groundSpeed = itemTypeRegistry.getType(ground->getId()).speed;
    if (groundSpeed == 0) return DEFAULT_STEP_MS;
    const int32_t creatureSpeed = getSpeed() != 0 ? getSpeed() : UNKNOWN_SPEED;
    return groundSpeed * 1000 / creatureSpeed;
}

// Zero or negative once the last step's time is over. The duration comes from the present tile and
// speed, so a change of speed after the step shifts the wait.
int64_t Creature::getSleepTicks() const
{
    if (lastStepTime == 0) return 0;
    return lastStepTime + getStepDuration() - currentTimeMillis();
}

// True only on the call that ends the invisibility: with 500 ms left and calls of 300, the first
// returns false, the second true, later ones false.
bool Creature::countDownInvisibility(int32_t elapsedMs)
{
    if (invisibleTicks <= 0) return false;
    invisibleTicks -= elapsedMs;
    if (invisibleTicks > 0) return false;
    invisibleTicks = 0;
    return true;
}

// Level 50 with speedBoots 1 and no ring gives (30 + 50) * 2 + 218 = 378.
int32_t Creature::calcBaseSpeed() const
{
    if (access >= serverConfig.settings.accessprotect) return PRIVILEGED_SPEED;
    const int64_t items = int64_t(speedBoots) + speedRing;
    return int32_t(std::min<int64_t>(MAX_BASE_SPEED, (items * SPEED_PER_ITEM + level) * 2 + SPEED_BASE));
}

uint32_t Creature::getImmunities() const
{
    return access < serverConfig.settings.accessprotect ? immunities : PRIVILEGED_IMMUNITIES;
}

void Creature::drainHealth(int32_t damage, std::vector<Creature*>* arenaLosers)
{
    // Damage equal to the health already counts as a loss. The loser is restored to full health
    // instead of reaching 0, and is left to the caller through the list.
    if (arenaLosers && damage >= health) {
        health = healthMax;
        arenaLosers->push_back(this);
        return;
    }
    health -= std::min(health, damage);
}

void Creature::drainMana(int32_t amount)
{
    mana -= std::min(mana, amount);
}

std::string Creature::getDescription(bool /*self*/) const
{
    return "a creature.";
}

// Summons follow their master's target, and theirs in turn. The target is kept as an id, 0 for
// none, so no pointer to it can go stale.
void Creature::setAttackedCreature(Creature* creature)
{
    for (const ThingRef<Creature>& summon : summons) summon->setAttackedCreature(creature);
    attackedCreature = creature ? creature->getID() : 0;
}

void Creature::addSummon(Creature* summon)
{
    summon->setMaster(this);
    summon->wasSummoned = true;
    summons.emplace_back(summon);
}

void Creature::removeSummon(Creature* summon)
{
    const auto found = std::find_if(summons.begin(), summons.end(),
                                    [summon](const ThingRef<Creature>& held) { return held.get() == summon; });
    if (found == summons.end()) return;
    // Done before the erase, which may release the last reference to the summon.
    summon->setMaster(nullptr);
    summons.erase(found);
}

int32_t Creature::getWeaponDamage() const
{
    // The scaled value stays below 10 and is truncated, so the damage is 1 to 10.
    return int32_t(rand15() * double(MAX_BASE_WEAPON_DAMAGE) / (RAND15_MAX + 1.0)) + 1;
}

bool Creature::canMoveTo(const Tile* tile) const
{
    return tile && tile->checkBlocking(BLOCK_SOLID) == BLOCK_FREE;
}

void Creature::addDamagePoints(Creature* attacker, int32_t damage)
{
    if (damage <= 0) return;
    // Damage without an attacker is kept under id 0. It still counts in the total and so lowers
    // the share of the others.
    damageMap[attacker ? attacker->getID() : 0].push_back(DamageEntry{currentTimeMillis(), damage});
}

// Called on the victim. With 1000 experience lost and 30 of 90 damage done, the share is 333,
// rounded down before the multiplier: a rate of 2 gives 666.
int64_t Creature::getGainedExperience(Creature* attacker)
{
    const int64_t total = getTotalDamage();
    const int64_t done = getDamageByCreature(attacker);
    const int64_t lost = getLostExperience();
    // The product in 128 bits: a large experience times a large damage leaves the 64-bit range.
    const int64_t share = (done > 0 && total > 0) ? int64_t(__int128(lost) * done / total) : 0;
    const bool killedPlayer = dynamic_cast<const Player*>(this) != nullptr;
    return share * (killedPlayer ? serverConfig.settings.expmulpvp : serverConfig.settings.expmul);
}

// The ids may include 0, the entry for damage without an attacker.
std::vector<uint32_t> Creature::getAttackerIds() const
{
    std::vector<uint32_t> ids;
    for (const auto& entry : damageMap) ids.push_back(entry.first);
    return ids;
}

int64_t Creature::getDamageByCreature(Creature* attacker)
{
    return getDamageById(attacker ? attacker->getID() : 0);
}

int64_t Creature::getTotalDamage()
{
    int64_t total = 0;
    for (const auto& entry : damageMap) total += getDamageById(entry.first);
    return total;
}

int64_t Creature::getDamageById(uint32_t attackerId)
{
    // A lookup that adds nothing, so asking about a creature that did no damage does not make it
    // an attacker.
    const auto found = damageMap.find(attackerId);
    if (found == damageMap.end()) return 0;
    int64_t total = 0;
    for (const DamageEntry& entry : found->second) total += entry.damage;
    return total;
}

int32_t Creature::onThink(int32_t& interval)
{
    interval = THINK_INTERVAL_MS;
    return THINK_INTERVAL_MS;
}
