// Account files: what the store reads from them, what makes an account missing, and the file
// lock under many threads.
#include "server/IOAccountXML.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ServerConfig.h"
#include "support/TestSupport.h"

namespace {

// A data directory of its own, named in the configuration the store reads.
class AccountStore : public ::testing::Test {
protected:
    // The data directory ends in a slash because the store appends "accounts/" straight to the
    // configured text. Tests that need another folder call useDataDir again, which reloads the
    // global configuration.
    void SetUp() override { useDataDir(dir.path() + "/"); }
    // The config file is written to the scratch root whichever directory it names. account()
    // writes below the scratch root too, so after a switch to another folder a test has to write
    // its account files there itself.
    void useDataDir(const std::string& dataDir)
    {
        const std::string config = dir.write("config.lua", "datadir = \"" + dataDir + "\"\n");
        ASSERT_TRUE(serverConfig.loadConfigFile(config.c_str()));
    }
    void account(uint32_t number, const std::string& xml) const
    {
        dir.write("accounts/" + std::to_string(number) + ".xml", xml);
    }

    ScratchDir dir;
    IOAccountXML store;
};

class AccountStoreConcurrency : public AccountStore {};

}  // namespace

// The two characters blocks are merged, the element between them is skipped and the character
// without a name is dropped. The names arrive as b, A, a and come out by byte value: A (0x41), a
// (0x61), b (0x62).
TEST_F(AccountStore, LoadsTheFileWithItsCharactersSortedByByteValue)
{
    account(17, "<account pass=\"pw\" type=\"1\" premDays=\"30\">"
                "<characters><character name=\"b\"/><character name=\"A\"/></characters>"
                "<other/><characters><character name=\"a\"/><character/></characters>"
                "</account>");
    const Account a = store.loadAccount(17);
    EXPECT_EQ(a.number, 17u);
    EXPECT_EQ(a.password, "pw");
    EXPECT_EQ(a.type, 1);
    EXPECT_EQ(a.premiumDays, 30);
    EXPECT_EQ(a.characters, (std::vector<std::string>{"A", "a", "b"}));
}

// Number 0 is the mark of a missing account. A refused getPassword must also leave the caller's
// string alone, which the "untouched" text shows.
TEST_F(AccountStore, FilesThatDoNotHoldAnAccountYieldTheEmptyRecord)
{
    struct Case {
        const char* what;
        const char* xml;  // nullptr: no file
    };
    const Case cases[] = {
        {"no file", nullptr},
        {"wrong root", "<accounts pass=\"pw\" type=\"1\" premDays=\"1\"/>"},
        {"not well-formed", "<account pass=\"pw\""},
        {"no password", "<account type=\"1\" premDays=\"1\"/>"},
    };
    // Each case has a number of its own, starting at 100, so a file written for one case cannot
    // answer for the next.
    uint32_t number = 100;
    for (const Case& c : cases) {
        if (c.xml) account(number, c.xml);
        const Account a = store.loadAccount(number);
        EXPECT_EQ(a.number, 0u) << c.what;
        EXPECT_TRUE(a.characters.empty()) << c.what;
        std::string password = "untouched";
        EXPECT_FALSE(store.getPassword(number, "x", password)) << c.what;
        EXPECT_EQ(password, "untouched") << c.what;
        ++number;
    }
}

TEST_F(AccountStore, MissingFileIsAQuietAnswerWhileMalformedXmlIsReported)
{
    // Logins to accounts that do not exist are a client's to make: they must not fill the log.
    testing::internal::CaptureStderr();
    for (uint32_t number = 200; number < 300; ++number) EXPECT_EQ(store.loadAccount(number).number, 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The text stops inside the start tag. The account is as missing as before, but this time the
    // message has to name the file.
    account(300, "<account pass=\"pw\"");
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.loadAccount(300).number, 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("300.xml"), std::string::npos);
}

