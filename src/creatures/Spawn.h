// Spawns put the world's monsters in place and keep them there. A spawn is a square around a
// centre with monster slots, each naming a type, a square, a facing and a respawn interval. At
// start-up every slot gets its monster; at each check a slot whose monster left the world or
// wandered out of the square is filled anew once its interval has passed, but not while a player
// without privileges is near enough to watch. The spawn manager, which the game owns, holds the
// spawns of the spawn file the map names, or those the older map format carries itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Position.h"
#include "world/IOMapBin.h"
#include "world/ThingRef.h"

class Game;
class Monster;

struct SpawnEntry {
    Position pos;                  // the slot's square
    std::string name;              // of the monster type
    Direction direction = NORTH;   // north, east, south or west
    int32_t interval = 0;          // ms from the last spawn time to a respawn
    int64_t lastSpawnTime = 0;     // monotonic ms of the last placement, death seen or respawn put off; 0 never
};

class Spawn {
public:
    Spawn(Game& world, const Position& spawnCentre, int32_t spawnRadius);
    ~Spawn();  // lets go of the monsters it holds
    Spawn(const Spawn&) = delete;
    Spawn& operator=(const Spawn&) = delete;

    // A slot at the offset from the centre; refused with "Monster is outside the spawn-area!"
    // when the square lies outside the spawn.
    bool addMonster(const std::string& name, Direction direction, int32_t x, int32_t y, int32_t intervalMs);
    // Within the radius of the centre along x and y; floors are not compared.
    bool isInSpawnRange(const Position& at) const;
    // Fills every slot, whoever is near.
    bool startup();
    // A monster of the slot placed at its square or beside it; null when its type is unknown or
    // nothing takes it.
    Monster* respawn(uint32_t slotId);
    // Lets go of monsters gone from the world, frees the slots of those gone from the square and
    // fills the free slots that are due where no player watches.
    void checkSpawn();

    const Position& getCentre() const { return centre; }
    int32_t getRadius() const { return radius; }
    const std::map<uint32_t, SpawnEntry>& getSlots() const { return slots; }
    // The monsters held under the slot; slot 0 holds those that left the square.
    std::vector<Monster*> monstersOf(uint32_t slotId) const;

private:
    friend class SpawnTestAccess;

    static constexpr uint32_t LEFT_THE_SQUARE = 0;

    Game& game;
    Position centre;
    int32_t radius;
    std::map<uint32_t, SpawnEntry> slots;                   // from 1, in the order added
    std::multimap<uint32_t, ThingRef<Monster>> held;        // one reference on each monster
};

class SpawnManager : public SpawnTarget {
public:
    explicit SpawnManager(Game& world) : game(world) {}

    bool addSpawn(std::unique_ptr<Spawn> spawn);
    // Reads a spawn file; false when it does not parse, has another root, or a spawn lacks its
    // centre or radius (the spawns read before stay).
    bool loadSpawnsXML(const std::string& path);
    // Fills every slot of every spawn and, when there are spawns, starts the periodic check.
    bool startup();
    // Every spawn's check, in the order added.
    void checkSpawns();
    const std::vector<std::unique_ptr<Spawn>>& getSpawns() const { return spawns; }

    // The spawns of the older map format.
    void beginSpawn(const Position& spawnCentre, int32_t spawnRadius) override;
    bool addSpawnMonster(const std::string& name, int32_t x, int32_t y, int32_t intervalMs) override;
    void startSpawns() override { startup(); }

private:
    Game& game;
    std::vector<std::unique_ptr<Spawn>> spawns;  // in the order added, for the whole process
};
