// What a player sees and sends: every notification and send reaching the client connection with
// its arguments, the ring and boots rules of inventory moves, the world light, pings, icons and
// stats as sent, the two VIP lists with their notices and refusals, the house-list window and
// idleness with its warning and kick.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/House.h"
#include "support/PlayerFixtures.h"

using namespace testitems;
using namespace playeritems;

namespace {

// Turns a pointer into its place in the list: the second entry gives "#1". A null pointer gives
// "-" and one the test did not list gives "?", so a wrong object shows up as readable text in the
// failed comparison. Only addresses are compared; the object behind the pointer is not touched.
std::string idOf(const void* thing, const std::vector<const void*>& known)
{
    // A linear search in which the first match wins, so the order in which a test creates its
    // things decides their numbers in the log.
    for (size_t i = 0; i < known.size(); ++i)
        if (known[i] == thing) return "#" + std::to_string(i);
    return thing ? "?" : "-";
}

// Writes each call with its arguments; things by their place in a list the test gives.
class ProbeProtocol : public SilentProtocol {
public:
    // Both vectors are held by reference, not copied: things listed after this probe was built are
    // still found, and several probes can write into one log. The vectors must therefore outlive
    // each probe.
    ProbeProtocol(std::vector<std::string>& sharedLog, std::vector<const void*>& knownThings)
        : log(sharedLog), known(knownThings)
    {
    }
    std::string n(const void* thing) const { return idOf(thing, known); }
    // A creature passed as a thing is the same creature.
    std::string n(const Thing* thing) const
    {
        // The casts pick the other overload. Without the one on the second branch the call would
        // resolve to this same function again and never return. Going through getCreature() makes
        // the compared address that of the creature, which is how the fixture listed it.
        return thing && thing->getCreature() ? n(static_cast<const void*>(thing->getCreature()))
                                             : n(static_cast<const void*>(thing));
    }
    static std::string p(const Position& pos)
    {
        return std::to_string(pos.x) + "," + std::to_string(pos.y) + "," + std::to_string(pos.z);
    }
    // All lines end up in the shared log in the order of the calls, so a test can check the
    // sequence of different sends as well as their content.
    void note(const std::string& line) { log.push_back(line); }

