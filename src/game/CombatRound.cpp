// The combat round's blow and the aftermath of every hit: protection items, the blow's formula
// with shield, armour and the fight rules, weapon conditions, damage points, a death with its
// corpse, loot, death list and experience, and the blood left behind. The magic applied to a tile
// is the round's other way in (GameMagic.cpp). Everything runs under the game lock.
#include "game/CombatRound.h"

#include <algorithm>
#include <string>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

// Protection worn against damage: the necklace rows in the order tried (at most one applies),
// then the ring.
struct Protection {
    uint16_t itemId;
    uint32_t kinds;  // DamageKind bits it answers
    double factor;
};
constexpr uint32_t EVERY_KIND = 0xFFFFFFFF;
constexpr Protection NECKLACES[] = {
    {2197, EVERY_KIND, 0.05},     {2200, EVERY_KIND, 0.95},         {2201, DAMAGE_FIRE, 0.9},
    {2132, DAMAGE_POISON, 0.9},   {2161, DAMAGE_ENERGY, 0.9},       {2198, EVERY_KIND, 0.9},
    {2126, DAMAGE_MANA_DRAIN, 0.5}, {2199, DAMAGE_LIFE_DRAIN, 0.05},
};
constexpr Protection RINGS[] = {{2164, EVERY_KIND, 0.9}};

// The weapons that burn, poison or shock what they hit, and the condition each group gives.
struct WeaponCondition {
    std::vector<uint16_t> itemIds;
    uint8_t textColor;
    uint8_t damageEffect;
    uint8_t hitEffect;
    uint32_t kind;
    int32_t minDamage, maxDamage;
    int32_t intervalMs;
    int32_t firings;
};
const WeaponCondition WEAPON_CONDITIONS[] = {
    {{2432, 2392, 2425, 2400, 2407, 2426, 2430}, 199, 15, 15, DAMAGE_FIRE, 6, 45, 800, 1},
    {{2411, 2409, 2435, 2381, 2387, 2408, 2423, 2429}, 30, 8, 8, DAMAGE_POISON, 2, 15, 800, 2},
    {{2436, 2390, 2393, 2421, 2427, 2434, 2377, 2391, 2396, 2414, 2415, 2431}, 71, 11, 11, DAMAGE_ENERGY, 13, 56,
     800, 1},
};
constexpr uint16_t ITEM_BREAKS_AFTER_HIT = 2396;  // a hand holding it loses it after a damaging hit
constexpr int32_t HANDS[] = {SLOT_RIGHT, SLOT_LEFT};

constexpr int32_t BLOCK_ROLLS = 10000;  // the block roll is the generator's value modulo this
constexpr uint16_t ITEM_SPEAR = 2389;  // a thrown spear that is not lost lands on the target
constexpr int32_t SPEAR_LOSS_ROLL = 100000;
constexpr uint16_t ITEM_SPLASH = 2019;  // left by a hit
constexpr uint16_t ITEM_POOL = 2025;    // left by a death
constexpr int32_t NO_SPLASH = -1;

bool isPrivileged(const Creature* creature)
{
    return creature && creature->access >= serverConfig.settings.accessprotect;
}

// The first row for the item that answers the kinds lowers the damage and takes a charge.
template <size_t N>
void applyWorn(const Protection (&rows)[N], Item* item, uint32_t kinds, double& value)
{
    if (!item || item->getCharges() <= 0) return;
    for (const Protection& row : rows) {
        if (row.itemId != item->getId() || (row.kinds & kinds) == 0) continue;
        value *= row.factor;
        item->useCharge();
        return;
    }
}

// "You recognize <name>. " and, with a killer, who killed the player.
std::string corpseDescription(const Player& dead, const Creature* killer)
{
    std::string text = "You recognize " + dead.getName() + ". ";
    if (!killer) return text;
    text += dead.getSex() != 0 ? "He" : "She";
    text += " was killed by ";
    text += dynamic_cast<const Player*>(killer) ? killer->getName() : withArticle(lowerCased(killer->getName()));
    return text;
}

}  // namespace

CombatRound::CombatRound(Game& owner, const SpectatorRange& range) : game(owner)
{
    game.collectSpectators(range, spectators);
}

bool CombatRound::inArena(const Creature* creature) const
{
    if (!creature) return false;
    const Tile* tile = game.tileAt(creature->pos);
    return tile && tile->isPvpArena();
}

int32_t CombatRound::applyProtectionItems(Player* player, int32_t damage, uint32_t kinds)
{
    if (!player || kinds == 0) return damage;
    double value = damage;
    // A used-up charm is gone: discarded, so released, rather than forgotten in the slot.
    if (Item* necklace = player->getInventoryItem(SLOT_NECKLACE); necklace && necklace->getCharges() > 0) {
        applyWorn(NECKLACES, necklace, kinds, value);
        if (necklace->getCharges() <= 0) player->discardInventoryItem(SLOT_NECKLACE);
    }
    if (Item* ring = player->getInventoryItem(SLOT_RING); ring && ring->getCharges() > 0) {
        applyWorn(RINGS, ring, kinds, value);
        if (ring->getCharges() <= 0) player->discardInventoryItem(SLOT_RING);
    }
    return int32_t(value);
}

