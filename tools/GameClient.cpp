// A game client over loopback: the game login, requests, and the server's frames decoded message
// by message as the 7.6 client reads them.
#include "GameClient.h"

#include <algorithm>

#include "foundation/LittleEndian.h"
#include "foundation/Time.h"
#include "world/Items.h"

namespace {

// Logs in to a game server on this machine and turns the bytes it sends back into a list of
// decoded messages. readFrameBy gathers bytes in pending, cuts off one length-prefixed frame and
// calls decodeMessage until that frame is used up, appending to messages. Messages inside a frame
// carry no length of their own, so one field read at the wrong width garbles what follows, and
// badFrame then stops further reading. Decoding also leans on two pieces of state: countedIds,
// which tells which items have an extra byte, and position, which must be current before a map row
// or column arrives.
constexpr uint16_t GAME_LOGIN = 0x020A;
constexpr uint16_t KNOWN_CREATURE = 0x0062;
constexpr uint16_t NEW_CREATURE = 0x0061;
constexpr uint16_t CREATURE_TURN = 0x0063;
constexpr uint16_t MARKER = 0xFF00;  // a u16 at or above it ends a tile and counts empty squares
constexpr int32_t VIEW_WIDTH = 18;
constexpr int32_t VIEW_HEIGHT = 14;
// With 18 columns and 14 rows this leaves 9 columns east of the viewer and 7 rows south.
constexpr int32_t VIEW_WEST = 8;   // squares of the view west and north of the viewer
constexpr int32_t VIEW_NORTH = 6;
constexpr int32_t LAST_FLOOR = 15;
constexpr int32_t SURFACE = 7;

Position readPosition(WireReader& in)
{
    // Read into locals one by one, because the order in which C++ evaluates call arguments is not
    // fixed and the fields could be swapped.
    const int32_t x = in.u16();
    const int32_t y = in.u16();
    const int32_t z = in.byte();
    return Position(x, y, z);
}

void skip(WireReader& in, int n)
{
    for (int i = 0; i < n; ++i) in.byte();
}

// The outfit: a look type, then four colours, or 0 and an item's client id.
void readOutfit(WireReader& in, std::vector<uint32_t>* parts = nullptr)
{
    const uint8_t lookType = in.byte();
    std::vector<uint32_t> read{lookType};
    if (lookType != 0) {
        for (int i = 0; i < 4; ++i) read.push_back(in.byte());
    } else {
        read.push_back(in.u16());
    }
    // The fields are consumed even when nobody wants them. A caller that does gets five numbers
    // for a look type, or 0 and the item id.
    if (parts) *parts = read;
}

// The floors a full description for a viewer on floor z holds, from the first one sent.
int32_t floorsFor(int32_t z)
{
    // From the surface, floors 7 down to 0 are sent, eight in all. Underground it is two either
    // side, cut off at 15: z = 10 gives floors 8 to 12, five, and z = 15 gives 13 to 15, three.
    if (z <= SURFACE) return SURFACE + 1;
    return std::min(z + 2, LAST_FLOOR) - (z - 2) + 1;
}
int32_t firstFloorFor(int32_t z)
{
    // This start, the step below and the count above must agree: for z = 15, 13 + 2 steps ends on
    // floor 15.
    return z <= SURFACE ? SURFACE : z - 2;
}
int32_t floorStepFor(int32_t z)
{
    return z <= SURFACE ? -1 : 1;
}

}  // namespace

std::set<uint16_t> GameClient::countedItems(const std::string& itemsVkbPath)
{
    Items types;
    std::set<uint16_t> counted;
    if (types.loadFromBinary(itemsVkbPath) != 0) return counted;
    // The counter is wider than an id on purpose: a uint16_t would wrap after 0xFFFF and the loop
    // would not end.
    for (uint32_t id = 1; id <= 0xFFFF; ++id) {
        const ItemType& type = types.getType(uint16_t(id));
        // Keyed by client id, since that is what readItem finds in a frame.
        if (type.clientId != 0 && type.hasSubType()) counted.insert(type.clientId);
    }
    return counted;
}

GameClient::GameClient(uint16_t serverPort, std::set<uint16_t> counted, int timeoutMs)
    : port(serverPort), countedIds(std::move(counted)), timeout(timeoutMs)
{
}

GameClient::~GameClient()
{
    drop();
}

std::string GameClient::loginBody(uint32_t account, const std::string& name, const std::string& password,
                                  uint16_t version)
{
    // The client's OS byte before the version, a byte the server does not read after it.
    return wireU16(GAME_LOGIN) + std::string(1, '\x02') + wireU16(version) + std::string(1, '\0') + wireU32(account) +
           wireString(name) + wireString(password);
}