    // Besides logging, it answers true for x 7 alone. A caller that passes on the answer can thus
    // be told apart from one that returns a fixed value, provided the test looks at the result.
    bool canSee(int32_t x, int32_t y, int32_t z) const override
    {
        // Writes to the log directly because note() is not const and this override must be. The
        // log is a reference member, so a const method may still append to it.
        log.push_back("canSee " + p(Position(x, y, z)));
        return x == 7;
    }
    // The two letters after "move" tell the overloads apart by source and target: c is a
    // container, s an inventory slot, g the ground. Because each overload writes its own pair, a
    // move forwarded to the wrong one fails the comparison even when the arguments look alike.
    void sendThingMove(const Creature* c, const Container* from, uint8_t fromSlot, const Item* item, uint8_t oldFrom,
                       const Container* to, uint8_t toSlot, const Item* toItem, uint8_t oldTo, uint8_t count) override
    {
        // Thing numbers bring their own "#", "-" or "?", so some are joined without a space.
        // Container #2 slot 2 holding item #4 reads "#2 2#4", and a missing target item reads
        // "2-". std::to_string writes the uint8_t values as numbers; streaming them would give
        // characters.
        note("move cc " + n(c) + n(from) + " " + std::to_string(fromSlot) + " " + item_(item) + " " +
             std::to_string(oldFrom) + n(to) + " " + std::to_string(toSlot) + n(toItem) + " " + std::to_string(oldTo) +
             " " + std::to_string(count));
    }
    void sendThingMove(const Creature* c, uint8_t fromSlot, const Item* item, uint8_t oldFrom, const Container* to,
                       uint8_t toSlot, const Item* toItem, uint8_t oldTo, uint8_t count) override
    {
        note("move sc " + n(c) + " " + std::to_string(fromSlot) + " " + item_(item) + " " + std::to_string(oldFrom) +
             n(to) + " " + std::to_string(toSlot) + n(toItem) + " " + std::to_string(oldTo) + " " + std::to_string(count));
    }
    void sendThingMove(const Creature* c, uint8_t fromSlot, const Item* item, uint8_t oldFrom, uint8_t toSlot,
                       const Item* toItem, uint8_t oldTo, uint8_t count) override
    {
        note("move ss " + n(c) + " " + std::to_string(fromSlot) + " " + item_(item) + " " + std::to_string(oldFrom) +
             " " + std::to_string(toSlot) + n(toItem) + " " + std::to_string(oldTo) + " " + std::to_string(count));
    }
    void sendThingMove(const Creature* c, const Container* from, uint8_t fromSlot, const Item* item, uint8_t oldFrom,
                       uint8_t toSlot, const Item* toItem, uint8_t oldTo, uint8_t count) override
    {
        note("move cs " + n(c) + n(from) + " " + std::to_string(fromSlot) + " " + item_(item) + " " +
             std::to_string(oldFrom) + " " + std::to_string(toSlot) + n(toItem) + " " + std::to_string(oldTo) + " " +
             std::to_string(count));
    }
    void sendThingMove(const Creature* c, const Container* from, uint8_t fromSlot, const Item* item, uint8_t oldFrom,
                       const Position& to, const Item* toItem, uint8_t oldTo, uint8_t count) override
    {
        note("move cg " + n(c) + n(from) + " " + std::to_string(fromSlot) + " " + item_(item) + " " +
             std::to_string(oldFrom) + " " + p(to) + n(toItem) + " " + std::to_string(oldTo) + " " + std::to_string(count));
    }
    void sendThingMove(const Creature* c, uint8_t fromSlot, const Item* item, uint8_t oldFrom, const Position& to,
                       const Item* toItem, uint8_t oldTo, uint8_t count) override
    {
        note("move sg " + n(c) + " " + std::to_string(fromSlot) + " " + item_(item) + " " + std::to_string(oldFrom) +
             " " + p(to) + n(toItem) + " " + std::to_string(oldTo) + " " + std::to_string(count));
    }
    void sendThingMove(const Creature* c, const Position& from, uint8_t fromStack, const Item* item, uint8_t oldFrom,
                       const Container* to, uint8_t toSlot, const Item* toItem, uint8_t oldTo, uint8_t count) override
    {
        note("move gc " + n(c) + " " + p(from) + " " + std::to_string(fromStack) + " " + item_(item) + " " +
             std::to_string(oldFrom) + n(to) + " " + std::to_string(toSlot) + n(toItem) + " " + std::to_string(oldTo) +
             " " + std::to_string(count));
    }
    void sendThingMove(const Creature* c, const Position& from, uint8_t fromStack, const Item* item, uint8_t oldFrom,
                       uint8_t toSlot, const Item* toItem, uint8_t oldTo, uint8_t count) override
    {
        note("move gs " + n(c) + " " + p(from) + " " + std::to_string(fromStack) + " " + item_(item) + " " +
             std::to_string(oldFrom) + " " + std::to_string(toSlot) + n(toItem) + " " + std::to_string(oldTo) + " " +
             std::to_string(count));
    }
    // This is the one move that takes a Thing, so creatures pass through it as well as items. It
    // carries no target position, only where the thing came from, and the last number is the
    // teleport flag written as 0 or 1.
    void sendThingMove(const Creature* c, const Thing* thing, const Position& from, uint8_t fromStack, uint8_t oldCount,
                       uint8_t count, bool teleported) override
    {
        note("move gg " + n(c) + n(thing) + " " + p(from) + " " + std::to_string(fromStack) + " " +
             std::to_string(oldCount) + " " + std::to_string(count) + " " + std::to_string(teleported));
    }
    void sendThingAppear(const Thing* thing) override { note("appear " + n(thing)); }
    // The one notification here that keeps its on... name at the connection. It is logged as
    // "gone" so that it cannot be confused with "disappear", which has a stack position and a
    // flag.
    void onThingRemove(Item* item) override { note("gone " + n(item)); }
    void sendThingTransform(const Thing* thing, uint8_t stackPos) override
    {
        note("transform " + n(thing) + " " + std::to_string(stackPos));
    }
    void sendThingDisappear(const Thing* thing, uint8_t stackPos, bool teleported) override
    {
        note("disappear " + n(thing) + " " + std::to_string(stackPos) + " " + std::to_string(teleported));
    }
    void sendCreatureTurn(const Creature* c, uint8_t stackPos) override { note("turn " + n(c) + " " + std::to_string(stackPos)); }
    void sendCreatureSay(const Creature* c, uint8_t speechClass, const std::string& text) override
    {
        note("say " + n(c) + " " + std::to_string(speechClass) + " " + text);
    }
    void sendSetOutfit(const Creature* c) override { note("outfit " + n(c)); }
    void sendUpdateTile(const Position& pos) override { note("tile " + p(pos)); }
    // Container changes are logged as "c+" for added, "c-" for removed and "c=" for updated. A
    // removal names only the slot, since that is all the connection is given.
    void sendAddContainerItem(const Container* c, const Item* item) override { note("c+ " + n(c) + n(item)); }
    void sendRemoveContainerItem(const Container* c, uint8_t slot) override { note("c- " + n(c) + " " + std::to_string(slot)); }
    void sendUpdateContainerItem(const Container* c, uint8_t slot, const Item* item) override
    {
        note("c= " + n(c) + " " + std::to_string(slot) + n(item));
    }
    void sendDistanceShoot(const Position& from, const Position& to, uint8_t type) override
    {
        note("shoot " + p(from) + " " + p(to) + " " + std::to_string(type));
    }
    void sendMagicEffect(const Position& pos, uint8_t type) override { note("effect " + p(pos) + " " + std::to_string(type)); }
    void sendAnimatedText(const Position& pos, uint8_t color, const std::string& text) override
    {
        note("animated " + p(pos) + " " + std::to_string(color) + " " + text);
    }
    void sendCreatureHealth(const Creature* c) override { note("health " + n(c)); }
    void sendSkills() override { note("skills"); }
    void sendPing() override { note("ping"); }
    void sendTradeItemRequest(const Player* offering, const Item* item, bool own) override
    {
        note("trade " + n(offering) + n(item) + " " + std::to_string(own));
    }
    void sendCloseTrade() override { note("close trade"); }
    void sendTextWindow(Item* item, uint16_t maxLength, bool canWrite) override
    {
        note("text window " + n(item) + " " + std::to_string(maxLength) + " " + std::to_string(canWrite));
    }
    void sendContainer(uint8_t index, Container* c) override { note("open " + std::to_string(index) + n(c)); }
    void sendCloseContainer(uint8_t index) override { note("close " + std::to_string(index)); }
    void sendWorldLight(uint8_t level, uint8_t color) override
    {
        note("world light " + std::to_string(level) + " " + std::to_string(color));
    }
    void sendCreatureLight(const Creature* c) override { note("light " + n(c)); }
    // The brackets mark where the text begins and ends, so line breaks at its end are visible in a
    // failed comparison.
    void sendHouseWindow(const std::string& text) override { note("house window [" + text + "]"); }
    void sendCreatureSkull(const Creature* c) override { note("skull " + n(c)); }
    void sendCreatureShield(const Creature* c, uint8_t shield, bool partySkull, bool clearSkull) override
    {
        note("shield " + n(c) + " " + std::to_string(shield) + " " + std::to_string(partySkull) + " " +
             std::to_string(clearSkull));
    }
    void sendIcons(uint8_t icons) override { note("icons " + std::to_string(icons)); }
    void sendCancel(const std::string& text) override { note("cancel " + text); }
    void sendCancelWalk() override { note("cancel walk"); }
    // No values are passed here, so the log shows only that stats went out and when. Tests that
    // care about the values ask the player itself.
    void sendStats() override { note("stats"); }
    void sendChangeSpeed(const Creature* c) override { note("speed " + n(c)); }
    void sendCancelAttacking() override { note("cancel attack"); }
    void sendInventory(uint8_t slot) override { note("inventory " + std::to_string(slot)); }
    void sendTextMessage(uint8_t messageClass, const std::string& text) override
    {
        note("text " + std::to_string(messageClass) + " " + text);
    }
    void sendTextMessageAt(uint8_t messageClass, const std::string& text, const Position& pos, uint8_t effect) override
    {
        note("text at " + std::to_string(messageClass) + " " + text + " " + p(pos) + " " + std::to_string(effect));
    }
    void sendToChannel(const Creature* c, uint8_t speechClass, const std::string& text, uint16_t channel) override
    {
        note("channel " + n(c) + " " + std::to_string(speechClass) + " " + text + " " + std::to_string(channel));
    }
    void sendVIPLogIn(uint32_t id) override { note("vip in " + std::to_string(id)); }
    void sendVIPLogOut(uint32_t id) override { note("vip out " + std::to_string(id)); }
    void sendVIP(uint32_t id, const std::string& name, bool online) override
    {
        note("vip " + std::to_string(id) + " " + name + " " + std::to_string(online));
    }
    void flushOutputBuffer() override { note("flush"); }
    // Only records the request and disconnects nothing, so a kicked player stays usable and the
    // test goes on working with it.
    void logout() override { note("logout"); }

private:
    // An item with the id it has at the moment of the call.
    std::string item_(const Item* item) const { return n(item) + (item ? "(" + std::to_string(item->getId()) + ")" : ""); }

