// The diagnostic logger; it writes to standard output.
#include "server/Logger.h"

#include "foundation/Console.h"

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
    // "Messafe" is the system's own text, spelling and all.
    consoleOut.line("Channel: ", channel, "\nType: ", kindName(kind), "\nLevel: ", level, "\nMessafe: ", message,
                    "\nFunc: ", function, "\nLine: ", line, "\nFile: ", file);
}
