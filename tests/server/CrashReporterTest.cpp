// The crash reporter: installing and removing on a thread, the value and stack dump lines on
// memory the test lays out, and whole reports written by a probe program that faults on purpose
// in a process of its own (tests/server/CrashProbe.cpp), reading its own linker map.
#include "server/CrashReporter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/ReportStream.h"
#include "server/SymbolMap.h"
#include "support/TestSupport.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;  // the runtime handles faults of threads without a reporter
#else
constexpr bool SANITIZED = false;
#endif

const std::string STARS(53, '*');
const std::string FRAME_MARK = " \\\\\\\\\\\\ stack frame //////";
const std::string RETURN_MARK = " <-- ret";

std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

// What a ReportStream writes, through a pipe.
std::string written(const std::function<void(ReportStream&)>& write)
{
    int ends[2];
    if (pipe(ends) != 0) return "pipe failed";
    {
        ReportStream out(ends[1]);
        write(out);
    }
    close(ends[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    close(ends[0]);
    return text;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

SymbolMap symbolsAt(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    std::string text = ".text           0x0000000000001000      0x3000\n";
    for (const auto& [address, name] : entries) text += std::string("                ") + address + "                " + name + "\n";
    SymbolMap symbols;
    std::istringstream in(text);
    symbols.read(in);
    return symbols;
}

}  // namespace

TEST(CrashReporter, PrintValueShowsTheWordAtTheValueOnlyWhenAllEightBytesCanBeRead)
{
    ASSERT_TRUE(prepareWordReads());
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    char* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    const uint64_t stored = 0xfeedface12345678;
    std::memcpy(pages + page - 8, &stored, 8);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    const uint64_t lastWord = reinterpret_cast<uint64_t>(pages) + page - 8;

    struct Case {
        uint64_t value;
        std::string expected;
    };
    const Case cases[] = {
        {lastWord, hex(lastWord) + " -> 0xfeedface12345678"},
        {lastWord + 4, hex(lastWord + 4)},    // four bytes readable, four in the next page
        {lastWord + 8, hex(lastWord + 8)},    // a page that cannot be read
        {0, "0x0"},
        {0x1800, "0x1800"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written([&](ReportStream& out) { CrashReporter::printValue(out, c.value); }), c.expected);
    munmap(pages, 2 * page);
}

namespace {

// Words laid out as a stack to dump: by default each holds its own index, a number no address
// can have; some hold symbol addresses or the address of another word (a saved frame base).
class FakeStack {
public:
    explicit FakeStack(size_t words) : words_(words), pointsTo_(words, SIZE_MAX)
    {
        for (size_t i = 0; i < words; ++i) words_[i] = i;
    }
    uint64_t address(size_t i) const { return reinterpret_cast<uint64_t>(&words_[i]); }
    void set(size_t i, uint64_t value) { words_[i] = value; }
    void pointTo(size_t i, size_t target)
    {
        words_[i] = address(target);
        pointsTo_[i] = target;
    }

    std::string dump(const SymbolMap& symbols, size_t frameBase) const
    {
        return written([&](ReportStream& out) {
            CrashReporter::dumpStack(out, symbols, address(0), address(0) + 8 * words_.size(), address(frameBase));
        });
    }

    // The line a printed word gives.
    std::string wordLine(size_t i, const std::string& mark = "") const
    {
        std::string line = hex(address(i)) + " | " + hex(words_[i]);
        if (pointsTo_[i] != SIZE_MAX) line += " -> " + hex(words_[pointsTo_[i]]);
        return line + mark + "\n";
    }
    std::string nameLine(size_t i, const char* name) const
    {
        return hex(address(i)) + "  " + name + "(" + hex(words_[i]) + ")\n";
    }

private:
    std::vector<uint64_t> words_;
    std::vector<size_t> pointsTo_;
};

const SymbolMap DUMP_SYMBOLS = symbolsAt({{"0x0000000000001000", "alpha"},
                                          {"0x0000000000002000", "beta"},
                                          {"0x0000000000003000", "end"}});

}  // namespace

TEST(CrashReporter, StackDumpShowsTheFirstTwentyWordsAndTheWordsAroundTheFrameBase)
{
    ASSERT_TRUE(prepareWordReads());
    FakeStack stack(40);
    stack.set(2, 0x3000);  // the first word in the symbols' range; the highest address has no name
    stack.set(5, 0x1800);  // named alpha
    // The frame base at word 35 shows words 26 to 44 (here to the end); 20 to 25 are left out.
    std::string expected;
    for (size_t i = 0; i < 20; ++i) {
        expected += stack.wordLine(i);
        if (i == 5) expected += stack.nameLine(5, "alpha");
    }
    for (size_t i = 26; i < 40; ++i)
        expected += stack.wordLine(i, i == 35 ? FRAME_MARK : i == 36 ? RETURN_MARK : "");
    EXPECT_EQ(stack.dump(DUMP_SYMBOLS, 35), expected);
}

TEST(CrashReporter, StackDumpFollowsTheSavedFrameBaseAndNamesWordsItDoesNotShow)
{
    ASSERT_TRUE(prepareWordReads());
    FakeStack stack(70);
    stack.set(24, 0x3000);  // the first word in range: it and the nine after it are shown
    stack.set(28, 0x1800);
    stack.set(35, 0x2100);  // ten words below the frame base: not shown, but named
    stack.pointTo(45, 66);  // the frame base holds the caller's frame base
    std::string expected;
    for (size_t i = 0; i <= 33; ++i) {
        expected += stack.wordLine(i);
        if (i == 28) expected += stack.nameLine(28, "alpha");
    }
    expected += stack.nameLine(35, "beta");
    // Words 36 to 54 around the frame base; word 54 moves the frame base to word 66, so word 55,
    // ten above the old one, is left out, and 57 to 69 are shown.
    for (size_t i = 36; i <= 54; ++i)
        expected += stack.wordLine(i, i == 45 ? FRAME_MARK : i == 46 ? RETURN_MARK : "");
    for (size_t i = 57; i < 70; ++i)
        expected += stack.wordLine(i, i == 66 ? FRAME_MARK : i == 67 ? RETURN_MARK : "");
    EXPECT_EQ(stack.dump(DUMP_SYMBOLS, 45), expected);
}

namespace {

// Runs in a scratch folder with a map file that holds only a ".text" line, so that an
// installation in this process never ends it for a missing map.
class CrashReporterInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.write(SYMBOL_MAP_FILE, ".text\n");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    ScratchDir dir;
    std::filesystem::path previous;
};

stack_t currentAltStack()
{
    stack_t stack{};
    sigaltstack(nullptr, &stack);
    return stack;
}

}  // namespace

TEST_F(CrashReporterInstall, InstallingTwiceAndRemovingTwiceAnswerFalseTheSecondTime)
{
    CrashReporter reporter;
    EXPECT_FALSE(reporter.remove());
    EXPECT_TRUE(reporter.install());
    EXPECT_FALSE(reporter.install());
    EXPECT_TRUE(reporter.remove());
    EXPECT_FALSE(reporter.remove());
    EXPECT_TRUE(reporter.install());  // a removed reporter can be installed again
    EXPECT_TRUE(reporter.remove());
}

TEST_F(CrashReporterInstall, TheThreadHasItsOwnSignalStackFromTheFirstReporterToTheLast)
{
    const stack_t before = currentAltStack();
    {
        CrashReporter outer;
        ASSERT_TRUE(outer.install());
        const stack_t during = currentAltStack();
        EXPECT_FALSE(during.ss_flags & SS_DISABLE);
        EXPECT_NE(during.ss_sp, before.ss_sp);
        {
            CrashReporter inner;
            ASSERT_TRUE(inner.install());
            EXPECT_EQ(currentAltStack().ss_sp, during.ss_sp);
        }  // the destructor removes the inner one
        EXPECT_EQ(currentAltStack().ss_sp, during.ss_sp);
    }
    const stack_t after = currentAltStack();
    EXPECT_EQ(after.ss_sp, before.ss_sp);
    EXPECT_EQ(after.ss_flags & SS_DISABLE, before.ss_flags & SS_DISABLE);
}

class CrashReporterConcurrency : public CrashReporterInstall {};

TEST_F(CrashReporterConcurrency, ThreadsInstallAtOnceEachOnItsOwnSignalStack)
{
    constexpr int THREADS = 8;
    std::vector<void*> stacks(THREADS);
    std::vector<int> answers(THREADS);
    std::atomic<int> ready{0};
    std::atomic<int> removed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] {
            CrashReporter reporter;
            ++ready;
            while (ready < THREADS) std::this_thread::yield();
            answers[i] = int(reporter.install()) + 2 * int(reporter.install());
            stacks[i] = currentAltStack().ss_sp;
            // Every thread keeps its reporter until all have looked at their stacks.
            ++removed;
            while (removed < THREADS) std::this_thread::yield();
            answers[i] += 4 * int(reporter.remove());
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < THREADS; ++i) {
        EXPECT_EQ(answers[i], 1 + 4) << i;  // installed, refused the second time, removed
        for (int j = 0; j < i; ++j) EXPECT_NE(stacks[i], stacks[j]) << i << " " << j;
    }
}

namespace {

struct ProbeRun {
    int status = 0;  // as waitpid gives it
    std::string output;
    std::string report;
    bool reportWritten = false;
};

const std::string PROBE_MAP = (std::filesystem::path(CRASH_PROBE_BINARY).parent_path() / "crashprobe.map").string();

// Runs the probe in the folder, standard input empty, its output collected, no core file.
ProbeRun runProbe(const ScratchDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), CRASH_PROBE_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outputPath = dir.file("probe.out");

    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(dir.path().c_str()) != 0 || in < 0 || out < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProbeRun run;
    if (pid < 0 || waitpid(pid, &run.status, 0) != pid) ADD_FAILURE() << "probe did not run";
    run.output = readWholeFile(outputPath);
    run.reportWritten = std::filesystem::is_regular_file(dir.file(CRASH_REPORT_FILE));
    if (run.reportWritten) run.report = readWholeFile(dir.file(CRASH_REPORT_FILE));
    return run;
}

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::string escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The first capture of the pattern in the text, or "".
std::string captured(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
}

uint64_t memTotalKiB()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t total = 0;
    while (meminfo >> key && key != "MemTotal:") meminfo.ignore(1 << 20, '\n');
    meminfo >> total;
    return total;
}