    // The fixture's vectors, shared by the probes of all its players. The fixture drops its
    // players in TearDown, before these members are destroyed.
    std::vector<std::string>& log;
    std::vector<const void*>& known;
};

// Gives each test players whose connection is a probe, and items, all numbered by one list and
// logged to one vector. Sends from different players appear interleaved in call order, without
// saying whose connection wrote them, so tests tell players apart through the arguments or the
// number of lines.
class PlayerClient : public ::testing::Test {
protected:
    // Runs before each test body, so the item types are there when the first item is created. A
    // test that needs another setting loads its own configuration afterwards, as the idle test
    // does.
    void SetUp() override
    {
        loadPlayerItemTypes();
        loadTestConfig("");
    }
    void TearDown() override
    {
        for (Player* player : made) {
            // Taken out of the registry before the reference is dropped, so the registry is not
            // left with a pointer to a deleted player. This is done for each player, whether or
            // not the test brought it into the world.
            playerRegistry.remove(player->getID());
            player->release();
        }
        // Drops the reference the fixture holds on each item. A test that gives this reference
        // away must take the item out of the list, or it would be released twice.
        for (Item* item : items) item->release();
    }
    Player* player(const std::string& name = "Tester")
    {
        // The player owns its probe through the unique_ptr, while the probe only borrows the
        // fixture's log and list.
        Player* made_ = new Player(name, std::make_unique<ProbeProtocol>(log, known));
        // Takes the reference that TearDown gives back with release().
        made_->addRef();
        made_->setID();
        made.push_back(made_);
        known.push_back(made_);
        return made_;
    }
    // Creates the item and lists it both for cleanup and for numbering. Players and items share
    // one sequence, so with two players made first, the first item is #2.
    Item* item(uint16_t id, uint16_t count = 0)
    {
        Item* made_ = Item::create(id, count);
        items.push_back(made_);
        known.push_back(made_);
        return made_;
    }
    // The item is listed by item() already, so it must not be listed again here. The cast gives
    // null if the id does not make a container.
    Container* container(uint16_t id)
    {
        return dynamic_cast<Container*>(item(id));
    }
    // What the probe wrote since the last look.
    std::vector<std::string> calls()
    {
        // Swapping with an empty vector takes the lines and clears the log in one step, while the
        // log object the probes refer to stays in place. Calling this without using the result
        // simply discards what was logged so far.
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    std::vector<std::string> log;
    std::vector<const void*> known;  // #0, #1, ... in the log
    std::vector<Player*> made;
    std::vector<Item*> items;
};

TEST_F(PlayerClient, EveryNotificationAndSendReachesTheConnectionWithItsArguments)
{
    // The order of these five creations fixes the numbers in all the expected lines below.
    // Inserting another player or item before the last one would shift them.
    Player* self = player();                // #0
    Player* other = player("Other");        // #1
    Container* bag = container(BAG);        // #2
    Item* sword = item(SWORD);              // #3
    Item* coins = item(GOLD, 30);           // #4
    const Position at(7, 8, 9);
    struct Case {
        std::function<void()> call;
        // The whole list of lines is compared, so an additional send fails the case just as a
        // missing one does.
        std::vector<std::string> expected;
    };
    // The arguments mostly differ from one another so that swapped ones show. In the teleport case
    // the creature is both mover and moved thing, hence "#1#1"; then come stack position 4, a
    // count of 1 before and after, and the flag 1, where an ordinary ground move ends in 0.
    const Case cases[] = {
        {[&] { self->onThingMove(other, sword, at, 2, 5, 3); }, {"move gg #1#3 7,8,9 2 5 3 0"}},
        {[&] { self->onTeleport(other, at, 4); }, {"move gg #1#1 7,8,9 4 1 1 1"}},
        {[&] { self->onThingMove(other, bag, 1, coins, 50, bag, 2, coins, 80, 30); },
         {"move cc #1#2 1 #4(2148) 50#2 2#4 80 30"}},
        {[&] { self->onThingMove(other, bag, 1, sword, 1, at, coins, 7, 1); }, {"move cg #1#2 1 #3(2376) 1 7,8,9#4 7 1"}},
        {[&] { self->onThingMove(other, at, 3, sword, 1, bag, 0, nullptr, 0, 1); }, {"move gc #1 7,8,9 3 #3(2376) 1#2 0- 0 1"}},
        {[&] { self->onThingMove(other, 5, sword, 1, bag, 0, nullptr, 0, 1); }, {"move sc #1 5 #3(2376) 1#2 0- 0 1"}},
        {[&] { self->onThingMove(other, 5, sword, 1, 6, nullptr, 0, 1); }, {"move ss #1 5 #3(2376) 1 6- 0 1"}},
        {[&] { self->onThingMove(other, bag, 1, sword, 1, 5, coins, 2, 1); }, {"move cs #1#2 1 #3(2376) 1 5#4 2 1"}},
        {[&] { self->onThingMove(other, 5, sword, 1, at, nullptr, 0, 1); }, {"move sg #1 5 #3(2376) 1 7,8,9- 0 1"}},
        {[&] { self->onThingMove(other, at, 1, sword, 1, 6, coins, 3, 1); }, {"move gs #1 7,8,9 1 #3(2376) 1 6#4 3 1"}},
        {[&] { self->onCreatureAppear(other); }, {"appear #1"}},
        {[&] { self->onCreatureAppear(nullptr); }, {"appear -"}},
        {[&] { self->onThingAppear(sword); }, {"appear #3"}},
        {[&] { self->onCreatureDisappear(other, 3, true); }, {"disappear #1 3 1"}},
        {[&] { self->onThingDisappear(sword, 4); }, {"disappear #3 4 0"}},
        {[&] { self->onThingTransform(sword, 2); }, {"transform #3 2"}},
        {[&] { self->onCreatureTurn(other, 1); }, {"turn #1 1"}},
        {[&] { self->onCreatureSay(other, 3, "HEY"); }, {"say #1 3 HEY"}},
        {[&] { self->onCreatureChangeOutfit(other); }, {"outfit #1"}},
        {[&] { self->onTileUpdated(at); }, {"tile 7,8,9"}},
        {[&] { self->sendCancel("No."); }, {"cancel No."}},
        {[&] { self->sendCancelWalk(); }, {"cancel walk"}},
        {[&] { self->sendTextMessage(19, "Up."); }, {"text 19 Up."}},
        {[&] { self->sendTextMessageAt(22, "Hi", at, 13); }, {"text at 22 Hi 7,8,9 13"}},
        {[&] { self->sendMagicEffect(at, 2); }, {"effect 7,8,9 2"}},
        {[&] { self->sendDistanceShoot(at, Position(1, 2, 3), 4); }, {"shoot 7,8,9 1,2,3 4"}},
        {[&] { self->sendAnimatedText(at, 180, "12"); }, {"animated 7,8,9 180 12"}},
        {[&] { self->sendCreatureHealth(other); }, {"health #1"}},
        {[&] { self->sendChangeSpeed(other); }, {"speed #1"}},
        {[&] { self->sendCreatureSkull(other); }, {"skull #1"}},
        {[&] { self->sendCreatureShield(other, 3, 1, 0); }, {"shield #1 3 1 0"}},
        {[&] { self->sendCreatureLight(other); }, {"light #1"}},
        {[&] { self->sendToChannel(other, 5, "wts", 6); }, {"channel #1 5 wts 6"}},
        {[&] { self->sendTradeItemRequest(other, bag, false); }, {"trade #1#2 0"}},
        {[&] { self->sendCloseTrade(); }, {"close trade"}},
        {[&] { self->sendTextWindow(sword, 250, true); }, {"text window #3 250 1"}},
        {[&] { self->sendContainer(3, bag); }, {"open 3#2"}},
        {[&] { self->sendCloseContainer(3); }, {"close 3"}},
        {[&] { self->sendAddContainerItem(bag, sword); }, {"c+ #2#3"}},
        {[&] { self->sendRemoveContainerItem(bag, 4); }, {"c- #2 4"}},
        {[&] { self->sendUpdateContainerItem(bag, coins, 5); }, {"c= #2 5#4"}},
        {[&] { self->onThingRemove(bag); }, {"gone #2"}},
        {[&] { self->sendInventory(7); }, {"inventory 7"}},
        {[&] { self->flushOutputBuffer(); }, {"flush"}},
        {[&] { self->kick(); }, {"logout"}},
        {[&] { EXPECT_TRUE(self->canSee(7, 1, 2)); }, {"canSee 7,1,2"}},
    };
    // The cases run one after another on the same player. calls() empties the log each time, so no
    // line leaks into the next comparison.
    for (const Case& c : cases) {
        c.call();
        // The first expected line serves as the label of a failed case. The check for an empty
        // list is needed because front() on an empty vector is undefined.
        EXPECT_EQ(calls(), c.expected) << (c.expected.empty() ? "" : c.expected.front());
    }
    // Stands outside the table because this send also changes the player: the attacked creature is
    // set to a non-zero id first, so that the reset to 0 can be seen.
    self->attackedCreature = 77;
    self->sendCancelAttacking();
    EXPECT_EQ(calls(), std::vector<std::string>{"cancel attack"});
    EXPECT_EQ(self->attackedCreature, 0u);
    EXPECT_EQ(self->getIP(), 0u) << "a connection without a socket has no peer";
}

// The ring has one id when worn and another when not. The log writes the id at the moment of the
// send, so "#3(2203)" in a move line proves that the change came before the client was told.
TEST_F(PlayerClient, RingsChangeFormBeforeTheClientIsToldAndTheSkillsFollow)
{
    Player* self = player();      // #0
    Player* watcher = player();   // #1
    Container* bag = container(BAG);  // #2
    Item* ring = item(2166);      // #3, worn as 2203
    const Position at(7, 8, 9);
    struct Case {
        const char* what;
        // Takes the notified player as a parameter so that the same move can be reported to the
        // mover and to a bystander. The moving creature is self in both.
        std::function<void(Player*)> move;
        // The ring's id after the move: 2203 once in the ring slot, 2166 once out of it.
        uint16_t formSeen;
        std::string expectedMove;
    };
    // The cases alternate between on and off and depend on this order, as each starts with the
    // ring in the form the one before left it. Together they pair the ring slot with a bag, the
    // ground and a hand, in both directions.
    const Case cases[] = {
        {"on from a bag", [&](Player* p) { p->onThingMove(self, bag, 0, ring, 1, SLOT_RING, nullptr, 0, 1); }, 2203,
         "move cs #0#2 0 #3(2203) 1 9- 0 1"},
        {"off into a bag", [&](Player* p) { p->onThingMove(self, SLOT_RING, ring, 1, bag, 0, nullptr, 0, 1); }, 2166,
         "move sc #0 9 #3(2166) 1#2 0- 0 1"},
        {"on from the ground", [&](Player* p) { p->onThingMove(self, at, 1, ring, 1, SLOT_RING, nullptr, 0, 1); }, 2203,
         "move gs #0 7,8,9 1 #3(2203) 1 9- 0 1"},
        {"off onto the ground", [&](Player* p) { p->onThingMove(self, SLOT_RING, ring, 1, at, nullptr, 0, 1); }, 2166,
         "move sg #0 9 #3(2166) 1 7,8,9- 0 1"},
        {"on from a hand", [&](Player* p) { p->onThingMove(self, SLOT_RIGHT, ring, 1, SLOT_RING, nullptr, 0, 1); }, 2203,
         "move ss #0 5 #3(2203) 1 9- 0 1"},
        {"off to a hand", [&](Player* p) { p->onThingMove(self, SLOT_RING, ring, 1, SLOT_LEFT, nullptr, 0, 1); }, 2166,
         "move ss #0 9 #3(2166) 1 6- 0 1"},
    };
    for (const Case& c : cases) {
        // The first notification changes the ring, then sends the skills and the move. The
        // expected log is therefore the same pair of lines twice, once for each player.
        c.move(self);
        c.move(watcher);  // finds the item in its form already, and sends its own skills
        EXPECT_EQ(ring->getId(), c.formSeen) << c.what;
        EXPECT_EQ(calls(), (std::vector<std::string>{"skills", c.expectedMove, "skills", c.expectedMove})) << c.what;
    }
    // The ring is in its unworn form after the last case. Moving it between hands keeps id 2166
    // and sends the move alone.
    self->onThingMove(self, SLOT_RIGHT, ring, 1, SLOT_LEFT, nullptr, 0, 1);
    EXPECT_EQ(calls(), std::vector<std::string>{"move ss #0 5 #3(2166) 1 6- 0 1"}) << "no ring slot, no skills";
}

TEST_F(PlayerClient, BootsInOrOutOfTheFeetSlotChangeTheSpeedAfterTheMove)
{
    Player* self = player();
    // A fixed level keeps the base speed comparable between the measurements in this test.
    self->level = 1;
    Container* bag = container(BAG);
    Item* boots = item(HASTE_BOOTS);
    // Measured before the boots are on, as the mark that the speed must exceed with them and
    // return to without them.
    const int32_t walking = self->calcBaseSpeed();
    // The slot is filled by hand because onThingMove reports a move and does not carry it out; the
    // speed check needs to find the boots already in place. With true as the last argument nothing
    // is sent, so the log holds only what the notification causes.
    self->setInventoryItem(boots, SLOT_FEET, true);
    // The slot now has a reference of its own beside the one TearDown drops. The release() after
    // the slot is cleared gives it back.
    boots->addRef();
    self->onThingMove(self, bag, 0, boots, 1, SLOT_FEET, nullptr, 0, 1);
    // The boots are part of the base speed: no haste icon for them.
    EXPECT_EQ(calls(), (std::vector<std::string>{"move cs #0#1 0 #2(2195) 1 8- 0 1", "speed #0", "icons 0"}));
    EXPECT_EQ(self->speedBoots, 1);
    EXPECT_GT(self->speed, walking);

    // Emptied before the notification for the same reason as it was filled before: the speed
    // follows from what the slot holds at that moment.
    self->clearInventorySlot(SLOT_FEET, true);
    boots->release();
    self->onThingMove(self, SLOT_FEET, boots, 1, bag, 0, nullptr, 0, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"move sc #0 8 #2(2195) 1#1 0- 0 1", "speed #0", "icons 0"}));
    EXPECT_EQ(self->speed, walking);
    // The boots state was already settled by the move, so a further check finds no difference and
    // sends neither speed nor icons.
    self->checkHasteBoots();
    EXPECT_TRUE(calls().empty()) << "nothing while the state stays";
}

