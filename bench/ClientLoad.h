// What the load benchmarks measure with: client threads started all at once, the latencies of
// their requests with the rate they make, the percentiles those are reported by, the server
// process in a folder of its own, and the trivial thread-per-connection server in a child process
// that stands for the machine's limit.
#pragma once

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoginClient.h"
#include "ServerProcess.h"
#include "foundation/LittleEndian.h"
#include "foundation/Position.h"
#include "foundation/Socket.h"
#include "server/ConnectionThread.h"

inline double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Seconds of processor time (user and system) the process has used so far; -1 when unknown.
inline double cpuSecondsOf(pid_t process)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index == 14 || index == 15) ticks += std::stod(field);  // utime, stime
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

inline double percentile(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty()) return 0.0;
    const size_t index = std::min(sorted.size() - 1, size_t(fraction * double(sorted.size())));
    return sorted[index];
}

struct LoadFigures {
    double seconds = 0.0;
    std::vector<double> latencies;  // ms, sorted
    int64_t failures = 0;

    double rate() const { return seconds > 0 ? double(latencies.size()) / seconds : 0.0; }
    double p50() const { return percentile(latencies, 0.50); }
    double p99() const { return percentile(latencies, 0.99); }
};

// The clients, all started at once, each making its run of requests back to back; a request
// (given the client's number) answers whether it succeeded.
inline LoadFigures runClients(int clients, int requestsPerClient, const std::function<bool(int)>& request)
{
    std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
    std::atomic<int64_t> failed{0};
    std::latch start(clients + 1);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            start.arrive_and_wait();
            for (int i = 0; i < requestsPerClient; ++i) {
                const auto begin = std::chrono::steady_clock::now();
                const bool ok = request(c);
                perClient[size_t(c)].push_back(elapsedMs(begin));
                if (!ok) ++failed;
            }
        });
    const auto begin = std::chrono::steady_clock::now();
    start.arrive_and_wait();
    for (std::thread& t : threads) t.join();
    LoadFigures figures;
    figures.seconds = elapsedMs(begin) / 1000.0;
    for (const std::vector<double>& one : perClient)
        figures.latencies.insert(figures.latencies.end(), one.begin(), one.end());
    std::sort(figures.latencies.begin(), figures.latencies.end());
    figures.failures = failed;
    return figures;
}

// The bare minimum a server does per connection: a thread that runs `serve` on it, in a child
// process of its own, as the real server runs in one, until the child is killed. Fork it before
// any client thread runs; the child's id, -1 when the fork failed.
inline pid_t forkTrivialServer(SocketHandle listener, std::function<void(SocketHandle)> serve)
{
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    for (;;) {
        const SocketResult<SocketHandle> connection = acceptConnection(listener, 1000);
        if (!connection.ok()) continue;
        std::thread([socket = connection.value, &serve] {
            serve(socket);
            closeSocket(socket);
        }).detach();
    }
}

inline void stopTrivialServer(pid_t child)
{
    if (child <= 0) return;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// A loopback address of its own for each group of load clients, half the server's bound on
// pending game logins to an address, so that clients logging in together are not turned away.
inline uint32_t loadClientAddress(int client)
{
    constexpr int perAddress = int(GAME_LOGIN_LIMITS.pendingPerAddress / 2);
    const int group = client / perAddress;
    return parseIPv4("127.1." + std::to_string(group / 250) + "." + std::to_string(1 + group % 250));
}

// The characters of a load benchmark: numbered from 0, named by a prefix and the number, ten
// to an account with the password "bench".
struct BenchRoster {
    static constexpr int PER_ACCOUNT = 10;
    uint32_t firstAccount;
    const char* namePrefix;

    uint32_t accountOf(int character) const { return firstAccount + uint32_t(character / PER_ACCOUNT); }
    std::string nameOf(int character) const
    {
        char number[8];
        std::snprintf(number, sizeof(number), "%04d", character);
        return std::string(namePrefix) + " " + number;
    }
};

// One frame as it came, length prefix included; empty when none came whole by the deadline.
inline std::string readRawFrame(SocketHandle socket, int64_t deadline)
{
    std::string frame(2, '\0');
    if (!receiveExactly(socket, reinterpret_cast<uint8_t*>(frame.data()), 2, deadline)) return "";
    frame.resize(2 + readLE16(reinterpret_cast<const uint8_t*>(frame.data())));
    if (!receiveExactly(socket, reinterpret_cast<uint8_t*>(frame.data()) + 2, frame.size() - 2, deadline)) return "";
    return frame;
}

inline void sendRaw(SocketHandle socket, const std::string& bytes)
{
    sendBytes(socket, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), bytes.size(), 10, 100);
}

