// A client of the server's front door for tests and the load benchmark: one connection per
// request, as the game client and status tools use it (account login, XML and binary status
// query, or raw bytes), reading the answer until the server closes the connection. It encodes
// and decodes the wire format on its own, so it does not share the server's message code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ListedCharacter {
    std::string name;
    std::string world;
    std::string address;  // dotted decimal
    uint16_t port = 0;
};

struct CharacterListReply {
    bool refused = false;
    std::string refusal;  // the reason when refused
    std::string motd;     // "<motdnum>\n<motd>"
    std::vector<ListedCharacter> characters;
    uint16_t premiumDays = 0;
};

struct RawReply {
    bool connected = false;
    bool closedByServer = false;  // the server ended the connection before the time ran out
    std::string bytes;            // everything received
};

// Little-endian pieces of a message body.
std::string wireU16(uint16_t value);
std::string wireU32(uint32_t value);
std::string wireString(const std::string& text);
std::string wireFrame(const std::string& body);

// Reads a body the way the client does; a read past the end sets `failed`.
class WireReader {
public:
    explicit WireReader(std::string bytes) : data(std::move(bytes)) {}
    uint8_t byte();
    uint16_t u16();
    uint32_t u32();
    std::string string();
    // The next u16 without moving on; a read past the end sets `failed`.
    uint16_t peekU16();
    bool failed() const { return bad; }
    bool atEnd() const { return at == data.size(); }

private:
    bool take(size_t n);
    const uint8_t* bytesAt() const;
    std::string data;
    size_t at = 0;
    bool bad = false;
};

class LoginClient {
public:
    // Connects to the server on loopback from the local address (0: the system's choice; another
    // loopback address such as 127.0.0.2 makes the client a different address to the server).
    explicit LoginClient(uint16_t serverPort, int timeout = 10000, uint32_t fromAddress = 0)
        : port(serverPort), timeoutMs(timeout), localAddress(fromAddress)
    {
    }

    // Sends the bytes as they are and reads until the server closes or the time runs out.
    RawReply exchange(const std::string& bytes) const;

    // Nothing when the connection failed or the answer was not one well-formed reply followed by
    // the end of the connection.
    std::optional<CharacterListReply> accountLogin(uint32_t account, const std::string& password) const;
    // The XML status document; empty when there was none.
    std::string xmlStatus() const;
    // The body of the binary status reply, empty when the server sent nothing; nothing when the
    // connection failed or the reply was not one whole frame.
    std::optional<std::string> binaryStatus(const std::array<uint8_t, 5>& request) const;

    static std::string accountLoginBody(uint32_t account, const std::string& password);
    // The body of a reply that is exactly one frame.
    static std::optional<std::string> singleFrameBody(const std::string& bytes);
    static std::optional<CharacterListReply> parseCharacterList(const std::string& body);

private:
    uint16_t port;
    int timeoutMs;
    uint32_t localAddress;
};
