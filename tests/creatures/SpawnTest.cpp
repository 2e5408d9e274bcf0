// Spawns: the spawn file with its refusals, filling the slots at start-up, and the check that
// lets go of monsters gone, frees the slots of those that wandered off and fills the due slots
// where no player without privileges watches, in a world of the test's own whose tasks it runs.
#include "creatures/Spawn.h"

#include <gtest/gtest.h>

#include "creatures/Monster.h"
#include "creatures/MonsterTypes.h"
#include "foundation/Time.h"
#include "support/WorldFixtures.h"

// Moving a stored time back replaces waiting for real time to pass. Only slots that exist may be
// aged, since at() throws for an unknown id.
class SpawnTestAccess {
public:
    // As if the time had moved on: the slot's last spawn time lies that much earlier.
    static void age(Spawn& spawn, uint32_t slotId, int64_t ms) { spawn.slots.at(slotId).lastSpawnTime -= ms; }
};

namespace {

// The interval that ratSpawn gives its slot, so ageing a slot by this much makes it due.
constexpr int64_t MINUTE_MS = 60000;

class SpawnTest : public ::testing::Test {
protected:
    // The type registry is global, so the one type, Rat, is loaded once for the whole suite. Troll
    // and ghost, named in the spawn files below, stay unknown on purpose.
    static void SetUpTestSuite()
    {
        const ScratchDir dir;
        dir.write("monster/rat.xml", R"(<monster name="Rat"><health now="20" max="20"/></monster>)");
        dir.write("monster/monsters.xml", R"(<monsters><monster file="rat.xml" name="Rat"/></monsters>)");
        ASSERT_TRUE(monsterTypeRegistry.loadFromXml(dir.path() + "/", false));
    }
    // Ann is later given access 3 to match accessprotect, and the start-up test expects its next
    // check 20000 ms ahead, as spawncheck says.
    void SetUp() override { loadTestConfig("accessprotect = 3\nspawncheck = 20000\n"); }

    // Reads the spawn file; what went to standard output is kept.
    bool load(const std::string& text)
    {
        const std::string path = dir.write("spawns.xml", text);
        // Both captures must be ended before load returns, because Google Test allows just one
        // running capture for each stream. The text from standard error is dropped.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool loaded = manager().loadSpawnsXML(path);
        output = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return loaded;
    }
    SpawnManager& manager() { return world.game.spawns; }
    Spawn& spawn(size_t index) { return *manager().getSpawns().at(index); }
    // A spawn of one rat slot at the centre, every minute.
    Spawn& ratSpawn(const Position& centre, int32_t radius)
    {
        auto made = std::make_unique<Spawn>(world.game, centre, radius);
        // Taken before the pointer is moved away. The move hands over ownership but leaves the
        // Spawn where it is, so the reference stays good while the manager holds it.
        Spawn& added = *made;
        // The offsets are 0, 0, so the slot lies on the centre itself. The interval is given in
        // milliseconds here, while the file gives seconds.
        EXPECT_TRUE(added.addMonster("rat", EAST, 0, 0, int32_t(MINUTE_MS)));
        manager().addSpawn(std::move(made));
        return added;
    }
    // The tests compare this count before and after a call, since entering players may have queued
    // tasks of their own.
    size_t queuedTasks() { return GameTestAccess::liveTaskIds(world.game).size(); }

    ScratchDir dir;
    std::string output;
    TestWorld world;
};

}  // namespace

