// A player: a character of an account, in the world through a client connection. Its work is
// spread by concern: identity, references and look text (Player.cpp), experience, magic level
// and skills (PlayerStats.cpp), inventory, weapons, windows, depots and loot (PlayerInventory.cpp),
// money and items of one type for scripts and the NPC trade (PlayerMoney.cpp), what it sees
// and sends its client, its VIP lists, pings and idleness (PlayerClient.cpp), and its duties of
// each think tick with the death penalty and the death list (PlayerTick.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"
#include "creatures/Protocol.h"

class Container;
class House;
class Item;

// Inventory slots; index 0 of the item table exists but never holds an item.
enum InventorySlot : int32_t {
    SLOT_HEAD = 1,
    SLOT_NECKLACE = 2,
    SLOT_BACKPACK = 3,
    SLOT_ARMOR = 4,
    SLOT_RIGHT = 5,
    SLOT_LEFT = 6,
    SLOT_LEGS = 7,
    SLOT_FEET = 8,
    SLOT_RING = 9,
    SLOT_AMMO = 10,
};
constexpr int32_t SLOT_FIRST = SLOT_HEAD;
constexpr int32_t SLOT_LAST = SLOT_AMMO;

enum SkillId : int32_t {
    SKILL_FIST = 0,
    SKILL_CLUB = 1,
    SKILL_SWORD = 2,
    SKILL_AXE = 3,
    SKILL_DIST = 4,
    SKILL_SHIELD = 5,
    SKILL_FISH = 6,
};
constexpr int32_t SKILL_COUNT = 7;

// What Player::getSkill answers for a skill.
enum SkillPart : int32_t {
    SKILL_PART_LEVEL = 0,  // with ring bonuses
    SKILL_PART_TRIES = 1,
    SKILL_PART_PERCENT = 2,
};

constexpr int32_t VOCATION_COUNT = 5;          // 0 none, 1 to 4 the vocations
constexpr size_t VIP_NAME_SLOTS = 30;          // slot k is the client's slot id k + 1
constexpr uint8_t MAX_CONTAINER_WINDOW = 15;   // window indexes 0 to 15
constexpr uint8_t NO_CONTAINER_WINDOW = 255;
// The kinds of coin the change of one NPC-trade payment comes in: it is less than one piece of
// the stack it came from, so never a crystal coin.
constexpr int32_t MAX_CHANGE_KINDS = 2;
// The highest level whose experience requirement the 64-bit formula can hold.
constexpr int32_t MAX_PLAYER_LEVEL = 821009;

// What each of the five "diepercent" values takes from a dead player.
enum DiePercent : int32_t {
    DIE_PERCENT_EXPERIENCE = 0,
    DIE_PERCENT_MANA = 1,        // of the mana spent on all magic levels
    DIE_PERCENT_SKILLS = 2,      // of the tries spent on each skill
    DIE_PERCENT_ITEMS = 3,       // chance that an item is left in the corpse
    DIE_PERCENT_CONTAINERS = 4,  // chance that a container is
};

// The codes of Player::getPlayerInfo.
enum PlayerInfo : uint32_t {
    INFO_LEVEL = 0,
    INFO_LEVEL_PERCENT = 1,
    INFO_HEALTH = 2,
    INFO_MAX_HEALTH = 3,
    INFO_MANA = 4,
    INFO_MAX_MANA = 5,
    INFO_MAGIC_LEVEL_PERCENT = 6,
    INFO_MAGIC_LEVEL = 7,
    INFO_MAGIC_LEVEL_PERCENT_AGAIN = 8,
    INFO_HUNDRED = 9,
};

// Where Player::findFreeSlot would put an item.
enum FreeSlotResult : int32_t {
    FREE_SLOT_NONE = 0,
    FREE_SLOT_INVENTORY = 1,
    FREE_SLOT_CONTAINER = 2,
};

// The house lists the house-list window edits.
enum HouseListKind : int32_t {
    HOUSE_LIST_GUESTS = 1,
    HOUSE_LIST_DOOR_OWNERS = 2,
    HOUSE_LIST_SUBOWNERS = 3,
    HOUSE_LIST_OWNER = 4,
};

enum TradeState : int32_t {
    TRADE_NONE = 0,
    TRADE_OFFERED = 1,      // own offer made
    TRADE_ACCEPTED = 2,
    TRADE_OFFERED_TO = 3,   // the partner made an offer
};

