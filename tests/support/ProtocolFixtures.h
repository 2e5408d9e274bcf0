// Client connections for tests: one that does nothing, for tests that override only the calls
// they watch, one that writes the calls the player makes into a list of lines, one that also
// writes what the think tick and the game's changes of creatures send, and one that writes what
// the world tells its client into a log shared by several clients.
#pragma once

#include <string>
#include <vector>

#include "creatures/Creature.h"
#include "creatures/Player.h"
#include "creatures/Protocol.h"
#include "game/Game.h"
#include "world/Container.h"
#include "world/Item.h"

// Gives a player in a test a client connection that keeps a readable record instead of sending
// bytes. The base class does nothing in the calls that send and answers that it sees nothing; the
// classes built on it override the calls they turn into lines of text. A line goes into a vector
// passed in by reference at the moment of the call, so the vector's order is the order of the
// calls and several connections can share one. Two branches grow from the base: one writes bare
// lines, the other puts the viewer's name before each line. A call that a class does not override
// stays silent, so a missing line may only mean that the class does not record it.
class SilentProtocol : public Protocol {
public:
    // With false here and in canSeeThing, code that asks before sending treats this client as one
    // with nothing in view. A test that depends on sight needs an override of both.
    bool canSee(int32_t, int32_t, int32_t) const override { return false; }
    bool canSeeThing(const Creature*) const override { return false; }
    void sendNetworkMessage(const NetworkMessage&) override {}
    // The overloads of sendThingMove are told apart by where the item comes from and goes to: a
    // Container pointer, a uint8_t inventory slot or a Position. A move from square to square is
    // the overload with a Thing. A subclass that overrides just some of them hides the rest for
    // calls through its own type, while virtual calls through Protocol still reach them.
    void sendThingMove(const Creature*, const Container*, uint8_t, const Item*, uint8_t, const Container*, uint8_t,
                       const Item*, uint8_t, uint8_t) override {}
    void sendThingMove(const Creature*, uint8_t, const Item*, uint8_t, const Container*, uint8_t, const Item*, uint8_t,
                       uint8_t) override {}
    void sendThingMove(const Creature*, uint8_t, const Item*, uint8_t, uint8_t, const Item*, uint8_t, uint8_t) override {}
    void sendThingMove(const Creature*, const Container*, uint8_t, const Item*, uint8_t, uint8_t, const Item*, uint8_t,
                       uint8_t) override {}
    void sendThingMove(const Creature*, const Container*, uint8_t, const Item*, uint8_t, const Position&, const Item*,
                       uint8_t, uint8_t) override {}
    void sendThingMove(const Creature*, uint8_t, const Item*, uint8_t, const Position&, const Item*, uint8_t,
                       uint8_t) override {}
    void sendThingMove(const Creature*, const Position&, uint8_t, const Item*, uint8_t, const Container*, uint8_t,
                       const Item*, uint8_t, uint8_t) override {}
    void sendThingMove(const Creature*, const Position&, uint8_t, const Item*, uint8_t, uint8_t, const Item*, uint8_t,
                       uint8_t) override {}
    void sendThingMove(const Creature*, const Thing*, const Position&, uint8_t, uint8_t, uint8_t, bool) override {}
    void sendThingAppear(const Thing*) override {}
    void onThingRemove(Item*) override {}
    void sendThingTransform(const Thing*, uint8_t) override {}
    void sendAddContainerItem(const Container*, const Item*) override {}
    void sendRemoveContainerItem(const Container*, uint8_t) override {}
    void sendUpdateContainerItem(const Container*, uint8_t, const Item*) override {}
    void sendDistanceShoot(const Position&, const Position&, uint8_t) override {}
    void sendMagicEffect(const Position&, uint8_t) override {}
    void sendAnimatedText(const Position&, uint8_t, const std::string&) override {}
    void sendCreatureHealth(const Creature*) override {}
    void sendSkills() override {}
    void sendPing() override {}
    void sendTradeItemRequest(const Player*, const Item*, bool) override {}
    void sendCloseTrade() override {}
    void sendTextWindow(Item*, uint16_t, bool) override {}
    // The window is not registered with the player here, so a test that relies on the player's
    // open containers has to override this call.
    void sendContainer(uint8_t, Container*) override {}
    void sendCloseContainer(uint8_t) override {}
    void sendThingDisappear(const Thing*, uint8_t, bool) override {}
    void sendCreatureTurn(const Creature*, uint8_t) override {}
    void sendCreatureSay(const Creature*, uint8_t, const std::string&) override {}
    void sendSetOutfit(const Creature*) override {}
    void sendUpdateTile(const Position&) override {}
    void sendWorldLight(uint8_t, uint8_t) override {}
    void sendCreatureLight(const Creature*) override {}
    void sendHouseWindow(const std::string&) override {}
    void parseHouseWindow(NetworkMessage&) override {}
    // Hands back the pointer as it stands; none of the classes here sets it.
    Game* getGame() const override { return game; }
    void sendCreatureSkull(const Creature*) override {}
    void sendCreatureShield(const Creature*, uint8_t, bool, bool) override {}
    void sendIcons(uint8_t) override {}
    void sendCancel(const std::string&) override {}
    void sendCancelWalk() override {}
    void sendStats() override {}
    void sendChangeSpeed(const Creature*) override {}
    void sendCancelAttacking() override {}
    void sendInventory(uint8_t) override {}
    void sendTextMessage(uint8_t, const std::string&) override {}
    void sendTextMessageAt(uint8_t, const std::string&, const Position&, uint8_t) override {}
    void sendChannelsDialog() override {}
    void sendChannel(uint16_t, const std::string&) override {}
    void sendToChannel(const Creature*, uint8_t, const std::string&, uint16_t) override {}
    void sendOpenPriv(const std::string&) override {}
    void sendVIPLogIn(uint32_t) override {}
    void sendVIPLogOut(uint32_t) override {}
    void sendVIP(uint32_t, const std::string&, bool) override {}
    void flushOutputBuffer() override {}
    // A kick has no effect on the world here: the player stays where it is.
    void logout() override {}
    // The calls that build into a NetworkMessage leave the message as they got it. The recording
    // classes below do not override them or sendNetworkMessage, so what the game sends that way
    // leaves no line in a log.
    void addTextMessage(NetworkMessage&, uint8_t, const std::string&) override {}
    void addAnimatedText(NetworkMessage&, const Position&, uint8_t, const std::string&) override {}
    void addMagicEffect(NetworkMessage&, const Position&, uint8_t) override {}
    void addDistanceShoot(NetworkMessage&, const Position&, const Position&, uint8_t) override {}
    void addCreature(NetworkMessage&, const Creature*, bool, uint32_t) override {}
    void addPlayerStats(NetworkMessage&, const Player*) override {}
    void addInventoryItem(NetworkMessage&, const Player*, uint8_t) override {}
    void addCreatureSpeak(NetworkMessage&, const Creature*, uint8_t, const std::string&, uint16_t) override {}
    void addCreatureHealth(NetworkMessage&, const Creature*) override {}
    void addPlayerSkills(NetworkMessage&, const Player*) override {}
    void addRemoveThing(NetworkMessage&, const Position&, uint8_t) override {}
    void addAppearThing(NetworkMessage&, const Position&) override {}
    void addTileUpdated(NetworkMessage&, const Position&) override {}
    void addContainerItem(NetworkMessage&, uint8_t, const Item*) override {}
    void addContainerItem(NetworkMessage&, uint8_t, uint16_t, uint8_t) override {}
    void addUpdateContainerItem(NetworkMessage&, uint8_t, uint8_t, const Item*) override {}
    void addRemoveContainerItem(NetworkMessage&, uint8_t, uint8_t) override {}
    void reset() override {}
};

