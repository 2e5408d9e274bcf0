// Number and text tools shared by every layer.
#include "foundation/Tools.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>

#include "foundation/Console.h"
#include "foundation/Time.h"

namespace {

// Each thread draws from a sequence of its own, as the runtime generator did, so a connection
// thread that seeds itself never disturbs the sequence of another. A thread that never seeds
// starts from the process seed mixed with its own number, so no two threads repeat each other.
std::atomic<uint32_t> processSeed{1};
// Counts the threads that have used the generator; the first to draw or seed takes number 0 and so
// starts from the process seed itself.
std::atomic<uint32_t> threadCounter{0};

uint32_t& threadRandomState()
{
    // Runs once per thread, at its first draw or seeding. Multiplying by an odd constant keeps
    // different thread numbers different in 32 bits, so the starting states differ too.
    thread_local uint32_t state = processSeed.load() ^ (threadCounter.fetch_add(1) * 0x9E3779B9u);
    return state;
}

}  // namespace

// The classic linear congruential generator with a 15-bit result.
int32_t rand15()
{
    uint32_t& state = threadRandomState();
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the result is taken from
    // bits 16 to 30.
    return int32_t((state >> 16) & 0x7FFF);
}

void seedRandom(uint32_t seed)
{
    threadRandomState() = seed;
}

void seedRandomFromClock()
{
    const uint32_t seed = uint32_t(currentTimeMillis() / 1000);
    // Reaches only threads that first use the generator after this store; those already drawing
    // keep their sequences.
    processSeed = seed;
    seedRandom(seed);
}

int32_t randomRange(int32_t a, int32_t b)
{
    // Widened to 64 bits so that hi - lo + 1 cannot overflow, even for the full int32 range.
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const double r = rand15();
    // Dividing by 32768, one more than the largest draw, keeps the fraction below 1 and so the
    // result at most hi. For 1 to 6, a draw of 32767 gives 5.9998, cut to 5, plus 1 is 6.
    return int32_t(lo + int64_t(r * double(hi - lo + 1) / double(RAND15_MAX + 1)));
}

int32_t atoiOrZero(const char* text)
{
    return text ? std::atoi(text) : 0;
}

bool isSafePathName(const std::string& name)
{
    // Refusing a leading dot rules out "." and "..", and the loop lets no slash or backslash
    // through, so an accepted name stays a single path component.
    if (name.empty() || name.size() > MAX_PATH_NAME_LENGTH || name[0] == '.') return false;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ' && c != '\'' && c != '-' && c != '.') return false;
    }
    return true;
}

int32_t upperChar(int32_t c)
{
    // Byte 0xF7, the division sign, lies between the two accented ranges and has no upper case, so
    // it passes unchanged.
    unsigned char b = static_cast<unsigned char>(c & 0xFF);
    if (b >= 'a' && b <= 'z')
        b = static_cast<unsigned char>(b - 'a' + 'A');
    else if ((b >= 0xE0 && b <= 0xF6) || (b >= 0xF8 && b <= 0xFE))
        b = static_cast<unsigned char>(b - 0x20);
    else if (b == 0xFF)
        b = 0xDF;
    // Bytes from 0x80 up come back negative: 0xE9 becomes 0xC9 and returns as -55. Callers must
    // compare with that in mind.
    return static_cast<signed char>(b);
}

// The destination needs room for the whole source and its terminator; it may be the source itself,
// since each byte is read before it is written.
void upperString(char* dest, const char* source)
{
    while (*source) *dest++ = static_cast<char>(upperChar(static_cast<unsigned char>(*source++)));
    *dest = 0;
}

void upperStringN(char* dest, const char* source, size_t n)
{
    size_t i = 0;
    for (; i < n && source[i]; ++i) dest[i] = static_cast<char>(upperChar(static_cast<unsigned char>(source[i])));
    // A source of n or more characters fills the buffer and leaves no terminator, so the caller
    // must add one or keep to n.
    if (i < n) dest[i] = 0;
}

void upperCaseInPlace(std::string& text)
{
    for (char& c : text) c = static_cast<char>(upperChar(static_cast<unsigned char>(c)));
}

std::string upperCased(const std::string& text)
{
    std::string result = text;
    upperCaseInPlace(result);
    return result;
}

std::string lowerCased(std::string text)
{
    // The cast matters: std::tolower is undefined for negative values other than EOF.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string withArticle(const std::string& name)
{
    if (name.empty()) return name;
    switch (upperChar(static_cast<unsigned char>(name[0]))) {
    case 'A':
    case 'E':
    case 'I':
    case 'O':
    case 'U':
        return "an " + name;
    default:
        return "a " + name;
    }
}

std::string formatHoursMinutes(int64_t ms)
{
    const int64_t hours = int64_t(std::floor(double(ms) / 3600000.0));
    // Only the rest after the whole hours is rounded up: 3,660,001 ms is 1 hour with 60,001 ms
    // left, giving 2 minutes.
    const int64_t minutes = int64_t(std::ceil(double(ms - hours * 3600000) / 60000.0));
    std::string text = std::to_string(hours) + (hours == 1 ? " hour " : " hours ");
    text += std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    return text;
}

void hexDump(const unsigned char* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t line = 0; line < length; line += 16) {
        const size_t n = length - line < 16 ? length - line : 16;
        for (size_t i = 0; i < 16; ++i) {
            if (i < n) {
                text += digits[bytes[line + i] >> 4];
                text += digits[bytes[line + i] & 0xF];
                text += ' ';
            } else {
                // A missing byte takes the same three columns as a printed one, so the text column
                // of a short last line stays aligned.
                text += "   ";
            }
        }
        text += ' ';
        for (size_t i = 0; i < n; ++i) {
            const unsigned char b = bytes[line + i];
            // Bits 5 and 6 are both clear for 0x00 to 0x1F and 0x80 to 0x9F, the Latin-1 control
            // ranges, which are shown as a middle dot.
            text += char((b & 0x60) == 0 ? 0xB7 : b);
        }
        text += '\n';
    }
    consoleErr.text(text);
}

bool fileExists(const char* path)
{
    // Opening for reading is the test, so a file this process may not read counts as absent.
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}
