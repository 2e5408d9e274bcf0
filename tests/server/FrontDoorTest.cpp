// The server process on a free loopback port, spoken to over TCP as the game client and status
// tools speak to it: account login, status queries, what closes without a reply, and clients
// that hold many connections.
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LoginClient.h"
#include "ServerProcess.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"
#include "server/PasswordDigest.h"
#include "support/TestSupport.h"

namespace {

// A world of accounts in a scratch folder and the server running on it; the server is killed
// when the test ends, whatever its outcome.
class FrontDoor : public ::testing::Test {
protected:
    // A descriptor limit above 0 runs the server under that limit of open files, an address space
    // limit above 0 under that many kB of address space.
    void startServer(const std::string& extraConfig = "", int descriptorLimit = 0, long addressSpaceKb = 0)
    {
        port = findFreePort();
        ASSERT_NE(port, 0);
        copyDemoWorld(dir.path());
        dir.write("config.lua", frontDoorConfig(port) + "servername = \"Test\"\nmotdnum = \"3\"\nmotd = \"Be nice.\"\n" +
                                    "worldname = \"Testland\"\n" + extraConfig);
        dir.write("queue.xml", "<queue/>");
        account(1234, "secret", 25, {"Zed", "Anna", "anna b"});
        account(77, "lonely", 0, {});
        std::string limits;
        if (descriptorLimit > 0) limits += "ulimit -n " + std::to_string(descriptorLimit) + " && ";
        if (addressSpaceKb > 0) limits += "ulimit -v " + std::to_string(addressSpaceKb) + " && ";
        if (limits.empty())
            server = std::make_unique<ServerProcess>(SERVER_BINARY, dir.path());
        else
            server = std::make_unique<ServerProcess>(
                "/bin/sh", dir.path(), std::vector<std::string>{"-c", limits + "exec '" + SERVER_BINARY + "'"});
        ASSERT_TRUE(server->waitUntilRunning()) << server->output();
    }
    void account(uint32_t number, const std::string& pass, int premDays, const std::vector<std::string>& names) const
    {
        std::string xml = "<account pass=\"" + pass + "\" type=\"1\" premDays=\"" + std::to_string(premDays) +
                          "\"><characters>";
        for (const std::string& name : names) xml += "<character name=\"" + name + "\"/>";
        dir.write("accounts/" + std::to_string(number) + ".xml", xml + "</characters></account>");
    }
    LoginClient client() const { return LoginClient(port); }

    ScratchDir dir;
    uint16_t port = 0;
    std::unique_ptr<ServerProcess> server;  // declared last: killed before the folder goes
};

class FrontDoorConcurrency : public FrontDoor {};

const char* const INVALID_ACCOUNT = "Please enter a valid account number and password.";

}  // namespace

TEST_F(FrontDoor, AccountLoginAnswersTheCharacterList)
{
    startServer();
    const std::optional<CharacterListReply> reply = client().accountLogin(1234, "secret");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->refused);
    EXPECT_EQ(reply->motd, "3\nBe nice.");
    ASSERT_EQ(reply->characters.size(), 3u);
    const char* sorted[] = {"Anna", "Zed", "anna b"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reply->characters[i].name, sorted[i]);
        EXPECT_EQ(reply->characters[i].world, "Testland");
        EXPECT_EQ(reply->characters[i].address, "127.0.0.1");
        EXPECT_EQ(reply->characters[i].port, port);
    }
    EXPECT_EQ(reply->premiumDays, 25);

    const std::optional<CharacterListReply> empty = client().accountLogin(77, "lonely");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->refused);
    EXPECT_TRUE(empty->characters.empty());
    EXPECT_EQ(empty->premiumDays, 0);
}

TEST_F(FrontDoor, AccountLoginRefusesUnknownAccountsAndWrongPasswords)
{
    startServer();
    struct Case {
        uint32_t account;
        const char* password;
    };
    const Case cases[] = {{1234, "Secret"}, {1234, ""}, {1234, "secret "}, {999, "secret"}, {0, ""}};
    for (const Case& c : cases) {
        const std::optional<CharacterListReply> reply = client().accountLogin(c.account, c.password);
        ASSERT_TRUE(reply) << c.account << " " << c.password;
        EXPECT_TRUE(reply->refused);
        EXPECT_EQ(reply->refusal, INVALID_ACCOUNT);
        EXPECT_TRUE(reply->characters.empty());
    }
}

