// Parties: the invitation, the join, the revoked invitation and the passed leadership a player
// asks for, a member leaving, the end of a party, and a player leaving the world with its party
// side. The state is the game's Parties; what each client shows of it (party shields and the
// party skull) is sent with every change, in the order the client expects. Members are always
// walked in ascending creature id, the order of the player registry.
#include <algorithm>
#include <string>
#include <vector>

#include "creatures/Player.h"
#include "game/Game.h"

namespace {

// Flags of Player::sendCreatureShield.
constexpr uint8_t WITH_PARTY_SKULL = 1;
constexpr uint8_t CLEAR_SKULL = 1;
constexpr uint8_t NO_FLAG = 0;

// The players of the party in registry order. A player on its way out of the world is no longer
// listed there; given as the leaving one, it still counts in its place.
std::vector<Player*> partyMembers(const Parties& parties, uint32_t partyId, Player* leaving)
{
    std::vector<Player*> members;
    for (const auto& [id, player] : playerRegistry)
        if (parties.partyOf(id) == partyId) members.push_back(player);
    if (std::find(members.begin(), members.end(), leaving) == members.end()) {
        const auto after = std::find_if(members.begin(), members.end(),
                                        [leaving](const Player* member) { return member->getID() > leaving->getID(); });
        members.insert(after, leaving);
    }
    return members;
}

// An inviter left with no member and no invitation leads nothing any more: it is in no party, and
// its client, which showed it as leader, shows it plain again.
void endLoneParty(Parties& parties, Player* inviter)
{
    const uint32_t id = inviter->getID();
    if (!parties.isLeader(id) || parties.memberCount(id) > 0 || parties.hasInvitations(id)) return;
    parties.setParty(id, 0);
    inviter->sendCreatureShield(inviter, SHIELD_NONE, NO_FLAG, CLEAR_SKULL);
    inviter->sendCreatureSkull(inviter);
}

}  // namespace

void Game::playerInviteToParty(Player* player, uint32_t invitedId)
{
    ScopedLock lock(gameLock, "Game::playerInviteToParty()");
    Player* invited = findPlayer(invitedId);
    if (!invited || invited == player) return;
    const uint32_t ownId = player->getID();
    // A member that does not lead would leave its party unseen by starting one of its own.
    const uint32_t ownParty = parties.partyOf(ownId);
    if (ownParty != 0 && ownParty != ownId) return;
    if (parties.partyOf(invitedId) != 0) {
        player->sendTextMessage(TEXTMSG_EVENT, invited->getName() + " is already in a party.");
        return;
    }

    parties.setParty(ownId, ownId);
    parties.invite(ownId, invitedId);
    player->sendTextMessage(TEXTMSG_EVENT, invited->getName() + " has been invited.");
    invited->sendTextMessage(TEXTMSG_EVENT, player->getName() + (player->getSex() == 1 ? " invites you to his party."
                                                                                      : " invites you to her party."));
    invited->sendCreatureShield(player, SHIELD_YOU_INVITED, NO_FLAG, NO_FLAG);
    player->sendCreatureShield(player, SHIELD_INVITED_YOU, WITH_PARTY_SKULL, NO_FLAG);
    player->sendCreatureShield(player, SHIELD_LEADER, WITH_PARTY_SKULL, NO_FLAG);
    player->sendCreatureShield(invited, SHIELD_YOU_INVITED, NO_FLAG, NO_FLAG);
    invited->sendCreatureShield(player, SHIELD_INVITED_YOU, NO_FLAG, NO_FLAG);
}

void Game::playerJoinParty(Player* player, uint32_t inviterId)
{
    ScopedLock lock(gameLock, "Game::playerJoinParty()");
    Player* inviter = findPlayer(inviterId);
    const uint32_t ownId = player->getID();
    if (!inviter || inviter == player || !parties.hasInvited(inviterId, ownId)) return;
    // A party that ended since the invitation takes nobody; a player whose own party has members
    // would leave them behind.
    const uint32_t partyId = parties.partyOf(inviterId);
    const uint32_t ownParty = parties.partyOf(ownId);
    if (partyId == 0 || (ownParty != 0 && (ownParty != ownId || parties.memberCount(ownId) > 0))) return;

    parties.setParty(ownId, partyId);
    parties.dropInvitation(inviterId, ownId);
    // A member is invited by nobody: the others who invited it see it plain again.
    for (const uint32_t otherId : parties.dropInvitationsTo(ownId)) {
        Player* other = findPlayer(otherId);
        if (!other) continue;
        other->sendCreatureShield(player, SHIELD_NONE, NO_FLAG, NO_FLAG);
        endLoneParty(parties, other);
    }

    player->sendTextMessage(TEXTMSG_EVENT, "You have joined " + inviter->getName() + "'s party.");
    for (const auto& [id, member] : playerRegistry) {
        if (parties.partyOf(id) == partyId) {
            if (member != player) {
                member->sendTextMessage(TEXTMSG_EVENT, player->getName() + " has joined the party.");
                member->sendCreatureShield(player, SHIELD_MEMBER, WITH_PARTY_SKULL, NO_FLAG);
            }
            player->sendCreatureShield(member, SHIELD_MEMBER, WITH_PARTY_SKULL, NO_FLAG);
        }
        if (id == partyId) player->sendCreatureShield(member, SHIELD_LEADER, WITH_PARTY_SKULL, NO_FLAG);
    }
}

