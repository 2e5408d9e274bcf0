// The guilds: each a name and its members with their status, rank and nick, kept in guilds.xml
// across restarts. NPC scripts found guilds and change memberships by player name; an online
// player carries a copy of its membership that the game refreshes. A membership that is not
// there is a false answer to the caller, never an error thrown at it: the callers are script
// functions, and the script goes on. The registry has no lock: every use but the start-up load
// runs under the game lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "foundation/FileImage.h"

class Player;

struct GuildMember {
    int32_t status = 0;  // 0 counts as no membership for the look-ups by player name
    std::string name;    // compared exactly
    std::string rank;
    std::string nick;
};

class Guild {
public:
    Guild(int32_t guildId, std::string guildName) : id(guildId), name(std::move(guildName)) {}

    int32_t getId() const { return id; }
    const std::string& getName() const { return name; }
    const std::vector<GuildMember>& getMembers() const { return members; }

    // Every operation by player name acts on the first member of that exact name.
    void addMember(const std::string& playerName, int32_t status, const std::string& rank, const std::string& nick);
    const GuildMember* findMember(const std::string& playerName) const;
    int32_t getMemberStatus(const std::string& playerName) const;  // 0 without such a member
    bool setMemberStatus(const std::string& playerName, int32_t status);
    // Sets status and rank and keeps the nick; a player not listed yet joins with an empty nick.
    void setMemberInfo(const std::string& playerName, int32_t status, const std::string& rank);
    bool removeMember(const std::string& playerName);
    bool setMemberNick(const std::string& playerName, const std::string& nick);
    // Copies this guild's data into the player when the guild lists the player's name.
    bool pushInfoToPlayer(Player* player) const;
    // One "member" element per member, in order.
    void saveMembers(xmlNodePtr guildElement) const;

private:
    std::vector<GuildMember>::const_iterator firstNamed(const std::string& playerName) const;
    GuildMember* member(const std::string& playerName);

    int32_t id;  // valid for one run of the server; not stored
    std::string name;
    std::vector<GuildMember> members;  // in order of addition
};

class Guilds {
public:
    static constexpr int32_t FIRST_GUILD_ID = 16;

    // <datadir>guilds.xml
    static std::string filePath();
    // False when the file is missing, malformed or not rooted in "guilds". Elements without the
    // attributes they need are skipped.
    bool Load();
    bool Load(const std::string& path);
    // A failed write prints "Failed to save " and the path; the old file stays.
    bool Save();
    bool Save(const std::string& path);
    // The file as the guilds stand, for a write later (a server save writes it outside the game
    // lock); nothing, with the same line printed, when it cannot be made.
    std::optional<FileImage> takeImage() const;
    std::optional<FileImage> takeImage(const std::string& path) const;

    // False when a guild of exactly that name exists.
    bool CreateGuild(const std::string& guildName);
    bool DeleteGuild(const std::string& guildName);

    // By player name: the first guild in list order that lists the player (with a non-zero
    // status, for the two look-ups).
    std::string GetGuildNameOf(const std::string& playerName) const;  // empty when none
    int32_t GetGuildStatusOf(const std::string& playerName) const;    // 0 when none
    bool SetGuildStatus(const std::string& playerName, int32_t status);
    // In the guild of that exact name only; the player joins it when not listed there.
    bool SetGuildInfo(const std::string& playerName, int32_t status, const std::string& rank,
                      const std::string& guildName);
    bool ClearGuildInfo(const std::string& playerName);
    bool SetGuildTitle(const std::string& playerName, const std::string& nick);
    // The first guild that lists the player's name gives its data; without one, no guild at all.
    void RefreshPlayerGuildInfo(Player* player) const;

    const std::list<std::unique_ptr<Guild>>& getGuilds() const { return guilds; }

private:
    Guild* addGuild(const std::string& guildName);
    Guild* findGuild(const std::string& guildName) const;
    Guild* guildListing(const std::string& playerName) const;

    std::list<std::unique_ptr<Guild>> guilds;  // in order of loading and founding
    int32_t nextGuildId = FIRST_GUILD_ID;
};
