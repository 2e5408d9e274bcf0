// One map coordinate: ground, splash, always-on-top items, creatures and other ("down") items in
// stack order, the protection-zone, house and arena marks, the blocking and floor-change tests. The
// tile holds the reference of each item on it (one it refuses stays with the caller) and keeps
// creatures as things, so the world needs none of their classes. A tile of ground alone stays small:
// what most tiles never hold (splash, item lists, marks) lives in a record made with the first of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Position.h"
#include "world/Thing.h"

class House;
class MagicEffectItem;
class Teleport;

// The creatures of a tile, in stack order, each handed out as the creature it is. A view: it
// stays valid while the tile's creatures do not change.
class TileCreatures {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Creature*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Creature*;

        explicit const_iterator(Thing* const* at) : at(at) {}
        Creature* operator*() const { return (*at)->getCreature(); }
        const_iterator& operator++()
        {
            ++at;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at++); }
        bool operator==(const const_iterator& other) const { return at == other.at; }

    private:
        Thing* const* at;
    };

    TileCreatures(Thing* const* first, size_t count) : first(first), count(count) {}
    const_iterator begin() const { return const_iterator(first); }
    const_iterator end() const { return const_iterator(first + count); }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    Creature* operator[](size_t index) const { return first[index]->getCreature(); }

private:
    Thing* const* first;
    size_t count;
};

// What Tile::checkBlocking is asked to test; the flags combine.
enum BlockingTest : int32_t {
    BLOCK_SOLID = 1,        // a creature walking in
    BLOCK_PROJECTILE = 2,   // something thrown or shot through
    BLOCK_PATHFIND = 4,     // a step planned by a path search
    BLOCK_PICKUPABLE = 8,   // a pickupable or moveable item being put down
    BLOCK_PZ = 0x10,        // a protection zone counts as blocked
};

// The answers of Tile::checkBlocking, also given by the line of throw and path checks.
enum BlockingResult : int32_t {
    BLOCK_FREE = 0,
    BLOCKED_BY_ITEM = 1,
    BLOCKED_BY_PZ = 2,
    BLOCKED_PROJECTILE = 3,
    BLOCKED_FLOOR_CHANGE = 4,  // or a teleport
    BLOCKED_NO_GROUND = 5,
    BLOCKED_BY_CREATURE = 6,
};

constexpr int32_t STACK_INDEX_NONE = 255;    // the index of a thing not on the tile
constexpr int32_t MAX_THINGS_ON_TILE = 255;  // so that every thing has an index below 255

class Tile {
public:
    Tile() = default;
    ~Tile();  // drops the references of the items still on it
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    // The ground place always counts, with or without a ground.
    int32_t countThings() const;
    bool hasRoom() const { return countThings() < MAX_THINGS_ON_TILE; }
    int32_t getStackIndexOf(const Thing* thing) const;
    int32_t getCreatureStackIndex(const Creature* creature) const;
    // Index 0 is the ground (null without one); past the last thing, null.
    Thing* getThingAtStackIndex(int32_t index) const;

    // Takes over the caller's reference, or refuses (false) and leaves it with the caller: a
    // second splash, a full tile, a thing that is neither an item nor a creature. A creature goes
    // to the front of the creatures, a ground replaces (and releases) the ground there was, a
    // top item goes last among the top items, any other item first among the down items.
    bool addThing(Thing* thing);
    // Map loading keeps the file's order: last among the top items or the down items, whatever
    // the item's group. Refused only on a full tile.
    bool appendItem(Item* item);
    // Puts an item at a stack index (a decayed item's successor); false for the ground place,
    // the splash place, a creature's place and a full tile.
    bool insertThing(Item* item, int32_t index);
    // Hands the reference back to the caller; false when the thing is not there. The ground is
    // never taken off this way.
    bool removeThing(Thing* thing);
    // Releases the ground there was and puts this one (or none) in its place.
    void setGround(Item* item);