// A player's side of a trade; its rules are the game's (GameTrade.cpp).
struct TradeOffer {
    uint32_t partner = 0;         // creature id, 0 none
    int32_t state = TRADE_NONE;
    Item* item = nullptr;         // offered; the game's list of offered items holds its reference
};

struct PlayerSkill {
    uint32_t level = 1;
    uint32_t tries = 0;    // towards the next level
    uint32_t percent = 0;  // of the tries the next level needs
};

// One remembered answer of Player::getReqSkillTries.
struct CachedSkillTries {
    uint32_t tries = 0;
    int32_t level = 0;
    int32_t vocation = 0;
};

class Player : public Creature {
public:
    // Takes over the client connection, when there is one, and deletes it with itself.
    explicit Player(const std::string& playerName, std::unique_ptr<Protocol> connection = nullptr);
    // Lets go of the items in the slots and of the depots.
    ~Player() override;

    std::string getName() const override { return name; }
    uint32_t idRange() const override { return PLAYER_ID_RANGE; }
    void onRemovedFromWorld() override;
    void onAddedToWorld() override;
    std::string getDescription(bool self) const override;
    int32_t getFightType() const override;
    uint8_t getDistanceEffect() const override;
    // Uses up one piece of the stackable ammunition or throwing weapon a distance attack took.
    void removeDistItem() override;
    int32_t getWeaponDamage() const override;
    int32_t getArmor() const override;
    int32_t getDefense() const override;
    // Privileged players cannot be attacked, nor pushed; others only while they stand still.
    bool isAttackable() const override;
    bool isPushable() const override;
    void dropLoot(Container* corpse) override;
    int32_t getLookCorpse() const override;
    // The share of the experience a death costs.
    int64_t getLostExperience() override;
    // A player thinks once a second.
    int32_t onThink(int32_t& interval) override;
    // The death penalty on the magic level and the skills, and the downgrade text; the level and
    // the experience fall only when the player is revived.
    void onDie() override;

    uint8_t getLightLevel() const { return lightLevel; }
    uint8_t getLightColor() const { return lightColor; }
    void setCreatureLight(uint8_t level, uint8_t color)
    {
        lightLevel = level;
        lightColor = color;
    }

    // The client connection, null for a player without one.
    Protocol* getClient() const { return client.get(); }

