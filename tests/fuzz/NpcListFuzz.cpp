// The NPC placement list on any document, in a small world of grass whose data directory holds
// one NPC file, npc/keeper.xml, with its script. Whatever the list names: every NPC placed stands
// on the tile at its position, in the world's table and the NPC registry, and is the keeper (a
// name reads no file but its own, in the NPC folder); no more are placed than the list has
// elements; and once they are taken out again, none is left.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "creatures/Npc.h"
#include "game/Game.h"
#include "game/GameTestAccess.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

constexpr uint16_t GRASS = 4526;
constexpr int32_t LOW = 95, HIGH = 105;  // the squares of the map, on floor 7

// Elements the document might hold: an upper bound on what the list can place.
size_t elementsIn(const uint8_t* data, size_t size)
{
    size_t count = 0;
    for (size_t i = 0; i < size; ++i) count += data[i] == '<';
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    fuzz::loadDemoItemTypes();
    fuzz::configureScratchDataDir();
    const fuzz::Scratch& scratch = fuzz::Scratch::get();
    scratch.write("npc/scripts/lib/npc.lua", "");
    const std::string script = scratch.write("npc/scripts/keeper.lua", "function onThink() end\n");
    scratch.write("npc/keeper.xml", "<npc name=\"Keeper\" script=\"" + script + "\"/>");
    createGameWorld();
    Map& map = GameTestAccess::giveMap(*gameWorld);
    for (int32_t x = LOW; x <= HIGH; ++x)
        for (int32_t y = LOW; y <= HIGH; ++y) map.getOrCreateTile(x, y, 7)->setGround(Item::create(GRASS));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::Scratch& scratch = fuzz::Scratch::get();
    scratch.write("world/npc.xml", data, size);
    ScopedLock lock(gameWorld->gameLock);  // no think of an NPC runs while the input is looked at
    gameWorld->loadNpcList(scratch.path());

    FUZZ_CHECK(npcRegistry.size() <= elementsIn(data, size));
    FUZZ_CHECK(gameWorld->creatureCount() == npcRegistry.size());
    std::vector<Creature*> placed;
    for (const auto& [id, npc] : npcRegistry) {
        FUZZ_CHECK(npc->isLoaded() && npc->getName() == "Keeper");
        FUZZ_CHECK(gameWorld->findCreature(id) == npc);
        const Tile* tile = gameWorld->tileAt(npc->pos);
        FUZZ_CHECK(tile && tile->getStackIndexOf(npc) != STACK_INDEX_NONE);
        placed.push_back(npc);
    }
    for (Creature* npc : placed) FUZZ_CHECK(gameWorld->removeCreature(npc));
    gameWorld->flushSendBuffers();
    FUZZ_CHECK(npcRegistry.size() == 0 && gameWorld->creatureCount() == 0);
    return 0;
}
