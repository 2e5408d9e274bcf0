// Any sequence of client messages from a player in the world, dispatched as its receive loop
// dispatches them, on a small world made afresh for each input: grass with a sword, gold, a bag
// and a chair lying about, the player with a backpack (open in window 0, a bag in it open in
// window 1) and a sword, and a second player watching; item actions without scripts, so uses open
// containers. After every message: the player stands on the tile at its position, no item was made
// or lost (a stack counts its pieces), and both clients have been sent whole frames only.
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "creatures/Player.h"
#include "foundation/LittleEndian.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "protocol/NetworkMessage.h"
#include "protocol/Protocol76.h"
#include "scripting/Actions.h"
#include "world/Container.h"
#include "world/Tile.h"

namespace {

// The demo world's types.
constexpr uint16_t GRASS = 4526, WALL = 1025, BAG = 1987, BACKPACK = 1988, GOLD = 2148, SWORD = 2376, CHAIR = 1650;
constexpr int32_t LOW = 95, HIGH = 105;  // the squares of the map, on floor 7
constexpr uint8_t OPCODE_LOGOUT = 0x14;
constexpr int32_t FAST = 65000;  // a step takes 150 * 1000 / 65000 = 2 ms on grass: no input waits long

// The pieces of an item and of everything inside it.
int64_t pieces(const Item* item)
{
    if (!item) return 0;
    int64_t count = item->isStackable() ? item->getCountOrSubtype() : 1;
    if (const Container* container = dynamic_cast<const Container*>(item))
        for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) count += pieces(*it);
    return count;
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

class World {
public:
    World()
    {
        createGameWorld();
        actions = std::make_unique<Actions>(*gameWorld);
        gameWorld->setActions(actions.get());
        Map& map = GameTestAccess::giveMap(*gameWorld);
        for (int32_t x = LOW; x <= HIGH; ++x)
            for (int32_t y = LOW; y <= HIGH; ++y) map.getOrCreateTile(x, y, 7)->setGround(Item::create(GRASS));
        lay(Position(101, 100, 7), Item::create(SWORD));
        lay(Position(99, 100, 7), Item::create(GOLD, 30));
        lay(Position(102, 102, 7), Item::create(WALL));
        lay(Position(99, 101, 7), Item::create(CHAIR));
        Container* bag = containerOf(BAG);
        put(bag, Item::create(GOLD, 20));
        put(bag, Item::create(SWORD));
        lay(Position(100, 101, 7), bag);

        player = enter("Fuzzer", Position(100, 100, 7));
        Container* backpack = containerOf(BACKPACK);
        Container* inner = containerOf(BAG);
        put(inner, Item::create(GOLD, 10));
        put(backpack, inner);
        put(backpack, Item::create(SWORD));
        player->setInventoryItem(backpack, SLOT_BACKPACK, true);
        player->setInventoryItem(Item::create(SWORD), SLOT_RIGHT, true);
        player->addContainer(0, backpack);
        player->addContainer(1, inner);
        watcher = enter("Watcher", Position(103, 100, 7));
        total = countPieces();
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

    // One message; false once the player has left the world, which takes no more.
    bool dispatch(const std::string& body)
    {
        NetworkMessage msg;
        if (!msg.setReceivedBody(body)) return true;
        static_cast<Protocol76*>(player->getClient())->dispatchMessage(msg);
        ScopedLock lock(gameWorld->gameLock);
        clients[0]->drain();
        clients[1]->drain();
        if (player->removed) return false;
        const Tile* tile = gameWorld->tileAt(player->pos);
        FUZZ_CHECK(tile && tile->getStackIndexOf(player) >= 0);
        FUZZ_CHECK(countPieces() == total);
        player->lastStepTime = 0;
        return true;
    }

private:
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
    int64_t countPieces() const
    {
        int64_t count = 0;
        for (int32_t x = LOW; x <= HIGH; ++x) {
            for (int32_t y = LOW; y <= HIGH; ++y) {
                const Tile* tile = gameWorld->tileAt(Position(x, y, 7));
                for (const Item* item : tile->getTopItems()) count += pieces(item);
                for (const Item* item : tile->getDownItems()) count += pieces(item);
            }
        }
        for (const Player* one : {player, watcher})
            for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) count += pieces(one->getInventoryItem(slot));
        return count;
    }

    std::unique_ptr<Actions> actions;
    std::vector<std::unique_ptr<ClientEnd>> clients;
    Player* player = nullptr;
    Player* watcher = nullptr;
    int64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    ignoreBrokenPipes();
    fuzz::configureScratchDataDir();
    fuzz::loadDemoItemTypes();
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
        // Leaving the world ends a run: a player out of it is answered only after a pause.
        if (body.empty() || uint8_t(body[0]) == OPCODE_LOGOUT) break;
        if (!world.dispatch(body)) break;
    }
    return 0;
}
