// Load on the game login: N clients at once, each logging a character of its own into the world of
// a server process this benchmark starts on a free loopback port, standing there (reading what it
// is told of the others) until every client is in, then logging out. Reports logins per second and
// the latency percentiles of the login (connection to the whole login packet) and of the logout,
// next to, in the same run: the account logins of as many clients on the same server, as the
// front-door benchmark makes them, and the same exchange with the machine's limit, a trivial
// thread-per-connection server that keeps the login's second of pause and answers with the bytes
// the real server sent.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "ClientLoad.h"
#include "GameClient.h"
#include "LoginClient.h"
#include "MapSource.h"
#include "ServerProcess.h"
#include "foundation/LittleEndian.h"
#include "foundation/Socket.h"
#include "foundation/Time.h"

namespace {

constexpr int MAX_CLIENTS = 1000;
constexpr int PROBE = MAX_CLIENTS;           // the character whose login packet the trivial server replays
constexpr int FIELD_X = 100, FIELD_Y = 100;  // a grass field of 64 x 16 squares, one square each
constexpr int FIELD_WIDTH = 64, FIELD_HEIGHT = 16;
constexpr uint32_t LOGIN_PAUSE_MS = 1000;    // the server's pause before it looks at a password
constexpr int ACCOUNT_LOGINS_PER_CLIENT = 10;

const BenchRoster ROSTER{2000, "Bench"};

bool isLastLoginText(const ServerMessage& msg)
{
    return msg.text == "It is your first visit." || msg.text.rfind("Your last visit was on ", 0) == 0;
}

// The trivial server's game login: the frame read, the pause, the recorded login packet, then the
// connection held until the client logs out or goes.
void enterLikeTheServer(SocketHandle socket, const std::string& loginPacket)
{
    uint8_t body[0x10000];
    const int64_t deadline = monotonicMillis() + 60000;
    if (!receiveExactly(socket, body, 2, deadline) || !receiveExactly(socket, body, readLE16(body), deadline)) return;
    sleepMillis(LOGIN_PAUSE_MS);
    sendBytes(socket, reinterpret_cast<const uint8_t*>(loginPacket.data()), loginPacket.size(), 1000, 10, 100);
    while (receiveExactly(socket, body, 2, NO_DEADLINE)) {
        const uint16_t size = readLE16(body);
        if (!receiveExactly(socket, body, size, NO_DEADLINE) || (size > 0 && body[0] == 0x14)) return;
    }
}

// The real server on a field where every character has a square of its own, and the trivial one.
class GameLoginServers : public BenchServers {
public:
    GameLoginServers() : BenchServers("gamelogin-bench")
    {
        if (folder.empty() || !writeWorld() || !startServer()) return;
        const std::string loginPacket = recordLoginPacket();
        if (loginPacket.empty()) return;
        startTrivialServer([loginPacket](SocketHandle socket) { enterLikeTheServer(socket, loginPacket); });
    }

    std::set<uint16_t> counted;  // the client ids whose items carry a count

private:
    bool writeWorld()
    {
        std::string source = "items \"../items/items.vkb\"\nmap 256 256\nkey \".\" ground 4526\narea " +
                             std::to_string(FIELD_X) + " " + std::to_string(FIELD_Y) + " 7 {\n";
        for (int row = 0; row < FIELD_HEIGHT; ++row) source += "  \"" + std::string(FIELD_WIDTH, '.') + "\"\n";
        write("world/bench.map", source + "}\n");
        if (!compileMapSource(folder + "/world/bench.map", folder + "/world/bench.vkbm").empty()) return false;
        counted = GameClient::countedItems(folder + "/items/items.vkb");
        writeSettings("world/bench.vkbm");
        writeCharacters(ROSTER, PROBE, [](int c) {
            return Position(FIELD_X + c % FIELD_WIDTH, FIELD_Y + c / FIELD_WIDTH, 7);
        });
        return true;
    }
    // The first frame the server sends the probe character, which logs out again.
    std::string recordLoginPacket() const
    {
        const SocketResult<SocketHandle> connection = connectTo(parseIPv4("127.0.0.1"), port);
        if (!connection.ok()) return "";
        const SocketHandle s = connection.value;
        sendRaw(s, wireFrame(GameClient::loginBody(ROSTER.accountOf(PROBE), ROSTER.nameOf(PROBE), "bench")));
        const int64_t deadline = monotonicMillis() + 30000;
        const std::string frame = readRawFrame(s, deadline);
        logOutRaw(s, deadline);
        return frame;
    }
};

GameLoginServers& servers()
{
    static GameLoginServers instance;
    return instance;
}

struct StayFigures {
    std::vector<double> logins;   // ms from connecting to the whole login packet, sorted
    std::vector<double> logouts;  // ms from the logout request to the end of the connection, sorted
    double loginSeconds = 0.0;    // from the start until the last login was complete
    int64_t failures = 0;

