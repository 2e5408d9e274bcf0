// A crash reporter that a thread installs for itself: while it is installed, a fatal signal on
// that thread (segmentation fault, bus error, illegal instruction, floating-point exception)
// appends a report with a stack dump to report.txt and ends the process. Threads without one die
// as they would have; start-up installs none.
#pragma once

#include <csignal>
#include <cstdint>

class ReportStream;
class SymbolMap;

constexpr const char* SYMBOL_MAP_FILE = "vkserv.map";  // in the working directory
constexpr const char* CRASH_REPORT_FILE = "report.txt";

class CrashReporter {
public:
    CrashReporter() = default;
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Loads the symbol map when it is not loaded yet, then protects the calling thread; false
    // when this reporter is installed already.
    bool install();
    // Takes the reporter off its thread; false when it is not installed. Reporters of one thread
    // come off in the reverse order of installation.
    bool remove();

    // The signal handler. On a thread with a reporter it writes the report and ends the process;
    // on any other thread it hands the signal to what handled it before.
    static void writeReport(int signal, siginfo_t* info, void* context);
    // The value and, when the eight bytes at that address can be read, " -> " and the word there.
    static void printValue(ReportStream& out, uint64_t value);
    // The words from `from` up to `to`, the ones near the frames and the first symbol addresses
    // shown, and each word that names a symbol.
    static void dumpStack(ReportStream& out, const SymbolMap& symbols, uint64_t from, uint64_t to,
                          uint64_t frameBase);
    // Reads the symbol map once per process; false when it was read before or holds no ".text"
    // line. A missing file ends the process.
    static bool loadSymbolMap();

private:
    bool installed = false;
    CrashReporter* previous = nullptr;  // the thread's latest reporter before this one
};
