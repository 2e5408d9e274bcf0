// A small world for the tests of the client connection: item types whose client ids differ from
// their server ids, players whose 7.6 connection writes to a socket pair the test reads back frame
// by frame, a builder for the bytes a test expects (worked out by hand, never by the code under
// test), and a reader of map descriptions that walks them as the client does.
#pragma once

#include <sys/socket.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "protocol/Protocol76.h"
#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "support/TestSupport.h"
#include "world/Container.h"
#include "world/Tile.h"

// Server ids and the client ids the tests expect on the wire.
namespace wire {
enum : uint16_t {
    STATUE = 1500, STATUE_CLIENT = 2000,      // a look type above 1000 shows as this item
    WALL = 1100, WALL_CLIENT = 1026,          // always on top
    BAG = 1987, BAG_CLIENT = 2853,            // container of 8
    BACKPACK = 1988, BACKPACK_CLIENT = 2854,  // container of 20
    SPLASH = 2019, SPLASH_CLIENT = 2886,      // carries its fluid
    GOLD = 2148, GOLD_CLIENT = 3031,          // stackable
    SWORD = 2376, SWORD_CLIENT = 3264,
    LETTER = 2597, LETTER_CLIENT = 2814,      // writeable
    CRATE = 3400, CRATE_CLIENT = 2470,        // container of 300
    GRASS = 4526, GRASS_CLIENT = 102,         // ground
};
}  // namespace wire

// The wire types, then the type nodes and the item XML a test adds.
inline void loadWireItemTypes(const std::string& moreTypes = "", const std::string& itemXml = "")
{
    const ScratchDir dir;
    loadItemTypes(itemTypeRegistry, dir, R"(
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 1500] u8 ATTR_CLIENT_ID [u16 2000] u8 ATTR_NAME ["statue"] }
node GROUP_NONE { u32 0x2007 u8 ATTR_SERVER_ID [u16 1100] u8 ATTR_CLIENT_ID [u16 1026] u8 ATTR_NAME ["stone wall"] }
node GROUP_CONTAINER { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 1987] u8 ATTR_CLIENT_ID [u16 2853] u8 ATTR_NAME ["bag"] u8 ATTR_MAX_ITEMS [u16 8] }
node GROUP_CONTAINER { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 1988] u8 ATTR_CLIENT_ID [u16 2854] u8 ATTR_NAME ["backpack"] u8 ATTR_MAX_ITEMS [u16 20] }
node GROUP_SPLASH { u32 0 u8 ATTR_SERVER_ID [u16 2019] u8 ATTR_CLIENT_ID [u16 2886] u8 ATTR_NAME ["splash"] }
node GROUP_NONE { u32 0xE0 u8 ATTR_SERVER_ID [u16 2148] u8 ATTR_CLIENT_ID [u16 3031] u8 ATTR_NAME ["gold coin"] }
node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2376] u8 ATTR_CLIENT_ID [u16 3264] u8 ATTR_NAME ["sword"] }
node GROUP_WRITEABLE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2597] u8 ATTR_CLIENT_ID [u16 2814] u8 ATTR_NAME ["letter"] }
node GROUP_CONTAINER { u32 0 u8 ATTR_SERVER_ID [u16 3400] u8 ATTR_CLIENT_ID [u16 2470] u8 ATTR_NAME ["crate"] u8 ATTR_MAX_ITEMS [u16 300] }
node GROUP_GROUND { u32 0 u8 ATTR_SERVER_ID [u16 4526] u8 ATTR_CLIENT_ID [u16 102] u8 ATTR_NAME ["grass"] }
)" + moreTypes, itemXml, capSystem(false));
}

