// Installing crash reporters and writing their report. Signal actions belong to the process, so
// one handler serves every thread, and a per-thread mark (the thread's latest reporter) tells a
// protected thread from one that is not. A protected thread gets an alternate signal stack, so a
// stack overflow can be reported too. What the handler needs is prepared at installation; the
// handler formats into fixed buffers and writes with write(2).
#include "server/CrashReporter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "foundation/Console.h"
#include "foundation/Lock.h"
#include "server/CrashSnapshot.h"
#include "server/ReportStream.h"
#include "server/SymbolMap.h"

namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t ALT_STACK_BYTES = 128 * 1024;
constexpr const char* STARS = "*****************************************************";  // 53
constexpr uint64_t WORD = sizeof(uint64_t);
constexpr uint64_t FRAME_REACH = 9;      // words shown on each side of a frame base
constexpr uint64_t FIRST_WORDS = 20;     // words shown from the stack pointer on
constexpr uint64_t AFTER_SYMBOL = 9;     // words shown after the first one in the symbols' range

#if defined(__clang__)
constexpr const char* COMPILER = "clang " __clang_version__;
#elif defined(__GNUC__)
constexpr const char* COMPILER = "GCC " __VERSION__;
#else
constexpr const char* COMPILER = "unknown compiler";
#endif

struct Register {
    const char* label;
    int index;  // into the signal context's general registers
};
constexpr Register REGISTERS[] = {
    {"rax = ", REG_RAX}, {"rbx = ", REG_RBX}, {"rcx = ", REG_RCX}, {"rdx = ", REG_RDX},
    {"rsi = ", REG_RSI}, {"rdi = ", REG_RDI}, {"rbp = ", REG_RBP}, {"rsp = ", REG_RSP},
    {"r8 = ", REG_R8},   {"r9 = ", REG_R9},   {"r10 = ", REG_R10}, {"r11 = ", REG_R11},
    {"r12 = ", REG_R12}, {"r13 = ", REG_R13}, {"r14 = ", REG_R14}, {"r15 = ", REG_R15},
};

constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct ThreadState {
    CrashReporter* latest;  // the installed mark: the thread's reporter on top, or none
    void* altStack;         // given with the thread's first reporter, taken back with its last
    stack_t previousAltStack;
};
thread_local ThreadState threadState;

// Process-wide; written under the install lock before any handler can need them.
Lock installLock;
std::atomic<const SymbolMap*> loadedSymbols{nullptr};  // published whole once read, never freed
const SymbolMap noSymbols;
bool handlersInstalled = false;
struct sigaction previousActions[std::size(FATAL_SIGNALS)];
int64_t bootTime = 0;
uint64_t clockTicks = 100;
std::atomic<int64_t> utcOffset{0};
std::atomic<bool> reporting{false};

const SymbolMap& symbolsForReport()
{
    const SymbolMap* symbols = loadedSymbols.load(std::memory_order_acquire);
    return symbols ? *symbols : noSymbols;
}

void prepareProcess()
{
    utcOffset = localUtcOffset();  // again at each installation, to follow changes of daylight time
    if (handlersInstalled) return;
    prepareWordReads();
    bootTime = readBootTime();
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks > 0) clockTicks = uint64_t(ticks);

    struct sigaction action {};
    action.sa_sigaction = &CrashReporter::writeReport;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) sigaction(FATAL_SIGNALS[i], &action, &previousActions[i]);
    handlersInstalled = true;
}

