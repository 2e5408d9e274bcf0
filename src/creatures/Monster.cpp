// Monsters: making one of its type, the registry of monsters in the world, the combat values it
// answers from its type, and its reactions to what it sees: a creature moving, coming into view
// or leaving it, items appearing, changing and vanishing, a teleport.
#include "creatures/Monster.h"

#include "creatures/MonsterTypes.h"
#include "creatures/Player.h"
#include "foundation/Tools.h"
#include "game/Game.h"
#include "world/Item.h"

// Turns each notification about the surroundings into a change of target, state or think tick. The
// override methods sort what happened and pass creatures on to onCreatureMove, onCreatureEnter or
// onCreatureLeave, which compare the creature with the master and with attackedCreature. From
// there a target is taken through selectTarget, the ticks are started or stopped, or reThink
// weighs the situation again. The target is kept as an id and looked up in the game when needed.
CreatureRegistry<Monster> monsterRegistry;

namespace {

constexpr int32_t SUMMON_END_MIN_MS = 1500;  // a summon whose master left its view ends within this
constexpr int32_t SUMMON_END_MAX_MS = 4000;

}  // namespace

Monster::Monster(const MonsterType& monsterType, Game& world) : game(world), type(monsterType)
{
    // Copied because these values belong to the single monster from here on; armor, defense, name
    // and experience are still read from the type on each call.
    lookHead = type.lookHead;
    lookBody = type.lookBody;
    lookLegs = type.lookLegs;
    lookFeet = type.lookFeet;
    lookType = type.lookType;
    lookCorpse = type.lookCorpse;
    lookMaster = type.lookMaster;
    health = type.health;
    healthMax = type.healthMax;
    immunities = type.immunities;
    speed = type.speed;
    level = type.level;
    magLevel = type.magLevel;
    bloodColor = type.bloodColor;
    bloodEffect = type.bloodEffect;
    bloodSplash = int8_t(type.bloodSplash);  // 255, none, is -1 here
}

Monster::~Monster() = default;

Monster* Monster::createMonster(const std::string& typeName, Game& game)
{
    const MonsterType* found = monsterTypeRegistry.getMonsterType(typeName);
    return found ? new Monster(*found, game) : nullptr;
}

void Monster::onRemovedFromWorld()
{
    monsterRegistry.remove(getID());
}

void Monster::onAddedToWorld()
{
    // The registry files by id, so setID must have run before; monsters still at id 0 would
    // replace one another.
    monsterRegistry.add(this);
}

int32_t Monster::getFightType() const
{
    // Melee until a first physical attack has been fired. The attack's kind is passed on as a
    // number, so its values have to agree with FightType.
    return currentAttack ? int32_t(currentAttack->kind) : FIGHT_MELEE;
}

uint8_t Monster::getDistanceEffect() const
{
    return currentAttack ? uint8_t(currentAttack->shotKind) : 0;
}

int32_t Monster::getWeaponDamage() const
{
    // Drawn anew on every call, so a caller needing one value for a whole hit must keep it.
    return currentAttack ? randomRange(currentAttack->minDamage, currentAttack->maxDamage) : 0;
}

std::string Monster::getDescription(bool /*self*/) const
{
    std::string text = withArticle(lowerCased(type.name)) + ".";
    if (const Creature* owner = getMaster()) text += "\nIt is " + owner->getName() + "'s minion.";
    return text;
}

void Monster::setAttackedCreature(Creature* creature)
{
    if (!creature || creature == this) {
        stopThink();
        return;
    }
    selectTarget(creature, isCreatureReachable(creature));
}

void Monster::setMaster(Creature* creature)
{
    // The master is stored first, since isSummon answers from it during everything that follows.
    Creature::setMaster(creature);
    if (!creature) {
        state = STATE_IDLE;
        return;
    }
    // A summon joins its master's fight at once; when the master has no target in the world, it
    // walks after the master instead.
    if (Creature* target = game.findCreature(creature->attackedCreature)) {
        selectTarget(target, isCreatureReachable(target));
        return;
    }
    state = STATE_FOLLOW;
    startThink();
}

bool Monster::isPushable() const
{
    // Without a master the cast of null gives null and the type alone decides; so it does for a
    // monster's summon.
    return type.pushable || dynamic_cast<const Player*>(getMaster()) != nullptr;
}

int64_t Monster::getLostExperience()
{
    // wasSummoned outlasts the master, so a summon left alone still yields no experience.
    return isSummon() || wasSummoned ? 0 : type.experience;
}

Creature* Monster::findTarget() const
{
    return game.findCreature(attackedCreature);
}

// ---------------------------------------------------------------------------------------------
// What the monster sees.

void Monster::onThingMove(Creature* actor, Thing* thing, const Position& oldPos, uint8_t /*oldStackPos*/,
                          uint8_t /*oldCount*/, uint8_t /*count*/)
{
    Creature* moved = thing->getCreature();
    if (moved && (moved != this || actor != this)) {
        onCreatureMove(moved, oldPos);
        return;
    }
    reThink(true);  // an item, or its own step
}