TEST_F(SpawnTest, TheFileGivesEachSpawnItsSlots)
{
    // With radius 2 round (100, 100) the offset 2, -2 still counts as inside and gives (102, 98),
    // while an offset of 3 on either axis is refused with a message. Troll is accepted although no
    // such type is loaded, as names are not checked here. In the second spawn neither the entry
    // without a spawntime nor the one after it gets a slot, and no message tells of it, yet the
    // third spawn is read as usual.
    EXPECT_TRUE(load(R"(<?xml version="1.0"?>
<spawns>
  <spawn centerx="100" centery="100" centerz="7" radius="2">
    <monster name="Rat" x="2" y="-2" spawntime="60" direction="2"/>
    <monster name="Rat" x="3" y="0" spawntime="60"/>
    <monster name="Rat" x="0" y="3" spawntime="60"/>
    <monster name="Troll" x="-1" y="1" spawntime="90"/>
    <monster name="Rat" x="0" y="0" spawntime="5" direction="7"/>
    <other name="Rat" x="1" y="1" spawntime="5"/>
  </spawn>
  <spawn centerx="95" centery="95" centerz="6" radius="4">
    <monster name="Rat" x="1" y="1" spawntime="10" direction="3"/>
    <monster name="Rat" x="2" y="2" direction="1"/>
    <monster name="Rat" x="3" y="3" spawntime="10"/>
  </spawn>
  <note/>
  <spawn centerx="105" centery="105" centerz="7" radius="1">
    <monster name="Rat" x="1" y="0" spawntime="30" direction="1"/>
  </spawn>
</spawns>)"));
    EXPECT_EQ(output, "Monster is outside the spawn-area!\nMonster is outside the spawn-area!\n");
    ASSERT_EQ(manager().getSpawns().size(), 3u);

    struct Slot {
        Position pos;
        std::string name;
        Direction direction;
        int32_t interval;
    };
    // Spawntime 60 becomes 60000 ms. Directions 1, 2 and 3 are EAST, SOUTH and WEST, the unknown 7
    // ends as NORTH, and Troll, which names none, faces SOUTH.
    const std::vector<std::vector<Slot>> expected = {
        {{{102, 98, 7}, "Rat", SOUTH, 60000}, {{99, 101, 7}, "Troll", SOUTH, 90000}, {{100, 100, 7}, "Rat", NORTH, 5000}},
        {{{96, 96, 6}, "Rat", WEST, 10000}},
        {{{106, 105, 7}, "Rat", EAST, 30000}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::map<uint32_t, SpawnEntry>& slots = spawn(i).getSlots();
        ASSERT_EQ(slots.size(), expected[i].size()) << i;
        // Ids start at 1 and refused entries use none up: Troll is the fourth entry of its spawn
        // but has id 2.
        uint32_t id = 1;
        for (const Slot& want : expected[i]) {
            const SpawnEntry& got = slots.at(id++);
            EXPECT_EQ(got.pos, want.pos) << i;
            EXPECT_EQ(got.name, want.name) << i;
            EXPECT_EQ(got.direction, want.direction) << i;
            EXPECT_EQ(got.interval, want.interval) << i;
            // Reading the file places nothing, so no slot has a spawn time yet.
            EXPECT_EQ(got.lastSpawnTime, 0) << i;
        }
    }
    EXPECT_EQ(spawn(1).getCentre(), Position(95, 95, 6));
    EXPECT_EQ(spawn(1).getRadius(), 4);
}

TEST_F(SpawnTest, AFileThatDoesNotLoadOrASpawnWithoutItsCentreEndsTheReading)
{
    // First a file cut off in the middle, then a well-formed one whose root is not spawns. Neither
    // may leave a spawn behind.
    EXPECT_FALSE(load(R"(<spawns><spawn centerx="1")"));
    EXPECT_FALSE(load(R"(<spawn centerx="100" centery="100" centerz="7" radius="2"/>)"));
    EXPECT_TRUE(manager().getSpawns().empty());
    EXPECT_FALSE(manager().loadSpawnsXML(dir.file("missing.xml")));

    // The second spawn lacks centerz, which stops the reading there. The first is kept although
    // the load reports failure, and the third is never reached.
    EXPECT_FALSE(load(R"(<spawns>
  <spawn centerx="100" centery="100" centerz="7" radius="2"><monster name="Rat" x="0" y="0" spawntime="9"/></spawn>
  <spawn centerx="100" centery="100" radius="2"><monster name="Rat" x="0" y="0" spawntime="9"/></spawn>
  <spawn centerx="90" centery="90" centerz="7" radius="2"/>
</spawns>)"));
    ASSERT_EQ(manager().getSpawns().size(), 1u);
    EXPECT_EQ(spawn(0).getSlots().size(), 1u);
}

TEST_F(SpawnTest, StartUpFillsEverySlotAndStartsTheChecksOnlyWhenThereAreSpawns)
{
    EXPECT_TRUE(load("<spawns></spawns>"));
    size_t before = queuedTasks();
    EXPECT_TRUE(manager().startup());
    EXPECT_EQ(queuedTasks(), before) << "no spawn, no check";

    // A player beside it does not keep start-up from filling a slot.
    world.enterPlayer("Ann", Position(101, 101, 7));
    // Two slots share one square and spell the type in different letter cases, and the third names
    // a type that does not exist.
    ASSERT_TRUE(load(R"(<spawns>
  <spawn centerx="100" centery="100" centerz="7" radius="3">
    <monster name="RAT" x="0" y="0" spawntime="60" direction="1"/>
    <monster name="rat" x="0" y="0" spawntime="60" direction="3"/>
    <monster name="ghost" x="2" y="2" spawntime="60"/>
  </spawn>
</spawns>)"));
    // Counted again because Ann's entry may have queued tasks since the first count.
    before = queuedTasks();
    const int64_t started = monotonicMillis();
    EXPECT_TRUE(manager().startup());
    const std::vector<Monster*> first = spawn(0).monstersOf(1);
    const std::vector<Monster*> second = spawn(0).monstersOf(2);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0]->pos, Position(100, 100, 7));
    EXPECT_EQ(first[0]->getDirection(), EAST);
    EXPECT_EQ(first[0]->masterPos, Position(100, 100, 7));
    EXPECT_EQ(first[0]->getName(), "Rat");
    // The square taken, the second goes to the first free one around it.
    EXPECT_EQ(second[0]->pos, Position(99, 99, 7));
    EXPECT_EQ(second[0]->getDirection(), WEST);
    EXPECT_TRUE(spawn(0).monstersOf(3).empty()) << "no such type";
    EXPECT_GE(spawn(0).getSlots().at(1).lastSpawnTime, started);
    // A slot that could not be filled keeps 0 and is not stamped with the time of the attempt.
    EXPECT_EQ(spawn(0).getSlots().at(3).lastSpawnTime, 0);
    // One check more, after the configured interval.
    const std::vector<int64_t> due = GameTestAccess::queuedDueTimes(world.game);
    EXPECT_EQ(queuedTasks(), before + 3);  // the check, and each rat's first think
    EXPECT_TRUE(std::find_if(due.begin(), due.end(), [&](int64_t at) { return at >= started + 20000; }) != due.end());
}

TEST_F(SpawnTest, ADeadMonstersSlotIsFilledOneIntervalAfterTheCheckThatNoticesIt)
{
    Spawn& rats = ratSpawn(Position(100, 100, 7), 2);
    rats.startup();
    Monster* first = rats.monstersOf(1).at(0);
    world.game.removeCreature(first);
    world.game.flushSendBuffers();
    // The spawn still holds the removed monster, so the pointer may be read here. The next check
    // lets go of it, and first must not be used after that.
    EXPECT_EQ(first->getRefCount(), 1) << "the spawn's reference is the last";

    rats.checkSpawn();
    EXPECT_TRUE(rats.monstersOf(1).empty());
    EXPECT_GE(rats.getSlots().at(1).lastSpawnTime, monotonicMillis() - 1000);
    // The check above set the slot's time to now. Ageing it by 55000 ms leaves 5000 ms to go, and
    // the further 5000 below complete the 60000.
    SpawnTestAccess::age(rats, 1, MINUTE_MS - 5000);
    rats.checkSpawn();
    EXPECT_TRUE(rats.monstersOf(1).empty()) << "not yet an interval";
    SpawnTestAccess::age(rats, 1, 5000);
    rats.checkSpawn();
    ASSERT_EQ(rats.monstersOf(1).size(), 1u);
    EXPECT_FALSE(rats.monstersOf(1)[0]->removed);
    EXPECT_EQ(rats.monstersOf(1)[0]->pos, Position(100, 100, 7));
}

TEST_F(SpawnTest, APlayerWatchingADueSlotPutsItOffUnlessPrivileged)
{
    Spawn& rats = ratSpawn(Position(100, 100, 7), 2);
    Player* ann = world.enterPlayer("Ann", Position(105, 100, 7));
    // A new slot has time 0, so this makes it -60000 and the slot is due however low the clock
    // stands.
    SpawnTestAccess::age(rats, 1, MINUTE_MS);
    rats.checkSpawn();
    EXPECT_TRUE(rats.monstersOf(1).empty());
    // Due again only one interval after the check it was put off at.
    SpawnTestAccess::age(rats, 1, MINUTE_MS - 5000);
    rats.checkSpawn();
    EXPECT_TRUE(rats.monstersOf(1).empty());

    // Equal to accessprotect, which is already enough not to count as watching.
    ann->access = 3;
    SpawnTestAccess::age(rats, 1, MINUTE_MS);
    rats.checkSpawn();
    EXPECT_EQ(rats.monstersOf(1).size(), 1u);

    // A player out of view of the slot does not watch it.
    Spawn& far = ratSpawn(Position(92, 92, 7), 1);
    world.enterPlayer("Bob", Position(102, 92, 7));
    SpawnTestAccess::age(far, 1, MINUTE_MS);
    far.checkSpawn();
    EXPECT_EQ(far.monstersOf(1).size(), 1u);
}

TEST_F(SpawnTest, AMonsterLuredOutOfTheSquareFreesItsSlotWhileStillHeld)
{
    Spawn& rats = ratSpawn(Position(100, 100, 7), 3);
    rats.startup();
    Monster* lured = rats.monstersOf(1).at(0);
    // With radius 3 the square ends at x = 103, so 110 is well outside.
    world.game.teleport(lured, Position(110, 100, 7));
    rats.checkSpawn();
    EXPECT_TRUE(rats.monstersOf(1).empty());
    // Real slots begin at 1, and 0 collects the monsters that the spawn still holds but that no
    // longer fill a slot.
    ASSERT_EQ(rats.monstersOf(0).size(), 1u);
    EXPECT_EQ(rats.monstersOf(0)[0], lured);
    EXPECT_EQ(lured->getRefCount(), 2) << "the world's and the spawn's";

    // An interval after it was placed, the slot gets a new monster; the first one lives on.
    SpawnTestAccess::age(rats, 1, MINUTE_MS);
    rats.checkSpawn();
    ASSERT_EQ(rats.monstersOf(1).size(), 1u);
    EXPECT_NE(rats.monstersOf(1)[0], lured);
    EXPECT_FALSE(lured->removed);

    // Coming back does not give it its slot again; leaving the world lets it go.
    world.game.teleport(lured, Position(101, 101, 7));
    rats.checkSpawn();
    EXPECT_EQ(rats.monstersOf(0).size(), 1u);
    world.game.removeCreature(lured);
    rats.checkSpawn();
    EXPECT_TRUE(rats.monstersOf(0).empty());
}

TEST_F(SpawnTest, ASlotThatNothingCanTakeStaysEmptyAndIsTriedAgain)
{
    Spawn& rats = ratSpawn(Position(100, 100, 7), 2);
    // Walls cover the centre and the eight squares around it, because a monster that finds its own
    // square taken is put on a neighbouring one.
    for (int32_t x = 99; x <= 101; ++x)
        for (int32_t y = 99; y <= 101; ++y) world.lay(testitems::WALL, Position(x, y, 7));
    rats.startup();
    EXPECT_TRUE(rats.monstersOf(1).empty());
    EXPECT_EQ(rats.getSlots().at(1).lastSpawnTime, 0);
    rats.checkSpawn();
    EXPECT_TRUE(rats.monstersOf(1).empty());
}

TEST_F(SpawnTest, TheTimedCheckRunsEverySpawnAndQueuesItselfAgain)
{
    Spawn& first = ratSpawn(Position(95, 95, 7), 1);
    Spawn& second = ratSpawn(Position(105, 105, 7), 1);
    SpawnTestAccess::age(first, 1, MINUTE_MS);
    SpawnTestAccess::age(second, 1, MINUTE_MS);
    // The manager's start-up is not run in this test, so no check is queued yet and the one
    // counted below comes from checkSpawns itself.
    const size_t before = queuedTasks();
    world.game.checkSpawns(20000);
    EXPECT_EQ(first.monstersOf(1).size(), 1u);
    EXPECT_EQ(second.monstersOf(1).size(), 1u);
    EXPECT_EQ(queuedTasks(), before + 1 + 2);  // itself again, and each rat's first think
}
