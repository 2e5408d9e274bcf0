// One framed message of the client protocol (a u16 little-endian length, then the body) with a
// read/write position and little-endian readers and writers. Reads never leave the received body:
// a read past its end yields 0 or the empty text and marks the message overrun, and an overrun
// message reads nothing more. A write that does not fit marks it overflowed for good, and an
// overflowed message is never sent; appending a finished message refuses that one alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Position.h"
#include "foundation/Socket.h"

class Item;

class NetworkMessage {
public:
    static constexpr int32_t BUFFER_SIZE = 16768;
    static constexpr int32_t MAX_BODY_SIZE = BUFFER_SIZE - 2;  // largest body a client may send
    static constexpr int32_t ADD_LIMIT = 16751;                 // writes keep position + size within it
    static constexpr int32_t MAX_ADDED_STRING = 8192;
    static constexpr int32_t STRING_READ_LIMIT = 16384;         // texts read must end below this index
    static constexpr size_t SEND_CHUNK = 1000;
    static constexpr int SEND_STALL_WAIT_MS = 10;
    static constexpr int SEND_MAX_STALLS = 10;                  // about 100 ms for a busy socket

    NetworkMessage() = default;
    virtual ~NetworkMessage() = default;

    // Empty, ready to be built; clears both marks. The buffer's bytes are left as they are.
    void reset();
    // Built: body bytes written so far. Received: body size + 2 (the prefix counted).
    int32_t getMessageLength() const { return length; }
    bool canAdd(int32_t n) const { return n >= 0 && position + n <= ADD_LIMIT; }
    bool isOverrun() const { return overrun; }
    bool hasOverflowed() const { return overflowed; }
    // The body as received or built so far.
    std::string_view body() const;

    // Reads one frame. A body of 0 or more than MAX_BODY_SIZE bytes, a closed or failed socket and
    // a frame not complete by the deadline all fail the read and leave a reset message.
    bool receiveFrame(SocketHandle socket, int64_t deadline = NO_DEADLINE);
    // The message as receiveFrame leaves it once this body has arrived; an empty body or one of
    // more than MAX_BODY_SIZE bytes fails and leaves a reset message.
    bool setReceivedBody(std::string_view body);
    static bool isAcceptedBodySize(int64_t size) { return size > 0 && size <= MAX_BODY_SIZE; }
    // Sends prefix and body; an empty message sends nothing and succeeds. An overflowed message is
    // not sent (false). A frame that went out only in part shuts the socket down: the stream
    // would be out of step.
    bool sendFrame(SocketHandle socket);

    uint8_t getByte();
    uint16_t getU16();
    uint32_t getU32();
    Position getPosition();
    std::string getString();
    // A client item id, answered as the server id it maps to (0 for an unknown client id).
    uint16_t getServerItemId();
    // The rest of the received body; the position moves to its end.
    std::string getRemainder();
    void skipBytes(int32_t n);

    void addByte(uint8_t value);
    void addU16(uint16_t value);
    void addU32(uint32_t value);
    // A text ends at its first NUL byte; at most MAX_ADDED_STRING bytes.
    void addString(const std::string& text);
    void addString(const char* text);
    // A text from a file or the configuration: one too long for a string is cut to
    // MAX_ADDED_STRING bytes, so the message still goes out whole.
    void addStringCut(const std::string& text);
    void addPosition(const Position& pos);
    // The type's client id, then the count byte when the type carries one.
    void addItem(uint16_t serverId, uint8_t count);
    void addItem(const Item* item);
    // The client id alone, never a count byte.
    void addClientItemId(const Item* item);
    // Appends the other built message's body. An overflowed part, or one that does not fit, is
    // refused (false) and leaves this message as it was, still taking later parts.
    bool appendBody(const NetworkMessage& other);

private:
    // One past the last byte a read may take.
    int32_t readEnd() const { return received ? length : position; }
    // Bytes left to read, marking the message overrun when fewer than n are left.
    bool canRead(int32_t n);
    // Room for n more bytes, marking the message overflowed when there is none.
    bool reserve(int32_t n);
    void markReceived(int32_t bodySize);
    void addRawString(const char* text, size_t size);

    int32_t length = 0;
    int32_t position = 2;
    bool received = false;    // filled by receiveFrame rather than built
    bool overrun = false;     // a read went past the end of the body
    bool overflowed = false;  // a write did not fit
    uint8_t buffer[BUFFER_SIZE];
};
