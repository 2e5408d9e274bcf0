// The player file and the VIP file on any document, with the demo account and the demo world's
// item types: the first input byte says which file the rest is ('V' the VIP file, anything else
// the player file), the other file being the demo world's. Whatever loads, a save of it writes
// files that read back and load into a player that saves the same files again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "creatures/Player.h"
#include "foundation/XmlFile.h"
#include "server/IOPlayerXML.h"

namespace {

constexpr const char* NAME = "Demo Knight";
const std::string PLAYER_FILE = "players/demo knight.xml";
const std::string VIP_FILE = "vip/123456.xml";

std::string demoPlayerFile;
std::string demoVipFile;

// A player without a client, which sees nothing of the world.
class FilePlayer : public Player {
public:
    using Player::Player;
    void onThingDisappear(Thing*, uint8_t) override {}
    void onThingTransform(Thing*, uint8_t) override {}
    void onThingAppear(Thing*) override {}
};

struct PlayerRef {
    PlayerRef() : player(new FilePlayer(NAME)) { player->addRef(); }
    ~PlayerRef() { player->release(); }
    Player* player;
};

bool readsBack(const std::string& path)
{
    const XmlDocument doc = readXmlFile(path);
    return doc && xmlDocGetRootElement(doc.get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    fuzz::loadDemoItemTypes();
    fuzz::configureScratchDataDir();
    const fuzz::Scratch& scratch = fuzz::Scratch::get();
    scratch.write("accounts/123456.xml", fuzz::readFile(fuzz::demoDataFile("accounts/123456.xml")));
    demoPlayerFile = fuzz::readFile(fuzz::demoDataFile(PLAYER_FILE));
    demoVipFile = fuzz::readFile(fuzz::demoDataFile(VIP_FILE));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const fuzz::Scratch& scratch = fuzz::Scratch::get();
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool vip = data[0] == 'V';
    scratch.write(PLAYER_FILE, vip ? std::string_view(demoPlayerFile) : file);
    scratch.write(VIP_FILE, vip ? file : std::string_view(demoVipFile));

    IOPlayerXML store;
    const PlayerRef loaded;
    store.loadPlayer(loaded.player, NAME);
    if (loaded.player->accountNumber == 0) return 0;  // no account matched: nothing to save
    FUZZ_CHECK(store.savePlayer(loaded.player));
    const std::string savedPlayer = fuzz::readFile(scratch.file(PLAYER_FILE));
    const std::string savedVip = fuzz::readFile(scratch.file(VIP_FILE));
    FUZZ_CHECK(readsBack(scratch.file(PLAYER_FILE)));
    FUZZ_CHECK(readsBack(scratch.file(VIP_FILE)));

    // A player the save could not bring back to life (no health at all) pays the death penalty
    // at every save, so only a living one must save the same again.
    if (loaded.player->health <= 0) return 0;
    const PlayerRef again;
    store.loadPlayer(again.player, NAME);
    FUZZ_CHECK(store.savePlayer(again.player));
    FUZZ_CHECK(fuzz::readFile(scratch.file(PLAYER_FILE)) == savedPlayer);
    FUZZ_CHECK(fuzz::readFile(scratch.file(VIP_FILE)) == savedVip);
    return 0;
}
