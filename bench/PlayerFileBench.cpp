// Saving and loading 1000 player files with full inventories (ten filled slots, a full backpack
// with a full bag in it, a full depot: 69 items a player) through the player store, next to a plain read
// and a plain durable write (temporary file, fsync, rename, as the store writes) of the same
// bytes: the player files, their VIP files and, for the load, the account files it reads.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchWorld.h"
#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "server/IOPlayerXML.h"
#include "world/Container.h"
#include "world/Items.h"

namespace {

constexpr int PLAYERS = 1000;
using benchworld::BAG;
using benchworld::GOLD;
using benchworld::SWORD;
constexpr uint16_t BACKPACK = 1988, DEPOT_CHEST = 2594, HELMET = 2457;

// A player as the store sees it; what it would see in the world goes nowhere.
class BenchPlayer : public Player {
public:
    explicit BenchPlayer(const std::string& playerName) : Player(playerName) { addRef(); }
    void onThingDisappear(Thing*, uint8_t) override {}
    void onThingTransform(Thing*, uint8_t) override {}
    void onThingAppear(Thing*) override {}
};
struct ReleasePlayer {
    void operator()(Player* player) const { player->release(); }
};
using PlayerPtr = std::unique_ptr<BenchPlayer, ReleasePlayer>;

std::string playerName(int n)
{
    return "Bench Player " + std::to_string(n);
}

void loadItemTypes()
{
    benchworld::loadItemTypes(" node 2 { u32 0x60 u8 0x10 [u16 1988] u8 0x12 [\"backpack\"] u8 0x16 [u16 20] }\n"
                              " node 2 { u32 0 u8 0x10 [u16 2594] u8 0x12 [\"depot chest\"] u8 0x16 [u16 30] }\n"
                              " node 0 { u32 0x60 u8 0x10 [u16 2457] u8 0x12 [\"steel helmet\"] }\n");
}

Container* newContainer(uint16_t id)
{
    return dynamic_cast<Container*>(Item::create(id));
}

// Ten slots: a backpack of 20 things with a bag of 8 in it, nine other slots; a depot of 30.
PlayerPtr fullPlayer(int n)
{
    PlayerPtr player(new BenchPlayer(playerName(n)));
    player->accountNumber = uint32_t(100000 + n);
    player->experience = 4200 + uint64_t(n);
    player->level = 8;
    player->learnSpell("exura");
    player->addStorageValue(1, n);
    player->vipNames[0] = "Friend Of " + std::to_string(n);
    Container* backpack = newContainer(BACKPACK);
    Container* bag = newContainer(BAG);
    for (int i = 0; i < 8; ++i) bag->addItem(Item::create(GOLD, uint16_t(1 + i)));
    backpack->addItem(bag);
    for (int i = 0; i < 19; ++i) backpack->addItem(Item::create(i % 2 ? SWORD : GOLD, uint16_t(10 + i)));
    player->setInventoryItem(backpack, SLOT_BACKPACK, true);
    for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
        if (slot != SLOT_BACKPACK) player->setInventoryItem(Item::create(slot % 2 ? HELMET : SWORD), slot, true);
    }
    Container* depot = newContainer(DEPOT_CHEST);
    for (int i = 0; i < 30; ++i) depot->addItem(Item::create(i % 3 ? GOLD : SWORD, uint16_t(50 + i)));
    player->addDepot(depot, 1);
    return player;
}

struct Bytes {
    std::vector<std::string> paths;  // every file a load reads
    int64_t total = 0;
    int64_t saved = 0;               // of the player and VIP files alone
};

// A data directory of 1000 saved players with their accounts, made once per run.
struct BenchWorld {
    std::filesystem::path dir;
    std::vector<PlayerPtr> players;
    IOPlayerXML store;
    Bytes bytes;

