// Creatures entering and leaving the world: where they are placed, the login queue, what their
// neighbours are told, the player's save on leaving, the look-ups by id and name, and turning.
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTestAccess.h"
#include "game/SchedulerTask.h"
#include "support/CreatureFixtures.h"
#include "support/PlayerFixtures.h"
#include "support/WorldFixtures.h"

namespace {

// The common starting square. The squares around it, which a blocked placement falls back on, run
// from 99 to 101 in both x and y.
const Position here(100, 100, 7);

// The body is empty and the delay far longer than a test runs, so an id that drops out of the live
// list was cancelled rather than run.
std::unique_ptr<SchedulerTask> idleTask()
{
    return createTask(60000, [](Game*) {});
}

// Fetches the list of live tasks anew on each call, so the answer reflects any cancellation made
// just before it.
bool isLive(Game& game, uint32_t eventId)
{
    const std::vector<uint32_t> live = GameTestAccess::liveTaskIds(game);
    return std::find(live.begin(), live.end(), eventId) != live.end();
}

}  // namespace

TEST(GameCreatures, PlacementTakesTheSquareElseTheFirstFreeOfTheSquareAroundElseAPlayersTemple)
{
    // Lies outside the nine squares from 99 to 101, so walls on all nine leave it free and a
    // player who lands there can only have come by the last resort.
    const Position temple(105, 105, 7);
    std::vector<Position> allNine;
    for (int32_t x = 99; x <= 101; ++x)
        for (int32_t y = 99; y <= 101; ++y) allNine.emplace_back(x, y, 7);
    struct Case {
        const char* name;
        std::vector<Position> walls;
        bool isPlayer;
        std::optional<Position> expected;  // nothing: not placed
    };
    // The second and third rows pin the order of the search: with the square itself walled it
    // takes (99, 99), and with that walled too (99, 100), so y advances before x. The last two
    // rows differ only in the kind of creature: the player has a temple to go to, the monster has
    // nothing.
    const Case cases[] = {
        {"free square", {}, true, here},
        {"blocked square", {here}, true, Position(99, 99, 7)},
        {"north-west blocked too", {here, Position(99, 99, 7)}, true, Position(99, 100, 7)},
        {"all nine blocked, a player", allNine, true, temple},
        {"all nine blocked, a monster", allNine, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps the walls and creatures of one row from blocking squares
        // in the next.
        TestWorld world;
        for (const Position& wall : c.walls) world.lay(testitems::WALL, wall);
        Creature* creature = nullptr;
        if (c.isPlayer) {
            Player* player = world.player("Bob", here);
            player->masterPos = temple;
            creature = player;
        } else {
            creature = world.monster("rat", here);
        }
        // A copy, because placeCreature writes the square it settled on back into its argument.
        // The check on pos below covers that result apart from the creature's own position.
        Position pos = here;
        const bool placed = world.game.placeCreature(pos, creature);
        EXPECT_EQ(placed, c.expected.has_value()) << c.name;
        // A refused creature must leave no trace: still marked removed, no reference kept by the
        // world, and absent from both the count of creatures and the monster registry.
        if (!c.expected) {
            EXPECT_TRUE(creature->removed) << c.name;
            EXPECT_EQ(creature->getRefCount(), 1) << c.name;  // the creator's alone
            EXPECT_EQ(world.game.creatureCount(), 0u) << c.name;
            EXPECT_EQ(monsterRegistry.size(), 0u) << c.name;
            continue;
        }
        EXPECT_EQ(pos, *c.expected) << c.name;
        EXPECT_EQ(creature->pos, *c.expected) << c.name;
        EXPECT_EQ(world.tile(*c.expected)->getFirstCreature(), creature) << c.name;
    }
}

// The first monster's own presence is what closes (99, 99) to the second. Both ask for the walled
// square, and the search goes one step further for the cat, to (99, 100).
TEST(GameCreatures, TwoMonstersOnOneBlockedSpotTakeTheFirstTwoFreeSquaresAroundIt)
{
    TestWorld world;
    world.lay(testitems::WALL, here);
    Creature* first = world.enter(world.monster("rat", here));
    Creature* second = world.enter(world.monster("cat", here));
    EXPECT_EQ(first->pos, Position(99, 99, 7));
    EXPECT_EQ(second->pos, Position(99, 100, 7));
}

TEST(GameCreatures, APlacedCreatureIsInTheWorldHeldByItAndSeenByPlayersFirst)
{
    TestWorld world;
    Player* ann = world.enterPlayer("ann", here);
    world.enter(world.monster("rat", Position(101, 100, 7)));
    // Empties the log of what the two earlier entries caused, so that the later comparison sees
    // Bob's entry alone.
    world.takeLog();

    // Created but not yet placed, hence still marked removed. Entering is what clears the mark.
    Player* bob = world.player("Bob", Position(100, 101, 7));
    EXPECT_TRUE(bob->removed);
    testing::internal::CaptureStdout();
    world.enter(bob);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 players online.\n");

    EXPECT_FALSE(bob->removed);
    // The top four bits of the id tell the kind of creature, and a player carries 1 there. The
    // mask drops the lower 28 bits, which differ from player to player.
    EXPECT_EQ(bob->getID() & 0xF0000000u, 0x10000000u);
    EXPECT_EQ(world.game.findCreature(bob->getID()), bob);
    EXPECT_EQ(world.game.findPlayer(bob->getID()), bob);
    EXPECT_EQ(playerRegistry.find(ann->getID()), ann);
    EXPECT_EQ(bob->getRefCount(), 2);  // the test's and the world's
    // The entering player is told of itself: that is its client's login packet.
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann sees Bob", "Bob sees Bob", "rat sees Bob"}));
}

// Each row places one player in an empty world, so a limit of 0 already makes it full while a
// limit of 1 leaves room for him.
TEST(GameCreatures, TheLoginQueueHoldsBackPlainPlayersOfAFullWorldOnly)
{
    struct Case {
        const char* name;
        int32_t limit;
        int32_t access;
        int32_t premiumTicks;
        bool queuePremium;
        bool placed;
        int32_t place;  // as written by the queue; -1 when it was not asked
    };
    // A place of 1 together with placed set, as in the row with room left, shows that the queue
    // was asked and let him through at once. The privileged player's access of 3 equals
    // accessenter, so reaching the threshold is enough. Premium passes the queue only while
    // queuepremmy is no.
    const Case cases[] = {
        {"plain player, world full", 0, 0, 0, false, false, 1},
        {"privileged player", 0, 3, 0, false, true, -1},
        {"premium player", 0, 0, 60000, false, true, -1},
        {"premium player, premium queues too", 0, 0, 60000, true, false, 1},
        {"plain player, room left", 1, 0, 0, false, true, 1},
        {"no limit configured", NO_PLAYER_LIMIT, 0, 0, false, true, -1},
    };
    for (const Case& c : cases) {
        // Loaded again for each row, since the premium setting differs between rows and would
        // otherwise carry over from the one before.
        loadTestConfig(std::string("accessenter = 3\nqueuepremmy = \"") + (c.queuePremium ? "yes" : "no") + "\"\n");
        TestWorld world;
        GameTestAccess::setPlayerLimit(world.game, c.limit);
        Player* bob = world.player("Bob", here);
        bob->accountNumber = 4711;
        bob->access = c.access;
        bob->premiumTicks = c.premiumTicks;
        Position pos = here;
        // Starts at a value the queue does not give in these cases, so finding -1 afterwards
        // proves that the queue was passed by.
        int32_t place = -1;
        EXPECT_EQ(world.game.placeCreature(pos, bob, &place), c.placed) << c.name;
        EXPECT_EQ(place, c.place) << c.name;
        EXPECT_EQ(bob->removed, !c.placed) << c.name;
        EXPECT_EQ(world.tile(here)->getFirstCreature() == bob, c.placed) << c.name;
    }
}

TEST(GameCreatures, RemovalTellsTheCrowdEndsTheTicksSavesThePlayerAndLetsGoAtTheFlush)
{
    TestWorld world;
    world.enterPlayer("ann", here);
    world.enter(world.monster("rat", Position(101, 100, 7)));
    Player* bob = world.enterPlayer("Bob", Position(100, 101, 7));
    // Noted before the removal, so the look-ups below do not depend on what removal leaves in the
    // creature.
    const uint32_t id = bob->getID();
    bob->thinkEventId = world.game.scheduleTask(idleTask());
    bob->attackEventId = world.game.scheduleTask(idleTask());
    bob->walkEventId = world.game.scheduleTask(idleTask());
    // Copied before the removal for the same reason: the checks follow the scheduled tasks
    // themselves, whatever becomes of the three fields.
    const uint32_t ticks[] = {bob->thinkEventId, bob->attackEventId, bob->walkEventId};
    world.takeLog();

    testing::internal::CaptureStdout();
    EXPECT_TRUE(world.game.removeCreature(bob));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1 players online.\n");
    // Bob is off the tile before the crowd is gathered, so his own client is not told.
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann loses Bob at 1", "rat loses Bob at 1"}));
    EXPECT_TRUE(bob->removed);
    EXPECT_EQ(world.game.findCreature(id), nullptr);
    EXPECT_EQ(playerRegistry.find(id), nullptr);
    EXPECT_EQ(world.tileAt(100, 101, 7)->getFirstCreature(), nullptr);
    for (uint32_t tick : ticks) EXPECT_FALSE(isLive(world.game, tick));
    EXPECT_EQ(world.store.saved, std::vector<std::string>{"Bob"});

    EXPECT_EQ(bob->getRefCount(), 2);  // the world's reference waits for the flush
    world.game.flushSendBuffers();
    EXPECT_EQ(bob->getRefCount(), 1);

    // A second removal is refused and has no side effects: nobody is told again, and the store
    // still holds the single save from the first.
    EXPECT_FALSE(world.game.removeCreature(bob));
    EXPECT_TRUE(world.takeLog().empty());
    EXPECT_EQ(world.store.saved.size(), 1u);
}

TEST(GameCreatures, AFailedSaveIsReportedAndThePlayerLeavesAllTheSame)
{
    struct Case {
        const char* name;
        bool hasStore;
        bool saves;
        const char* output;
    };
    // The error line comes before the online count, so the save is attempted before the departure
    // is announced. A missing store is reported just like one that fails.
    const Case cases[] = {
        {"saved", true, true, "0 players online.\n"},
        {"store failed", true, false, "Error while saving player: Bob\n0 players online.\n"},
        {"no store", false, false, "Error while saving player: Bob\n0 players online.\n"},
    };
    for (const Case& c : cases) {
        TestWorld world;
        world.store.saves = c.saves;
        if (!c.hasStore) world.game.setPlayerStore(nullptr);
        // He enters before the capture starts, which keeps the count printed on entry out of the
        // compared output.
        Player* bob = world.enterPlayer("Bob", here);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(world.game.removeCreature(bob)) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.name;
        EXPECT_TRUE(bob->removed) << c.name;
    }
}

TEST(GameCreatures, ACreatureNotOnTheTileAtItsPositionIsNotRemoved)
{
    TestWorld world;
    Player* bob = world.enterPlayer("Bob", here);
    // Changes the position alone; he still stands on the tile at the old square. Removal looks for
    // him on the tile his position names, does not find him, and must give up before it
    // unregisters or saves him.
    bob->pos = Position(105, 105, 7);
    EXPECT_FALSE(world.game.removeCreature(bob));
    EXPECT_FALSE(bob->removed);
    EXPECT_EQ(world.game.findCreature(bob->getID()), bob);
    EXPECT_TRUE(world.store.saved.empty());
    // Brings the position back in line with the tile that still holds him before the world is torn
    // down.
    bob->pos = here;
}

TEST(GameCreatures, LookUpsFindCreaturesInTheWorldByIdAndByNameInAnyCase)
{
    TestWorld world;
    Player* alice = world.enterPlayer("Alice", here);
    // The hex escape ends at the l, which is no hex digit, so the name is four bytes long.
    Player* elan = world.enterPlayer("\xe9lan", Position(101, 100, 7));  // Latin-1 e acute
    Creature* rat = world.enter(world.monster("rat", Position(102, 100, 7)));
    EXPECT_EQ(world.game.findCreature(0), nullptr);
    EXPECT_EQ(world.game.findPlayer(0), nullptr);
    EXPECT_EQ(world.game.findCreature(rat->getID()), rat);
    EXPECT_EQ(world.game.findPlayer(rat->getID()), nullptr);

    struct Case {
        const char* asked;
        Creature* creature;  // by getCreatureByName
        Player* player;      // by getPlayerByName
    };
    // Names must match in full: a space before or after, or a mere beginning such as Ali, finds
    // nothing. Case folding reaches beyond ASCII, as byte C9 matches E9, the same letter in lower
    // case. The monster is found as a creature but not as a player.
    const Case cases[] = {
        {"Alice", alice, alice}, {"ALICE", alice, alice}, {"alice", alice, alice}, {"Alice ", nullptr, nullptr},
        {" Alice", nullptr, nullptr}, {"Ali", nullptr, nullptr}, {"\xc9LAN", elan, elan}, {"RAT", rat, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world.game.getCreatureByName(c.asked), c.creature) << c.asked;
        EXPECT_EQ(world.game.getPlayerByName(c.asked), c.player) << c.asked;
    }
    world.game.removeCreature(alice);
    EXPECT_EQ(world.game.getPlayerByName("alice"), nullptr);
    // The pointer can still be read after the removal because the world's reference is kept until
    // a flush, and none has happened here.
    EXPECT_EQ(world.game.findCreature(alice->getID()), nullptr);
}

TEST(GameCreatures, TurningToAnotherDirectionTellsPlayersBeforeOtherCreatures)
{
    TestWorld world;
    world.enterPlayer("ann", here);
    world.enter(world.monster("rat", Position(101, 100, 7)));
    Player* bob = world.enterPlayer("Bob", Position(100, 101, 7));
    world.takeLog();

    // A turn to the direction already faced is no change and sends nothing, which is why the log
    // must stay empty.
    world.game.creatureTurn(bob, NORTH);  // already facing north
    EXPECT_TRUE(world.takeLog().empty());
    world.game.creatureTurn(bob, EAST);
    EXPECT_EQ(bob->getDirection(), EAST);
    EXPECT_EQ(world.takeLog(), (std::vector<std::string>{"ann turn Bob at 1", "Bob turn Bob at 1", "rat turn Bob at 1"}));
}

// Creatures put into the registry and onto their tiles by hand, as placement leaves them.
namespace {

// Works on a bare game whose map has a single grass tile, without the helpers of TestWorld. The
// creatures are locals of each test while the game is a member that outlives them, so a test must
// get them out of the game before it returns.
class GameCreatureRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTestItemTypes();
        GameTestAccess::giveMap(game).setTile(100, 100, 7, testitems::GRASS);
    }
    // In the world as placement leaves it: on its tile, registered, with the world's reference.
    void enter(Creature& creature)
    {
        // This reference stands for the world's. A removal gives it back at the next flush; a test
        // that bypasses removal has to release it itself.
        creature.addRef();
        // The id must be set before the creature is added below, because the registry finds and
        // removes creatures by id.
        creature.setID();
        creature.pos = Position(100, 100, 7);
        creature.removed = false;
        game.getMap()->getTile(creature.pos)->addThing(&creature);
        game.creatures.add(&creature);
    }

    Game game;
};

