// Players: construction and destruction with the items they hold, the accessors that read
// settings and the look text.
#include "creatures/Player.h"

#include <algorithm>

#include "foundation/ServerConfig.h"
#include "world/Container.h"
#include "world/Item.h"

CreatureRegistry<Player> playerRegistry;

namespace {

constexpr int32_t FIRST_MAGIC_LEVEL = 20;  // before the player file is read
constexpr int32_t SEX_FEMALE = 0;
constexpr int32_t GUILD_MEMBER_SHOWN = 1;  // a status above it shows in look texts

}  // namespace

Player::Player(const std::string& playerName, std::unique_ptr<Protocol> connection)
    : maxDepotItems(serverConfig.settings.maxdepotitem), name(playerName), client(std::move(connection))
{
    level = 1;
    magLevel = FIRST_MAGIC_LEVEL;
    // A character without a file is saved with its own look type: a look type of 0 would make
    // the client read its outfit as an item's and lose its place in the stream.
    lookMaster = lookType;
    // The connection gets a plain pointer back to the player that owns it.
    if (client) client->setPlayer(this);
}

Player::~Player()
{
    for (Item*& item : items) {
        // Gives up the player's reference instead of deleting, since an item can have other
        // holders.
        if (item) item->release();
        item = nullptr;
    }
    // The pointers are used without a null test, so a null depot must never be put into the map.
    for (auto& depot : depots) depot.second->release();
    depots.clear();
}

int32_t Player::byVocation(const int32_t (&setting)[VOCATION_COUNT], int32_t forVocation)
{
    // The parameter type accepts only tables of exactly VOCATION_COUNT values, and vocationIndex
    // turns a vocation outside them into 0, so the index stays in range.
    return setting[vocationIndex(forVocation)];
}

bool Player::isAttackable() const
{
    // The limit itself is already protected: with accessprotect at 1, access 0 can be attacked and
    // access 1 cannot.
    return access < serverConfig.settings.accessprotect;
}

bool Player::isPushable() const
{
    return access < serverConfig.settings.accessprotect && getSleepTicks() <= 0;
}

bool Player::isPremium() const
{
    // The freepremmy setting makes every player premium, whatever premium time is left.
    return serverConfig.settings.freepremmy || premiumTicks > 0;
}

bool Player::hasNoVocation() const
{
    // A privileged player does not count as lacking a vocation, even with vocation 0.
    return access < serverConfig.settings.accessprotect && vocation == 0;
}

void Player::setGuildInfo(int32_t status, int32_t id, const std::string& guild, const std::string& rank,
                          const std::string& nick)
{
    guildStatus = status;
    guildId = id;
    guildName = guild;
    guildRank = rank;
    guildNick = nick;
}

bool Player::knowsSpell(const std::string& words) const
{
    // The words must match exactly, letter case included.
    return std::find(learnedSpells.begin(), learnedSpells.end(), words) != learnedSpells.end();
}

bool Player::getStorageValue(uint32_t key, int32_t& value) const
{
    const auto found = storage.find(key);
    // The value is written in both cases, 0 for a key never stored; only the result tells that
    // from a stored 0.
    value = found != storage.end() ? found->second : 0;
    return found != storage.end();
}

int32_t Player::getPlayerInfo(uint32_t code) const
{
    switch (code) {
    case INFO_LEVEL: return level;
    case INFO_LEVEL_PERCENT: return levelPercent;
    case INFO_HEALTH: return health;
    case INFO_MAX_HEALTH: return healthMax;
    case INFO_MANA: return mana;
    case INFO_MAX_MANA: return manaMax;
    case INFO_MAGIC_LEVEL_PERCENT:
    case INFO_MAGIC_LEVEL_PERCENT_AGAIN: return magLevelPercent;
    case INFO_MAGIC_LEVEL: return magLevel;
    case INFO_HUNDRED: return 100;
    default: return 0;
    }
}

std::string Player::getVocationName() const
{
    const int32_t index = vocationIndex(vocation);
    // Promotion counts only while the player is premium, so the plain name returns when premium
    // time ends although the promoted flag stays set.
    return isPromotionActive() ? serverConfig.settings.promoted_vocations[index] : serverConfig.settings.vocations[index];
}

std::string Player::getDescription(bool self) const
{
    const bool female = sex == SEX_FEMALE;
    // Each sentence added later brings its own leading space. A woman of level 8 with a vocation,
    // guild status 2 and no rank text reads, to others, as her name, " (Level 8).", " She is "
    // with the vocation, then " She is a member of " with the guild.
    std::string text;
    if (self) {
        text = "yourself.";
        if (vocation != 0) text += " You are " + getVocationName() + ".";
    } else {
        text = name + " (Level " + std::to_string(level) + ").";
        if (vocation != 0) text += std::string(female ? " She" : " He") + " is " + getVocationName() + ".";
    }
    // A status of 1 or less adds nothing, even when a guild name is set.
    if (guildStatus > GUILD_MEMBER_SHOWN) {
        text += self ? " You are " : female ? " She is " : " He is ";
        text += guildRank.empty() ? "a member" : guildRank;
        text += " of " + guildName;
        if (!guildNick.empty()) text += " (" + guildNick + ")";
        text += ".";
    }
    return text;
}
