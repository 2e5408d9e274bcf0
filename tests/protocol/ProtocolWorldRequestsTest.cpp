// The client's requests that act on the world, dispatched as the receive loop dispatches them:
// walking and turning, the automatic walk and its cancelling, moving things, container windows,
// the text window, looking, fight modes and outfits, and what each answers or tells the others.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProtocolTestAccess.h"
#include "ProtocolTestWorld.h"
#include "SocketPair.h"
#include "game/House.h"
#include "game/SchedulerTask.h"

namespace {

namespace more {
// Feeds client requests, opcode first, into dispatchMessage and checks two things: the state in
// which the player, the world and the scheduler are left, and the bytes that the player and, where
// there is one, a watcher receive. The fixture reloads the config and item types, puts one player
// at HOME facing north, and offers helpers for floor tiles of known speed and for a walk task that
// stays pending. Step times are measured against that floor. Requests name things by client id,
// while the tests create them by server id.
enum : uint16_t {
    DOOR = 1209, DOOR_CLIENT = 1211,  // a door by the item XML
    VASE = 1600, VASE_CLIENT = 1601,  // with a description, which only a near look shows
    FLOOR = 4600, FLOOR_CLIENT = 104,  // ground of speed 10: a step takes 10 * 1000 / speed ms
};
}  // namespace more

// Has to equal the speed in the floor's type node in SetUp, since stepMs works out the expected
// waits from it.
constexpr int64_t FLOOR_SPEED = 10;

class ProtocolWorldRequests : public ProtocolWorld {
protected:
    void SetUp() override
    {
        ProtocolWorld::SetUp();
        // Replaces the config the base loaded. At access 3 a look gains its id line, and without
        // free premium the player's premiumTicks decide which outfits it may wear.
        loadProtocolConfig("accesslook = 3\nfreepremmy = \"no\"\n");
        // Loads the base types again with three more, and the item XML makes 1209 a door. This
        // comes before the first tile or item is made.
        loadWireItemTypes(R"(
node GROUP_NONE { u32 0 u8 ATTR_SERVER_ID [u16 1209] u8 ATTR_CLIENT_ID [u16 1211] u8 ATTR_NAME ["wooden door"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 1600] u8 ATTR_CLIENT_ID [u16 1601] u8 ATTR_NAME ["vase"] u8 ATTR_DESCRIPTION ["It is ancient"] }
node GROUP_GROUND { u32 0 u8 ATTR_SERVER_ID [u16 4600] u8 ATTR_CLIENT_ID [u16 104] u8 ATTR_NAME ["floor"] u8 ATTR_SPEED [u16 10] }
)",
                          R"(<?xml version="1.0"?><items><item id="1209" door="1"/></items>)");
        player = addPlayer("Knight", HOME);
        player->setDirection(NORTH);
    }

    // The message as the receive loop hands it over, opcode first.
    void dispatch(Player* from, const std::string& body)
    {
        NetworkMessage msg;
        // A fatal assertion returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(receiveBody(body, msg));
        connection(from).dispatchMessage(msg);
    }
    Player* addPlayerOnFloor(const std::string& name, const Position& pos)
    {
        Player* added = addPlayer(name, pos);
        // Runs after addPlayer, which lays grass: floor() swaps the ground under the player, so
        // that its step time is known.
        floor(pos);
        return added;
    }
    // A floor tile at the position, made when missing.
    Tile& floor(const Position& pos)
    {
        Tile& tile = grass(pos);
        // Set even over existing ground, unlike in grass(), because the step time comes from the
        // ground's speed.
        tile.setGround(Item::create(more::FLOOR));
        return tile;
    }
    // A walk step that would run only after a minute, as a walk under way looks between steps.
    void pendingWalk(Player* walker)
    {
        ScopedLock lock(gameWorld->gameLock);
        // The task does nothing and is due in 60,000 ms, so it stays live until a handler stops
        // it. The walk path is left as it was.
        walker->walkEventId = gameWorld->scheduleTask(createTask(60000, [](Game*) {}));
    }
    bool walkPending(Player* walker)
    {
        ScopedLock lock(gameWorld->gameLock);
        return isLive(walker->walkEventId);
    }
    static bool isLive(uint32_t eventId)
    {
        // Looks the id up among the scheduler's live tasks, because walkEventId alone does not
        // tell whether its task is still waiting.
        const std::vector<uint32_t> live = GameTestAccess::liveTaskIds(*gameWorld);
        return std::find(live.begin(), live.end(), eventId) != live.end();
    }
    // Whole milliseconds, rounded down: at speed 300 it would be 10 * 1000 / 300 = 33.
    int64_t stepMs(const Player* walker) const { return FLOOR_SPEED * 1000 / walker->getSpeed(); }

