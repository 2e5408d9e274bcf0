// What the client sees: its view window over the floors, the description of one tile and of a
// rectangle of tiles with the markers that count empty positions, and the creatures the client
// knows, each introduced once in full and later by its id alone.
#include <algorithm>

#include "creatures/Player.h"
#include "game/Game.h"
#include "protocol/Protocol76.h"
#include "protocol/ProtocolMessages.h"
#include "world/Items.h"
#include "world/Tile.h"

namespace {

constexpr int32_t UNDERGROUND_HIDES_UP_TO = 5;      // floors a viewer below the surface never sees
constexpr int32_t UNDERGROUND_FLOORS_AROUND = 2;    // sent above and below an underground viewer
constexpr int32_t MAX_SHOWN_THINGS = 10;            // per tile
constexpr uint8_t EMPTY_RUN_MARKER = 0xFF;          // second byte of a marker; 0xFF, 0xFF ends a full run
constexpr int32_t LONGEST_EMPTY_RUN = 0xFF;
constexpr uint16_t KNOWN_CREATURE = 0x0062;
constexpr uint16_t NEW_CREATURE = 0x0061;
constexpr int32_t LOOKS_LIKE_ITEM_ABOVE = 1000;     // a look type above is an item type
constexpr int32_t OUTFIT_BYTES = 5;
constexpr int32_t ITEM_BYTES = 3;                   // client id and the count byte
// Marker, id to forget, id, name length, health, direction, light, colour, speed, skull, shield.
constexpr int32_t NEW_CREATURE_BYTES = 2 + 4 + 4 + 2 + 1 + 1 + OUTFIT_BYTES + 1 + 1 + 2 + 1 + 1;

// Whether the viewer is shown the creature on a tile: a privileged player hidden by the talk
// command shows only to itself and to viewers of at least its access.
bool isShownTo(const Creature* creature, const Player* viewer)
{
    const Player* hidden = dynamic_cast<const Player*>(creature);
    return !hidden || !hidden->commandInvisible || hidden == viewer || hidden->access <= viewer->access;
}

// Calls onItem or onCreature for each thing of the tile the client is shown, in stack order.
template <typename OnItem, typename OnCreature>
void forEachShownThing(const Tile& tile, const Player* viewer, OnItem&& onItem, OnCreature&& onCreature)
{
    int32_t shown = 0;
    auto showItem = [&](const Item* item) {
        if (shown >= MAX_SHOWN_THINGS) return;
        onItem(item);
        ++shown;
    };
    if (tile.getGround()) showItem(tile.getGround());
    if (tile.getSplash()) showItem(tile.getSplash());
    for (const Item* item : tile.getTopItems()) showItem(item);
    for (const Creature* creature : tile.getCreatures()) {
        if (shown >= MAX_SHOWN_THINGS) break;
        if (!isShownTo(creature, viewer)) continue;
        onCreature(creature);
        ++shown;
    }
    for (const Item* item : tile.getDownItems()) showItem(item);
}

}  // namespace

bool Protocol76::canSee(int32_t x, int32_t y, int32_t z) const
{
    const Position& at = player->pos;
    if (at.z > SURFACE_FLOOR && z <= UNDERGROUND_HIDES_UP_TO) return false;
    if (at.z <= SURFACE_FLOOR && z > SURFACE_FLOOR) return false;
    // Floors above are drawn shifted south-east by their distance.
    const int32_t shift = at.z - z;
    return x >= at.x - VIEW_WEST + shift && x <= at.x + VIEW_EAST + shift && y >= at.y - VIEW_NORTH + shift &&
           y <= at.y + VIEW_SOUTH + shift;
}

bool Protocol76::canSeeThing(const Creature* creature) const
{
    return !creature->removed && canSee(creature->pos);
}

void Protocol76::addTileDescription(NetworkMessage& msg, const Tile* tile)
{
    if (!tile) return;
    forEachShownThing(
        *tile, player, [&](const Item* item) { msg.addItem(item); },
        [&](const Creature* creature) { addKnownCreature(msg, creature); });
}

int32_t Protocol76::tileDescriptionBound(const Tile* tile) const
{
    int32_t bound = 0;
    forEachShownThing(
        *tile, player, [&](const Item*) { bound += ITEM_BYTES; },
        [&](const Creature* creature) { bound += NEW_CREATURE_BYTES + int32_t(creature->getName().size()); });
    return bound;
}

