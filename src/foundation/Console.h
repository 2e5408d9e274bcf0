// The console: one writer per output stream, consoleOut for standard output and consoleErr for
// the error stream. A write is built from its parts as a stream would print them and goes out in
// one piece, flushed, under one lock for both streams, so the lines of different threads never
// mix. Many texts written here are the system's own, odd spellings included: keep them as they are.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

class Console {
public:
    constexpr explicit Console(std::ostream& target) : stream(target) {}
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The parts and a line end.
    template <typename... Parts>
    void line(const Parts&... parts) const
    {
        write(compose(parts...) + '\n');
    }
    // The parts without a line end: a label that a later write completes.
    template <typename... Parts>
    void text(const Parts&... parts) const
    {
        write(compose(parts...));
    }

private:
    // In a stream of its own, so a format a part sets (a position's fill) never sticks to the console.
    template <typename... Parts>
    static std::string compose(const Parts&... parts)
    {
        std::ostringstream out;
        (out << ... << parts);
        return out.str();
    }
    void write(const std::string& text) const;

    std::ostream& stream;
};

extern const Console consoleOut;  // standard output
extern const Console consoleErr;  // the error stream