TEST_F(PlayerClient, TheWorldLightGoesOutOnlyWhenItsLevelChanges)
{
    Player* self = player();
    self->sendWorldLight(200, 215);
    self->sendWorldLight(200, 215);
    // A new colour at the same level is not enough: this call is dropped like the exact repeat
    // before it. Of the four calls only the first and the last reach the client.
    self->sendWorldLight(200, 100);
    self->sendWorldLight(150, 215);
    EXPECT_EQ(calls(), (std::vector<std::string>{"world light 200 215", "world light 150 215"}));
}

TEST_F(PlayerClient, APingGoesOutEveryFifthTickAndAnswersCountDown)
{
    Player* self = player();
    std::vector<int> pingedOn;
    // Each pass is one call of sendPing(), and calls() clears the log, so a tick is noted only if
    // that very call sent something.
    for (int tick = 1; tick <= 15; ++tick) {
        self->sendPing();
        if (!calls().empty()) pingedOn.push_back(tick);
    }
    EXPECT_EQ(pingedOn, (std::vector<int>{5, 10, 15}));
    // One for each ping that went out, at ticks 5, 10 and 15, not one for each call. Each answer
    // then takes one off.
    EXPECT_EQ(self->pendingPings, 3);
    self->receivePing();
    EXPECT_EQ(self->pendingPings, 2);
    // An answer with nothing pending must leave the count at 0 and not take it below.
    self->pendingPings = 0;
    self->receivePing();
    EXPECT_EQ(self->pendingPings, 0);
}