struct ReportCase {
    const char* mode;
    const char* signal;    // the exception code, hexadecimal
    const char* function;  // where the fault is, named through the map; "" when unnamed
    const char* caller;    // a function whose return address the stack holds; nullptr: not checked
    bool marked;           // rbx points at the probe's marked word, r12 is 0
};

const std::string HEX = "0x[0-9a-f]+";
const std::string NUMBER = "(0|[1-9][0-9]*)";  // decimal without leading zeros

// Checks one report, line by line in order, against its layout and the values the probe printed.
void expectReport(const std::string& report, const ReportCase& c, const std::string& probeOutput)
{
    const std::vector<std::string> lines = linesOf(report);
    size_t at = 0;
    auto next = [&]() -> const std::string& {
        static const std::string none = "<no more lines>";
        return at < lines.size() ? lines[at++] : none;
    };
    auto expectMatch = [&](const std::string& pattern) {
        const std::string& line = next();
        EXPECT_TRUE(std::regex_match(line, std::regex(pattern))) << "line " << at << ": \"" << line
                                                                  << "\" is not /" << pattern << "/\n" << report;
        return line;
    };
    const std::string weekday = "(Sun|Mon|Tue|Wed|Thu|Fri|Sat)";
    const std::string month = "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)";
    const std::string day = "( [1-9]|[1-3][0-9])";
    const std::string clock = "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]";

    expectMatch(escaped(STARS));
    expectMatch("Error report - " + weekday + " " + month + " " + day + " " + clock + " [0-9]{4}");
    expectMatch("");
    expectMatch("Compiler info - .+");
    expectMatch("Compilation Date - " + month + " " + day + " [0-9]{4} " + clock);
    expectMatch("");
    const std::string load = captured(expectMatch("Memory load: " + NUMBER), "(\\d+)");
    EXPECT_LE(std::stoull("0" + load), 100u);
    const std::string memory = expectMatch("Total phys: " + NUMBER + " K availble phys: " + NUMBER + " K");
    EXPECT_EQ(captured(memory, "Total phys: (\\d+)"), std::to_string(memTotalKiB()));
    expectMatch("Start time: [1-9][0-9]?-[1-9][0-9]?-[0-9]{4}  " + NUMBER + ":" + NUMBER + ":" + NUMBER);
    expectMatch("Kernel time: " + NUMBER + ":" + NUMBER + ":" + NUMBER + "\\." + NUMBER);
    expectMatch("User time: " + NUMBER + ":" + NUMBER + ":" + NUMBER + "\\." + NUMBER);
    expectMatch("Threads: " + captured(probeOutput, "threads (\\d+)\n"));
    expectMatch("");

    const std::string named = *c.function ? "\\(" + escaped(c.function) + "\\)" : "";
    expectMatch("Exception: " + std::string(c.signal) + " at rip = " + HEX + named);
    const std::string marked = captured(probeOutput, "marked (" + HEX + ")\n");
    std::string stackPointer;
    for (const char* name : {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp", "r8", "r9", "r10", "r11", "r12",
                             "r13", "r14", "r15"}) {
        const std::string line = expectMatch(std::string(name) + " = " + HEX + "( -> " + HEX + ")?");
        if (c.marked && std::string(name) == "rbx") {
            EXPECT_EQ(line, "rbx = " + marked + " -> 0x1122334455667788");
        }
        if (c.marked && std::string(name) == "r12") {
            EXPECT_EQ(line, "r12 = 0x0");
        }
        if (std::string(name) == "rsp") stackPointer = captured(line, "rsp = (" + HEX + ")");
    }
    expectMatch("efl = " + HEX);
    expectMatch("");
    expectMatch("---Stack Trace---");
    expectMatch("From: " + stackPointer + " to: " + HEX);

    bool callerNamed = false;
    const std::regex wordLine(HEX + " \\| " + HEX + "( -> " + HEX + ")?(" + escaped(FRAME_MARK) + "|" +
                              escaped(RETURN_MARK) + ")?");
    const std::regex nameLine(HEX + "  .+\\(" + HEX + "\\)");
    const std::regex callerLine(HEX + "  " + escaped(c.caller ? c.caller : "") + "\\(" + HEX + "\\)");
    const size_t dumpStart = at;
    while (at + 1 < lines.size()) {
        const std::string& line = next();
        EXPECT_TRUE(std::regex_match(line, wordLine) || std::regex_match(line, nameLine)) << "line " << at << ": " << line;
        callerNamed = callerNamed || std::regex_match(line, callerLine);
    }
    if (c.caller) {
        EXPECT_TRUE(callerNamed) << "no line names " << c.caller << "\n" << report;
        ASSERT_LT(dumpStart, lines.size());
        EXPECT_EQ(lines[dumpStart].rfind(stackPointer + " | ", 0), 0u) << "the dump starts at the stack pointer";
    }
    expectMatch(escaped(STARS));
    EXPECT_EQ(at, lines.size()) << "lines after the report\n" << report;
}

