// The player's own state (stats, skills, inventory, icons, attack and walk), what the client shows
// of creatures (health, outfit, speed, light, skull, party shield, turning), speech and the chat
// channels, text messages and the visual effects. Effect and projectile types travel as the
// game's numbers plus 1.
#include "creatures/Player.h"
#include "game/ChannelManager.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"
#include "protocol/ProtocolMessages.h"
#include "world/Tile.h"

namespace {

constexpr uint16_t CREATURE_IN_STACK = 0x0063;  // a creature reference where an item would stand
// Highest level the two-byte level field of the stats message can hold; addPlayerStats changes
// what it writes above it.
constexpr int32_t LARGEST_U16_LEVEL = 65535;
// Experience above this is sent as 0. The limit lies below 2147483647, so a shown value also fits
// a signed 32-bit number.
constexpr uint64_t LARGEST_SHOWN_EXPERIENCE = 2000000000;
constexpr size_t MAX_LISTED_CHANNELS = 255;     // the count is one byte

// Picks the speech classes that carry a channel id between class and text. Nothing in the message
// marks the extra field, so this choice has to agree with what the client expects for each class.
bool carriesChannelId(uint8_t speechClass)
{
    return speechClass == SPEAK_CHANNEL_YELLOW || speechClass == SPEAK_CHANNEL_RED ||
           speechClass == SPEAK_CHANNEL_ORANGE;
}

// Picks the classes that carry the speaker's position instead. No class is in both lists, and one
// in neither has its text directly after the class byte.
bool carriesPosition(uint8_t speechClass)
{
    return speechClass == SPEAK_SAY || speechClass == SPEAK_WHISPER || speechClass == SPEAK_YELL ||
           speechClass == SPEAK_MONSTER_SAY || speechClass == SPEAK_MONSTER_YELL;
}

}  // namespace

// Like the other add methods, this appends to a message the caller owns and sends nothing, so
// several parts can share one message, as in sendTextMessageAt.
void Protocol76::addTextMessage(NetworkMessage& msg, uint8_t messageClass, const std::string& text)
{
    msg.addByte(MSG_TEXT_MESSAGE);
    msg.addByte(messageClass);
    msg.addStringCut(text);
}

void Protocol76::addAnimatedText(NetworkMessage& msg, const Position& pos, uint8_t color, const std::string& text)
{
    msg.addByte(MSG_ANIMATED_TEXT);
    msg.addPosition(pos);
    msg.addByte(color);
    msg.addString(text);
}

void Protocol76::addMagicEffect(NetworkMessage& msg, const Position& pos, uint8_t type)
{
    msg.addByte(MSG_MAGIC_EFFECT);
    msg.addPosition(pos);
    // Type 0 travels as 1 and type 10 as 11. The cast back to a byte makes 255 wrap to 0.
    msg.addByte(uint8_t(type + 1));
}

void Protocol76::addDistanceShoot(NetworkMessage& msg, const Position& from, const Position& to, uint8_t type)
{
    msg.addByte(MSG_PROJECTILE);
    msg.addPosition(from);
    msg.addPosition(to);
    msg.addByte(uint8_t(type + 1));
}

// Health goes out as a percentage, so the message doesn't reveal the creature's exact hit points.
void Protocol76::addCreatureHealth(NetworkMessage& msg, const Creature* creature)
{
    msg.addByte(MSG_CREATURE_HEALTH);
    msg.addU32(creature->getID());
    msg.addByte(healthPercent(creature));
}

// The fields have no tags, so their order and widths are the format: changing one shifts
// everything read after it. The casts keep only the low bits, so a health of 70000 would go out as
// 4464.
void Protocol76::addPlayerStats(NetworkMessage& msg, const Player* viewer)
{
    msg.addByte(MSG_PLAYER_STATS);
    msg.addU16(uint16_t(viewer->getHealth()));
    msg.addU16(uint16_t(viewer->getPlayerInfo(INFO_MAX_HEALTH)));
    // Passing through int64_t first makes the narrowing a defined wrap modulo 65536: -1 becomes
    // 65535. Converting an out-of-range floating value straight to 16 bits would be undefined.
    msg.addU16(uint16_t(int64_t(viewer->getFreeCapacity())));
    const int32_t level = viewer->getPlayerInfo(INFO_LEVEL);
    // A level too big for two bytes takes the four-byte experience field, and the level field gets
    // 0. Level 70000 is written as 70000 and 0, while level 100 with 1500000 experience is written
    // as 1500000 and 100. Both branches write six bytes, so the later fields stay in place.
    if (level > LARGEST_U16_LEVEL) {
        msg.addU32(uint32_t(level));
        msg.addU16(0);
    } else {
        // Exactly 2000000000 is still shown; one point more gives 0. The test comes before the
        // cast, which would otherwise cut a 64-bit value to its low half.
        msg.addU32(viewer->getExperience() > LARGEST_SHOWN_EXPERIENCE ? 0 : uint32_t(viewer->getExperience()));
        msg.addU16(uint16_t(level));
    }
    msg.addByte(uint8_t(viewer->getPlayerInfo(INFO_LEVEL_PERCENT)));
    msg.addU16(uint16_t(viewer->getMana()));
    msg.addU16(uint16_t(viewer->getPlayerInfo(INFO_MAX_MANA)));
    msg.addByte(uint8_t(viewer->getMagicLevel()));
    msg.addByte(uint8_t(viewer->getPlayerInfo(INFO_MAGIC_LEVEL_PERCENT_AGAIN)));
    msg.addByte(uint8_t(viewer->getPlayerInfo(INFO_HUNDRED)));
}

