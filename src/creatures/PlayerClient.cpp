// What a player sees and what reaches its client: the world's notifications forwarded to the
// connection (with the ring and boots rules of the moves that touch the inventory), the sends the
// rest of the server calls, stats, icons and pings, the two VIP lists with the login and logout
// notices, the house-list window and idleness. Everything runs under the game lock.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "creatures/Player.h"
#include "creatures/Protocol.h"
#include "foundation/ServerConfig.h"
#include "game/House.h"
#include "game/MagicEffect.h"
#include "world/Container.h"
#include "world/Item.h"

namespace {

constexpr uint16_t ITEM_BOOTS_OF_HASTE = 2195;
// beforeSlotMove() and afterSlotMove() compare this against SLOT_RING and SLOT_FEET, so it must
// stay different from every real slot number.
constexpr int32_t NO_SLOT = 0;               // the side of a move that is no inventory slot
// The size is tested with a strict greater-than: a list of 50 still takes a 51st entry, and with
// 51 listed the next is refused.
constexpr size_t MAX_VIP_GUIDS = 50;         // an addition is refused once more are listed
constexpr int32_t PINGS_EVERY = 5;           // think ticks
constexpr int32_t IDLE_WARNING_MS = 60000;   // before the kick

// One bit per icon, so that getIcons() can combine them in the single byte sendIcons() passes on.
enum IconBits : uint8_t {
    ICON_POISON = 0x01,
    ICON_BURN = 0x02,
    ICON_ENERGY = 0x04,
    ICON_MANA_SHIELD = 0x10,
    ICON_PARALYZE = 0x20,
    ICON_HASTE = 0x40,
    ICON_SWORDS = 0x80,
};

}  // namespace

// Ring rule, run ahead of the move message so that the message is built from the item as already
// transformed. Leaving the ring slot is tested first, so a move with the ring slot on both sides
// counts as an unequip only. A null item skips the transformation but the skills still go out.
void Player::beforeSlotMove(Item* item, int32_t fromSlot, int32_t toSlot)
{
    if (fromSlot == SLOT_RING) {
        if (item) item->transformOnUnequip();
        sendSkills();
    } else if (toSlot == SLOT_RING) {
        if (item) item->transformOnEquip();
        sendSkills();
    }
}

// Boots rule, run after the move message. checkHasteBoots() reads the feet slot itself, so the
// inventory must already show the result of the move when the notification arrives.
void Player::afterSlotMove(int32_t fromSlot, int32_t toSlot)
{
    if (fromSlot == SLOT_FEET || toSlot == SLOT_FEET) checkHasteBoots();
}

void Player::onThingMove(Creature* actor, Thing* thing, const Position& oldPos, uint8_t oldStackPos,
                         uint8_t oldCount, uint8_t count)
{
    // client is null while no connection is attached; the notification then simply has no effect.
    // The closing false is the flag that onTeleport() passes as true.
    if (client) client->sendThingMove(actor, thing, oldPos, oldStackPos, oldCount, count, false);
}

// Neither side is an inventory slot, so this overload has no ring or boots step.
void Player::onThingMove(Player* mover, Container* fromContainer, uint8_t fromIndex, Item* item, uint8_t oldCount,
                         Container* toContainer, uint8_t toIndex, Item* toItem, uint8_t oldToCount, uint8_t count)
{
    if (client)
        client->sendThingMove(mover, fromContainer, fromIndex, item, oldCount, toContainer, toIndex, toItem,
                              oldToCount, count);
}

void Player::onThingMove(Player* mover, uint8_t fromSlot, Item* item, uint8_t oldCount, Container* toContainer,
                         uint8_t toIndex, Item* toItem, uint8_t oldToCount, uint8_t count)
{
    // The slot rules stand outside the client test: a player without a connection still gets its
    // ring transformed and its boots speed updated.
    beforeSlotMove(item, fromSlot, NO_SLOT);
    if (client) client->sendThingMove(mover, fromSlot, item, oldCount, toContainer, toIndex, toItem, oldToCount, count);
    afterSlotMove(fromSlot, NO_SLOT);
}