    static inline const Position HOME{100, 100, 7};
    Player* player = nullptr;
};

// ---- turning and the idle time ----

TEST_F(ProtocolWorldRequests, TurnsFaceTheirDirectionAndTellTheSpectators)
{
    Player* watcher = addPlayer("Watcher", {103, 101, 7});
    struct Case {
        char opcode;
        uint8_t direction;
    };
    // North last: turning to the direction faced already says nothing.
    for (const Case c : {Case{'\x70', 1}, Case{'\x71', 2}, Case{'\x72', 3}, Case{'\x6F', 0}}) {
        player->idleTime = 5000;
        dispatch(player, std::string(1, c.opcode));
        EXPECT_EQ(player->getDirection(), Direction(c.direction));
        EXPECT_EQ(player->idleTime, 0) << "a turn is activity";
        const std::string turn =
            Bytes().u8(0x6B).pos(HOME).u8(1).u16(0x63).u32(player->getID()).u8(c.direction).str();
        EXPECT_EQ(sent(watcher), turn) << int(c.opcode);
        EXPECT_EQ(sent(player), turn);
    }
    dispatch(player, "\x6F");
    EXPECT_EQ(sent(watcher), "");
}

TEST_F(ProtocolWorldRequests, TurningLeavesTheAutomaticWalkRunning)
{
    pendingWalk(player);
    dispatch(player, "\x70");
    EXPECT_TRUE(walkPending(player));
    EXPECT_EQ(sent(player).find('\xB5'), std::string::npos) << "no cancel-walk";
}

// ---- single steps ----

TEST_F(ProtocolWorldRequests, EachStepRequestMovesThePlayerToItsSquare)
{
    struct Case {
        char opcode;
        int32_t dx, dy;
    };
    const std::vector<Case> cases = {
        {'\x65', 0, -1}, {'\x66', 1, 0}, {'\x67', 0, 1}, {'\x68', -1, 0},
        {'\x6A', 1, -1}, {'\x6B', 1, 1}, {'\x6C', -1, 1}, {'\x6D', -1, -1},
    };
    // All nine squares get a floor, so that no step fails for want of a tile.
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy) floor(Position(HOME.x + dx, HOME.y + dy, 7));
    for (const Case& c : cases) {
        {
            ScopedLock lock(gameWorld->gameLock);
            gameWorld->teleport(player, HOME);
            // Zero stands for no step yet, which spares each case the wait after the one before.
            player->lastStepTime = 0;
            player->idleTime = 5000;
        }
        sent(player);
        dispatch(player, std::string(1, c.opcode));
        ScopedLock lock(gameWorld->gameLock);
        EXPECT_EQ(player->pos, Position(HOME.x + c.dx, HOME.y + c.dy, 7)) << int(c.opcode);
        EXPECT_EQ(player->idleTime, 0) << "a step is activity";
        EXPECT_NE(player->lastStepTime, 0) << "the step is stamped";
    }
    EXPECT_EQ(sent(player).find('\xB5'), std::string::npos) << "a step without a walk sends no cancel-walk";
}

TEST_F(ProtocolWorldRequests, AStepDuringAnAutomaticWalkCancelsItAndSaysSoFirst)
{
    floor(HOME);
    floor({100, 99, 7});
    // West, sent as 3, is neither the direction of the step nor the facing from SetUp, so the byte
    // after 0xB5 tells that the cancel went out with the facing before the step.
    player->setDirection(WEST);
    pendingWalk(player);
    dispatch(player, "\x65");
    EXPECT_FALSE(walkPending(player));
    const std::string got = sent(player);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.substr(0, 2), "\xB5\x03") << "the cancel-walk with the facing, before the step";
    EXPECT_EQ(player->pos, Position(100, 99, 7));
}

