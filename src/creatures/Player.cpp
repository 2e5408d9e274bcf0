// Players: the client connection, the registry of players online and the attack rule for
// privileged ones.
#include "creatures/Player.h"

#include "foundation/ServerConfig.h"

CreatureRegistry<Player> playerRegistry;

Player::Player(const std::string& playerName, std::unique_ptr<Protocol> connection)
    : name(playerName), client(std::move(connection))
{
    if (client) client->setPlayer(this);
}

void Player::flushOutputBuffer()
{
    if (client) client->flushOutputBuffer();
}

void Player::onThingRemove(Item* item)
{
    if (client) client->onThingRemove(item);
}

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
    return access < serverConfig.settings.accessprotect;
}
