// Fields in the world: a ground effect leaves a copy of its field on a tile or refreshes the
// field lying there, and a creature stepping onto a field takes its conditions and its hit. The
// field's stages and decay are the field item's own (FieldItem.cpp); the decay check runs them.
#include "creatures/Player.h"
#include "game/FieldItem.h"
#include "game/Game.h"
#include "world/Tile.h"

void Game::leaveField(Tile& tile, const Position& pos, const MagicEffectItem& field)
{
    if (MagicEffectItem* lying = tile.getFieldEffectItem()) {
        // The field there takes the new stages in place and is shown again; its decay entry stays.
        lying->takeStatesFrom(field);
        const uint8_t stackPos = uint8_t(tile.getStackIndexOf(lying));
        if (!tile.removeThing(lying)) return;
        notifySpectators(pos, [lying, stackPos](Creature* spectator) { spectator->onThingDisappear(lying, stackPos); });
        if (!tile.addThing(lying)) {
            lying->removed = true;
            FreeThing(lying);  // cannot happen on the tile it just left; never lost all the same
            return;
        }
        notifySpectators(pos, [lying](Creature* spectator) { spectator->onThingAppear(lying); });
        return;
    }
    auto* copy = new MagicEffectItem(field);
    copy->addRef();
    copy->pos = pos;
    if (!tile.addThing(copy)) {
        copy->release();  // a full tile
        return;
    }
    notifySpectators(pos, [copy](Creature* spectator) { spectator->onThingAppear(copy); });
    copy->removed = false;
    queueDecay(copy);
}

void Game::creatureEnterField(Creature* creature, const Tile& tile)
{
    const MagicEffectItem* field = tile.getFieldEffectItem();
    if (!field) return;
    const MagicEffectTargetCreatureCondition* effect = field->getMagicEffect();
    // In a world without player combat a player takes no conditions from a field a creature made.
    const bool spared = worldType == WORLD_TYPE_NO_PVP && dynamic_cast<Player*>(creature) && effect &&
                        effect->getOwnerId() != 0;
    if (!spared) field->rollDamage(creature, nullptr);
    if (!effect) return;
    const uint32_t kind = effect->attackType;
    if (kind != DAMAGE_ENERGY && kind != DAMAGE_FIRE && kind != DAMAGE_POISON) return;
    // A copy: the field may change while its hit is cast.
    const MagicEffectTargetCreatureCondition hit = *effect;
    creatureMakeMagic(findCreature(hit.getOwnerId()), creature->pos, hit);
}