TEST_F(ProtocolWorldRequests, ADiagonalStepWaitsForTwoStepTimes)
{
    floor(HOME);
    floor({101, 99, 7});
    player->lastStepTime = 0;  // no step yet: the first wait is none
    // Read before the dispatch, so that the whole wait falls between it and the stamp; the wait
    // can run longer, hence the lower bound.
    const int64_t before = currentTimeMillis();
    dispatch(player, "\x6A");
    ScopedLock lock(gameWorld->gameLock);
    // The second wait is a whole step time on the floor it started from.
    EXPECT_GE(player->lastStepTime - before, stepMs(player));
    EXPECT_EQ(player->pos, Position(101, 99, 7));
}

TEST_F(ProtocolWorldRequests, AStraightStepAfterAStepWaitsForTheStepTime)
{
    floor(HOME);
    floor({100, 101, 7});
    const int64_t stamped = currentTimeMillis();
    // A step stamped this very moment leaves the whole step time to wait, and the new stamp shows
    // that the dispatch waited it out.
    player->lastStepTime = stamped;
    dispatch(player, "\x67");
    ScopedLock lock(gameWorld->gameLock);
    EXPECT_GE(player->lastStepTime - stamped, stepMs(player));
}

// ---- the automatic walk ----

TEST_F(ProtocolWorldRequests, TheAutomaticWalkMapsTheClientsCodesAndSkipsOthers)
{
    struct Case {
        std::string codes;
        std::list<Direction> path;
    };
    // Codes 1 to 8 run counterclockwise from east to southeast; 0, 9 and 255 are left out of the
    // path. The last string is given its length, because a literal starting with a zero byte would
    // otherwise be taken as empty.
    const std::vector<Case> cases = {
        {"\x03\x09\x07", {NORTH, SOUTH}},
        {"\x01\x02\x03\x04\x05\x06\x07\x08",
         {EAST, NORTHEAST, NORTH, NORTHWEST, WEST, SOUTHWEST, SOUTH, SOUTHEAST}},
        {std::string("\x00\xFF\x05", 3), {WEST}},
    };
    for (const Case& c : cases) {
        {
            ScopedLock lock(gameWorld->gameLock);
            player->lastStepTime = currentTimeMillis() + 60000;  // the first step stays due a minute away
        }
        // The count covers the skipped codes too: 3, 9, 7 is announced as 3 and gives a path of 2.
        dispatch(player, "\x64" + std::string(1, char(c.codes.size())) + c.codes);
        ScopedLock lock(gameWorld->gameLock);
        EXPECT_EQ(player->walkPath, c.path) << c.codes.size() << " codes";
        // walkPending takes gameLock again on this thread, so the lock has to allow re-entry.
        EXPECT_TRUE(walkPending(player));
    }
}

TEST_F(ProtocolWorldRequests, ANewAutomaticWalkReplacesTheOneUnderWay)
{
    player->lastStepTime = currentTimeMillis() + 60000;
    // The first path is two steps east, the second one step south; replaced rather than extended,
    // the path holds south alone.
    dispatch(player, "\x64\x02\x01\x01");
    const uint32_t first = player->walkEventId;
    dispatch(player, "\x64\x01\x07");
    ScopedLock lock(gameWorld->gameLock);
    EXPECT_FALSE(isLive(first));
    EXPECT_EQ(player->walkPath, std::list<Direction>{SOUTH});
}

TEST_F(ProtocolWorldRequests, AnAutomaticWalkMessageShorterThanItsCountIsDropped)
{
    // A path set beforehand, so that dropping the message can be told from storing an empty or
    // partial path: the message announces three codes and brings two.
    player->walkPath = {EAST};
    dispatch(player, "\x64\x03\x01\x01");
    ScopedLock lock(gameWorld->gameLock);
    EXPECT_EQ(player->walkPath, std::list<Direction>{EAST});
    EXPECT_EQ(player->walkEventId, 0u);
}

TEST_F(ProtocolWorldRequests, CancelMoveStopsWalkAndTargetAndAlwaysSendsTheCancelWalk)
{
    player->setDirection(SOUTH);
    // The second round has no walk to stop, yet the cancel-walk is expected all the same, with the
    // facing south as 2.
    for (const bool walking : {true, false}) {
        if (walking) pendingWalk(player);
        player->attackedCreature = 12345;
        dispatch(player, "\xBE");
        EXPECT_FALSE(walkPending(player));
        EXPECT_EQ(player->attackedCreature, 0u);
        const std::string got = sent(player);
        EXPECT_NE(got.find("\xB5\x02"), std::string::npos) << (walking ? "with" : "without") << " a walk";
    }
}

