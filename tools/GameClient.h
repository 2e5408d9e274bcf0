// A game client for tests and the login benchmark: one connection that logs a character into
// the world, sends a few requests, and reads the server's frames, decoding every server message
// of the 7.6 protocol far enough to know where the next one starts. Like LoginClient it has its
// own wire code; what an item carries it learns as the real client does, from the item types.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LoginClient.h"
#include "foundation/Position.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"

// A creature record of the server: in a map, a tile or an appearing thing.
struct SeenCreature {
    uint32_t id = 0;
    std::string name;  // empty for a creature the client knew already
    uint8_t health = 0;
    uint8_t direction = 0;
    uint8_t skull = 0;
    uint8_t shield = 0;  // the party shield
    Position at{0, 0, 0};  // its square, in a map description and an added thing
};

// One decoded server message. The fields hold, by opcode:
//   0x0A login: id the own creature id          0x64 map: pos the own position, creatures
//   0x14 login refused: text                    0x16 waiting list: text, value the final byte
//   0x6A add thing: pos, a creature or an item  0x6C remove thing: pos, value the stack position
//   0x69 tile update: pos, creatures, items     0x6B change thing: pos, value the stack position,
//        the item, or for a creature turning id and numbers (the direction)
//   0x78 inventory: value the slot, items       0x79 empty slot: value the slot
//   0xA0 stats: numbers (health, maximum health, free capacity, experience, level, level percent,
//        mana, maximum mana, magic level, magic level percent)
//   0xA1 skills: numbers (level, percent) for the skills 0 to 6
//   0x6D creature move: from and its stack position in value, pos the destination
//   0x6E open container: value the window, text the name, items; 0x6F close container: value the window
//   0x70 to 0x72 container item added, changed, removed: value the window, items the item added or changed
//   0x8E outfit: id, numbers (look type, head, body, legs, feet; look type 0 and the item id for an item)
//   0x7D, 0x7E own and partner's trade offer: text the offering player, items; 0x7F close trade
//   0x84 animated text: pos, value the colour, text
//   0x96 text window: id the window, value the item's client id, text
//   0xB4 text message: value the class, text    0xD2 VIP entry: id, text the name, value the status
//   0xB5 cancel walk: value the direction       0xC8 outfit window: numbers (look type, head, body,
//        legs, feet, first and last look type offered)
//   0xD3, 0xD4 VIP logged in or out: id         0x83 magic effect: pos, value the type on the wire
//   0x84 animated text: pos, value the colour, text   0x85 projectile: from, pos the end, value the type
//   0x8C creature health: id, value the percent 0xA2 status icons: value   0xA3 cancel attack
//   0x90 creature skull: id, value the skull   0x91 party shield: id, value the shield
//   0xAA speech: text "<speaker>: <words>", value the class, pos where said, id the channel
//   0xAB channel list: numbers the ids, names   0xAC open channel: id, text the name
//   0xAD open private channel: text the name
// A creature move from the client's own square is its own step: the client's position follows it.
// Other messages are read past with their opcode alone.
struct ServerMessage {
    uint8_t opcode = 0;
    uint32_t id = 0;
    uint32_t value = 0;
    Position pos{0, 0, 0};
    Position from{0, 0, 0};
    std::string text;
    std::vector<uint32_t> numbers;
    std::vector<SeenCreature> creatures;
    std::vector<uint16_t> items;  // client item ids
    std::vector<std::string> names;
};

class GameClient {
public:
    // The client ids whose items carry a count byte, from the item types the server loads.
    static std::set<uint16_t> countedItems(const std::string& itemsVkbPath);

    GameClient(uint16_t serverPort, std::set<uint16_t> counted, int timeoutMs = 10000);
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // The first message of a game login.
    static std::string loginBody(uint32_t account, const std::string& name, const std::string& password,
                                 uint16_t version = 760);

    // Connects and sends the game login; false when the connection failed. The connection comes
    // from the local address given (as parseIPv4 gives it), 0 for the one the system picks.
    bool login(uint32_t account, const std::string& name, const std::string& password, uint16_t version = 760,
               uint32_t localAddress = 0);
    // Sends one client message (opcode and body); false when it could not be sent.
    bool send(const std::string& body);
    bool logout() { return send(std::string(1, '\x14')); }
    // How long a wait for a message or a close lasts.
    void setTimeout(int timeoutMs) { timeout = timeoutMs; }
    // Drops the connection without a word, as a client that loses its network.
    void drop();

    // Reads until a message with the opcode arrives (and, when a test is given, passes it) and
    // returns it; nothing when the time ran out (one timeout for the whole wait, however much
    // else arrives), the server closed, or a frame was malformed.
    std::optional<ServerMessage> waitFor(uint8_t opcode, bool (*test)(const ServerMessage&) = nullptr);
    template <typename Test>
    std::optional<ServerMessage> waitFor(uint8_t opcode, Test&& test);
    // The same for the first message of any opcode that passes the test.
    template <typename Test>
    std::optional<ServerMessage> waitForAny(Test&& test);
    // Reads until the server closes the connection; false when the time ran out first. Every
    // message read on the way is kept.
    bool waitForClose();
    // Reads and keeps whatever comes for that long; false once the server closed.
    bool readFor(int ms);
    // Every message read so far, in order.
    const std::vector<ServerMessage>& received() const { return messages; }
    // Lets go of the messages read so far, for a client that stays long.
    void forget()
    {
        messages.clear();
        nextUnread = 0;
    }
    bool malformed() const { return badFrame; }
    // The login packet's fields, once it came.
    uint32_t ownId() const { return playerId; }
    const Position& ownPosition() const { return position; }

private:
    // Reads one frame and decodes its messages; false on close, time-out or a malformed frame.
    bool readFrameBy(int64_t deadline);
    bool decodeMessage(WireReader& in, ServerMessage& msg);
    bool readItem(WireReader& in, std::vector<uint16_t>& items);
    bool readCreature(WireReader& in, uint16_t marker, const Position& at, std::vector<SeenCreature>& creatures);
    // The things of the tile at that square up to the marker that ends it; the marker's count of
    // empty squares.
    bool readTile(WireReader& in, const Position& at, ServerMessage& msg, uint32_t& emptyAfter);
    // The squares from (x, y) on the viewer's floor z, floor by floor as the server sends them.
    bool readMapDescription(WireReader& in, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                            ServerMessage& msg);

    uint16_t port;
    std::set<uint16_t> countedIds;
    int timeout;
    SocketHandle socket = NO_SOCKET;
    std::string pending;  // received bytes not yet decoded
    bool closed = false;
    bool badFrame = false;
    uint32_t playerId = 0;
    Position position{0, 0, 0};
    std::vector<ServerMessage> messages;
    size_t nextUnread = 0;  // the first message no wait has looked at
};

template <typename Test>
std::optional<ServerMessage> GameClient::waitFor(uint8_t opcode, Test&& test)
{
    return waitForAny([opcode, &test](const ServerMessage& msg) { return msg.opcode == opcode && test(msg); });
}

template <typename Test>
std::optional<ServerMessage> GameClient::waitForAny(Test&& test)
{
    const int64_t deadline = monotonicMillis() + timeout;
    for (;;) {
        for (; nextUnread < messages.size(); ++nextUnread) {
            const ServerMessage& msg = messages[nextUnread];
            if (test(msg)) return messages[nextUnread++];
        }
        if (!readFrameBy(deadline)) return std::nullopt;
    }
}