// A raw game session's end: the logout request, then what the server still sends until it
// closes (or the deadline), then the socket closed.
inline void logOutRaw(SocketHandle socket, int64_t deadline)
{
    constexpr char LOGOUT_REQUEST = 0x14;
    sendRaw(socket, wireFrame(std::string(1, LOGOUT_REQUEST)));
    while (!readRawFrame(socket, deadline).empty()) {
    }
    closeSocket(socket);
}

// The real server in a folder of its own, a copy of the demo world that goes with it, and the
// trivial server beside it.
class BenchServers {
public:
    explicit BenchServers(const std::string& folderPrefix)
    {
        raiseOpenFileLimit(65536);  // a thousand clients and a connection each on both sides
        std::string pattern = (std::filesystem::temp_directory_path() / (folderPrefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        port = findFreePort();
        copyDemoWorld(folder);
    }
    ~BenchServers()
    {
        stopTrivialServer(trivialPid);
        process.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    BenchServers(const BenchServers&) = delete;
    BenchServers& operator=(const BenchServers&) = delete;

    bool running() const { return process && process->isRunning() && trivialPid > 0; }
    pid_t serverProcess() const { return process ? process->processId() : -1; }
    pid_t trivialProcess() const { return trivialPid; }
    void write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // A world on the benchmark's own map: the settings, and the demo town's houses, arena, sign
    // and NPCs taken away, since the map has no such squares.
    void writeSettings(const std::string& mapFile) const
    {
        write("world/npc.xml", "<npclist/>");
        write("houses.xml", "<houses/>");
        write("pvparenas.xml", "<pvparenas/>");
        write("readables.xml", "<readables/>");
        write("config.lua", frontDoorConfig(port) + "map = \"" + mapFile + "\"\nmapkind = \"VKBM\"\n" +
                                "maxplayers = \"2000\"\n");
    }
    // The characters 0 to last, each a level-1 player on its square (without vocation and with
    // 150 hit points unless told otherwise), with their accounts and empty VIP lists.
    void writeCharacters(const BenchRoster& roster, int last, const std::function<Position(int)>& homeOf,
                         int32_t vocation = 0, int32_t health = 150) const
    {
        for (int c = 0; c <= last; ++c) {
            if (c % BenchRoster::PER_ACCOUNT == 0) {
                std::string characters;
                for (int k = c; k < c + BenchRoster::PER_ACCOUNT; ++k)
                    characters += "<character name=\"" + roster.nameOf(k) + "\"/>";
                write("accounts/" + std::to_string(roster.accountOf(c)) + ".xml",
                      "<account pass=\"bench\" type=\"1\" premDays=\"10\"><characters>" + characters +
                          "</characters></account>");
                write("vip/" + std::to_string(roster.accountOf(c)) + ".xml", "<vips/>");
            }
            const Position home = homeOf(c);
            const std::string square = "x=\"" + std::to_string(home.x) + "\" y=\"" + std::to_string(home.y) +
                                       "\" z=\"" + std::to_string(home.z) + "\"";
            std::string file = roster.nameOf(c);
            for (char& ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            write("players/" + file + ".xml",
                  "<player name=\"" + roster.nameOf(c) + "\" account=\"" + std::to_string(roster.accountOf(c)) +
                      "\" sex=\"1\" lookdir=\"2\" exp=\"0\" voc=\"" + std::to_string(vocation) +
                      "\" level=\"1\" access=\"0\" cap=\"300\" maglevel=\"0\" lastlogin=\"0\" premticks=\"0\" "
                      "promoted=\"0\" banned=\"0\"><spawn " + square + "/><temple " + square + "/><health now=\"" +
                      std::to_string(health) + "\" max=\"" + std::to_string(health) +
                      "\" food=\"0\"/><mana now=\"0\" max=\"0\" spent=\"0\"/></player>");
        }
    }
    // The real server (or another binary of it) on the folder as written; false when it did not start.
    bool startServer(const std::string& binary = SERVER_BINARY, const std::vector<std::string>& args = {})
    {
        if (folder.empty()) return false;
        process = std::make_unique<ServerProcess>(binary, folder, args);
        if (!process->waitUntilRunning()) process.reset();
        return process != nullptr;
    }
    // Forked before any client thread runs.
    void startTrivialServer(std::function<void(SocketHandle)> serve)
    {
        const SocketResult<SocketHandle> listener = openListeningSocket(0, BACKLOG);
        if (!listener.ok()) return;
        trivialPort = localPort(listener.value);
        trivialPid = forkTrivialServer(listener.value, std::move(serve));
        closeSocket(listener.value);
    }

    std::string folder;
    uint16_t port = 0;
    uint16_t trivialPort = 0;

private:
    static constexpr int BACKLOG = 4096;
    std::unique_ptr<ServerProcess> process;
    pid_t trivialPid = -1;
};
