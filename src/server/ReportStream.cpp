// The fixed-buffer writer and the fault-free word read: the kernel copies the word into a pipe
// and back, and answers EFAULT for an address that is not readable.
#include "server/ReportStream.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// Formats report text into a buffer that goes out when full, on request or at a line end sent as a
// single character, and probes memory words through a pipe. prepareWordReads opens the pipe once
// and publishes its ends here; until that succeeds, readWord answers false.
std::atomic<int> pipeReadEnd{-1};
std::atomic<int> pipeWriteEnd{-1};

// Raw system calls, so that no interceptor of a sanitizer inspects the memory being probed.
long retrying(long (*call)(int, void*, size_t), int fd, void* data, size_t size)
{
    long result;
    do result = call(fd, data, size);
    while (result < 0 && errno == EINTR);
    return result;
}

long rawWrite(int fd, void* data, size_t size) { return syscall(SYS_write, fd, data, size); }
long rawRead(int fd, void* data, size_t size) { return syscall(SYS_read, fd, data, size); }

}  // namespace

// A line end inside the text does not flush, unlike one sent as a char.
ReportStream& ReportStream::operator<<(const char* text)
{
    while (*text) put(*text++);
    return *this;
}

ReportStream& ReportStream::operator<<(char c)
{
    put(c);
    if (c == '\n') flush();
    return *this;
}

ReportStream& ReportStream::operator<<(Hex number)
{
    char digits[16];
    size_t count = 0;
    uint64_t rest = number.value;
    // Digits come out lowest first and are printed backwards; testing after the first pass gives
    // zero its one digit.
    do {
        digits[count++] = "0123456789abcdef"[rest & 0xF];
        rest >>= 4;
    } while (rest != 0);
    put('0');
    put('x');
    while (count > 0) put(digits[--count]);
    return *this;
}

ReportStream& ReportStream::decimal(uint64_t number)
{
    // The largest 64-bit number has exactly 20 decimal digits.
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = char('0' + number % 10);
        number /= 10;
    } while (number != 0);
    while (count > 0) put(digits[--count]);
    return *this;
}

void ReportStream::put(char c)
{
    if (length_ == sizeof buffer_) flush();
    buffer_[length_++] = c;
}

void ReportStream::flush()
{
    size_t done = 0;
    while (done < length_) {
        const long written = retrying(rawWrite, fd_, buffer_ + done, length_ - done);
        if (written <= 0) break;  // nowhere left to report to
        done += size_t(written);
    }
    // Emptied even after a failed write, dropping the unsent bytes, so put has room again after a
    // flush.
    length_ = 0;
}

bool prepareWordReads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int ends[2];
        // A failure still uses up the single call, so later calls return false as well.
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        pipeReadEnd = ends[0];
        pipeWriteEnd = ends[1];
    });
    return pipeWriteEnd >= 0;
}

bool readWord(uint64_t address, uint64_t& value)
{
    const int in = pipeReadEnd.load(std::memory_order_relaxed);
    const int out = pipeWriteEnd.load(std::memory_order_relaxed);
    if (out < 0) return false;
    if (retrying(rawWrite, out, reinterpret_cast<void*>(address), sizeof value) != long(sizeof value)) return false;
    // Reading the word back also empties the pipe for the next probe.
    return retrying(rawRead, in, &value, sizeof value) == long(sizeof value);
}
