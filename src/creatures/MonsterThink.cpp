// How a monster thinks: what it can see and reach, the choice of its target, the start and stop
// of its ticks, the think tick with the upkeep of its route, and the re-evaluation after every
// change around it. Where it wants to stand and how it steps there is MonsterWalk.cpp.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "creatures/Monster.h"
#include "creatures/Player.h"
#include "foundation/Time.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "world/Tile.h"

namespace {

// Turns what a monster perceives into a state, and the state into a route and at most one step per
// tick. The tick first lets the re-evaluation switch target or state, then repairs the route for
// the state that came out, and only then moves, so those calls must keep their order. State,
// attacked creature, target position and route are shared by nearly everything here and change
// together when a target is picked or given up. Monsters and summons part ways in the
// re-evaluation: a summon doesn't look for targets itself.
constexpr int32_t CHANGE_TARGET_RANGE = 10000;  // changetarget is per this many

// The empty list is tested first because the upper bound would otherwise be -1.
template <typename T>
T* randomEntry(const std::vector<T*>& list)
{
    return list.empty() ? nullptr : list[size_t(randomRange(0, int32_t(list.size()) - 1))];
}

}  // namespace

bool Monster::canSee(const Position& at) const
{
    return at.z == pos.z && std::abs(at.x - pos.x) <= VIEW_RANGE_X && std::abs(at.y - pos.y) <= VIEW_RANGE_Y;
}

// The larger of the two axis distances, so a diagonal neighbour counts as 1 and an offset of 3 by
// 1 as 3. The floor does not enter.
int32_t Monster::getDistanceTo(const Position& at) const
{
    return std::max(std::abs(at.x - pos.x), std::abs(at.y - pos.y));
}

// Adds invisibility to the position test below: an unseen creature is out of range even on a clear
// line, unless the monster is immune to DAMAGE_INVISIBLE.
bool Monster::isInRange(const Creature* creature) const
{
    if (creature->isInvisible() && !(immunities & DAMAGE_INVISIBLE)) return false;
    return isInRange(creature->pos);
}

bool Monster::isInRange(const Position& at) const
{
    const Map* map = game.getMap();
    return canSee(at) && map && map->checkLineOfThrow(pos, at, BLOCK_PROJECTILE) == BLOCK_FREE;
}

// Only players and creatures with a master qualify, so monsters without one leave each other
// alone. For a creature with a master the top of the chain decides: a player's summon is a target,
// a wild monster's summon is not, nor is that of a privileged player. The climb needs a chain
// without a cycle.
bool Monster::isTargetable(const Creature* creature) const
{
    if (!creature || creature->isPrivileged()) return false;
    if (!dynamic_cast<const Player*>(creature) && !creature->getMaster()) return false;
    const Creature* topmost = creature;
    while (const Creature* above = topmost->getMaster()) topmost = above;
    if (topmost == creature) return true;
    return dynamic_cast<const Player*>(topmost) && !topmost->isPrivileged();
}

// The cheap tests come before the search for a free square beside the creature. A ranged attacker
// needs only a clear line, so it can reach a target it could not walk to.
bool Monster::isCreatureReachable(const Creature* creature) const
{
    if (creature->isInvisible() && !(immunities & DAMAGE_INVISIBLE)) return false;
    const Tile* tile = game.tileAt(creature->pos);
    if (!tile || tile->isProtectionZone()) return false;
    if (type.hasRangedAttack && isInRange(creature)) return true;
    if (getDistanceTo(creature->pos) <= 1) return true;
    Position beside;
    return getCloseCombatPosition(creature->pos, beside);
}

// Picks at random among the reachable candidates and falls back to the others only when there are
// none. The result is null when nobody qualifies, and reachable is overwritten by every call.
Creature* Monster::searchTarget(int32_t range, bool& reachable, const Creature* leftOut) const
{
    const SpectatorRange area = range == 0 ? SpectatorRange(pos, false) : SpectatorRange(pos, range, range, range, range, false);
    SpectatorList spectators;
    game.collectSpectators(area, spectators);
    std::vector<Creature*> reachableOnes;
    std::vector<Creature*> others;
    for (Creature* creature : spectators) {
        if (creature == leftOut || !isTargetable(creature)) continue;
        (isCreatureReachable(creature) ? reachableOnes : others).push_back(creature);
    }
    reachable = !reachableOnes.empty();
    return reachable ? randomEntry(reachableOnes) : randomEntry(others);
}