// True means the login was sent, not that the server accepted it; the answer has to be read from
// the messages that follow.
bool GameClient::login(uint32_t account, const std::string& name, const std::string& password, uint16_t version,
                       uint32_t localAddress)
{
    const SocketResult<SocketHandle> connection = connectTo(parseIPv4("127.0.0.1"), port, localAddress);
    if (!connection.ok()) return false;
    socket = connection.value;
    return send(loginBody(account, name, password, version));
}

bool GameClient::send(const std::string& body)
{
    if (socket == NO_SOCKET) return false;
    const std::string frame = wireFrame(body);
    return sendBytes(socket, reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), frame.size(), 10, 100).ok();
}

// Resetting the handle makes a second call harmless, including the destructor's. Messages already
// decoded stay available.
void GameClient::drop()
{
    if (socket != NO_SOCKET) closeSocket(socket);
    socket = NO_SOCKET;
}

std::optional<ServerMessage> GameClient::waitFor(uint8_t opcode, bool (*test)(const ServerMessage&))
{
    // A null test accepts the first message with the opcode.
    return waitFor(opcode, [test](const ServerMessage& msg) { return !test || test(msg); });
}

bool GameClient::waitForClose()
{
    // One deadline covers the whole wait, so a server that keeps sending frames cannot prolong it.
    const int64_t deadline = monotonicMillis() + timeout;
    while (readFrameBy(deadline)) {
    }
    return closed;
}

bool GameClient::readFor(int ms)
{
    const int64_t deadline = monotonicMillis() + ms;
    while (readFrameBy(deadline)) {
    }
    // Running out of time is the good ending here; a closed connection or a frame that could not
    // be decoded is not.
    return !closed && !badFrame;
}

// True means one whole frame was decoded. After false, closed or badFrame tells why, and with an
// open socket neither being set means the deadline passed.
bool GameClient::readFrameBy(int64_t deadline)
{
    if (socket == NO_SOCKET || closed || badFrame) return false;
    // Bytes gather until a whole frame is in, so a wait that runs out never splits one.
    while (pending.size() < 2 || pending.size() < 2 + size_t(readLE16(reinterpret_cast<const uint8_t*>(pending.data())))) {
        uint8_t chunk[4096];
        const long n = receiveSome(socket, chunk, sizeof(chunk), deadline);
        if (n <= 0) {
            // A reset ends the connection as well; only the deadline does not.
            closed = n == 0 || monotonicMillis() < deadline;
            return false;
        }
        // A chunk may hold part of a frame or several. What is left over stays in pending, so the
        // next call may need no receive at all.
        pending.append(reinterpret_cast<const char*>(chunk), size_t(n));
    }
    // The length does not count its own two bytes: a length of 5 takes 7 bytes off pending.
    const size_t size = readLE16(reinterpret_cast<const uint8_t*>(pending.data()));
    WireReader in(pending.substr(2, size));
    pending.erase(0, 2 + size);
    while (!in.atEnd()) {
        ServerMessage msg;
        // Both tests are needed: many cases return true without checking their reads, and failed()
        // catches those. Messages decoded earlier in the frame are kept.
        if (!decodeMessage(in, msg) || in.failed()) {
            badFrame = true;
            return false;
        }
        messages.push_back(std::move(msg));
    }
    return true;
}

bool GameClient::readItem(WireReader& in, std::vector<uint16_t>& items)
{
    const uint16_t clientId = in.u16();
    // Nothing in the frame announces this byte. If countedIds lacks the id, the byte is taken for
    // the start of the next field.
    if (countedIds.count(clientId)) in.byte();
    items.push_back(clientId);
    return !in.failed();
}

bool GameClient::readCreature(WireReader& in, uint16_t marker, const Position& at, std::vector<SeenCreature>& creatures)
{
    SeenCreature creature;
    creature.at = at;
    // The caller has already consumed the marker. A known creature comes with its id alone, so its
    // name stays empty here.
    if (marker == NEW_CREATURE) {
        in.u32();  // the id the client forgets
        creature.id = in.u32();
        creature.name = in.string();
    } else {
        creature.id = in.u32();
    }
    creature.health = in.byte();
    creature.direction = in.byte();
    readOutfit(in);
    skip(in, 2);  // light level and colour
    in.u16();     // speed
    creature.skull = in.byte();
    creature.shield = in.byte();
    creatures.push_back(creature);
    return !in.failed();
}

