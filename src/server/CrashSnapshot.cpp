// The /proc readers and the calendar arithmetic of the crash report. /proc/self/maps can be long,
// so it is read in chunks keeping only the start of each line (its address range).
#include "server/CrashSnapshot.h"

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>

namespace {

constexpr size_t PROC_FILE_BYTES = 4096;

// Reads the start of a small /proc file into the buffer, NUL-terminated; its length, or -1.
long readProcFile(const char* path, char (&buffer)[PROC_FILE_BYTES])
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t length = 0;
    while (length < sizeof buffer - 1) {
        const ssize_t got = read(fd, buffer + length, sizeof buffer - 1 - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += size_t(got);
    }
    close(fd);
    buffer[length] = '\0';
    return long(length);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at text, after blanks; text moves past it.
bool parseDecimal(const char*& text, uint64_t& value)
{
    while (*text == ' ' || *text == '\t') ++text;
    if (!isDigit(*text)) return false;
    value = 0;
    while (isDigit(*text)) value = value * 10 + uint64_t(*text++ - '0');
    return true;
}

int hexDigit(char c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseHex(const char*& text, const char* end, uint64_t& value)
{
    const char* start = text;
    value = 0;
    for (int digit; text < end && (digit = hexDigit(*text)) >= 0; ++text) value = value * 16 + uint64_t(digit);
    return text != start;
}

// The number after "key" at the start of a line, as in "Threads:\t4".
bool findKeyedNumber(const char* text, const char* key, uint64_t& value)
{
    const size_t keyLength = std::strlen(key);
    for (const char* line = text; *line; ) {
        if (std::strncmp(line, key, keyLength) == 0) {
            const char* at = line + keyLength;
            return parseDecimal(at, value);
        }
        const char* next = std::strchr(line, '\n');
        if (!next) break;
        line = next + 1;
    }
    return false;
}

// A maps line starts "from-to ", both hexadecimal.
bool parseRange(const char* line, size_t length, uint64_t& from, uint64_t& to)
{
    const char* at = line;
    const char* end = line + length;
    if (!parseHex(at, end, from) || at == end || *at != '-') return false;
    ++at;
    return parseHex(at, end, to);
}

}  // namespace

CivilTime civilTime(int64_t seconds)
{
    // Days to a proleptic Gregorian date, counting in 400-year eras from 0000-03-01.
    int64_t days = seconds / 86400;
    int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    CivilTime time{};
    time.weekday = uint32_t(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    time.hour = uint32_t(secondOfDay / 3600);
    time.minute = uint32_t(secondOfDay / 60 % 60);
    time.second = uint32_t(secondOfDay % 60);

    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    time.day = uint32_t(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    time.month = uint32_t(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    time.year = yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0);
    return time;
}

bool readMemoryState(MemoryState& memory)
{
    char text[PROC_FILE_BYTES];
    if (readProcFile("/proc/meminfo", text) < 0) return false;
    return findKeyedNumber(text, "MemTotal:", memory.totalKiB) &&
           findKeyedNumber(text, "MemAvailable:", memory.availableKiB);
}

bool readProcessTimes(ProcessTimes& times)
{
    char text[PROC_FILE_BYTES];
    const long length = readProcFile("/proc/self/stat", text);
    if (length <= 0) return false;
    // The program name in parentheses may hold blanks and parentheses itself; fields are counted
    // from the last ')', which ends field 2.
    const char* at = text + length;
    while (at > text && *at != ')') --at;
    if (*at != ')') return false;
    ++at;
    uint64_t value = 0;
    for (int field = 3; field <= 22; ++field) {
        while (*at == ' ') ++at;
        const char* token = at;
        while (*at && *at != ' ') ++at;
        if (at == token) return false;
        if (field == 14 || field == 15 || field == 22) {
            const char* number = token;
            if (!parseDecimal(number, value)) return false;
            if (field == 14) times.userTicks = value;
            if (field == 15) times.kernelTicks = value;
            if (field == 22) times.startTicks = value;
        }
    }
    return true;
}

bool readThreadCount(uint64_t& threads)
{
    char text[PROC_FILE_BYTES];
    return readProcFile("/proc/self/status", text) >= 0 && findKeyedNumber(text, "Threads:", threads);
}

uint64_t mappingEnd(uint64_t address)
{
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char chunk[1024];
    char line[64];  // "from-to " fits; the rest of a line is not needed
    size_t lineLength = 0;
    uint64_t end = 0;
    while (end == 0) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got && end == 0; ++i) {
            if (chunk[i] != '\n') {
                if (lineLength < sizeof line) line[lineLength++] = chunk[i];
                continue;
            }
            uint64_t from, to;
            if (parseRange(line, lineLength, from, to) && address >= from && address < to) end = to;
            lineLength = 0;
        }
    }
    close(fd);
    return end;
}

int64_t readBootTime()
{
    std::ifstream in("/proc/stat");
    std::string key;
    int64_t value;
    while (in >> key) {
        if (key == "btime" && in >> value) return value;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

int64_t localUtcOffset()
{
    const time_t now = time(nullptr);
    struct tm local {};
    if (!localtime_r(&now, &local)) return 0;
    return local.tm_gmtoff;
}

uint64_t programLoadOffset()
{
    uint64_t offset = 0;
    // The first object listed is the program itself.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<uint64_t*>(data) = info->dlpi_addr;
            return 1;
        },
        &offset);
    return offset;
}
