// Deferred output and release at the end of a request, item decay in blocks, and the placing and
// taking of things on map tiles with the spectators told.
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTestAccess.h"
#include "creatures/Protocol.h"
#include "game/Game.h"
#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "support/ProtocolFixtures.h"
#include "world/Container.h"
#include "world/Tile.h"

namespace {

// Every notification and flush, in order, written to one shared log.
struct Log {
    std::vector<std::string> lines;
};

class RecordingConnection : public SilentProtocol {
public:
    RecordingConnection(Log& sharedLog, std::string connectionName) : log(sharedLog), name(std::move(connectionName)) {}
    void flushOutputBuffer() override { log.lines.push_back("flush " + name); }
    void onThingRemove(Item* item) override { log.lines.push_back(name + " closes " + std::to_string(item->getId())); }

private:
    Log& log;
    std::string name;
};

// A player whose connection writes into the log and who reports its own destruction.
class LoggedPlayer : public Player {
public:
    LoggedPlayer(Log& sharedLog, const std::string& playerName, bool* destroyedFlag = nullptr)
        : Player(playerName, std::make_unique<RecordingConnection>(sharedLog, playerName)),
          log(sharedLog),
          destroyed(destroyedFlag)
    {
    }
    ~LoggedPlayer() override
    {
        if (destroyed) *destroyed = true;
    }
    void onThingAppear(Thing* thing) override { note("sees", thing, -1); }
    void onThingDisappear(Thing* thing, uint8_t stackPos) override { note("loses", thing, stackPos); }
    void onThingTransform(Thing* thing, uint8_t stackPos) override { note("updates", thing, stackPos); }
    int32_t references() const { return getRefCount(); }

private:
    void note(const char* what, Thing* thing, int stackPos)
    {
        const Item* item = dynamic_cast<Item*>(thing);
        log.lines.push_back(name + " " + what + " " + std::to_string(item ? item->getId() : 0) +
                            (stackPos >= 0 ? " at " + std::to_string(stackPos) : ""));
    }
    Log& log;
    bool* destroyed;
};

class LoggedCreature : public TestCreature {
public:
    explicit LoggedCreature(Log& sharedLog) : TestCreature("rat"), log(sharedLog) {}
    void onThingTransform(Thing*, uint8_t stackPos) override { log.lines.push_back("rat updates at " + std::to_string(stackPos)); }

private:
    Log& log;
};

class GameWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTestItemTypes();
        Map& map = GameTestAccess::giveMap(game);
        for (int x = 95; x <= 105; ++x)
            for (int y = 95; y <= 105; ++y) map.setTile(x, y, 7, testitems::GRASS);
    }
    void TearDown() override
    {
        for (const auto& [creature, pos] : placed) game.getMap()->getTile(pos)->removeThing(creature);
        for (Player* player : players) player->release();
    }
    Tile* tile(const Position& pos) { return game.getMap()->getTile(pos); }
    // Stands a creature on a square; the test keeps it alive.
    void stand(Creature& creature, const Position& pos)
    {
        creature.pos = pos;
        tile(pos)->addThing(&creature);
        placed.emplace_back(&creature, pos);
    }
    // A player standing on a square, held by the test until its end.
    LoggedPlayer* viewerAt(const Position& pos, const std::string& name = "ann")
    {
        auto* player = new LoggedPlayer(log, name);
        player->addRef();
        players.push_back(player);
        stand(*player, pos);
        return player;
    }
    // An item on the tile, the tile holding the only reference.
    Item* lay(uint16_t id, const Position& pos, uint16_t count = 0)
    {
        Item* item = Item::create(id, count);
        item->pos = pos;
        EXPECT_TRUE(tile(pos)->addThing(item));
        return item;
    }

    Game game;
    Log log;
    LoggedCreature rat{log};
    std::vector<std::pair<Creature*, Position>> placed;
    std::vector<Player*> players;
    const Position here{100, 100, 7};
};

}  // namespace

