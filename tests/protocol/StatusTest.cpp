// The status record's counters and both status replies.
#include "protocol/Status.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "foundation/XmlFile.h"
#include "protocol/SocketPair.h"
#include "support/TestSupport.h"

namespace {

// Checks the counters of Status and the two replies built from them, one binary and one XML. A
// binary request goes as a framed body through a socket pair into a NetworkMessage; its two
// leading bytes are read off, then writeBinaryStatus reads the rest and leaves its reply in the
// same message. The XML text is parsed again with libxml2 and compared by element and attribute.
// Configured texts come from the shared serverConfig, so a test that loads no file of its own must
// not depend on them.
class StatusReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The motd contains <, > and & so that the XML reply has to escape them.
        const std::string config = dir.write("config.lua", "servername = \"Demo\"\nip = \"10.0.0.1\"\nport = \"7171\"\n"
                                                           "location = \"Here\"\nownername = \"Ann\"\n"
                                                           "owneremail = \"ann@example.org\"\n"
                                                           "motd = \"Hello <all> & welcome\"\n");
        ASSERT_TRUE(serverConfig.loadConfigFile(config.c_str()));
        status.setMaxPlayers(50);
        // Two logins and one logout leave 1 online and a peak of 2, so the two figures can be told
        // apart in the replies.
        status.addPlayer();
        status.addPlayer();
        status.removePlayer();
    }

    // The binary reply's body for the five request bytes.
    std::string binaryReply(const std::string& request, uint16_t width = 0, uint16_t height = 0)
    {
        NetworkMessage msg;
        EXPECT_TRUE(receiveBody(std::string("\x01\xFF", 2) + request, msg));
        // Reads off the two leading bytes, so that writeBinaryStatus starts at the first of the
        // five section bytes.
        msg.getU16();
        EXPECT_TRUE(status.writeBinaryStatus(msg, width, height));
        return std::string(msg.body());
    }

    ScratchDir dir;
    Status status;
};

std::string attribute(xmlNodePtr node, const char* name)
{
    // xmlGetProp returns a copy that the caller has to free, or null when the attribute is
    // missing. The substitute text keeps a missing attribute apart from an empty one.
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string text = value ? reinterpret_cast<const char*>(value) : "<absent>";
    xmlFree(value);
    return text;
}

std::vector<std::string> attributeNames(xmlNodePtr node)
{
    std::vector<std::string> names;
    for (xmlAttrPtr a = node->properties; a; a = a->next) names.push_back(reinterpret_cast<const char*>(a->name));
    return names;
}

}  // namespace

TEST_F(StatusReplies, CountersFollowLoginsAndThePeakNeverFalls)
{
    EXPECT_EQ(status.getPlayersOnline(), 1);
    EXPECT_EQ(status.getPlayerPeak(), 2);
    EXPECT_EQ(status.getMaxPlayers(), 50);
    EXPECT_TRUE(status.isBelowMaxPlayers());
    // One player is online, so a limit of 1 is already reached: the count has to be below the
    // limit, not equal to it.
    status.setMaxPlayers(1);
    EXPECT_FALSE(status.isBelowMaxPlayers());
    EXPECT_EQ(status.getUptime(), 0);
}

TEST_F(StatusReplies, BinaryReplyHoldsExactlyTheRequestedSectionsInTheirOrder)
{
    NetworkMessage expected;
    expected.addByte(Status::SECTION_SERVER);
    expected.addString("Demo");
    expected.addString("10.0.0.1");
    expected.addString("7171");
    expected.addByte(Status::SECTION_PLAYERS);
    expected.addU32(1);
    expected.addU32(50);
    expected.addU32(2);
    // The explicit length keeps the zero bytes, at which a string made from the bare literal would
    // end. The first byte asks for the server section and the fourth for the players.
    EXPECT_EQ(binaryReply(std::string("\x01\x00\x00\x01\x00", 5)), expected.body());

    EXPECT_EQ(binaryReply(std::string(5, '\0')), "");
    EXPECT_EQ(binaryReply(std::string("\x02\x02\x02\x02\x02", 5)), "");  // only 1 requests a section

    expected.reset();
    expected.addByte(Status::SECTION_OWNER);
    expected.addString("Ann");
    expected.addString("ann@example.org");
    expected.addByte(Status::SECTION_MAP);
    expected.addString("");
    expected.addString("");
    expected.addU16(640);
    expected.addU16(480);
    // The second byte asks for the owner and the fifth for the map, the section that carries the
    // width and height passed in.
    EXPECT_EQ(binaryReply(std::string("\x00\x01\x00\x00\x01", 5), 640, 480), expected.body());
}

