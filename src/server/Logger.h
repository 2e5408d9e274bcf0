// A console logger for diagnostics: one process-wide instance that prints a message with its
// channel, kind, level and place in the source, one field per line.
#pragma once

#include <string>

class Logger {
public:
    enum Kind { EVENT = 0, WARNING = 1, ERROR = 2 };

    // The first call creates the instance; make it before other threads might log.
    static Logger* getInstance();

    void logMessage(const std::string& channel, int kind, int level, const std::string& message,
                    const std::string& function, int line, const std::string& file);

    // "event", "warning", "error"; any other number gives the empty text.
    static const char* kindName(int kind);

private:
    Logger() = default;
};