void Game::playerRevokePartyInvitation(Player* player, uint32_t invitedId)
{
    ScopedLock lock(gameLock, "Game::playerRevokePartyInvitation()");
    Player* invited = findPlayer(invitedId);
    if (!invited || !parties.dropInvitation(player->getID(), invitedId)) return;
    player->sendTextMessage(TEXTMSG_EVENT, "Invitation for " + invited->getName() + " has been revoked.");
    invited->sendTextMessage(TEXTMSG_EVENT, player->getName() + " has revoked his invitation.");
    invited->sendCreatureShield(player, SHIELD_NONE, NO_FLAG, NO_FLAG);
    player->sendCreatureShield(invited, SHIELD_NONE, NO_FLAG, NO_FLAG);
    endLoneParty(parties, player);
}

void Game::playerPassPartyLeadership(Player* player, uint32_t newLeaderId)
{
    ScopedLock lock(gameLock, "Game::playerPassPartyLeadership()");
    Player* newLeader = findPlayer(newLeaderId);
    const uint32_t ownId = player->getID();
    if (!newLeader || newLeader == player || !parties.isLeader(ownId) || parties.partyOf(newLeaderId) != ownId)
        return;
    newLeader->sendTextMessage(TEXTMSG_EVENT, "You are now leader of your party.");
    for (const auto& [id, member] : playerRegistry) {
        if (parties.partyOf(id) != ownId) continue;
        if (member != newLeader)
            member->sendTextMessage(TEXTMSG_EVENT, newLeader->getName() + " is now leader of your party.");
        member->sendCreatureShield(newLeader, SHIELD_LEADER, WITH_PARTY_SKULL, NO_FLAG);
        member->sendCreatureShield(player, SHIELD_MEMBER, WITH_PARTY_SKULL, NO_FLAG);
        parties.setParty(id, newLeaderId);
    }
}

void Game::LeaveParty(Player* player)
{
    ScopedLock lock(gameLock, "Game::LeaveParty()");
    const uint32_t partyId = parties.partyOf(player->getID());
    if (partyId == 0) return;
    if (partyId == player->getID()) {
        disbandParty(partyId);
        return;
    }
    const std::string text = player->getName() + " has left the party";
    const std::vector<Player*> members = partyMembers(parties, partyId, player);
    for (Player* member : members) {
        if (member != player) member->sendTextMessage(TEXTMSG_EVENT, text);
        member->sendCreatureShield(player, SHIELD_NONE, NO_FLAG, CLEAR_SKULL);
        player->sendCreatureShield(member, SHIELD_NONE, NO_FLAG, CLEAR_SKULL);
    }
    if (members.size() > 2) {
        player->sendTextMessage(TEXTMSG_EVENT, "You have left the party.");
        parties.setParty(player->getID(), 0);
    } else {
        disbandParty(partyId);
    }
}

void Game::disbandParty(uint32_t partyId)
{
    ScopedLock lock(gameLock, "Game::disbandParty()");
    if (partyId == 0) return;  // the players in no party are no party
    for (const auto& [id, member] : playerRegistry) {
        if (parties.partyOf(id) != partyId) continue;
        parties.setParty(id, 0);
        for (const auto& [otherId, other] : playerRegistry) {
            member->sendCreatureShield(other, SHIELD_NONE, NO_FLAG, CLEAR_SKULL);
            member->sendCreatureSkull(other);
        }
        member->sendTextMessage(TEXTMSG_EVENT, "Your party has been disbanded.");
    }
}

void Game::playerLeavesParties(Player* player)
{
    ScopedLock lock(gameLock, "Game::playerLeavesParties()");
    LeaveParty(player);
    std::vector<uint32_t> inviters;
    parties.forget(player->getID(), inviters);
    for (const uint32_t inviterId : inviters)
        if (Player* inviter = findPlayer(inviterId)) endLoneParty(parties, inviter);
}
