// Any sequence of client messages from a player in the world, dispatched as its receive loop
// dispatches them, on a small world made afresh for each input: two floors joined by stairs, grass
// with a sword, gold, a bag, a chair and arrows lying about, a protection zone, a house the player
// is a guest of with a chest in it, a depot, the player with a backpack and a sword (the chest and
// the depot beside it and open, until it steps away), a second player watching, and item actions
// without scripts, so uses open containers. The player may also leave the world between messages
// (by its logout request, a kick or its client dropping), which saves it; the messages after that
// are handled as if the dispatch had let them through just before. After every message: while in
// the world the player stands on the tile at its position; no item was made or lost, by id (the
// ids a turned item goes through as one) and count (once the player has left, its saved file
// stands for what it carries); both clients have been sent whole frames only.
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "creatures/Player.h"
#include "foundation/LittleEndian.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "game/House.h"
#include "protocol/NetworkMessage.h"
#include "protocol/Protocol76.h"
#include "protocol/ProtocolTestAccess.h"
#include "scripting/Actions.h"
#include "server/IOPlayerXML.h"
#include "world/Container.h"
#include "world/Items.h"
#include "world/Tile.h"

namespace {

// The demo world's types.
enum : uint16_t {
    GRASS = 4526, WALL = 1025, STAIRS_DOWN = 1385, STAIRS_UP = 1390, CHEST = 1740, BAG = 1987, BACKPACK = 1988,
    GOLD = 2148, SWORD = 2376, ARROW = 2544, KEY = 2087, LOCKER = 2589, DEPOT_CHEST = 2594, CHAIR = 1650,
};
// The squares of the map: floor 7 from 95 to 105; floor 6 above its north part, from (97, 92) to
// (103, 97), reached by the stairs up at (100, 97, 7), left by the stairs down at (100, 97, 6).
constexpr int32_t LOW = 95, HIGH = 105;
constexpr int32_t UPPER_LOW_X = 97, UPPER_HIGH_X = 103, UPPER_LOW_Y = 92, UPPER_HIGH_Y = 97;
constexpr uint32_t ACCOUNT = 123456;  // the demo account, whose file the scratch folder holds
// Opcodes no client message has, which the fuzzer reads as the player's leaving by other roads.
constexpr uint8_t KICK = 0xF0, DROP = 0xF1;
constexpr int32_t FAST = 65000;  // a step takes 150 * 1000 / 65000 = 2 ms on grass: no input waits long

using ItemCounts = std::map<uint16_t, int64_t>;  // pieces by item id

// The id an item is counted under: turning an item changes its id, so the ids it turns through
// count as one, the smallest of them.
uint16_t countedId(uint16_t id)
{
    uint16_t smallest = id;
    for (int32_t turns = 0; turns < 16; ++turns) {
        const ItemType& type = itemTypeRegistry.getType(id);
        if (!type.rotatable || type.rotateTo == 0) break;
        id = uint16_t(type.rotateTo);
        smallest = std::min(smallest, id);
    }
    return smallest;
}

// The pieces of an item and of everything inside it, by id.
void count(const Item* item, ItemCounts& counts)
{
    if (!item) return;
    counts[countedId(item->getId())] += item->isStackable() ? item->getCountOrSubtype() : 1;
    if (const Container* container = dynamic_cast<const Container*>(item))
        for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) count(*it, counts);
}

void countCarried(const Player& player, ItemCounts& counts)
{
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) count(player.getInventoryItem(slot), counts);
    for (const auto& depot : player.getDepots()) count(depot.second, counts);
}

Container* containerOf(uint16_t id)
{
    return dynamic_cast<Container*>(Item::create(id));
}

void put(Container* into, Item* item)
{
    into->addItem(item);
    if (Container* inner = dynamic_cast<Container*>(item)) inner->setParent(into);
}

// A player that only reads its file, outside the world.
class FilePlayer : public Player {
public:
    using Player::Player;
    void onThingDisappear(Thing*, uint8_t) override {}
    void onThingTransform(Thing*, uint8_t) override {}
    void onThingAppear(Thing*) override {}
};

