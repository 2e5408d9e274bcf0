// The network message on any stream of frames from a client, on any received body and any sequence
// of reads, and on any sequence of writes and appends, each step checked against a plain model of
// the rules: a frame is read whole or not at all, and one of no body or of more than a client may
// send is refused; reads take the body's bytes in order and never beyond its end, a text must end
// below the read limit, an overrun read yields 0 or the empty text and marks the message for good;
// a write that does not fit marks the message being built for good, and an append that does not
// fit is refused alone.
#include <sys/socket.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "foundation/LittleEndian.h"
#include "protocol/NetworkMessage.h"

namespace {

using Msg = NetworkMessage;

// What reading the body must give, kept beside the message.
class ReadModel {
public:
    explicit ReadModel(std::string received) : body(std::move(received)) {}

    uint32_t number(size_t width)
    {
        if (!take(width)) return 0;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint32_t(uint8_t(body[at - width + i])) << (8 * i);
        return value;
    }
    std::string text()
    {
        const size_t length = number(2);
        // Offsets in the buffer count the two bytes of the length prefix before the body.
        if (!overrun && 2 + at + length >= size_t(Msg::STRING_READ_LIMIT)) overrun = true;
        if (!take(length)) return "";
        return body.substr(at - length, length);
    }
    std::string remainder()
    {
        if (overrun || at >= body.size()) return "";
        const size_t start = at;
        at = body.size();
        if (2 + body.size() >= size_t(Msg::STRING_READ_LIMIT)) {
            overrun = true;
            return "";
        }
        return body.substr(start);
    }
    void skip(int32_t n)
    {
        if (n < 0 || !take(size_t(n))) at = std::max(at, body.size());
        if (n < 0) overrun = true;
    }
    bool isOverrun() const { return overrun; }

private:
    bool take(size_t n)
    {
        if (overrun || at + n > body.size()) {
            overrun = true;
            return false;
        }
        at += n;
        return true;
    }

    std::string body;
    size_t at = 0;
    bool overrun = false;
};

// The frames as a connection's receive loop reads them, one after the other, until one cannot be.
void fuzzFrames(FuzzedDataProvider& in)
{
    const std::string stream = in.ConsumeRemainingBytesAsString();
    int pair[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    FUZZ_CHECK(::send(pair[1], stream.data(), stream.size(), MSG_NOSIGNAL) == ssize_t(stream.size()));
    ::shutdown(pair[1], SHUT_WR);
    auto msg = std::make_unique<Msg>();
    for (size_t at = 0;;) {
        const bool read = msg->receiveFrame(pair[0]);
        const size_t size = at + 2 <= stream.size() ? readLE16(reinterpret_cast<const uint8_t*>(stream.data() + at)) : 0;
        const bool whole = at + 2 + size <= stream.size() && Msg::isAcceptedBodySize(int64_t(size));
        FUZZ_CHECK(read == whole);
        if (!read) {
            FUZZ_CHECK(msg->getMessageLength() == 0);
            break;
        }
        FUZZ_CHECK(msg->body() == std::string_view(stream).substr(at + 2, size));
        at += 2 + size;
    }
    closeSocket(pair[0]);
    closeSocket(pair[1]);
}

void fuzzReads(FuzzedDataProvider& in)
{
    const std::string body = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, Msg::MAX_BODY_SIZE + 1));
    auto msg = std::make_unique<Msg>();
    const bool accepted = msg->setReceivedBody(body);
    FUZZ_CHECK(accepted == (!body.empty() && body.size() <= size_t(Msg::MAX_BODY_SIZE)));
    if (!accepted) {
        FUZZ_CHECK(msg->getMessageLength() == 0 && msg->body().empty());
        return;
    }
    FUZZ_CHECK(msg->body() == body);
    ReadModel model(body);
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0: FUZZ_CHECK(msg->getByte() == model.number(1)); break;
        case 1: FUZZ_CHECK(msg->getU16() == model.number(2)); break;
        case 2: FUZZ_CHECK(msg->getU32() == model.number(4)); break;
        case 3: {
            const Position pos = msg->getPosition();
            const int32_t x = int32_t(model.number(2));
            const int32_t y = int32_t(model.number(2));
            const int32_t z = int32_t(model.number(1));
            FUZZ_CHECK(pos.x == x && pos.y == y && pos.z == z);
            break;
        }
        case 4: FUZZ_CHECK(msg->getString() == model.text()); break;
        case 5: FUZZ_CHECK(msg->getRemainder() == model.remainder()); break;
        case 6: {
            const int32_t n = in.ConsumeIntegralInRange<int32_t>(-2, Msg::BUFFER_SIZE + 2);
            msg->skipBytes(n);
            model.skip(n);
            break;
        }
        }
        FUZZ_CHECK(msg->isOverrun() == model.isOverrun());
    }
}