// ---- moving things ----

TEST_F(ProtocolWorldRequests, AMoveThatGoesNowhereOrIntoANonSlotDoesNothingAndSlot11IsTheGamesToRefuse)
{
    Tile& from = floor({101, 100, 7});
    Item* vase = Item::create(more::VASE);
    from.addThing(vase);
    vase->pos = Position(101, 100, 7);
    struct Case {
        const char* what;
        Position to;
        std::string reply;
    };
    const std::string wrongSlot = Bytes().u8(0xB4).u8(23).str("You cannot put that object in that place.");
    // With x at 0xFFFF the position is not on the map and y holds the slot. Numbers 0, 12 and 255
    // are dropped without a word, while 11 gets as far as the game, which answers with its
    // refusal.
    for (const Case& c : {Case{"the same square", Position(101, 100, 7), ""}, Case{"slot 0", Position(0xFFFF, 0, 0), ""},
                          Case{"slot 11", Position(0xFFFF, 11, 0), wrongSlot}, Case{"slot 12", Position(0xFFFF, 12, 0), ""},
                          Case{"slot 255", Position(0xFFFF, 0xFF, 0), ""}}) {
        dispatch(player, Bytes().u8(0x78).pos(101, 100, 7).u16(more::VASE_CLIENT).u8(1).pos(c.to).u8(1));
        EXPECT_EQ(from.getThingAtStackIndex(1), vase) << c.what;
        EXPECT_EQ(sent(player), c.reply) << c.what;
    }
}

TEST_F(ProtocolWorldRequests, DraggingOnesOwnCreatureWaitsForTheStepTimeAndAnothersDoesNot)
{
    floor(HOME);
    Player* other = addPlayerOnFloor("Other", {101, 101, 7});
    floor({100, 101, 7});
    floor({102, 101, 7});

    // One millisecond back, so that a step stamped within the same millisecond would still show as
    // a different time.
    const int64_t stamped = currentTimeMillis() - 1;
    player->lastStepTime = stamped;
    dispatch(player, Bytes().u8(0x78).pos(101, 101, 7).u16(0x63).u8(1).pos(102, 101, 7).u8(1));
    EXPECT_EQ(player->lastStepTime, stamped) << "no wait for another creature";

    dispatch(player, Bytes().u8(0x78).pos(HOME).u16(0x63).u8(1).pos(100, 101, 7).u8(1));
    EXPECT_GE(player->lastStepTime - stamped, stepMs(player)) << "one's own drag is a step";
    (void)other;
}

