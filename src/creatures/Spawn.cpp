// Spawns: the spawn file, the slots of a spawn, placing a slot's monster, and the periodic check
// that lets go of what left and fills what is due where nobody watches.
#include "creatures/Spawn.h"

#include <cstdlib>
#include <limits>
#include <optional>

#include "creatures/Monster.h"
#include "creatures/Player.h"
#include "foundation/Console.h"
#include "foundation/ServerConfig.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "foundation/XmlFile.h"
#include "game/Game.h"
#include "world/SpectatorRange.h"

namespace {

// Loading, by XML or by the beginSpawn and addSpawnMonster calls, fills each spawn's slots;
// startup then places a monster per slot, and checkSpawn refills slots that have none. The held
// map links the two sides: a slot is occupied while an entry stands under its id, and wanderers
// move to key 0. Spawns have to be added before SpawnManager::startup, which starts the periodic
// checks only when the list is not empty.
constexpr int32_t MAX_SLOT_DIRECTION = WEST;  // a slot faces north, east, south or west

// The file name a map names is data; the folders above it are configured and keep their case.
std::string spawnFilePath(const std::string& path)
{
    const std::string& dataDir = serverConfig.settings.datadir;
    // Only the part after the configured folder is lowered: with "data/", "data/World/Town.XML"
    // becomes "data/world/town.xml".
    if (!dataDir.empty() && path.compare(0, dataDir.size(), dataDir) == 0)
        return dataDir + lowerCased(path.substr(dataDir.size()));
    // Elsewhere only the file name is lowered, so "/srv/Maps/Town.XML" keeps "/srv/Maps/"; without
    // a slash the whole path is the name.
    const size_t slash = path.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name) + lowerCased(path.substr(name));
}