bool CombatRound::isBlocked(int32_t weaponDamage, int32_t defense, int32_t blockRoll)
{
    return int64_t(blockRoll) * weaponDamage < int64_t(defense) * 1000;
}

int32_t CombatRound::afterArmor(int32_t weaponDamage, int32_t armor, int32_t armorRoll)
{
    const double absorbable = weaponDamage * (armor / 100.0);
    return int32_t(weaponDamage - (int64_t(armorRoll / 32768.0 * absorbable) + armor));
}

bool CombatRound::sparedByWorld(int32_t worldType, const Creature* attacker, const Creature* target, bool arena)
{
    if (worldType != WORLD_TYPE_NO_PVP || arena || !attacker) return false;
    const bool targetIsPlayer = dynamic_cast<const Player*>(target) != nullptr;
    if (attacker->isPlayerSummon()) return targetIsPlayer;
    const bool plainPlayer = dynamic_cast<const Player*>(attacker) && !isPrivileged(attacker);
    return plainPlayer && (targetIsPlayer || target->isPlayerSummon());
}

void CombatRound::applyMeleeHit(Creature* attacker, const Position& targetPos, Creature* target)
{
    // 1. An arena sends its losers to the exit instead of killing them.
    const bool arena = inArena(attacker) && inArena(target);
    std::vector<Creature*> arenaLosers;
    Player* attackingPlayer = dynamic_cast<Player*>(attacker);
    Player* targetPlayer = dynamic_cast<Player*>(target);

    // 2. The blow: shield and armour, the players' half, privileges, a world without player combat.
    int32_t damage = attacker->getWeaponDamage();
    const int32_t armor = target->getArmor();
    const int32_t defense = target->getDefense();
    if (targetPlayer) targetPlayer->addSkillShieldTry(1);
    const int32_t blockRoll = rand15() % BLOCK_ROLLS;
    damage = isBlocked(damage, defense, blockRoll) ? 0 : afterArmor(damage, armor, rand15());
    if (attackingPlayer && targetPlayer) damage -= damage / 2;
    if (isPrivileged(attacker)) damage += 1337;
    if (damage < 0 || isPrivileged(target)) damage = 0;
    if (damage > 0 && sparedByWorld(game.getWorldType(), attacker, target, arena)) damage = 0;

    Tile* tile = game.tileAt(targetPos);
    if (!tile) return;
    int32_t manaDamage = 0;
    bool drawBlood = false;
    if (damage != 0) {
        // 3. Weapon conditions and the weapon that breaks, then protection and the mana shield.
        if (attackingPlayer) {
            for (const int32_t hand : HANDS) {
                const Item* held = attackingPlayer->getInventoryItem(hand);
                if (!held) continue;
                for (const WeaponCondition& group : WEAPON_CONDITIONS) {
                    if (std::find(group.itemIds.begin(), group.itemIds.end(), held->getId()) == group.itemIds.end())
                        continue;
                    game.applyWeaponCondition(target, attacker, group.textColor, group.damageEffect, group.hitEffect,
                                              group.kind, true, group.maxDamage, group.minDamage, group.intervalMs,
                                              group.firings);
                }
            }
            for (const int32_t hand : HANDS) {
                const Item* held = attackingPlayer->getInventoryItem(hand);
                if (held && held->getId() == ITEM_BREAKS_AFTER_HIT) attackingPlayer->discardInventoryItem(hand);
            }
        }
        damage = applyProtectionItems(targetPlayer, damage, DAMAGE_PHYSICAL);
        int32_t healthPart = 0;
        game.applyDamage(target, damage, healthPart, manaDamage, arena ? &arenaLosers : nullptr);
        damage = healthPart;
        if (game.getWorldType() == WORLD_TYPE_PVP) game.onPvP(attacker, target, target->health <= 0);
        drawBlood = true;
    }

    // 4. The hit and its aftermath; a blow always counts as drawing blood for the splash.
    recordHit(tile, target, damage, manaDamage, drawBlood);
    resolveHit(tile, attacker, target, damage, true);

    // 5. A thrown spear leaves the hand, hit or miss: it lands on the target unless it is lost.
    // The hand keeps no spear of its own making, so that throwing never makes spears.
    if (attackingPlayer) throwSpear(attackingPlayer, targetPos);
    // 6. The arena's losers go.
    sendToArenaExits(arenaLosers);
}

