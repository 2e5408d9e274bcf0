// The two console writers and the lock they share.
#include "foundation/Console.h"

#include <iostream>
#include <mutex>

const Console consoleOut(std::cout);
const Console consoleErr(std::cerr);

namespace {

// Never destroyed: detached threads may still write while the process exits.
std::mutex& consoleLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

}  // namespace

void Console::write(const std::string& text) const
{
    std::lock_guard<std::mutex> guard(consoleLock());
    stream << text << std::flush;
}
