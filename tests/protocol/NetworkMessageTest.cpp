// Framing, readers and writers of NetworkMessage, over real stream sockets.
#include "protocol/NetworkMessage.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/SocketPair.h"
#include "support/ItemFixtures.h"

namespace {

// These tests drive NetworkMessage from both sides: bodies are built with the add methods or
// spelled out byte by byte, sent through socket pairs or loopback TCP, and read back with the get
// methods. A received message counts its 2-byte length prefix in getMessageLength, while a built
// one counts its body alone. A failed read sets a mark seen through isOverrun, which the next
// receive clears; a failed write sets one seen through hasOverflowed, which reset clears. Numbers
// travel with the low byte first.
std::string bytesOf(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

}  // namespace

// Each size goes in both ways, through receiveFrame and through setReceivedBody. The largest body
// taken is 16766 bytes; 16767 and 0 are refused, and a refusal leaves the length at 0 rather than
// a partly filled message.
TEST(NetworkMessage, FrameBodySizeDecidesWhetherTheReadSucceeds)
{
    struct Case {
        int bodySize;
        bool accepted;
    };
    const Case cases[] = {{1, true}, {7, true}, {16766, true}, {16767, false}, {0, false}};
    for (const Case& c : cases) {
        SocketPair pair;
        pair.write(framed(std::string(size_t(c.bodySize), 'x')));
        NetworkMessage msg;
        EXPECT_EQ(msg.receiveFrame(pair.far, monotonicMillis() + 1000), c.accepted) << c.bodySize;
        EXPECT_EQ(msg.getMessageLength(), c.accepted ? c.bodySize + 2 : 0) << c.bodySize;
        // A body read elsewhere (the front door's) is taken on the same terms.
        NetworkMessage given;
        EXPECT_EQ(given.setReceivedBody(std::string(size_t(c.bodySize), 'x')), c.accepted) << c.bodySize;
        EXPECT_EQ(given.getMessageLength(), c.accepted ? c.bodySize + 2 : 0) << c.bodySize;
    }
}

TEST(NetworkMessage, ReceivedSevenByteBodyCountsThePrefixAndReadsTheRemainder)
{
    NetworkMessage msg;
    ASSERT_TRUE(receiveBody(bytesOf({0x34, 0x12, 'a', 'b', 'c', 'd', 'e'}), msg));
    EXPECT_EQ(msg.getMessageLength(), 9);
    EXPECT_EQ(msg.getU16(), 0x1234);
    EXPECT_EQ(msg.getRemainder(), "abcde");
    // Once all is read, the remainder is empty and does not count as an overrun, unlike a
    // fixed-size field read past the end.
    EXPECT_EQ(msg.getRemainder(), "");
    EXPECT_FALSE(msg.isOverrun());
}

TEST(NetworkMessage, PeerClosingBeforeOrInsideAFrameFailsTheReadAndLeavesAnEmptyMessage)
{
    const std::string partials[] = {"", bytesOf({5}), bytesOf({5, 0, 'a', 'b'})};
    for (const std::string& partial : partials) {
        SocketPair pair;
        pair.write(partial);
        // Ending the near side's stream is what fails the read here; the call below passes no
        // deadline.
        shutdownSocket(pair.near);
        NetworkMessage msg;
        EXPECT_FALSE(msg.receiveFrame(pair.far)) << partial.size();
        EXPECT_EQ(msg.getMessageLength(), 0);
        EXPECT_EQ(msg.body(), "");
    }
}

TEST(NetworkMessage, FrameNotCompleteByTheDeadlineFailsTheRead)
{
    // The near side stays open, so the 50 ms deadline ends the read. It covers the body as well as
    // the prefix: the third case has a whole prefix and one byte of the five it promises.
    const std::string partials[] = {"", bytesOf({5}), bytesOf({5, 0, 'a'})};
    for (const std::string& partial : partials) {
        SocketPair pair;
        pair.write(partial);
        NetworkMessage msg;
        EXPECT_FALSE(msg.receiveFrame(pair.far, monotonicMillis() + 50)) << partial.size();
        EXPECT_EQ(msg.getMessageLength(), 0);
    }
}

TEST(NetworkMessage, WrittenFieldsReadBackThroughASocket)
{
    NetworkMessage out;
    out.addByte(0xAB);
    out.addU16(0xBEEF);
    out.addU32(0xDEADBEEF);
    out.addString(std::string("hello"));
    out.addString("");
    out.addPosition(Position(65535, 1234, 15));
    // A string takes two count bytes plus its text, so "hello" adds 7 and the empty one 2; a
    // position takes two bytes each for x and y and one for z. The total is 21.
    EXPECT_EQ(out.getMessageLength(), 1 + 2 + 4 + 7 + 2 + 5);
    // The raw bytes are checked because getters and adders that shared a wrong byte order would
    // still agree with each other.
    EXPECT_EQ(out.body().substr(0, 7), bytesOf({0xAB, 0xEF, 0xBE, 0xEF, 0xBE, 0xAD, 0xDE}));

    SocketPair pair;
    ASSERT_TRUE(out.sendFrame(pair.far));
    NetworkMessage in;
    ASSERT_TRUE(in.receiveFrame(pair.near, monotonicMillis() + 1000));
    EXPECT_EQ(in.getByte(), 0xAB);
    EXPECT_EQ(in.getU16(), 0xBEEF);
    EXPECT_EQ(in.getU32(), 0xDEADBEEFu);
    EXPECT_EQ(in.getString(), "hello");
    EXPECT_EQ(in.getString(), "");
    EXPECT_EQ(in.getPosition(), Position(65535, 1234, 15));
    EXPECT_FALSE(in.isOverrun());
}

TEST(NetworkMessage, ReadsPastTheBodyYieldNothingAndMarkTheMessage)
{
    struct Case {
        const char* what;
        std::string body;
        std::function<bool(NetworkMessage&)> readGivesNothing;
    };
    // The bodies are accepted as frames and run out during the reads. The fourth announces 10
    // characters and has 2; the sixth holds x = 1 and y = 2 but no z.
    const Case cases[] = {
        {"byte after the end", bytesOf({1}), [](NetworkMessage& m) { m.getByte(); return m.getByte() == 0; }},
        {"u16 with one byte left", bytesOf({1}), [](NetworkMessage& m) { return m.getU16() == 0; }},
        {"u32 with two bytes left", bytesOf({1, 2}), [](NetworkMessage& m) { return m.getU32() == 0; }},
        {"string longer than the body", bytesOf({10, 0, 'a', 'b'}), [](NetworkMessage& m) { return m.getString().empty(); }},
        {"string without its count", bytesOf({3}), [](NetworkMessage& m) { return m.getString().empty(); }},
        {"position cut short", bytesOf({1, 0, 2, 0}), [](NetworkMessage& m) { return m.getPosition().z == 0; }},
        {"skip past the end", bytesOf({1, 2}), [](NetworkMessage& m) { m.skipBytes(3); return m.getByte() == 0; }},
    };
    for (const Case& c : cases) {
        NetworkMessage msg;
        ASSERT_TRUE(receiveBody(c.body, msg)) << c.what;
        EXPECT_TRUE(c.readGivesNothing(msg)) << c.what;
        EXPECT_TRUE(msg.isOverrun()) << c.what;
    }
}

TEST(NetworkMessage, TextEndingAtTheReadLimitMarksTheMessageAndNothingAfterItIsRead)
{
    // The text would end exactly at the limit: it is refused, and its own bytes ("AB...") must not
    // be read as the fields that follow it.
    const int32_t size = NetworkMessage::STRING_READ_LIMIT - 4;
    // Positions count from the start of the prefix: 2 bytes of prefix and 2 of count put the text
    // at 4, so STRING_READ_LIMIT - 4 characters end on the limit itself.
    std::string body = bytesOf({size & 0xFF, size >> 8}) + "AB" + std::string(size_t(size - 2), 'x');
    NetworkMessage msg;
    ASSERT_TRUE(receiveBody(body, msg));
    EXPECT_EQ(msg.getString(), "");
    EXPECT_TRUE(msg.isOverrun());
    // Had reading gone on behind the count, this would give 0x4241, the letters "AB".
    EXPECT_EQ(msg.getU16(), 0);
    EXPECT_EQ(msg.getRemainder(), "");

    // One character less ends just short of the limit and is read whole. The message is reused, so
    // this also shows that receiving a body clears the earlier overrun mark.
    const int32_t fitting = size - 1;
    body = bytesOf({fitting & 0xFF, fitting >> 8}) + std::string(size_t(fitting), 'y');
    ASSERT_TRUE(receiveBody(body, msg));
    EXPECT_EQ(msg.getString().size(), size_t(fitting));
    EXPECT_FALSE(msg.isOverrun());

    // The rest of a body that ends beyond the limit cannot be read either.
    ASSERT_TRUE(receiveBody(std::string(size_t(NetworkMessage::STRING_READ_LIMIT), 'z'), msg));
    // The body starts at position 2 and so ends at STRING_READ_LIMIT + 2. Receiving it succeeds,
    // but the remainder is refused outright instead of being shortened.
    EXPECT_EQ(msg.getRemainder(), "");
    EXPECT_TRUE(msg.isOverrun());
}

TEST(NetworkMessage, WriteThatDoesNotFitLeavesTheMessageAndMarksItForGood)
{
    NetworkMessage msg;
    msg.addString(std::string(NetworkMessage::MAX_ADDED_STRING + 1, 'x'));
    EXPECT_EQ(msg.getMessageLength(), 0);
    EXPECT_TRUE(msg.hasOverflowed());
    msg.addByte(1);  // the mark is sticky: nothing more is added
    EXPECT_EQ(msg.getMessageLength(), 0);

    msg.reset();
    EXPECT_FALSE(msg.hasOverflowed());
    msg.addString(std::string(NetworkMessage::MAX_ADDED_STRING, 'x'));
    EXPECT_EQ(msg.getMessageLength(), NetworkMessage::MAX_ADDED_STRING + 2);
    EXPECT_FALSE(msg.hasOverflowed());

    // Fill up to position 16751 (the body is 16749 bytes), where one more byte no longer fits.
    msg.reset();
    const int32_t fill = NetworkMessage::ADD_LIMIT - 2;
    for (int32_t i = 0; i < fill; ++i) msg.addByte(uint8_t(i));
    EXPECT_EQ(msg.getMessageLength(), fill);
    EXPECT_FALSE(msg.hasOverflowed());
    EXPECT_TRUE(msg.canAdd(0));
    EXPECT_FALSE(msg.canAdd(1));
    msg.addByte(0xFF);
    EXPECT_EQ(msg.getMessageLength(), fill);
    EXPECT_TRUE(msg.hasOverflowed());
}

// The byte 7 went in before the string was refused, so there is a body to send. sendFrame still
// fails on the mark, since a receiver would misread a message that lacks a field.
TEST(NetworkMessage, OverflowedMessageIsNeverSent)
{
    NetworkMessage msg;
    msg.addByte(7);
    msg.addString(std::string(NetworkMessage::MAX_ADDED_STRING + 1, 'x'));
    SocketPair pair;
    EXPECT_FALSE(msg.sendFrame(pair.far));
    EXPECT_EQ(pair.readAvailable(50), "");
}

TEST(NetworkMessage, AppendingAPartThatCannotGoInRefusesThatPartAlone)
{
    // The connection's output buffer gathers finished messages: one that is half-built or too
    // big for the room left must not spoil those queued before it or after it.
    NetworkMessage spoiled;
    spoiled.addByte(7);
    spoiled.addString(std::string(NetworkMessage::MAX_ADDED_STRING + 1, 'x'));
    NetworkMessage big;
    // With ADD_LIMIT at 16751 this makes 16649 bytes. Behind the first small message it leaves
    // 16749 - 2 - 16649 = 98 bytes, too few for a second big one but enough for another small one.
    for (int i = 0; i < NetworkMessage::ADD_LIMIT - 2 - 100; ++i) big.addByte(uint8_t(i));
    NetworkMessage small;
    small.addU16(0x0201);

    NetworkMessage buffer;
    EXPECT_TRUE(buffer.appendBody(small));
    EXPECT_FALSE(buffer.appendBody(spoiled));
    EXPECT_TRUE(buffer.appendBody(big));
    EXPECT_FALSE(buffer.appendBody(big));  // less than 100 bytes of room are left
    EXPECT_TRUE(buffer.appendBody(small));
    // A refused appendBody reports false and leaves the buffer unmarked, unlike an addString that
    // does not fit; a mark would block later messages and the send.
    EXPECT_FALSE(buffer.hasOverflowed());
    EXPECT_EQ(buffer.getMessageLength(), 2 + big.getMessageLength() + 2);
    EXPECT_EQ(buffer.body().substr(0, 2), bytesOf({1, 2}));
    EXPECT_EQ(buffer.body().substr(size_t(buffer.getMessageLength()) - 2), bytesOf({1, 2}));

    SocketPair pair;
    EXPECT_TRUE(buffer.sendFrame(pair.far));
    EXPECT_EQ(pair.readAvailable().size(), size_t(buffer.getMessageLength()) + 2);
}

TEST(NetworkMessage, TextTooLongForAStringIsCutWhenAskedAndRefusedOtherwise)
{
    const std::string longText(NetworkMessage::MAX_ADDED_STRING + 808, 'L');
    NetworkMessage cut;
    cut.addStringCut(longText);
    // The explicit length 5 keeps the NUL byte and "cd" in the std::string; built from the literal
    // alone it would already end at "ab".
    cut.addStringCut(std::string("ab\0cd", 5));
    EXPECT_FALSE(cut.hasOverflowed());
    // The count 8192 is 0x2000, sent as 00 20. It gives the length after the cut, not the original
    // 9000, so a reader finds the next field in the right place.
    EXPECT_EQ(cut.body(), bytesOf({0x00, 0x20}) + std::string(8192, 'L') + bytesOf({2, 0, 'a', 'b'}));

    NetworkMessage refused;
    refused.addString(longText);
    EXPECT_TRUE(refused.hasOverflowed());
}

TEST(NetworkMessage, AddedTextEndsAtItsFirstNulByte)
{
    NetworkMessage msg;
    msg.addString(std::string("ab\0cd", 5));
    EXPECT_EQ(msg.body(), bytesOf({2, 0, 'a', 'b'}));
}

// The other body is added byte for byte, without a count or prefix of its own: 0x0102 gives 2, 1
// and "hi" gives 2, 0, 'h', 'i'.
TEST(NetworkMessage, AppendBodyCopiesTheOtherBodyAndAnEmptyOneChangesNothing)
{
    NetworkMessage part;
    part.addU16(0x0102);
    part.addString("hi");
    NetworkMessage msg;
    msg.addByte(9);
    msg.appendBody(NetworkMessage());
    EXPECT_EQ(msg.body(), bytesOf({9}));
    msg.appendBody(part);
    EXPECT_EQ(msg.body(), bytesOf({9, 2, 1, 2, 0, 'h', 'i'}));
    EXPECT_FALSE(msg.hasOverflowed());
}

TEST(NetworkMessage, SentFrameCarriesItsLengthPrefixAndAnEmptyMessageSendsNothing)
{
    SocketPair pair;
    NetworkMessage empty;
    // Having nothing to send counts as success. A frame of length 0 would be no use, as
    // receiveFrame refuses it.
    EXPECT_TRUE(empty.sendFrame(pair.far));
    EXPECT_EQ(pair.readAvailable(50), "");

    NetworkMessage msg;
    for (int i = 0; i < 2500; ++i) msg.addByte(uint8_t(i));
    EXPECT_TRUE(msg.sendFrame(pair.far));
    const std::string wire = pair.readAvailable();
    ASSERT_EQ(wire.size(), 2502u);
    // 2500 is 0x09C4, so the prefix is C4 09; it counts the body and not itself.
    EXPECT_EQ(wire.substr(0, 2), bytesOf({2500 & 0xFF, 2500 >> 8}));
    EXPECT_EQ(wire.substr(2), std::string(msg.body()));
}

TEST(NetworkMessage, SendToAPeerThatWentAwayFailsWithoutEndingTheProcess)
{
    // Writing to a stream whose peer has closed raises SIGPIPE, which by default ends the process.
    // With the signal ignored the write returns an error instead.
    ignoreBrokenPipes();
    SocketPair pair;
    closeSocket(pair.near);
    pair.near = NO_SOCKET;
    NetworkMessage msg;
    msg.addString("anyone there?");
    EXPECT_FALSE(msg.sendFrame(pair.far));
}

TEST(NetworkMessage, SendToASocketThatStaysFullGivesUpAndShutsTheStreamDown)
{
    SocketPair pair;
    const int small = 4096;
    ::setsockopt(pair.far, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    // Nobody reads the near side: the buffers fill up and the send must give up, not hang.
    NetworkMessage msg;
    for (int i = 0; i < 16000; ++i) msg.addByte(uint8_t(i));
    bool failed = false;
    // Stops at the first failed send. The bound of 200 frames, about 3.2 MB, keeps the test finite
    // should no send fail.
    for (int i = 0; i < 200 && !failed; ++i) failed = !msg.sendFrame(pair.far);
    EXPECT_TRUE(failed);
    // A frame cut in the middle would put the stream out of step: even with room again the
    // socket no longer sends.
    pair.readAvailable(50);
    NetworkMessage next;
    next.addByte(1);
    EXPECT_FALSE(next.sendFrame(pair.far));
}

// A body that reaches the server over loopback TCP in small pieces.
TEST(NetworkMessageConcurrency, BodyArrivingInPiecesIsReadAsOneMessage)
{
    const SocketHandle listener = openListeningSocket(0, 1).value;
    ASSERT_NE(listener, NO_SOCKET);
    const SocketHandle client = connectTo(parseIPv4("127.0.0.1"), localPort(listener)).value;
    ASSERT_NE(client, NO_SOCKET);
    const SocketHandle server = acceptConnection(listener, 5000).value;
    ASSERT_NE(server, NO_SOCKET);

    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    const std::string body(300, 'q');
    const std::string frame = framed(body);
    std::thread writer([&] {
        // The 302-byte frame goes out as four pieces of 70 and one of 22; the prefix travels in
        // the first. The pauses spread the body's arrival over time.
        for (size_t at = 0; at < frame.size(); at += 70) {
            const std::string piece = frame.substr(at, 70);
            sendBytes(client, reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), piece.size(), 10, 100);
            sleepMillis(5);
        }
    });
    NetworkMessage msg;
    const bool received = msg.receiveFrame(server, monotonicMillis() + 5000);
    // The writer uses frame and client by reference, so it is joined before the sockets are
    // closed. A std::thread destroyed while still joinable would end the process.
    writer.join();
    EXPECT_TRUE(received);
    EXPECT_EQ(msg.body(), body);
    closeSocket(client);
    closeSocket(server);
    closeSocket(listener);
}

TEST(NetworkMessage, ItemsTravelAsClientIdsWithACountByteOnlyWhereTheTypeHasOne)
{
    const ScratchDir dir;
    loadItemTypes(itemTypeRegistry, dir, R"(
        node GROUP_NONE { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2376] u8 ATTR_CLIENT_ID [u16 3276] }
        node GROUP_NONE { u32 0xE0 u8 ATTR_SERVER_ID [u16 2148] u8 ATTR_CLIENT_ID [u16 3031] }
        node GROUP_FLUID { u32 FLAGS_ITEM u8 ATTR_SERVER_ID [u16 2006] u8 ATTR_CLIENT_ID [u16 2874] }
        node GROUP_SPLASH { u32 0 u8 ATTR_SERVER_ID [u16 2019] u8 ATTR_CLIENT_ID [u16 2886] })");
    const ItemPtr sword = makeItem(2376);
    const ItemPtr coins = makeItem(2148, 37);
    NetworkMessage msg;
    msg.addItem(sword.get());                 // 2 bytes
    msg.addItem(coins.get());                 // 3 bytes
    msg.addItem(2006, 7);                     // fluid: 3 bytes
    msg.addItem(2019, 2);                     // splash: 3 bytes
    msg.addItem(9999, 5);                     // unknown type: client id 0, no count
    msg.addClientItemId(coins.get());         // never a count
    // Client ids go out low byte first: 3276 is 0x0CCC, so CC 0C, and 37 coins end in 25. The
    // length 15 is explicit because the text contains zero bytes.
    EXPECT_EQ(msg.body(), std::string("\xcc\x0c"
                                      "\xd7\x0b\x25"
                                      "\x3a\x0b\x07"
                                      "\x46\x0b\x02"
                                      "\x00\x00"
                                      "\xd7\x0b",
                                      15));

    NetworkMessage out;
    out.addU16(3276);
    out.addU16(1234);  // no type has this client id
    SocketPair pair;
    ASSERT_TRUE(out.sendFrame(pair.far));
    NetworkMessage in;
    ASSERT_TRUE(in.receiveFrame(pair.near, monotonicMillis() + 1000));
    // Reading maps back from client id to server id; an id that no type has gives 0.
    EXPECT_EQ(in.getServerItemId(), 2376);
    EXPECT_EQ(in.getServerItemId(), 0);
}