// The creature must not be null. targetPos is set before anything else here because doAttacks
// measures its distance from it. A reachable target in range gets a volley at once, without
// waiting for the first attack tick; with runonhealth 20, a monster at 20 health flees instead,
// but a summon does not.
void Monster::selectTarget(Creature* creature, bool reachable)
{
    Creature::setAttackedCreature(creature);
    targetPos = creature->pos;
    if (!isSummon() && type.runonhealth > 0 && health <= type.runonhealth) {
        state = STATE_FLEE;
    } else if (reachable) {
        state = STATE_ATTACK;
        turnToTarget();
        if (isInRange(creature)) doAttacks(creature);
    } else {
        state = STATE_UNREACHABLE;
    }
    startThink();
}

// May be called repeatedly: the tests for an id of 0 keep a second chain of ticks from starting
// beside a running one.
void Monster::startThink()
{
    setUpdateMovePos();
    if (thinkEventId == 0) game.startThink(this);
    if (attackedCreature != 0 && !(isSummon() && masterLost) && attackEventId == 0)
        game.scheduleAttack(this, MONSTER_TICK_MS);
}

// A summon falls back to following and keeps its think tick, while any other monster goes idle and
// loses it. The attack tick ends for both, and the monster's own summons lose their target too.
void Monster::stopThink()
{
    if (isSummon()) {
        state = STATE_FOLLOW;
        setUpdateMovePos();
    } else {
        state = STATE_IDLE;
    }
    for (const ThingRef<Creature>& summon : summons) summon->setAttackedCreature(nullptr);
    setUpdateMovePos();
    attackedCreature = 0;
    targetPos = Position(0, 0, 0);
    if (state == STATE_IDLE) {
        game.cancelTask(thinkEventId);
        thinkEventId = 0;
    }
    game.cancelTask(attackEventId);
    attackEventId = 0;
}

// Returns the wait that led to this tick and writes the next one into interval, where 0 ends the
// chain. sayVoices runs before lastThinkInterval is overwritten, since the voice timers advance by
// the time already passed.
int32_t Monster::onThink(int32_t& interval)
{
    const int32_t elapsed = lastThinkInterval;
    if (isSummon() && masterLost && summonDeathTicks <= 0) {
        endSummon();
        interval = 0;
        return elapsed;
    }
    // Takes 1000 per tick whatever the interval was.
    if (summonDeathTicks > 0) summonDeathTicks -= 1000;
    sayVoices();

    if (state == STATE_UNREACHABLE || attackedCreature != 0) {
        // A monster still resting from its last step puts the whole decision off by exactly the
        // remaining time.
        const int64_t sleep = getSleepTicks(game.tileAt(pos));
        if (sleep > 0) {
            interval = int32_t(sleep);
            lastThinkInterval = interval;
            return elapsed;
        }
        lastStepTime = currentTimeMillis();
    }

    reThink(false);
    keepRoute();

    if (state == STATE_IDLE || (state == STATE_FOLLOW && masterLost)) {
        thinkEventId = 0;  // this tick ends the chain itself
        stopThink();
        interval = 0;
        return elapsed;
    }

    Position step;
    if (state == STATE_UNREACHABLE) {
        if (getRandomPosition(targetPos, step)) {
            doMoveTo(step.x - pos.x, step.y - pos.y);
        } else {
            turnToTarget();
        }
    } else if (!route.empty()) {
        // The route holds absolute squares while doMoveTo takes an offset: from x 100 to a front
        // of x 101 the offset is 1.
        step = route.front();
        route.pop_front();
        doMoveTo(step.x - pos.x, step.y - pos.y);
    } else {
        turnToTarget();
    }

    interval = getStepDuration(game.tileAt(pos));
    lastThinkInterval = interval;
    return elapsed;
}