TEST_F(PlayerClient, IconsShowFightManaShieldHasteAndConditions)
{
    Player* self = player();
    // Brings the speed to its base value, since the haste icon depends on the current speed being
    // above it.
    self->updateBaseSpeed();
    // Builds a condition that differs only in its damage kind, which is what selects the icon bit.
    auto condition = [](uint32_t kind) {
        MagicEffectTargetCreatureCondition effect;
        effect.attackType = kind;
        return TimedCondition(1000, 2, effect);
    };
    struct Case {
        const char* what;
        std::function<void()> set;
        uint8_t icons;
    };
    // The fight bit 0x80 is no plain threshold: it is there at 6000, 4000 and 2000 but not at
    // 5999. Mana shield shows from 1000 ticks and not at 999. Each condition case also carries
    // 0x80 although the fight ticks were cleared before it, so burning is 0x80 + 0x02 = 0x82 and
    // paralysed 0x80 + 0x20 = 0xA0.
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"fighting long", [&] { self->inFightTicks = 6000; }, 0x80},
        {"fight at 5999", [&] { self->inFightTicks = 5999; }, 0},
        {"fight at exactly 4000", [&] { self->inFightTicks = 4000; }, 0x80},
        {"fight at exactly 2000", [&] { self->inFightTicks = 2000; }, 0x80},
        {"mana shield", [&] { self->manaShieldTicks = 1000; }, 0x10},
        {"mana shield running out", [&] { self->manaShieldTicks = 999; }, 0},
        {"hasted", [&] { self->speed = self->calcBaseSpeed() + 1; }, 0x40},
        {"burning", [&] { self->addCondition(condition(DAMAGE_FIRE), false); }, 0x82},
        {"shocked", [&] { self->addCondition(condition(DAMAGE_ENERGY), false); }, 0x84},
        {"poisoned", [&] { self->addCondition(condition(DAMAGE_POISON), false); }, 0x81},
        {"paralysed", [&] { self->addCondition(condition(DAMAGE_PARALYZE), false); }, 0xA0},
    };
    for (const Case& c : cases) {
        // Ticks, speed and conditions are put back before each case, so an icon can come only from
        // what that case sets.
        self->inFightTicks = self->manaShieldTicks = 0;
        self->updateBaseSpeed();
        self->getConditions().clear();
        c.set();
        self->sendIcons();
        EXPECT_EQ(calls(), std::vector<std::string>{"icons " + std::to_string(c.icons)}) << c.what;
    }
    self->getConditions().clear();
    self->inFightTicks = 6000;
    self->manaShieldTicks = 2000;
    self->addCondition(condition(DAMAGE_POISON), false);
    // The bits add up: fight 0x80, mana shield 0x10 and poison 0x01 make 0x91. getIcons() is asked
    // directly, without a send.
    EXPECT_EQ(self->getIcons(), 0x91);
}