// The console lines of a report, around whatever the probe printed before its fault.
void expectReportConsole(const ProbeRun& run)
{
    EXPECT_TRUE(exitedWith(run.status, 1)) << run.status << "\n" << run.output;
    EXPECT_NE(run.output.find("Error: generating report file...\n"), std::string::npos) << run.output;
    const std::string end = "Please send the file report.txt to support service ;). Thanks\n"
                            "Error report generated. Killing server.\n";
    EXPECT_TRUE(run.output.size() >= end.size() && run.output.compare(run.output.size() - end.size(), end.size(), end) == 0)
        << run.output;
    EXPECT_EQ(run.output.find("survived"), std::string::npos);
}

void checkReportedFault(const ReportCase& c, const std::string& mapText)
{
    SCOPED_TRACE(c.mode);
    ScratchDir dir;
    dir.write(SYMBOL_MAP_FILE, mapText);
    const ProbeRun run = runProbe(dir, {c.mode});
    expectReportConsole(run);
    ASSERT_TRUE(run.reportWritten) << run.output;
    expectReport(run.report, c, run.output);
}

}  // namespace

TEST(CrashReport, AFaultOnAProtectedThreadIsReportedLineByLineAndEndsTheProcess)
{
    const std::string probeMap = readWholeFile(PROBE_MAP);
    ASSERT_FALSE(probeMap.empty()) << PROBE_MAP;
    const ReportCase cases[] = {
        {"segv", "0xb", "faultInProbe(int)", "faultFromCaller(int)", true},
        {"ill", "0x4", "faultInProbe(int)", "faultFromCaller(int)", true},
        {"fpe", "0x8", "faultInProbe(int)", "faultFromCaller(int)", true},
        // An inner reporter taken off again leaves the outer one protecting the thread.
        {"nested", "0xb", "faultInProbe(int)", "faultFromCaller(int)", true},
        // The report is written on the alternate stack; the thread's own has no room left.
        {"overflow", "0xb", "recurseInProbe(char volatile*)", nullptr, false},
    };
    for (const ReportCase& c : cases) checkReportedFault(c, probeMap);
}

