// Front-door requests over loopback.
#include "LoginClient.h"

#include "foundation/LittleEndian.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"

namespace {

// wireU16 writes the low byte first, so 0x0201 goes out as 01 02 and BINARY_STATUS as 01 FF.
constexpr uint16_t ACCOUNT_LOGIN = 0x0201;
constexpr uint16_t XML_STATUS = 0xFFFF;
constexpr uint16_t BINARY_STATUS = 0xFF01;

}  // namespace

std::string wireU16(uint16_t value)
{
    uint8_t bytes[2];
    writeLE16(bytes, value);
    return std::string(reinterpret_cast<const char*>(bytes), 2);
}

std::string wireU32(uint32_t value)
{
    uint8_t bytes[4];
    writeLE32(bytes, value);
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

// The length counts bytes and no terminator follows: "ab" becomes 02 00 61 62. It has 16 bits, so
// a text may hold at most 65535 bytes.
std::string wireString(const std::string& text)
{
    return wireU16(uint16_t(text.size())) + text;
}

// The size leaves out its own two bytes, which is why singleFrameBody adds 2 when it compares.
std::string wireFrame(const std::string& body)
{
    return wireU16(uint16_t(body.size())) + body;
}

// Checks without moving `at`, which therefore never passes the end, and the subtraction cannot
// wrap. The failure sticks: later reads give 0 or an empty text, so a caller may decode everything
// and ask failed() once.
bool WireReader::take(size_t n)
{
    if (bad || data.size() - at < n) {
        bad = true;
        return false;
    }
    return true;
}

const uint8_t* WireReader::bytesAt() const
{
    return reinterpret_cast<const uint8_t*>(data.data()) + at;
}

uint8_t WireReader::byte()
{
    if (!take(1)) return 0;
    return uint8_t(data[at++]);
}

uint16_t WireReader::u16()
{
    if (!take(2)) return 0;
    const uint16_t value = readLE16(bytesAt());
    at += 2;
    return value;
}

uint16_t WireReader::peekU16()
{
    if (!take(2)) return 0;
    return readLE16(bytesAt());
}

uint32_t WireReader::u32()
{
    if (!take(4)) return 0;
    const uint32_t value = readLE32(bytesAt());
    at += 4;
    return value;
}

std::string WireReader::string()
{
    // When the length itself cannot be read, u16 gives 0 but take(0) still fails, because `bad` is
    // already set.
    const size_t size = u16();
    if (!take(size)) return "";
    std::string text = data.substr(at, size);
    at += size;
    return text;
}

RawReply LoginClient::exchange(const std::string& bytes) const
{
    RawReply reply;
    const SocketResult<SocketHandle> connection = connectTo(parseIPv4("127.0.0.1"), port, localAddress);
    if (!connection.ok()) return reply;
    const SocketHandle s = connection.value;
    reply.connected = true;
    sendBytes(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bytes.size(), 10, 100);
    // One deadline covers the whole answer; a new chunk does not extend it.
    const int64_t deadline = monotonicMillis() + timeoutMs;
    uint8_t chunk[4096];
    for (;;) {
        const long n = receiveSome(s, chunk, sizeof(chunk), deadline);
        if (n <= 0) {
            // A reset after the reply ends the connection as well; only the deadline does not.
            reply.closedByServer = n == 0 || monotonicMillis() < deadline;
            break;
        }
        reply.bytes.append(reinterpret_cast<const char*>(chunk), size_t(n));
    }
    closeSocket(s);
    return reply;
}

// The fixed part is 2 + 1 + 2 + 12 + 4 = 21 bytes; the password "abc" adds 5 more, for a body of
// 26.
std::string LoginClient::accountLoginBody(uint32_t account, const std::string& password)
{
    // Protocol byte and client OS, version, three file signatures, then the account.
    return wireU16(ACCOUNT_LOGIN) + std::string(1, '\0') + wireU16(760) + std::string(12, '\0') + wireU32(account) +
           wireString(password);
}

// Bytes after the frame make it fail as missing ones do. The two bytes 00 00 are a whole frame
// with an empty body, which differs from nothing.
std::optional<std::string> LoginClient::singleFrameBody(const std::string& bytes)
{
    if (bytes.size() < 2) return std::nullopt;
    const size_t size = readLE16(reinterpret_cast<const uint8_t*>(bytes.data()));
    if (bytes.size() != size + 2) return std::nullopt;
    return bytes.substr(2);
}

std::optional<CharacterListReply> LoginClient::parseCharacterList(const std::string& body)
{
    WireReader in(body);
    CharacterListReply reply;
    const uint8_t kind = in.byte();
    if (kind == 0x0A) {
        reply.refused = true;
        reply.refusal = in.string();
    } else if (kind == 0x14) {
        reply.motd = in.string();
        if (in.byte() != 0x64) return std::nullopt;
        const int count = in.byte();
        for (int i = 0; i < count; ++i) {
            ListedCharacter c;
            c.name = in.string();
            c.world = in.string();
            for (int octet = 0; octet < 4; ++octet) {
                if (octet > 0) c.address += '.';
                c.address += std::to_string(in.byte());
            }
            c.port = in.u16();
            reply.characters.push_back(c);
        }
        reply.premiumDays = in.u16();
    } else {
        return std::nullopt;
    }
    // The loop above does not look for failure, since reads past the end give zeros and the count
    // is at most 255. Here a short body and one with bytes left over are both turned down.
    if (in.failed() || !in.atEnd()) return std::nullopt;
    return reply;
}

std::optional<CharacterListReply> LoginClient::accountLogin(uint32_t account, const std::string& password) const
{
    const RawReply raw = exchange(wireFrame(accountLoginBody(account, password)));
    // Without the server's close, more bytes could still have been on their way, so a timed-out
    // reply does not count even if it would parse.
    if (!raw.connected || !raw.closedByServer) return std::nullopt;
    const std::optional<std::string> body = singleFrameBody(raw.bytes);
    if (!body) return std::nullopt;
    return parseCharacterList(*body);
}

std::string LoginClient::xmlStatus() const
{
    // The word "info" goes without a length of its own, and the answer is returned as received,
    // with no frame taken off.
    return exchange(wireFrame(wireU16(XML_STATUS) + "info")).bytes;
}

std::optional<std::string> LoginClient::binaryStatus(const std::array<uint8_t, 5>& request) const
{
    std::string body = wireU16(BINARY_STATUS);
    for (uint8_t b : request) body += char(b);
    const RawReply raw = exchange(wireFrame(body));
    if (!raw.connected || !raw.closedByServer) return std::nullopt;
    // Tested before singleFrameBody, which gives nothing for fewer than two bytes and would make a
    // silent close look like a failed connection.
    if (raw.bytes.empty()) return std::string();
    return singleFrameBody(raw.bytes);
}