void Player::onThingMove(Player* mover, uint8_t fromSlot, Item* item, uint8_t oldCount, uint8_t toSlot, Item* toItem,
                         uint8_t oldToCount, uint8_t count)
{
    // Both slots are handed over, so one call covers taking the ring off and putting it on. From
    // the ring slot to a hand, say, the first branch of beforeSlotMove() unequips it; from the
    // hand back, the second equips it.
    beforeSlotMove(item, fromSlot, toSlot);
    if (client) client->sendThingMove(mover, fromSlot, item, oldCount, toSlot, toItem, oldToCount, count);
    afterSlotMove(fromSlot, toSlot);
}

void Player::onThingMove(Player* mover, Container* fromContainer, uint8_t fromIndex, Item* item, uint8_t oldCount,
                         uint8_t toSlot, Item* toItem, uint8_t oldToCount, uint8_t count)
{
    // The source is a container, so only an arrival in the ring or feet slot can trigger a rule.
    beforeSlotMove(item, NO_SLOT, toSlot);
    if (client)
        client->sendThingMove(mover, fromContainer, fromIndex, item, oldCount, toSlot, toItem, oldToCount, count);
    afterSlotMove(NO_SLOT, toSlot);
}

void Player::onThingMove(Player* mover, Container* fromContainer, uint8_t fromIndex, Item* item, uint8_t oldCount,
                         const Position& toPos, Item* toItem, uint8_t oldToCount, uint8_t count)
{
    if (client)
        client->sendThingMove(mover, fromContainer, fromIndex, item, oldCount, toPos, toItem, oldToCount, count);
}

void Player::onThingMove(Player* mover, uint8_t fromSlot, Item* item, uint8_t oldCount, const Position& toPos,
                         Item* toItem, uint8_t oldToCount, uint8_t count)
{
    beforeSlotMove(item, fromSlot, NO_SLOT);
    if (client) client->sendThingMove(mover, fromSlot, item, oldCount, toPos, toItem, oldToCount, count);
    afterSlotMove(fromSlot, NO_SLOT);
}

void Player::onThingMove(Player* mover, const Position& fromPos, uint8_t fromStackPos, Item* item, uint8_t oldCount,
                         Container* toContainer, uint8_t toIndex, Item* toItem, uint8_t oldToCount, uint8_t count)
{
    if (client)
        client->sendThingMove(mover, fromPos, fromStackPos, item, oldCount, toContainer, toIndex, toItem, oldToCount,
                              count);
}

void Player::onThingMove(Player* mover, const Position& fromPos, uint8_t fromStackPos, Item* item, uint8_t oldCount,
                         uint8_t toSlot, Item* toItem, uint8_t oldToCount, uint8_t count)
{
    // An item picked up from the ground straight into a slot follows the same order as the other
    // slot moves: transform, message, boots check.
    beforeSlotMove(item, NO_SLOT, toSlot);
    if (client) client->sendThingMove(mover, fromPos, fromStackPos, item, oldCount, toSlot, toItem, oldToCount, count);
    afterSlotMove(NO_SLOT, toSlot);
}

void Player::onCreatureAppear(Creature* creature)
{
    if (client) client->sendThingAppear(creature);
}

void Player::onThingAppear(Thing* thing)
{
    if (client) client->sendThingAppear(thing);
}

void Player::onCreatureDisappear(Creature* creature, uint8_t stackPos, bool teleport)
{
    if (client) client->sendThingDisappear(creature, stackPos, teleport);
}

void Player::onThingDisappear(Thing* thing, uint8_t stackPos)
{
    if (client) client->sendThingDisappear(thing, stackPos, false);
}

void Player::onThingTransform(Thing* thing, uint8_t stackPos)
{
    if (client) client->sendThingTransform(thing, stackPos);
}

