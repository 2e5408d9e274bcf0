// The ticks of creatures: the think chain of each kind with its intervals, the timers it counts
// down, timed conditions, a player's duties of each second by vocation, idleness, bans and the
// missing tile; the attack tick with its refusals and the attack target that starts and stops
// it; automatic walking; speed and outfit changes; the loss texts; and a removed creature's
// ticks ending for good. The event thread is held, so each test runs the task bodies itself.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTestAccess.h"
#include "SchedulerProbes.h"
#include "foundation/Time.h"
#include "support/CreatureFixtures.h"
#include "support/WorldFixtures.h"

using namespace playeritems;

namespace {

// A creature whose think asks for no further tick.
class RestingCreature : public TestCreature {
public:
    // The interval handed back as 0 is what ends the chain. The return value stays at 300, the
    // ordinary interval of a creature, so a chain that went by the return value would queue
    // another tick and fail the resting part of the first test.
    int32_t onThink(int32_t& interval) override
    {
        interval = 0;
        return 300;
    }
};

// Lines of the log that begin with the prefix.
size_t countOf(const std::vector<std::string>& calls, const std::string& prefix)
{
    // rfind started at position 0 can match only there, so it tests the prefix without searching
    // the rest of the line. A bare kind such as "outfit" therefore counts the lines of all
    // creatures, while "outfit Ann" counts those of one.
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

bool isLive(uint32_t eventId)
{
    // The ids are kept in a local so that both iterators come from the same snapshot; two separate
    // calls would give the ends of two different vectors.
    const std::vector<uint32_t> live = GameTestAccess::liveTaskIds(*gameWorld);
    return std::find(live.begin(), live.end(), eventId) != live.end();
}

// Fixture for the tests that run tick bodies by hand. Each test starts from an empty configuration
// text and the pvp world type, and a test that needs a kick time, attack speeds or another world
// type sets it for itself.
class CreatureTicks : public HeldWorld {
protected:
    void SetUp() override
    {
        // The override hides the base set-up, so without this call the holding of the event thread
        // would not happen, and the next lines need the world in place.
        HeldWorld::SetUp();
        loadTestConfig("");
        gameWorld->setWorldType(WORLD_TYPE_PVP);
    }

    // Marks the tile and hands the same position back, so a test can name the square and turn it
    // into a zone in one expression.
    static Position protectionZone(const Position& pos)
    {
        groundTile(pos).setProtectionZone();
        return pos;
    }

    // The think task queued for the creature is due the delay after a moment between the two.
    static void expectThinkDue(const Creature& creature, int64_t before, int64_t after, int64_t delay,
                               const char* what)
    {
        // The task was queued at some moment between the two readings, so its due time lies in the
        // window shifted by the delay: with readings 5000 and 5003 and a delay of 1000, from 6000
        // to 6003. A task that is no longer queued reads as -1 and fails the lower bound.
        const int64_t due = GameTestAccess::dueTimeOf(*gameWorld, creature.thinkEventId);
        EXPECT_GE(due, before + delay) << what;
        EXPECT_LE(due, after + delay) << what;
    }
};

}  // namespace

// Placement and repetition are checked apart: startThink queues the first tick, whose delay
// belongs to the placement, and running the think body by hand queues the second, whose delay is
// the interval the creature asked for.
TEST_F(CreatureTicks, EachKindThinksFirstAfterItsPlacementDelayThenAtItsInterval)
{
    struct Case {
        const char* what;
        Creature* creature;
        int64_t first;
        int64_t next;  // 0: the kind's own Part decides
    };
    // The creatures are spawned while the table is built, so all four stand in the world together
    // before the first row runs.
    const Case cases[] = {
        {"player", &spawn<WatchedPlayer>(here, "Ann"), 1000, 1000},
        {"npc", &spawn<TestNpc>(here, nullptr, "Guide"), 500, 300},
        {"creature", &spawn<TestCreature>(here, "moth"), 500, 300},
        {"monster", &spawn<TestMonster>(here), 500, 0},
    };
    for (const Case& c : cases) {
        int64_t before = monotonicMillis();
        gameWorld->startThink(c.creature);
        int64_t after = monotonicMillis();
        expectThinkDue(*c.creature, before, after, c.first, c.what);
        // A monster is checked only for its first delay; its row leaves the placed task queued.
        if (c.next == 0) continue;

        const uint32_t placed = c.creature->thinkEventId;
        // The body is about to be run by hand, so the queued first tick is taken away; otherwise
        // the creature would have two ticks pending, the placed one and the one that think queues.
        gameWorld->cancelTask(placed);
        before = monotonicMillis();
        think(*c.creature);
        after = monotonicMillis();
        EXPECT_NE(c.creature->thinkEventId, placed) << c.what;
        expectThinkDue(*c.creature, before, after, c.next, c.what);
    }

    RestingCreature& resting = spawn<RestingCreature>(here);
    gameWorld->startThink(&resting);
    const uint32_t placed = resting.thinkEventId;
    gameWorld->cancelTask(placed);
    // Counted after the cancel, so the number can differ at the end only if think itself queued
    // something.
    const size_t queued = GameTestAccess::liveTaskIds(*gameWorld).size();
    think(resting);
    // A chain that ended leaves 0 as its id, not the id of the tick that has just run.
    EXPECT_EQ(resting.thinkEventId, 0u);
    EXPECT_EQ(GameTestAccess::liveTaskIds(*gameWorld).size(), queued);
}

TEST_F(CreatureTicks, TimersLoseTheIntervalOnlyWhileInForce)
{
    // What the rows show: a timer is lowered by the interval only while it holds enough, and what
    // is left below 1000 ms stays as it is. For a player 2500 goes to 1500, then 500, and stops.
    // The bound is not the creature's own interval: with ticks of 300 ms a speed change of 1100
    // drops to 800 and stays there, though 300 would still fit.
    struct Case {
        const char* what;
        bool player;
        // A pointer to a member lets one loop set and read a different timer in each row.
        int32_t Creature::*timer;
        int32_t start;
        int32_t after[3];   // after each of three ticks
        // Icons go out on a tick that lowers the mana shield or the fight time, and on no other:
        // 1800 of mana shield falls once to 800 and gives 1, 0, 0. Exhaustion and speed changes
        // send none.
        size_t icons[3];    // status icons the player is sent on each tick
        // The lock goes on the tick that leaves less than 1000 ms of fight time. From 3500 the
        // ticks leave 2500, 1500 and 500, so it holds twice and is gone on the third; from 1500 it
        // is gone at once.
        bool locked[3];     // the player's protection-zone lock after each tick
    };
    // The lock lasts while the fight time runs; a lock without fight time running (the other
    // timers' rows, in-fight time 0) ends at the next tick rather than never.
    const Case cases[] = {
        {"exhaustion, player", true, &Creature::exhaustedTicks, 2500, {1500, 500, 500}, {0, 0, 0}, {}},
        {"mana shield, player", true, &Creature::manaShieldTicks, 1800, {800, 800, 800}, {1, 0, 0}, {}},
        {"in fight, player", true, &Creature::inFightTicks, 3500, {2500, 1500, 500}, {1, 1, 1}, {true, true, false}},
        {"in fight ending, player", true, &Creature::inFightTicks, 1500, {500, 500, 500}, {1, 0, 0}, {}},
        {"speed change, player", true, &Creature::speedChangeTicks, 2000, {1000, 0, 0}, {0, 0, 0}, {}},
        // Other creatures think every 300 ms and count down by that.
        {"mana shield, creature", false, &Creature::manaShieldTicks, 1800, {1500, 1200, 900}, {0, 0, 0}, {}},
        {"speed change, creature", false, &Creature::speedChangeTicks, 1100, {800, 800, 800}, {0, 0, 0}, {}},
        {"exhaustion, creature", false, &Creature::exhaustedTicks, 2500, {2500, 2500, 2500}, {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        WatchedPlayer* player = c.player ? &spawn<WatchedPlayer>(here) : nullptr;
        // The cast gives both arms of the conditional a common type; a WatchedPlayer and a
        // TestCreature have none of their own, and the expression would not compile.
        Creature& creature = player ? static_cast<Creature&>(*player) : spawn<TestCreature>(here);
        creature.*c.timer = c.start;
        // Set in every row, so that the rows without fight time also show the lock being taken
        // away.
        creature.pzLocked = true;
        for (int tick = 0; tick < 3; ++tick) {
            // Cleared before each tick, so that the icon count belongs to that tick alone.
            if (player) player->calls.clear();
            think(creature);
            EXPECT_EQ(creature.*c.timer, c.after[tick]) << c.what << ", tick " << tick + 1;
            if (player) {
                EXPECT_EQ(countOf(player->calls, "icons"), c.icons[tick]) << c.what << ", tick " << tick + 1;
                EXPECT_EQ(player->pzLocked, c.locked[tick]) << c.what << ", tick " << tick + 1;
            }
        }
        // The next row spawns on the same square, so this creature goes first.
        leaveWorld(creature);
    }
}

// Invisibility runs down to exactly 0, unlike the timers above, which keep a remainder. The moth's
// 500 ms last through a tick of 300 and end in the second; Ann's 1500 last through one of 1000 and
// end in the second.
TEST_F(CreatureTicks, InvisibilityRunningOutShowsTheOutfitAgain)
{
    WatchedPlayer& viewer = spawn<WatchedPlayer>(Position(101, 100, 7), "Bob");
    TestCreature& moth = spawn<TestCreature>(here, "moth");
    WatchedPlayer& ann = spawn<WatchedPlayer>(Position(99, 100, 7), "Ann");
    moth.setInvisible(500);
    ann.setInvisible(1500);

    think(moth);  // 300 ms
    think(ann);   // 1000 ms
    // The log has not been cleared since the spawns, so this also shows that setInvisible itself
    // announces no outfit.
    EXPECT_EQ(countOf(viewer.calls, "outfit"), 0u);
    think(moth);
    EXPECT_EQ(moth.invisibleTicks, 0);
    EXPECT_EQ(countOf(viewer.calls, "outfit moth"), 1u);
    think(ann);
    EXPECT_EQ(ann.invisibleTicks, 0);
    EXPECT_EQ(countOf(viewer.calls, "outfit Ann"), 1u);
    // With the timer already at 0 a further tick must not announce the outfit again.
    think(moth);
    think(ann);
    EXPECT_EQ(countOf(viewer.calls, "outfit"), 2u);  // once each
}

// Conditions are kept in one list per damage kind, and a tick works only on the front entry of the
// energy, fire and poison lists. An entry behind it keeps its full time until the front one is
// used up and removed.
TEST_F(CreatureTicks, OnlyTheFirstEnergyFireAndPoisonConditionsRunAndGoWhenUsedUp)
{
    const auto effect = [](uint32_t kind) {
        MagicEffectTargetCreatureCondition condition;
        condition.attackType = kind;
        return condition;
    };
    WatchedPlayer& ann = spawn<WatchedPlayer>(here);  // ticks of 1000 ms
    // The arguments are the interval and the number of firings. The 800 ms are shorter than the
    // player's tick of 1000, yet the condition fires only once per tick: its count goes from 2 to
    // 1, and it lasts two ticks.
    ann.addCondition(TimedCondition(800, 2, effect(DAMAGE_FIRE)), false);
    ann.addCondition(TimedCondition(1000, 1, effect(DAMAGE_FIRE)), false);
    ann.addCondition(TimedCondition(1000, 1, effect(DAMAGE_ENERGY)), false);
    ann.addCondition(TimedCondition(3000, 1, effect(DAMAGE_POISON)), false);
    ann.addCondition(TimedCondition(1000, 1, effect(DAMAGE_PARALYZE)), false);
    // Held by reference, so the checks after each think read the player's own table and not a copy
    // from before the ticks.
    ConditionTable& conditions = ann.getConditions();

    think(ann);
    EXPECT_TRUE(conditions[DAMAGE_ENERGY].empty());  // fired once, used up
    // The size is asserted, not just expected, because the next lines index into the list and must
    // not run on a shorter one.
    ASSERT_EQ(conditions[DAMAGE_FIRE].size(), 2u);
    EXPECT_EQ(conditions[DAMAGE_FIRE][0].getCount(), 1);
    EXPECT_EQ(conditions[DAMAGE_FIRE][1].getTicksLeft(), 1000);  // waits its turn
    EXPECT_EQ(conditions[DAMAGE_POISON][0].getTicksLeft(), 2000);

    think(ann);
    // The first fire condition is gone and the second has moved to the front with its 1000 ms
    // untouched: the tick that removes an entry does not also start on its successor.
    ASSERT_EQ(conditions[DAMAGE_FIRE].size(), 1u);
    EXPECT_EQ(conditions[DAMAGE_FIRE][0].getTicksLeft(), 1000);
    EXPECT_EQ(conditions[DAMAGE_POISON][0].getTicksLeft(), 1000);

    // The third tick uses up the last 1000 ms of both lists. The poison went from 3000 to 2000 to
    // 1000, so it fires for the first time here, and its single firing removes it.
    think(ann);
    EXPECT_TRUE(conditions[DAMAGE_FIRE].empty());
    EXPECT_TRUE(conditions[DAMAGE_POISON].empty());
    ASSERT_EQ(conditions[DAMAGE_PARALYZE].size(), 1u);  // held, never ticked
    EXPECT_EQ(conditions[DAMAGE_PARALYZE][0].getTicksLeft(), 1000);
    EXPECT_EQ(conditions[DAMAGE_PARALYZE][0].getCount(), 1);
}

// Every counter is set one tick short of its event, so that a single think triggers all the duties
// and the log gives their order. A change to the order in which the tick does its work shows here
// first.
TEST_F(CreatureTicks, PlayersTickDoesItsDutiesInOrder)
{
    WatchedPlayer& ann = spawn<WatchedPlayer>(here, "Ann");
    WatchedPlayer& bob = spawn<WatchedPlayer>(Position(102, 101, 7), "Bob");
    ann.skullTicks = 500;           // the skull ends
    ann.skull = 3;
    ann.invisibleTicks = 500;       // so does the invisibility
    ann.food = 5000;
    ann.manaMax = 50;
    ann.healthMax = 100;
    ann.health = 90;
    ann.manaRegenTicks = 5;         // vocation 0 regenerates on the sixth tick
    ann.healthRegenTicks = 5;
    ann.pingTicks = 4;              // the fifth tick pings
    // Both timers fall below 1000 in this tick, the fight time to 500 and the mana shield to 200.
    // Each sends the icons on its own, which is why two icon lines end the log, the first with one
    // icon still set and the second with none.
    ann.inFightTicks = 1500;
    ann.manaShieldTicks = 1200;

    think(ann);
    // The level is read from the world because it depends on the hour. Nothing moves it between
    // the think and this line while the event thread is held.
    const std::string light = "world light " + std::to_string(gameWorld->worldLightLevel()) + " 215";
    // Mana and health both rise in this tick, yet the stats go out once, after both. The icons
    // come last.
    EXPECT_EQ(ann.calls, (std::vector<std::string>{light, "skull Ann 0", "outfit Ann", "health Ann", "stats", "ping",
                                                   "icons 16", "icons 0"}));
    // Bob sees what shows on Ann from outside: her skull, outfit and health. World light, stats,
    // ping and icons go to Ann alone.
    EXPECT_EQ(bob.calls, (std::vector<std::string>{"skull Ann 0", "outfit Ann", "health Ann"}));
    EXPECT_EQ(ann.getMana(), 1);
    EXPECT_EQ(ann.getHealth(), 91);
    EXPECT_EQ(ann.food, 4000);

    ann.calls.clear();
    // The skull and the invisibility are already at 0, the regeneration and ping counters have
    // started afresh, both icon timers hold less than 1000 ms, and an unchanged world light is not
    // sent a second time.
    think(ann);  // nothing left to do but count
    EXPECT_TRUE(ann.calls.empty());
}

// Records the numbers of the ticks on which something happened and compares whole lists, so a
// failure shows the actual rhythm. Twelve ticks hold at least two rounds of the longest wait,
// which is six.
TEST_F(CreatureTicks, RegenerationAndPingsByVocationOverTwelveTicks)
{
    // Without this a worn ring could add its own gain, and the amounts would no longer be those of
    // the vocation alone.
    loadTestConfig("LifeRingMana = 0\nLifeRingHealth = 0\nRoHMana = 0\nRoHHealth = 0\n");  // rings give nothing
    using Ticks = std::vector<int>;
    // The n-th list holds the multiples of its number up to 12, since a fresh player's counter
    // starts at 0 and reaches the wait on that tick.
    const Ticks every1 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Ticks every2 = {2, 4, 6, 8, 10, 12}, every3 = {3, 6, 9, 12}, every4 = {4, 8, 12}, every6 = {6, 12};
    struct Case {
        int32_t vocation;
        bool promoted;
        uint16_t ring;  // worn in slot 9, 0 none
        Ticks mana, health;
        // Gained in each regeneration, the same for mana and for health.
        int32_t amount;
    };
    // Promotion shortens the waits: vocation 1 goes from every third tick to every second for mana
    // and keeps six for health. With ring 2205 or 2216 its mana is back at three. Vocation 3 with
    // ring 2205 shows that the shorter health wait stays: mana and health both come every three
    // ticks.
    const Case cases[] = {
        {0, false, 0, every6, every6, 1}, {0, true, 0, every6, every6, 1},
        {1, false, 0, every3, every6, 1}, {1, true, 0, every2, every6, 1},
        {2, false, 0, every3, every6, 1}, {2, true, 0, every2, every6, 1},
        {3, false, 0, every4, every4, 1}, {3, true, 0, every3, every3, 1},
        {4, false, 0, every6, every3, 1}, {4, true, 0, every6, every2, 1},
        // A ring that regenerates by itself takes the promotion's shorter mana wait away.
        {1, true, 2205, every3, every6, 1}, {1, true, 2216, every3, every6, 1}, {3, true, 2205, every3, every3, 1},
        // A vocation no table knows regenerates every tick.
        {7, false, 0, every1, every1, 5}, {7, true, 0, every1, every1, 5},
    };
    // A new player in each row, so that the regeneration and ping counters start at 0.
    for (const Case& c : cases) {
        WatchedPlayer& player = spawn<WatchedPlayer>(here);
        player.vocation = c.vocation;
        player.promoted = c.promoted;
        if (c.ring) player.setInventoryItem(Item::create(c.ring), SLOT_RING, true);
        // Twelve ticks eat 12000 of it and leave 8000, so the player never gets hungry. Health and
        // mana have room for the largest gain, 12 times 5, so no gain is cut off at the maximum.
        player.food = 20000;
        player.manaMax = 1000;
        player.health = 500;
        player.healthMax = 1000;
        Ticks mana, health, pings;
        for (int tick = 1; tick <= 12; ++tick) {
            const int32_t manaBefore = player.getMana();
            const int32_t healthBefore = player.getHealth();
            player.calls.clear();
            think(player);
            if (player.getMana() != manaBefore) {
                mana.push_back(tick);
                EXPECT_EQ(player.getMana() - manaBefore, c.amount);
            }
            if (player.getHealth() != healthBefore) {
                health.push_back(tick);
                EXPECT_EQ(player.getHealth() - healthBefore, c.amount);
                // The health change is announced once in its tick, and the player is among those
                // who hear of it.
                EXPECT_EQ(countOf(player.calls, "health"), 1u);
            }
            if (countOf(player.calls, "ping") != 0) pings.push_back(tick);
        }
        const std::string what = "vocation " + std::to_string(c.vocation) + (c.promoted ? " promoted" : "") +
                                 (c.ring ? " ring " + std::to_string(c.ring) : "");
        EXPECT_EQ(mana, c.mana) << what;
        EXPECT_EQ(health, c.health) << what;
        EXPECT_EQ(pings, (Ticks{5, 10})) << what;
        // Food is used on every tick, including those without a gain.
        EXPECT_EQ(player.food, 20000 - 12 * 1000) << what;
        leaveWorld(player);
    }
}

// A tick needs more than 1000 food, not just 1000: 1001 is eaten down to 1 and regenerates, while
// 1000 stays whole and gives nothing. In a protection zone food is neither used nor turned into
// health or mana.
TEST_F(CreatureTicks, HungryPlayersAndPlayersInProtectionZonesDoNotRegenerate)
{
    const Position zone = protectionZone(Position(120, 100, 7));
    struct Case {
        const char* what;
        Position pos;
        int32_t food;
        int32_t wantFood;
        int32_t wantGain;
    };
    const Case cases[] = {
        {"fed", here, 1001, 1, 5},
        {"hungry", here, 1000, 1000, 0},
        {"in a protection zone", zone, 5000, 5000, 0},
    };
    for (const Case& c : cases) {
        WatchedPlayer& player = spawn<WatchedPlayer>(c.pos);
        player.vocation = 7;  // would regenerate 5 every tick
        player.food = c.food;
        player.manaMax = 100;
        player.health = 50;
        think(player);
        EXPECT_EQ(player.food, c.wantFood) << c.what;
        // The player spawns with no mana, so what it has after the tick is the gain itself.
        EXPECT_EQ(player.getMana(), c.wantGain) << c.what;
        EXPECT_EQ(player.getHealth(), 50 + c.wantGain) << c.what;
        leaveWorld(player);
    }
}

// The two limits are compared differently. After tick 60 the idle time is exactly 60000 ms and no
// warning comes yet; tick 61 goes past it. The kick comes on reaching 120000 ms, in tick 120.
TEST_F(CreatureTicks, IdlePlayerIsWarnedAMinuteAheadAndKickedAtTheKickTime)
{
    loadTestConfig("kicktime = 2\n");  // 120000 ms
    WatchedPlayer& player = spawn<WatchedPlayer>(here);
    const std::string warning = "text 25 Warning: You have been afk for too long. You will be kicked in a minute.";
    std::vector<int> warned, kicked;
    for (int tick = 1; tick <= 121; ++tick) {
        player.calls.clear();
        think(player);
        if (countOf(player.calls, warning) != 0) warned.push_back(tick);
        if (countOf(player.calls, "logout") != 0) kicked.push_back(tick);
    }
    // A single entry: the later ticks are past the limit as well but do not repeat the warning.
    EXPECT_EQ(warned, (std::vector<int>{61}));  // past 60000 ms
    // The loop runs one tick beyond the kick, and only the first logout is compared.
    EXPECT_EQ(kicked.front(), 120);
}

// The ban is acted on by the player's own tick, so setting the flag has no effect until the next
// think.
TEST_F(CreatureTicks, BannedPlayerIsLoggedOutAtItsNextTick)
{
    WatchedPlayer& player = spawn<WatchedPlayer>(here);
    player.banned = true;
    think(player);
    EXPECT_EQ(countOf(player.calls, "logout"), 1u);
}

TEST_F(CreatureTicks, PlayerWithoutATileOnlyPrintsItButKeepsThinking)
{
    WatchedPlayer& player = spawn<WatchedPlayer>(here, "Ann");
    // Written straight into the position, not moved, so the player's real tile still holds it. The
    // last line puts the position back, because removal has to find that tile.
    player.pos = Position(5000, 5000, 7);
    player.food = 5000;
    player.exhaustedTicks = 2000;
    // The capture starts before the think and ends when the text is fetched.
    testing::internal::CaptureStdout();
    think(player);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CheckPlayer NULL tile: Ann\n");
    EXPECT_TRUE(player.calls.empty());
    // Without a tile the tick does none of its duties: food and exhaustion stay as they were. The
    // next tick is queued all the same, so the player carries on once it has a tile again.
    EXPECT_EQ(player.food, 5000);
    EXPECT_EQ(player.exhaustedTicks, 2000);
    EXPECT_TRUE(isLive(player.thinkEventId));
    player.pos = here;  // back on its tile for the clean-up
}

// While a timed change runs, changeSpeed is ignored. The listeners mark who hears of a speed: Bob,
// 5 east and 3 south on the same floor, does; Cid one floor up and Dee 10 squares east do not.
TEST_F(CreatureTicks, TimedSpeedChangeHoldsOffOthersUntilTheTicksCountItDown)
{
    WatchedPlayer& ann = spawn<WatchedPlayer>(here, "Ann");
    WatchedPlayer& bob = spawn<WatchedPlayer>(Position(105, 103, 7), "Bob");
    WatchedPlayer& upstairs = spawn<WatchedPlayer>(Position(100, 100, 6), "Cid");
    WatchedPlayer& far = spawn<WatchedPlayer>(Position(110, 100, 7), "Dee");

    gameWorld->changeSpeed(ann.getID(), 300);  // a haste, say
    EXPECT_EQ(ann.speed, 300);
    // Told first as itself, then again as one of the players who see it.
    EXPECT_EQ(ann.calls, (std::vector<std::string>{"speed Ann 300", "icons 64", "speed Ann 300"}));
    EXPECT_EQ(bob.calls, (std::vector<std::string>{"speed Ann 300"}));
    EXPECT_TRUE(upstairs.calls.empty());
    EXPECT_TRUE(far.calls.empty());

    ann.calls.clear();
    gameWorld->changeSpeed(ann.getID(), 300);  // the speed it has
    EXPECT_TRUE(ann.calls.empty());

    // Each refused call is made after a known countdown: at 2000, then at 1000 after one tick,
    // where the change still holds, then at 0 after the second, where 220 is taken.
    ann.speedChangeTicks = 2000;
    gameWorld->changeSpeed(ann.getID(), 220);
    EXPECT_EQ(ann.speed, 300);
    think(ann);
    gameWorld->changeSpeed(ann.getID(), 220);
    EXPECT_EQ(ann.speed, 300);
    think(ann);  // below 1000 now
    gameWorld->changeSpeed(ann.getID(), 220);
    EXPECT_EQ(ann.speed, 220);

    TestCreature& moth = spawn<TestCreature>(Position(101, 100, 7), "moth");
    bob.calls.clear();
    gameWorld->changeSpeed(moth.getID(), 150);
    EXPECT_EQ(moth.speed, 150);
    // For a creature that is no player there is nobody to tell as itself, so each player who sees
    // it is told once.
    EXPECT_EQ(bob.calls, (std::vector<std::string>{"speed moth 150"}));
    gameWorld->changeSpeed(0x7FFFFFFF, 150);  // nobody: nothing
}

// A level gained through addExp resets the speed from the level, unless a timed change is in
// force.
TEST_F(CreatureTicks, LevelAdvanceShowsTheNewSpeedToThoseWhoSeeThePlayer)
{
    WatchedPlayer& ann = spawn<WatchedPlayer>(here, "Ann");
    WatchedPlayer& bob = spawn<WatchedPlayer>(Position(101, 100, 7), "Bob");
    ann.experience = 0;
    ann.addExp(98);  // level 2: base speed 2 x 2 + 218
    EXPECT_EQ(ann.speed, 222);
    // The speed goes out before the text about the advance, and the stats close the list.
    EXPECT_EQ(ann.calls, (std::vector<std::string>{"speed Ann 222", "icons 0", "speed Ann 222",
                                                   "text 19 You advanced from level 1 to level 2.", "stats"}));
    EXPECT_EQ(bob.calls, (std::vector<std::string>{"speed Ann 222"}));

    // A timed change in force keeps its speed over the advance.
    ann.speed = 300;
    // Level 3 would give 2 x 3 + 218 = 224. With the timer running the 300 stays, and since the
    // speed does not change Bob is told nothing.
    ann.speedChangeTicks = 5000;
    bob.calls.clear();
    ann.addExp(200);  // level 3
    EXPECT_EQ(ann.getLevel(), 3);
    EXPECT_EQ(ann.speed, 300);
    EXPECT_TRUE(bob.calls.empty());
}

TEST_F(CreatureTicks, OutfitChangesShowAtOnceOrWhenTheirTimeComes)
{
    WatchedPlayer& bob = spawn<WatchedPlayer>(Position(101, 100, 7), "Bob");
    TestCreature& moth = spawn<TestCreature>(here, "moth");
    gameWorld->changeOutfit(moth.getID(), 35);
    EXPECT_EQ(moth.lookType, 35);
    EXPECT_EQ(bob.calls, (std::vector<std::string>{"outfit moth"}));

    const int64_t before = monotonicMillis();
    // The new task is found as the difference between the live ids before and after the call.
    const std::vector<uint32_t> liveBefore = GameTestAccess::liveTaskIds(*gameWorld);
    gameWorld->scheduleOutfitChange(moth.getID(), moth.lookMaster, 4000);
    const int64_t after = monotonicMillis();
    std::vector<uint32_t> added;
    for (const uint32_t id : GameTestAccess::liveTaskIds(*gameWorld))
        if (std::find(liveBefore.begin(), liveBefore.end(), id) == liveBefore.end()) added.push_back(id);
    // Asserted because the next line reads the first entry: exactly one task must have been added.
    ASSERT_EQ(added.size(), 1u);
    const int64_t due = GameTestAccess::dueTimeOf(*gameWorld, added[0]);
    EXPECT_GE(due, before + 4000);
    EXPECT_LE(due, after + 4000);

    gameWorld->changeOutfit(0x7FFFFFFF, 35);  // nobody: nothing
    // The log still holds the single line from the first change, so neither scheduling a change
    // nor naming an unknown creature sent anything.
    EXPECT_EQ(bob.calls.size(), 1u);
}

TEST_F(CreatureTicks, EachThinkSendsTheWorldLightAsTheLightTicksHaveMadeIt)
{
    // From the night's 25 the light climbs by 6 a tick once the hour reaches sunrise (424, the
    // 106th tick of 4 minutes), and a think sends the level of the moment.
    struct Checkpoint {
        int ticks;
        const char* sent;
    };
    // The climb traced: tick 106 gives 25 + 6 = 31 and tick 108 gives 25 + 3 x 6 = 43. By tick 138
    // there are 33 steps, which would make 223, but the level stops at 220.
    const Checkpoint checkpoints[] = {{105, "world light 25 215"}, {106, "world light 31 215"},
                                      {108, "world light 43 215"}, {138, "world light 220 215"}};
    WatchedPlayer& ann = spawn<WatchedPlayer>(here, "Ann");
    // Kept outside the loop because the checkpoints are totals since the start, not steps between
    // rows; the rows must therefore be in rising order.
    int tick = 0;
    for (const Checkpoint& c : checkpoints) {
        for (; tick < c.ticks; ++tick) gameWorld->checkLight(LIGHT_TICK_MS);
        ann.calls.clear();
        think(ann);
        // Asserted, since front() on an empty list is undefined. The light is the first thing a
        // think sends, so it stands at the front.
        ASSERT_FALSE(ann.calls.empty()) << c.ticks;
        EXPECT_EQ(ann.calls.front(), c.sent) << c.ticks;
    }
}

// Compare the speed changes above, which a player one floor up does not hear of: a skull reaches
// that player, a change of light does not. Dee, 10 squares east, is told of neither.
TEST_F(CreatureTicks, SkullsShowOnEveryFloorThatSeesThePlayerItsLightOnItsOwnFloorOnly)
{
    WatchedPlayer& ann = spawn<WatchedPlayer>(here, "Ann");
    WatchedPlayer& upstairs = spawn<WatchedPlayer>(Position(100, 100, 6), "Cid");
    WatchedPlayer& far = spawn<WatchedPlayer>(Position(110, 100, 7), "Dee");
    ann.skull = 4;
    gameWorld->Skull(&ann);
    gameWorld->creatureChangeLight(&ann, 6, 215);
    EXPECT_EQ(ann.getLightLevel(), 6);
    EXPECT_EQ(ann.getLightColor(), 215);
    EXPECT_EQ(ann.calls, (std::vector<std::string>{"skull Ann 4", "light Ann"}));
    EXPECT_EQ(upstairs.calls, (std::vector<std::string>{"skull Ann 4"}));
    EXPECT_TRUE(far.calls.empty());

    TestCreature& moth = spawn<TestCreature>(here, "moth");
    gameWorld->creatureChangeLight(&moth, 6, 215);  // only players carry a light of their own
    gameWorld->Skull(nullptr);
    // Still the two lines from before: a light change on a creature that is no player and a skull
    // call without a player send nothing.
    EXPECT_EQ(ann.calls.size(), 2u);
}

// The two texts name the attacker differently. The hitpoint text puts an article before a creature
// and writes it in lower case, "a rat queen", the mana text takes the name as it stands, and a
// player is named without an article. One hitpoint is singular, and a loss of 0 tells nothing.
TEST_F(CreatureTicks, LossTextsTellTheAmountAndTheAttacker)
{
    WatchedPlayer& ann = spawn<WatchedPlayer>(here, "Ann");
    WatchedPlayer& bob = spawn<WatchedPlayer>(Position(101, 100, 7), "Bob");
    TestCreature& queen = spawn<TestCreature>(Position(99, 100, 7), "Rat Queen");
    struct Case {
        bool mana;
        // A null attacker leaves out the part of the text that names one.
        Creature* attacker;
        int32_t amount;
        const char* text;  // nullptr: nothing
    };
    const Case cases[] = {
        {false, &queen, 1, "text 20 You lose 1 hitpoint due to an attack by a rat queen."},
        {false, nullptr, 25, "text 20 You lose 25 hitpoints."},
        {false, &bob, 7, "text 20 You lose 7 hitpoints due to an attack by Bob."},
        {false, &queen, 0, nullptr},
        {true, &queen, 5, "text 20 You lose 5 mana blocking an attack by Rat Queen."},
        {true, nullptr, 5, "text 20 You lose 5 mana."},
        {true, &bob, 0, nullptr},
    };
    for (const Case& c : cases) {
        ann.calls.clear();
        if (c.mana) {
            gameWorld->reportManaLoss(&ann, c.attacker, c.amount);
        } else {
            gameWorld->reportHealthLoss(&ann, c.attacker, c.amount);
        }
        EXPECT_EQ(ann.calls, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{}) << c.amount;
    }

    gameWorld->reportHealthLoss(&queen, &bob, 5);  // no player: nobody to tell
    gameWorld->reportManaLoss(&queen, &bob, 5);
    EXPECT_TRUE(bob.calls.empty());

    leaveWorld(ann);  // dead and out of the world when combat reports the blow
    ann.calls.clear();
    // A player out of the world is still told of the blow, followed by the text that it is dead. A
    // loss of 0 leaves out the first text but not the second, hence three lines from two calls.
    gameWorld->reportHealthLoss(&ann, &queen, 12);
    gameWorld->reportHealthLoss(&ann, &queen, 0);
    EXPECT_EQ(ann.calls, (std::vector<std::string>{"text 20 You lose 12 hitpoints due to an attack by a rat queen.",
                                                   "text 19 You are dead.", "text 19 You are dead."}));
}

// Accepted or refused, choosing a target first drops the attack task that was queued. An accepted
// target then gets a new task; a refused one leaves both the target and the task id at 0.
TEST_F(CreatureTicks, AttackTargetFollowsTheWorldTypeArenasAndPrivileges)
{
    const Position arena(130, 100, 7), arenaNext(131, 100, 7);
    groundTile(arena).setPvpArena(Position(132, 100, 7));
    groundTile(arenaNext).setPvpArena(Position(132, 100, 7));
    // Names the kinds of target a row can ask for; the switch below turns them into creatures.
    // NONE stands for an id that belongs to nobody.
    enum Target { PLAYER, PLAYER_NO_VOCATION, PRIVILEGED, MONSTER, OWN_SUMMON, FOREIGN_SUMMON, NONE };
    struct Case {
        const char* what;
        int32_t worldType;
        int32_t attackerVocation;
        int32_t attackerAccess;
        Target target;
        bool inArena;
        bool accepted;
    };
    // The rows in short: without pvp a player, or a summon of another player, is refused unless
    // both stand in an arena or the attacker is privileged. With pvp only two players without
    // vocation are kept apart, and an arena lifts that too. A privileged target is refused even to
    // an attacker of higher access.
    const Case cases[] = {
        {"no-pvp: a player", WORLD_TYPE_NO_PVP, 1, 0, PLAYER, false, false},
        {"no-pvp: a player in an arena", WORLD_TYPE_NO_PVP, 1, 0, PLAYER, true, true},
        {"no-pvp: a monster", WORLD_TYPE_NO_PVP, 1, 0, MONSTER, false, true},
        {"no-pvp: a foreign summon", WORLD_TYPE_NO_PVP, 1, 0, FOREIGN_SUMMON, false, false},
        {"no-pvp: its own summon", WORLD_TYPE_NO_PVP, 1, 0, OWN_SUMMON, false, true},
        {"no-pvp: a privileged attacker", WORLD_TYPE_NO_PVP, 1, 3, PLAYER, false, true},
        {"pvp: a player", WORLD_TYPE_PVP, 1, 0, PLAYER, false, true},
        {"pvp: both without vocation", WORLD_TYPE_PVP, 0, 0, PLAYER_NO_VOCATION, false, false},
        {"pvp: both without vocation in an arena", WORLD_TYPE_PVP, 0, 0, PLAYER_NO_VOCATION, true, true},
        {"pvp: a vocation against none", WORLD_TYPE_PVP, 2, 0, PLAYER_NO_VOCATION, false, true},
        {"enforced: a privileged target", WORLD_TYPE_PVP_ENFORCED, 1, 5, PRIVILEGED, false, false},
        {"pvp: nobody", WORLD_TYPE_PVP, 1, 0, NONE, false, false},
    };
    for (const Case& c : cases) {
        gameWorld->setWorldType(c.worldType);
        WatchedPlayer& ann = spawn<WatchedPlayer>(c.inArena ? arena : here, "Ann");
        ann.vocation = c.attackerVocation;
        ann.access = c.attackerAccess;
        const Position there = c.inArena ? arenaNext : Position(101, 100, 7);
        // Bob is there in every row, but he matters only as the owner of the foreign summon.
        WatchedPlayer& other = spawn<WatchedPlayer>(Position(102, 102, 7), "Bob");
        other.vocation = 1;
        Creature* target = nullptr;
        switch (c.target) {
        case PLAYER:
        case PLAYER_NO_VOCATION:
        case PRIVILEGED: {
            WatchedPlayer& player = spawn<WatchedPlayer>(there, "Eve");
            // The privileged target also has vocation 0. The attacker in that row has vocation 1,
            // so the rule for two players without vocation does not apply and the refusal comes
            // from the access.
            player.vocation = c.target == PLAYER ? 4 : 0;
            player.access = c.target == PRIVILEGED ? 3 : 0;
            target = &player;
            break;
        }
        case MONSTER: target = &spawn<TestMonster>(there); break;
        case OWN_SUMMON:
        case FOREIGN_SUMMON: {
            // The summon itself is the same in both cases; only its master differs, and that alone
            // decides whether it may be attacked without pvp.
            TestMonster& summon = spawn<TestMonster>(there);
            (c.target == OWN_SUMMON ? static_cast<Creature&>(ann) : other).addSummon(&summon);
            target = &summon;
            break;
        }
        case NONE: break;
        }

        // Stands for an attack already under way. With a minute's delay and an empty body it can
        // end during the row only by being cancelled.
        const uint32_t earlier = ann.attackEventId = gameWorld->scheduleTask(createTask(60000, [](Game*) {}));
        const int64_t before = monotonicMillis();
        // The large number is an id that no creature has, so the row without a target takes the
        // path of a creature that cannot be found.
        gameWorld->playerSetAttackedCreature(&ann, target ? target->getID() : 0x7FFFFFFF);
        const int64_t after = monotonicMillis();
        EXPECT_FALSE(isLive(earlier)) << c.what;
        if (c.accepted) {
            EXPECT_EQ(ann.attackedCreature, target->getID()) << c.what;
            const int64_t due = GameTestAccess::dueTimeOf(*gameWorld, ann.attackEventId);
            EXPECT_GE(due, before + 2000) << c.what;
            EXPECT_LE(due, after + 2000) << c.what;
            // An accepted target is not confirmed to the player by any message.
            EXPECT_TRUE(ann.calls.empty()) << c.what;
        } else {
            EXPECT_EQ(ann.attackedCreature, 0u) << c.what;
            EXPECT_EQ(ann.attackEventId, 0u) << c.what;
            // The text is sent only when there is a creature to refuse. For an unknown id the
            // client is just told to cancel.
            const std::vector<std::string> refusal =
                target ? std::vector<std::string>{"text 23 You may not attack this player.", "cancel attacking"}
                       : std::vector<std::string>{"cancel attacking"};
            EXPECT_EQ(ann.calls, refusal) << c.what;
        }
        for (Creature* creature : held) leaveWorld(*creature);
    }
}

// The configured speeds are seconds, listed by vocation from 0: vocation 2 reads 1.5 and ticks
// every 1500 ms, vocation 1 reads 2.0. Vocation 7 lies beyond the five entries and gets 2000 ms.
TEST_F(CreatureTicks, AttackTickComesAtTheVocationsSpeedWhileTheTargetIsInSight)
{
    loadTestConfig("speed = {2.0, 2.0, 1.5, 2.0, 2.0}\n");
    struct Case {
        int32_t vocation;
        int64_t interval;
    };
    for (const Case& c : {Case{2, 1500}, Case{1, 2000}, Case{7, 2000}}) {
        WatchedPlayer& ann = spawn<WatchedPlayer>(here);
        ann.vocation = c.vocation;
        TestMonster& rat = spawn<TestMonster>(Position(101, 100, 7));
        gameWorld->playerSetAttackedCreature(&ann, rat.getID());
        // Takes the first attack task away, because the body run by hand queues the next one
        // itself and only that one is measured.
        gameWorld->cancelTask(ann.attackEventId);
        const int64_t before = monotonicMillis();
        gameWorld->checkCreatureAttacking(ann.getID());
        const int64_t after = monotonicMillis();
        const int64_t due = GameTestAccess::dueTimeOf(*gameWorld, ann.attackEventId);
        EXPECT_GE(due, before + c.interval) << c.vocation;
        EXPECT_LE(due, after + c.interval) << c.vocation;
        EXPECT_EQ(ann.attackedCreature, rat.getID());
        for (Creature* creature : held) leaveWorld(*creature);
    }
}

// The refusals here are found by the tick and not when the target is chosen: the target is set
// first, and only then does the rat turn invisible or leave. A tick that cannot attack ends the
// chain and queues nothing.
TEST_F(CreatureTicks, AttackTickEndsWhenTheTargetCannotBeAttackedOrIsGone)
{
    const Position zone = protectionZone(Position(121, 100, 7));
    struct Case {
        const char* what;
        Position from;
        bool invisible;
        bool targetGone;
        // A refusal sends its text and then the cancel twice. A target that is gone ends the
        // attack without a word.
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"from a protection zone", zone, false, false,
         {"text 23 You may not attack a person in a protection zone.", "cancel attacking", "cancel attacking"}},
        {"an invisible target", here, true, false, {"text 23 Target lost.", "cancel attacking", "cancel attacking"}},
        {"a target gone", here, false, true, {}},
    };
    for (const Case& c : cases) {
        WatchedPlayer& ann = spawn<WatchedPlayer>(c.from);
        TestMonster& rat = spawn<TestMonster>(Position(c.from.x + 1, c.from.y, c.from.z));
        gameWorld->playerSetAttackedCreature(&ann, rat.getID());
        gameWorld->cancelTask(ann.attackEventId);
        if (c.invisible) rat.setInvisible(5000);
        if (c.targetGone) leaveWorld(rat);
        // Counted after the cancel and after the rat may have left, so that only the attack tick
        // can change the number.
        const size_t queued = GameTestAccess::liveTaskIds(*gameWorld).size();
        ann.calls.clear();
        gameWorld->checkCreatureAttacking(ann.getID());
        EXPECT_EQ(ann.calls, c.calls) << c.what;
        EXPECT_EQ(ann.attackEventId, 0u) << c.what;
        EXPECT_EQ(GameTestAccess::liveTaskIds(*gameWorld).size(), queued) << c.what;
        // With the target gone only the end of the tick chain is checked, not the remembered
        // target id.
        if (!c.targetGone) {
            EXPECT_EQ(ann.attackedCreature, 0u) << c.what;
        }
        for (Creature* creature : held) leaveWorld(*creature);
    }

    // A monster's attack step is its own: the game queues nothing for it.
    TestMonster& rat = spawn<TestMonster>(here);
    WatchedPlayer& ann = spawn<WatchedPlayer>(Position(101, 100, 7));
    rat.setAttackedCreature(&ann);
    // An id that no task here was given; the call must reset it to 0 without queueing a new
    // attack.
    rat.attackEventId = 4242;
    const size_t queued = GameTestAccess::liveTaskIds(*gameWorld).size();
    gameWorld->checkCreatureAttacking(rat.getID());
    EXPECT_EQ(rat.attackEventId, 0u);
    EXPECT_EQ(GameTestAccess::liveTaskIds(*gameWorld).size(), queued);
}

// Directions are relative to where the walker stands when the step comes. After the step east,
// south-west points to a square without a tile, so the player stays, but the direction is used up.
// South then starts from the same square and ends one east and one south of the start.
TEST_F(CreatureTicks, AutomaticWalkStepsAlongItsPathAndARefusedStepStillUsesItsDirection)
{
    const Position start = here;
    for (const Position& square : {Position(start.x + 1, start.y, start.z), Position(start.x + 1, start.y + 1, start.z)})
        groundTile(square);
    WatchedPlayer& ann = spawn<WatchedPlayer>(start);
    // East, south-west into a square without a tile, then south from where the walk stands.
    ann.walkPath = {EAST, SOUTHWEST, SOUTH};
    const std::vector<Position> after = {
        {start.x + 1, start.y, start.z}, {start.x + 1, start.y, start.z}, {start.x + 1, start.y + 1, start.z}};
    for (const Position& expected : after) {
        // One call takes one direction, so three calls empty the path.
        gameWorld->checkPlayerWalk(ann.getID());
        EXPECT_EQ(ann.pos, expected);
    }
    EXPECT_TRUE(ann.walkPath.empty());
}

// Follows a walk from its first step to its end, then its replacement and the player's removal.
// The first step of a player that has never walked is due at once; each later one waits until the
// step before it is over.
TEST_F(CreatureTicks, AutomaticWalkTakesOneDirectionPerStepAfterTheStepTime)
{
    WatchedPlayer& ann = spawn<WatchedPlayer>(here);
    int64_t before = monotonicMillis();
    gameWorld->playerAutoWalk(&ann, {NORTH, EAST, SOUTH});
    int64_t after = monotonicMillis();
    EXPECT_EQ(ann.walkPath.size(), 3u);
    const uint32_t first = ann.walkEventId;
    int64_t due = GameTestAccess::dueTimeOf(*gameWorld, first);
    EXPECT_GE(due, before);  // never stepped: at once
    EXPECT_LE(due, after);

    // A step on grass (speed 150) at speed 220 takes 681 ms; the next waits for it.
    for (size_t left = 2; left >= 1; --left) {
        before = monotonicMillis();
        // The time of the last step is kept on the wall clock while due times are on the monotonic
        // one, so each is compared with a reading of its own clock.
        const int64_t wallBefore = currentTimeMillis();
        gameWorld->checkPlayerWalk(ann.getID());
        after = monotonicMillis();
        EXPECT_EQ(ann.walkPath.size(), left);
        EXPECT_GE(ann.lastStepTime, wallBefore);
        due = GameTestAccess::dueTimeOf(*gameWorld, ann.walkEventId);
        // The 681 comes from 150 x 1000 / 220 = 681.8, cut to whole milliseconds. The wait may
        // already be shortened by the time that passed since the step, at most the length of the
        // call, so the lower bound gives that much away.
        EXPECT_GE(due, before + 681 - (after - before) - 2);  // two clocks, a millisecond each
        EXPECT_LE(due, after + 681 + 2);
    }
    gameWorld->checkPlayerWalk(ann.getID());
    EXPECT_TRUE(ann.walkPath.empty());
    // The last step leaves no task behind, and the id says so.
    EXPECT_EQ(ann.walkEventId, 0u);

    // An empty path takes no step.
    const int64_t lastStep = ann.lastStepTime;
    // A made-up id: a tick that finds an empty path still clears it, and the time of the last step
    // does not move.
    ann.walkEventId = 77;
    gameWorld->checkPlayerWalk(ann.getID());
    EXPECT_EQ(ann.walkEventId, 0u);
    EXPECT_EQ(ann.lastStepTime, lastStep);

    // A new walk replaces the one under way; a player out of the world walks no more.
    gameWorld->playerAutoWalk(&ann, {WEST, WEST});
    const uint32_t replaced = ann.walkEventId;
    gameWorld->playerAutoWalk(&ann, {SOUTH});
    EXPECT_FALSE(isLive(replaced));
    EXPECT_EQ(ann.walkPath, (std::list<Direction>{SOUTH}));
    const uint32_t last = ann.walkEventId;
    // Leaving cancels the queued step but keeps the path, which shows below that later calls leave
    // it alone.
    leaveWorld(ann);
    EXPECT_FALSE(isLive(last));
    // Neither a new walk nor a step run by hand touches the path of a player out of the world: it
    // still holds the single direction south.
    gameWorld->playerAutoWalk(&ann, {NORTH});
    EXPECT_FALSE(isLive(ann.walkEventId));
    EXPECT_EQ(ann.walkPath, (std::list<Direction>{SOUTH}));
    gameWorld->checkPlayerWalk(ann.getID());
    EXPECT_EQ(ann.walkPath.size(), 1u);
}

TEST_F(CreatureTicks, RemovedCreatureIsNeverTickedAgain)
{
    WatchedPlayer& ann = spawn<WatchedPlayer>(here);
    TestMonster& rat = spawn<TestMonster>(Position(101, 100, 7));
    gameWorld->startThink(&ann);
    gameWorld->playerSetAttackedCreature(&ann, rat.getID());
    gameWorld->playerAutoWalk(&ann, {NORTH, NORTH});
    // The ids are copied while all three chains run, so they can still be looked up after the
    // removal whatever the creature's own fields then hold.
    const uint32_t ids[] = {ann.thinkEventId, ann.attackEventId, ann.walkEventId};
    for (const uint32_t id : ids) EXPECT_TRUE(isLive(id));

    leaveWorld(ann);
    for (const uint32_t id : ids) EXPECT_FALSE(isLive(id));
    // A think that still ran would lower this to 1000, just as a walk step would shorten the path.
    // The tick bodies are run after the removal to show that they do nothing, even when called
    // directly.
    ann.exhaustedTicks = 2000;
    think(ann);
    gameWorld->checkCreatureAttacking(ann.getID());
    gameWorld->checkPlayerWalk(ann.getID());
    EXPECT_EQ(ann.exhaustedTicks, 2000);
    EXPECT_EQ(ann.walkPath.size(), 2u);
    EXPECT_TRUE(ann.calls.empty());
    EXPECT_EQ(GameTestAccess::dueTimeOf(*gameWorld, ann.thinkEventId), -1);
}

namespace {

// Thinks every few milliseconds and counts its thinks, for a test that lets the event thread run.
class QuickThinker : public TestCreature {
public:
    int32_t onThink(int32_t& interval) override
    {
        interval = 5;
        std::lock_guard<std::mutex> guard(mutex);
        ++thinks;
        // Wakes the waiting test after every think; its condition decides whether enough have
        // come.
        changed.notify_all();
        return 5;
    }
    bool waitForThinks(int count)
    {
        std::unique_lock<std::mutex> guard(mutex);
        // The condition is checked before waiting and again at each wake-up, so thinks that came
        // earlier count and a false wake-up does no harm. It returns false if the count is not
        // reached in time.
        return changed.wait_for(guard, PROBE_WAIT, [&] { return thinks >= count; });
    }
    int count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return thinks;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int thinks = 0;
};

}  // namespace

// A plain test without the fixture, because here the event thread must run by itself. It therefore
// loads the item types, makes the tile and takes the world down on its own.
TEST(CreatureTickConcurrency, ThinkChainRunsOnTheEventThreadAndEndsForGoodWithTheRemoval)
{
    loadPlayerItemTypes();
    groundTile(Position(100, 100, 7));
    // Made with new and given back with release() at the end, not owned by a fixture. The count
    // must be read before that call.
    QuickThinker* thinker = new QuickThinker;
    enterWorld(*thinker, Position(100, 100, 7), true);
    ASSERT_TRUE(thinker->waitForThinks(3));
    uint32_t chain;
    {
        // The event thread changes the id with every tick, so it is read under the game lock.
        ScopedLock lock(gameWorld->gameLock);
        chain = thinker->thinkEventId;
    }
    EXPECT_NE(chain, 0u);

    leaveWorld(*thinker);  // a tick under way has ended once this holds the lock
    // Read only after the removal, so a tick that was just finishing is included and any further
    // think would show as a difference.
    const int thinks = thinker->count();
    // Waits until the event thread has got beyond tasks due 50 ms later, twice. With ticks every 5
    // ms a chain still alive would have thought many times by then.
    ASSERT_TRUE(runsPast(*gameWorld, 50));
    ASSERT_TRUE(runsPast(*gameWorld, 50));
    EXPECT_EQ(thinker->count(), thinks);
    // The last id seen is not queued any more, so the chain has ended and is not merely late.
    EXPECT_EQ(GameTestAccess::dueTimeOf(*gameWorld, chain), -1);
    gameWorld->flushSendBuffers();
    thinker->release();
    destroyGameWorld();
}
