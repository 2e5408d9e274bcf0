// Item decay: items join blocks by their decay time cut to whole 10-second steps, and one check
// every 10 seconds counts all blocks down and carries out those that ran out.
#include "creatures/Player.h"
#include "game/Game.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

std::unique_ptr<SchedulerTask> Game::makeDecayTask()
{
    return createTask(DECAY_TICK_MS, [](Game* game) { game->checkDecay(DECAY_TICK_MS); });
}

void Game::queueDecay(Item* item)
{
    if (item->isDecaying()) return;
    item->setDecaying(true);  // also when it has no decay time: it is never filed later
    int32_t time = item->getDecayTime();
    if (time == 0) return;
    if (time > 0 && time < DECAY_TICK_MS) time = DECAY_TICK_MS;
    time -= time % DECAY_TICK_MS;
    for (const auto& block : decayList) {
        if (block->remaining == time) {
            block->items.emplace_back(item);
            return;
        }
    }
    auto block = std::make_unique<DecayBlock>();
    block->remaining = time;
    block->items.emplace_back(item);
    decayList.push_back(std::move(block));
}

void Game::checkDecay(int32_t interval)
{
    ScopedLock lock(gameLock, "Game::checkDecay()");
    scheduleNextRun(makeDecayTask());
    // Blocks appended while carrying one out are reached by the same walk.
    for (auto it = decayList.begin(); it != decayList.end();) {
        DecayBlock& block = **it;
        block.remaining -= interval;
        if (block.remaining > 0) {
            ++it;
            continue;
        }
        for (ThingRef<Item>& item : block.items) {
            item->setDecaying(false);
            decayItem(item.get());
            FreeThing(item.detach());  // the block's reference
        }
        it = decayList.erase(it);
    }
    flushSendBuffers();
}

void Game::decayItem(Item* item)
{
    if (!item->canDecay() || item->pos.x == OFF_MAP_X || !map) return;
    Tile* tile = map->getTile(item->pos);
    if (!tile) return;
    const Position pos = item->pos;
    const int32_t stackPos = tile->getStackIndexOf(item);
    // Off its tile while its block held it (the map's cleaning takes items away unannounced).
    if (stackPos == STACK_INDEX_NONE) return;

    Item* next = item->decay();
    if (next == item) {
        sendUpdateThing(nullptr, pos, item, uint8_t(stackPos));
        queueDecay(item);
    } else if (next) {
        if (!tile->removeThing(item)) {
            // The old item is not where it was (a decaying ground stays put): its successor has
            // no place to go, so it is let go rather than filed for decay nowhere.
            next->release();
            return;
        }
        if (dynamic_cast<Container*>(item)) {
            notifySpectators(pos, [item](Creature* spectator) {
                if (Player* player = dynamic_cast<Player*>(spectator)) player->onThingRemove(item);
            });
        }
        next->pos = pos;
        if (tile->insertThing(next, stackPos)) {
            sendUpdateThing(nullptr, pos, next, uint8_t(stackPos));
            queueDecay(next);
        } else {
            next->release();  // the tile cannot take it at that place
        }
        item->removed = true;
        FreeThing(item);  // the tile's reference
    } else if (takeThing(nullptr, pos, item, true)) {
        FreeThing(item);
    }
}