void Player::onCreatureTurn(Creature* creature, uint8_t stackPos)
{
    if (client) client->sendCreatureTurn(creature, stackPos);
}

void Player::onCreatureSay(Creature* creature, int32_t speechClass, const std::string& text)
{
    // The speech class is narrowed to one byte, so only values from 0 to 255 get through
    // unchanged.
    if (client) client->sendCreatureSay(creature, uint8_t(speechClass), text);
}

void Player::onCreatureChangeOutfit(Creature* creature)
{
    if (client) client->sendSetOutfit(creature);
}

void Player::onTileUpdated(const Position& pos)
{
    if (client) client->sendUpdateTile(pos);
}

void Player::onTeleport(Creature* creature, const Position& oldPos, uint8_t oldStackPos)
{
    // The creature is both the actor and the thing moved, with an old count and a moved count of
    // 1.
    if (client) client->sendThingMove(creature, creature, oldPos, oldStackPos, 1, 1, true);
}

void Player::flushOutputBuffer()
{
    if (client) client->flushOutputBuffer();
}

void Player::onThingRemove(Item* item)
{
    if (client) client->onThingRemove(item);
}

void Player::sendStats()
{
    // The percentages are recomputed only when their inputs differ from the last sent values, so
    // both tests must come before the assignments below overwrite those values.
    if (experience != sentExperience || level != sentLevel) updateLevelPercent();
    if (manaSpent != sentManaSpent || magLevel != sentMagLevel) updateMagLevelPercent();
    // The snapshot that statsChanged() compares against. It is taken even without a client, so a
    // change counts as reported once this method has run.
    sentHealth = health;
    sentHealthMax = healthMax;
    sentFreeCapacity = getFreeCapacity();
    sentExperience = experience;
    sentLevel = level;
    sentMana = mana;
    sentManaMax = manaMax;
    sentManaSpent = manaSpent;
    sentMagLevel = magLevel;
    if (client) client->sendStats();
}

bool Player::statsChanged() const
{
    // Covers the same nine values that sendStats() records; a stat added to one must be added to
    // the other, or its change goes unnoticed. The capacities are widened to 64 bits so that the
    // comparison does not depend on the signedness of either side.
    return health != sentHealth || healthMax != sentHealthMax || experience != sentExperience ||
           level != sentLevel || mana != sentMana || manaMax != sentManaMax || manaSpent != sentManaSpent ||
           magLevel != sentMagLevel || int64_t(sentFreeCapacity) != int64_t(getFreeCapacity());
}

void Player::sendTextMessage(uint8_t messageClass, const std::string& text) const
{
    if (client) client->sendTextMessage(messageClass, text);
}

void Player::sendTextMessageAt(uint8_t messageClass, const std::string& text, const Position& pos,
                               uint8_t effect) const
{
    if (client) client->sendTextMessageAt(messageClass, text, pos, effect);
}

void Player::sendCancel(const std::string& text)
{
    if (client) client->sendCancel(text);
}

void Player::sendCancelWalk() const
{
    if (client) client->sendCancelWalk();
}

void Player::sendInventory(uint8_t slot) const
{
    if (client) client->sendInventory(slot);
}

void Player::sendAddContainerItem(const Container* container, const Item* item) const
{
    if (client) client->sendAddContainerItem(container, item);
}

void Player::sendRemoveContainerItem(const Container* container, uint8_t index) const
{
    if (client) client->sendRemoveContainerItem(container, index);
}

void Player::sendUpdateContainerItem(const Container* container, const Item* item, uint8_t index) const
{
    if (client) client->sendUpdateContainerItem(container, index, item);
}

void Player::sendContainer(uint8_t windowIndex, Container* container) const
{
    if (client) client->sendContainer(windowIndex, container);
}

void Player::sendCloseContainer(uint8_t windowIndex) const
{
    if (client) client->sendCloseContainer(windowIndex);
}

