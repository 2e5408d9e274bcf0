// The properties shared by every item of one server id, as the item-type database and the item
// XML give them. A new record holds the defaults, which is also what an unknown id reads as.
#pragma once

#include <cstdint>
#include <string>

// The group of a type is the node type of its record in the database.
enum ItemGroup : int32_t {
    ITEM_GROUP_NONE = 0,
    ITEM_GROUP_GROUND = 1,
    ITEM_GROUP_CONTAINER = 2,
    ITEM_GROUP_RUNE = 6,
    ITEM_GROUP_TELEPORT = 7,
    ITEM_GROUP_WRITEABLE = 9,
    ITEM_GROUP_KEY = 10,
    ITEM_GROUP_SPLASH = 11,
    ITEM_GROUP_FLUID = 12,
    ITEM_GROUP_LAST = ITEM_GROUP_FLUID,
};

enum WeaponType : int32_t {
    WEAPON_NONE = 0,
    WEAPON_SWORD = 1,
    WEAPON_CLUB = 2,
    WEAPON_AXE = 3,
    WEAPON_SHIELD = 4,
    WEAPON_DIST = 5,
    WEAPON_MAGIC = 6,  // wands and rods
    WEAPON_AMMO = 7,
};

// Bits of rwFlags.
enum : int32_t {
    ITEM_READABLE = 1,
    ITEM_WRITEABLE = 2,
};

// Inventory slot masks: bit n-1 for slot n, and the two-handed mark.
enum : uint16_t {
    SLOTP_HEAD = 0x1,
    SLOTP_NECKLACE = 0x2,
    SLOTP_BACKPACK = 0x4,
    SLOTP_ARMOR = 0x8,
    SLOTP_RIGHT = 0x10,
    SLOTP_LEFT = 0x20,
    SLOTP_LEGS = 0x40,
    SLOTP_FEET = 0x80,
    SLOTP_RING = 0x100,
    SLOTP_AMMO = 0x200,
    SLOTP_TWO_HAND = 0x800,
    SLOTP_HANDS_AND_AMMO = SLOTP_RIGHT | SLOTP_LEFT | SLOTP_AMMO,  // every type may go there
};

struct ItemType {
    int32_t group = ITEM_GROUP_NONE;
    uint16_t id = 0;              // server id
    uint16_t clientId = 0;        // the same item's id in the client
    uint16_t maxItems = 8;        // capacity of a container of this type
    double weight = 0.0;          // oz, of one piece for stackables
    std::string name;
    std::string description;      // extra line of the full look text
    int32_t weaponType = WEAPON_NONE;
    int32_t ammoType = 0;         // ammunition kind taken (distance weapon) or being (ammunition)
    int32_t shootType = 0;        // missile shown when shot or thrown
    int32_t attack = 0;
    int32_t defence = 0;
    int32_t armor = 0;
    uint16_t slotPosition = SLOTP_HANDS_AND_AMMO;
    uint16_t decayTo = 0;         // 0: the item vanishes
    uint16_t decayTime = 60;      // seconds
    bool canDecay = true;
    uint16_t speed = 0;           // of a ground, for the step duration
    int32_t rwFlags = 0;          // ITEM_READABLE, ITEM_WRITEABLE
    uint16_t writtenItemId = 0;   // id taken once a text is written on it; 0 keeps the id
    bool stackable = false;
    bool useable = false;         // can be used with another thing
    bool moveable = true;
    bool alwaysOnTop = false;
    int32_t runeMagicLevel = -1;  // -1: not a rune
    bool pickupable = false;
    bool rotatable = false;
    int32_t rotateTo = 0;
    bool door = false;            // a house door
    int32_t charges = 0;          // of a new item
    int32_t time = 0;             // ms, of a new item
    int32_t lightLevel = 0;       // given while in a player's ammunition slot
    int32_t lightColor = 0;
    bool floorChangeDown = false;
    bool floorChangeNorth = false;
    bool floorChangeSouth = false;
    bool floorChangeEast = false;
    bool floorChangeWest = false;
    bool acceptsItems = false;    // blocking, yet items may be put on its tile
    bool blockSolid = false;
    bool blockProjectile = false;
    bool blockPathFind = false;

    bool isGround() const { return group == ITEM_GROUP_GROUND; }
    bool isContainer() const { return group == ITEM_GROUP_CONTAINER; }
    bool isTeleport() const { return group == ITEM_GROUP_TELEPORT; }
    bool isKey() const { return group == ITEM_GROUP_KEY; }
    bool isSplash() const { return group == ITEM_GROUP_SPLASH; }
    bool isFluidContainer() const { return group == ITEM_GROUP_FLUID; }
    // Stored and sent with one more byte: the count of a stack or the fluid of a splash or vessel.
    bool hasSubType() const { return stackable || isSplash() || isFluidContainer(); }
};