// An empty password is still a password: the account counts as found, unlike one whose pass
// attribute is absent. The absent type and the text "lots" both read as 0.
TEST_F(AccountStore, NumbersThatAreMissingOrNotNumbersReadAsZero)
{
    account(5, "<account pass=\"\" premDays=\"lots\"/>");
    const Account a = store.loadAccount(5);
    EXPECT_EQ(a.number, 5u);
    EXPECT_EQ(a.password, "");
    EXPECT_EQ(a.type, 0);
    EXPECT_EQ(a.premiumDays, 0);
}

// The comparison respects case, so "Bob" does not match "bob", and a name in the second characters
// block is found as well. Account 9 has no file.
TEST_F(AccountStore, PasswordIsGivenOnlyForACharacterTheAccountListsExactly)
{
    account(8, "<account pass=\"pw\" type=\"0\" premDays=\"0\">"
               "<characters><character name=\"bob\"/></characters>"
               "<characters><character name=\"Eve Two\"/></characters></account>");
    std::string password;
    EXPECT_FALSE(store.getPassword(8, "Bob", password));
    EXPECT_EQ(password, "");
    EXPECT_TRUE(store.getPassword(8, "bob", password));
    EXPECT_EQ(password, "pw");
    // Emptied so that the next check proves the call wrote the password again.
    password.clear();
    EXPECT_TRUE(store.getPassword(8, "Eve Two", password));
    EXPECT_EQ(password, "pw");
    EXPECT_FALSE(store.getPassword(9, "bob", password));
}

TEST_F(AccountStore, FileNameIsTheNumberAsSignedDecimalUnderTheDataDirectoryAsConfigured)
{
    useDataDir(dir.path() + "/Data/");
    EXPECT_EQ(IOAccountXML::accountFilePath(12), dir.path() + "/Data/accounts/12.xml");
    // The number is printed as a signed 32-bit value, so 4294967295 becomes -1. The capital letter
    // in "Data" has to survive as well.
    EXPECT_EQ(IOAccountXML::accountFilePath(4294967295u), dir.path() + "/Data/accounts/-1.xml");
    dir.write("Data/accounts/12.xml", "<account pass=\"x\" type=\"0\" premDays=\"0\"/>");
    EXPECT_EQ(store.loadAccount(12).number, 12u);
}

TEST_F(AccountStore, StoreNamesItsSource)
{
    EXPECT_EQ(store.getSourceName(), "XML");
    EXPECT_EQ(IOAccount::instance()->getSourceName(), "XML");
    EXPECT_EQ(IOAccount::instance(), IOAccount::instance());
    // The base class works as a store without a source: it can be created and asked, and it
    // answers with the empty record.
    IOAccount none;
    EXPECT_EQ(none.getSourceName(), "Account source: NULL");
    EXPECT_EQ(none.loadAccount(1).number, 0u);
}

TEST_F(AccountStoreConcurrency, ManyReadersAtOnceGetEachTheirOwnAccount)
{
    for (uint32_t n = 1; n <= 8; ++n)
        account(n, "<account pass=\"p" + std::to_string(n) + "\" type=\"0\" premDays=\"" + std::to_string(n) +
                       "\"><characters><character name=\"c" + std::to_string(n) + "\"/></characters></account>");
    // The threads only count their mismatches here; the one check runs after they have all been
    // joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // In the same round i the eight threads ask for eight different accounts: thread 0
                // starts at 1 and thread 7 at 8, which goes on with 1 in its next round. Data
                // mixed up between readers would therefore show.
                const uint32_t n = uint32_t((t + i) % 8 + 1);
                const Account a = IOAccount::instance()->loadAccount(n);
                std::string password;
                const bool listed = IOAccount::instance()->getPassword(n, "c" + std::to_string(n), password);
                // Every value is derived from the account's number, so account 3 must give 3
                // premium days, the character "c3" and the password "p3".
                if (a.premiumDays != int32_t(n) || !listed || password != "p" + std::to_string(n)) ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}