TEST_F(StatusReplies, MiscellaneousSectionCarriesUptimeAsTwoWordsAndTheVersion)
{
    NetworkMessage expected;
    expected.addByte(Status::SECTION_MISC);
    expected.addString("Hello <all> & welcome");
    expected.addString("Here");
    expected.addString("");  // no url configured
    expected.addU32(0);
    expected.addU32(0);
    expected.addString(Status::SERVER_VERSION);
    EXPECT_EQ(binaryReply(std::string("\x00\x00\x01\x00\x00", 5)), expected.body());
}

TEST(StatusUptime, FiveHundredSecondsAreSentAsTwoWordsAndAsAttributeText)
{
    // The extra half second gives a slow run some room: 500500 ms count as 500 whole seconds, and
    // the result stays 500 until 501000 ms have passed.
    Status status(uint64_t(currentTimeMillis()) - 500500);
    EXPECT_EQ(status.getUptime(), 500);
    NetworkMessage msg;
    ASSERT_TRUE(receiveBody(std::string("\x01\xFF\x00\x00\x01\x00\x00", 7), msg));
    msg.getU16();
    ASSERT_TRUE(status.writeBinaryStatus(msg, 0, 0));
    // Section byte, then motd, location and url as strings, then the two words.
    const std::string body(msg.body());
    size_t at = 1;
    // Each string has a two-byte length, low byte first, so the loop can step over texts of
    // whatever length is configured. The casts stop a byte above 127 from becoming negative where
    // char is signed.
    for (int i = 0; i < 3; ++i) at += 2 + (uint8_t(body[at]) | (uint8_t(body[at + 1]) << 8));
    // The high word comes first and is 0. The low word is 500 = 0x01F4, sent as F4 01 00 00.
    EXPECT_EQ(body.substr(at, 8), std::string("\0\0\0\0\xF4\x01\0\0", 8));
    EXPECT_NE(status.buildXmlStatus(0).find(" uptime=\"500\" "), std::string::npos);
}

TEST(StatusUptime, WallClockSetBackBelowTheStartTimeCountsAsNoUptime)
{
    // The start lies a minute ahead. Plain unsigned subtraction would wrap around to an enormous
    // uptime, where 0 is expected.
    const Status status(uint64_t(currentTimeMillis()) + 60000);
    EXPECT_EQ(status.getUptime(), 0);
    EXPECT_NE(status.buildXmlStatus(0).find(" uptime=\"0\" "), std::string::npos);
}

// Of the 9000 characters 8192 are kept. The cut must not mark the message as overflowed, and the
// fields after it must still follow in their places.
TEST(StatusBinary, ConfiguredTextTooLongForAStringIsCutAndTheReplyStillGoesOut)
{
    ScratchDir dir;
    const std::string config = dir.write("config.lua", "location = \"" + std::string(9000, 'l') + "\"\nmotd = \"m\"\n");
    ASSERT_TRUE(serverConfig.loadConfigFile(config.c_str()));
    NetworkMessage msg;
    ASSERT_TRUE(receiveBody(std::string("\x01\xFF\x00\x00\x01\x00\x00", 7), msg));
    msg.getU16();
    ASSERT_TRUE(Status().writeBinaryStatus(msg, 0, 0));
    EXPECT_FALSE(msg.hasOverflowed());
    NetworkMessage expected;
    expected.addByte(Status::SECTION_MISC);
    expected.addString("m");
    expected.addString(std::string(8192, 'l'));
    expected.addString("");
    expected.addU32(0);
    expected.addU32(0);
    expected.addString(Status::SERVER_VERSION);
    EXPECT_EQ(msg.body(), expected.body());
}

// After the two leading bytes only two of the five section bytes arrive. The call has to report
// failure and leave no partly written reply in the message.
TEST_F(StatusReplies, BinaryRequestCutShortGetsNoReply)
{
    NetworkMessage msg;
    ASSERT_TRUE(receiveBody(std::string("\x01\xFF\x01\x01", 4), msg));
    msg.getU16();
    EXPECT_FALSE(status.writeBinaryStatus(msg, 0, 0));
    EXPECT_EQ(msg.getMessageLength(), 0);
}

