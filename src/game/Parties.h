// Who is in which party and who invited whom, by creature id. A party has no object of its own:
// it is the players whose party id is its leader's creature id (the leader's own included). An
// invitation is noted on both sides, in the inviter's list of invited players and the invited
// player's list of inviters, and always leaves both together. The game's rules (GameParty.cpp)
// change it; it has no lock of its own and is used under the game lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// The party side of one player in the world.
struct PartyMembership {
    uint32_t leaderId = 0;               // creature id of the party's leader, 0 in none
    std::vector<uint32_t> invitedBy;     // players whose invitation this one has, in order
    std::vector<uint32_t> invited;       // players this one invited, in order
};

class Parties {
public:
    // The leader's creature id, 0 for a player in no party.
    uint32_t partyOf(uint32_t playerId) const;
    bool isLeader(uint32_t playerId) const { return playerId != 0 && partyOf(playerId) == playerId; }
    // Both in one party (never for players in none).
    bool sameParty(uint32_t firstId, uint32_t secondId) const;
    // The players of the party other than the leader.
    size_t memberCount(uint32_t leaderId) const;
    void setParty(uint32_t playerId, uint32_t leaderId);

    // The inviter invited the invited player and that one has not taken it up or lost it.
    bool hasInvited(uint32_t inviterId, uint32_t invitedId) const;
    bool hasInvitations(uint32_t inviterId) const;
    const std::vector<uint32_t>& invitersOf(uint32_t invitedId) const;
    const std::vector<uint32_t>& invitedBy(uint32_t inviterId) const;
    // Notes the invitation, once however often it is given.
    void invite(uint32_t inviterId, uint32_t invitedId);
    // False when there was no such invitation.
    bool dropInvitation(uint32_t inviterId, uint32_t invitedId);
    // Every invitation the player has; its inviters, in the order they invited it.
    std::vector<uint32_t> dropInvitationsTo(uint32_t invitedId);

    // A player leaving the world: its entry goes, with every invitation to or from it. The
    // players who had invited it are appended to invitersLeft.
    void forget(uint32_t playerId, std::vector<uint32_t>& invitersLeft);

private:
    PartyMembership& entry(uint32_t playerId) { return players[playerId]; }
    // Takes the id out of the player's list; false when it was not there.
    bool eraseFrom(uint32_t playerId, std::vector<uint32_t> PartyMembership::*list, uint32_t id);
    const PartyMembership* find(uint32_t playerId) const;
    // An entry that holds nothing more goes, so the map holds only players with a party side.
    void dropIfEmpty(uint32_t playerId);

    std::map<uint32_t, PartyMembership> players;
};