void Player::sendMagicEffect(const Position& pos, uint8_t effect) const
{
    if (client) client->sendMagicEffect(pos, effect);
}

void Player::sendDistanceShoot(const Position& from, const Position& to, uint8_t shootType) const
{
    if (client) client->sendDistanceShoot(from, to, shootType);
}

void Player::sendAnimatedText(const Position& pos, uint8_t color, std::string text) const
{
    if (client) client->sendAnimatedText(pos, color, text);
}

void Player::sendCreatureHealth(const Creature* creature) const
{
    if (client) client->sendCreatureHealth(creature);
}

// Shows one hit to this player: damage, mana loss, then the health bar. hit.target is dereferenced
// at once and must not be null.
void Player::onHit(const Hit& hit)
{
    const Position& at = hit.target->pos;
    // canSee() is false without a client, so a player with no connection leaves here too.
    if (!canSee(at.x, at.y, at.z)) return;
    if (hit.damage != 0) {
        // The sign is dropped, so -25 and 25 both show as "25". Widening comes before std::abs
        // because the lowest 32-bit value has no positive counterpart in 32 bits.
        sendAnimatedText(at, hit.textColor, std::to_string(std::abs(int64_t(hit.damage))));
        if (hit.damageEffect != NO_MAGIC_EFFECT) sendMagicEffect(at, hit.damageEffect);
    }
    // Independent of the damage above: a hit that takes both hit points and mana shows both
    // numbers.
    if (hit.manaDamage > 0) {
        sendMagicEffect(at, MAGIC_EFFECT_MANA_LOSS);
        sendAnimatedText(at, TEXT_COLOR_MANA, std::to_string(hit.manaDamage));
    }
    // A creature that died is out of the world (a dead player even has its hit points back for
    // its save): no health bar for it.
    if (hit.target->health > 0 && !hit.target->removed) sendCreatureHealth(hit.target);
}

void Player::sendChangeSpeed(const Creature* creature) const
{
    if (client) client->sendChangeSpeed(creature);
}

void Player::sendCreatureSkull(const Creature* creature) const
{
    if (client) client->sendCreatureSkull(creature);
}

void Player::sendCreatureShield(const Creature* creature, uint8_t shield, uint8_t showPartySkull,
                                uint8_t clearSkull) const
{
    // The two byte arguments become flags here: any nonzero value counts as true.
    if (client) client->sendCreatureShield(creature, shield, showPartySkull != 0, clearSkull != 0);
}

void Player::sendCreatureLight(const Creature* creature) const
{
    if (client) client->sendCreatureLight(creature);
}

void Player::sendToChannel(const Creature* creature, uint8_t speechClass, const std::string& text,
                           uint16_t channelId) const
{
    if (client) client->sendToChannel(creature, speechClass, text, channelId);
}

void Player::sendTradeItemRequest(const Player* offering, const Item* item, bool ownOffer) const
{
    if (client) client->sendTradeItemRequest(offering, item, ownOffer);
}

void Player::sendCloseTrade() const
{
    if (client) client->sendCloseTrade();
}

void Player::sendTextWindow(Item* item, uint16_t maxLength, bool canWrite) const
{
    if (client) client->sendTextWindow(item, maxLength, canWrite);
}

void Player::sendCancelAttacking()
{
    // The target is cleared whether or not a client is there to be told.
    attackedCreature = 0;
    if (client) client->sendCancelAttacking();
}

void Player::sendWorldLight(uint8_t level, uint8_t color)
{
    // Only the level is compared: a call with the same level and another color sends nothing.
    if (level == lastWorldLight) return;
    lastWorldLight = level;
    if (client) client->sendWorldLight(level, color);
}

