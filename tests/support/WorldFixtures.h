// Creatures in a game's world for tests. In the game of the process: entering and leaving it by
// the steps placement and removal take (the tile, the id, the registries, the removed flag, the
// ticks), and a fixture that keeps the event thread waiting, so that a test runs the ticks itself
// and no queued task runs beside it. In a game of a test's own, through the game's placement and
// removal, its event thread held likewise: grass on floors 6 and 7 from (90, 90) to (110, 110),
// players whose clients write into one log, monsters that write what they are told into the same
// log, and a player store that records what it was asked to save; whatever the test left in that
// world is taken out at its end. The same world can be laid out in a game the test already has.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Creature.h"
#include "creatures/Monster.h"
#include "creatures/Npc.h"
#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "game/PlayerStorage.h"
#include "game/SchedulerProbes.h"
#include "support/ItemFixtures.h"
#include "support/PlayerFixtures.h"
#include "support/ProtocolFixtures.h"
#include "support/TestSupport.h"
#include "world/Tile.h"

// Stands the creature on a grass tile at the position and registers it as in the world; the
// world holds a reference of its own until leaveWorld. The think ticks start only when asked.
inline void enterWorld(Creature& creature, const Position& pos, bool startThinking = false)
{
    Tile& tile = groundTile(pos);
    ScopedLock lock(gameWorld->gameLock);
    creature.pos = pos;
    tile.addThing(&creature);
    creature.addRef();
    creature.setID();
    gameWorld->creatures.add(&creature);
    creature.onAddedToWorld();
    creature.removed = false;
    if (startThinking) gameWorld->startThink(&creature);
}

// Takes the creature out of the world again; the world's reference goes at the next flush.
inline void leaveWorld(Creature& creature)
{
    gameWorld->removeCreature(&creature);
}

// The game of the process with its event thread held for the whole test: tasks are queued and
// cancelled as usual but run only when the test calls their bodies. The fixture holds one
// reference on each creature it makes; at the end they leave the world and are let go, and the
// game goes with them.
class HeldWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadPlayerItemTypes();
        groundTile(here);
        hold = std::make_unique<EventThreadHold>(*gameWorld);
        ASSERT_TRUE(hold->isHeld());
    }
    void TearDown() override
    {
        for (Creature* creature : held) leaveWorld(*creature);
        gameWorld->flushSendBuffers();
        for (Creature* creature : held) creature->release();
        hold.reset();
        destroyGameWorld();  // the next test starts from a fresh world
    }

    // A new creature, outside the world.
    template <typename T, typename... Args>
    T& make(Args&&... args)
    {
        T* creature = new T(std::forward<Args>(args)...);
        if (creature->getRefCount() == 0) creature->addRef();  // some test kinds take their own
        held.push_back(creature);
        return *creature;
    }
    // A new creature standing in the world at the position.
    template <typename T, typename... Args>
    T& spawn(const Position& pos, Args&&... args)
    {
        T& creature = make<T>(std::forward<Args>(args)...);
        enterWorld(creature, pos);
        return creature;
    }
    // One think tick of the creature, as its task runs it.
    static void think(const Creature& creature) { gameWorld->checkCreature(creature.getID()); }

    const Position here{100, 100, 7};
    std::unique_ptr<EventThreadHold> hold;
    std::vector<Creature*> held;
};

class RecordingStore : public PlayerStorage {
public:
    bool savePlayer(Player* player) override
    {
        saved.push_back(player->getName());
        return saves;
    }
    // Records the name among the saved; with a folder, the images are "<folder>/<name>" holding
    // the player's square as "x y z" and, as a file players share, "<folder>/account <number>"
    // holding the name. A server save calls it on several threads at once.
    bool takePlayerFiles(Player* player, std::vector<FileImage>& files) override
    {
        {
            const std::lock_guard<std::mutex> guard(takeMutex);
            saved.push_back(player->getName());
        }
        if (!saves) return false;
        if (!folder.empty())
            files.push_back(takeFileImage(folder + "/" + player->getName(),
                                          std::to_string(player->pos.x) + " " + std::to_string(player->pos.y) + " " +
                                              std::to_string(player->pos.z)));
        if (!folder.empty())
            files.push_back(takeFileImage(folder + "/account " + std::to_string(player->accountNumber), player->getName()));
        return true;
    }
    bool playerExists(const std::string& name) override { return existing.count(name) != 0; }