TEST_F(GameWorld, PlayerWrittenToManyTimesIsRegisteredOnceAndFlushedOnceInRegistrationOrder)
{
    bool annGone = false;
    auto* ann = new LoggedPlayer(log, "ann", &annGone);
    auto* bob = new LoggedPlayer(log, "bob");
    ann->addRef();
    bob->addRef();
    for (int i = 0; i < 10; ++i) {
        game.addPlayerBuffer(bob);
        game.addPlayerBuffer(ann);
    }
    EXPECT_EQ(bob->references(), 2);
    EXPECT_EQ(ann->references(), 2);
    EXPECT_TRUE(ann->outputRegistered);

    ann->release();  // ann leaves: the flush still sends her last messages
    EXPECT_FALSE(annGone);
    game.flushSendBuffers();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"flush bob", "flush ann"}));
    EXPECT_TRUE(annGone);
    EXPECT_FALSE(bob->outputRegistered);
    EXPECT_EQ(bob->references(), 1);

    log.lines.clear();
    game.flushSendBuffers();  // nothing registered, nothing queued
    EXPECT_TRUE(log.lines.empty());
    bob->release();
}

TEST_F(GameWorld, ThingsTakenOutOfTheWorldStayValidUntilTheFlushAndLoseOneReferencePerQueueing)
{
    bool gone = false;
    auto* watched = new Observed<LoggedPlayer>(&gone, log, "watched");
    watched->addRef();
    watched->addRef();
    game.FreeThing(watched);
    game.FreeThing(watched);
    EXPECT_FALSE(gone);
    EXPECT_EQ(watched->getName(), "watched");  // still whole within the request
    game.flushSendBuffers();
    EXPECT_TRUE(gone);
}

TEST_F(GameWorld, DecayTimesAreCutToWholeTenSecondBlocksAndAnItemJoinsOnce)
{
    ItemPtr torch = makeItem(testitems::TORCH);      // 300 s
    ItemPtr box = makeItem(testitems::MYSTERY_BOX);  // 10 s
    ItemPtr body = makeItem(testitems::BODY);        // 30 s
    ItemPtr other = makeItem(testitems::REMAINS_BOX);  // 30 s too
    game.queueDecay(torch.get());
    game.queueDecay(box.get());
    game.queueDecay(body.get());
    game.queueDecay(torch.get());  // already filed
    game.queueDecay(other.get());
    EXPECT_EQ(GameTestAccess::decayBlocks(game),
              (std::vector<std::pair<int32_t, size_t>>{{300000, 1}, {10000, 1}, {30000, 2}}));
}

TEST_F(GameWorld, ItemDecayingInPlaceIsUpdatedForTheSpectatorsAndFiledAgain)
{
    stand(rat, Position(101, 100, 7));
    viewerAt(Position(99, 100, 7));
    Item* torch = lay(testitems::TORCH, here);  // decays in place into the burnt torch
    game.queueDecay(torch);
    for (int i = 0; i < 30; ++i) game.checkDecay(10000);
    EXPECT_EQ(torch->getId(), testitems::BURNT_TORCH);
    const int32_t index = tile(here)->getStackIndexOf(torch);
    // Players first, then the other creatures; the item stays where it was.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ann updates 3201 at " + std::to_string(index),
                                                   "rat updates at " + std::to_string(index)}));
    // Filed again behind the block that ran out, it was counted down once in the same check.
    EXPECT_EQ(GameTestAccess::decayBlocks(game), (std::vector<std::pair<int32_t, size_t>>{{50000, 1}}));
}

TEST_F(GameWorld, DecayingContainerBecomesANewItemAtItsStackIndexAndClosesItsWindows)
{
    viewerAt(Position(98, 100, 7));
    lay(testitems::SWORD, here);
    Item* chest = lay(testitems::REMAINS_BOX, here);  // container that becomes plain remains
    lay(testitems::ARMOR, here);
    const int32_t index = tile(here)->getStackIndexOf(chest);
    game.queueDecay(chest);
    game.checkDecay(30000);

    Thing* now = tile(here)->getThingAtStackIndex(index);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(static_cast<Item*>(now)->getId(), testitems::REMAINS);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ann closes 3204", "ann updates 3205 at " + std::to_string(index)}));
}