TEST_F(FrontDoor, DigestPasswordsAreComparedInEitherCaseOfHex)
{
    startServer("md5passwords = \"yes\"\n");
    EXPECT_NE(server->output().find(":: Use MD5 passwords\n"), std::string::npos);
    std::string upper = md5Hex("hidden");
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    account(500, upper, 1, {"Hex"});
    account(501, "hidden", 1, {"Plain"});

    const std::optional<CharacterListReply> digest = client().accountLogin(500, "hidden");
    ASSERT_TRUE(digest);
    EXPECT_FALSE(digest->refused);
    const std::optional<CharacterListReply> plain = client().accountLogin(501, "hidden");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->refused);
}

TEST_F(FrontDoor, XmlStatusQueryAnswersTheDocumentAndCloses)
{
    startServer();
    const std::string document = client().xmlStatus();
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\"?>\n<qsqp version=\"1.0\"><serverinfo uptime=\"", 0), 0u) << document;
    EXPECT_NE(document.find(" servername=\"Test\" port=\"" + std::to_string(port) + "\""), std::string::npos);
    EXPECT_NE(document.find("<players online=\"0\" max=\"50\" peak=\"0\" waiting=\"0\"/>"), std::string::npos);
    EXPECT_NE(document.find("<motd>Be nice.</motd></qsqp>"), std::string::npos);
}

TEST_F(FrontDoor, BinaryStatusQueryAnswersExactlyTheRequestedSections)
{
    startServer();
    const std::optional<std::string> reply = client().binaryStatus({1, 0, 0, 1, 0});
    ASSERT_TRUE(reply);
    const std::string expected = "\x10" + wireString("Test") + wireString("127.0.0.1") +
                                 wireString(std::to_string(port)) + "\x20" + wireU32(0) + wireU32(50) + wireU32(0);
    EXPECT_EQ(*reply, expected);

    const std::optional<std::string> owner = client().binaryStatus({0, 1, 0, 0, 0});
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, "\x11" + wireString("Demo") + wireString(""));  // the demo config's owner

    // The map section carries the loaded map's size: the demo town is 256 by 256.
    const std::optional<std::string> map = client().binaryStatus({0, 0, 0, 0, 1});
    ASSERT_TRUE(map);
    EXPECT_EQ(*map, "\x30" + wireString("") + wireString("") + std::string("\x00\x01\x00\x01", 4));
}

TEST_F(FrontDoor, AnyOtherFirstMessageClosesWithoutReply)
{
    startServer();
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"unknown request", wireFrame(wireU16(0x1234) + "abc")},
        {"game login cut short", wireFrame(wireU16(0x020A) + std::string(9, '\0'))},
        {"status query other than info", wireFrame(wireU16(0xFFFF) + "INFO")},
        {"info with more after it", wireFrame(wireU16(0xFFFF) + "info ")},
        {"binary status with nothing requested", wireFrame(wireU16(0xFF01) + std::string(5, '\0'))},
        {"binary status cut short", wireFrame(wireU16(0xFF01) + std::string(3, '\1'))},
        {"account login cut short", wireFrame(LoginClient::accountLoginBody(1234, "secret").substr(0, 22))},
        {"empty frame", wireU16(0)},
        {"frame longer than allowed", wireU16(16767) + std::string(100, 'x')},
    };
    for (const Case& c : cases) {
        const RawReply reply = client().exchange(c.bytes);
        EXPECT_TRUE(reply.connected) << c.what;
        EXPECT_TRUE(reply.closedByServer) << c.what;
        EXPECT_EQ(reply.bytes, "") << c.what;
    }
    EXPECT_TRUE(server->isRunning());
}

TEST_F(FrontDoor, SilentOrStalledClientIsCutOffAfterTheTimeLimit)
{
    startServer();  // a one-second limit
    for (const std::string& sent : {std::string(), std::string("\x05", 1), wireU16(5) + "ab"}) {
        const int64_t start = monotonicMillis();
        const RawReply reply = LoginClient(port, 20000).exchange(sent);
        const int64_t waited = monotonicMillis() - start;
        EXPECT_TRUE(reply.closedByServer) << sent.size();
        EXPECT_EQ(reply.bytes, "");
        EXPECT_GE(waited, 900) << "closed before the limit";
    }
    // Meanwhile the server goes on answering.
    EXPECT_TRUE(client().accountLogin(1234, "secret"));
}