TEST_F(ProtocolWorldRequests, RequestsOfAPlayerKickedAfterTheDispatchLetThemThroughChangeNothing)
{
    // The dispatch looked at the player and let each message through; then a kick on another
    // thread took it out of the world and saved it, before the handler ran.
    floor(HOME);
    Tile& beside = floor({101, 100, 7});
    floor({101, 101, 7});
    Item* vase = Item::create(more::VASE);
    beside.addThing(vase);
    vase->pos = Position(101, 100, 7);
    Item* sword = Item::create(wire::SWORD);
    player->setInventoryItem(sword, SLOT_RIGHT, true);
    auto* backpack = dynamic_cast<Container*>(Item::create(wire::BACKPACK));
    Item* gold = Item::create(wire::GOLD, 5);
    put(backpack, gold);
    player->setInventoryItem(backpack, SLOT_BACKPACK, true);
    // Window 0 stays registered after the kick, so requests naming y 0x40 still have a container
    // to reach into.
    player->addContainer(0, backpack);
    // These differ from what the requests below ask for, mode 2 and look 129. Sex 1 makes 129 an
    // outfit that would otherwise be accepted, so its refusal comes from the player being gone.
    player->fightMode = 1;
    player->sex = 1;
    player->lookType = 128;
    Player* watcher = addPlayerOnFloor("Watcher", {102, 100, 7});
    {
        ScopedLock lock(gameWorld->gameLock);
        testing::internal::CaptureStdout();  // no store here: the save is reported as failed
        // The fixture's own reference keeps the player object alive once the world has let go of
        // it.
        ASSERT_TRUE(gameWorld->removeCreature(player));
        testing::internal::GetCapturedStdout();
    }
    // Sends out and discards what the removal itself queued, so that the empty reads in the loop
    // speak of the requests alone.
    gameWorld->flushSendBuffers();
    sent(player);
    sent(watcher);

    struct Case {
        const char* what;
        std::string body;
    };
    // In a position with x 0xFFFF, a y of 0x40 names window 0 and z the place in it, while a slot
    // number in y names that slot.
    const Case cases[] = {
        {"a hand to the ground", Bytes().u8(0x78).pos(0xFFFF, SLOT_RIGHT, 0).u16(wire::SWORD_CLIENT).u8(0).pos(101, 100, 7).u8(1)},
        {"the ground to a hand", Bytes().u8(0x78).pos(101, 100, 7).u16(more::VASE_CLIENT).u8(1).pos(0xFFFF, SLOT_LEFT, 0).u8(1)},
        {"a window to a hand", Bytes().u8(0x78).pos(0xFFFF, 0x40, 0).u16(wire::GOLD_CLIENT).u8(0).pos(0xFFFF, SLOT_LEFT, 0).u8(5)},
        {"a window to the ground", Bytes().u8(0x78).pos(0xFFFF, 0x40, 0).u16(wire::GOLD_CLIENT).u8(0).pos(101, 101, 7).u8(5)},
        {"along the ground", Bytes().u8(0x78).pos(101, 100, 7).u16(more::VASE_CLIENT).u8(1).pos(101, 101, 7).u8(1)},
        {"a step", "\x66"},
        {"a turn", "\x71"},
        {"the automatic walk", "\x64\x01\x01"},
        {"words", Bytes().u8(0x96).u8(1).str("hello")},
        {"an outfit", Bytes().u8(0xD3).u8(129).u8(1).u8(2).u8(3).u8(4)},
        {"a fight mode", "\xA0\x02"},
        {"an attack", Bytes().u8(0xA1).u32(watcher->getID())},
        {"closing a window", Bytes().u8(0x87).u8(0)},
        {"the outfit window", "\xD2"},
        {"a party invitation", Bytes().u8(0xA3).u32(watcher->getID())},
        {"a party join", Bytes().u8(0xA4).u32(watcher->getID())},
        {"a revoked invitation", Bytes().u8(0xA5).u32(watcher->getID())},
        {"a passed leadership", Bytes().u8(0xA6).u32(watcher->getID())},
        {"leaving the party", "\xA7"},
    };
    for (const Case& c : cases) {
        NetworkMessage msg;
        ASSERT_TRUE(receiveBody(c.body, msg));
        // Skips the dispatch's own look at the player, so the handler itself has to notice that
        // the player has left. Nothing is reset between cases, since each must leave the state as
        // it found it.
        ProtocolTestAccess::handleAsLetThrough(connection(player), msg);
        EXPECT_EQ(player->getInventoryItem(SLOT_RIGHT), sword) << c.what;
        EXPECT_EQ(player->getInventoryItem(SLOT_LEFT), nullptr) << c.what;
        EXPECT_EQ(backpack->size(), 1) << c.what;
        EXPECT_EQ(gold->getCountOrSubtype(), 5) << c.what;
        EXPECT_EQ(beside.getDownItems(), std::vector<Item*>{vase}) << c.what;
        EXPECT_EQ(player->pos, HOME) << c.what;
        EXPECT_EQ(player->getDirection(), NORTH) << c.what;
        EXPECT_EQ(player->lookType, 128) << c.what;
        EXPECT_EQ(player->fightMode, 1) << c.what;
        EXPECT_EQ(player->attackedCreature, 0u) << c.what;
        EXPECT_EQ(player->getContainer(0), backpack) << c.what;
        EXPECT_FALSE(walkPending(player)) << c.what;
        EXPECT_EQ(gameWorld->parties.partyOf(player->getID()), 0u) << c.what;
        EXPECT_EQ(sent(player), "") << c.what;
        EXPECT_EQ(sent(watcher), "") << c.what;
    }
}

// ---- container windows ----

TEST_F(ProtocolWorldRequests, ClosingAWindowForgetsItAndAnswersEvenWhenNoneWasOpen)
{
    Container* bag = container(wire::BAG);
    player->addContainer(2, bag);
    // The first round closes an open window, the second finds none, and the client gets the same
    // answer.
    for (int round = 0; round < 2; ++round) {
        dispatch(player, "\x87\x02");
        EXPECT_EQ(player->getContainer(2), nullptr);
        EXPECT_EQ(sent(player), "\x6F\x02") << "round " << round;
    }
}