    // The lists are valid while the tile's items (or, for the creatures, its creatures) do not
    // change.
    Item* getGround() const { return ground; }
    Item* getSplash() const { return contents ? contents->splash : nullptr; }
    const std::vector<Item*>& getTopItems() const { return contents ? contents->topItems : NO_ITEMS; }
    TileCreatures getCreatures() const { return TileCreatures(creatureList, creatureCount); }
    const std::vector<Item*>& getDownItems() const { return contents ? contents->downItems : NO_ITEMS; }
    // Down items of the set creatures may climb on (parcels, chairs, boxes ...), counted by the
    // ids they have now, so an item that changes its id where it lies counts as what it became.
    uint8_t getSpecialItemCount() const;

    Teleport* getTeleport() const;  // the first top item that is one
    MagicEffectItem* getFieldEffectItem() const;  // the first down item that is a field
    Creature* getFirstCreature() const { return creatureCount ? creatureList[0]->getCreature() : nullptr; }
    Item* getFirstDownItem() const { return getDownItems().empty() ? nullptr : getDownItems().front(); }
    Item* getLastTopItem() const { return getTopItems().empty() ? nullptr : getTopItems().back(); }
    Thing* getTopVisibleThing() const;
    Thing* getFirstMoveableThing() const;
    Item* getMoveableBlocker() const;  // the first moveable down item that blocks walking
    // Top and down items, with everything nested in containers; not the ground or the splash.
    uint32_t getItemCount() const;
    std::string getDescription() const;

    // A ground leading down, or any item leading north, east, south or west.
    bool changesFloor() const;
    // Any top or down item leading that way (north, east, south or west only).
    bool changesFloor(Direction direction) const;
    bool leadsDown() const;  // the ground or any item

    // Whether something may enter: the tests of the flags (BlockingTest) in a fixed order, the
    // first that applies giving the answer (BlockingResult).
    int32_t checkBlocking(int32_t flags, bool ignoreCreatures = false, bool ignoreMoveableBlockers = false) const;

    // Takes away and releases the pickupable items that did not come with the map, except on a
    // house tile; returns how many it collected.
    uint32_t clean();

    bool isProtectionZone() const { return protectionZone; }
    void setProtectionZone() { protectionZone = true; }
    bool isHouse() const { return getHouse() != nullptr; }
    House* getHouse() const { return marked ? marks().house : nullptr; }
    // Only the first house counts: false when the tile has one already.
    bool setHouse(House* owner);
    bool isPvpArena() const { return marked && marks().pvpArena; }
    void setPvpArena(const Position& exit);
    const Position& getPvpArenaExit() const { return marked ? marks().arenaExit : NO_ARENA_EXIT; }

private:
    friend struct TileBlock;
    static constexpr uint8_t NOT_IN_A_BLOCK = 0xFF;

    // What most tiles of a world never hold, kept apart so that a tile of ground alone stays
    // small: made with the first item and let go when the last one leaves. A house or an arena
    // turns it into the larger record that holds the marks too, kept for good.
    struct Contents {
        Item* splash = nullptr;
        std::vector<Item*> topItems;   // always on top, in stack order
        std::vector<Item*> downItems;  // the newest first
    };
    static_assert(sizeof(Contents) <= 56, "the items of a tile take one 64-byte heap block");
    struct MarkedContents : Contents {
        House* house = nullptr;  // not owned
        Position arenaExit;      // where a player defeated in the arena goes
        bool pvpArena = false;
    };
    static const std::vector<Item*> NO_ITEMS;
    static const Position NO_ARENA_EXIT;

    const MarkedContents& marks() const { return *static_cast<const MarkedContents*>(contents); }
    Contents& editContents();
    MarkedContents& editMarks();
    void dropContentsIfEmpty();
    void insertCreature(Thing* creature);
    bool eraseCreature(const Thing* creature);
    // Tells the tile's block whether someone stands here, for the spectator search.
    void markCreatures();

    Item* ground = nullptr;
    Contents* contents = nullptr;     // owned; null while there is nothing of it
    Thing** creatureList = nullptr;   // owned; the newest first, made with the first creature
    uint8_t creatureCount = 0;        // a full tile holds fewer than 255 things
    uint8_t creatureRoom = 0;         // places in creatureList
    uint8_t blockIndex = NOT_IN_A_BLOCK;  // the place in its TileBlock
    bool protectionZone = false;
    bool marked = false;              // contents is a MarkedContents
};