// The calls as lines such as "inventory 5", "text 19 You advanced ...", "remove 1988 at 0".
class RecordingProtocol : public SilentProtocol {
public:
    // Binds the reference and must not write to it: RecordedPlayer passes its own list while its
    // Player base is being built, before that list is constructed.
    explicit RecordingProtocol(std::vector<std::string>& sharedLog) : log(sharedLog) {}

    void sendAddContainerItem(const Container* container, const Item* item) override
    {
        // Both numbers come from getId(), so two containers of the same id give the same line.
        // Item 2148 put into container 1988 reads "add 2148 to 1988".
        log.push_back("add " + std::to_string(item->getId()) + " to " + std::to_string(container->getId()));
    }
    void sendRemoveContainerItem(const Container* container, uint8_t slot) override
    {
        // The slot comes first and the removed item is not named: slot 0 of container 1988 gives
        // "remove 0 from 1988".
        log.push_back("remove " + std::to_string(slot) + " from " + std::to_string(container->getId()));
    }
    void sendUpdateContainerItem(const Container* container, uint8_t slot, const Item* item) override
    {
        // The last number is the item's count or subtype, not its id, so a stack that grows to 40
        // in slot 2 of container 1988 reads "update 2 of 1988 to 40".
        log.push_back("update " + std::to_string(slot) + " of " + std::to_string(container->getId()) + " to " +
                      std::to_string(item->getCountOrSubtype()));
    }
    void sendSkills() override { log.push_back("skills"); }
    void sendStats() override { log.push_back("stats"); }
    // std::to_string takes the uint8_t as an int, so the slot is written in digits and not as a
    // raw character. The other byte values in these lines rely on the same promotion.
    void sendInventory(uint8_t slot) override { log.push_back("inventory " + std::to_string(slot)); }
    void sendTextMessage(uint8_t messageClass, const std::string& text) override
    {
        log.push_back("text " + std::to_string(messageClass) + " " + text);
    }

private:
    // A reference, so the test reads the lines straight from its own vector, which must outlive
    // any call on this connection.
    std::vector<std::string>& log;
};