TEST_F(ProtocolWorldRequests, TheUpArrowShowsTheParentInTheSameWindow)
{
    Container* backpack = container(wire::BACKPACK);
    Container* bag = dynamic_cast<Container*>(Item::create(wire::BAG));
    put(backpack, bag);
    player->addContainer(1, bag);
    player->addContainer(2, backpack);

    dispatch(player, "\x88\x01");
    EXPECT_EQ(sent(player),
              Bytes().u8(0x6E).u8(1).u16(wire::BACKPACK_CLIENT).str("backpack").u8(20).u8(0).u8(1).u16(wire::BAG_CLIENT).str());
    EXPECT_EQ(player->getContainer(1), backpack);

    for (const char* body : {"\x88\x02", "\x88\x05", "\x88"}) {  // no parent, no window, no index
        dispatch(player, std::string(body));
        // For the body without an index, body[1] is the closing zero of the literal, so reading it
        // is within bounds.
        EXPECT_EQ(sent(player), "") << int(body[1]);
    }
    EXPECT_EQ(player->getContainer(2), backpack);
    player->closeContainer(1);
    player->closeContainer(2);
}

// ---- the text window ----

TEST_F(ProtocolWorldRequests, TheAnswerToTheLastWritableTextWindowLetsItsItemGo)
{
    Item* letter = Item::create(wire::LETTER);
    owned.push_back(letter);
    Item* vase = Item::create(more::VASE);
    owned.push_back(vase);
    connection(player).sendTextWindow(letter, 100, true);  // window 1
    sent(player);
    const std::string reply = Bytes().u8(0xB4).u8(23).str("Write not working yet.");

    dispatch(player, Bytes().u8(0x89).u32(2).str("edited"));  // not the last window
    EXPECT_EQ(sent(player), "");
    EXPECT_EQ(connection(player).getKeptTextItem(), letter);

    dispatch(player, Bytes().u8(0x89).u32(1).u16(9).raw("cut"));  // the text is cut short
    EXPECT_EQ(sent(player), "");
    EXPECT_EQ(connection(player).getKeptTextItem(), letter);

    dispatch(player, Bytes().u8(0x89).u32(1).str("edited"));
    EXPECT_EQ(sent(player), reply);
    EXPECT_EQ(connection(player).getKeptTextItem(), nullptr);
    dispatch(player, Bytes().u8(0x89).u32(1).str("again"));
    EXPECT_EQ(sent(player), "") << "the item was let go";

    connection(player).sendTextWindow(vase, 0, false);  // window 2, read-only
    sent(player);
    // The id is that of the last window, but a read-only one keeps no item, so there is nothing to
    // answer for.
    dispatch(player, Bytes().u8(0x89).u32(2).str("edited"));
    EXPECT_EQ(sent(player), "");
}

// ---- looking ----

