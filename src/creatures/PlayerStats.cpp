// Players: experience and levels, magic level and mana spent, the seven skills with their
// training and tries, the progress percentages, the vocation and the return from death. The
// factors are single-precision and the powers are taken as the formulas always took them, so
// the requirements come out to the same whole numbers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "creatures/Protocol.h"
#include "world/Item.h"

namespace {

struct SkillInfo {
    const char* name;
    float baseTries;  // tries of level 11
};
constexpr SkillInfo SKILLS[SKILL_COUNT] = {
    {"fist fighting", 50}, {"club fighting", 50}, {"sword fighting", 50}, {"axe fighting", 50},
    {"distance fighting", 30}, {"shielding", 100}, {"fishing", 20},
};
constexpr int32_t SKILL_BASE_LEVEL = 11;  // the level whose tries are the base tries

// How much harder each level of a skill gets, by skill and vocation.
constexpr float SKILL_FACTORS[SKILL_COUNT][VOCATION_COUNT] = {
    {1.5f, 1.5f, 1.5f, 1.2f, 1.1f},  // fist
    {2.0f, 2.0f, 1.8f, 1.2f, 1.1f},  // club
    {2.0f, 2.0f, 1.8f, 1.2f, 1.1f},  // sword
    {2.0f, 2.0f, 1.8f, 1.2f, 1.1f},  // axe
    {2.0f, 2.0f, 1.8f, 1.1f, 1.4f},  // distance
    {1.5f, 1.5f, 1.5f, 1.1f, 1.1f},  // shielding
    {1.1f, 1.1f, 1.1f, 1.1f, 1.1f},  // fishing
};
constexpr float MAGIC_FACTORS[VOCATION_COUNT] = {1.0f, 1.1f, 1.1f, 1.4f, 3.0f};
constexpr double MANA_OF_FIRST_LEVEL = 400.0;
constexpr uint32_t MANA_STEP = 20;  // requirements are brought to a multiple of it

struct RingBonus {
    uint16_t wornRing;
    int32_t skill;
    uint32_t bonus;
};
constexpr RingBonus RING_BONUSES[] = {
    {2203, SKILL_FIST, 6}, {2210, SKILL_SWORD, 4}, {2211, SKILL_AXE, 4}, {2212, SKILL_CLUB, 4},
};

// A float conversion as the processor makes it: a value outside the 64-bit range (or no number)
// gives the lowest one, whose low bits are all 0.
int64_t truncateToInt64(long double value)
{
    constexpr long double limit = 9223372036854775808.0L;
    if (!(value > -limit && value < limit)) return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

// A progress percent as the client gets it: truncated to 16 bits, kept in a byte.
uint8_t percentByte(long double value)
{
    return uint8_t(uint16_t(truncateToInt64(value)));
}

// Power by repeated squaring in single precision; a negative power gives the inverse.
float integerPower(float base, int64_t exponent)
{
    uint64_t n = exponent < 0 ? uint64_t(0) - uint64_t(exponent) : uint64_t(exponent);
    float result = (n & 1) ? base : 1.0f;
    while (n >>= 1) {
        base = base * base;
        if (n & 1) result = result * base;
    }
    return exponent < 0 ? 1.0f / result : result;
}

uint32_t skillPercent(uint32_t tries, uint32_t need)
{
    return uint32_t(truncateToInt64(uint32_t(tries * 100u) / double(need)));
}

}  // namespace

int32_t Player::vocationIndex(int32_t forVocation)
{
    // A vocation outside the tables reads as none: only a file or a script can bring one.
    return forVocation >= 0 && forVocation < VOCATION_COUNT ? forVocation : 0;
}

bool Player::hasExperienceFor(int32_t forLevel) const
{
    const int64_t required = getExpForLevel(forLevel);
    return required < 0 || experience >= uint64_t(required);
}

int64_t Player::getExpForNextLevel() const
{
    return int64_t(uint64_t(getExpForLevel(level + 1)) - experience);
}

int32_t Player::getManaForNextMagicLevel() const
{
    return int32_t(int64_t(getReqMana(magLevel + 1, vocation)) - manaSpent);
}

void Player::addExp(uint64_t points)
{
    experience += points;
    const int32_t oldLevel = level;
    // The requirement grows with every level, but beyond the highest level it no longer fits.
    while (level < MAX_PLAYER_LEVEL && hasExperienceFor(level + 1)) {
        ++level;
        healthMax += byVocation(serverConfig.settings.hpgain, vocation);
        health += byVocation(serverConfig.settings.hpgain, vocation);
        manaMax += byVocation(serverConfig.settings.managain, vocation);
        mana += byVocation(serverConfig.settings.managain, vocation);
        capacity += byVocation(serverConfig.settings.capgain, vocation);
    }
    if (level == oldLevel) return;
    // The game stores the new speed and tells the spectators; storing it here first would leave
    // the game nothing to change, and nobody would see it. Out of the world nobody is to be told.
    if (gameWorld && !removed) {
        gameWorld->changeSpeed(getID(), uint16_t(calcBaseSpeed()));
    } else {
        updateBaseSpeed();
    }
    sendTextMessage(TEXTMSG_PROGRESS, "You advanced from level " + std::to_string(oldLevel) + " to level " +
                                          std::to_string(level) + ".");
    sendStats();
}

uint32_t Player::getReqMana(int32_t magicLevel, int32_t forVocation)
{
    const float power = integerPower(MAGIC_FACTORS[vocationIndex(forVocation)], int64_t(magicLevel) - 1);
    const uint32_t raw = uint32_t(truncateToInt64(double(power) * MANA_OF_FIRST_LEVEL));
    // Rounded to the nearest step; exactly half a step goes up.
    const uint32_t rest = raw % MANA_STEP;
    return rest < MANA_STEP / 2 ? raw - rest : raw - rest + MANA_STEP;
}

void Player::addManaSpent(int32_t amount)
{
    if (amount == 0) return;
    manaSpent = int32_t(int64_t(manaSpent) + int64_t(amount) * byVocation(serverConfig.settings.manamul, vocation));
    const uint32_t need = getReqMana(magLevel + 1, vocation);
    if (access >= serverConfig.settings.accessprotect || manaSpent < int64_t(need)) return;
    manaSpent = int32_t(int64_t(manaSpent) - need);
    const int32_t oldLevel = magLevel++;
    sendTextMessage(TEXTMSG_PROGRESS, "You advanced from magic level " + std::to_string(oldLevel) +
                                          " to magic level " + std::to_string(magLevel) + ".");
    sendStats();
}

uint32_t Player::getReqSkillTries(int32_t skill, int32_t skillLevel, int32_t forVocation)
{
    if (skill < 0 || skill >= SKILL_COUNT) return 0;
    std::array<CachedSkillTries, 2>& cache = triesCache[size_t(skill)];
    for (const CachedSkillTries& entry : cache) {
        if (entry.level == skillLevel && entry.vocation == forVocation) return entry.tries;
    }
    const float power =
        ::powf(SKILL_FACTORS[skill][vocationIndex(forVocation)], float(int64_t(skillLevel) - SKILL_BASE_LEVEL));
    const uint32_t tries = uint32_t(truncateToInt64((long double)power * SKILLS[skill].baseTries));
    cache[cache[0].level <= cache[1].level ? 0 : 1] = CachedSkillTries{tries, skillLevel, forVocation};
    return tries;
}

void Player::addSkillTryInternal(uint32_t tries, int32_t skill)
{
    if (skill < 0 || skill >= SKILL_COUNT) return;
    PlayerSkill& trained = skills[size_t(skill)];
    trained.tries += tries;
    const uint32_t need = getReqSkillTries(skill, int32_t(trained.level) + 1, vocation);
    if (trained.tries < need) {
        const uint32_t percent = skillPercent(trained.tries, need);
        if (percent != trained.percent) {
            trained.percent = percent;
            sendSkills();
        }
        return;
    }
    ++trained.level;
    trained.tries = 0;  // tries beyond the requirement are not carried over
    trained.percent = 0;
    sendTextMessage(TEXTMSG_PROGRESS, "You advanced in " + getSkillName(uint32_t(skill)) + ".");
    sendSkills();
}

void Player::addSkillTry(int32_t tries)
{
    const auto train = [this, tries](int32_t skill) {
        const int32_t factor = byVocation(skill == SKILL_DIST ? serverConfig.settings.distmul : serverConfig.settings.weaponmul, vocation);
        addSkillTryInternal(uint32_t(tries * factor), skill);
    };
    for (const int32_t slot : {SLOT_RIGHT, SLOT_LEFT}) {
        const Item* weapon = items[slot];
        if (!weapon || !weapon->isWeapon()) continue;
        switch (weapon->getWeaponType()) {
        case WEAPON_SWORD: return train(SKILL_SWORD);
        case WEAPON_CLUB: return train(SKILL_CLUB);
        case WEAPON_AXE: return train(SKILL_AXE);
        case WEAPON_SHIELD: continue;
        case WEAPON_DIST: return train(getDistItem() ? SKILL_DIST : SKILL_FIST);
        case WEAPON_MAGIC: return;  // wands and rods train nothing
        default: return train(SKILL_FIST);
        }
    }
    train(SKILL_FIST);
}

void Player::addSkillShieldTry(int32_t tries)
{
    for (const int32_t slot : {SLOT_RIGHT, SLOT_LEFT}) {
        const Item* item = items[slot];
        if (item && item->getWeaponType() == WEAPON_SHIELD) {
            addSkillTryInternal(uint32_t(tries * byVocation(serverConfig.settings.shieldmul, vocation)), SKILL_SHIELD);
            return;
        }
    }
}

uint32_t Player::getSkill(int32_t skill, int32_t part) const
{
    if (skill < 0 || skill >= SKILL_COUNT) return 0;
    const PlayerSkill& value = skills[size_t(skill)];
    switch (part) {
    case SKILL_PART_LEVEL: {
        uint32_t bonus = 0;
        const Item* ring = items[SLOT_RING];
        for (const RingBonus& ringBonus : RING_BONUSES) {
            if (ring && ring->getId() == ringBonus.wornRing && ringBonus.skill == skill) bonus = ringBonus.bonus;
        }
        return value.level + bonus;
    }
    case SKILL_PART_TRIES: return value.tries;
    case SKILL_PART_PERCENT: return value.percent;
    default: return 0;
    }
}

std::string Player::getSkillName(uint32_t skill)
{
    return skill < uint32_t(SKILL_COUNT) ? SKILLS[skill].name : "unknown";
}

void Player::setVocation(int32_t newVocation)
{
    if (vocation != 0) {
        consoleOut.line("Player: setVocation: already has vocation!");
    } else if (newVocation >= 1 && newVocation < VOCATION_COUNT) {
        vocation = newVocation;
    } else {
        consoleOut.line("Player: setVocation: invalid vocation!");
    }
}

void Player::updateLevelPercent()
{
    const int64_t current = getExpForLevel(level);
    const int64_t next = getExpForLevel(level + 1);
    const int64_t gained = int64_t((experience - uint64_t(current)) * 100u);
    levelPercent = percentByte((long double)gained / (long double)(__int128(next) - current));
}

void Player::updateMagLevelPercent()
{
    magLevelPercent = percentByte(manaSpent / (long double)getReqMana(magLevel + 1, vocation) * 100.0L);
}

void Player::updateSkillPercent(int32_t skill)
{
    if (skill < 0 || skill >= SKILL_COUNT) return;
    PlayerSkill& value = skills[size_t(skill)];
    value.percent = skillPercent(value.tries, getReqSkillTries(skill, int32_t(value.level) + 1, vocation));
}

int64_t Player::getLostExperience()
{
    const __int128 lost = __int128(experience) * serverConfig.settings.diepercent[DIE_PERCENT_EXPERIENCE] / 100;
    return int64_t(std::clamp<__int128>(lost, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()));
}

void Player::revive()
{
    if (health > 0) return;
    health = healthMax;
    pos = masterPos;
    // A death penalty above 100 percent takes all, never more than all.
    const int64_t lost = getLostExperience();
    if (lost > 0) {
        experience = uint64_t(lost) > experience ? 0 : experience - uint64_t(lost);
    } else {
        experience += uint64_t(0) - uint64_t(lost);
    }
    while (level > 1 && !hasExperienceFor(level)) {
        --level;
        healthMax = std::max(0, healthMax - byVocation(serverConfig.settings.hpgain, vocation));
        health = healthMax;
        manaMax = std::max(0, manaMax - byVocation(serverConfig.settings.managain, vocation));
        mana = manaMax;
        capacity = std::max(0.0, capacity - byVocation(serverConfig.settings.capgain, vocation));
    }
}

void Player::sendSkills() const
{
    if (client) client->sendSkills();
}
