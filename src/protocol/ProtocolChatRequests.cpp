// The client's speech and chat-channel requests: what it says in each speech class, the channel
// dialog, opening and closing a channel and opening a private channel with an online player.
// A request that is shorter than its fields is dropped; one of a player out of the world does
// nothing, tested under the holding of the game lock that does the work.
#include "creatures/Player.h"
#include "game/ChannelManager.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"

void Protocol76::parseSay(NetworkMessage& msg)
{
    uint8_t speechClass = msg.getByte();
    std::string receiver;
    uint16_t channelId = 0;
    switch (speechClass) {
    case SPEAK_PRIVATE:
    case SPEAK_PRIVATE_RED: receiver = msg.getString(); break;
    case SPEAK_CHANNEL_YELLOW:
    case SPEAK_CHANNEL_RED:
    case SPEAK_CHANNEL_ORANGE: channelId = msg.getU16(); break;
    default: break;
    }
    std::string text = msg.getString();
    if (msg.isOverrun()) return;

    ScopedLock lock(game->gameLock, "Protocol76::parseSay()");
    if (player->removed) return;
    // Words that cast a spell are said aloud whatever the client meant them for.
    if (game->creatureSaySpell(player, text)) speechClass = SPEAK_SAY;
    switch (speechClass) {
    case SPEAK_SAY: game->creatureSay(player, SPEAK_SAY, text); break;
    case SPEAK_WHISPER: game->creatureWhisper(player, text); break;
    case SPEAK_YELL: game->creatureYell(player, text); break;
    case SPEAK_PRIVATE:
    case SPEAK_PRIVATE_RED: game->creatureSpeakTo(player, speechClass, receiver, text); break;
    case SPEAK_CHANNEL_YELLOW:
    case SPEAK_CHANNEL_RED:
    case SPEAK_CHANNEL_ORANGE: game->creatureTalkToChannel(player, speechClass, text, channelId); break;
    case SPEAK_BROADCAST: game->creatureBroadcastMessage(player, text); break;
    default: break;
    }
}

void Protocol76::parseGetChannels(NetworkMessage& /*msg*/)
{
    ScopedLock lock(game->gameLock, "Protocol76::parseGetChannels()");
    if (player->removed) return;
    sendChannelsDialog();
}

void Protocol76::parseOpenChannel(NetworkMessage& msg)
{
    const uint16_t channelId = msg.getU16();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseOpenChannel()");
    if (player->removed) return;
    if (chatChannels.addUserToChannel(player, channelId))
        sendChannel(channelId, chatChannels.getChannelName(player, channelId));
}

void Protocol76::parseCloseChannel(NetworkMessage& msg)
{
    const uint16_t channelId = msg.getU16();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseCloseChannel()");
    if (player->removed) return;
    chatChannels.removeUserFromChannel(player, channelId);
}

void Protocol76::parseOpenPriv(NetworkMessage& msg)
{
    const std::string name = msg.getString();
    if (msg.isOverrun()) return;
    ScopedLock lock(game->gameLock, "Protocol76::parseOpenPriv()");
    if (player->removed) return;
    if (const Player* other = game->getPlayerByName(name)) sendOpenPriv(other->getName());
}