TEST_F(ProtocolWorldRequests, LookTextsByWhereTheThingIsAndWhoLooks)
{
    House house("Oakhouse", "./");
    Tile& doorTile = floor({100, 98, 7});
    ASSERT_TRUE(doorTile.setHouse(&house));
    // On a house tile the look text is built from the house, saying "door" in place of the type's
    // name "wooden door" and adding the house and its owner.
    doorTile.addThing(Item::create(more::DOOR));
    grass({101, 99, 7}).addThing(Item::create(more::DOOR));  // a door on no house tile
    grass({101, 100, 7}).addThing(Item::create(more::VASE));
    grass({102, 100, 7}).addThing(Item::create(more::VASE));
    grass({100, 101, 6}).addThing(Item::create(more::VASE));  // below the player's floor
    grass({99, 101, 7});
    Player* bob = addPlayer("Bob", {98, 100, 7});
    bob->level = 8;
    // Window 0 with a vase at place 0, reached in the looks below as x 0xFFFF, y 0x40, z 0.
    Container* bag = container(wire::BAG);
    put(bag, Item::create(more::VASE));
    player->addContainer(0, bag);
    ASSERT_TRUE(player->setInventoryItem(Item::create(more::VASE), SLOT_LEFT, true));
    sent(player);

    const std::string VASE_NEAR = "You see a vase.\nIt is ancient";
    const std::string VASE_FAR = "You see a vase.";
    struct Case {
        const char* what;
        Position at;
        int32_t access;
        std::string text;  // empty: the reply is empty
    };
    // The id line begins at access 3, the accesslook value from SetUp, and is there for 5 as well.
    // Its position repeats the one in the message, so a look into window 0 reads 65535 64 0, 0x40
    // being 64.
    const std::vector<Case> cases = {
        {"a house door", {100, 98, 7}, 0, "You see a door.\n It belongs to house 'Oakhouse'.\n Nobody owns this house."},
        {"a door on no house", {101, 99, 7}, 0, "You see a wooden door."},
        {"an item next to the player", {101, 100, 7}, 0, VASE_NEAR},
        {"an item two squares away", {102, 100, 7}, 0, VASE_FAR},
        {"an item next to it on another floor", {100, 101, 6}, 0, VASE_FAR},
        {"bare ground", {99, 101, 7}, 0, "You see grass."},
        {"the player itself", HOME, 0, "You see yourself."},
        {"another player", {98, 100, 7}, 0, "You see Bob (Level 8)."},
        {"an inventory slot", {0xFFFF, SLOT_LEFT, 0}, 0, VASE_NEAR},
        {"an open window", {0xFFFF, 0x40, 0}, 0, VASE_NEAR},
        {"an empty place in the window", {0xFFFF, 0x40, 1}, 0, ""},
        {"an empty slot", {0xFFFF, SLOT_HEAD, 0}, 0, ""},
        {"no tile", {300, 300, 7}, 0, ""},
        {"a privileged look", {102, 100, 7}, 3, VASE_FAR + "\nId: 1600. Pos: 102 100 7."},
        {"a privileged look in a window", {0xFFFF, 0x40, 0}, 5, VASE_NEAR + "\nId: 1600. Pos: 65535 64 0."},
    };
    for (const Case& c : cases) {
        player->access = c.access;
        // The client id is the vase's and the stack position 7 in each look, whatever lies there;
        // the door, the ground and the players are still described, so the text comes from the
        // position.
        dispatch(player, Bytes().u8(0x8C).pos(c.at).u16(more::VASE_CLIENT).u8(7));
        const std::string expected = c.text.empty() ? "" : Bytes().u8(0xB4).u8(22).str(c.text).str();
        EXPECT_EQ(sent(player), expected) << c.what;
    }
    // The id line names the server id of the client id the client sent, whatever it looked at.
    player->access = 3;
    dispatch(player, Bytes().u8(0x8C).pos(102, 100, 7).u16(wire::SWORD_CLIENT).u8(1));
    EXPECT_EQ(sent(player), Bytes().u8(0xB4).u8(22).str(VASE_FAR + "\nId: 2376. Pos: 102 100 7.").str());
    player->closeContainer(0);
}

TEST_F(ProtocolWorldRequests, LookingIntoAWindowThatIsNotOpenOrWithAShortMessageSendsNothing)
{
    grass({101, 100, 7}).addThing(Item::create(more::VASE));
    connection(player).sendPing();  // proves the flush ran and sent only this
    dispatch(player, Bytes().u8(0x8C).pos(0xFFFF, 0x43, 0).u16(0).u8(0));
    EXPECT_EQ(sent(player), "\x1E");
    // One byte of the client id is there, so the message ends in the middle of a field.
    dispatch(player, Bytes().u8(0x8C).pos(101, 100, 7).u8(0x01));
    EXPECT_EQ(sent(player), "");
}

// ---- fight modes ----

TEST_F(ProtocolWorldRequests, TheFightModeIsTakenAndTrailingBytesAreNot)
{
    dispatch(player, "\xA0\x02\x01\x01");
    EXPECT_EQ(player->fightMode, 2);
    dispatch(player, "\xA0");
    EXPECT_EQ(player->fightMode, 2) << "a message without the mode changes nothing";
}

// ---- outfits ----

struct OutfitCase {
    int32_t sex;
    bool premium;
    uint8_t first, last;             // offered
    // May be empty even though a range is offered: sex 2 is shown 160 to 160 and still refused
    // 160.
    std::vector<uint8_t> accepted;   // of the look types tried
    std::vector<uint8_t> refused;
};

