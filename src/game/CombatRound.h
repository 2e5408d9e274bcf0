// One combat action from start to end under the game lock: a melee or distance blow, or one magic
// effect over its tiles. The round gathers the spectators of its area, applies the damage or
// healing to every creature hit, records per tile what each hit did, and resolves each hit
// (damage points, death with corpse and experience, blood). The game's operation that built it
// shows the recorded hits to the spectators before the round ends.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "world/Map.h"

class Creature;
class Game;
class MagicEffectClass;
class Player;
class Tile;

// What one hit did to one creature.
struct CombatHit {
    int32_t damage = 0;              // hit points taken behind the mana shield; 0 for a miss, block or heal
    int32_t manaDamage = 0;          // mana taken (mana shield or mana drain)
    bool drawBlood = false;          // may leave blood, shown as a hit
    std::vector<Creature*> gainers;  // who gained experience by this creature's death, in order served
};

class CombatRound {
public:
    using TileHits = std::vector<std::pair<Creature*, CombatHit>>;  // in the order recorded

    // Collects every creature in the range as the round's spectators.
    CombatRound(Game& game, const SpectatorRange& range);
    CombatRound(const CombatRound&) = delete;
    CombatRound& operator=(const CombatRound&) = delete;

    const SpectatorList& getSpectators() const { return spectators; }
    // The hits recorded on the tile; an empty list for a tile without any.
    TileHits& getHits(Tile* tile) { return hits[tile]; }
    // Whether the creature stands on a PvP-arena tile.
    bool inArena(const Creature* creature) const;

    // The worn necklace and ring that answer the damage kinds lower the damage, a charge each;
    // one whose charges are used up is gone afterwards. A null player takes the damage whole.
    static int32_t applyProtectionItems(Player* player, int32_t damage, uint32_t kinds);
    // A blow before the fight rules: blocked by the defence at the block roll (0 to 9999), else
    // the armour takes its part at the armour roll (0 to 32767); the rest may be below 0.
    static bool isBlocked(int32_t weaponDamage, int32_t defense, int32_t blockRoll);
    static int32_t afterArmor(int32_t weaponDamage, int32_t armor, int32_t armorRoll);
    // Whether a world without player combat leaves the target unharmed by the attacker: a
    // player (or its summon) against a player (or a player's summon) outside an arena.
    static bool sparedByWorld(int32_t worldType, const Creature* attacker, const Creature* target, bool inArena);

    // One melee or distance blow of the attacker on the target standing at the position.
    void applyMeleeHit(Creature* attacker, const Position& targetPos, Creature* target);
    // The effect on every creature of one affected tile, then its field (GameMagic.cpp).
    void applyMagicToTile(Creature* attacker, const Position& pos, const MagicEffectClass& effect);
    void recordHit(Tile* tile, Creature* target, int32_t damage, int32_t manaDamage, bool drawBlood);
    // The aftermath of one recorded hit: damage points, a death, the blood.
    void resolveHit(Tile* tile, Creature* attacker, Creature* target, int32_t damage, bool drawBlood);

private:
    // A creature whose hit points are gone leaves the world, its corpse in its place; false when
    // it cannot be taken out (it is not on its tile), and then nothing happens.
    bool killCreature(Tile* tile, Creature* attacker, Creature* target);
    // The experience of a death for those who hurt the creature, noted on its hit of the tile.
    void shareExperience(Tile* tile, Creature* target);
    // A spear in a hand of the thrower leaves it for the target's square, or is lost.
    void throwSpear(Player* thrower, const Position& targetPos);
    // Those who lost in an arena go to its exit.
    void sendToArenaExits(const std::vector<Creature*>& losers);

    Game& game;
    SpectatorList spectators;
    std::map<Tile*, TileHits> hits;
};