// Bytes as the wire carries them, little-endian.
class Bytes {
public:
    Bytes& u8(uint32_t value)
    {
        text.push_back(char(value & 0xFF));
        return *this;
    }
    Bytes& u16(uint32_t value) { return u8(value).u8(value >> 8); }
    Bytes& u32(uint32_t value) { return u16(value & 0xFFFF).u16(value >> 16); }
    Bytes& str(const std::string& value)
    {
        u16(uint32_t(value.size()));
        text += value;
        return *this;
    }
    Bytes& pos(uint32_t x, uint32_t y, uint32_t z) { return u16(x).u16(y).u8(z); }
    Bytes& pos(const Position& at) { return pos(uint32_t(at.x), uint32_t(at.y), uint32_t(at.z)); }
    Bytes& raw(const std::string& more)
    {
        text += more;
        return *this;
    }
    operator std::string() const { return text; }
    const std::string& str() const { return text; }

private:
    std::string text;
};

// Walks a map description of the given number of positions as the client reads it: a u16 of
// 0xFF00 or more ends a tile (or stands for an empty position) and counts its low byte of empty
// positions to follow; anything else is a thing. Items are the two-byte client ids of the wire
// types here (a count byte for gold and splashes), creatures their records.
struct MapWalk {
    bool wellFormed = false;
    int32_t tiles = 0;    // positions that held something
    int32_t things = 0;
    size_t consumed = 0;  // bytes read
};

inline MapWalk walkMapDescription(const std::string& bytes, size_t start, int32_t positions)
{
    MapWalk walk;
    size_t at = start;
    auto readU16 = [&](uint32_t& value) {
        if (at + 2 > bytes.size()) return false;
        value = uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8;
        at += 2;
        return true;
    };
    int32_t skip = 0;
    for (int32_t position = 0; position < positions; ++position) {
        if (skip > 0) {
            --skip;
            continue;
        }
        bool hadThing = false;
        for (;;) {
            uint32_t value;
            if (!readU16(value)) return walk;
            if (value >= 0xFF00) {
                skip = int32_t(value & 0xFF);
                break;
            }
            hadThing = true;
            ++walk.things;
            if (value == 0x61 || value == 0x62) {
                // id to forget and id, or the id; then the name; then 12 bytes of record
                if (value == 0x61) at += 4;
                at += 4;
                uint32_t nameLength;
                if (value == 0x61 && !readU16(nameLength)) return walk;
                if (value == 0x61) at += nameLength;
                at += 12;
            } else if (value == wire::GOLD_CLIENT || value == wire::SPLASH_CLIENT) {
                at += 1;
            }
        }
        if (hadThing) ++walk.tiles;
    }
    walk.wellFormed = skip == 0;
    walk.consumed = at - start;
    return walk;
}

// Runs the Lua text as config.lua; what it leaves out takes its default.
inline void loadProtocolConfig(const std::string& lua = "")
{
    const ScratchDir dir;
    ASSERT_TRUE(serverConfig.loadConfigFile(dir.write("config.lua", lua).c_str()));
}

