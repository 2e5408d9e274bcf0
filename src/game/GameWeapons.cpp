// Special weapons, the attacks that are magic effects in disguise: a wand or rod shoots its magic
// at the attack target for mana, and a burst arrow explodes on the target's square and the eight
// around it. Each builds its effect on the stack and hands it to the magic operation
// (GameMagic.cpp), where a monster's casterless magic on its own square is made too.
#include <cstdlib>
#include <vector>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "game/Game.h"
#include "game/MagicEffect.h"
#include "game/WandTypes.h"

namespace {

constexpr int32_t VOCATION_SORCERER = 1;  // shoots wands
constexpr int32_t VOCATION_DRUID = 2;     // shoots rods
constexpr uint8_t HIT_CELL = 1;           // the direction code of the cells an area covers

// A wand's shot hits the target's square alone, a burst arrow's the eight around it too.
const std::vector<std::vector<uint8_t>> TARGET_SQUARE = {{0, 0, 0}, {0, HIT_CELL, 0}, {0, 0, 0}};
const std::vector<std::vector<uint8_t>> TARGET_AND_AROUND = {
    {HIT_CELL, HIT_CELL, HIT_CELL}, {HIT_CELL, HIT_CELL, HIT_CELL}, {HIT_CELL, HIT_CELL, HIT_CELL}};

// What a burst arrow's explosion looks like.
constexpr uint8_t BURST_PROJECTILE = 6;
constexpr uint8_t BURST_HIT_EFFECT = 5;
constexpr uint8_t BURST_AREA_EFFECT = 4;
constexpr uint8_t BURST_TEXT_COLOR = 198;

// A wand is a sorcerer's and a rod a druid's, each once the shooter has passed the row's level.
bool mayShoot(const Player& player, const WandType& wand)
{
    const int32_t vocation = wand.kind == WandKind::ROD ? VOCATION_DRUID : VOCATION_SORCERER;
    return player.getVocation() == vocation && player.getLevel() > wand.levelAbove;
}

}  // namespace

void Game::useWand(Creature* attacker, Creature* target, uint16_t itemId)
{
    ScopedLock lock(gameLock, "Game::useWand()");
    Player* player = dynamic_cast<Player*>(attacker);
    if (!player || !target || player->pos.z != target->pos.z) return;
    const WandType* wand = findWandType(itemId);
    if (!wand || !mayShoot(*player, *wand)) return;
    const Settings& settings = serverConfig.settings;
    const bool rod = wand->kind == WandKind::ROD;
    const int32_t manaCost = (rod ? settings.rodmana : settings.wandmana)[wand->settingEntry];
    const int32_t range = (rod ? settings.rodrange : settings.wandrange)[wand->settingEntry];
    // A cost of 0 or below shoots nothing.
    if (manaCost <= 0 || player->mana < manaCost) return;
    const Position targetPos = target->pos;
    if (std::abs(targetPos.x - player->pos.x) > range || std::abs(targetPos.y - player->pos.y) > range) return;

    MagicEffectAreaNoExhaustionClass effect;
    effect.offensive = true;
    effect.drawBlood = true;
    effect.attackType = wand->attackType;
    effect.projectile = wand->projectile;
    effect.hitEffect = wand->hitEffect;
    effect.areaEffect = wand->areaEffect;
    effect.textColor = wand->textColor;
    effect.minDamage = wand->minDamage;
    effect.maxDamage = wand->maxDamage;
    effect.directionCode = HIT_CELL;
    effect.areaMatrix = TARGET_SQUARE;
    // The effect itself costs nothing; the wand's mana is paid for a shot that flew, never for
    // one the throw refused.
    if (!creatureThrowRune(player, targetPos, effect)) return;
    player->addManaSpent(manaCost);
    player->mana -= manaCost;
}

void Game::burstArrow(Player* player, const Position& targetPos)
{
    ScopedLock lock(gameLock, "Game::burstArrow()");
    // No farther than the shot of the distance weapon that fires it reaches.
    const Position& from = player->pos;
    if (targetPos.z != from.z || std::abs(targetPos.x - from.x) > DISTANCE_REACH_X ||
        std::abs(targetPos.y - from.y) > DISTANCE_REACH_Y)
        return;

    MagicEffectAreaNoExhaustionClass effect;
    effect.offensive = true;
    effect.drawBlood = true;
    effect.attackType = DAMAGE_PHYSICAL;
    effect.projectile = BURST_PROJECTILE;
    effect.hitEffect = BURST_HIT_EFFECT;
    effect.areaEffect = BURST_AREA_EFFECT;
    effect.textColor = BURST_TEXT_COLOR;
    effect.directionCode = HIT_CELL;
    effect.areaMatrix = TARGET_AND_AROUND;
    const double (&factor)[4] = serverConfig.settings.burstarrowdmg;
    const double strength = player->getLevel() * factor[0] + player->getMagicLevel() * factor[1];
    effect.minDamage = int32_t(strength * factor[2]);
    effect.maxDamage = int32_t(strength * factor[3]);
    creatureThrowRune(player, targetPos, effect);
}