    // What the player sees, forwarded to its client. The moves that take an item out of or into
    // the ring slot turn it into its unworn or worn form first and send the skills; those that
    // touch the feet slot check the boots afterwards.
    void onThingMove(Creature* actor, Thing* thing, const Position& oldPos, uint8_t oldStackPos, uint8_t oldCount,
                     uint8_t count) override;
    void onThingMove(Player* mover, Container* fromContainer, uint8_t fromIndex, Item* item, uint8_t oldCount,
                     Container* toContainer, uint8_t toIndex, Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void onThingMove(Player* mover, uint8_t fromSlot, Item* item, uint8_t oldCount, Container* toContainer,
                     uint8_t toIndex, Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void onThingMove(Player* mover, uint8_t fromSlot, Item* item, uint8_t oldCount, uint8_t toSlot, Item* toItem,
                     uint8_t oldToCount, uint8_t count) override;
    void onThingMove(Player* mover, Container* fromContainer, uint8_t fromIndex, Item* item, uint8_t oldCount,
                     uint8_t toSlot, Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void onThingMove(Player* mover, Container* fromContainer, uint8_t fromIndex, Item* item, uint8_t oldCount,
                     const Position& toPos, Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void onThingMove(Player* mover, uint8_t fromSlot, Item* item, uint8_t oldCount, const Position& toPos,
                     Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void onThingMove(Player* mover, const Position& fromPos, uint8_t fromStackPos, Item* item, uint8_t oldCount,
                     Container* toContainer, uint8_t toIndex, Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void onThingMove(Player* mover, const Position& fromPos, uint8_t fromStackPos, Item* item, uint8_t oldCount,
                     uint8_t toSlot, Item* toItem, uint8_t oldToCount, uint8_t count) override;
    void onCreatureAppear(Creature* creature) override;
    void onThingAppear(Thing* thing) override;
    void onCreatureDisappear(Creature* creature, uint8_t stackPos, bool teleport) override;
    void onThingDisappear(Thing* thing, uint8_t stackPos) override;
    void onThingTransform(Thing* thing, uint8_t stackPos) override;
    void onCreatureTurn(Creature* creature, uint8_t stackPos) override;
    void onCreatureSay(Creature* creature, int32_t speechClass, const std::string& text) override;
    void onCreatureChangeOutfit(Creature* creature) override;
    // The number, the mana lost and the health bar of a hit it can see.
    void onHit(const Hit& hit) override;
    void onTileUpdated(const Position& pos) override;
    void onTeleport(Creature* creature, const Position& oldPos, uint8_t oldStackPos) override;

    // Has the client connection send what it buffered.
    void flushOutputBuffer();
    // An item left the world; the client closes what shows it.
    void onThingRemove(Item* item);
    // What the player's client is sent; nothing without a connection.
    void sendStats();  // recomputes the progress percentages first and remembers what was sent
    // Whether a value the stats show differs from what was last sent.
    bool statsChanged() const;
    void sendTextMessage(uint8_t messageClass, const std::string& text) const;
    void sendTextMessageAt(uint8_t messageClass, const std::string& text, const Position& pos, uint8_t effect) const;
    void sendCancel(const std::string& text) override;
    void sendCancelWalk() const;
    void sendInventory(uint8_t slot) const;
    void sendAddContainerItem(const Container* container, const Item* item) const;
    void sendRemoveContainerItem(const Container* container, uint8_t index) const;
    void sendUpdateContainerItem(const Container* container, const Item* item, uint8_t index) const;
    void sendContainer(uint8_t windowIndex, Container* container) const;
    void sendCloseContainer(uint8_t windowIndex) const;
    void sendMagicEffect(const Position& pos, uint8_t effect) const;
    void sendDistanceShoot(const Position& from, const Position& to, uint8_t shootType) const;
    void sendAnimatedText(const Position& pos, uint8_t color, std::string text) const;
    void sendCreatureHealth(const Creature* creature) const;
    void sendChangeSpeed(const Creature* creature) const;
    void sendCreatureSkull(const Creature* creature) const;
    void sendCreatureShield(const Creature* creature, uint8_t shield, uint8_t showPartySkull, uint8_t clearSkull) const;
    void sendCreatureLight(const Creature* creature) const;
    void sendToChannel(const Creature* creature, uint8_t speechClass, const std::string& text, uint16_t channelId) const;
    void sendTradeItemRequest(const Player* offering, const Item* item, bool ownOffer) const;
    void sendCloseTrade() const;
    void sendTextWindow(Item* item, uint16_t maxLength, bool canWrite) const;
    // Clears the attack target first.
    void sendCancelAttacking();
    // Only a level other than the one last sent goes out; a colour change alone does not.
    void sendWorldLight(uint8_t level, uint8_t color);
    // The status icons from the fight, mana shield, haste and condition state.
    void sendIcons() const;
    uint8_t getIcons() const;
    // The speed follows the boots of haste in the feet slot, when that changed.
    void checkHasteBoots();
    // A ping every fifth call; the client's answers count the pending ones down.
    void sendPing();
    void receivePing();
    // Logs the player out through its connection, which takes it out of the world.
    void kick();
    bool canSee(int32_t x, int32_t y, int32_t z) const;
    uint32_t getIP() const;

    // The guid VIP list: the notices of players logging in and out, and its entries.
    void notifyVipLogin(const Player* other) const;
    void notifyVipLogout(const Player* other) const;
    // Refuses, with a text unless internal, the own guid, a full list and a guid listed already.
    bool addVIP(uint32_t vipGuid, const std::string& vipName, bool online, bool internal);
    bool removeVIP(uint32_t vipGuid);
    // The name VIP list: every slot holding the name exactly tells the client.
    void sendVipNameLogin(const std::string& vipName) const;
    void sendVipNameLogout(const std::string& vipName) const;

    // Opens the window of one of the house's lists (1 guests, 2 door owners, 3 subowners,
    // 4 owner) for editing; nothing for a null house.
    void sendHouseWindow(House* house, const Position& doorPos, int32_t listKind);

    // Idleness: client activity starts over; each think tick counts up to the warning and the kick.
    void resetIdleTime();
    void checkIdleTime(int32_t interval);

    // The duties of each think tick, which the game calls in turn (Game::checkCreature).
    // One regeneration step by the vocation's table; true when it ran, false while it waits.
    bool regenerateMana();
    bool regenerateHealth();
    // The worn ring's time, speed, regeneration, mana shield and invisibility.
    void checkRings(int32_t interval);
    // The player's light follows what lies in the ammunition slot.
    void checkAmmoLight();
    // Logs a banned player out, then counts the skull and the kill timers down; true when the
    // skull has just ended.
    bool checkSkullTicks(int32_t interval);
    void decreasePremiumTicks(int32_t interval);  // never below 0
    // Appends to the death list and keeps the newest "maxdeathentries" records.
    void addDeath(const std::string& killerName, int32_t killedAtLevel, int32_t time);

    // Identity and stats.
    uint32_t getAccount() const { return accountNumber; }
    uint32_t getGUID() const { return guid; }
    uint64_t getExperience() const { return experience; }
    int32_t getLevel() const { return level; }
    int32_t getMagicLevel() const { return magLevel; }
    int32_t getHealth() const { return health; }
    int32_t getMana() const { return mana; }
    int32_t getSex() const { return sex; }
    int32_t getVocation() const { return vocation; }
    int32_t getLastLogin() const { return lastLoginTime; }
    int32_t getGuildId() const { return guildId; }
    const std::string& getGuildName() const { return guildName; }
    bool isPremium() const;
    bool isPromotionActive() const { return promoted && isPremium(); }
    void setPromoted() { promoted = true; }
    bool hasNoVocation() const;
    void setGuildInfo(int32_t status, int32_t id, const std::string& guild, const std::string& rank,
                      const std::string& nick);
    void learnSpell(const std::string& words) { learnedSpells.push_back(words); }
    bool knowsSpell(const std::string& words) const;
    void addStorageValue(uint32_t key, int32_t value) { storage[key] = value; }
    bool getStorageValue(uint32_t key, int32_t& value) const;
    std::map<uint32_t, int32_t>::const_iterator getStorageBegin() const { return storage.begin(); }
    std::map<uint32_t, int32_t>::const_iterator getStorageEnd() const { return storage.end(); }
    int64_t getExpForNextLevel() const;
    int32_t getManaForNextMagicLevel() const;
    // A numeric view for the client protocol, spells and talk commands; 0 for unknown codes.
    int32_t getPlayerInfo(uint32_t code) const;

    // Experience, magic level and skills.
    void addExp(uint64_t points);
    void addManaSpent(int32_t amount);
    // Trains the skill of the weapon held, or shielding when a shield is held.
    void addSkillTry(int32_t tries);
    void addSkillShieldTry(int32_t tries);
    // At most one level per call; a skill id outside 0 to 6 trains nothing.
    void addSkillTryInternal(uint32_t tries, int32_t skill);
    uint32_t getReqSkillTries(int32_t skill, int32_t skillLevel, int32_t forVocation);
    static uint32_t getReqMana(int32_t magicLevel, int32_t forVocation);
    uint32_t getSkill(int32_t skill, int32_t part) const;
    static std::string getSkillName(uint32_t skill);
    // A vocation is given once, and only 1 to 4.
    void setVocation(int32_t newVocation);
    // The vocation's name as look texts show it, promoted or not.
    std::string getVocationName() const;
    // A dead player (health 0 or less) comes back at its temple with full health, less the
    // experience of its death and the levels that experience no longer covers.
    void revive();
    // The progress percentages from the values they depend on.
    void updateLevelPercent();
    void updateMagLevelPercent();
    void updateSkillPercent(int32_t skill);

    // Inventory slots and weight.
    Item* getInventoryItem(int32_t slot) const;
    // Releases the item the slot held; sends the stats and the slot unless quiet.
    bool setInventoryItem(Item* item, int32_t slot, bool quiet);
    // Forgets the item without releasing it; the caller owns that reference.
    bool clearInventorySlot(int32_t slot, bool quiet);
    // Takes the slot's item away for good (a charge used up, a weapon that breaks), the client
    // told; it is released at the game's next flush.
    void discardInventoryItem(int32_t slot);
    void updateInventoryWeight();
    double getCapacity() const;
    double getFreeCapacity() const;
    double getInventoryWeight() const { return inventoryWeight; }

    // Adding and removing a given item; testOnly answers without changing anything.
    bool addItem(Item* item, bool testOnly);
    int32_t findFreeSlot(Container*& container, int32_t& slot, const Item* item) const;
    Container* findContainerWithSpace(Container* container) const;
    bool removeItem(Item* item, bool testOnly);
    bool removeItemFromContainer(Container* container, Item* item, bool testOnly);
    // A new item of the type for the player: into a free slot it fits, a hand, the ammunition
    // slot, a carried container with room, else onto the player's tile.
    void giveItem(uint16_t typeId, uint16_t count);

    // Weapons.
    Item* getDistItem() const;
    bool hasSpear() const;
    bool hasBowAndBurstArrows() const;
    uint16_t getWandId() const;  // 0 when no hand holds one
    void setFightMode(uint8_t mode) { fightMode = mode; }

    // Money for item scripts, talk commands and the house purchase.
    uint32_t getMoney() const;
    // Pays with the smallest stacks first and hands back the change; false, with nothing
    // changed, when the player carries less or the change could not be handed over.
    bool removeMoney(uint32_t amount);
    bool giveChange(Item* stack, uint32_t paid);
    // Money for the NPC trade.
    bool hasMoney(uint32_t amount) const;
    uint32_t countMoneyIn(const Container* container, uint32_t total) const;
    // Pays slot by slot, a coin stack worth more than what is due paying back the difference.
    // False, with nothing changed, when the player carries less or the change could not reach it.
    bool payMoney(uint32_t amount);
    int64_t payMoneyFrom(Container* container, int64_t amount);
    // Whether payBack hands the amount over: at most 100 crystal coins' worth and a little more,
    // in coins that can reach the player.
    bool canPayBack(uint32_t amount) const;
    // The amount as new coins, largest first; beyond what canPayBack allows, nothing at all.
    void payBack(uint32_t amount);
    // Whether that many new items reach the player whatever its inventory holds: what no slot or
    // container takes goes onto the tile under it, which must have room for all of them.
    bool canTakeNewItems(int32_t count) const;

    // Items of one type for item scripts. The count takes a container of the type in and searches
    // it. The removal never takes a container of the type that holds items (it searches it, as
    // any container): true when it took the count, false with nothing changed when it cannot.
    uint32_t countItemsOfType(uint16_t typeId) const;
    bool removeItemOfType(uint16_t typeId, uint32_t count);
    // Items of one type for the NPC trade; every piece counts one.
    bool hasItems(uint16_t typeId, int32_t count) const;
    int32_t countItemsIn(const Container* container, uint16_t typeId, int32_t count) const;
    bool removeItemsOfType(uint16_t typeId, int32_t count);
    int32_t removeItemsOfTypeFrom(Container* container, uint16_t typeId, int32_t count);

    // Container windows open in the client.
    void addContainer(uint8_t windowIndex, Container* container);
    void closeContainer(uint8_t windowIndex);
    Container* getContainer(uint8_t windowIndex) const;
    uint8_t getContainerID(const Container* container) const;
    using OpenContainers = std::vector<std::pair<uint8_t, Container*>>;
    OpenContainers::const_iterator getContainersBegin() const { return openContainers.begin(); }
    OpenContainers::const_iterator getContainersEnd() const { return openContainers.end(); }
    bool isHoldingContainer(const Container* container) const;

    // Depots: the player holds one reference on each.
    Container* getDepot(uint32_t depotId) const;
    bool addDepot(Container* depot, uint32_t depotId);
    const std::map<uint32_t, Container*>& getDepots() const { return depots; }

    // Trade.
    Item* getTradeItem() const { return trade.item; }
    // True accepts; false ends the player's side: no partner, no item, no state.
    void setAcceptTrade(bool accept);
    bool hasAcceptedTrade() const;

    uint32_t walkEventId = 0;                 // automatic walk, 0 when none
    int32_t maxDepotItems;                    // from "maxdepotitem"; the player file may replace it
    std::set<uint32_t> vipGuids;              // the guid VIP list
    bool checkHouseRights = true;             // the next step onto a house tile checks the rights
    House* editHouse = nullptr;               // whose list window is open; not owned
    Position editDoorPosition;                // door of an open door-owner list
    int32_t editListKind = 0;                 // 0 none, 1 guests, 2 door owners, 3 subowners, 4 owner
    std::array<std::string, VIP_NAME_SLOTS> vipNames;  // an empty text is a free slot
    int32_t savedLook[7] = {0, 0, 0, 0, 128, 3128, 0};  // head, body, legs, feet, type, corpse, master
    bool commandInvisible = false;            // hidden by a talk command
    bool banned = false;                      // logged out at the next think tick
    int32_t skullTicks = 0;                   // ms, counts down
    int32_t skullKills = 0;                   // unjustified kills not yet absolved
    int32_t skullAbsolve = 0;                 // ms until one kill is absolved
    uint64_t experience = 180;
    int32_t vocation = 0;                     // 0 to 4
    int32_t sex = 0;                          // 0 female, 1 male
    uint8_t lightLevel = 0;
    uint8_t lightColor = 0;
    int32_t lastWorldLight = -1;              // world light last sent, -1 before the first
    int32_t idleTime = 0;                     // ms without client activity
    bool idleWarned = false;
    bool ringManaShield = false;
    bool ringInvisible = false;
    std::list<std::string> learnedSpells;     // words, in the order learned
    int32_t lastAmmoId = 0;                   // item type last seen in the ammunition slot
    bool promoted = false;
    int32_t premiumTicks = 0;                 // ms
    std::list<DeathRecord> deaths;            // oldest first
    int32_t food = 0;                         // ms the player stays fed
    double capacity = 300.0;                  // oz
    bool outputRegistered = false;            // stands in the game's list for the next flush
    int32_t pingTicks = 0;                    // think ticks since the last ping
    int32_t pendingPings = 0;                 // pings not yet answered
    uint8_t fightMode = 0;                    // 1 offensive, 2 balanced, else defensive
    uint32_t accountNumber = 0;
    std::string password;                     // the account's, copied in at load; never read here
    int32_t loginTime = 0;                    // s, this login
    int32_t lastLoginTime = 0;                // s, the previous login, 0 for a first visit
    uint32_t ip = 0;                          // the client's IPv4 address
    std::array<PlayerSkill, SKILL_COUNT> skills;
    uint16_t manaRegenTicks = 0;              // think ticks towards the next regeneration
    uint16_t healthRegenTicks = 0;
    uint8_t levelPercent = 0;                 // progress to the next level
    uint8_t magLevelPercent = 0;
    TradeOffer trade;
    std::list<Direction> walkPath;
    std::array<std::array<CachedSkillTries, 2>, SKILL_COUNT> triesCache;
    int32_t sentHealth = 0, sentHealthMax = 0;  // the stats as last sent
    uint64_t sentExperience = 0;
    int32_t sentLevel = 0;
    double sentFreeCapacity = 0.0;
    int32_t sentMana = 0, sentManaMax = 0, sentManaSpent = 0, sentMagLevel = 0;
    uint32_t guid = 0;                        // entry in other players' guid VIP lists
    int32_t guildStatus = 0;                  // above 1: a member shown in look texts
    int32_t guildId = 0;
    std::string guildName, guildRank, guildNick;

protected:
    // The index of a vocation into the tables kept by vocation; one outside them reads as none.
    static int32_t vocationIndex(int32_t forVocation);
    static int32_t byVocation(const int32_t (&setting)[VOCATION_COUNT], int32_t forVocation);
    bool hasExperienceFor(int32_t forLevel) const;
    // The think ticks a regeneration waits: the promoted or the plain table, or, for a promoted
    // player whose ring regenerates by itself, longer (PlayerTick.cpp).
    int32_t regenerationWait(bool mana) const;
    bool regenerate(bool mana);
    void sendSkills() const;
    // The ring rule before a move that touches inventory slots is forwarded (a side that is no
    // slot passes 0), and the boots rule after it.
    void beforeSlotMove(Item* item, int32_t fromSlot, int32_t toSlot);
    void afterSlotMove(int32_t fromSlot, int32_t toSlot);
    // A slot number that indexes the item table, slots 0 to 10.
    static bool isSlotIndex(int32_t slot) { return slot >= 0 && slot <= SLOT_LAST; }
    static bool isTwoHanded(const Item* item);
    // An item taken out of the inventory for good: released at the game's next flush.
    static void letGo(Item* item);
    // The container a coin or item search walks next, with the item found in it or in a slot.
    template <typename Visit>
    void forEachCarried(Visit&& visit) const;
    // Whether the change due can reach the player: the tile under it takes what is left over.
    bool canTakeChange(uint32_t change) const;
    // Puts a new item where giveItem would; false when it could go nowhere (it is then released).
    bool handOver(Item* item);
    // Removes one coin or item in a container at the index, as the client sees it.
    void takeFromContainer(Container* container, uint8_t index, Item* item);
    // Takes what is due of an item of the type in a container: pieces of a larger stack, else
    // the item (its count, or one for an item that does not stack).
    void takeOfType(Container* container, int32_t index, Item* item, int64_t& due);

    std::string name;
    std::unique_ptr<Protocol> client;
    double inventoryWeight = 0.0;  // oz carried in the ten slots
    Item* items[SLOT_LAST + 1] = {};
    OpenContainers openContainers;
    std::map<uint32_t, Container*> depots;
    std::map<uint32_t, int32_t> storage;
};

// Every player in the world, by creature id.
extern CreatureRegistry<Player> playerRegistry;
