// Putting things on map tiles, taking them off and changing them in place, with the spectators
// told; every caller holds the game lock.
#include "creatures/Player.h"
#include "game/Game.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/SpectatorRange.h"
#include "world/Tile.h"

void Game::notifySpectators(const Position& pos, const std::function<void(Creature*)>& notify)
{
    SpectatorList spectators;
    collectSpectators(SpectatorRange(pos, true), spectators);
    for (Creature* creature : spectators)
        if (dynamic_cast<Player*>(creature)) notify(creature);
    for (Creature* creature : spectators)
        if (!dynamic_cast<Player*>(creature)) notify(creature);
}

void Game::sendAddThing(Player* /*player*/, const Position& pos, Thing* thing)
{
    if (pos.x == OFF_MAP_X || !thing) return;
    notifySpectators(pos, [thing](Creature* spectator) { spectator->onThingAppear(thing); });
}

void Game::sendRemoveThing(Player* /*player*/, const Position& pos, Thing* thing, uint8_t stackPos, bool close)
{
    if (pos.x == OFF_MAP_X || !thing) return;
    Item* closing = close ? dynamic_cast<Container*>(thing) : nullptr;
    notifySpectators(pos, [thing, stackPos, closing](Creature* spectator) {
        spectator->onThingDisappear(thing, stackPos);
        if (closing)
            if (Player* player = dynamic_cast<Player*>(spectator)) player->onThingRemove(closing);
    });
}

void Game::sendUpdateThing(Player* /*player*/, const Position& pos, Thing* thing, uint8_t stackPos)
{
    if (pos.x == OFF_MAP_X || !thing) return;
    notifySpectators(pos, [thing, stackPos](Creature* spectator) { spectator->onThingTransform(thing, stackPos); });
}

void Game::placeThing(Player* player, const Position& pos, Thing* thing)
{
    if (!thing || pos.x == OFF_MAP_X || !map) return;
    Tile* tile = map->getTile(pos);
    if (!tile) return;
    thing->pos = pos;
    Item* item = dynamic_cast<Item*>(thing);

    if (item && item->isSplash() && tile->getSplash()) {
        Item* old = tile->getSplash();
        const int32_t stackPos = tile->getStackIndexOf(old);
        tile->removeThing(old);
        old->removed = true;
        FreeThing(old);
        tile->addThing(item);
        sendUpdateThing(player, pos, item, uint8_t(stackPos));
        return;
    }
    if (item && item->isGround()) {
        // The ground it replaces may still be read by this request: it goes at the flush.
        if (Item* old = tile->getGround()) {
            old->addRef();
            old->removed = true;
            FreeThing(old);
        }
        tile->setGround(item);
        notifySpectators(pos, [&pos](Creature* spectator) { spectator->onTileUpdated(pos); });
        return;
    }
    if (item && item->isStackable()) {
        Item* stack = tile->getFirstDownItem();
        if (stack && stack->getId() == item->getId() &&
            stack->getCountOrSubtype() + item->getCountOrSubtype() <= MAX_STACK_COUNT) {
            stack->setCountOrSubtype(uint8_t(stack->getCountOrSubtype() + item->getCountOrSubtype()));
            sendUpdateThing(player, pos, stack, uint8_t(tile->getStackIndexOf(stack)));
            item->pos.x = OFF_MAP_X;
            FreeThing(item);
            return;
        }
    }
    if (!tile->addThing(thing)) {
        // A full tile: the thing is not in the world, so its reference goes at the flush.
        thing->removed = true;
        FreeThing(thing);
        return;
    }
    sendAddThing(player, pos, thing);
}

bool Game::takeThing(Player* player, const Position& pos, Thing* thing, bool setRemoved)
{
    if (pos.x == OFF_MAP_X || !map) return false;
    Tile* tile = map->getTile(pos);
    if (!tile) return false;
    const int32_t stackPos = tile->getStackIndexOf(thing);
    if (!tile->removeThing(thing)) return false;
    sendRemoveThing(player, pos, thing, uint8_t(stackPos), true);
    if (setRemoved && dynamic_cast<Item*>(thing)) thing->removed = true;
    return true;
}