void Protocol76::addMapDescription(NetworkMessage& msg, uint16_t x, uint16_t y, uint8_t z, uint16_t width,
                                   uint16_t height)
{
    int32_t firstFloor = SURFACE_FLOOR, lastFloor = 0, step = -1;
    if (z > SURFACE_FLOOR) {
        firstFloor = z - UNDERGROUND_FLOORS_AROUND;
        lastFloor = std::min(z + UNDERGROUND_FLOORS_AROUND, MAX_FLOOR);
        step = 1;
    }
    int32_t skip = -1;  // empty positions counted since the last marker; -1 when none is pending
    auto endRun = [&]() {
        msg.addByte(uint8_t(skip));
        msg.addByte(EMPTY_RUN_MARKER);
    };
    for (int32_t nz = firstFloor;; nz += step) {
        const int32_t offset = z - nz;
        for (int32_t nx = 0; nx < width; ++nx) {
            for (int32_t ny = 0; ny < height; ++ny) {
                const Tile* tile = game->tileAt(uint16_t(x + nx + offset), uint16_t(y + ny + offset), uint8_t(nz));
                const int32_t pendingMarker = skip >= 0 ? 2 : 0;
                if (tile && msg.canAdd(pendingMarker + tileDescriptionBound(tile) + MAP_RESERVE)) {
                    if (skip >= 0) endRun();
                    skip = 0;
                    addTileDescription(msg, tile);
                } else if (++skip == LONGEST_EMPTY_RUN) {
                    msg.addByte(EMPTY_RUN_MARKER);
                    msg.addByte(EMPTY_RUN_MARKER);
                    skip = -1;
                }
            }
        }
        if (nz == lastFloor) break;
    }
    if (skip >= 0) endRun();
}

KnownCreature Protocol76::lookupKnownCreature(uint32_t id)
{
    const auto found = std::find(knownCreatures.begin(), knownCreatures.end(), id);
    if (found != knownCreatures.end()) {
        knownCreatures.splice(knownCreatures.end(), knownCreatures, found);
        return {true, 0};
    }
    knownCreatures.push_back(id);
    if (knownCreatures.size() <= MAX_KNOWN_CREATURES) return {false, 0};
    // The oldest entry the client no longer sees goes; when it sees all, the last one looked at.
    for (size_t examined = 1;; ++examined) {
        const uint32_t oldest = knownCreatures.front();
        const Creature* creature = game->findCreature(oldest);
        if (!creature || !canSeeThing(creature) || examined == MAX_KNOWN_CREATURES) {
            knownCreatures.pop_front();
            return {false, oldest};
        }
        knownCreatures.splice(knownCreatures.end(), knownCreatures, knownCreatures.begin());
    }
}

void Protocol76::addKnownCreature(NetworkMessage& msg, const Creature* creature)
{
    const KnownCreature looked = lookupKnownCreature(creature->getID());
    addCreature(msg, creature, looked.known, looked.removedId);
}

uint8_t Protocol76::healthPercent(const Creature* creature)
{
    // A creature without a maximum shows full health while it has any.
    if (creature->healthMax <= 0) return creature->health > 0 ? 100 : 1;
    const int64_t percent = int64_t(creature->health) * 100 / creature->healthMax;
    return uint8_t(std::clamp<int64_t>(percent, 1, 100));
}

void Protocol76::addOutfit(NetworkMessage& msg, const Creature* creature) const
{
    if (creature->lookType > LOOKS_LIKE_ITEM_ABOVE) {
        msg.addByte(0);
        const bool isItemId = creature->lookType <= 0xFFFF;
        msg.addU16(isItemId ? itemTypeRegistry.getType(uint16_t(creature->lookType)).clientId : 0);
    } else if (creature->isInvisible()) {
        msg.addByte(0);
        msg.addU16(0);
    } else {
        msg.addByte(uint8_t(creature->lookType));
        msg.addByte(uint8_t(creature->lookHead));
        msg.addByte(uint8_t(creature->lookBody));
        msg.addByte(uint8_t(creature->lookLegs));
        msg.addByte(uint8_t(creature->lookFeet));
    }
}

void Protocol76::addCreature(NetworkMessage& msg, const Creature* creature, bool known, uint32_t removedKnown)
{
    if (known) {
        msg.addU16(KNOWN_CREATURE);
        msg.addU32(creature->getID());
    } else {
        msg.addU16(NEW_CREATURE);
        msg.addU32(removedKnown);
        msg.addU32(creature->getID());
        msg.addString(creature->getName());
    }
    msg.addByte(healthPercent(creature));
    msg.addByte(uint8_t(creature->getDirection()));
    addOutfit(msg, creature);
    const Player* asPlayer = dynamic_cast<const Player*>(creature);
    msg.addByte(asPlayer ? asPlayer->getLightLevel() : 0);
    msg.addByte(asPlayer ? asPlayer->getLightColor() : DEFAULT_LIGHT_COLOR);
    msg.addU16(creature->getSpeed());

    // The party marks are those of the player in the world under that id.
    const Player* other = dynamic_cast<const Player*>(game->findCreature(creature->getID()));
    const Parties& parties = game->parties;
    const uint32_t otherId = other ? other->getID() : 0;
    const bool sameParty = other && parties.sameParty(otherId, player->getID());
    uint8_t skull = uint8_t(creature->skull);
    if (sameParty && other->skull == SKULL_NONE) skull = SKULL_PARTY;
    uint8_t shield = SHIELD_NONE;
    if (sameParty)
        shield = parties.isLeader(otherId) ? SHIELD_LEADER : SHIELD_MEMBER;
    else if (other && parties.hasInvited(player->getID(), otherId))
        shield = SHIELD_YOU_INVITED;
    else if (other && parties.hasInvited(otherId, player->getID()))
        shield = SHIELD_INVITED_YOU;
    msg.addByte(skull);
    msg.addByte(shield);
}