// The tried types sit mostly at the ends of the range and just outside them. Premium adds three
// looks for sexes 0 and 1, moving the end from 139 to 142 and from 131 to 134. Sex 7 is offered
// the same ranges as sex 1, but the types tried from them are refused.
const std::vector<OutfitCase> OUTFIT_CASES = {
    {0, false, 136, 139, {136, 139}, {135, 140, 142, 128}},
    {0, true, 136, 142, {136, 142}, {135, 143, 128}},
    {1, false, 128, 131, {128, 131}, {127, 132, 134, 136}},
    {1, true, 128, 134, {128, 134}, {127, 135}},
    {2, false, 160, 160, {}, {160, 128}},
    {2, true, 160, 160, {}, {160}},
    {7, false, 128, 131, {}, {128, 131}},
    {7, true, 128, 134, {}, {134}},
};

TEST_F(ProtocolWorldRequests, TheOutfitWindowOffersTheRangeOfSexAndPremium)
{
    // The reply starts with the current outfit as it is, even when 130 lies outside the offered
    // range, as it does for sex 0.
    player->lookType = 130;
    player->lookHead = 1;
    player->lookBody = 2;
    player->lookLegs = 3;
    player->lookFeet = 4;
    for (const OutfitCase& c : OUTFIT_CASES) {
        player->sex = c.sex;
        // With free premium off in SetUp, remaining ticks make the difference; 0 means no premium.
        player->premiumTicks = c.premium ? 3600000 : 0;
        dispatch(player, "\xD2");
        EXPECT_EQ(sent(player), Bytes().u8(0xC8).u8(130).u8(1).u8(2).u8(3).u8(4).u8(c.first).u8(c.last).str())
            << "sex " << c.sex << (c.premium ? " premium" : "");
    }
}

TEST_F(ProtocolWorldRequests, AnOutfitInsideTheAcceptedRangeIsWornAndShownOthersChangeNothing)
{
    Player* watcher = addPlayer("Watcher", {101, 100, 7});
    for (const OutfitCase& c : OUTFIT_CASES) {
        player->sex = c.sex;
        player->premiumTicks = c.premium ? 3600000 : 0;
        const std::string label = "sex " + std::to_string(c.sex) + (c.premium ? " premium" : "");
        for (const uint8_t type : c.accepted) {
            // Look 1 is outside the accepted lists, so a match afterwards proves the request
            // changed it.
            player->lookType = player->lookMaster = 1;
            dispatch(player, Bytes().u8(0xD3).u8(type).u8(10).u8(20).u8(30).u8(40));
            EXPECT_EQ(player->lookType, type) << label;
            EXPECT_EQ(player->lookMaster, type) << label;
            // Packs three colours into one check: 10 + 20 * 100 + 30 * 10000 = 302010.
            EXPECT_EQ(player->lookHead + player->lookBody * 100 + player->lookLegs * 10000, 302010) << label;
            EXPECT_EQ(player->lookFeet, 40) << label;
            const std::string shown = Bytes().u8(0x8E).u32(player->getID()).u8(type).u8(10).u8(20).u8(30).u8(40);
            EXPECT_EQ(sent(watcher), shown) << label << " type " << int(type);
            EXPECT_EQ(sent(player), shown);
        }
        for (const uint8_t type : c.refused) {
            player->lookType = player->lookMaster = 1;
            // Clears the 10 left by the accepted outfits, so that a refused request that still
            // stored its head colour would show.
            player->lookHead = 0;
            dispatch(player, Bytes().u8(0xD3).u8(type).u8(10).u8(20).u8(30).u8(40));
            EXPECT_EQ(player->lookType, 1) << label << " type " << int(type);
            EXPECT_EQ(player->lookMaster, 1);
            EXPECT_EQ(player->lookHead, 0);
            EXPECT_EQ(sent(watcher), "");
            EXPECT_EQ(sent(player), "");
        }
    }
}

TEST_F(ProtocolWorldRequests, AnOutfitChangeWithoutItsColoursChangesNothing)
{
    player->sex = 1;
    player->lookType = 128;
    // 0x82 is 130, which sex 1 may wear without premium; the message is dropped because it brings
    // two of the four colours.
    dispatch(player, "\xD3\x82\x01\x02");
    EXPECT_EQ(player->lookType, 128);
    EXPECT_EQ(sent(player), "");
}

}  // namespace
