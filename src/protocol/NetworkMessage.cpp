// Framing, reading and writing of network messages. All integers are little-endian on the wire.
#include "protocol/NetworkMessage.h"

#include <cstring>

#include "foundation/LittleEndian.h"
#include "world/Item.h"
#include "world/Items.h"

// Both built and received messages start at position 2 because the first two buffer bytes belong
// to the length prefix. The mark of an earlier failed read or write must go too, or a reused
// message would refuse everything.
void NetworkMessage::reset()
{
    length = 0;
    position = 2;
    received = false;
    overrun = false;
    overflowed = false;
}

std::string_view NetworkMessage::body() const
{
    // A received length counts the prefix and a built one does not: five body bytes give length 7
    // when received and 5 when built.
    const int32_t size = received ? length - 2 : length;
    return {reinterpret_cast<const char*>(buffer + 2), size_t(size > 0 ? size : 0)};
}

bool NetworkMessage::receiveFrame(SocketHandle socket, int64_t deadline)
{
    reset();
    // The same deadline covers both reads, so a slow prefix leaves less time for the body.
    if (!receiveExactly(socket, buffer, 2, deadline)) return false;
    const int32_t size = readLE16(buffer);
    if (!isAcceptedBodySize(size) || !receiveExactly(socket, buffer + 2, size_t(size), deadline)) {
        reset();
        return false;
    }
    markReceived(size);
    return true;
}

bool NetworkMessage::setReceivedBody(std::string_view body)
{
    reset();
    if (!isAcceptedBodySize(int64_t(body.size()))) return false;
    std::memcpy(buffer + 2, body.data(), body.size());
    markReceived(int32_t(body.size()));
    return true;
}

// Leaves the position alone, so the caller must reset first for reading to start at the body. With
// the prefix counted, length is also the index one past the last readable byte, as readEnd needs
// it.
void NetworkMessage::markReceived(int32_t bodySize)
{
    writeLE16(buffer, uint16_t(bodySize));
    length = bodySize + 2;
    received = true;
}

bool NetworkMessage::sendFrame(SocketHandle socket)
{
    if (overflowed) return false;
    if (length == 0) return true;
    writeLE16(buffer, uint16_t(length));
    // The two prefix bytes come on top of the built length: a 10-byte body sends 12.
    const SocketResult<SendProgress> sent =
        sendBytes(socket, buffer, size_t(length) + 2, SEND_CHUNK, SEND_STALL_WAIT_MS, SEND_MAX_STALLS);
    if (sent.ok()) return true;
    // When no byte went out, the stream still stands at a frame boundary, so the socket stays open
    // here.
    if (sent.value.sent > 0) shutdownSocket(socket);
    return false;
}

bool NetworkMessage::canRead(int32_t n)
{
    // With a 3-byte body, length is 5 and position 2, so getU32 fails as 6 > 5. The position stays
    // put, yet the mark makes a following getByte return 0 as well.
    if (!overrun && n >= 0 && position + n <= readEnd()) return true;
    overrun = true;
    return false;
}

uint8_t NetworkMessage::getByte()
{
    if (!canRead(1)) return 0;
    return buffer[position++];
}

uint16_t NetworkMessage::getU16()
{
    if (!canRead(2)) return 0;
    const uint16_t value = readLE16(buffer + position);
    position += 2;
    return value;
}

uint32_t NetworkMessage::getU32()
{
    if (!canRead(4)) return 0;
    const uint32_t value = readLE32(buffer + position);
    position += 4;
    return value;
}

Position NetworkMessage::getPosition()
{
    // Separate statements fix the wire order, since C++ leaves the evaluation order of call
    // arguments open.
    const int32_t x = getU16();
    const int32_t y = getU16();
    const int32_t z = getByte();
    return Position(x, y, z);
}

std::string NetworkMessage::getString()
{
    const int32_t size = getU16();
    // A text that would end at the read limit or beyond cannot be read: the rest of the message
    // is out of step, so it is marked rather than read on from inside the text.
    if (!overrun && size >= STRING_READ_LIMIT - position) overrun = true;
    // After an overrun the size reads as 0, and the mark still makes this fail. With the text
    // starting at index 4, the longest one accepted is 16379 bytes.
    if (!canRead(size)) return "";
    std::string text(reinterpret_cast<const char*>(buffer + position), size_t(size));
    position += size;
    return text;
}