void giveThreadAnAltStack()
{
    void* stack = mmap(nullptr, ALT_STACK_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return;  // reports then run on the thread's own stack
    stack_t ours{};
    ours.ss_sp = stack;
    ours.ss_size = ALT_STACK_BYTES;
    if (sigaltstack(&ours, &threadState.previousAltStack) != 0) {
        munmap(stack, ALT_STACK_BYTES);
        return;
    }
    threadState.altStack = stack;
}

void takeBackAltStack()
{
    if (!threadState.altStack) return;
    sigaltstack(&threadState.previousAltStack, nullptr);
    munmap(threadState.altStack, ALT_STACK_BYTES);
    threadState.altStack = nullptr;
}

// A thread without a reporter: the signal goes where it went before the first installation.
void passOn(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    size_t slot = 0;
    while (slot + 1 < std::size(FATAL_SIGNALS) && FATAL_SIGNALS[slot] != signal) ++slot;
    const struct sigaction& before = previousActions[slot];
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        if (before.sa_flags & SA_SIGINFO) before.sa_sigaction(signal, info, context);
        else before.sa_handler(signal);
    } else {
        const bool sent = info->si_code <= 0;  // by kill or raise rather than by a fault
        if (!sent || before.sa_handler == SIG_DFL) {
            // A fault strikes again when the instruction reruns; a sent signal is raised again,
            // and stays pending until this handler returns.
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            sigaction(signal, &fallback, nullptr);
            if (sent) raise(signal);
        }
    }
    errno = savedErrno;
}

void writeTwoDigits(ReportStream& out, uint32_t value)
{
    out << char('0' + value / 10 % 10) << char('0' + value % 10);
}

// As ctime writes it, line end included: "Thu Jan  1 00:00:00 1970".
void writeCtime(ReportStream& out, const CivilTime& time)
{
    out << WEEKDAYS[time.weekday] << ' ' << MONTHS[time.month - 1] << ' ' << (time.day < 10 ? " " : "") << time.day
        << ' ';
    writeTwoDigits(out, time.hour);
    out << ':';
    writeTwoDigits(out, time.minute);
    out << ':';
    writeTwoDigits(out, time.second);
    out << ' ' << time.year << '\n';
}

void writeCpuTime(ReportStream& out, uint64_t ticks)
{
    const uint64_t ms = ticks * 1000 / clockTicks;
    out << ms / 3600000 << ':' << ms % 3600000 / 60000 << ':' << ms % 60000 / 1000 << '.' << ms % 1000;
}

void writeProcessState(ReportStream& out)
{
    MemoryState memory;
    readMemoryState(memory);
    out << "Memory load: " << memory.loadPercent() << '\n';
    out << "Total phys: " << memory.totalKiB << " K availble phys: " << memory.availableKiB << " K\n";

    ProcessTimes times;
    readProcessTimes(times);
    const CivilTime start = civilTime(bootTime + int64_t(times.startTicks / clockTicks));
    out << "Start time: " << start.day << '-' << start.month << '-' << start.year << "  " << start.hour << ':'
        << start.minute << ':' << start.second << '\n';
    out << "Kernel time: ";
    writeCpuTime(out, times.kernelTicks);
    out << '\n' << "User time: ";
    writeCpuTime(out, times.userTicks);
    out << '\n';

    uint64_t threads;
    if (readThreadCount(threads)) out << "Threads: " << threads << '\n';
}

void writeReportBody(ReportStream& out, int signal, const ucontext_t& context)
{
    const greg_t* registers = context.uc_mcontext.gregs;
    const SymbolMap& symbols = symbolsForReport();

    out << STARS << '\n';
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    out << "Error report - ";
    writeCtime(out, civilTime(now.tv_sec + utcOffset.load(std::memory_order_relaxed)));
    out << '\n';
    out << "Compiler info - " << COMPILER << '\n';
    out << "Compilation Date - " << __DATE__ " " __TIME__ << "\n\n";
    writeProcessState(out);
    out << '\n';

    const uint64_t instruction = uint64_t(registers[REG_RIP]);
    out << "Exception: " << Hex{uint64_t(signal)} << " at rip = " << Hex{instruction};
    if (const char* name = symbols.nameOf(instruction)) out << '(' << name << ')';
    out << '\n';
    for (const Register& r : REGISTERS) {
        out << r.label;
        CrashReporter::printValue(out, uint64_t(registers[r.index]));
        out << '\n';
    }
    out << "efl = " << Hex{uint64_t(registers[REG_EFL])} << "\n\n";

    out << "---Stack Trace---\n";
    const uint64_t stackPointer = uint64_t(registers[REG_RSP]);
    const uint64_t stackEnd = mappingEnd(stackPointer);
    out << "From: " << Hex{stackPointer} << " to: " << Hex{stackEnd} << '\n';
    CrashReporter::dumpStack(out, symbols, stackPointer, stackEnd, uint64_t(registers[REG_RBP]));
    out << STARS << '\n';
}