TEST_F(GameWorld, ItemThatVanishesIsTakenOffItsTileAndOneThatWasPickedUpDoesNotDecay)
{
    viewerAt(Position(100, 101, 7));
    Item* burnt = lay(testitems::BURNT_TORCH, here);  // vanishes
    game.queueDecay(burnt);
    const int32_t index = tile(here)->getStackIndexOf(burnt);

    ItemPtr bag = makeItem(testitems::BAG);
    Item* picked = Item::create(testitems::MYSTERY_BOX);
    ASSERT_TRUE(static_cast<Container*>(bag.get())->addItem(picked));  // x becomes 0xFFFF
    game.queueDecay(picked);

    game.checkDecay(60000);
    EXPECT_EQ(tile(here)->getStackIndexOf(burnt), 255);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ann loses 3201 at " + std::to_string(index)}));
    EXPECT_EQ(picked->getId(), testitems::MYSTERY_BOX);
    EXPECT_FALSE(picked->isDecaying());
    EXPECT_TRUE(GameTestAccess::decayBlocks(game).empty());
}

TEST_F(GameWorld, AnItemTheMapsCleaningTookAwayNoLongerDecaysWhereItLay)
{
    viewerAt(Position(99, 100, 7));
    Item* torch = lay(testitems::TORCH, here);
    game.queueDecay(torch);  // its block holds it
    EXPECT_EQ(game.cleanMap(), 1u);
    for (int i = 0; i < 30; ++i) game.checkDecay(10000);
    EXPECT_TRUE(log.lines.empty());  // no spectator is told of a tile it is no longer on
    EXPECT_TRUE(GameTestAccess::decayBlocks(game).empty());
}

TEST_F(GameWorld, PlacingAStackMergesUpToAHundredAndASplashReplacesTheOldOne)
{
    viewerAt(Position(100, 99, 7));
    Item* stack = lay(testitems::GOLD, here, 80);
    game.placeThing(nullptr, here, Item::create(testitems::GOLD, 30));  // 110: a second stack
    EXPECT_EQ(tile(here)->getDownItems().size(), 2u);
    Item* twenty = Item::create(testitems::GOLD, 20);
    game.placeThing(nullptr, here, twenty);  // merges into the first down item, the new stack of 30
    EXPECT_EQ(tile(here)->getDownItems().front()->getCountOrSubtype(), 50);
    EXPECT_EQ(stack->getCountOrSubtype(), 80);

    Item* splash = Item::create(testitems::SPLASH);
    game.placeThing(nullptr, here, splash);
    game.placeThing(nullptr, here, Item::create(testitems::SPLASH));
    EXPECT_NE(tile(here)->getSplash(), splash);
    game.flushSendBuffers();  // the merged twenty and the old splash go now
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ann sees 2148", "ann updates 2148 at 1", "ann sees 2019",
                                                   "ann updates 2019 at 1"}));
}

TEST(GameOutputConcurrency, RequestsAndTimedChecksRegisteringFreeingAndFlushingFromManyThreads)
{
    loadTestItemTypes();
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 400;
    Log log;  // written only inside flushes, under the game lock
    auto game = std::make_unique<Game>();
    GameTestAccess::giveMap(*game);
    std::vector<LoggedPlayer*> players;
    for (int i = 0; i < THREADS; ++i) {
        players.push_back(new LoggedPlayer(log, "p" + std::to_string(i)));
        players.back()->addRef();
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                // A request: take the lock, do work that registers and frees, flush at its end.
                ScopedLock lock(game->gameLock);
                Item* item = Item::create(testitems::MYSTERY_BOX);
                game->queueDecay(item);
                game->FreeThing(item);
                game->addPlayerBuffer(players[size_t((t + i) % THREADS)]);
                if (i % 50 == 0) {
                    game->scheduleTask(createTask(0, [](Game* g) {
                        g->checkDecay(10000);  // a timed check on the event thread, with its flush
                    }));
                }
                game->flushSendBuffers();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    game.reset();  // stops the event thread and lets the decay list go
    for (LoggedPlayer* player : players) {
        EXPECT_FALSE(player->outputRegistered);
        EXPECT_EQ(player->references(), 1);
        player->release();
    }
    EXPECT_EQ(log.lines.size(), size_t(THREADS * ROUNDS));
}
