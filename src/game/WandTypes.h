// The wands and rods a player shoots with on its attack tick, one row per item: what the shot
// does, whose vocation it is for, the level its shooter must exceed, and which of the five
// entries of the kind's mana and range settings ("wandmana" and "wandrange", "rodmana" and
// "rodrange") it takes.
#pragma once

#include <cstdint>

#include "creatures/Creature.h"

enum class WandKind : uint8_t { ROD, WAND };

struct WandType {
    uint16_t itemId;
    WandKind kind;
    uint32_t attackType;           // DamageKind
    uint8_t projectile;
    uint8_t hitEffect;
    uint8_t areaEffect;
    uint8_t textColor;
    int32_t minDamage, maxDamage;
    int32_t settingEntry;          // 0 to 4, into the kind's mana and range settings
    int32_t levelAbove;            // the shooter's level must be higher
};

inline constexpr WandType WAND_TYPES[] = {
    {2182, WandKind::ROD, DAMAGE_POISON, 14, 8, 8, 96, 20, 358, 0, 6},
    {2186, WandKind::ROD, DAMAGE_ENERGY, 4, 11, 10, 71, 34, 44, 1, 12},
    {2185, WandKind::ROD, DAMAGE_FIRE, 3, 6, 6, 199, 45, 75, 2, 18},
    {2181, WandKind::ROD, DAMAGE_POISON, 14, 8, 8, 96, 40, 50, 3, 25},
    {2183, WandKind::ROD, DAMAGE_ENERGY, 4, 11, 10, 73, 70, 90, 4, 32},
    {2190, WandKind::WAND, DAMAGE_ENERGY, 4, 11, 10, 71, 18, 38, 0, 6},
    {2191, WandKind::WAND, DAMAGE_FIRE, 3, 6, 6, 199, 14, 34, 1, 12},
    {2188, WandKind::WAND, DAMAGE_POISON, 14, 8, 8, 96, 45, 55, 2, 18},
    {2189, WandKind::WAND, DAMAGE_ENERGY, 4, 11, 10, 71, 50, 60, 3, 25},
    {2187, WandKind::WAND, DAMAGE_FIRE, 3, 6, 6, 199, 60, 70, 4, 32},
};

// The row of the item, null for an item that is no wand or rod.
inline const WandType* findWandType(uint16_t itemId)
{
    for (const WandType& wand : WAND_TYPES)
        if (wand.itemId == itemId) return &wand;
    return nullptr;
}
