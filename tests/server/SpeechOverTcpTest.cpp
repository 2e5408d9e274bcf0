// Speech and chat channels over TCP between several clients of the server process: who hears a
// say, a whisper and a yell at which distance, private messages and their refusal, the channel
// dialog, opening and closing channels, channel speech, private channels and requests cut short.
// That a message did not reach a client is read from a later private message that did: a
// client's messages arrive in the order the server queued them.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "support/WorldServer.h"

namespace {

constexpr uint32_t TEST_ACCOUNT = 700;
const Position SPEAKER(110, 108, 7);  // on the town's long street

struct Character {
    const char* name;
    Position at;
};

std::string characterFile(const Character& c)
{
    const std::string pos = "x=\"" + std::to_string(c.at.x) + "\" y=\"" + std::to_string(c.at.y) + "\" z=\"" +
                            std::to_string(c.at.z) + "\"";
    return std::string("<player name=\"") + c.name + "\" account=\"" + std::to_string(TEST_ACCOUNT) +
           "\"><spawn " + pos + "/><temple " + pos + "/></player>";
}

std::string text16(const std::string& text)
{
    return std::string{char(text.size() & 0xFF), char(text.size() >> 8)} + text;
}

std::string say(uint8_t speechClass, const std::string& words)
{
    return std::string{'\x96', char(speechClass)} + text16(words);
}

std::string sayTo(uint8_t speechClass, const std::string& receiver, const std::string& words)
{
    return std::string{'\x96', char(speechClass)} + text16(receiver) + text16(words);
}

std::string sayInChannel(uint8_t speechClass, uint16_t channelId, const std::string& words)
{
    return std::string{'\x96', char(speechClass), char(channelId & 0xFF), char(channelId >> 8)} + text16(words);
}

std::string channelRequest(uint8_t opcode, uint16_t channelId)
{
    return std::string{char(opcode), char(channelId & 0xFF), char(channelId >> 8)};
}

// Every speech message the client got, as "<class> <speaker>: <words>", up to and with the
// marker's words; nothing when the marker never came.
std::vector<std::string> speechUpTo(GameClient& client, const std::string& marker)
{
    if (!client.waitFor(0xAA, [&](const ServerMessage& msg) { return msg.text == marker; })) return {"no marker"};
    std::vector<std::string> heard;
    for (const ServerMessage& msg : client.received()) {
        if (msg.opcode != 0xAA) continue;
        heard.push_back(std::to_string(msg.value) + " " + msg.text);
        if (msg.text == marker) break;
    }
    return heard;
}

bool anyMessage(const ServerMessage&)
{
    return true;
}

class SpeechOverTcp : public WorldServerTest {
protected:
    void writeCharacters(const std::vector<Character>& characters)
    {
        std::string account = "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters>";
        for (const Character& c : characters) {
            account += std::string("<character name=\"") + c.name + "\"/>";
            std::string file = c.name;
            for (char& ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            dir.write("players/" + file + ".xml", characterFile(c));
        }
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml", account + "</characters></account>");
    }
    std::unique_ptr<GameClient> enterAs(const std::string& name) const { return enter(name, TEST_ACCOUNT, "pw"); }
};

}  // namespace

TEST_F(SpeechOverTcp, SayWhisperAndYellReachThePlayersAtTheirDistancesAndPrivateMessagesOnlyTheirAddressee)
{
    struct Listener {
        Character who;
        std::vector<std::string> hears;  // of Sam's say, whisper and yell, then the marker
    };
    const std::vector<Listener> listeners = {
        {{"Nell", Position(111, 109, 7)}, {"1 Sam: hello", "2 Sam: psst", "3 Sam: HEY YOU", "4 Sam: end"}},
        {{"Tom", Position(112, 108, 7)}, {"1 Sam: hello", "2 Sam: pspsps", "3 Sam: HEY YOU", "4 Sam: end"}},
        {{"Nine", Position(119, 108, 7)}, {"1 Sam: hello", "2 Sam: pspsps", "3 Sam: HEY YOU", "4 Sam: end"}},
        {{"Ten", Position(120, 108, 7)}, {"3 Sam: HEY YOU", "4 Sam: end"}},
        {{"Eighteen", Position(128, 108, 7)}, {"3 Sam: HEY YOU", "4 Sam: end"}},
        {{"Nineteen", Position(129, 108, 7)}, {"4 Sam: end"}},
    };
    std::vector<Character> characters = {{"Sam", SPEAKER}};
    for (const Listener& l : listeners) characters.push_back(l.who);
    startServer();
    writeCharacters(characters);
    auto sam = enterAs("Sam");
    std::vector<std::unique_ptr<GameClient>> clients;
    for (const Listener& l : listeners) clients.push_back(enterAs(l.who.name));

    ASSERT_TRUE(sam->send(say(1, "hello")));
    ASSERT_TRUE(sam->send(say(2, "psst")));
    ASSERT_TRUE(sam->send(say(3, "hey you")));
    ASSERT_TRUE(sam->send(sayTo(4, "nobody here", "hello?")));
    for (const Listener& l : listeners) ASSERT_TRUE(sam->send(sayTo(11, l.who.name, "end")));
    ASSERT_TRUE(sam->send(sayTo(4, "sam", "end")));  // to itself: its own marker

    for (size_t i = 0; i < listeners.size(); ++i)
        EXPECT_EQ(speechUpTo(*clients[i], "Sam: end"), listeners[i].hears) << listeners[i].who.name;
    EXPECT_EQ(speechUpTo(*sam, "Sam: end"),
              (std::vector<std::string>{"1 Sam: hello", "2 Sam: psst", "3 Sam: HEY YOU", "4 Sam: end"}));

    // The say carries where the speaker stands; the refusal and the receipts are status texts.
    for (const ServerMessage& msg : clients[1]->received()) {
        if (msg.opcode == 0xAA && msg.text == "Sam: hello") {
            EXPECT_EQ(msg.pos, SPEAKER);
        }
    }
    std::vector<std::string> statusTexts;
    for (const ServerMessage& msg : sam->received())
        if (msg.opcode == 0xB4 && msg.value == 23) statusTexts.push_back(msg.text);
    std::vector<std::string> expected = {"A player with this name is not online."};
    for (const Listener& l : listeners) expected.push_back(std::string("Message sent to ") + l.who.name + ".");
    expected.push_back("Message sent to Sam.");
    EXPECT_EQ(statusTexts, expected);
}

TEST_F(SpeechOverTcp, ChannelsAreListedOpenedTalkedInAndClosedAndPrivateChannelsOpenForOnlinePlayers)
{
    startServer();
    writeCharacters({{"Ann", Position(110, 108, 7)}, {"Bob", Position(130, 101, 7)}, {"Cid", Position(111, 108, 7)}});
    auto ann = enterAs("Ann");
    auto bob = enterAs("Bob");
    auto cid = enterAs("Cid");

    ASSERT_TRUE(ann->send(std::string(1, '\x97')));
    const std::optional<ServerMessage> list = ann->waitFor(0xAB, anyMessage);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->numbers, (std::vector<uint32_t>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list->names,
              (std::vector<std::string>{"Game-Chat", "Trade", "RL-Chat", "Help", "Power Abuse", "Bug Abuse"}));

    // Opening: the channel's id and name come back once; a second opening, an unknown channel and
    // a guild channel without a guild get no answer.
    for (const std::string& request : {channelRequest(0x98, 5), channelRequest(0x98, 5), channelRequest(0x98, 10),
                                       channelRequest(0x98, 0), channelRequest(0x98, 6)})
        ASSERT_TRUE(ann->send(request));
    ASSERT_TRUE(bob->send(channelRequest(0x98, 5)));
    std::vector<std::string> opened;
    for (int i = 0; i < 2; ++i) {
        const std::optional<ServerMessage> open = ann->waitFor(0xAC, anyMessage);
        ASSERT_TRUE(open);
        opened.push_back(std::to_string(open->id) + " " + open->text);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"5 Trade", "6 RL-Chat"}));
    const std::optional<ServerMessage> bobOpened = bob->waitFor(0xAC, anyMessage);
    ASSERT_TRUE(bobOpened);
    EXPECT_EQ(bobOpened->id, 5u);

    // Channel speech reaches the members wherever they are, not the player beside the speaker.
    ASSERT_TRUE(ann->send(sayInChannel(5, 5, "selling a sword")));
    // Each client's requests run in order, but two clients' in any order: Bob closes the channel
    // only once the words reached him.
    ASSERT_TRUE(bob->waitFor(0xAA, [](const ServerMessage& msg) { return msg.text == "Ann: selling a sword"; }));
    ASSERT_TRUE(bob->send(channelRequest(0x99, 5)));
    ASSERT_TRUE(bob->send(sayTo(4, "Ann", "closed")));  // Ann reads on once Bob has closed it
    ASSERT_TRUE(ann->waitFor(0xAA, [](const ServerMessage& msg) { return msg.text == "Bob: closed"; }));
    ASSERT_TRUE(ann->send(sayInChannel(10, 5, "still selling")));  // red words from a plain player
    for (const char* name : {"Ann", "Bob", "Cid"}) ASSERT_TRUE(ann->send(sayTo(4, name, "end")));

    EXPECT_EQ(speechUpTo(*ann, "Ann: end"), (std::vector<std::string>{"5 Ann: selling a sword", "4 Bob: closed",
                                                                      "5 Ann: still selling", "4 Ann: end"}));
    EXPECT_EQ(speechUpTo(*bob, "Ann: end"), (std::vector<std::string>{"5 Ann: selling a sword", "4 Ann: end"}));
    EXPECT_EQ(speechUpTo(*cid, "Ann: end"), std::vector<std::string>{"4 Ann: end"});
    for (const ServerMessage& msg : bob->received()) {
        if (msg.opcode == 0xAA && msg.value == 5) {
            EXPECT_EQ(msg.id, 5u) << "the channel it was said in";
        }
    }

    // A private channel opens with the name as its player has it; a name not online opens none.
    ASSERT_TRUE(cid->send(std::string(1, '\x9A') + text16("nobody")));
    ASSERT_TRUE(cid->send(std::string(1, '\x9A') + text16("aNN")));
    const std::optional<ServerMessage> priv = cid->waitFor(0xAD, anyMessage);
    ASSERT_TRUE(priv);
    EXPECT_EQ(priv->text, "Ann");
    for (const ServerMessage& msg : cid->received()) {
        if (msg.opcode == 0xAD) {
            EXPECT_EQ(msg.text, "Ann") << "only one private channel opened";
        }
    }

    // A say whose text runs past the end of the message is dropped, not said in part.
    ASSERT_TRUE(cid->send(std::string{'\x96', '\x01', '\x32', '\x00'} + "cut"));
    ASSERT_TRUE(cid->send(sayTo(4, "Cid", "after")));
    EXPECT_EQ(speechUpTo(*cid, "Cid: after"), (std::vector<std::string>{"4 Ann: end", "4 Cid: after"}));
}