// An existing route is kept while it is not marked stale and its steps are still free; otherwise a
// new one is searched. If none is found, the target becomes unreachable, except for a follower or
// a ranged attacker that can hit from here.
void Monster::keepRoute()
{
    if (state == STATE_IDLE || state == STATE_UNREACHABLE || (isSummon() && masterLost)) return;
    const Map* map = game.getMap();
    if (!map) return;
    if (!routeStale && map->checkPathSteps(this, route, type.canpushitems ? 1 : 0, false) == BLOCK_FREE) return;
    routeStale = false;
    if (!validateDistanceTo()) return;
    route = map->findPath(this, pos, moveToPos, true, type.canpushitems, ROUTE_SEARCH_LIMIT);
    if (route.empty() && state != STATE_FOLLOW && (!type.hasRangedAttack || !isInRange(targetPos)))
        state = STATE_UNREACHABLE;
    // Without this the next step would be an offset of 0 by 0.
    if (!route.empty() && route.front() == pos) route.pop_front();
}

// The blocks run in order and each reads the state the one before may have changed, so a target
// lost in the attack check is replaced further down in the same call.
void Monster::reThink(bool afterUpdate)
{
    if (isSummon()) {
        reThinkSummon(afterUpdate);
        return;
    }
    bool reachable = false;

    // A look around for a new target now and then.
    if (state != STATE_IDLE && rand15() * CHANGE_TARGET_RANGE / (RAND15_MAX + 1) < type.changetarget) {
        // The roll lies in 0 to 9999, so a changetarget of 100 gets here about once in 100 calls.
        // A monster that can reach its target does not trade it for one it cannot reach.
        Creature* next = searchTarget(TARGET_SEARCH_NEARBY, reachable, nullptr);
        if (next && (reachable || state == STATE_UNREACHABLE) && next->getID() != attackedCreature)
            selectTarget(next, reachable);
    }

    if (state == STATE_FLEE && (health > type.runonhealth || !canSee(targetPos))) {
        if (Creature* next = searchTarget(0, reachable, nullptr)) {
            selectTarget(next, reachable);
        } else {
            setAttackedCreature(nullptr);
        }
    }

    if (state == STATE_ATTACK && type.runonhealth > 0 && health <= type.runonhealth) {
        state = STATE_FLEE;
        setUpdateMovePos();
    }

    if (state == STATE_ATTACK) {
        const Creature* target = findTarget();
        if (!target || !isCreatureReachable(target)) {
            state = STATE_UNREACHABLE;
            route.clear();
        }
    }

    if (state == STATE_ATTACK) {
        summonMonsters();
        Position beside;
        if (type.targetdistance <= 1 && getDistanceTo(targetPos) == 1) {
            // A staticattack of 1 tries to shift on every call, 10 on about one in ten. It must
            // not be 0, as it is the divisor.
            if (rand15() % type.staticattack == 0 && getRandomPosition(targetPos, beside)) moveToPos = beside;
        } else if (route.empty() && getDistanceTo(targetPos) > type.targetdistance) {
            setUpdateMovePos();
        }
    }

    if (state == STATE_UNREACHABLE) {
        Creature* next = searchTarget(0, reachable, nullptr);
        if (!next) {
            setAttackedCreature(nullptr);
        } else if (reachable || next->getID() != attackedCreature) {
            // The same creature is selected again only once it is reachable; until then the state
            // stays and onThink roams around it.
            selectTarget(next, reachable);
        }
    }
}

// Works with the target the summon was given. After an update an unreachable target only prompts a
// new position to stand on; on a normal tick a valid position puts the summon back to attacking.
void Monster::reThinkSummon(bool afterUpdate)
{
    if (state == STATE_UNREACHABLE) {
        if (afterUpdate) {
            setUpdateMovePos();
        } else if (validateDistanceTo()) {
            state = STATE_ATTACK;
            return;
        }
    }
    if (state == STATE_ATTACK) {
        const Creature* target = findTarget();
        if (!target || !isCreatureReachable(target)) {
            state = STATE_UNREACHABLE;
            route.clear();
        }
    }
    // A pending search or a route still being walked is left to finish before a new position is
    // asked for.
    if (routeStale || !route.empty()) return;
    if (state == STATE_FOLLOW) {
        if (getDistanceTo(getMaster()->pos) > 1) setUpdateMovePos();
        return;
    }
    if (getDistanceTo(targetPos) > type.targetdistance) setUpdateMovePos();
}