// Builds the icon byte afresh from the current state. A burning player with a mana shield and no
// other icon gets 0x80 | 0x02 | 0x10 = 0x92.
uint8_t Player::getIcons() const
{
    uint8_t icons = 0;
    // From 6000 ticks up the swords always show; below that only at exactly 4000 and 2000. So 6000
    // shows them, 5000 does not, 4000 does and 3000 does not, unless a condition below adds them.
    if (inFightTicks > 5999 || inFightTicks == 4000 || inFightTicks == 2000) icons |= ICON_SWORDS;
    if (manaShieldTicks > 999) icons |= ICON_MANA_SHIELD;
    // Haste is derived from the speed itself, not from a timer, so any speed above the base shows
    // it, whatever its source.
    if (speed > calcBaseSpeed()) icons |= ICON_HASTE;
    // Each condition shows the swords as well.
    if (conditions.hasCondition(DAMAGE_FIRE)) icons |= ICON_SWORDS | ICON_BURN;
    if (conditions.hasCondition(DAMAGE_ENERGY)) icons |= ICON_SWORDS | ICON_ENERGY;
    if (conditions.hasCondition(DAMAGE_POISON)) icons |= ICON_SWORDS | ICON_POISON;
    if (conditions.hasCondition(DAMAGE_PARALYZE)) icons |= ICON_SWORDS | ICON_PARALYZE;
    return icons;
}

void Player::sendIcons() const
{
    if (client) client->sendIcons(getIcons());
}

// Acts only when the boots of haste go on or come off. speedBoots holds the last known state, so
// swapping two other pairs, or calling this again with nothing changed, returns early and leaves a
// running speedChangeTicks alone.
void Player::checkHasteBoots()
{
    const Item* boots = items[SLOT_FEET];
    const uint8_t worn = boots && boots->getId() == ITEM_BOOTS_OF_HASTE ? 1 : 0;
    if (worn == speedBoots) return;
    speedBoots = worn;
    updateBaseSpeed();
    speedChangeTicks = 0;
    sendChangeSpeed(this);
    // getIcons() compares speed with the base speed, so the icons are sent only after the speed
    // has been updated.
    sendIcons();
}

// Meant to be called once per think tick: four calls only count, the fifth resets the counter and
// pings. pendingPings rises even without a client, and receivePing() brings it down again.
void Player::sendPing()
{
    if (++pingTicks < PINGS_EVERY) return;
    pingTicks = 0;
    ++pendingPings;
    if (client) client->sendPing();
}

void Player::receivePing()
{
    // The test keeps the counter from dropping below zero when a reply comes in with no ping
    // outstanding.
    if (pendingPings > 0) --pendingPings;
}

void Player::kick()
{
    if (client) client->logout();
}

bool Player::canSee(int32_t x, int32_t y, int32_t z) const
{
    return client && client->canSee(x, y, z);
}

uint32_t Player::getIP() const
{
    return client ? client->getIP() : 0;
}

void Player::onAddedToWorld()
{
    // The others are told before this player joins the registry, so the loop does not visit the
    // player itself.
    for (const auto& entry : playerRegistry) entry.second->notifyVipLogin(this);
    playerRegistry.add(this);
}

void Player::onRemovedFromWorld()
{
    // Mirrors the login: the player leaves the registry first, and only those who remain get the
    // notice.
    playerRegistry.remove(getID());
    for (const auto& entry : playerRegistry) entry.second->notifyVipLogout(this);
}

void Player::notifyVipLogin(const Player* other) const
{
    // The list consulted is that of the player being notified, not that of the one logging in.
    if (vipGuids.count(other->getGUID()) == 0) return;
    if (client) client->sendVIPLogIn(other->getGUID());
    sendTextMessage(TEXTMSG_STATUS, other->getName() + " has logged in.");
}

void Player::notifyVipLogout(const Player* other) const
{
    if (vipGuids.count(other->getGUID()) == 0) return;
    if (client) client->sendVIPLogOut(other->getGUID());
    sendTextMessage(TEXTMSG_STATUS, other->getName() + " has logged out.");
}