TEST_F(PlayerClient, StatsCountAsChangedUntilSentAndCapacityByItsWholeOunces)
{
    Player* self = player();
    EXPECT_TRUE(self->statsChanged()) << "never sent";
    // Sending also stores what was sent, and statsChanged() compares against that. This is why it
    // turns false right afterwards.
    self->sendStats();
    EXPECT_EQ(calls(), std::vector<std::string>{"stats"});
    EXPECT_FALSE(self->statsChanged());
    self->capacity += 0.4;
    EXPECT_FALSE(self->statsChanged()) << "a fraction of an ounce is not shown";
    // Together with the 0.4 before, this makes 1.1 ounces more than was last sent, so the whole
    // number of ounces has changed. The comparison is with the last sent value, not with the last
    // check.
    self->capacity += 0.7;
    EXPECT_TRUE(self->statsChanged());
    self->sendStats();
    self->mana += 1;
    EXPECT_TRUE(self->statsChanged());
}

TEST_F(PlayerClient, StatsSentWithAnInventoryChangeCountAsSent)
{
    Player* self = player();
    self->mana = 5;
    // With false as the last argument the change is reported: the stats first, then the slot. The
    // 5 in "inventory 5" is the right hand slot, not the mana set above.
    self->setInventoryItem(item(SWORD), SLOT_RIGHT, false);
    items.pop_back();  // the slot holds it now
    EXPECT_EQ(calls(), (std::vector<std::string>{"stats", "inventory 5"}));
    EXPECT_FALSE(self->statsChanged()) << "the next move sends no stats again";
}