    std::vector<std::string> saved;  // names, in the order saved or taken
    bool saves = true;               // what every save answers
    std::set<std::string> existing;
    std::string folder;              // where taken files go; none when empty

private:
    std::mutex takeMutex;
};

// A monster that writes what it is told as "<name> <what>", in the words of the client log.
class WatchingMonster : public Monster {
public:
    WatchingMonster(std::vector<std::string>& sharedLog, std::string monsterName)
        : log(sharedLog), name(std::move(monsterName))
    {
    }
    std::string getName() const override { return name; }
    void onThingAppear(Thing* thing) override { note("sees " + WorldRecordingProtocol::describe(thing)); }
    void onThingDisappear(Thing* thing, uint8_t stackPos) override
    {
        note("loses " + WorldRecordingProtocol::describe(thing) + " at " + std::to_string(stackPos));
    }
    void onThingTransform(Thing* thing, uint8_t stackPos) override
    {
        note("updates " + WorldRecordingProtocol::describe(thing) + " at " + std::to_string(stackPos));
    }
    void onCreatureDisappear(Creature* creature, uint8_t stackPos, bool teleport) override
    {
        note("loses " + creature->getName() + " at " + std::to_string(stackPos) + (teleport ? " by teleport" : ""));
    }
    void onCreatureTurn(Creature* creature, uint8_t stackPos) override
    {
        note("turn " + creature->getName() + " at " + std::to_string(stackPos));
    }
    void onCreatureChangeOutfit(Creature* creature) override { note("outfit " + creature->getName()); }
    void onTeleport(Creature* creature, const Position&, uint8_t) override { note("sees teleport of " + creature->getName()); }
    using Monster::onThingMove;
    void onThingMove(Creature*, Thing* thing, const Position& from, uint8_t fromStackPos, uint8_t, uint8_t) override
    {
        note("sees move of " + WorldRecordingProtocol::describe(thing) + " from " + std::to_string(from.x) + " " +
             std::to_string(from.y) + " " + std::to_string(from.z) + " at " + std::to_string(fromStackPos));
    }

private:
    void note(const std::string& what) { log.push_back(name + " " + what); }
    std::vector<std::string>& log;
    std::string name;
};

class TestWorld {
public:
    static constexpr int32_t LOW = 90;
    static constexpr int32_t HIGH = 110;