// A client socket's bytes so far, which must always be whole frames.
class ClientEnd {
public:
    explicit ClientEnd(SocketHandle socket) : socket(socket) {}
    ~ClientEnd() { closeSocket(socket); }
    void drain()
    {
        uint8_t chunk[65536];
        for (;;) {
            const SocketResult<size_t> got = receiveWaiting(socket, chunk, sizeof chunk);
            if (!got.ok() || got.value == 0) break;
            pending.append(reinterpret_cast<const char*>(chunk), got.value);
        }
        while (pending.size() >= 2) {
            const size_t size = readLE16(reinterpret_cast<const uint8_t*>(pending.data()));
            if (pending.size() < 2 + size) break;
            pending.erase(0, 2 + size);
        }
        FUZZ_CHECK(pending.empty());
    }

private:
    SocketHandle socket;
    std::string pending;
};

IOPlayerXML* playerFiles = nullptr;  // the store the game saves a leaving player with

class World {
public:
    World() : house("Fuzzhouse", fuzz::Scratch::get().path())
    {
        createGameWorld();
        gameWorld->setPlayerStore(playerFiles);
        actions = std::make_unique<Actions>(*gameWorld);
        gameWorld->setActions(actions.get());
        Map& map = GameTestAccess::giveMap(*gameWorld);
        for (int32_t x = LOW; x <= HIGH; ++x)
            for (int32_t y = LOW; y <= HIGH; ++y) map.getOrCreateTile(x, y, 7)->setGround(Item::create(GRASS));
        for (int32_t x = UPPER_LOW_X; x <= UPPER_HIGH_X; ++x)
            for (int32_t y = UPPER_LOW_Y; y <= UPPER_HIGH_Y; ++y)
                map.getOrCreateTile(x, y, 6)->setGround(Item::create(GRASS));
        lay(Position(100, 97, 7), Item::create(STAIRS_UP));
        lay(Position(100, 97, 6), Item::create(STAIRS_DOWN));
        lay(Position(101, 100, 7), Item::create(SWORD));
        lay(Position(99, 100, 7), Item::create(GOLD, 30));
        lay(Position(102, 102, 7), Item::create(WALL));
        lay(Position(99, 101, 7), Item::create(CHAIR));
        lay(Position(101, 95, 6), Item::create(ARROW, 40));
        Container* bag = containerOf(BAG);
        put(bag, Item::create(GOLD, 20));
        put(bag, Item::create(SWORD));
        lay(Position(100, 101, 7), bag);
        // A protection zone west of the start.
        for (int32_t x = 95; x <= 97; ++x)
            for (int32_t y = 98; y <= 102; ++y) map.getTile(x, y, 7)->setProtectionZone();
        // The house north-east of the start, its chest at the corner next to the start.
        house.setGuests("Fuzzer\n");
        for (int32_t x = 101; x <= 103; ++x)
            for (int32_t y = 97; y <= 99; ++y) map.getTile(x, y, 7)->setHouse(&house);
        Container* chest = containerOf(CHEST);
        put(chest, Item::create(KEY));
        lay(Position(101, 99, 7), chest);
        // The depot north-west of the start: a locker with its depot chest, which holds gold.
        Container* locker = containerOf(LOCKER);
        locker->setDepotId(1);
        Container* depot = containerOf(DEPOT_CHEST);
        put(depot, Item::create(GOLD, 5));
        put(locker, depot);
        lay(Position(99, 99, 7), locker);

        player = enter("Fuzzer", Position(100, 100, 7));
        player->accountNumber = ACCOUNT;
        player->maxDepotItems = 4;
        Container* backpack = containerOf(BACKPACK);
        Container* inner = containerOf(BAG);
        put(inner, Item::create(GOLD, 10));
        put(backpack, inner);
        put(backpack, Item::create(SWORD));
        player->setInventoryItem(backpack, SLOT_BACKPACK, true);
        player->setInventoryItem(Item::create(SWORD), SLOT_RIGHT, true);
        player->addContainer(0, backpack);
        player->addContainer(1, inner);
        player->addContainer(2, depot);
        player->addContainer(3, chest);
        watcher = enter("Watcher", Position(103, 100, 7));
        total = countWorld(true);
    }
    ~World()
    {
        gameWorld->stop();  // no walk step of this input runs while its world goes
        gameWorld->flushSendBuffers();
        for (Player* placed : {player, watcher}) GameTestAccess::leaveQuietly(*gameWorld, placed);
        gameWorld->flushSendBuffers();
        player->release();
        watcher->release();
        destroyGameWorld();
        actions.reset();
    }