bool GameClient::readTile(WireReader& in, const Position& at, ServerMessage& msg, uint32_t& emptyAfter)
{
    for (;;) {
        // Peeked, not read, because the same two bytes may be an end marker, a creature marker or
        // an item's client id, which readItem must read itself.
        const uint16_t next = in.peekU16();
        if (in.failed()) return false;
        if (next >= MARKER) {
            // 0xFF02 ends this tile and says the next two squares are empty.
            emptyAfter = in.u16() & 0xFF;
            return true;
        }
        if (next == NEW_CREATURE || next == KNOWN_CREATURE) {
            if (!readCreature(in, in.u16(), at, msg.creatures)) return false;
        } else if (!readItem(in, msg.items)) {
            return false;
        }
    }
}

bool GameClient::readMapDescription(WireReader& in, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                                    ServerMessage& msg)
{
    const int64_t perFloor = int64_t(width) * height;
    const int64_t squares = perFloor * floorsFor(z);
    int64_t done = 0;
    // Squares are counted across all floors in one run, so a stretch of empty ones may begin on
    // one floor and end on the next.
    while (done < squares) {
        const uint16_t next = in.peekU16();
        if (in.failed()) return false;
        uint32_t empty = 0;
        if (next >= MARKER) {
            empty = in.u16() & 0xFF;  // its own square and that many more
        } else {
            // x outer, y inner; a floor above is drawn shifted by its distance, south-east.
            const int32_t floor = firstFloorFor(z) + floorStepFor(z) * int32_t(done / perFloor);
            // With z = 7 and an 18 by 14 view, a floor has 252 squares. Square 300 is then on the
            // second floor sent, 6, at 48 within it: column 48 / 14 = 3, row 48 % 14 = 6, both
            // moved by a shift of 1.
            const int32_t inFloor = int32_t(done % perFloor);
            // Negative for floors below the viewer: from z = 10, floor 8 shifts by 2 and floor 12
            // by -2.
            const int32_t shift = z - floor;
            const Position at(x + inFloor / height + shift, y + inFloor % height + shift, floor);
            if (!readTile(in, at, msg, empty)) return false;
        }
        done += 1 + empty;
    }
    // An empty run that reaches past the last square makes the description invalid.
    return done == squares;
}

