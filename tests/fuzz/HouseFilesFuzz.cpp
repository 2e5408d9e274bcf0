// The house files on any document, over a map of the demo town's size: the first input byte says which file
// the rest is ('L' the houses file, 'H' the house file of Oakhouse, anything else the house items),
// the others being the demo world's. Whatever loads, the counting queries answer, and with the
// demo's list of houses a save followed by a restart and a second save writes the same files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "FuzzSupport.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "game/Houses.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

const char* const FILES[] = {"houses.xml", "houses/Oakhouse.xml", "houses/Pondside.xml", "houseitems.xml"};
std::string demoFiles[4];
Game* game = nullptr;

enum : uint16_t { WOODEN_FLOOR = 405, STONE_WALL = 1025, CHEST = 1740, CHAIR = 1650, MACE = 2398 };

Item* mapItem(uint16_t id, const Position& pos)
{
    Item* item = Item::create(id);
    item->pos = pos;
    item->setLoadedFromMap(true);
    return item;
}

// A fresh map and no houses, then the houses of the files in the scratch folder. The map has a
// floor where the demo town has its houses and doors, and on some tiles a chair and a mace that the
// map put there (which a saved house-items file replaces) and a wall (which stays), on others a
// chest that cannot be moved with a mace in it (whose contents a saved file replaces).
bool loadHouses()
{
    Map& map = GameTestAccess::giveMap(*game);
    for (int32_t x = 100; x < 125; ++x) {
        for (int32_t y = 100; y < 113; ++y) {
            map.setTile(x, y, 7, WOODEN_FLOOR);
            Tile* tile = map.getTile(x, y, 7);
            const Position pos(x, y, 7);
            if ((x + y) % 3 == 1) {
                auto* chest = static_cast<Container*>(mapItem(CHEST, pos));
                chest->addItem(mapItem(MACE, pos));
                if (!tile->addThing(chest)) chest->release();
            }
            if ((x + y) % 3 != 0) continue;
            for (uint16_t id : {x % 2 == 0 ? CHAIR : MACE, STONE_WALL}) {
                Item* item = mapItem(id, pos);
                if (!tile->addThing(item)) item->release();
            }
        }
    }
    game->houses = Houses();
    return game->houses.load(*game, fuzz::Scratch::get().path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    fuzz::loadDemoItemTypes();
    fuzz::configureScratchDataDir();
    for (size_t i = 0; i < 4; ++i) demoFiles[i] = fuzz::readFile(fuzz::demoDataFile(FILES[i]));
    game = new Game;  // lives as long as the process, its event thread with it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const fuzz::Scratch& scratch = fuzz::Scratch::get();
    const size_t fuzzed = data[0] == 'L' ? 0 : data[0] == 'H' ? 1 : 3;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (size_t i = 0; i < 4; ++i) scratch.write(FILES[i], i == fuzzed ? input : std::string_view(demoFiles[i]));

    ScopedLock lock(game->gameLock, "HouseFilesFuzz");
    const bool loaded = loadHouses();
    game->houses.countHousesOwnedBy("Demo Knight");
    game->houses.countHouseTiles("Oakhouse");
    // A houses file names the files that a save writes: only the demo's is saved here.
    if (!loaded || fuzzed == 0) return 0;

    FUZZ_CHECK(game->houses.save(*game));
    std::string saved[4];
    for (size_t i = 1; i < 4; ++i) saved[i] = fuzz::readFile(scratch.file(FILES[i]));
    FUZZ_CHECK(loadHouses());
    FUZZ_CHECK(game->houses.save(*game));
    for (size_t i = 1; i < 4; ++i) FUZZ_CHECK(fuzz::readFile(scratch.file(FILES[i])) == saved[i]);
    return 0;
}