    // One message: a request, or the player's leaving by a kick or a dropped client.
    void handle(const std::string& body)
    {
        NetworkMessage msg;
        if (!msg.setReceivedBody(body)) return;
        Protocol76& connection = *static_cast<Protocol76*>(player->getClient());
        const uint8_t opcode = uint8_t(body[0]);
        if (opcode == KICK) {
            player->kick();
            gameWorld->flushSendBuffers();
        } else if (opcode == DROP) {
            ProtocolTestAccess::dropClient(connection);
            gameWorld->flushSendBuffers();
        } else if (!left) {
            connection.dispatchMessage(msg);
        } else {
            // A message the dispatch let through just before its player left.
            ProtocolTestAccess::handleAsLetThrough(connection, msg);
        }
        check();
    }

private:
    void check()
    {
        ScopedLock lock(gameWorld->gameLock);
        clients[0]->drain();
        clients[1]->drain();
        if (player->removed && !left) {
            // It left now, and its file was written as it left: from now on the file holds what
            // it carried.
            left = true;
            // (The load's answer is not asked: a saved file lacks the depot limit, which the load
            // reports, and reads on.)
            FilePlayer* saved = new FilePlayer(player->getName());
            saved->addRef();
            playerFiles->loadPlayer(saved, player->getName());
            countCarried(*saved, fileCounts);
            saved->release();
        }
        if (!left) {
            const Tile* tile = gameWorld->tileAt(player->pos);
            FUZZ_CHECK(tile && tile->getStackIndexOf(player) >= 0);
            player->lastStepTime = 0;
        }
        FUZZ_CHECK(countWorld(!left) == total);
    }

    static void lay(const Position& pos, Item* item)
    {
        item->pos = pos;
        gameWorld->tileAt(pos)->addThing(item);
    }
    Player* enter(const std::string& name, const Position& pos)
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
        clients.push_back(std::make_unique<ClientEnd>(fds[0]));
        Player* created = new Player(name, std::make_unique<Protocol76>(fds[1]));
        created->addRef();  // this world's
        created->addRef();  // the game's, as placement takes it
        created->setID();
        created->pos = pos;
        created->removed = false;
        created->speed = FAST;
        created->healthMax = created->health = 150;
        gameWorld->creatures.add(created);
        playerRegistry.add(created);
        gameWorld->tileAt(pos)->addThing(created);
        return created;
    }
    // Every item on the tiles of both floors and carried by the watcher, and what the player
    // carries: itself while in the world, else its saved file.
    ItemCounts countWorld(bool playerInWorld) const
    {
        ItemCounts counts;
        for (int32_t z = 6; z <= 7; ++z) {
            for (int32_t x = LOW; x <= HIGH; ++x) {
                for (int32_t y = UPPER_LOW_Y; y <= HIGH; ++y) {
                    const Tile* tile = gameWorld->tileAt(Position(x, y, z));
                    if (!tile) continue;
                    for (const Item* item : tile->getTopItems()) count(item, counts);
                    for (const Item* item : tile->getDownItems()) count(item, counts);
                }
            }
        }
        countCarried(*watcher, counts);
        if (playerInWorld) {
            countCarried(*player, counts);
        } else {
            for (const auto& [id, pieces] : fileCounts) counts[id] += pieces;
        }
        return counts;
    }

    House house;  // outlives the tiles that point at it: the game goes first
    std::unique_ptr<Actions> actions;
    std::vector<std::unique_ptr<ClientEnd>> clients;
    Player* player = nullptr;
    Player* watcher = nullptr;
    ItemCounts total;
    bool left = false;       // the player has left the world
    ItemCounts fileCounts;   // what its file holds since then
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    ignoreBrokenPipes();
    fuzz::configureScratchDataDir();
    fuzz::loadDemoItemTypes();
    const fuzz::Scratch& scratch = fuzz::Scratch::get();
    scratch.write("accounts/123456.xml", fuzz::readFile(fuzz::demoDataFile("accounts/123456.xml")));
    std::filesystem::create_directories(scratch.file("players"));
    std::filesystem::create_directories(scratch.file("vip"));
    playerFiles = new IOPlayerXML;  // lives as long as the process
    return 0;
}

// The input is messages one after the other, each a size byte and that many bytes of body (a
// size of 0 is a message of one byte, the last one takes what is left).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World world;
    for (size_t at = 0; at < size;) {
        const size_t wanted = std::max<size_t>(data[at], 1);
        ++at;
        const size_t length = std::min(wanted, size - at);
        const std::string body(reinterpret_cast<const char*>(data + at), length);
        at += length;
        if (body.empty()) break;
        world.handle(body);
    }
    return 0;
}