    // In a game of its own.
    TestWorld() : ownGame(std::make_unique<Game>()), game(*ownGame) { layOut(); }
    // In the game given, which outlives the world.
    explicit TestWorld(Game& existing) : game(existing) { layOut(); }
    ~TestWorld()
    {
        for (Creature* creature : held)
            if (!creature->removed) game.removeCreature(creature);
        // And what the game placed by itself (the NPC list).
        std::vector<Creature*> left;
        for (const auto& entry : game.creatures) left.push_back(entry.second);
        for (Creature* creature : left) game.removeCreature(creature);
        game.flushSendBuffers();
        for (Creature* creature : held) creature->release();
    }
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

private:
    void layOut()
    {
        loadTestItemTypes();
        Map& map = GameTestAccess::giveMap(game);
        for (int32_t z = 6; z <= 7; ++z)
            for (int32_t x = LOW; x <= HIGH; ++x)
                for (int32_t y = LOW; y <= HIGH; ++y) map.setTile(x, y, z, testitems::GRASS);
        GameTestAccess::setPlayerLimit(game, NO_PLAYER_LIMIT);  // as a world without "maxplayers"
        game.setPlayerStore(&store);
        // The ticks placement starts never run beside the test.
        eventHold = std::make_unique<EventThreadHold>(game);
        EXPECT_TRUE(eventHold->isHeld());
    }
    std::unique_ptr<Game> ownGame;  // made first, gone last

public:
    // A player whose home (temple) is where it stands; not yet in the world. The world holds one
    // reference of the test's until its end.
    Player* player(const std::string& name, const Position& at)
    {
        auto* made = new Player(name, std::make_unique<WorldRecordingProtocol>(log, name, &game));
        made->pos = at;
        made->masterPos = at;
        return hold(made);
    }
    WatchingMonster* monster(const std::string& name, const Position& at)
    {
        auto* made = new WatchingMonster(log, name);
        made->pos = at;
        return hold(made);
    }
    // An NPC of this game made from its file in the configured data directory; not yet in the world.
    Npc* npc(const std::string& name, const Position& at)
    {
        auto* made = new Npc(name, game);
        made->pos = at;
        return hold(made);
    }
    // Placed where it stands, or the test fails.
    template <typename T>
    T* enter(T* creature)
    {
        Position at = creature->pos;
        EXPECT_TRUE(game.placeCreature(at, creature)) << creature->getName();
        return creature;
    }
    Player* enterPlayer(const std::string& name, const Position& at) { return enter(player(name, at)); }
    // A player whose client sees the squares around it as the game's client does.
    Player* sightedPlayer(const std::string& name, const Position& at)
    {
        auto* made = new Player(name, std::make_unique<SightedRecordingProtocol>(log, name));
        made->pos = at;
        made->masterPos = at;
        return hold(made);
    }
    // Any creature the test made (with no reference of its own yet), held to the test's end.
    template <typename T>
    T* keep(T* creature)
    {
        return hold(creature);
    }

    Tile* tile(const Position& pos) { return game.getMap()->getTile(pos); }
    Tile* tileAt(int32_t x, int32_t y, int32_t z) { return tile(Position(x, y, z)); }
    void lay(uint16_t id, const Position& pos) { ASSERT_TRUE(tile(pos)->addThing(Item::create(id))); }
    // The lines logged since the last call.
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> lines;
        lines.swap(log);
        return lines;
    }

    Game& game;
    RecordingStore store;
    std::vector<std::string> log;

private:
    std::unique_ptr<EventThreadHold> eventHold;  // let go after the creatures, before the game
    template <typename T>
    T* hold(T* creature)
    {
        creature->addRef();
        held.push_back(creature);
        return creature;
    }
    std::vector<Creature*> held;
};

// A test world whose data folder, a scratch folder, holds one house ("Hut", owned by Ann, its one
// tile at (100, 100, 7)), one guild ("Lamps", led by Ann) and an empty login queue, which the
// world has loaded; its store writes the players' files into the folder's "players".
class SavedWorld {
public:
    explicit SavedWorld(const std::string& extraConfig = "")
    {
        dir.write("houses.xml", "<houses><house name=\"Hut\"><tile x=\"100\" y=\"100\" z=\"7\"/></house></houses>");
        dir.write("houses/Hut.xml", "<house><frontdoor x=\"100\" y=\"101\" z=\"7\"/><owner name=\"Ann\"/></house>");
        dir.write("houseitems.xml", "<houseitems/>");
        dir.write("guilds.xml", "<guilds><guild name=\"Lamps\"><member status=\"3\" name=\"Ann\" rank=\"Leader\" "
                                "nick=\"\"/></guild></guilds>");
        dir.write("queue.xml", "<queue/>");
        dir.write("players/.keep", "");
        loadTestConfig("datadir = \"" + dir.path() + "/\"\n" + extraConfig);
        world.store.folder = dir.file("players");
        testing::internal::CaptureStdout();
        const bool loaded =
            world.game.guilds.Load() && world.game.loginQueue.load() && world.game.houses.load(world.game, dir.path() + "/");
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(loaded);
    }
    // A server save, written; what it printed.
    std::string save()
    {
        testing::internal::CaptureStdout();
        world.game.serverSave();
        world.game.waitForSaves();
        return testing::internal::GetCapturedStdout();
    }
    std::string file(const std::string& name) const { return readWholeFile(dir.file(name)); }

    ScratchDir dir;
    TestWorld world;
};
