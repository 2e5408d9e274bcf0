// One item: its type id with the type's properties behind it, and its own state (count, fluid
// or rune charges, action and unique id, texts, charges, remaining time). Items are reference
// counted (Thing): Item::create hands out one reference, release deletes the item with the last one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "world/Items.h"
#include "world/Thing.h"

struct _xmlNode;
class MagicEffectItem;

constexpr uint8_t MAX_STACK_COUNT = 100;  // pieces in one stack of a stackable item

enum : uint16_t {
    ITEM_COINS_GOLD = 2148,      // worth 1
    ITEM_COINS_PLATINUM = 2152,  // worth 100
    ITEM_COINS_CRYSTAL = 2160,   // worth 10000
};

class Item : public Thing {
public:
    // The factory every item comes from: a Container or a Teleport by the type's group (the
    // count is then not used), else a plain item. The caller holds the only reference.
    static Item* create(uint16_t id, uint16_t count = 0);

    Item();
    explicit Item(uint16_t typeId);
    // The count is taken as its low 8 bits, then applied like setCountOrSubtype.
    Item(uint16_t typeId, uint16_t count);
    // A new item of the same kind and state; its unique id is not registered again.
    Item(const Item& other);
    Item& operator=(const Item&) = delete;
    ~Item() override;

    // Whether the item may be put down there: an item that can be carried or moved asks the
    // put-down test, one that blocks also the solid test.
    bool canMoveTo(const Tile* tile) const override;
    Item* getItem() override { return this; }
    const Item* getItem() const override { return this; }
    // The item as the field it is (fire, poison, energy), null for any other item.
    virtual MagicEffectItem* getMagicEffectItem() { return nullptr; }
    virtual const MagicEffectItem* getMagicEffectItem() const { return nullptr; }

    virtual double getWeight() const;
    virtual std::string getDescription(bool full) const;
    // The XML element "item"; reading applies only the attributes present and returns 0.
    virtual int32_t readXml(const _xmlNode* element);
    virtual _xmlNode* writeXml() const;  // a new element, attached to no document
    virtual int32_t getDecayTime() const;  // ms
    // One decay step: null when the item is to vanish, this item changed in place, or a new
    // item (with one reference for the caller) that replaces this one.
    virtual Item* decay();
    bool rotate();
    // Rings change to their worn form in the ring slot and back.
    void transformOnEquip();
    void transformOnUnequip();

    uint16_t getId() const { return id; }
    void setId(uint16_t typeId) { id = typeId; }
    // The count of a stackable, the fluid of a fluid container or splash, the charges of a
    // rune, else 0.
    uint8_t getCountOrSubtype() const;
    void setCountOrSubtype(uint8_t value);
    uint16_t getActionId() const { return actionId; }
    void setActionId(uint16_t value);
    uint16_t getUniqueId() const { return uniqueId; }
    // Only the first call counts; it registers the item under the id (UniqueItems).
    void setUniqueId(uint16_t value);
    int32_t getCharges() const { return charges; }
    void useCharge() { --charges; }
    int32_t getTime() const { return time; }
    void decreaseTime(int32_t elapsedMs) { time -= elapsedMs; }
    uint8_t getRuneCharges() const { return runeCharges; }
    void setRuneCharges(uint8_t value) { runeCharges = value; }

    // Texts of fewer than 2 characters clear rather than set.
    void setSpecialDescription(const std::string& description);
    std::string getSpecialDescription() const { return readTexts().specialDescription.value_or(""); }
    void clearSpecialDescription();
    // Writing a text turns the item into its type's written form, when the type has one.
    void setText(const std::string& newText);
    std::string getText() const { return readTexts().text.value_or(""); }
    void clearText();
    void setReadableText(const std::string& newText) { editTexts().readableText = newText; }
    std::string getReadableText() const { return readTexts().readableText.value_or(""); }

    bool isLoadedFromMap() const { return loadedFromMap; }
    void setLoadedFromMap(bool value) { loadedFromMap = value; }
    bool isDecaying() const { return decaying; }
    void setDecaying(bool value) { decaying = value; }

    const std::string& getName() const { return type().name; }
    bool isBlocking() const { return type().blockSolid; }
    bool isBlockingProjectile() const { return type().blockProjectile; }
    bool isBlockingPathFind() const { return type().blockPathFind; }
    bool hasHeight() const { return type().acceptsItems; }  // other items may lie on it
    bool isStackable() const { return type().stackable; }
    bool isFluidContainer() const { return type().isFluidContainer(); }
    bool isSplash() const { return type().isSplash(); }
    bool isGround() const { return type().isGround(); }
    bool isAlwaysOnTop() const { return type().alwaysOnTop; }
    bool isImmovable() const { return !type().moveable; }
    bool isPickupable() const { return type().pickupable; }
    bool isUseable() const { return type().useable; }
    bool floorChangeDown() const { return type().floorChangeDown; }
    bool floorChangeNorth() const { return type().floorChangeNorth; }
    bool floorChangeSouth() const { return type().floorChangeSouth; }
    bool floorChangeEast() const { return type().floorChangeEast; }
    bool floorChangeWest() const { return type().floorChangeWest; }
    bool isWeapon() const { return type().weaponType != WEAPON_NONE && type().weaponType != WEAPON_AMMO; }
    int32_t getWeaponType() const { return type().weaponType; }
    int32_t getAmmoType() const { return type().ammoType; }
    int32_t getShootType() const { return type().shootType; }
    int32_t getAttack() const { return type().attack; }
    int32_t getArmor() const { return type().armor; }
    int32_t getDefense() const { return type().defence; }
    uint16_t getWearSlots() const { return type().slotPosition; }
    int32_t getReadWriteFlags() const { return type().rwFlags; }
    bool canDecay() const { return !removed && type().canDecay; }

    // Items of these ids let creatures pass; a tile counts them among its down items.
    bool isTileCountedItem() const;
    // Coins: the value of one piece times the count; 0 for any other id.
    int32_t getMoneyValue() const;

protected:
    const ItemType& type() const { return itemTypeRegistry.getType(id); }

    // The small fields first: they fill the room Thing leaves after its last flag.
    uint8_t count = 0;
    uint8_t runeCharges = 0;
    uint8_t fluidType = 0;  // server id of the type that names the fluid; 0 empty
    uint16_t id = 0;
    uint16_t actionId = 0;  // 0 none, else at least 100
    uint16_t uniqueId = 0;  // 0 none, else at least 1000
    bool loadedFromMap = false;  // came with the map; cleaning tiles leaves it
    bool decaying = false;       // filed in the game's decay list
    int32_t time = 0;       // ms left, 0 none
    int32_t charges = 0;    // 0 none

private:
    // Texts only signs, letters, books and the like carry: out of line, made with the first one
    // and let go with the last.
    struct Texts {
        std::optional<std::string> specialDescription;  // replaces the look text
        std::optional<std::string> text;                // written on the item
        std::optional<std::string> readableText;        // fixed text shown in the look text
    };
    const Texts& readTexts() const;
    Texts& editTexts();
    void dropTextsIfEmpty();

    std::unique_ptr<Texts> texts;
};