TEST_F(PlayerClient, TheGuidVipListRefusesItselfAFullListAndDoubles)
{
    Player* self = player();
    // The guid must be set first, as the refusal of oneself compares it with the guid to be added.
    self->guid = 9;
    // The last argument marks an internal addition. It is false here, as for a request by the
    // player, so the refusal is also sent as text.
    EXPECT_FALSE(self->addVIP(9, "Me", true, false));
    EXPECT_EQ(calls(), std::vector<std::string>{"text 23 You cannot add yourself."});
    // Fills the list with the 50 guids from 100 to 149 without a message, so that the next
    // addition is the 51st.
    for (uint32_t guid = 100; guid < 150; ++guid) ASSERT_TRUE(self->addVIP(guid, "N", false, true));
    EXPECT_TRUE(calls().empty()) << "internal additions send nothing";
    EXPECT_TRUE(self->addVIP(150, "Anna", true, false)) << "the 51st is taken";
    EXPECT_EQ(calls(), std::vector<std::string>{"vip 150 Anna 1"});
    // With 51 entries the list is full. Both further additions fail, but only the first is the
    // player's own request, so the log holds one refusal and not two.
    EXPECT_FALSE(self->addVIP(151, "Bert", false, false));
    EXPECT_FALSE(self->addVIP(152, "Bert", false, true));
    EXPECT_EQ(calls(), std::vector<std::string>{"text 23 You cannot add more players."});
    // Making room matters for the last check: guid 120 is then refused for being listed already
    // and not because the list is full. The second removal fails as the guid is gone.
    EXPECT_TRUE(self->removeVIP(150));
    EXPECT_FALSE(self->removeVIP(150));
    EXPECT_FALSE(self->addVIP(120, "Cleo", false, false));
    EXPECT_EQ(calls(), std::vector<std::string>{"text 23 You have already added this player."});
}

TEST_F(PlayerClient, PlayersListingAGuidAreToldWhenItsPlayerComesAndGoes)
{
    Player* watcher = player("Watcher");
    Player* ignorer = player("Ignorer");
    // Only the watcher lists guid 7. The ignorer is in the world as well, so that notices sent to
    // everyone would show up as additional lines.
    watcher->vipGuids.insert(7);
    watcher->onAddedToWorld();
    ignorer->onAddedToWorld();
    // Discards whatever the two arrivals above logged, so the next comparison sees only the
    // friend's.
    calls();
    Player* friendly = player("Friend");
    // Set before the player enters the world, because the notices go out during onAddedToWorld()
    // and are matched by this guid.
    friendly->guid = 7;
    friendly->vipGuids.insert(7);  // never told of itself
    friendly->onAddedToWorld();
    // One pair of lines for three players in one log: only the watcher was told. A notice to the
    // ignorer or to the friend itself would add a second pair.
    EXPECT_EQ(calls(), (std::vector<std::string>{"vip in 7", "text 23 Friend has logged in."}));
    EXPECT_EQ(playerRegistry.find(friendly->getID()), friendly);
    // Sends the matching notice and takes the player out of the registry, so a search by its id
    // gives null afterwards.
    friendly->onRemovedFromWorld();
    EXPECT_EQ(calls(), (std::vector<std::string>{"vip out 7", "text 23 Friend has logged out."}));
    EXPECT_EQ(playerRegistry.find(friendly->getID()), nullptr);
}