TEST_F(FrontDoor, ClientHoldingMoreConnectionsThanTheServerHasDescriptorsDoesNotEndIt)
{
    // The connections outnumber the server's descriptors; that says nothing about the port, so it
    // must neither end the server nor make it give the port up, and each connection is taken and
    // closed in its turn (dropped for a newer one, or at the time limit).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitized server needs descriptors of its own (it probes memory through a pipe)";
#endif
    startServer("", 40);
    std::vector<SocketHandle> held;
    for (int i = 0; i < 200; ++i) {
        const SocketResult<SocketHandle> s = connectTo(parseIPv4("127.0.0.1"), port);
        ASSERT_TRUE(s.ok()) << s.error.reason();
        held.push_back(s.value);
    }
    int closedByServer = 0;
    const int64_t end = monotonicMillis() + 60000;  // generous: each is closed within about a second
    for (SocketHandle s : held) {
        uint8_t byte;
        closedByServer += receiveSome(s, &byte, 1, end) == 0 || monotonicMillis() < end;
        closeSocket(s);
    }
    EXPECT_EQ(closedByServer, 200);
    ASSERT_TRUE(server->isRunning()) << server->output();
    EXPECT_EQ(server->output().find("Running...\n[done]"), std::string::npos) << "the port was given up";
    const std::optional<CharacterListReply> reply = client().accountLogin(1234, "secret");
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->refused);
}

TEST_F(FrontDoor, OneAddressHoldingThousandsOfIdleConnectionsLocksNobodyOut)
{
    // Idle connections cost the server neither a thread each nor memory beyond a bound, and the
    // oldest of the address holding the most make way: another address is still answered. The
    // address space is capped where the sanitizers allow it, as a host short of memory would.
    const long descriptors = raiseOpenFileLimit(4000);
    const int idle = int(std::min<long>(3000, descriptors - 200));
    if (idle < 1500) GTEST_SKIP() << "only " << descriptors << " descriptors to hold connections with";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    startServer("logintimeout = 60000\n");
#else
    startServer("logintimeout = 60000\n", 0, 1500000);
#endif
    const long residentBefore = server->statusField("VmRSS");
    std::vector<SocketHandle> held;
    for (int i = 0; i < idle; ++i) {
        const SocketResult<SocketHandle> s = connectTo(parseIPv4("127.0.0.1"), port);
        ASSERT_TRUE(s.ok()) << i << ": " << s.error.reason();
        held.push_back(s.value);
    }
    // Generous bounds: the answer is wanted, not a time.
    const std::optional<CharacterListReply> reply = LoginClient(port, 30000, parseIPv4("127.0.0.2")).accountLogin(1234, "secret");
    const std::string status = LoginClient(port, 30000, parseIPv4("127.0.0.3")).xmlStatus();
    const long threads = server->statusField("Threads");
    const long residentAfter = server->statusField("VmRSS");
    for (SocketHandle s : held) closeSocket(s);
    ASSERT_TRUE(reply) << server->output();
    EXPECT_FALSE(reply->refused);
    EXPECT_NE(status.find("</qsqp>"), std::string::npos) << status;
    EXPECT_GT(threads, 0);
    EXPECT_LE(threads, 32) << "a thread per idle connection";
    EXPECT_LE(residentAfter - residentBefore, 32 * 1024) << "kB for " << idle << " idle connections";
    EXPECT_TRUE(server->isRunning());
}

TEST_F(FrontDoorConcurrency, ManyClientsAtOnceAreAllAnswered)
{
    startServer();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 32; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                if ((t + i) % 3 == 0) {
                    if (client().xmlStatus().find("<qsqp") == std::string::npos) ++wrong;
                } else if ((t + i) % 3 == 1) {
                    const auto reply = client().binaryStatus({0, 0, 0, 1, 0});
                    if (!reply || reply->size() != 13) ++wrong;
                } else {
                    const auto reply = client().accountLogin(1234, "secret");
                    if (!reply || reply->refused || reply->characters.size() != 3) ++wrong;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(server->output().find("Sanitizer"), std::string::npos) << server->output();
}