// The game of the process with an empty map and players whose clients the test reads.
class ProtocolWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadProtocolConfig();
        loadWireItemTypes();
        createGameWorld();
        GameTestAccess::giveMap(*gameWorld);
    }

    void TearDown() override
    {
        for (Item* item : owned) item->release();
        gameWorld->flushSendBuffers();
        // What is still in the world leaves it quietly, handing the world's reference back.
        for (Creature* creature : placed) GameTestAccess::leaveQuietly(*gameWorld, creature);
        gameWorld->flushSendBuffers();
        for (Player* player : players) player->release();
        for (SocketHandle socket : clients) closeSocket(socket);
        for (TestMonster* monster : monsters) monster->release();
        destroyGameWorld();
    }

    Map& map() { return *gameWorld->getMap(); }

    // A grass tile at the position, made when missing.
    Tile& grass(const Position& pos)
    {
        Tile* tile = map().getOrCreateTile(pos.x, pos.y, pos.z);
        if (!tile->getGround()) tile->setGround(Item::create(wire::GRASS));
        return *tile;
    }

    // A player in the world at the position (on a grass tile there when onTile), with a 7.6
    // connection; the fixture holds one reference besides the world's.
    Player* addPlayer(const std::string& name, const Position& pos, bool onTile = true)
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        clients.push_back(fds[0]);
        Player* player = new Player(name, std::make_unique<Protocol76>(fds[1]));
        player->addRef();
        players.push_back(player);
        clientOf[player] = fds[0];
        enter(player, pos, onTile);
        player->healthMax = 150;
        player->health = 150;
        return player;
    }

    TestMonster* addMonster(const Position& pos, bool onTile = true)
    {
        TestMonster* monster = new TestMonster();
        monster->addRef();
        monsters.push_back(monster);
        enter(monster, pos, onTile);
        return monster;
    }

    // In the world as placement leaves a creature: with an id, registered, holding the world's
    // reference.
    void enter(Creature* creature, const Position& pos, bool onTile)
    {
        creature->addRef();
        creature->setID();
        creature->pos = pos;
        creature->removed = false;
        gameWorld->creatures.add(creature);
        if (Player* player = dynamic_cast<Player*>(creature)) playerRegistry.add(player);
        if (onTile) grass(pos).addThing(creature);
        placed.push_back(creature);
    }

    static Protocol76& connection(Player* player) { return *static_cast<Protocol76*>(player->getClient()); }

    // Writes the player's output buffer and reads back every frame that reached its client.
    std::vector<std::string> frames(Player* player)
    {
        connection(player).flushOutputBuffer();
        return receivedFrames(player);
    }
    // The frames waiting at the player's client, without a flush.
    std::vector<std::string> receivedFrames(Player* player)
    {
        std::string bytes;
        uint8_t chunk[65536];
        for (;;) {
            const SocketResult<size_t> got = receiveWaiting(clientOf[player], chunk, sizeof(chunk));
            if (!got.ok() || got.value == 0) break;
            bytes.append(reinterpret_cast<const char*>(chunk), got.value);
        }
        std::vector<std::string> bodies;
        size_t at = 0;
        while (at + 2 <= bytes.size()) {
            const size_t size = uint8_t(bytes[at]) | size_t(uint8_t(bytes[at + 1])) << 8;
            bodies.push_back(bytes.substr(at + 2, size));
            at += 2 + size;
        }
        EXPECT_EQ(at, bytes.size()) << "a frame arrived cut";
        return bodies;
    }
    // Everything the player's client was sent since the last look, frames joined.
    std::string sent(Player* player)
    {
        std::string joined;
        for (const std::string& body : frames(player)) joined += body;
        return joined;
    }
    SocketHandle clientSocket(Player* player) { return clientOf[player]; }

    // A container in no place, which the fixture holds until the end of the test.
    Container* container(uint16_t id)
    {
        Container* made = dynamic_cast<Container*>(Item::create(id));
        owned.push_back(made);
        return made;
    }
    static void put(Container* into, Item* item)
    {
        into->addItem(item);
        if (Container* inner = dynamic_cast<Container*>(item)) inner->setParent(into);
    }

    std::vector<Player*> players;
    std::vector<TestMonster*> monsters;
    std::vector<Creature*> placed;
    std::vector<SocketHandle> clients;
    std::map<Player*, SocketHandle> clientOf;
    std::vector<Item*> owned;  // released at the end of the test
};

// The creature record of a player or monster seen for the first time, as the test computes it.
inline Bytes newCreatureRecord(uint32_t forget, uint32_t id, const std::string& name, uint8_t health,
                               uint8_t direction, const std::string& outfit, uint8_t light, uint8_t color,
                               uint16_t speed, uint8_t skull = 0, uint8_t shield = 0)
{
    Bytes bytes;
    bytes.u16(0x61).u32(forget).u32(id).str(name).u8(health).u8(direction).raw(outfit).u8(light).u8(color);
    bytes.u16(speed).u8(skull).u8(shield);
    return bytes;
}