// Adds to the guid list and returns whether the entry was new. With internal set, nothing reaches
// the client, neither the refusal text nor the new entry. vipName and online serve only that
// client message and are not stored.
bool Player::addVIP(uint32_t vipGuid, const std::string& vipName, bool online, bool internal)
{
    const char* refusal = nullptr;
    // The first match wins: on a full list, a player who is already on it gets the "cannot add
    // more" text.
    if (vipGuid == guid)
        refusal = "You cannot add yourself.";
    else if (vipGuids.size() > MAX_VIP_GUIDS)
        refusal = "You cannot add more players.";
    else if (vipGuids.count(vipGuid) != 0)
        refusal = "You have already added this player.";
    if (refusal) {
        if (!internal) sendTextMessage(TEXTMSG_STATUS, refusal);
        return false;
    }
    vipGuids.insert(vipGuid);
    if (!internal && client) client->sendVIP(vipGuid, vipName, online);
    return true;
}

bool Player::removeVIP(uint32_t vipGuid)
{
    // False means the guid was not listed. The client is not told of the removal.
    return vipGuids.erase(vipGuid) != 0;
}

void Player::sendVipNameLogin(const std::string& vipName) const
{
    // The slot id is the entry id of the connection's VIP login notice.
    for (size_t slot = 0; slot < VIP_NAME_SLOTS; ++slot)
        if (!vipNames[slot].empty() && vipNames[slot] == vipName && client) client->sendVIPLogIn(uint32_t(slot + 1));
}

void Player::sendVipNameLogout(const std::string& vipName) const
{
    for (size_t slot = 0; slot < VIP_NAME_SLOTS; ++slot)
        if (!vipNames[slot].empty() && vipNames[slot] == vipName && client) client->sendVIPLogOut(uint32_t(slot + 1));
}

// Opens the editor for one of a house's lists. A null house returns before anything is stored, so
// the details of an earlier window stay as they were.
void Player::sendHouseWindow(House* house, const Position& doorPos, int32_t listKind)
{
    if (!house) return;
    // House, door and list kind are remembered together, since the window text sent below carries
    // none of them.
    editHouse = house;
    editDoorPosition = doorPos;
    editListKind = listKind;
    std::string text;
    switch (listKind) {
    case HOUSE_LIST_OWNER: text = house->getOwner(); break;
    case HOUSE_LIST_SUBOWNERS: text = house->getSubOwnerList(); break;
    // The only list that depends on the door; for the other kinds doorPos is merely stored.
    case HOUSE_LIST_DOOR_OWNERS: text = house->getDoorOwnerList(doorPos); break;
    case HOUSE_LIST_GUESTS: text = house->getGuestList(); break;
    // An unknown kind still opens a window, with no text in it.
    default: break;
    }
    if (client) client->sendHouseWindow(text);
}

void Player::resetIdleTime()
{
    // Both fields are reset together: a stale idleWarned would suppress the warning of the next
    // idle period.
    idleTime = 0;
    idleWarned = false;
}

// Adds the elapsed interval, warns once in the last minute and then kicks. With a kicktime of
// 900000 and steps of 1000, the warning comes at 841000, as 840000 is not yet above the limit, and
// the kick at 900000.
void Player::checkIdleTime(int32_t interval)
{
    const int32_t kickAfter = serverConfig.settings.kicktime;
    // Counting stops at the limit, so idleTime overshoots by less than one interval and cannot
    // creep towards overflow.
    if (idleTime < kickAfter) idleTime += interval;
    // With a kicktime under a minute the lower bound is negative, so the first call that stays
    // below the limit already warns.
    if (idleTime < kickAfter && idleTime > kickAfter - IDLE_WARNING_MS && !idleWarned) {
        sendTextMessage(TEXTMSG_NOTICE, "Warning: You have been afk for too long. You will be kicked in a minute.");
        idleWarned = true;
    }
    // The kick requires an earlier warning. With a kicktime of 0 the warning condition cannot hold
    // for an idle time starting at 0, so such a player is not kicked.
    if (idleTime >= kickAfter && idleWarned) kick();
}
