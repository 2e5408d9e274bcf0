// Output for code that runs in a signal handler: texts and numbers formatted into a fixed buffer
// and handed to write(2), and a read of a memory word that cannot fault. Nothing here allocates
// or takes a lock.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

// A number written in hexadecimal with the prefix "0x", zero included.
struct Hex {
    uint64_t value;
};

class ReportStream {
public:
    explicit ReportStream(int fd) : fd_(fd) {}
    ~ReportStream() { flush(); }
    ReportStream(const ReportStream&) = delete;
    ReportStream& operator=(const ReportStream&) = delete;

    ReportStream& operator<<(const char* text);
    ReportStream& operator<<(char c);  // a line end writes the buffer out
    ReportStream& operator<<(Hex number);
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    ReportStream& operator<<(T number)
    {
        if (number < 0) {
            put('-');
            return decimal(0 - static_cast<uint64_t>(number));
        }
        return decimal(static_cast<uint64_t>(number));
    }

    void flush();

private:
    ReportStream& decimal(uint64_t number);
    void put(char c);

    int fd_;
    char buffer_[256];
    size_t length_ = 0;
};

// Makes readWord usable; call once outside a signal handler before the first read.
bool prepareWordReads();
// Copies the eight bytes at the address into value when they can be read, false when they
// cannot. It never faults, and sanitizers do not see the read. One caller at a time.
bool readWord(uint64_t address, uint64_t& value);