bool within(uint64_t address, uint64_t base, uint64_t words)
{
    return (address >= base ? address - base : base - address) <= words * WORD;
}

}  // namespace

CrashReporter::~CrashReporter()
{
    if (installed) remove();
}

bool CrashReporter::install()
{
    ScopedLock lock(installLock, "CrashReporter::install");
    if (!loadedSymbols.load(std::memory_order_acquire)) loadSymbolMap();
    if (installed) return false;
    prepareProcess();
    if (!threadState.latest) giveThreadAnAltStack();
    previous = threadState.latest;
    threadState.latest = this;
    installed = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the mark is set before any later fault
    return true;
}

bool CrashReporter::remove()
{
    if (!installed) return false;
    threadState.latest = previous;
    installed = false;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!threadState.latest) takeBackAltStack();
    return true;
}

bool CrashReporter::loadSymbolMap()
{
    ScopedLock lock(installLock, "CrashReporter::loadSymbolMap");
    if (loadedSymbols.load(std::memory_order_acquire)) return false;
    std::ifstream file(SYMBOL_MAP_FILE);
    if (!file) {
        consoleOut.line("Failed loading symbols. ", SYMBOL_MAP_FILE, " not found. ");
        std::string line;
        std::getline(std::cin, line);  // the pause before the end; returns at end of input too
        std::exit(1);
    }
    auto* symbols = new SymbolMap;
    if (!symbols->read(file)) {
        delete symbols;
        return false;
    }
    symbols->setLoadOffset(programLoadOffset());
    loadedSymbols.store(symbols, std::memory_order_release);
    return true;
}

void CrashReporter::writeReport(int signal, siginfo_t* info, void* context)
{
    if (!threadState.latest) {
        passOn(signal, info, context);
        return;
    }
    // Threads that fault while another one reports wait here; the report's end ends them all.
    if (reporting.exchange(true)) {
        for (;;) pause();
    }
    ReportStream(STDOUT_FILENO) << "Error: generating report file...\n";
    const int file = open(CRASH_REPORT_FILE, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    {
        ReportStream out(file >= 0 ? file : STDOUT_FILENO);
        writeReportBody(out, signal, *static_cast<const ucontext_t*>(context));
    }
    if (file >= 0) close(file);
    ReportStream(STDOUT_FILENO) << "Please send the file report.txt to support service ;). Thanks\n"
                                << "Error report generated. Killing server.\n";
    _exit(1);
}

void CrashReporter::printValue(ReportStream& out, uint64_t value)
{
    out << Hex{value};
    uint64_t stored;
    if (readWord(value, stored)) out << " -> " << Hex{stored};
}

void CrashReporter::dumpStack(ReportStream& out, const SymbolMap& symbols, uint64_t from, uint64_t to,
                              uint64_t frameBase)
{
    uint64_t inRangeSeen = 0;      // words whose value lies in the symbols' range
    uint64_t sinceFirstInRange = 0;
    uint64_t index = 0;
    for (uint64_t at = from; at < to && to - at >= WORD; at += WORD, ++index) {
        uint64_t value;
        if (!readWord(at, value)) break;
        if (inRangeSeen > 0) ++sinceFirstInRange;
        if (index < FIRST_WORDS || sinceFirstInRange <= AFTER_SYMBOL || within(at, frameBase, FRAME_REACH)) {
            out << Hex{at} << " | ";
            printValue(out, value);
            if (at == frameBase) {
                out << " \\\\\\\\\\\\ stack frame //////";
            } else if (at == frameBase + WORD) {
                out << " <-- ret";
            } else if (at == frameBase + FRAME_REACH * WORD) {
                uint64_t callerFrame;
                frameBase = readWord(frameBase, callerFrame) ? callerFrame : 0;
            }
            out << '\n';
        }
        if (symbols.inRange(value)) {
            ++inRangeSeen;
            if (const char* name = symbols.nameOf(value)) out << Hex{at} << "  " << name << '(' << Hex{value} << ")\n";
        }
    }
}