bool GameClient::decodeMessage(WireReader& in, ServerMessage& msg)
{
    // Each case has to consume its message to the last byte, unwanted fields included, or the next
    // opcode is read from the wrong place.
    msg.opcode = in.byte();
    switch (msg.opcode) {
    case 0x0A:
        msg.id = playerId = in.u32();
        skip(in, 3);
        return true;
    case 0x14: msg.text = in.string(); return true;
    case 0x16:
        msg.text = in.string();
        msg.value = in.byte();
        return true;
    case 0x1E: return true;
    case 0x64:
        // Stored before the map is read, as the corner is worked out from it and later rows and
        // columns are too.
        msg.pos = position = readPosition(in);
        return readMapDescription(in, position.x - VIEW_WEST, position.y - VIEW_NORTH, position.z, VIEW_WIDTH,
                                  VIEW_HEIGHT, msg);
    // The row or column a step brings into view, the client standing where the step took it.
    case 0x65:
        return readMapDescription(in, position.x - VIEW_WEST, position.y - VIEW_NORTH, position.z, VIEW_WIDTH, 1, msg);
    case 0x67:
        // The southern edge: y + 14 - 6 - 1 is y + 7. The eastern column below is likewise x + 9.
        return readMapDescription(in, position.x - VIEW_WEST, position.y + VIEW_HEIGHT - VIEW_NORTH - 1, position.z,
                                  VIEW_WIDTH, 1, msg);
    case 0x66:
        return readMapDescription(in, position.x + VIEW_WIDTH - VIEW_WEST - 1, position.y - VIEW_NORTH, position.z, 1,
                                  VIEW_HEIGHT, msg);
    case 0x68:
        return readMapDescription(in, position.x - VIEW_WEST, position.y - VIEW_NORTH, position.z, 1, VIEW_HEIGHT, msg);
    case 0x69: {
        msg.pos = readPosition(in);
        // A marker straight away means the square is now empty, so the message keeps no items or
        // creatures.
        if (in.peekU16() >= MARKER) {
            in.u16();
            return true;
        }
        // The count of empty squares matters only within a map description and is dropped here.
        uint32_t empty = 0;
        return readTile(in, msg.pos, msg, empty);
    }
    case 0x6A: {
        msg.pos = readPosition(in);
        const uint16_t next = in.peekU16();
        if (next == NEW_CREATURE || next == KNOWN_CREATURE) return readCreature(in, in.u16(), msg.pos, msg.creatures);
        return readItem(in, msg.items);
    }
    case 0x6B:
        msg.pos = readPosition(in);
        msg.value = in.byte();
        // A turn is a short form with just id and direction; otherwise an item follows.
        if (in.peekU16() == CREATURE_TURN) {
            in.u16();
            msg.id = in.u32();
            msg.numbers.push_back(in.byte());  // the direction
            return true;
        }
        return readItem(in, msg.items);
    case 0x6C:
        msg.pos = readPosition(in);
        msg.value = in.byte();
        return true;
    case 0x6D:
        msg.from = readPosition(in);
        msg.value = in.byte();
        msg.pos = readPosition(in);
        // The message names no creature, so a move is matched to the client by its starting
        // square. Rows and columns sent afterwards depend on this update.
        if (msg.from == position) position = msg.pos;
        return true;
    case 0x6E: {
        msg.value = in.byte();
        in.u16();
        msg.text = in.string();
        skip(in, 2);
        const int count = in.byte();
        for (int i = 0; i < count; ++i)
            if (!readItem(in, msg.items)) return false;
        return true;
    }
    case 0x6F: msg.value = in.byte(); return true;
    case 0x70: msg.value = in.byte(); return readItem(in, msg.items);
    case 0x71: msg.value = in.byte(); skip(in, 1); return readItem(in, msg.items);
    case 0x72: msg.value = in.byte(); skip(in, 1); return true;
    case 0x78:
        msg.value = in.byte();
        return readItem(in, msg.items);
    case 0x79: msg.value = in.byte(); return true;
    case 0x7D:
    case 0x7E: {
        msg.text = in.string();
        const int count = in.byte();
        for (int i = 0; i < count; ++i)
            if (!readItem(in, msg.items)) return false;
        return true;
    }
    case 0x7F: return true;
    case 0x82: skip(in, 2); return true;
    case 0x83:
        msg.pos = readPosition(in);
        msg.value = in.byte();
        return true;
    case 0x84:
        msg.pos = readPosition(in);
        msg.value = in.byte();
        msg.text = in.string();
        return true;
    case 0x85:
        msg.from = readPosition(in);
        msg.pos = readPosition(in);
        msg.value = in.byte();
        return true;
    case 0x8C:
    case 0x90:
    case 0x91:
        msg.id = in.u32();
        msg.value = in.byte();
        return true;
    case 0x8D: msg.id = in.u32(); skip(in, 2); return true;
    case 0x8E: msg.id = in.u32(); readOutfit(in, &msg.numbers); return true;
    case 0x8F: msg.id = in.u32(); msg.value = in.u16(); return true;
    case 0x96:
        msg.id = in.u32();
        msg.value = in.u16();
        in.u16();  // the longest text, or the text's length
        msg.text = in.string();
        in.string();
        return true;
    case 0x97: skip(in, 3); in.u16(); msg.text = in.string(); return true;
    case 0xA0:
        // The widths in bytes, in the order sent; a number's index in numbers is its place in this
        // list. They add up to 19 bytes before the last one.
        for (int width : {2, 2, 2, 4, 2, 1, 2, 2, 1, 1})
            msg.numbers.push_back(width == 1 ? in.byte() : width == 2 ? in.u16() : in.u32());
        in.byte();  // always 100
        return true;
    case 0xA1:
        for (int i = 0; i < 14; ++i) msg.numbers.push_back(in.byte());
        return true;
    case 0xA2: msg.value = in.byte(); return true;
    case 0xA3: return true;
    case 0xAA: {
        msg.text = in.string();  // the speaker, then the words after the middle field
        const uint8_t speechClass = in.byte();
        msg.value = speechClass;
        // The class decides what lies between it and the words: a u16, a position or, for the
        // remaining classes, nothing. A wrong choice would misread the string after it.
        if (speechClass == 5 || speechClass == 10 || speechClass == 14)
            msg.id = in.u16();
        else if (speechClass == 1 || speechClass == 2 || speechClass == 3 || speechClass == 16 || speechClass == 17)
            msg.pos = readPosition(in);
        msg.text += ": " + in.string();
        return true;
    }
    case 0xAB: {
        const int count = in.byte();
        for (int i = 0; i < count; ++i) {
            // Filled in step, so numbers[i] belongs to names[i].
            msg.numbers.push_back(in.u16());
            msg.names.push_back(in.string());
        }
        return true;
    }
    case 0xAC: msg.id = in.u16(); msg.text = in.string(); return true;
    case 0xAD: msg.text = in.string(); return true;
    case 0xB4:
        msg.value = in.byte();
        msg.text = in.string();
        return true;
    case 0xB5: msg.value = in.byte(); return true;
    case 0xC8:
        for (int i = 0; i < 7; ++i) msg.numbers.push_back(in.byte());
        return true;
    case 0xD2:
        msg.id = in.u32();
        msg.text = in.string();
        msg.value = in.byte();
        return true;
    case 0xD3:
    case 0xD4: msg.id = in.u32(); return true;
    default: return false;  // a message this client does not know: the rest cannot be read
    }
}
