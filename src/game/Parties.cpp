// The party ids and the invitation lists of the players in the world, by creature id.
#include "game/Parties.h"

#include <algorithm>

namespace {

// Handed out by reference when a player has no entry, so asking for a list never adds one to the
// map.
const std::vector<uint32_t> NO_PLAYERS;

bool holds(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool erase(std::vector<uint32_t>& ids, uint32_t id)
{
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return false;
    ids.erase(found);
    return true;
}

}  // namespace

const PartyMembership* Parties::find(uint32_t playerId) const
{
    const auto found = players.find(playerId);
    return found != players.end() ? &found->second : nullptr;
}

// Called after every removal. It may destroy the entry, so no reference or iterator into it may be
// used afterwards.
void Parties::dropIfEmpty(uint32_t playerId)
{
    const auto found = players.find(playerId);
    if (found == players.end()) return;
    const PartyMembership& side = found->second;
    if (side.leaderId == 0 && side.invitedBy.empty() && side.invited.empty()) players.erase(found);
}

uint32_t Parties::partyOf(uint32_t playerId) const
{
    const PartyMembership* side = find(playerId);
    return side ? side->leaderId : 0;
}

bool Parties::sameParty(uint32_t firstId, uint32_t secondId) const
{
    const uint32_t party = partyOf(firstId);
    return party != 0 && party == partyOf(secondId);
}

size_t Parties::memberCount(uint32_t leaderId) const
{
    // Players with invitations but no party also have entries, with leader id 0; without this test
    // they would be counted as one party.
    if (leaderId == 0) return 0;
    size_t count = 0;
    // Walks the whole map. With players 5, 7 and 9 all holding leader id 5, the count for 5 is 2.
    for (const auto& [id, side] : players)
        if (id != leaderId && side.leaderId == leaderId) ++count;
    return count;
}

void Parties::setParty(uint32_t playerId, uint32_t leaderId)
{
    // Setting 0 on a player without an entry creates one for a moment; the next call removes it
    // again.
    entry(playerId).leaderId = leaderId;
    dropIfEmpty(playerId);
}

bool Parties::hasInvited(uint32_t inviterId, uint32_t invitedId) const
{
    const PartyMembership* side = find(inviterId);
    return side && holds(side->invited, invitedId);
}

bool Parties::hasInvitations(uint32_t inviterId) const
{
    const PartyMembership* side = find(inviterId);
    return side && !side->invited.empty();
}

// The reference points into the player's entry: copy the list before dropping invitations, which
// shrinks it and can remove the entry.
const std::vector<uint32_t>& Parties::invitersOf(uint32_t invitedId) const
{
    const PartyMembership* side = find(invitedId);
    return side ? side->invitedBy : NO_PLAYERS;
}

const std::vector<uint32_t>& Parties::invitedBy(uint32_t inviterId) const
{
    const PartyMembership* side = find(inviterId);
    return side ? side->invited : NO_PLAYERS;
}

void Parties::invite(uint32_t inviterId, uint32_t invitedId)
{
    std::vector<uint32_t>& invited = entry(inviterId).invited;
    if (!holds(invited, invitedId)) invited.push_back(invitedId);
    std::vector<uint32_t>& inviters = entry(invitedId).invitedBy;
    if (!holds(inviters, inviterId)) inviters.push_back(inviterId);
}

// The member pointer picks which of the two lists is searched, so both sides of an invitation
// share this code.
bool Parties::eraseFrom(uint32_t playerId, std::vector<uint32_t> PartyMembership::*list, uint32_t id)
{
    const auto found = players.find(playerId);
    if (found == players.end() || !erase(found->second.*list, id)) return false;
    dropIfEmpty(playerId);
    return true;
}

bool Parties::dropInvitation(uint32_t inviterId, uint32_t invitedId)
{
    // The inviter's list decides whether the invitation exists; if it is not there, the other side
    // is left untouched.
    if (!eraseFrom(inviterId, &PartyMembership::invited, invitedId)) return false;
    eraseFrom(invitedId, &PartyMembership::invitedBy, inviterId);
    return true;
}

std::vector<uint32_t> Parties::dropInvitationsTo(uint32_t invitedId)
{
    // A copy, because each drop below erases from the list being walked.
    std::vector<uint32_t> inviters = invitersOf(invitedId);
    for (const uint32_t inviterId : inviters) dropInvitation(inviterId, invitedId);
    return inviters;
}

void Parties::forget(uint32_t playerId, std::vector<uint32_t>& invitersLeft)
{
    const std::vector<uint32_t> inviters = dropInvitationsTo(playerId);
    invitersLeft.insert(invitersLeft.end(), inviters.begin(), inviters.end());
    for (const uint32_t invitedId : std::vector<uint32_t>(invitedBy(playerId))) dropInvitation(playerId, invitedId);
    // The entry can outlive its invitations while it still holds a party id, so it is erased
    // outright. The party ids of other players stay as they are.
    players.erase(playerId);
}