// Writes two bytes per skill without a count or skill number, so the client can tell skills apart
// only by their order. Adding or reordering skill numbers changes the format.
void Protocol76::addPlayerSkills(NetworkMessage& msg, const Player* viewer)
{
    msg.addByte(MSG_PLAYER_SKILLS);
    for (int32_t skill = SKILL_FIST; skill < SKILL_COUNT; ++skill) {
        msg.addByte(uint8_t(viewer->getSkill(skill, SKILL_PART_LEVEL)));
        msg.addByte(uint8_t(viewer->getSkill(skill, SKILL_PART_PERCENT)));
    }
}

// An empty slot uses a message type of its own that ends after the slot number, so callers needn't
// check whether the slot holds an item.
void Protocol76::addInventoryItem(NetworkMessage& msg, const Player* viewer, uint8_t slot)
{
    if (const Item* item = viewer->getInventoryItem(slot)) {
        msg.addByte(MSG_INVENTORY_ITEM);
        msg.addByte(slot);
        msg.addItem(item);
    } else {
        msg.addByte(MSG_INVENTORY_EMPTY);
        msg.addByte(slot);
    }
}

// Builds speech for both sendCreatureSay and sendToChannel. The channel id is ignored unless the
// class carries one, and the position is the speaker's at the moment of building.
void Protocol76::addCreatureSpeak(NetworkMessage& msg, const Creature* creature, uint8_t speechClass,
                                  const std::string& text, uint16_t channelId)
{
    msg.addByte(MSG_CREATURE_SPEECH);
    msg.addString(creature->getName());
    msg.addByte(speechClass);
    if (carriesChannelId(speechClass))
        msg.addU16(channelId);
    else if (carriesPosition(speechClass))
        msg.addPosition(creature->pos);
    msg.addString(text);
}

void Protocol76::sendDistanceShoot(const Position& from, const Position& to, uint8_t type)
{
    NetworkMessage msg;
    addDistanceShoot(msg, from, to, type);
    queueOutput(msg);
}

void Protocol76::sendMagicEffect(const Position& pos, uint8_t type)
{
    NetworkMessage msg;
    addMagicEffect(msg, pos, type);
    queueOutput(msg);
}

void Protocol76::sendAnimatedText(const Position& pos, uint8_t color, const std::string& text)
{
    NetworkMessage msg;
    addAnimatedText(msg, pos, color, text);
    queueOutput(msg);
}

void Protocol76::sendCreatureHealth(const Creature* creature)
{
    NetworkMessage msg;
    addCreatureHealth(msg, creature);
    queueOutput(msg);
}

void Protocol76::sendSkills()
{
    NetworkMessage msg;
    addPlayerSkills(msg, player);
    queueOutput(msg);
}

void Protocol76::sendPing()
{
    NetworkMessage msg;
    msg.addByte(MSG_PING);
    queueOutput(msg);
}

// A turn is sent as a change of the thing at a stack position, so stackPos must match the
// creature's place on its tile. Nothing is sent for a creature this client can't see.
void Protocol76::sendCreatureTurn(const Creature* creature, uint8_t stackPos)
{
    if (!canSeeThing(creature)) return;
    NetworkMessage msg;
    msg.addByte(MSG_CHANGE_THING);
    msg.addPosition(creature->pos);
    msg.addByte(stackPos);
    msg.addU16(CREATURE_IN_STACK);
    msg.addU32(creature->getID());
    msg.addByte(uint8_t(creature->getDirection()));
    queueOutput(msg);
}

// Passes channel id 0, which is written only if the class is one of the channel classes;
// sendToChannel takes a real id.
void Protocol76::sendCreatureSay(const Creature* creature, uint8_t speechClass, const std::string& text)
{
    NetworkMessage msg;
    addCreatureSpeak(msg, creature, speechClass, text, 0);
    queueOutput(msg);
}

void Protocol76::sendSetOutfit(const Creature* creature)
{
    if (!canSeeThing(creature)) return;
    NetworkMessage msg;
    msg.addByte(MSG_CREATURE_OUTFIT);
    msg.addU32(creature->getID());
    addOutfit(msg, creature);
    queueOutput(msg);
}

void Protocol76::addWorldLight(NetworkMessage& msg, uint8_t level, uint8_t color)
{
    msg.addByte(MSG_WORLD_LIGHT);
    msg.addByte(level);
    msg.addByte(color);
}

void Protocol76::sendWorldLight(uint8_t level, uint8_t color)
{
    NetworkMessage msg;
    addWorldLight(msg, level, color);
    queueOutput(msg);
}

