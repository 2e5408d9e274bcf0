// Players: references, the registry of players online and the attack rule for privileged ones.
#include "creatures/Player.h"

#include "foundation/LuaScript.h"

CreatureRegistry<Player> playerRegistry;

Player::Player(const std::string& playerName) : name(playerName) {}

void Player::onRemovedFromWorld()
{
    playerRegistry.remove(getID());
}

void Player::onAddedToWorld()
{
    playerRegistry.add(this);
}

bool Player::isAttackable() const
{
    return access < serverConfig.accessprotect;
}

void Player::release()
{
    if (--refCount == 0) delete this;
}