TEST(CrashReport, WithoutTextInTheMapTheAddressesGoUnnamed)
{
    checkReportedFault({"segv", "0xb", "", nullptr, true}, "no sections here\n");
}

TEST(CrashReport, ALaterLoadReadsAMapThatHadNoTextBefore)
{
    ScratchDir dir;
    dir.write(SYMBOL_MAP_FILE, "no sections here\n");
    const ProbeRun run = runProbe(dir, {"retry", PROBE_MAP});
    // The installation found no ".text": the next load reads the map, the one after that does not.
    EXPECT_NE(run.output.find("loads 1 0\n"), std::string::npos) << run.output;
    expectReportConsole(run);
    expectReport(run.report, {"retry", "0xb", "faultInProbe(int)", "faultFromCaller(int)", true}, run.output);
}

TEST(CrashReport, ReportsAreAppendedToTheReportFile)
{
    ScratchDir dir;
    std::filesystem::copy_file(PROBE_MAP, dir.file(SYMBOL_MAP_FILE));
    dir.write(CRASH_REPORT_FILE, "earlier text\n");
    runProbe(dir, {"segv"});
    const ProbeRun run = runProbe(dir, {"segv"});
    ASSERT_EQ(run.report.rfind("earlier text\n" + STARS + "\n", 0), 0u) << run.report;
    const std::string second = run.report.substr(run.report.find(STARS + "\n" + "Error report", 14 + STARS.size()));
    expectReport(second, {"segv", "0xb", "faultInProbe(int)", "faultFromCaller(int)", true}, run.output);
}