// Besides the calls above: pings, icons, lights, health bars, speeds, skulls, outfits, refusals
// and the logout, as lines such as "icons 16", "speed Tester 240", "world light 25 215".
class WatchingProtocol : public RecordingProtocol {
public:
    // The base keeps its reference private, so the same vector is bound a second time here. Both
    // names lead to one list, and the lines of the two classes stay in call order.
    explicit WatchingProtocol(std::vector<std::string>& sharedLog) : RecordingProtocol(sharedLog), log(sharedLog) {}

    void sendPing() override { log.push_back("ping"); }
    void sendIcons(uint8_t icons) override { log.push_back("icons " + std::to_string(icons)); }
    void sendWorldLight(uint8_t level, uint8_t color) override
    {
        log.push_back("world light " + std::to_string(level) + " " + std::to_string(color));
    }
    void sendCreatureLight(const Creature* creature) override { log.push_back("light " + nameOf(creature)); }
    // Names the creature without its hit points; the world log further down writes the points as
    // well.
    void sendCreatureHealth(const Creature* creature) override { log.push_back("health " + nameOf(creature)); }
    void sendChangeSpeed(const Creature* creature) override
    {
        // The speed is read from the creature when the call arrives, so the line shows the value
        // at that moment, whatever changes later.
        log.push_back("speed " + nameOf(creature) + " " + std::to_string(creature->getSpeed()));
    }
    void sendCreatureSkull(const Creature* creature) override
    {
        log.push_back("skull " + nameOf(creature) + " " + std::to_string(creature->skull));
    }
    void sendSetOutfit(const Creature* creature) override { log.push_back("outfit " + nameOf(creature)); }
    void sendCancel(const std::string& text) override { log.push_back("cancel " + text); }
    void sendCancelAttacking() override { log.push_back("cancel attacking"); }
    // Just the line: the player is not taken out of the world, so a test can watch a kick being
    // asked for without its consequences.
    void logout() override { log.push_back("logout"); }

private:
    // Gives the light, health and outfit lines a name even for a null creature. The speed and
    // skull lines also read the creature itself and so need a real one.
    static std::string nameOf(const Creature* creature) { return creature ? creature->getName() : "nobody"; }
    std::vector<std::string>& log;
};