TEST_F(SpeechOverTcp, TheGuildChannelIsListedOpenedAndHeardByTheMembersOfTheGuildAlone)
{
    startServer();  // the demo world's guild holds both demo characters
    writeCharacters({{"Cid", Position(111, 108, 7)}});
    auto knight = enter("Demo Knight");
    auto sorcerer = enter("Demo Sorcerer");
    auto cid = enterAs("Cid");

    ASSERT_TRUE(knight->send(std::string(1, '\x97')));
    const std::optional<ServerMessage> list = knight->waitFor(0xAB, anyMessage);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->numbers, (std::vector<uint32_t>{0, 4, 5, 6, 7, 8, 9}));
    ASSERT_FALSE(list->names.empty());
    EXPECT_EQ(list->names.front(), "Lantern Keepers");

    for (GameClient* member : {knight.get(), sorcerer.get()}) {
        ASSERT_TRUE(member->send(channelRequest(0x98, 0)));
        const std::optional<ServerMessage> open = member->waitFor(0xAC, anyMessage);
        ASSERT_TRUE(open);
        EXPECT_EQ(open->id, 0u);
        EXPECT_EQ(open->text, "Lantern Keepers");
    }
    ASSERT_TRUE(cid->send(channelRequest(0x98, 0)));  // no guild: nothing opens
    ASSERT_TRUE(cid->send(sayInChannel(5, 0, "let me in")));

    ASSERT_TRUE(knight->send(sayInChannel(5, 0, "meet at the temple")));
    for (const char* name : {"Demo Knight", "Demo Sorcerer", "Cid"}) ASSERT_TRUE(knight->send(sayTo(4, name, "end")));
    EXPECT_EQ(speechUpTo(*sorcerer, "Demo Knight: end"),
              (std::vector<std::string>{"5 Demo Knight: meet at the temple", "4 Demo Knight: end"}));
    EXPECT_EQ(speechUpTo(*knight, "Demo Knight: end"),
              (std::vector<std::string>{"5 Demo Knight: meet at the temple", "4 Demo Knight: end"}));
    EXPECT_EQ(speechUpTo(*cid, "Demo Knight: end"), std::vector<std::string>{"4 Demo Knight: end"});
    for (const ServerMessage& msg : cid->received()) EXPECT_NE(msg.opcode, 0xAC) << "a channel opened for Cid";
}