int32_t secondsToMs(int32_t seconds)
{
    // Widened before multiplying: 3,000,000 seconds make 3,000,000,000 ms, which is then clamped
    // to 2,147,483,647 instead of overflowing.
    const int64_t ms = int64_t(seconds) * 1000;
    return int32_t(std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

Spawn::Spawn(Game& world, const Position& spawnCentre, int32_t spawnRadius)
    : game(world), centre(spawnCentre), radius(spawnRadius)
{
}

Spawn::~Spawn() = default;

bool Spawn::addMonster(const std::string& name, Direction direction, int32_t x, int32_t y, int32_t intervalMs)
{
    const Position square(centre.x + x, centre.y + y, centre.z);
    if (!isInSpawnRange(square)) {
        consoleOut.line("Monster is outside the spawn-area!");
        return false;
    }
    // No method here erases a slot, so size plus one is a free id, and 0 stays reserved for
    // LEFT_THE_SQUARE.
    const uint32_t id = uint32_t(slots.size()) + 1;
    slots[id] = SpawnEntry{square, name, direction, intervalMs, 0};
    return true;
}

bool Spawn::isInSpawnRange(const Position& at) const
{
    // Both edges count: radius 3 covers 7 by 7 squares, and a negative radius takes none.
    return std::abs(at.x - centre.x) <= radius && std::abs(at.y - centre.y) <= radius;
}

bool Spawn::startup()
{
    // A failed placement is passed over; the slot stays free and checkSpawn tries it again.
    for (const auto& slot : slots) respawn(slot.first);
    return true;
}

Monster* Spawn::respawn(uint32_t slotId)
{
    // Throws std::out_of_range for an id that was not added, LEFT_THE_SQUARE included.
    SpawnEntry& slot = slots.at(slotId);
    Monster* monster = Monster::createMonster(slot.name, game);
    if (!monster) return nullptr;
    monster->setDirection(slot.direction);
    monster->masterPos = centre;
    // A copy, so the slot's own square stays as loaded whatever the placement does with it.
    Position at = slot.pos;
    if (!game.placeCreature(at, monster)) {
        // Not yet in held, so this method still has to free it.
        delete monster;
        return nullptr;
    }
    held.emplace(slotId, ThingRef<Monster>(monster));
    // Set only on success: after a failed try the slot is still due at the next check.
    slot.lastSpawnTime = monotonicMillis();
    return monster;
}

void Spawn::checkSpawn()
{
    // One reading serves both passes, so a slot freed by a removal now has waited 0 ms and sits
    // out its whole interval.
    const int64_t now = monotonicMillis();
    for (auto it = held.begin(); it != held.end();) {
        const uint32_t slotId = it->first;
        Monster* monster = it->second.get();
        if (monster->removed) {
            // Wanderers have no slot to stamp; slots.at(0) would throw.
            if (slotId != LEFT_THE_SQUARE) slots.at(slotId).lastSpawnTime = now;
            it = held.erase(it);  // the spawn's reference goes with the entry
        } else if (slotId != LEFT_THE_SQUARE && !isInSpawnRange(monster->pos)) {
            // Held until it leaves the world, but the slot counts as empty.
            ThingRef<Monster> wanderer = std::move(it->second);
            it = held.erase(it);
            // Key 0 sorts before every slot id, so this loop does not meet the entry again. The
            // slot's time is left alone: placed at 100,000 with an interval of 60,000 and found
            // outside at 170,000, it is due in this same check.
            held.emplace(LEFT_THE_SQUARE, std::move(wanderer));
        } else {
            ++it;
        }
    }

    for (auto& [slotId, slot] : slots) {
        if (held.count(slotId) != 0 || now - slot.lastSpawnTime < slot.interval) continue;
        SpectatorList spectators;
        game.collectSpectators(SpectatorRange(slot.pos, true), spectators);
        bool watched = false;
        for (const Creature* creature : spectators) {
            const Player* player = dynamic_cast<const Player*>(creature);
            watched |= player && !player->isPrivileged();
        }
        if (watched) {
            // Puts the respawn off by a full interval, not just to the next check.
            slot.lastSpawnTime = now;
        } else {
            // Changes held and the slot's time but not the set of slots, so the loop over them
            // stays valid.
            respawn(slotId);
        }
    }
}

// The pointers are borrowed: the references stay in held, and a later checkSpawn may drop them.
std::vector<Monster*> Spawn::monstersOf(uint32_t slotId) const
{
    std::vector<Monster*> monsters;
    const auto [first, last] = held.equal_range(slotId);
    for (auto it = first; it != last; ++it) monsters.push_back(it->second.get());
    return monsters;
}

bool SpawnManager::addSpawn(std::unique_ptr<Spawn> spawn)
{
    spawns.push_back(std::move(spawn));
    return true;
}

bool SpawnManager::loadSpawnsXML(const std::string& path)
{
    const XmlDocument doc(readXmlFile(spawnFilePath(path)));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isXmlElement(root, "spawns")) return false;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "spawn")) continue;
        const std::optional<Position> spawnCentre = readXmlPosition(node, "centerx", "centery", "centerz");
        const std::optional<int32_t> spawnRadius = readXmlNumber(node, "radius");
        if (!spawnCentre || !spawnRadius) return false;
        auto spawn = std::make_unique<Spawn>(game, *spawnCentre, *spawnRadius);
        // Taken before the move; the spawn stays at its heap address even when the vector grows.
        Spawn& added = *spawn;
        addSpawn(std::move(spawn));

        // A monster without a direction faces as the one before it in this spawn.
        int32_t facing = NORTH;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (!isXmlElement(child, "monster")) continue;
            const std::optional<std::string> name = readXmlAttribute(child, "name");
            if (name) facing = readXmlNumber(child, "direction").value_or(facing);
            const std::optional<int32_t> x = readXmlNumber(child, "x");
            const std::optional<int32_t> y = readXmlNumber(child, "y");
            const std::optional<int32_t> seconds = readXmlNumber(child, "spawntime");
            // Leaves only the inner loop: slots already added stay, and the next spawn is still
            // read.
            if (!name || !x || !y || !seconds) break;  // the rest of this spawn is not read
            // An out-of-range value stays in facing, so followers without a direction face north
            // too.
            const Direction direction = facing >= NORTH && facing <= MAX_SLOT_DIRECTION ? Direction(facing) : NORTH;
            // A monster outside the square is reported and skipped, and reading goes on.
            added.addMonster(*name, direction, *x, *y, secondsToMs(*seconds));
        }
    }
    return true;
}

bool SpawnManager::startup()
{
    for (const std::unique_ptr<Spawn>& spawn : spawns) spawn->startup();
    if (!spawns.empty()) game.startSpawnChecks();
    return true;
}

void SpawnManager::checkSpawns()
{
    for (const std::unique_ptr<Spawn>& spawn : spawns) spawn->checkSpawn();
}

void SpawnManager::beginSpawn(const Position& spawnCentre, int32_t spawnRadius)
{
    addSpawn(std::make_unique<Spawn>(game, spawnCentre, spawnRadius));
}

bool SpawnManager::addSpawnMonster(const std::string& name, int32_t x, int32_t y, int32_t intervalMs)
{
    // Belongs to the spawn begun last; false when none has been begun.
    return !spawns.empty() && spawns.back()->addMonster(name, NORTH, x, y, intervalMs);
}