// What a client is told of the world, as lines "<viewer> <what>" in one log shared by every
// client of a test ("ann sees Bob", "ann loses 2148 at 1", "ann vip in 3"), so a test reads who
// was told what and in which order.
class WorldRecordingProtocol : public SilentProtocol {
public:
    // A kick takes the player out of `world`, when given.
    WorldRecordingProtocol(std::vector<std::string>& sharedLog, std::string viewerName, Game* world = nullptr)
        : log(sharedLog), viewer(std::move(viewerName)), world(world)
    {
    }

    // A creature is written by name and anything else by its item id, for example "Bob" or "2148".
    // The creature is asked for first, and a thing that is not one must be an item, since
    // getItem() is used without a check.
    static std::string describe(const Thing* thing)
    {
        if (const Creature* creature = thing->getCreature()) return creatureName(creature);
        return std::to_string(thing->getItem()->getId());
    }

    void sendThingAppear(const Thing* thing) override { note("sees " + describe(thing)); }
    void sendThingDisappear(const Thing* thing, uint8_t stackPos, bool teleported) override
    {
        // The stack position is the one passed in, and the suffix appears just for a teleport:
        // "ann loses Bob at 1 by teleport" against "ann loses Bob at 1".
        note("loses " + describe(thing) + " at " + std::to_string(stackPos) + (teleported ? " by teleport" : ""));
    }
    void sendThingTransform(const Thing* thing, uint8_t stackPos) override
    {
        note("updates " + describe(thing) + " at " + std::to_string(stackPos));
    }
    void sendThingMove(const Creature*, const Thing* thing, const Position& from, uint8_t fromStackPos, uint8_t,
                       uint8_t, bool teleported) override
    {
        // The line holds the square and stack position the thing left, as in "ann sees move of Bob
        // from 100 100 7 at 1". The destination is not among the arguments; a test has to take it
        // from the thing's own position.
        note((teleported ? "sees teleport of " : "sees move of ") + describe(thing) + " from " + text(from) + " at " +
             std::to_string(fromStackPos));
    }
    // The moves of items off the ground or onto it, as "moves <id> x<count> <from> to <to>".
    void sendThingMove(const Creature*, const Container* from, uint8_t, const Item* item, uint8_t, const Container* to,
                       uint8_t, const Item*, uint8_t, uint8_t count) override
    {
        // The count is the call's last argument and is not read from the item, so a line can show
        // part of a stack. The second item, the stack positions and the places inside the
        // containers are left out. Five of item 2148 moved from container 1988 to container 2594
        // read "moves 2148 x5 container 1988 to container 2594" after the viewer's name.
        noteMove(item, count, "container " + std::to_string(from->getId()), "container " + std::to_string(to->getId()));
    }
    void sendThingMove(const Creature*, uint8_t fromSlot, const Item* item, uint8_t, const Container* to, uint8_t,
                       const Item*, uint8_t, uint8_t count) override
    {
        noteMove(item, count, "slot " + std::to_string(fromSlot), "container " + std::to_string(to->getId()));
    }
    void sendThingMove(const Creature*, uint8_t fromSlot, const Item* item, uint8_t, uint8_t toSlot, const Item*,
                       uint8_t, uint8_t count) override
    {
        // Slots are written by number, so a single item 2376 moved from slot 5 to slot 6 reads
        // "moves 2376 x1 slot 5 to slot 6".
        noteMove(item, count, "slot " + std::to_string(fromSlot), "slot " + std::to_string(toSlot));
    }
    void sendThingMove(const Creature*, const Container* from, uint8_t, const Item* item, uint8_t, uint8_t toSlot,
                       const Item*, uint8_t, uint8_t count) override
    {
        noteMove(item, count, "container " + std::to_string(from->getId()), "slot " + std::to_string(toSlot));
    }
    void sendThingMove(const Creature*, const Container* from, uint8_t, const Item* item, uint8_t, const Position& to,
                       const Item*, uint8_t, uint8_t count) override
    {
        // A square is written as bare coordinates with no word before it, unlike a container or a
        // slot, for example "moves 2148 x5 container 1988 to 100 101 7".
        noteMove(item, count, "container " + std::to_string(from->getId()), text(to));
    }
    void sendThingMove(const Creature*, uint8_t fromSlot, const Item* item, uint8_t, const Position& to, const Item*,
                       uint8_t, uint8_t count) override
    {
        noteMove(item, count, "slot " + std::to_string(fromSlot), text(to));
    }
    void sendThingMove(const Creature*, const Position& from, uint8_t, const Item* item, uint8_t, const Container* to,
                       uint8_t, const Item*, uint8_t, uint8_t count) override
    {
        noteMove(item, count, text(from), "container " + std::to_string(to->getId()));
    }
    void sendThingMove(const Creature*, const Position& from, uint8_t, const Item* item, uint8_t, uint8_t toSlot,
                       const Item*, uint8_t, uint8_t count) override
    {
        noteMove(item, count, text(from), "slot " + std::to_string(toSlot));
    }
    void sendCreatureTurn(const Creature* creature, uint8_t stackPos) override
    {
        note("turn " + creatureName(creature) + " at " + std::to_string(stackPos));
    }
    void sendSetOutfit(const Creature* creature) override { note("outfit " + creatureName(creature)); }
    void sendUpdateTile(const Position& pos) override { note("redraws " + text(pos)); }
    void sendVIPLogIn(uint32_t entryId) override { note("vip in " + std::to_string(entryId)); }
    void sendVIPLogOut(uint32_t entryId) override { note("vip out " + std::to_string(entryId)); }
    // The parameter hides the text(pos) helper within this method. Methods that print a position
    // as well as a message call their string "words" for that reason.
    void sendTextMessage(uint8_t messageClass, const std::string& text) override
    {
        note("text " + std::to_string(messageClass) + " " + text);
    }
    void sendCancel(const std::string& text) override { note("cancel " + text); }
    void sendCancelWalk() override { note("cancel walk"); }
    // A kick: the player leaves the world as a logged-out client's does.
    void logout() override
    {
        // Noted before the removal, so "logged out" stands ahead of whatever lines the removal
        // itself causes in the shared log.
        note("logged out");
        // Without a world the kick is only logged. The other two checks cover a connection with no
        // player yet and a player already marked as removed, who must not be taken out a second
        // time.
        if (world && player && !player->removed) world->removeCreature(player);
    }
    // The same call reads "cancel attacking" in WatchingProtocol, so an expected line cannot be
    // carried over from one log to the other.
    void sendCancelAttacking() override { note("stops attacking"); }
    void sendAddContainerItem(const Container* container, const Item* item) override
    {
        note("add " + std::to_string(item->getId()) + " to " + std::to_string(container->getId()));
    }
    void sendRemoveContainerItem(const Container* container, uint8_t slot) override
    {
        note("remove " + std::to_string(slot) + " from " + std::to_string(container->getId()));
    }
    void sendUpdateContainerItem(const Container* container, uint8_t slot, const Item* item) override
    {
        // Writes the id as well as the count or subtype, so a replaced item differs from a stack
        // that merely changed: "update 2 of 1988 to 2148 x40".
        note("update " + std::to_string(slot) + " of " + std::to_string(container->getId()) + " to " +
             std::to_string(item->getId()) + " x" + std::to_string(item->getCountOrSubtype()));
    }
    // The number is the id of the removed item. "closes window 0" is the other line that starts
    // this way and comes from sendCloseContainer.
    void onThingRemove(Item* item) override { note("closes " + std::to_string(item->getId())); }
    void sendInventory(uint8_t slot) override { note("inventory " + std::to_string(slot)); }
    void sendStats() override { note("stats"); }
    void sendCreatureSay(const Creature* creature, uint8_t speechClass, const std::string& words) override
    {
        note("hears " + creatureName(creature) + " " + std::to_string(speechClass) + " " + words);
    }
    void sendToChannel(const Creature* creature, uint8_t speechClass, const std::string& words,
                       uint16_t channelId) override
    {
        // The channel leads, then the speaker, the speech class and the words: "channel 5 Bob 7
        // hello".
        note("channel " + std::to_string(channelId) + " " + creatureName(creature) + " " +
             std::to_string(speechClass) + " " + words);
    }
    void sendMagicEffect(const Position& pos, uint8_t type) override
    {
        note("effect " + std::to_string(type) + " at " + text(pos));
    }
    void sendTextMessageAt(uint8_t messageClass, const std::string& words, const Position& pos, uint8_t effect) override
    {
        // One call leaves two lines, worded exactly like those of sendTextMessage and
        // sendMagicEffect. Message class 19 saying "Hi" with effect 12 gives "text 19 Hi" and then
        // "effect 12 at 100 100 7", so a test that counts lines must expect both.
        note("text " + std::to_string(messageClass) + " " + words);
        note("effect " + std::to_string(effect) + " at " + text(pos));
    }
    // A hit's graphics: "shot 3 from 100 100 7 to 102 100 7", "number 12 in 180 at 101 100 7",
    // "health Bob 88" (the hit points it has).
    void sendDistanceShoot(const Position& from, const Position& to, uint8_t type) override
    {
        note("shot " + std::to_string(type) + " from " + text(from) + " to " + text(to));
    }
    void sendAnimatedText(const Position& pos, uint8_t color, const std::string& words) override
    {
        note("number " + words + " in " + std::to_string(color) + " at " + text(pos));
    }
    void sendCreatureHealth(const Creature* creature) override
    {
        // The hit points are read when the call arrives, so several hits in one tick show the
        // value after each change the game reports.
        note("health " + creatureName(creature) + " " + std::to_string(creature->health));
    }
    // The marks beside a creature: "skull Ann 3", "shield Ann 4 party skull", "shield Bob 0 clear
    // skull", "icons 130".
    void sendCreatureSkull(const Creature* creature) override
    {
        note("skull " + creatureName(creature) + " " + std::to_string(creature->skull));
    }
    void sendCreatureShield(const Creature* creature, uint8_t shield, bool showPartySkull, bool clearSkull) override
    {
        // The two flags are independent suffixes in a fixed order. With neither set the line ends
        // at the shield number, and with both it ends in " party skull clear skull".
        note("shield " + creatureName(creature) + " " + std::to_string(shield) + (showPartySkull ? " party skull" : "") +
             (clearSkull ? " clear skull" : ""));
    }
    void sendIcons(uint8_t icons) override { note("icons " + std::to_string(icons)); }
    // A window as "opens <container id> in <window>", "closes window <window>".
    void sendContainer(uint8_t windowIndex, Container* container) override
    {
        // A null container leaves no line and touches no window.
        if (!container) return;
        // Unlike SilentProtocol, this registers the window with the player, so a test can go on to
        // use what was opened. A connection without a player still logs the line.
        if (player) player->addContainer(windowIndex, container);
        note("opens " + std::to_string(container->getId()) + " in " + std::to_string(windowIndex));
    }
    // Writes the line and nothing more; the container that sendContainer registered with the
    // player is not taken back here.
    void sendCloseContainer(uint8_t windowIndex) override { note("closes window " + std::to_string(windowIndex)); }
    // A trade offer as "trade own|partner <offering player> <item ids of the offer>".
    void sendTradeItemRequest(const Player* offering, const Item* item, bool ownOffer) override
    {
        std::string ids;
        // Each id brings its own leading space, so the list follows the offering player's name
        // directly: container 1988 holding item 2148 gives "trade own Ann 1988 2148".
        for (const Item* listed : offerItems(item)) ids += " " + std::to_string(listed->getId());
        note(std::string("trade ") + (ownOffer ? "own " : "partner ") + creatureName(offering) + ids);
    }
    void sendCloseTrade() override { note("trade closed"); }
    void sendTextWindow(Item* item, uint16_t maxLength, bool canWrite) override
    {
        note("text window " + std::to_string(item->getId()) + " " + std::to_string(maxLength) +
             (canWrite ? " writable" : " read-only"));
    }

private:
    // The offered item, then what it holds, each container's items before the inner containers'.
    static std::vector<const Item*> offerItems(const Item* offered)
    {
        // The list is both result and work queue: the loop below visits each entry once and
        // appends what a container holds at the end. If 1988 holds 2148, 1987 and 2120, and 1987
        // holds 2376, the order is 1988, 2148, 1987, 2120, 2376. The offered item must not be
        // null.
        std::vector<const Item*> items{offered};
        // Goes by index and reads size() afresh each round because the body appends to the same
        // vector. An iterator or a range-for would be invalid as soon as the vector reallocates.
        for (size_t next = 0; next < items.size(); ++next)
            if (const auto* container = dynamic_cast<const Container*>(items[next]))
                for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) items.push_back(*it);
        return items;
    }
    // Has no fallback for null, unlike nameOf in WatchingProtocol, so the calls that name a
    // creature must be given one.
    static std::string creatureName(const Creature* creature) { return creature->getName(); }
    static std::string text(const Position& pos)
    {
        return std::to_string(pos.x) + " " + std::to_string(pos.y) + " " + std::to_string(pos.z);
    }
    // The one place where this class writes to the log. The viewer's name goes in front here, so
    // callers pass only what happened.
    void note(const std::string& what) { log.push_back(viewer + " " + what); }
    void noteMove(const Item* item, uint8_t count, const std::string& from, const std::string& to)
    {
        note("moves " + std::to_string(item->getId()) + " x" + std::to_string(count) + " " + from + " to " + to);
    }

    // Shared by the connections of a test, which is what puts their lines in one order. It must
    // outlive them.
    std::vector<std::string>& log;
    // The label the test chose, which need not match the player's name: viewer "ann" can belong to
    // player "Ann".
    std::string viewer;
    // Not owned, and null when a kick should only be logged. It is used by logout alone and does
    // not change what getGame returns.
    Game* world;
};

// As above, for a client that sees what the game's client sees: the squares of its view around
// its player on the player's floor (8 west, 9 east, 6 north, 7 south).
class SightedRecordingProtocol : public WorldRecordingProtocol {
public:
    using WorldRecordingProtocol::WorldRecordingProtocol;

    // Answers the game's question and does not filter the log: a call made for something out of
    // view is still written. The player must be set before this is asked.
    bool canSee(int32_t x, int32_t y, int32_t z) const override
    {
        const Position& at = player->pos;
        // The bounds are inclusive, so the view is 18 by 14 squares. A player at 100 100 7 sees x
        // from 92 to 109 and y from 94 to 107, and nothing on floor 6 or 8.
        return z == at.z && x >= at.x - 8 && x <= at.x + 9 && y >= at.y - 6 && y <= at.y + 7;
    }
    bool canSeeThing(const Creature* creature) const override
    {
        // The removed flag is checked first, since a creature taken out of the world can still
        // hold a position inside the view.
        return !creature->removed && canSee(creature->pos.x, creature->pos.y, creature->pos.z);
    }
};
