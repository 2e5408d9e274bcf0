// Every house of the world, in the order of the houses file, and their three kinds of file under
// the data directory: houses.xml names each house and its tiles and is only read; houses/<name>.xml
// holds a house's front door, owner and name lists; houseitems.xml holds the movable items on
// house tiles and is rewritten at each server save. Filled once at start-up; no lock of its own,
// every use after start-up runs under the game lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Position.h"
#include "game/House.h"
#include "world/Map.h"

class Container;
class Creature;
class Game;
class Item;
class Tile;
struct _xmlNode;

class Houses {
public:
    // Start-up, once: the house-items file, the houses file, each house file and the marks of
    // the house tiles (the front door's too, when no house has it), then the saved items on their
    // tiles. False at the first failure; a tile that cannot be assigned prints its message first.
    //
    // A house-items file written by a save holds every movable item of the house tiles, those
    // the map put there included, and the contents of the immovable containers the map put there
    // (chests, which stay the map's): the map's own movable items on house tiles and what its
    // chests there hold then give way to it, so no restart adds an item. A file that no save
    // wrote (a new world's empty one) leaves them, so the first start keeps the furniture the map
    // puts in houses.
    bool load(Game& game, const std::string& dataDir);
    // Marks the tile as the house's and adds it to the house's tiles; false, with a message, for a
    // position without a tile or a tile that belongs to a house already.
    bool assignTile(Game& game, House& house, const Position& pos);

    // Every house file, then the house-items file; false when any of them could not be written
    // (each failure is printed with its path), the others written all the same.
    bool save(Game& game);
    // The same files, taken for a write later (a server save writes them outside the game lock)
    // and appended; false when one could not be made (printed), the others taken all the same.
    bool takeImages(Game& game, std::vector<FileImage>& images);
    // The movable items on every house tile and its immovable containers with what they hold,
    // each tile's stack from the top down, a container's contents from its last item to its
    // first; made under the XML file lock.
    bool saveHouseItems(Game& game);
    std::optional<FileImage> takeHouseItemsImage(Game& game);

    // From the files as last written, not the houses in memory: the houses whose stored owner is
    // that name, and the tiles the houses file gives the house. Nothing when a file cannot be
    // read, so that a failure is never taken for a count.
    std::optional<int32_t> countHousesOwnedBy(const std::string& playerName) const;
    std::optional<int32_t> countHouseTiles(const std::string& houseName) const;

    const std::vector<std::unique_ptr<House>>& getHouses() const { return houses; }
    std::string housesFilePath() const { return dataDir + "houses.xml"; }
    std::string houseItemsFilePath() const { return dataDir + "houseitems.xml"; }

private:
    bool loadHouseList(Game& game);
    void removeMapItemsOfHouseTiles(Game& game);
    void loadHouseItems(Game& game, const _xmlNode* root);
    // The saved contents of one of the tile's immovable containers of the element's id, the first
    // from the top not yet filled; laid on the tile when the map put no such container there.
    static void fillFixedContainer(Tile& tile, const Position& pos, const _xmlNode* element,
                                   std::vector<const Container*>& filled);
    static void layOnTile(Tile& tile, const Position& pos, Item* item);
    static void loadContainerItems(const _xmlNode* element, Container& container);
    // The item of the element with what it holds; null without an id.
    static Item* readItem(const _xmlNode* element);
    static _xmlNode* writeItem(const Item& item);
    static void saveContainerItems(_xmlNode* element, const Container& container);

    std::string dataDir;  // as the configuration gives it, set by load
    std::vector<std::unique_ptr<House>> houses;
};

// The house rule under which a creature enters the world (Map::placeCreature): a player whose
// access is below "accesshouse" may stand on a house tile only with rights there; no rule for
// any other creature.
HouseEntryRule houseEntryRule(const Creature& creature);
