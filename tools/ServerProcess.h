// A server process started for a test or a benchmark: the built server binary running in a
// folder of its own, its output collected in server.log there. The process is killed when the
// object goes, and also when the starting process dies, so no server outlives its test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class ServerProcess {
public:
    ServerProcess(const std::string& binary, const std::string& folder, const std::vector<std::string>& args = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits until the output holds the text; false when the process ended or the time ran out.
    bool waitForOutput(const std::string& text, int timeoutMs) const;
    // Waits until the server listens; false when it failed to start.
    bool waitUntilRunning(int timeoutMs = 30000) const { return waitForOutput(" Server Running...", timeoutMs); }
    std::string output() const;
    bool isRunning() const;
    // The exit status once it ended by itself within the time; -1 otherwise.
    int waitForExit(int timeoutMs);
    // A number field of the process's /proc status ("Threads", "VmRSS" in kB, ...); -1 when unknown.
    long statusField(const std::string& field) const;
    pid_t processId() const { return pid; }

private:
    std::string logPath;
    pid_t pid = -1;
    mutable bool exited = false;
    mutable int status = -1;
};

// A TCP port nobody listens on at the moment of asking.
uint16_t findFreePort();
// Raises this process's limit of open files to its hard limit, at most `wanted`; a server started
// afterwards inherits it. The limit in force.
long raiseOpenFileLimit(long wanted);

// Copies the demo world's data files (not its sources) into the folder, so a test server has a
// complete world to load; the test then writes its own config.lua and accounts over it.
void copyDemoWorld(const std::string& folder);
// The demo world's config.lua with test settings after it: data directory "./", the given port,
// plain passwords, a one-second limit for the first message. Lines appended later override these.
std::string frontDoorConfig(uint16_t port);