TEST_F(GameCreatureRegistry, CreaturesAreFoundByIdAndByNameWhateverTheLetterCase)
{
    TestCreature alice("Alice");
    TestCreature other("Bob");
    enter(alice);
    enter(other);
    EXPECT_EQ(game.findCreature(alice.getID()), &alice);
    EXPECT_EQ(game.findCreature(0), nullptr);
    EXPECT_EQ(game.findPlayer(alice.getID()), nullptr) << "no player";
    for (const char* name : {"Alice", "ALICE", "alice"}) EXPECT_EQ(game.getCreatureByName(name), &alice) << name;
    EXPECT_EQ(game.getCreatureByName("Alice "), nullptr);
    EXPECT_EQ(game.getCreatureByName("Ali"), nullptr);
    EXPECT_EQ(game.getPlayerByName("Alice"), nullptr);
    // Both locals are taken out and the references flushed before they go out of scope, so the
    // game keeps no pointer to a dead object.
    EXPECT_TRUE(game.removeCreature(&alice));
    EXPECT_TRUE(game.removeCreature(&other));
    game.flushSendBuffers();
}

TEST_F(GameCreatureRegistry, RemovingTakesTheCreatureOutOnceAndLetsItGoAtTheFlush)
{
    TestCreature rat("rat");
    enter(rat);
    std::atomic<int> ticks{0};
    rat.thinkEventId = game.scheduleTask(createTask(60000, [&ticks](Game*) { ++ticks; }));
    rat.attackEventId = game.scheduleTask(createTask(60000, [&ticks](Game*) { ++ticks; }));
    // Counts the live tasks without the two just scheduled, as the game may have tasks of its own.
    // After the removal the total must be back at this number.
    const size_t worldTasks = GameTestAccess::liveTaskIds(game).size() - 2;

    EXPECT_TRUE(game.removeCreature(&rat));
    EXPECT_TRUE(rat.removed);
    EXPECT_EQ(game.findCreature(rat.getID()), nullptr);
    EXPECT_TRUE(game.getMap()->getTile(100, 100, 7)->getCreatures().empty());
    EXPECT_EQ(GameTestAccess::liveTaskIds(game).size(), worldTasks) << "its ticks are cancelled";
    EXPECT_EQ(rat.references(), 1) << "the world's reference waits for the flush";
    game.flushSendBuffers();
    // Nothing but enter took a reference to this local, so the count falls to 0 here, where a
    // creature made through TestWorld keeps 1 for the test.
    EXPECT_EQ(rat.references(), 0);
    EXPECT_FALSE(game.removeCreature(&rat));
}

TEST_F(GameCreatureRegistry, ACreatureTakenOffItsTileBehindTheWorldsBackIsNotRemoved)
{
    TestCreature rat("rat");
    enter(rat);
    game.getMap()->getTile(rat.pos)->removeThing(&rat);
    EXPECT_FALSE(game.removeCreature(&rat));
    EXPECT_FALSE(rat.removed);
    EXPECT_EQ(game.findCreature(rat.getID()), &rat);
    // As removal was refused, the test undoes the rest of enter by hand: it takes the registry
    // entry out and then gives back the world's reference.
    game.creatures.remove(rat.getID());
    rat.release();
}

}  // namespace
