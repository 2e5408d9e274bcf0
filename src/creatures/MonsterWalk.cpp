// Where a monster wants to stand and how it gets there: at its type's distance from the target
// with a free line of throw, beside it for close combat, far from it when fleeing, beside its
// master when it is a summon, or on a free square nearby while the target cannot be reached. One
// step at a time, clearing its way of moveable items when its type may push them, and facing the
// target. The scans below go row by row from north to south, each row from west to east; where
// several squares are equally good one is chosen at random.
#include <cstdlib>
#include <vector>

#include "creatures/Monster.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

constexpr int32_t PUSH_DISTANCE = 3;       // a pushed item lands 0 to 2 squares east and south
constexpr int32_t PUSHES_PER_STEP = 2;     // further blockers are destroyed without a try
constexpr int32_t PUSH_TRIES_PER_SQUARE = 4;

Position randomCandidate(const std::vector<Position>& candidates)
{
    return candidates[size_t(randomRange(0, int32_t(candidates.size()) - 1))];
}

int32_t squared(int32_t value)
{
    return value * value;
}

}  // namespace

void Monster::setUpdateMovePos()
{
    routeStale = true;
    route.clear();
}

bool Monster::canWalkTo(int32_t x, int32_t y) const
{
    const Tile* tile = game.tileAt(uint16_t(x), uint16_t(y), uint8_t(pos.z));
    return tile && tile->checkBlocking(BLOCK_SOLID | BLOCK_PATHFIND | BLOCK_PZ, false, type.canpushitems) == BLOCK_FREE;
}

bool Monster::validateDistanceTo()
{
    Position wanted = moveToPos;
    if (isSummon() && state == STATE_FOLLOW) {
        getCloseCombatPosition(getMaster()->pos, wanted);
    } else if (state == STATE_FLEE) {
        getDistancePosition(targetPos, FLEE_DISTANCE, true, wanted);
    } else {
        const bool fullArea = !isInRange(targetPos);
        const bool found = type.targetdistance > 1 && getDistancePosition(targetPos, type.targetdistance, fullArea, wanted);
        if (!found) {
            wanted = moveToPos;
            const int32_t distance = getDistanceTo(targetPos);
            if (type.targetdistance < distance || distance == 0) getCloseCombatPosition(targetPos, wanted);
        }
    }
    if (wanted == pos) {
        route.clear();
        return false;
    }
    if (wanted != moveToPos) {
        moveToPos = wanted;
        route.clear();
    }
    return true;
}

bool Monster::getDistancePosition(const Position& target, int32_t distance, bool fullArea, Position& out) const
{
    const Map* map = game.getMap();
    if (!map) return false;
    const int32_t current = getDistanceTo(target);
    int32_t minimum = 0;
    if (distance >= current && isInRange(target)) {
        if (!fullArea) minimum = current;
        if (distance == current) {
            out = pos;
            return true;
        }
    }
    // Without the full area, only the monster's own side of the target.
    const int32_t west = fullArea || pos.x <= target.x ? distance : 0;
    const int32_t east = fullArea || pos.x >= target.x ? distance : 0;
    const int32_t north = fullArea || pos.y <= target.y ? distance : 0;
    const int32_t south = fullArea || pos.y >= target.y ? distance : 0;

    std::vector<Position> candidates;
    int32_t lastTaken = 0;  // the target distance of the square taken last
    int32_t bestOwn = 0;    // the nearest to the monster so far, 0 for none yet
    for (int32_t y = target.y - north; y <= target.y + south; ++y) {
        for (int32_t x = target.x - west; x <= target.x + east; ++x) {
            if (x == target.x && y == target.y) continue;
            const int32_t toTarget = squared(target.x - x) + squared(target.y - y);
            if (toTarget > squared(distance) || toTarget < lastTaken || toTarget <= squared(minimum)) continue;
            const Position square(x, y, pos.z);
            if (map->checkLineOfThrow(square, target, BLOCK_PROJECTILE) != BLOCK_FREE) continue;
            if (square != pos && !canWalkTo(x, y)) continue;
            const int32_t toOwn = squared(pos.x - x) + squared(pos.y - y);
            if (toOwn > 0 && (bestOwn == 0 || toOwn < bestOwn)) {
                candidates.clear();
                bestOwn = toOwn;
            } else if (toTarget > lastTaken) {
                candidates.clear();
            }
            lastTaken = toTarget;
            candidates.push_back(square);
        }
    }
    if (candidates.empty()) {
        out = pos;
        return distance >= current && map->checkLineOfThrow(pos, target, BLOCK_PROJECTILE) == BLOCK_FREE;
    }
    out = randomCandidate(candidates);
    return true;
}