std::string NetworkMessage::getRemainder()
{
    const int32_t end = readEnd();
    const int32_t start = position;
    // Having nothing left is a valid empty remainder and sets no mark.
    if (overrun || start >= end) return "";
    position = end;
    if (end >= STRING_READ_LIMIT) {
        overrun = true;
        return "";
    }
    return std::string(reinterpret_cast<const char*>(buffer + start), size_t(end - start));
}

void NetworkMessage::skipBytes(int32_t n)
{
    if (canRead(n))
        position += n;
    else
        position = readEnd() > position ? readEnd() : position;
}

bool NetworkMessage::reserve(int32_t n)
{
    // The mark is tested first, so a small write after a refused large one cannot slip in and
    // leave a gap between fields.
    if (!overflowed && canAdd(n)) return true;
    overflowed = true;
    return false;
}

void NetworkMessage::addByte(uint8_t value)
{
    if (!reserve(1)) return;
    buffer[position++] = value;
    length += 1;
}

void NetworkMessage::addU16(uint16_t value)
{
    if (!reserve(2)) return;
    writeLE16(buffer + position, value);
    position += 2;
    length += 2;
}

void NetworkMessage::addU32(uint32_t value)
{
    if (!reserve(4)) return;
    writeLE32(buffer + position, value);
    position += 4;
    length += 4;
}

void NetworkMessage::addRawString(const char* text, size_t size)
{
    // Checked before the size is narrowed to 32 and 16 bits; exactly 8192 bytes still pass.
    if (size > size_t(MAX_ADDED_STRING)) {
        overflowed = true;
        return;
    }
    // Prefix and text are reserved together, so no length goes in without its text.
    if (!reserve(int32_t(size) + 2)) return;
    addU16(uint16_t(size));
    std::memcpy(buffer + position, text, size);
    position += int32_t(size);
    length += int32_t(size);
}

void NetworkMessage::addString(const std::string& text)
{
    addRawString(text.c_str(), std::strlen(text.c_str()));
}

void NetworkMessage::addString(const char* text)
{
    // A null pointer is written as an empty text, two zero bytes.
    addRawString(text ? text : "", text ? std::strlen(text) : 0);
}

void NetworkMessage::addStringCut(const std::string& text)
{
    const size_t size = std::strlen(text.c_str());
    addRawString(text.c_str(), size < size_t(MAX_ADDED_STRING) ? size : size_t(MAX_ADDED_STRING));
}

uint16_t NetworkMessage::getServerItemId()
{
    return itemTypeRegistry.serverIdFromClientId(getU16());
}

void NetworkMessage::addItem(uint16_t serverId, uint8_t count)
{
    const ItemType& type = itemTypeRegistry.getType(serverId);
    addU16(type.clientId);
    if (type.hasSubType()) addByte(count);
}

void NetworkMessage::addItem(const Item* item)
{
    addItem(item->getId(), item->getCountOrSubtype());
}

void NetworkMessage::addClientItemId(const Item* item)
{
    addU16(itemTypeRegistry.getType(item->getId()).clientId);
}

void NetworkMessage::addPosition(const Position& pos)
{
    // Only the low 16 bits of x and y and the low 8 of z are sent, five bytes in the order
    // getPosition reads them.
    addU16(uint16_t(pos.x));
    addU16(uint16_t(pos.y));
    addByte(uint8_t(pos.z));
}

bool NetworkMessage::appendBody(const NetworkMessage& other)
{
    // Refused alone: a half-built part, or one there is no room for, leaves this message as it is.
    const std::string_view part = other.body();
    // Uses canAdd instead of reserve, because reserve would mark this message overflowed.
    if (other.overflowed || overflowed || !canAdd(int32_t(part.size()))) return false;
    std::memcpy(buffer + position, part.data(), part.size());
    position += int32_t(part.size());
    length += int32_t(part.size());
    return true;
}