TEST(CrashReport, AReportFileThatCannotBeOpenedSendsTheReportToStandardOutput)
{
    ScratchDir dir;
    std::filesystem::copy_file(PROBE_MAP, dir.file(SYMBOL_MAP_FILE));
    std::filesystem::create_directory(dir.file(CRASH_REPORT_FILE));
    const ProbeRun run = runProbe(dir, {"segv"});
    expectReportConsole(run);
    const size_t from = run.output.find(STARS);
    const size_t to = run.output.rfind(STARS);
    ASSERT_NE(from, std::string::npos) << run.output;
    ASSERT_LT(from, to);
    expectReport(run.output.substr(from, to + STARS.size() + 1 - from),
                 {"segv", "0xb", "faultInProbe(int)", "faultFromCaller(int)", true}, run.output);
}

TEST(CrashReport, AMissingMapEndsTheProcessAtTheFirstInstallation)
{
    ScratchDir dir;
    const ProbeRun run = runProbe(dir, {"segv"});
    EXPECT_TRUE(exitedWith(run.status, 1)) << run.status;
    EXPECT_EQ(run.output, "Failed loading symbols. vkserv.map not found. \n");
    EXPECT_FALSE(run.reportWritten);
}

TEST_F(CrashReporterConcurrency, AFaultOnAThreadWithItsOwnReporterIsReported)
{
    checkReportedFault({"thread-segv", "0xb", "faultInProbe(int)", "protectedThread()", true}, readWholeFile(PROBE_MAP));
}

TEST_F(CrashReporterConcurrency, ThreadsWithoutAReporterAreNotCaught)
{
    // The main thread's reporter was removed again, or only the main thread has one.
    for (const char* mode : {"removed", "unprotected-thread"}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        std::filesystem::copy_file(PROBE_MAP, dir.file(SYMBOL_MAP_FILE));
        const ProbeRun run = runProbe(dir, {mode});
        EXPECT_FALSE(run.reportWritten);
        EXPECT_EQ(run.output.find("Error: generating report file..."), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("survived"), std::string::npos) << run.output;
        if (SANITIZED) {
            EXPECT_FALSE(exitedWith(run.status, 0)) << run.output;  // the sanitizer's own report ends it
        } else {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << run.status << "\n" << run.output;
        }
    }
}

TEST_F(CrashReporterConcurrency, AThreadWithoutAReporterGetsTheHandlerThatWasThereBefore)
{
    ScratchDir dir;
    std::filesystem::copy_file(PROBE_MAP, dir.file(SYMBOL_MAP_FILE));
    const ProbeRun run = runProbe(dir, {"previous-handler"});
    EXPECT_TRUE(exitedWith(run.status, 3)) << run.status << "\n" << run.output;
    EXPECT_NE(run.output.find("previous handler\n"), std::string::npos) << run.output;
    EXPECT_FALSE(run.reportWritten);
}
