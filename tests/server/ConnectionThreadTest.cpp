// The first message of a connection answered in this process, on a loopback TCP connection, so
// that the ban list, the server address list and the configuration can be set up by the test.
#include "server/ConnectionThread.h"

#include <gtest/gtest.h>

#include "LoginClient.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "protocol/NetworkMessage.h"
#include "server/AddressList.h"
#include "support/TestSupport.h"

namespace {

// Each test runs client and server in one process, so the lists and the configuration it changes
// are the same globals that answerFirstMessage works from. SetUp loads a plain configuration and
// writes account 42 before every test, and TearDown empties both address lists so that no entry
// reaches the next test.
class FirstMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        configure("");
        dir.write("accounts/42.xml", "<account pass=\"pw\" type=\"0\" premDays=\"3\">"
                                     "<characters><character name=\"Kim\"/></characters></account>");
        // Port 0 lets the system pick a free port, which is read back for the client to connect
        // to.
        const SocketResult<SocketHandle> listening = openListeningSocket(0, 4);
        ASSERT_TRUE(listening.ok());
        listener = listening.value;
        port = localPort(listener);
    }
    // Each call rewrites the same config.lua and loads it, with the extra lines after the two
    // fixed ones. The port set here is the one the character list must report; the test's listener
    // is on a different, system-chosen port.
    void configure(const std::string& extra)
    {
        const std::string config =
            dir.write("config.lua", "datadir = \"" + dir.path() + "/\"\nport = \"7000\"\n" + extra);
        ASSERT_TRUE(serverConfig.loadConfigFile(config.c_str()));
    }
    void TearDown() override
    {
        closeSocket(listener);
        serverIPs.clear();
        bannedIPs.clear();
    }

    // Sends the request, lets this thread receive and answer it as the front door would, and
    // returns the reply the client received.
    std::string answer(const std::string& request) const
    {
        // One thread plays both sides in turn: the connection waits in the listen queue and the
        // request in the socket buffers until the accept and the receive below. The request
        // therefore has to be small enough to be sent with nobody reading.
        const SocketHandle client = connectTo(parseIPv4("127.0.0.1"), port).value;
        EXPECT_NE(client, NO_SOCKET);
        sendBytes(client, reinterpret_cast<const uint8_t*>(request.data()), request.size(), request.size(), 10, 10);
        const SocketHandle accepted = acceptConnection(listener, 5000).value;
        NetworkMessage msg;
        // Only a request that fails to arrive has its socket closed here; otherwise the socket is
        // left to answerFirstMessage.
        if (msg.receiveFrame(accepted, monotonicMillis() + 5000))
            answerFirstMessage(accepted, msg);
        else
            closeSocket(accepted);
        std::string reply;
        uint8_t chunk[4096];
        long n;
        // The reply may come in pieces, so it is gathered until a call returns zero or less. The
        // two seconds are counted afresh for each piece.
        while ((n = receiveSome(client, chunk, sizeof(chunk), monotonicMillis() + 2000)) > 0)
            reply.append(reinterpret_cast<const char*>(chunk), size_t(n));
        closeSocket(client);
        return reply;
    }
    // A refusal still counts as a reply, with its refused flag set. The result is empty when the
    // answer does not hold a single frame, so tests assert it before looking inside.
    std::optional<CharacterListReply> login(uint32_t account, const std::string& password) const
    {
        const std::optional<std::string> body =
            LoginClient::singleFrameBody(answer(wireFrame(LoginClient::accountLoginBody(account, password))));
        if (!body) return std::nullopt;
        return LoginClient::parseCharacterList(*body);
    }

    ScratchDir dir;
    SocketHandle listener = NO_SOCKET;
    uint16_t port = 0;
};

}  // namespace

TEST_F(FirstMessage, BannedAddressIsRefusedBeforeTheAccountIsLookedAt)
{
    serverIPs.add(parseIPv4("127.0.0.1"), 0xFFFFFFFFu);
    bannedIPs.add(parseIPv4("127.0.9.9"), parseIPv4("255.255.0.0"));
    const std::optional<CharacterListReply> reply = login(42, "pw");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->refused);
    EXPECT_EQ(reply->refusal, "Your IP is banished!");

    bannedIPs.clear();
    // Under this mask only the first byte counts, and 127 is not 10: a list with entries must
    // still let other clients in.
    bannedIPs.add(parseIPv4("10.0.0.0"), parseIPv4("255.0.0.0"));
    const std::optional<CharacterListReply> allowed = login(42, "pw");
    ASSERT_TRUE(allowed);
    EXPECT_FALSE(allowed->refused);
}