void CombatRound::throwSpear(Player* thrower, const Position& targetPos)
{
    for (const int32_t hand : HANDS) {
        Item* spear = thrower->getInventoryItem(hand);
        if (!spear || spear->getId() != ITEM_SPEAR) continue;
        const bool lands = randomRange(1, SPEAR_LOSS_ROLL) > serverConfig.settings.spearlosechance;
        thrower->clearInventorySlot(hand, false);  // the slot's reference is now the spear's own
        if (!lands || !game.placeThing(thrower, targetPos, spear)) game.FreeThing(spear);
        return;
    }
}

void CombatRound::recordHit(Tile* tile, Creature* target, int32_t damage, int32_t manaDamage, bool drawBlood)
{
    hits[tile].emplace_back(target, CombatHit{damage, manaDamage, drawBlood, {}});
}

void CombatRound::resolveHit(Tile* tile, Creature* attacker, Creature* target, int32_t damage, bool drawBlood)
{
    const Position deathPos = target->pos;
    Player* targetPlayer = dynamic_cast<Player*>(target);

    // Damage points: a player's summon shares its damage with its master.
    Creature* master = attacker ? attacker->getMaster() : nullptr;
    if (master && dynamic_cast<Player*>(master)) {
        target->addDamagePoints(attacker, damage / 2);
        target->addDamagePoints(master, damage / 2);
    } else {
        target->addDamagePoints(attacker, damage);
    }
    if (targetPlayer) targetPlayer->sendStats();

    const bool died = target->health <= 0 && !target->removed && killCreature(tile, attacker, target);

    if ((drawBlood || target->health <= 0) && damage > 0 && target->bloodSplash != NO_SPLASH) {
        Item* splash = Item::create(died ? ITEM_POOL : ITEM_SPLASH, uint16_t(target->bloodSplash));
        if (game.placeThing(nullptr, deathPos, splash)) {
            game.queueDecay(splash);
        } else {
            splash->release();  // a splash lies there already
        }
    }
}

bool CombatRound::killCreature(Tile* tile, Creature* attacker, Creature* target)
{
    // Taken out only from where it stands: with the removal sure to succeed, the corpse, the
    // loot and the penalty follow; a creature the world cannot take out does not die now.
    const int32_t stackPos = tile ? tile->getStackIndexOf(target) : STACK_INDEX_NONE;
    if (stackPos == STACK_INDEX_NONE || game.tileAt(target->pos) != tile) return false;
    const Position deathPos = target->pos;
    Player* dead = dynamic_cast<Player*>(target);
    if (dead && attacker) dead->addDeath(attacker->getName(), dead->level, int32_t(currentTimeMillis() / 1000));

    // The loot goes into the corpse before the dead player is saved on its way out.
    Item* corpse = Item::create(uint16_t(target->getLookCorpse()), 0);
    corpse->pos = deathPos;
    if (Container* container = dynamic_cast<Container*>(corpse)) target->dropLoot(container);
    if (dead) {
        dead->onThingDisappear(dead, uint8_t(stackPos));
        dead->onDie();
    }
    game.removeCreature(target);
    target->pos = deathPos;

    if (!tile->addThing(corpse)) {
        corpse->release();  // a full tile takes no corpse
    } else {
        game.sendAddThing(nullptr, deathPos, corpse);
        if (dead) {
            corpse->setSpecialDescription(corpseDescription(*dead, attacker));
            dead->onThingAppear(corpse);
        }
        game.queueDecay(corpse);
    }

    if (!dead || game.getWorldType() == WORLD_TYPE_PVP_ENFORCED) shareExperience(tile, target);
    if (Player* killer = dynamic_cast<Player*>(attacker)) killer->sendStats();
    if (Creature* owner = target->getMaster()) owner->removeSummon(target);
    return true;
}

void CombatRound::shareExperience(Tile* tile, Creature* target)
{
    TileHits& tileHits = getHits(tile);
    const auto hit = std::find_if(tileHits.begin(), tileHits.end(),
                                  [target](const auto& pair) { return pair.first == target; });
    if (hit == tileHits.end()) return;
    for (const uint32_t id : target->getAttackerIds()) {
        Creature* gainer = game.findCreature(id);
        if (!gainer) continue;
        const int64_t gained = target->getGainedExperience(gainer);
        if (gained <= 0) continue;
        if (Player* player = dynamic_cast<Player*>(gainer)) player->addExp(uint64_t(gained));
        // Whoever sees the gainer sees its experience too.
        SpectatorList near;
        game.collectSpectators(SpectatorRange(gainer->pos, true), near);
        for (Creature* spectator : near)
            if (std::find(spectators.begin(), spectators.end(), spectator) == spectators.end())
                spectators.push_back(spectator);
        hit->second.gainers.push_back(gainer);
    }
}

void CombatRound::sendToArenaExits(const std::vector<Creature*>& losers)
{
    for (Creature* loser : losers)
        if (const Tile* tile = game.tileAt(loser->pos)) game.teleport(loser, tile->getPvpArenaExit());
}