TEST_F(PlayerClient, TheNameVipListTellsEverySlotHoldingTheExactName)
{
    Player* self = player();
    // The client is told the slot number counted from one: index 3 is reported as 4, index 7 as 8
    // and index 9 as 10.
    self->vipNames[3] = "Anna";
    self->vipNames[7] = "Anna";
    // Differs from the others only in its first letter's case. A login of "Anna" must pass it by,
    // and a logout of "anna" must reach it alone.
    self->vipNames[9] = "anna";
    self->sendVipNameLogin("Anna");
    EXPECT_EQ(calls(), (std::vector<std::string>{"vip in 4", "vip in 8"}));
    self->sendVipNameLogout("ANNA");
    self->sendVipNameLogout("");
    EXPECT_TRUE(calls().empty());
    self->sendVipNameLogout("anna");
    EXPECT_EQ(calls(), std::vector<std::string>{"vip out 10"});
}

TEST_F(PlayerClient, TheHouseWindowShowsTheListOfItsKind)
{
    // Declared before the house, so it is destroyed after it and the directory exists for as long
    // as the house does.
    const ScratchDir dir;
    House house("Oak", dir.path() + "/");
    house.setOwner("Anna");
    house.setSubOwners("Bert\nCleo");
    house.setGuests("Dora");
    const Position door(10, 11, 7);
    // The door list belongs to this position, so kind 2 finds "Emil" only because the same
    // position is given to sendHouseWindow() below.
    house.setDoorOwners("Emil", door);
    Player* self = player();
    struct Case {
        int32_t kind;
        std::string text;
    };
    // The lists as the house writes them, a line for each name.
    for (const Case& c : {Case{1, "Dora\n"}, Case{2, "Emil\n"}, Case{3, "Bert\nCleo\n"}, Case{4, "Anna"}, Case{5, ""}}) {
        // The kind selects the list: 1 guests, 2 the owners of the given door, 3 sub-owners, 4 the
        // owner. The owner comes as the bare name, while the lists end each name with a line
        // break. Kind 5 matches none of these lists but still opens a window.
        self->sendHouseWindow(&house, door, c.kind);
        EXPECT_EQ(calls(), std::vector<std::string>{"house window [" + c.text + "]"}) << c.kind;
        // The player remembers house and kind along with the window. Both are checked for each
        // kind, so none may leave the values of the case before.
        EXPECT_EQ(self->editHouse, &house);
        EXPECT_EQ(self->editListKind, c.kind);
    }
    // Cleared first, since the loop left it pointing at the house; otherwise the last check could
    // not show that a call without a house sets nothing.
    self->editHouse = nullptr;
    self->sendHouseWindow(nullptr, door, 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(self->editHouse, nullptr);
}

TEST_F(PlayerClient, AnIdlePlayerIsWarnedAMinuteBeforeTheKick)
{
    // Replaces the configuration from SetUp. The limit is in minutes, so 15 means 900000
    // milliseconds, or 900 ticks of 1000.
    loadTestConfig("kicktime = 15\n");
    Player* self = player();
    std::vector<std::string> seen;
    int warnedAt = 0, kickedAt = 0;
    // The bound of 900 ticks is exactly the limit, so a kick that came even one tick late would
    // leave kickedAt at 0 and fail.
    for (int tick = 1; tick <= 900 && kickedAt == 0; ++tick) {
        self->checkIdleTime(1000);
        for (const std::string& line : calls()) {
            // rfind with position 0 tests whether the line starts with this text. A repeated
            // warning would overwrite warnedAt with a later tick, so the expected 841 also proves
            // that the warning came only once.
            if (line.rfind("text 25 ", 0) == 0) warnedAt = tick;
            if (line == "logout") kickedAt = tick;
        }
    }
    // Tick 840 makes exactly 840000 milliseconds, which is 14 minutes and not yet enough; 841000
    // is the first value past it. The kick in contrast comes on reaching the limit, at 900000.
    EXPECT_EQ(warnedAt, 841) << "past 14 minutes";
    EXPECT_EQ(kickedAt, 900);

    // Activity starts over and allows a new warning.
    self->resetIdleTime();
    // Placed exactly on the 14 minutes, so the next check reaches 841000 and warns. The reset just
    // before is what allows a second warning after the one in the loop.
    self->idleTime = 840000;
    self->checkIdleTime(1000);
    EXPECT_EQ(calls(), std::vector<std::string>{
                           "text 25 Warning: You have been afk for too long. You will be kicked in a minute."});

    // One tick from before the warning to past the limit: neither warning nor kick, for good.
    self->resetIdleTime();
    self->idleTime = 830000;
    self->checkIdleTime(80000);
    self->checkIdleTime(1000);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(self->idleTime, 910000);
}

}  // namespace