TEST_F(FirstMessage, ClientIsSentTheFirstServerAddressOfItsOwnNetwork)
{
    struct Case {
        std::vector<AddressEntry> serverAddresses;
        const char* sent;
    };
    const uint32_t full = 0xFFFFFFFFu, two = parseIPv4("255.255.0.0");
    const Case cases[] = {
        {{{parseIPv4("127.0.0.1"), full}, {parseIPv4("127.0.5.5"), two}, {parseIPv4("1.2.3.4"), 0}}, "127.0.0.1"},
        {{{parseIPv4("127.0.0.2"), full}, {parseIPv4("127.0.5.5"), two}, {parseIPv4("1.2.3.4"), 0}}, "127.0.5.5"},
        {{{parseIPv4("127.0.0.2"), full}, {parseIPv4("10.0.5.5"), two}, {parseIPv4("1.2.3.4"), 0}}, "1.2.3.4"},
        {{{parseIPv4("10.0.0.2"), full}}, "10.0.0.2"},  // nothing matches: the first entry
    };
    for (const Case& c : cases) {
        // Order decides the result, so entries of the previous row must not stay in front.
        serverIPs.clear();
        for (const AddressEntry& e : c.serverAddresses) serverIPs.add(e.address, e.mask);
        const std::optional<CharacterListReply> reply = login(42, "pw");
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->characters.size(), 1u);
        EXPECT_EQ(reply->characters[0].address, c.sent);
        EXPECT_EQ(reply->characters[0].port, 7000);
    }
}

TEST_F(FirstMessage, CharacterListNamesTheConfiguredWorldOrBrelmora)
{
    serverIPs.add(parseIPv4("127.0.0.1"), 0xFFFFFFFFu);
    const std::pair<const char*, const char*> cases[] = {{"", "Brelmora"}, {"worldname = 'Elsewhere'\n", "Elsewhere"}};
    for (const auto& [lines, world] : cases) {
        configure(lines);
        const std::optional<CharacterListReply> reply = login(42, "pw");
        ASSERT_TRUE(reply) << lines;
        ASSERT_EQ(reply->characters.size(), 1u);
        EXPECT_EQ(reply->characters[0].world, world);
    }
}

TEST_F(FirstMessage, AccountZeroIsNeverAnAccount)
{
    // The store answers number 0 for "no account"; asking for 0 must not pass for a match.
    serverIPs.add(parseIPv4("127.0.0.1"), 0xFFFFFFFFu);
    const std::optional<CharacterListReply> reply = login(0, "");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->refused);
    EXPECT_EQ(reply->refusal, "Please enter a valid account number and password.");
}

TEST_F(FirstMessage, AccountWithMoreCharactersThanTheCountByteHoldsListsTheFirst255)
{
    std::string characters;
    // Counting from 1000 gives every name four digits, so the order is the same by number and by
    // text. The 255th character has i = 254 and is named c1254.
    for (int i = 0; i < 300; ++i) characters += "<character name=\"c" + std::to_string(1000 + i) + "\"/>";
    dir.write("accounts/43.xml", "<account pass=\"pw\" type=\"0\" premDays=\"1\"><characters>" + characters +
                                     "</characters></account>");
    serverIPs.add(parseIPv4("127.0.0.1"), 0xFFFFFFFFu);
    const std::optional<CharacterListReply> reply = login(43, "pw");
    ASSERT_TRUE(reply);  // the count matches the entries, so the reply parses to its end
    // A count of 300 does not fit in a byte and would wrap to 44.
    ASSERT_EQ(reply->characters.size(), 255u);
    EXPECT_EQ(reply->characters.back().name, "c1254");
    EXPECT_EQ(reply->premiumDays, 1);
}

TEST_F(FirstMessage, ConfiguredTextsTooLongForAStringAreCutAndTheListStillGoesOut)
{
    // The motd line is "<motdnum>\n<motd>": 8200 bytes of it are cut to the 8192 a string holds.
    serverIPs.add(parseIPv4("127.0.0.1"), 0xFFFFFFFFu);
    configure("motdnum = \"7\"\nmotd = \"" + std::string(8198, 'm') + "\"\nworldname = \"" + std::string(9000, 'w') + "\"\n");
    const std::optional<CharacterListReply> reply = login(42, "pw");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->refused);
    // The number and line break take two of the 8192 bytes, which leaves 8190 for the text.
    EXPECT_EQ(reply->motd, "7\n" + std::string(8190, 'm'));
    ASSERT_EQ(reply->characters.size(), 1u);
    // The limit holds for each string separately: 9000 bytes become 8192 here although the motd is
    // already full length, and the reply must still arrive as one frame.
    EXPECT_EQ(reply->characters[0].world, std::string(8192, 'w'));
    EXPECT_EQ(reply->premiumDays, 3);
}