TEST_F(StatusReplies, XmlDocumentHoldsTheServerFiguresInOrder)
{
    const std::string text = status.buildXmlStatus(12);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<qsqp version=\"1.0\"><serverinfo ", 0), 0u) << text;
    // The document is parsed from memory, and XML_PARSE_NONET keeps the parser from using the
    // network.
    const XmlDocument doc(xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET));
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    std::vector<std::string> children;
    // Whitespace between elements would show up here as extra text nodes, so the comparison also
    // proves there is none. The steps through next further down rely on that.
    for (xmlNodePtr n = root->children; n; n = n->next) children.push_back(reinterpret_cast<const char*>(n->name));
    EXPECT_EQ(children, (std::vector<std::string>{"serverinfo", "owner", "players", "monsters", "map", "motd"}));

    xmlNodePtr info = root->children;
    EXPECT_EQ(attributeNames(info), (std::vector<std::string>{"uptime", "ip", "servername", "port", "location", "url",
                                                              "server", "version"}));
    EXPECT_EQ(attribute(info, "uptime"), "0");
    EXPECT_EQ(attribute(info, "ip"), "10.0.0.1");
    EXPECT_EQ(attribute(info, "url"), "");
    EXPECT_EQ(attribute(info, "server"), "Brelmora");
    EXPECT_EQ(attribute(info, "version"), Status::SERVER_VERSION);
    xmlNodePtr owner = info->next;
    EXPECT_EQ(attribute(owner, "name"), "Ann");
    EXPECT_EQ(attribute(owner, "email"), "ann@example.org");
    xmlNodePtr players = owner->next;
    EXPECT_EQ(attributeNames(players), (std::vector<std::string>{"online", "max", "peak", "waiting"}));
    EXPECT_EQ(attribute(players, "online"), "1");
    EXPECT_EQ(attribute(players, "max"), "50");
    EXPECT_EQ(attribute(players, "peak"), "2");
    EXPECT_EQ(attribute(players, "waiting"), "0");
    EXPECT_EQ(attribute(players->next, "total"), "12");
    // Two steps, because the monsters element lies between players and map.
    xmlNodePtr map = players->next->next;
    EXPECT_EQ(attributeNames(map), (std::vector<std::string>{"name", "author", "width", "height"}));
    EXPECT_EQ(attribute(map, "width"), "");
    EXPECT_EQ(attribute(map, "height"), "");
    // The parser has undone the escaping, so the content must equal the configured text. The
    // returned copy has to be freed.
    xmlChar* motd = xmlNodeGetContent(map->next);
    EXPECT_STREQ(reinterpret_cast<const char*>(motd), "Hello <all> & welcome");
    xmlFree(motd);
}

TEST(StatusXml, SingleByteTextsBecomeWellFormedUtf8AndUtf8TextsStayAsTheyAre)
{
    // Game texts are single-byte Latin-1; the document is UTF-8 and must stay well-formed.
    struct Case {
        std::string configured;
        std::string inDocument;
    };
    // A Latin-1 byte above 0x7F becomes two bytes: 0xE9 gives 0xC0 + 3 = 0xC3 and 0x80 + 0x29 =
    // 0xA9. Tab and 0x7F are allowed in XML and stay, while 0x1B is dropped and leaves its "[1m"
    // behind. The split literals stop the letters b and c from being read as further hex digits.
    const Case cases[] = {
        {"Caf\xE9 & more", "Caf\xC3\xA9 & more"},
        {"M\xFCller", "M\xC3\xBCller"},
        {"\xFF\xFE", "\xC3\xBF\xC3\xBE"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},  // already UTF-8
        {"plain", "plain"},
        // Control characters have no place in XML, not even escaped: they are left out.
        {"a\x01" "b\x1F" "c\td", "abc\td"},
        {"\x7F\x1B[1m", "\x7F[1m"},
        {"Caf\xC3\xA9\x02", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string config = dir.write("config.lua", "servername = \"" + c.configured + "\"\nmotd = \"" +
                                                               c.configured + "\"\n");
        ASSERT_TRUE(serverConfig.loadConfigFile(config.c_str()));
        const std::string text = Status().buildXmlStatus(0);
        const XmlDocument doc(xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, XML_PARSE_NONET));
        ASSERT_NE(doc, nullptr) << text;
        xmlNodePtr root = xmlDocGetRootElement(doc.get());
        // A parser turns a raw tab in an attribute into a space, so the tab case passes only if
        // the tab was written as a character reference.
        EXPECT_EQ(attribute(root->children, "servername"), c.inDocument) << c.configured;
        xmlChar* motd = xmlNodeGetContent(xmlGetLastChild(root));
        EXPECT_STREQ(reinterpret_cast<const char*>(motd), c.inDocument.c_str()) << c.configured;
        xmlFree(motd);
    }
}

// Each thread logs in and out 1000 times and then logs in once more, so exactly 8 players remain.
// A lost update in either direction would leave another number.
TEST(StatusConcurrency, LoginsAndLogoutsOnManyThreadsKeepCountAndPeakExact)
{
    Status status;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&status] {
            for (int i = 0; i < 1000; ++i) {
                status.addPlayer();
                // Reads the peak while other threads are changing the counters, so that reading is
                // part of the contest too.
                status.getPlayerPeak();
                status.removePlayer();
            }
            status.addPlayer();
        });
    // All threads must have finished before the figures are final, and before status, which they
    // hold by reference, goes away.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(status.getPlayersOnline(), 8);
    EXPECT_GE(status.getPlayerPeak(), 8);
    // A peak that merely added up the 8 * 1001 = 8008 logins would be far above this bound.
    EXPECT_LE(status.getPlayerPeak(), 16);
}
