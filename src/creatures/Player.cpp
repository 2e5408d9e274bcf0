// Players: references, the client connection, the registry of players online and the attack
// rule for privileged ones.
#include "creatures/Player.h"

#include "creatures/Protocol.h"
#include "foundation/LuaScript.h"

CreatureRegistry<Player> playerRegistry;

Player::Player(const std::string& playerName, Protocol* connection) : name(playerName), client(connection)
{
    if (client) client->setPlayer(this);
}

Player::~Player()
{
    delete client;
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
    return access < serverConfig.accessprotect;
}

void Player::release()
{
    if (--refCount == 0) delete this;
}