void Monster::onCreatureMove(Creature* creature, const Position& oldPos)
{
    if (creature == this) {
        reThink(true);
        return;
    }
    // The creature already stands on its new square, so the two answers tell moving within the
    // view from entering and leaving it. With the monster at x 100, a step from x 109 to 110 on
    // its row is a leave, as the view ends 9 squares away.
    const bool sawOld = canSee(oldPos);
    const bool seesNew = canSee(creature->pos);
    if (sawOld && seesNew) {
        if (creature->getID() == attackedCreature) {
            // Reachability is tested only while attacking; in other states the new position is
            // simply noted.
            if (state != STATE_ATTACK || isCreatureReachable(creature)) {
                targetPos = creature->pos;
                setUpdateMovePos();
                return;
            }
            state = STATE_UNREACHABLE;
            route.clear();
            if (!isSummon()) reThink(true);
        } else if (isSummon()) {
            if (state == STATE_FOLLOW && creature == getMaster()) {
                startThink();
            } else {
                reThink(true);
            }
        } else if ((state == STATE_IDLE || state == STATE_UNREACHABLE) && isTargetable(creature)) {
            const bool reachable = isCreatureReachable(creature);
            // An idle monster takes even a creature it cannot reach; one whose present target is
            // out of reach changes only to one it can.
            if (reachable || state == STATE_IDLE) selectTarget(creature, reachable);
        }
    } else if (seesNew) {
        onCreatureEnter(creature);
    } else if (sawOld) {
        onCreatureLeave(creature);
    }
}

void Monster::onCreatureEnter(Creature* creature)
{
    if (isSummon()) {
        if (creature == getMaster()) {
            // The master's return calls off the end begun in onCreatureLeave; a later loss draws a
            // fresh time.
            masterLost = false;
            startThink();
        } else if (creature->getID() == attackedCreature) {
            startThink();
        } else {
            reThink(true);
        }
        return;
    }
    // Whether it can be reached is asked only of a creature the monster would take.
    if (state != STATE_IDLE && state != STATE_UNREACHABLE) return;
    if (!isTargetable(creature)) return;
    const bool reachable = isCreatureReachable(creature);
    if (state == STATE_IDLE || reachable) selectTarget(creature, reachable);
}

void Monster::onCreatureLeave(Creature* creature)
{
    if (creature == this) {
        stopThink();
        return;
    }
    const bool isTarget = creature->getID() == attackedCreature;
    if (isSummon()) {
        if (creature == getMaster()) {
            masterLost = true;
            summonDeathTicks = randomRange(SUMMON_END_MIN_MS, SUMMON_END_MAX_MS);
        } else if (isTarget) {
            stopThink();
        } else {
            reThink(true);
        }
        return;
    }
    if (!isTarget) {
        reThink(true);
        return;
    }
    bool reachable = false;
    // Range 0 searches the whole view. The leaving creature is left out so that it cannot be
    // chosen again.
    if (Creature* next = searchTarget(0, reachable, creature)) {
        selectTarget(next, reachable);
    } else {
        stopThink();
    }
}

void Monster::onCreatureAppear(Creature* creature)
{
    // Its own appearance and creatures beyond its view are ignored.
    if (creature != this && canSee(creature->pos)) onCreatureEnter(creature);
}

void Monster::onCreatureDisappear(Creature* creature, uint8_t /*stackPos*/, bool /*teleport*/)
{
    if (creature == this) {
        stopThink();
    } else {
        onCreatureLeave(creature);
    }
}

void Monster::onThingDisappear(Thing* thing, uint8_t /*stackPos*/)
{
    if (thing == this) {
        stopThink();
    } else if (Creature* creature = thing->getCreature()) {
        onCreatureLeave(creature);
    } else {
        reThink(true);
    }
}

void Monster::onThingTransform(Thing* thing, uint8_t /*stackPos*/)
{
    const Item* item = thing->getItem();
    // A changing splash causes no re-evaluation, unlike other items.
    if (item && item->isSplash()) return;
    reThink(true);
}

void Monster::onThingAppear(Thing* thing)
{
    Creature* creature = thing->getCreature();
    if (creature && canSee(creature->pos)) {
        onCreatureEnter(creature);
        return;
    }
    // Reached by items and by creatures out of view.
    reThink(true);
    setUpdateMovePos();
}

void Monster::onTeleport(Creature* creature, const Position& oldPos, uint8_t /*oldStackPos*/)
{
    if (creature != this) {
        onCreatureMove(creature, oldPos);
        return;
    }
    const Creature* target = findTarget();
    // Set before reThink, so that the re-evaluation starts from what holds at the new place and
    // not from the state before the jump.
    if (!target || !isCreatureReachable(target)) state = STATE_UNREACHABLE;
    reThink(true);
}
