// Item decay: items join blocks by their decay time cut to whole 10-second steps, and one check
// every 10 seconds counts all blocks down and carries out those that ran out. An item decays on
// its tile or in the container that holds it, with whoever sees it told; one that lies where it
// cannot decay (an inventory slot) is filed again, so it decays once it lies somewhere it can, and
// one that nothing but its block holds any more (taken off the map by a clean-up, say) is let go.
#include <vector>

#include "creatures/Player.h"
#include "game/Game.h"
#include "world/Container.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

// Every player with the container open, and every player carrying it, who feels its new weight.
template <typename Tell>
void tellAboutContainer(Container* container, Tell&& tell)
{
    for (const auto& entry : playerRegistry) {
        Player* player = entry.second;
        if (player->getContainerID(container) != NO_CONTAINER_WINDOW) tell(player);
        if (player->isHoldingContainer(container)) {
            player->updateInventoryWeight();
            player->sendStats();
        }
    }
}

// Whether a window of the player shows the container or something inside it.
bool showsContents(const Player* player, const Container* container)
{
    for (auto window = player->getContainersBegin(); window != player->getContainersEnd(); ++window) {
        for (const Container* shown = window->second; shown; shown = shown->getParent())
            if (shown == container) return true;
    }
    return false;
}

// A container that goes closes every window that shows it or its contents.
void closeWindowsOf(Item* item)
{
    const Container* container = dynamic_cast<Container*>(item);
    if (!container) return;
    for (const auto& entry : playerRegistry)
        if (showsContents(entry.second, container)) entry.second->onThingRemove(item);
}

}  // namespace

std::unique_ptr<SchedulerTask> Game::makeDecayTask()
{
    return createTask(DECAY_TICK_MS, [](Game* game) { game->checkDecay(DECAY_TICK_MS); });
}

void Game::queueDecay(Item* item)
{
    if (item->isDecaying()) return;
    int32_t time = item->getDecayTime();
    // Without a decay time nothing is filed, and the item may be filed once its type has one.
    if (time <= 0) return;
    item->setDecaying(true);
    if (time < DECAY_TICK_MS) time = DECAY_TICK_MS;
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
    // Blocks appended while carrying one out are reached by the same walk; items filed again
    // unchanged join only after it, so that none comes round twice in one check.
    std::vector<ThingRef<Item>> fileAgain;
    for (auto it = decayList.begin(); it != decayList.end();) {
        DecayBlock& block = **it;
        block.remaining -= interval;
        if (block.remaining > 0) {
            ++it;
            continue;
        }
        for (ThingRef<Item>& item : block.items) {
            item->setDecaying(false);
            if (!decayItem(item.get())) fileAgain.push_back(item);
            FreeThing(item.detach());  // the block's reference
        }
        it = decayList.erase(it);
    }
    for (const ThingRef<Item>& item : fileAgain) queueDecay(item.get());
    flushSendBuffers();
}

bool Game::decayItem(Item* item)
{
    // Removed, of a type that does not decay, or held by nothing but its block: nothing to do.
    if (!item->canDecay() || item->getRefCount() <= 1) return true;
    if (item->pos.x == OFF_MAP_X) {
        Container* holder = Container::holderOfDecaying(item);
        if (!holder) return false;  // in a slot: it decays once it lies somewhere it can
        decayInContainer(item, holder);
        return true;
    }
    Tile* tile = map ? map->getTile(item->pos) : nullptr;
    const int32_t stackPos = tile ? tile->getStackIndexOf(item) : STACK_INDEX_NONE;
    if (stackPos == STACK_INDEX_NONE) return true;  // not where it was: taken off the map meanwhile
    const Position pos = item->pos;

    Item* next = item->decay();
    if (next == item) {
        sendUpdateThing(nullptr, pos, item, uint8_t(stackPos));
        queueDecay(item);
    } else if (next) {
        if (!tile->removeThing(item)) {
            // A decaying ground stays put: its successor has no place to go and is let go.
            next->release();
            return true;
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
    return true;
}

void Game::decayInContainer(Item* item, Container* holder)
{
    const uint8_t index = holder->getItemIndex(item);
    if (index == NOT_IN_CONTAINER) return;
    Item* next = item->decay();
    if (next == item) {
        tellAboutContainer(holder, [&](Player* viewer) { viewer->sendUpdateContainerItem(holder, item, index); });
        queueDecay(item);
        return;
    }
    if (next) {
        queueDecay(next);  // filed first, so that the holder notes it as it goes in
        if (!holder->replaceItem(item, next)) {
            next->release();
            return;
        }
        closeWindowsOf(item);
        tellAboutContainer(holder, [&](Player* viewer) { viewer->sendUpdateContainerItem(holder, next, index); });
    } else {
        holder->removeItem(item);
        closeWindowsOf(item);
        tellAboutContainer(holder, [&](Player* viewer) { viewer->sendRemoveContainerItem(holder, index); });
    }
    item->removed = true;
    FreeThing(item);  // the container's reference
}
