// A program the crash reporter's tests run: it installs reporters and faults on purpose in the
// way its first argument names, so that a test can read what the process leaves behind. Before a
// fault it prints the address of a marked word (given to rbx) and its own count of threads.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "server/CrashReporter.h"

// The functions a report names must stay whole and global: the map lists global symbols only.
#if defined(__clang__)
#define PROBE_FUNCTION __attribute__((noinline, optnone))
#else
#define PROBE_FUNCTION __attribute__((noipa))
#endif

uint64_t markedWord = 0x1122334455667788;
volatile int* unmappedPage = nullptr;

namespace {

void say(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

int countThreads()
{
    int threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
    return threads;
}

}  // namespace

// rbx gets the marked word's address and r12 zero before each fault.
PROBE_FUNCTION void faultInProbe(int signal)
{
    switch (signal) {
    case SIGSEGV:
        asm volatile("movq %0, %%rbx\n\txorl %%r12d, %%r12d\n\tmovl $1, (%1)"
                     :
                     : "r"(&markedWord), "r"(unmappedPage)
                     : "rbx", "r12", "memory");
        break;
    case SIGILL:
        asm volatile("movq %0, %%rbx\n\txorl %%r12d, %%r12d\n\tud2" : : "r"(&markedWord) : "rbx", "r12");
        break;
    case SIGFPE:
        asm volatile("movq %0, %%rbx\n\txorl %%r12d, %%r12d\n\txorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx"
                     :
                     : "r"(&markedWord)
                     : "rbx", "r12", "rax", "rcx", "rdx");
        break;
    }
}

PROBE_FUNCTION void faultFromCaller(int signal)
{
    say("marked " + hex(reinterpret_cast<uint64_t>(&markedWord)));
    say("threads " + std::to_string(countThreads()));
    faultInProbe(signal);
    say("survived");
}

// Each frame hands its own down, so no call can become a jump.
PROBE_FUNCTION int recurseInProbe(volatile char* caller)
{
    volatile char frame[256];
    frame[0] = caller ? caller[0] : 0;
    if (frame[0] == 1) return 0;  // never, but the recursion has an end as far as the compiler knows
    return recurseInProbe(frame) + frame[0];
}

PROBE_FUNCTION void protectedThread()
{
    CrashReporter reporter;
    reporter.install();
    faultFromCaller(SIGSEGV);
}

void previousHandler(int)
{
    const char text[] = "previous handler\n";
    write(STDOUT_FILENO, text, sizeof text - 1);
    _exit(3);
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    unmappedPage = static_cast<volatile int*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));

    CrashReporter reporter;
    if (mode == "segv" || mode == "ill" || mode == "fpe") {
        reporter.install();
        faultFromCaller(mode == "segv" ? SIGSEGV : mode == "ill" ? SIGILL : SIGFPE);
    } else if (mode == "thread-segv") {
        std::thread(protectedThread).join();
    } else if (mode == "nested") {
        reporter.install();
        CrashReporter inner;
        inner.install();
        inner.remove();
        faultFromCaller(SIGSEGV);
    } else if (mode == "overflow") {
        reporter.install();
        say("threads " + std::to_string(countThreads()));
        recurseInProbe(nullptr);
    } else if (mode == "removed") {
        reporter.install();
        reporter.remove();
        faultFromCaller(SIGSEGV);
    } else if (mode == "unprotected-thread" || mode == "previous-handler") {
        if (mode == "previous-handler") signal(SIGSEGV, previousHandler);
        reporter.install();
        std::thread([] { faultFromCaller(SIGSEGV); }).join();
    } else if (mode == "retry" && argc > 2) {
        // The map in the working directory has no ".text" line; argv[2] is one that has.
        reporter.install();
        reporter.remove();
        std::filesystem::copy_file(argv[2], SYMBOL_MAP_FILE, std::filesystem::copy_options::overwrite_existing);
        const bool second = CrashReporter::loadSymbolMap();
        const bool third = CrashReporter::loadSymbolMap();
        say("loads " + std::to_string(second) + " " + std::to_string(third));
        reporter.install();
        faultFromCaller(SIGSEGV);
    } else {
        say("unknown mode");
        return 2;
    }
    say("survived");
    return 0;
}
