// The diagnostic logger; it writes to standard output.
#include "server/Logger.h"

#include <iostream>

Logger* Logger::getInstance()
{
    static Logger* instance = new Logger;
    return instance;
}

const char* Logger::kindName(int kind)
{
    switch (kind) {
    case EVENT: return "event";
    case WARNING: return "warning";
    case ERROR: return "error";
    default: return "";
    }
}

void Logger::logMessage(const std::string& channel, int kind, int level, const std::string& message,
                        const std::string& function, int line, const std::string& file)
{
    std::cout << "Channel: " << channel << "\n"
              << "Type: " << kindName(kind) << "\n"
              << "Level: " << level << "\n"
              << "Messafe: " << message << "\n"
              << "Func: " << function << "\n"
              << "Line: " << line << "\n"
              << "File: " << file << std::endl;
}