bool Monster::getCloseCombatPosition(const Position& at, Position& out) const
{
    std::vector<Position> candidates;
    int32_t best = 0;  // 0 counts as none, so the monster's own square can be dropped again
    for (int32_t y = at.y - 1; y <= at.y + 1; ++y) {
        for (int32_t x = at.x - 1; x <= at.x + 1; ++x) {
            if (x == at.x && y == at.y) continue;
            const int32_t distance = std::max(std::abs(x - pos.x), std::abs(y - pos.y));
            if (best != 0 && distance > best) continue;
            const bool own = x == pos.x && y == pos.y;
            if (!own && !canWalkTo(x, y)) continue;
            if (distance < best) candidates.clear();
            best = distance;
            candidates.emplace_back(x, y, pos.z);
        }
    }
    if (candidates.empty()) {
        out = pos;
        return false;
    }
    out = randomCandidate(candidates);
    return true;
}

bool Monster::getRandomPosition(const Position& at, Position& out) const
{
    std::vector<Position> candidates;
    if (state == STATE_UNREACHABLE) {
        const Position around[] = {{pos.x + 1, pos.y, pos.z}, {pos.x - 1, pos.y, pos.z},
                                   {pos.x, pos.y + 1, pos.z}, {pos.x, pos.y - 1, pos.z}};
        for (const Position& square : around) {
            if (std::abs(square.x - at.x) <= VIEW_RANGE_X && std::abs(square.y - at.y) <= VIEW_RANGE_Y &&
                canWalkTo(square.x, square.y))
                candidates.push_back(square);
        }
    } else {
        if (getDistanceTo(at) > 1) return false;
        const Position around[] = {{pos.x, pos.y - 1, pos.z}, {pos.x - 1, pos.y, pos.z},
                                   {pos.x + 1, pos.y, pos.z}, {pos.x, pos.y + 1, pos.z}};
        for (const Position& square : around) {
            if (std::abs(square.x - targetPos.x) <= 1 && std::abs(square.y - targetPos.y) <= 1 &&
                canWalkTo(square.x, square.y))
                candidates.push_back(square);
        }
    }
    if (candidates.empty()) return false;
    out = randomCandidate(candidates);
    return true;
}

void Monster::doMoveTo(int32_t dx, int32_t dy)
{
    const Position dest(pos.x + dx, pos.y + dy, pos.z);
    if (type.canpushitems) {
        const Tile* tile = game.tileAt(dest);
        for (int32_t met = 0; tile; ++met) {
            Item* item = tile->getMoveableBlocker();
            if (!item) break;
            if (met < PUSHES_PER_STEP && pushItem(item, PUSH_DISTANCE)) continue;
            // Neither pushed nor taken off: the way stays closed and the step below is refused.
            if (!game.takeThing(nullptr, item->pos, item, true)) break;
            game.FreeThing(item);
        }
    }
    game.thingMove(this, this, uint16_t(dest.x), uint16_t(dest.y), uint8_t(dest.z), 1);
    if (pos != dest) {
        setUpdateMovePos();
    } else if (state == STATE_ATTACK && pos == moveToPos) {
        turnToTarget();
    }
}

bool Monster::pushItem(Item* item, int32_t distance)
{
    const Map* map = game.getMap();
    if (!map) return false;
    const uint8_t count = item->isStackable() ? item->getCountOrSubtype() : 1;
    for (int32_t attempt = 0; attempt < PUSH_TRIES_PER_SQUARE * distance; ++attempt) {
        const int32_t a = rand15() % distance;
        const int32_t b = rand15() % distance;
        const Position from = item->pos;
        const Position dest(from.x + a, from.y + b, from.z);
        if (map->checkLineOfThrow(from, dest, BLOCK_SOLID) != BLOCK_FREE) continue;
        const Tile* fromTile = game.tileAt(from);
        if (!fromTile) return false;
        game.moveOnGround(this, uint16_t(from.x), uint16_t(from.y), uint8_t(from.z),
                          uint8_t(fromTile->getStackIndexOf(item)), item->getId(), uint16_t(dest.x), uint16_t(dest.y),
                          uint8_t(dest.z), count);
        const Tile* destTile = game.tileAt(dest);
        if (item->pos == dest && destTile && destTile->getStackIndexOf(item) != STACK_INDEX_NONE) return true;
    }
    return false;
}

void Monster::turnToTarget()
{
    if (isSummon() && state == STATE_FOLLOW) return;
    const int32_t dx = targetPos.x - pos.x;
    const int32_t dy = targetPos.y - pos.y;
    if (dx == 0 && dy == 0) return;

    Direction facing = getDirection();
    if (dx == 0) {
        facing = dy > 0 ? SOUTH : NORTH;
    } else if (dy == 0) {
        facing = dx > 0 ? EAST : WEST;
    } else {
        const Direction alongX = dx > 0 ? EAST : WEST;
        const Direction alongY = dy > 0 ? SOUTH : NORTH;
        if (std::abs(dx) > std::abs(dy)) {
            facing = alongX;
        } else if (std::abs(dy) > std::abs(dx)) {
            facing = alongY;
        } else if (facing != alongX && facing != alongY) {
            facing = (rand15() & 1) ? alongX : alongY;  // an odd draw goes along x
        }
    }
    if (facing != getDirection()) game.creatureTurn(this, facing);
}