    BenchWorld() : dir(std::filesystem::temp_directory_path() / ("player-file-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir / "players");
        std::filesystem::create_directories(dir / "vip");
        std::filesystem::create_directories(dir / "accounts");
        loadItemTypes();
        std::ofstream(dir / "config.lua") << "datadir = \"" << dir.string() << "/\"\n";
        if (!serverConfig.loadConfigFile((dir / "config.lua").c_str())) throw std::runtime_error("config.lua");
        for (int n = 0; n < PLAYERS; ++n) {
            std::ofstream(dir / "accounts" / (std::to_string(100000 + n) + ".xml"))
                << "<account pass=\"pw\" type=\"0\" premDays=\"0\"><characters><character name=\"" << playerName(n)
                << "\"/></characters></account>";
            players.push_back(fullPlayer(n));
            if (!store.savePlayer(players.back().get())) throw std::runtime_error("the first save failed");
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.path().extension() != ".xml") continue;
            bytes.paths.push_back(entry.path().string());
            bytes.total += int64_t(entry.file_size());
            if (entry.path().parent_path().filename() != "accounts") bytes.saved += int64_t(entry.file_size());
        }
    }
    ~BenchWorld() { std::filesystem::remove_all(dir); }
};

BenchWorld& benchWorld()
{
    static BenchWorld world;
    return world;
}

void reportFiles(benchmark::State& state, int64_t bytes)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * PLAYERS);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["files_per_s"] = benchmark::Counter(PLAYERS, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SavePlayerFiles(benchmark::State& state)
{
    BenchWorld& world = benchWorld();
    for (auto _ : state) {
        for (const PlayerPtr& player : world.players) {
            if (!world.store.savePlayer(player.get())) throw std::runtime_error("a save failed");
        }
    }
    reportFiles(state, world.bytes.saved);
}
BENCHMARK(BM_SavePlayerFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPlayerFiles(benchmark::State& state)
{
    BenchWorld& world = benchWorld();
    std::streambuf* console = std::cout.rdbuf(nullptr);  // one line per load
    for (auto _ : state) {
        for (int n = 0; n < PLAYERS; ++n) {
            BenchPlayer* player = new BenchPlayer(playerName(n));
            world.store.loadPlayer(player, playerName(n));  // false: the depot limit is never saved
            if (!player->getInventoryItem(SLOT_BACKPACK)) throw std::runtime_error("a load lost the backpack");
            player->release();
        }
    }
    std::cout.rdbuf(console);
    std::cout.clear();
    reportFiles(state, world.bytes.total);
}
BENCHMARK(BM_LoadPlayerFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the load: every file it reads, read whole.
void BM_ReadSameBytes(benchmark::State& state)
{
    BenchWorld& world = benchWorld();
    std::vector<char> block(65536);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& path : world.bytes.paths) {
            FILE* in = std::fopen(path.c_str(), "rb");
            if (!in) throw std::runtime_error("cannot open " + path);
            for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;) total += n;
            std::fclose(in);
        }
        benchmark::DoNotOptimize(total);
    }
    reportFiles(state, world.bytes.total);
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the save: the player and VIP files' bytes written as the store writes them.
void BM_WriteSameBytesDurably(benchmark::State& state)
{
    BenchWorld& world = benchWorld();
    std::vector<std::pair<std::string, std::string>> files;
    int64_t bytes = 0;
    for (const std::string& path : world.bytes.paths) {
        if (path.find("/accounts/") != std::string::npos) continue;
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(path, std::string(std::istreambuf_iterator<char>(in), {}));
        bytes += int64_t(files.back().second.size());
    }
    for (auto _ : state) {
        for (const auto& [path, text] : files) {
            const std::string temp = path + ".plain";
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) || ::fsync(fd) != 0) {
                throw std::runtime_error("cannot write " + temp);
            }
            ::close(fd);
            if (std::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot rename " + temp);
        }
    }
    reportFiles(state, bytes);
}
BENCHMARK(BM_WriteSameBytesDurably)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
