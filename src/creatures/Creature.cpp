// The creature base: construction and destruction with the summons, identity helpers, the
// combat defaults, health and mana loss, and the damage record with the experience share.
#include "creatures/Creature.h"

#include <algorithm>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "world/Tile.h"

namespace {

constexpr int32_t THINK_INTERVAL_MS = 300;
constexpr int32_t MAX_BASE_WEAPON_DAMAGE = 10;

}  // namespace

Creature::Creature() = default;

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

int64_t Creature::getExpForLevel(int32_t level)
{
    const int64_t l = level;
    return ((50 * l / 3 - 100) * l + 283) * l - 200;
}

uint32_t Creature::getImmunities() const
{
    return access < serverConfig.settings.accessprotect ? immunities : PRIVILEGED_IMMUNITIES;
}

void Creature::drainHealth(int32_t damage, std::vector<Creature*>* arenaLosers)
{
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
    summon->setMaster(nullptr);
    summons.erase(found);
}

int32_t Creature::getWeaponDamage() const
{
    return int32_t(rand15() * double(MAX_BASE_WEAPON_DAMAGE) / (RAND15_MAX + 1.0)) + 1;
}

bool Creature::canMoveTo(const Tile* tile) const
{
    return tile && tile->checkBlocking(BLOCK_SOLID) == BLOCK_FREE;
}

void Creature::addDamagePoints(Creature* attacker, int32_t damage)
{
    if (damage <= 0) return;
    damageMap[attacker ? attacker->getID() : 0].push_back(DamageEntry{currentTimeMillis(), damage});
}

int64_t Creature::getGainedExperience(Creature* attacker)
{
    const int64_t total = getTotalDamage();
    const int64_t done = getDamageByCreature(attacker);
    const int64_t lost = getLostExperience();
    const int64_t share = (done > 0 && total > 0) ? lost * done / total : 0;
    const bool killedPlayer = dynamic_cast<const Player*>(this) != nullptr;
    return share * (killedPlayer ? serverConfig.settings.expmulpvp : serverConfig.settings.expmul);
}

std::vector<uint32_t> Creature::getAttackerIds() const
{
    std::vector<uint32_t> ids;
    for (const auto& entry : damageMap) ids.push_back(entry.first);
    return ids;
}

int32_t Creature::getDamageByCreature(Creature* attacker)
{
    return getDamageById(attacker ? attacker->getID() : 0);
}

int32_t Creature::getTotalDamage()
{
    int32_t total = 0;
    for (const auto& entry : damageMap) total += getDamageById(entry.first);
    return total;
}

int32_t Creature::getDamageById(uint32_t attackerId)
{
    const auto found = damageMap.find(attackerId);
    if (found == damageMap.end()) return 0;
    int32_t total = 0;
    for (const DamageEntry& entry : found->second) total += entry.damage;
    return total;
}

int32_t Creature::onThink(int32_t& interval)
{
    interval = THINK_INTERVAL_MS;
    return THINK_INTERVAL_MS;
}
