// Starting, watching and killing a server process for tests and benchmarks.
#include "ServerProcess.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/Time.h"

// Forks a child that runs the binary with its output going to a log file, then follows it by
// rereading that log and by polling waitpid without blocking. The first poll that finds the child
// ended reaps it and keeps the result in exited and status, which the waits and the destructor
// rely on afterwards. The free functions prepare such a run with a port, an open-file limit, a
// data folder and a config text.
ServerProcess::ServerProcess(const std::string& binary, const std::string& folder, const std::vector<std::string>& args)
    : logPath(folder + "/server.log")
{
    // Everything the child needs is prepared before the fork: after it only system calls run.
    std::vector<std::string> argvText = {binary};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argvText's own strings, so that vector must be complete before this
    // loop and unchanged until execv.
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();

    pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl; a changed parent id shows
        // that it died before, so the child leaves by itself.
        if (::getppid() != parent) ::_exit(127);
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

ServerProcess::~ServerProcess()
{
    // isRunning reaps a child that has already ended, so the kill can't hit another process that
    // got its id. The blocking waitpid then leaves no zombie.
    if (pid > 0 && isRunning()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

bool ServerProcess::isRunning() const
{
    if (pid <= 0 || exited) return false;
    int s = 0;
    if (::waitpid(pid, &s, WNOHANG) == pid) {
        exited = true;
        // An exit code of 3 is kept as 3, while death by a signal becomes -1.
        status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        return false;
    }
    return true;
}

std::string ServerProcess::output() const
{
    std::ifstream in(logPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ServerProcess::waitForOutput(const std::string& text, int timeoutMs) const
{
    const int64_t deadline = monotonicMillis() + timeoutMs;
    for (;;) {
        if (output().find(text) != std::string::npos) return true;
        // The log is read once more because the text may have been written between the first
        // search and the process's end.
        if (!isRunning() || monotonicMillis() > deadline) return output().find(text) != std::string::npos;
        sleepMillis(20);
    }
}

int ServerProcess::waitForExit(int timeoutMs)
{
    const int64_t deadline = monotonicMillis() + timeoutMs;
    while (isRunning() && monotonicMillis() < deadline) sleepMillis(20);
    return exited ? status : -1;
}

long ServerProcess::statusField(const std::string& field) const
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The colon keeps a field from matching a longer name. For "VmRSS:   1234 kB" the number is
    // read from offset 6, and atol skips the blanks and stops before the unit.
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

long raiseOpenFileLimit(long wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    // The limit is only ever raised: with 1024 in force, a hard limit of 4096 and 10000 wanted, it
    // becomes 4096. Reading it back gives the true value even if setrlimit fails.
    if (limit.rlim_cur < rlim_t(wanted) && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min(limit.rlim_max, rlim_t(wanted));
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return long(limit.rlim_cur);
}

uint16_t findFreePort()
{
    // Each test process walks a stretch of ports of its own (by its process id), so tests run in
    // parallel do not pick the same port between asking and binding; the bind tells it is free.
    // The ports lie below the system's range for outgoing connections (32768 and up by default),
    // so a client socket of another test cannot take a port between its choice and the server's bind.
    constexpr uint32_t FIRST = 10000, COUNT = 22000;
    // Process id 3 gives 23757 % 22000 = 1757, so its first candidate is port 11757. The counter
    // is static, so later calls go on from there.
    static uint32_t next = (uint32_t(::getpid()) * 7919u) % COUNT;
    for (int tries = 0; tries < 200; ++tries) {
        const uint16_t candidate = uint16_t(FIRST + next++ % COUNT);
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) return 0;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(candidate);
        const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
        ::close(s);
        if (free) return candidate;
    }
    // Zero means that no socket could be made or that 200 candidates in a row were taken.
    return 0;
}

void copyDemoWorld(const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path demo(DEMO_DATA_DIR);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(demo)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".nodes") continue;
        const fs::path target = fs::path(folder) / fs::relative(entry.path(), demo);
        // copy_file doesn't create missing folders, and directory entries themselves are skipped
        // above.
        fs::create_directories(target.parent_path());
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
}

std::string frontDoorConfig(uint16_t port)
{
    std::ifstream demoConfig(std::string(DEMO_DATA_DIR) + "/config.lua");
    std::ostringstream text;
    text << demoConfig.rdbuf();
    // The config runs as Lua, where a later assignment replaces an earlier one, so the test
    // settings must follow the demo's text.
    return text.str() + "\n-- test settings\n" + "datadir = \"./\"\n"
           "port = \"" + std::to_string(port) + "\"\n"
           "ip = \"127.0.0.1\"\n"
           "worldtype = \"pvp\"\n"
           "md5passwords = \"no\"\n"
           "logintimeout = 1000\n"
           "maxplayers = \"50\"\n";
}