// What building a message must give: its body so far and whether a write failed to fit.
struct BuildModel {
    std::string body;
    bool overflowed = false;

    // Writes keep the two prefix bytes and the body within the limit of what may be added.
    bool fits(size_t n) const { return !overflowed && 2 + body.size() + n <= size_t(Msg::ADD_LIMIT); }
    void add(const std::string& bytes)
    {
        if (fits(bytes.size())) {
            body += bytes;
        } else {
            overflowed = true;
        }
    }
    void addNumber(uint32_t value, size_t width)
    {
        std::string bytes;
        for (size_t i = 0; i < width; ++i) bytes += char(value >> (8 * i));
        add(bytes);
    }
    void addText(std::string text, bool cut)
    {
        text = text.substr(0, text.find('\0'));  // a text ends at its first NUL byte
        if (cut && text.size() > size_t(Msg::MAX_ADDED_STRING)) text.resize(size_t(Msg::MAX_ADDED_STRING));
        if (text.size() > size_t(Msg::MAX_ADDED_STRING)) {
            overflowed = true;
            return;
        }
        std::string bytes;
        bytes += char(text.size());
        bytes += char(text.size() >> 8);
        add(bytes + text);
    }
};

void build(FuzzedDataProvider& in, Msg& msg, BuildModel& model, int steps)
{
    for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: {
            const uint8_t value = in.ConsumeIntegral<uint8_t>();
            msg.addByte(value);
            model.addNumber(value, 1);
            break;
        }
        case 1: {
            const uint16_t value = in.ConsumeIntegral<uint16_t>();
            msg.addU16(value);
            model.addNumber(value, 2);
            break;
        }
        case 2: {
            const uint32_t value = in.ConsumeIntegral<uint32_t>();
            msg.addU32(value);
            model.addNumber(value, 4);
            break;
        }
        case 3:
        case 4: {
            // Long texts from few input bytes: a piece repeated.
            const std::string piece = in.ConsumeRandomLengthString(64);
            const size_t times = in.ConsumeIntegralInRange<size_t>(1, 300);
            std::string text;
            for (size_t i = 0; i < times; ++i) text += piece;
            const bool cut = step % 2 == 0;
            if (cut) {
                msg.addStringCut(text);
            } else {
                msg.addString(text);
            }
            model.addText(text, cut);
            break;
        }
        case 5: {
            const Position pos(in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint8_t>());
            msg.addPosition(pos);
            model.addNumber(uint32_t(pos.x), 2);
            model.addNumber(uint32_t(pos.y), 2);
            model.addNumber(uint32_t(pos.z), 1);
            break;
        }
        }
        FUZZ_CHECK(msg.hasOverflowed() == model.overflowed);
        if (!model.overflowed) FUZZ_CHECK(msg.body() == model.body);
    }
}

void fuzzWrites(FuzzedDataProvider& in)
{
    // Parts built and appended to a long-lived output buffer, as a connection queues its messages.
    auto buffer = std::make_unique<Msg>();
    BuildModel bufferModel;
    while (in.remaining_bytes() > 0) {
        auto part = std::make_unique<Msg>();
        BuildModel partModel;
        build(in, *part, partModel, in.ConsumeIntegralInRange<int>(1, 8));
        const bool fits = !partModel.overflowed && bufferModel.fits(partModel.body.size());
        FUZZ_CHECK(buffer->appendBody(*part) == fits);
        if (fits) bufferModel.body += partModel.body;
        FUZZ_CHECK(!buffer->hasOverflowed());
        FUZZ_CHECK(buffer->body() == bufferModel.body);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: fuzzWrites(in); break;
    case 1: fuzzReads(in); break;
    case 2: fuzzFrames(in); break;
    }
    return 0;
}