void Protocol76::sendCreatureLight(const Creature* creature)
{
    // The cast gives null for creatures that aren't players. They're sent with light level 0 and
    // the default color, so light is shown for players alone.
    const Player* lit = dynamic_cast<const Player*>(creature);
    NetworkMessage msg;
    msg.addByte(MSG_CREATURE_LIGHT);
    msg.addU32(creature->getID());
    msg.addByte(lit ? lit->getLightLevel() : 0);
    msg.addByte(lit ? lit->getLightColor() : DEFAULT_LIGHT_COLOR);
    queueOutput(msg);
}

void Protocol76::sendCreatureSkull(const Creature* creature)
{
    NetworkMessage msg;
    msg.addByte(MSG_CREATURE_SKULL);
    msg.addU32(creature->getID());
    msg.addByte(uint8_t(creature->skull));
    queueOutput(msg);
}

// Sends the shield and, if asked, a second message that overrides the skull shown to this client.
// The creature's own skull field isn't changed.
void Protocol76::sendCreatureShield(const Creature* creature, uint8_t shield, bool showPartySkull, bool clearSkull)
{
    NetworkMessage msg;
    msg.addByte(MSG_CREATURE_SHIELD);
    msg.addU32(creature->getID());
    msg.addByte(shield);
    queueOutput(msg);
    // With both flags false the skull on the client stays as it was.
    if (!showPartySkull && !clearSkull) return;
    msg.reset();
    msg.addByte(MSG_CREATURE_SKULL);
    msg.addU32(creature->getID());
    // showPartySkull wins when both flags are set; the empty skull goes out only when clearSkull
    // is set alone.
    msg.addByte(uint8_t(showPartySkull ? SKULL_PARTY : SKULL_NONE));
    queueOutput(msg);
}

void Protocol76::sendIcons(uint8_t icons)
{
    NetworkMessage msg;
    msg.addByte(MSG_ICONS);
    msg.addByte(icons);
    queueOutput(msg);
}

void Protocol76::sendCancel(const std::string& text)
{
    sendTextMessage(TEXTMSG_STATUS, text);
}

// Carries the direction the server holds for the player, so the client can face the same way after
// the refused step.
void Protocol76::sendCancelWalk()
{
    NetworkMessage msg;
    msg.addByte(MSG_CANCEL_WALK);
    msg.addByte(uint8_t(player->getDirection()));
    queueOutput(msg);
}

void Protocol76::sendStats()
{
    NetworkMessage msg;
    addPlayerStats(msg, player);
    queueOutput(msg);
}

// Unlike sendCreatureTurn and sendSetOutfit, this doesn't test whether the client can see the
// creature; that choice is left to the caller.
void Protocol76::sendChangeSpeed(const Creature* creature)
{
    NetworkMessage msg;
    msg.addByte(MSG_CREATURE_SPEED);
    msg.addU32(creature->getID());
    msg.addU16(creature->getSpeed());
    queueOutput(msg);
}

void Protocol76::sendCancelAttacking()
{
    NetworkMessage msg;
    msg.addByte(MSG_CANCEL_ATTACK);
    queueOutput(msg);
}

void Protocol76::sendInventory(uint8_t slot)
{
    NetworkMessage msg;
    addInventoryItem(msg, player, slot);
    queueOutput(msg);
}

void Protocol76::sendTextMessage(uint8_t messageClass, const std::string& text)
{
    NetworkMessage msg;
    addTextMessage(msg, messageClass, text);
    queueOutput(msg);
}

// Effect and text go into one message, so they are queued together, with the effect first.
void Protocol76::sendTextMessageAt(uint8_t messageClass, const std::string& text, const Position& pos, uint8_t effect)
{
    NetworkMessage msg;
    addMagicEffect(msg, pos, effect);
    addTextMessage(msg, messageClass, text);
    queueOutput(msg);
}

void Protocol76::sendChannelsDialog()
{
    std::vector<ChatChannel*> channels = chatChannels.getChannelList(player);
    // Cutting must come before the count is written. With 300 channels the count byte would wrap
    // to 44, and the client would read the other 256 entries as new messages. Only this local list
    // is shortened.
    if (channels.size() > MAX_LISTED_CHANNELS) channels.resize(MAX_LISTED_CHANNELS);
    NetworkMessage msg;
    msg.addByte(MSG_CHANNEL_LIST);
    msg.addByte(uint8_t(channels.size()));
    for (const ChatChannel* channel : channels) {
        msg.addU16(channel->getId());
        msg.addString(channel->getName());
    }
    queueOutput(msg);
}

void Protocol76::sendChannel(uint16_t channelId, const std::string& channelName)
{
    NetworkMessage msg;
    msg.addByte(MSG_OPEN_CHANNEL);
    msg.addU16(channelId);
    msg.addString(channelName);
    queueOutput(msg);
}

// The id reaches the client only for the classes carriesChannelId accepts; for others
// addCreatureSpeak leaves it out.
void Protocol76::sendToChannel(const Creature* creature, uint8_t speechClass, const std::string& text,
                               uint16_t channelId)
{
    NetworkMessage msg;
    addCreatureSpeak(msg, creature, speechClass, text, channelId);
    queueOutput(msg);
}
