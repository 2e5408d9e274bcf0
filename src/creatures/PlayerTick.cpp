// Players: the duties of each think tick (regeneration by the vocation's tables, the worn ring,
// the ammunition light, the skull, kill and premium timers) and death: the penalty on magic level
// and skills with the downgrade text, and the death list. The game calls the duties in turn from
// its think tick (Game::checkCreature); everything runs under the game lock.
#include <algorithm>
#include <cstdint>
#include <string>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "world/Item.h"
#include "world/Items.h"

namespace {

constexpr int32_t PLAYER_THINK_MS = 1000;

// Think ticks between two regenerations and the points each gives, by vocation.
struct Regeneration {
    uint16_t ticks;
    int32_t amount;
};
struct RegenerationTable {
    Regeneration promoted[VOCATION_COUNT];
    Regeneration plain[VOCATION_COUNT];
};
constexpr RegenerationTable MANA_REGENERATION = {
    {{6, 1}, {2, 1}, {2, 1}, {3, 1}, {6, 1}},
    {{6, 1}, {3, 1}, {3, 1}, {4, 1}, {6, 1}},
};
constexpr RegenerationTable HEALTH_REGENERATION = {
    {{6, 1}, {6, 1}, {6, 1}, {3, 1}, {2, 1}},
    {{6, 1}, {6, 1}, {6, 1}, {4, 1}, {3, 1}},
};
// A vocation the tables do not know regenerates this much at every tick.
constexpr int32_t UNLISTED_VOCATION_AMOUNT = 5;

// Rings in their worn form (Item::transformOnEquip) and what each does at every tick.
enum : uint16_t {
    RING_INVISIBLE = 2202,    // invisible while its time lasts
    RING_MANA_SHIELD = 2204,  // a mana shield while its time lasts
    RING_LIFE = 2205,         // regenerates by "LifeRingMana" and "LifeRingHealth"
    RING_SPEED = 2206,        // a speed item of the base speed
    RING_HEALING = 2216,      // regenerates by "RoHMana" and "RoHHealth"
};

// The current value moved by the amount, but never beyond the maximum; a value above the
// maximum is brought down to it.
int32_t regain(int32_t value, int32_t maximum, int64_t amount)
{
    return int32_t(value + std::min<int64_t>(amount, int64_t(maximum) - value));
}

}  // namespace

int32_t Player::onThink(int32_t& interval)
{
    interval = PLAYER_THINK_MS;
    return PLAYER_THINK_MS;
}

int32_t Player::regenerationWait(bool ofMana) const
{
    const RegenerationTable& table = ofMana ? MANA_REGENERATION : HEALTH_REGENERATION;
    if (!promoted) return table.plain[vocation].ticks;
    const int32_t wait = table.promoted[vocation].ticks;
    const Item* ring = items[SLOT_RING];
    if (!ofMana || !ring || (ring->getId() != RING_LIFE && ring->getId() != RING_HEALING)) return wait;
    // The ring regenerates by itself at every tick (checkRings): for mana the promotion's short
    // wait gives way to three quarters of the ordinary one, when that is longer.
    const int32_t ordinary = table.plain[vocation].ticks;
    return std::max(wait, ordinary - ordinary / 4);
}

bool Player::regenerate(bool ofMana)
{
    uint16_t& counter = ofMana ? manaRegenTicks : healthRegenTicks;
    ++counter;
    int32_t amount = UNLISTED_VOCATION_AMOUNT;
    if (vocation >= 0 && vocation < VOCATION_COUNT) {
        if (counter < regenerationWait(ofMana)) return false;
        counter = 0;
        const RegenerationTable& table = ofMana ? MANA_REGENERATION : HEALTH_REGENERATION;
        amount = (promoted ? table.promoted : table.plain)[vocation].amount;
    }
    const Settings& settings = serverConfig.settings;
    if (ofMana) {
        mana = regain(mana, manaMax, int64_t(amount) * settings.manatickmul);
    } else {
        health = regain(health, healthMax, int64_t(amount) * settings.healthtickmul);
    }
    return true;
}

bool Player::regenerateMana()
{
    return regenerate(true);
}

bool Player::regenerateHealth()
{
    return regenerate(false);
}

void Player::checkRings(int32_t interval)
{
    if (Item* ring = items[SLOT_RING]; ring && ring->getTime() > 0) {
        ring->decreaseTime(interval);
        if (ring->getTime() < 1) {
            discardInventoryItem(SLOT_RING);  // used up
            sendSkills();
        }
    }
    // From here on the slot as the ring's time left it.
    const Item* ring = items[SLOT_RING];
    const uint16_t worn = ring ? ring->getId() : 0;

    const uint8_t speedWorn = worn == RING_SPEED ? 1 : 0;
    if (speedWorn != speedRing) {
        speedRing = speedWorn;
        updateBaseSpeed();
        speedChangeTicks = 0;
        sendChangeSpeed(this);
        sendIcons();
    }

    if (worn == RING_LIFE || worn == RING_HEALING) {
        const bool life = worn == RING_LIFE;
        mana = regain(mana, manaMax, serverConfig.read(life ? configkey::LifeRingMana : configkey::RoHMana));
        health = regain(health, healthMax, serverConfig.read(life ? configkey::LifeRingHealth : configkey::RoHHealth));
    }

    const bool shieldWorn = worn == RING_MANA_SHIELD;
    if (shieldWorn) manaShieldTicks = ring->getTime();
    if (shieldWorn != ringManaShield) {
        ringManaShield = shieldWorn;
        if (!shieldWorn) manaShieldTicks = 0;
        sendIcons();
    }

    const bool invisibleWorn = worn == RING_INVISIBLE;
    if (invisibleWorn) invisibleTicks = ring->getTime();
    if (invisibleWorn != ringInvisible) {
        ringInvisible = invisibleWorn;
        if (!invisibleWorn) invisibleTicks = 0;
        if (gameWorld) gameWorld->creatureChangeOutfit(this);
    }
}