    double loginRate() const { return loginSeconds > 0 ? double(logins.size()) / loginSeconds : 0.0; }
};

// Every client logs in at once, stands reading until all are in, then logs out.
StayFigures runStays(uint16_t port, int clients)
{
    StayFigures figures;
    std::mutex mutex;
    std::atomic<int> arrived{0};
    std::atomic<int64_t> failed{0};
    double lastLogin = 0.0;
    std::latch start(clients + 1);
    std::vector<std::thread> threads;
    std::chrono::steady_clock::time_point begin;  // set before the clients are let go
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            GameClient game(port, servers().counted, 60000);
            start.arrive_and_wait();
            const auto loginBegin = std::chrono::steady_clock::now();
            const bool in = game.login(ROSTER.accountOf(c), ROSTER.nameOf(c), "bench", 760, loadClientAddress(c)) &&
                            game.waitFor(0xB4, isLastLoginText);
            const double loginMs = elapsedMs(loginBegin);
            {
                const std::lock_guard<std::mutex> guard(mutex);
                if (in) figures.logins.push_back(loginMs);
                lastLogin = std::max(lastLogin, elapsedMs(begin));
            }
            ++arrived;
            if (!in) {
                ++failed;
                return;
            }
            while (arrived.load() < clients && game.readFor(20)) game.forget();
            game.forget();
            const auto logoutBegin = std::chrono::steady_clock::now();
            const bool out = game.logout() && game.waitForClose();
            const std::lock_guard<std::mutex> guard(mutex);
            if (out) figures.logouts.push_back(elapsedMs(logoutBegin));
            if (!out) ++failed;
        });
    begin = std::chrono::steady_clock::now();
    start.arrive_and_wait();
    for (std::thread& t : threads) t.join();
    figures.loginSeconds = lastLogin / 1000.0;
    std::sort(figures.logins.begin(), figures.logins.end());
    std::sort(figures.logouts.begin(), figures.logouts.end());
    figures.failures = failed;
    return figures;
}

void gameLoginLoad(benchmark::State& state)
{
    if (!servers().running()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    const int clients = int(state.range(0));
    StayFigures server, trivial;
    LoadFigures accountLogins;
    for (auto _ : state) {
        trivial = runStays(servers().trivialPort, clients);
        server = runStays(servers().port, clients);
        const LoginClient front(servers().port, 60000);
        accountLogins = runClients(clients, ACCOUNT_LOGINS_PER_CLIENT, [&](int c) {
            const std::optional<CharacterListReply> reply = front.accountLogin(ROSTER.accountOf(c), "bench");
            return reply && !reply->refused;
        });
        state.SetIterationTime(server.loginSeconds);
    }
    state.counters["logins/s"] = server.loginRate();
    state.counters["login_p50_ms"] = percentile(server.logins, 0.50);
    state.counters["login_p99_ms"] = percentile(server.logins, 0.99);
    state.counters["logout_p99_ms"] = percentile(server.logouts, 0.99);
    state.counters["failed"] = double(server.failures + trivial.failures + accountLogins.failures);
    // The machine's limit for the same exchange (its second of pause included), and how near
    // the server comes to it.
    state.counters["trivial_logins/s"] = trivial.loginRate();
    state.counters["trivial_login_p99_ms"] = percentile(trivial.logins, 0.99);
    state.counters["rate_ratio"] = trivial.loginRate() > 0 ? server.loginRate() / trivial.loginRate() : 0.0;
    const double trivialP99 = percentile(trivial.logins, 0.99);
    state.counters["p99_ratio"] = trivialP99 > 0 ? percentile(server.logins, 0.99) / trivialP99 : 0.0;
    // The account logins of as many clients on the same server, as the front-door benchmark runs them.
    state.counters["account_login/s"] = accountLogins.rate();
    state.counters["account_login_p99_ms"] = accountLogins.p99();
}

}  // namespace

BENCHMARK(gameLoginLoad)->Arg(10)->Arg(100)->Arg(MAX_CLIENTS)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