void Player::checkAmmoLight()
{
    const Item* ammo = items[SLOT_AMMO];
    const int32_t id = ammo ? ammo->getId() : 0;
    if (id == lastAmmoId) return;
    const ItemType& before = itemTypeRegistry.getType(uint16_t(lastAmmoId));
    const ItemType& now = itemTypeRegistry.getType(uint16_t(id));
    // Only a change of level counts: another colour of the same level keeps the old light.
    if (before.lightLevel != now.lightLevel && gameWorld)
        gameWorld->creatureChangeLight(this, uint8_t(now.lightLevel), uint8_t(now.lightColor));
    lastAmmoId = id;
}

bool Player::checkSkullTicks(int32_t interval)
{
    if (banned) kick();
    bool skullEnded = false;
    if (skullTicks > 0) {
        skullTicks -= interval;
        if (skullTicks <= 0) {
            skullTicks = 0;
            skull = 0;
            skullEnded = true;
        }
    }
    if (skullKills > 0) {
        const int32_t fragTime = serverConfig.settings.fragtime;
        if (skullAbsolve <= 0) {
            skullAbsolve = fragTime;
        } else {
            skullAbsolve -= interval;
            if (skullAbsolve <= 0) {
                --skullKills;
                skullAbsolve = skullKills > 0 ? fragTime : 0;
            }
        }
    }
    return skullEnded;
}

void Player::decreasePremiumTicks(int32_t interval)
{
    if (premiumTicks > 0) premiumTicks = std::max(0, premiumTicks - interval);
}

void Player::onDie()
{
    const Settings& settings = serverConfig.settings;

    // Magic level: a share of all the mana spent on the levels reached and towards the next.
    int64_t manaTotal = manaSpent;
    for (int32_t m = 1; m <= magLevel; ++m) manaTotal += getReqMana(m, vocation);
    int64_t manaLost = int64_t(settings.diepercent[DIE_PERCENT_MANA] * double(manaTotal) / 100.0);
    while (manaSpent < manaLost) {
        // A penalty above everything spent ends at magic level 0, with nothing spent.
        if (magLevel <= 0) {
            manaSpent = 0;
            manaLost = 0;
            break;
        }
        manaLost -= manaSpent;
        manaSpent = int32_t(getReqMana(magLevel, vocation));
        --magLevel;
    }
    manaSpent = int32_t(manaSpent - manaLost);

    // Skills: a share of all the tries spent from level 11 on, never below level 10.
    constexpr uint32_t LOWEST_SKILL_LEVEL = 10;
    for (int32_t id = 0; id < SKILL_COUNT; ++id) {
        PlayerSkill& skill = skills[size_t(id)];
        int64_t total = skill.tries;
        for (int64_t l = LOWEST_SKILL_LEVEL + 1; l <= int64_t(skill.level); ++l)
            total += getReqSkillTries(id, int32_t(l), vocation);
        int64_t lost = int64_t(settings.diepercent[DIE_PERCENT_SKILLS] * double(total) / 100.0);
        while (skill.tries < lost) {
            lost -= skill.tries;
            skill.tries = getReqSkillTries(id, int32_t(skill.level), vocation);
            if (skill.level <= LOWEST_SKILL_LEVEL) {
                skill.level = LOWEST_SKILL_LEVEL;
                skill.tries = 0;
                lost = 0;
                break;
            }
            --skill.level;
        }
        skill.tries = uint32_t(skill.tries - lost);
    }

    // Level: only told here; revive takes the experience away when the player is saved.
    const int64_t remaining = int64_t(experience) - getLostExperience();
    int32_t newLevel = level;
    while (newLevel >= 2 && remaining < getExpForLevel(newLevel)) --newLevel;
    if (newLevel != level)
        sendTextMessage(TEXTMSG_PROGRESS, "You were downgraded from level " + std::to_string(level) + " to level " +
                                              std::to_string(newLevel) + ".");
}

void Player::addDeath(const std::string& killerName, int32_t killedAtLevel, int32_t time)
{
    deaths.push_back(DeathRecord{killerName, killedAtLevel, time});
    while (!deaths.empty() && int64_t(deaths.size()) > serverConfig.settings.maxdeathentries) deaths.pop_front();
}
