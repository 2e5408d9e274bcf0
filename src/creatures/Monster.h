// A monster: the creature the server drives, made of a monster type it reads for life and of the
// game it acts in. It waits without any task until a player or a player's summon comes into
// view, then hunts it: a think tick that walks it to the distance its type wants (MonsterThink.cpp)
// and an attack tick with its volleys, summons and voices (MonsterAttack.cpp). A summon follows
// its master and takes over its target. Everything runs inside the game lock.
#pragma once

#include <optional>
#include <string>

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"
#include "creatures/MonsterType.h"
#include "world/Map.h"

class Game;

enum MonsterState : int32_t {
    STATE_IDLE = 0,         // no target; the think ticks stop
    STATE_FOLLOW = 1,       // a summon without a target, walking after its master
    STATE_UNREACHABLE = 2,  // a target it cannot reach: it strolls near it and keeps searching
    STATE_ATTACK = 3,       // walking to its distance from the target and attacking it
    STATE_FLEE = 4,         // at or below its type's runonhealth: keeping away from the target
};

constexpr int32_t MONSTER_TICK_MS = 500;      // the first think and attack ticks, and each attack tick
constexpr int32_t FLEE_DISTANCE = 10;         // squares a fleeing monster wants between it and its target
constexpr int32_t TARGET_SEARCH_NEARBY = 3;   // squares each way of a change of target
constexpr int32_t ROUTE_SEARCH_LIMIT = 100;   // nodes a route search may expand

class Monster : public Creature {
public:
    // Copies the looks, health, immunities, speed, levels and blood of the type.
    Monster(const MonsterType& monsterType, Game& world);
    ~Monster() override;

    // A monster of the type registered under the name in any letter case, null when there is
    // none. It has no reference yet and is not in the world: a caller that cannot place it deletes it.
    static Monster* createMonster(const std::string& typeName, Game& game);

    const MonsterType& getType() const { return type; }
    MonsterState getState() const { return state; }
    const Position& getTargetPos() const { return targetPos; }
    const Position& getMoveToPos() const { return moveToPos; }
    const PositionList& getRoute() const { return route; }
    bool isMasterLost() const { return masterLost; }
    bool isSummon() const { return getMaster() != nullptr; }

    // Its own floor, at most 9 squares east or west and 7 north or south.
    bool canSee(const Position& pos) const;
    // The larger of the distances along x and y; floors are not compared.
    int32_t getDistanceTo(const Position& pos) const;
    // Seen, with a free line of throw; a creature invisible to it never is.
    bool isInRange(const Creature* creature) const;
    bool isInRange(const Position& pos) const;
    // Players and players' summons, none of them privileged.
    bool isTargetable(const Creature* creature) const;
    // Visible to it, off protection zones, and in range of its ranged attacks or with a free
    // square beside it.
    bool isCreatureReachable(const Creature* creature) const;
    // A random targetable creature of the area around it on its floor (range 0: the view), the
    // reachable ones first; null when none.
    Creature* searchTarget(int32_t range, bool& reachable, const Creature* leftOut) const;
    void selectTarget(Creature* creature, bool reachable);
    void startThink();
    void stopThink();
    // The re-evaluation after every change around it.
    void reThink(bool afterUpdate);

    // Walking and facing (MonsterThink.cpp).
    void setUpdateMovePos();
    int32_t getTargetDistance() const { return type.targetdistance; }
    bool canWalkTo(int32_t x, int32_t y) const;
    // Works the wanted square out into moveToPos; true when a route to it is to be searched.
    bool validateDistanceTo();
    bool getDistancePosition(const Position& target, int32_t distance, bool fullArea, Position& out) const;
    bool getCloseCombatPosition(const Position& pos, Position& out) const;
    bool getRandomPosition(const Position& pos, Position& out) const;
    void doMoveTo(int32_t dx, int32_t dy);
    bool pushItem(Item* item, int32_t distance);
    void turnToTarget();

    // The attack tick (MonsterAttack.cpp): a volley on the target when it is in range.
    virtual void onAttack();
    // One volley; true when a spell was cast.
    bool doAttacks(Creature* target);

    std::string getName() const override { return type.name; }
    uint32_t idRange() const override { return MONSTER_ID_RANGE; }
    void onRemovedFromWorld() override;
    void onAddedToWorld() override;
    int32_t getFightType() const override;
    uint8_t getDistanceEffect() const override;
    std::string getDescription(bool self) const override;
    void setAttackedCreature(Creature* creature) override;
    void setMaster(Creature* creature) override;
    int32_t getWeaponDamage() const override;
    int32_t getArmor() const override { return type.armor; }
    int32_t getDefense() const override { return type.defense; }
    bool isAttackable() const override { return true; }
    bool isPushable() const override;
    void dropLoot(Container* corpse) override;
    int64_t getLostExperience() override;
    int32_t onThink(int32_t& interval) override;

    using Creature::onThingMove;
    void onThingMove(Creature* actor, Thing* thing, const Position& oldPos, uint8_t oldStackPos, uint8_t oldCount,
                     uint8_t count) override;
    void onCreatureAppear(Creature* creature) override;
    void onCreatureDisappear(Creature* creature, uint8_t stackPos, bool teleport) override;
    void onThingDisappear(Thing* thing, uint8_t stackPos) override;
    void onThingTransform(Thing* thing, uint8_t stackPos) override;
    void onThingAppear(Thing* thing) override;
    void onTeleport(Creature* creature, const Position& oldPos, uint8_t oldStackPos) override;

protected:
    // The shared reactions behind the notifications; whether a creature coming into view can be
    // reached is asked only where the answer counts.
    void onCreatureMove(Creature* creature, const Position& oldPos);
    void onCreatureEnter(Creature* creature);
    void onCreatureLeave(Creature* creature);

    Game& game;  // not owned
    const MonsterType& type;  // the registry's, never destroyed while monsters live

private:
    void reThinkSummon(bool afterUpdate);
    // Steps of the think tick and of the re-evaluation (MonsterThink.cpp, MonsterAttack.cpp).
    void keepRoute();
    void summonMonsters();
    void sayVoices();
    void endSummon();
    Creature* findTarget() const;  // the target, when it is still in the world

    PositionList route;                 // the squares still to walk, first first
    MonsterState state = STATE_IDLE;
    bool routeStale = false;            // the route is worked out again at the next think tick
    int32_t lastThinkInterval = 0;      // ms handed out at the last think tick
    Position targetPos;                 // where the target was seen last
    Position moveToPos;                 // the square it wants to reach
    bool masterLost = false;            // a summon whose master left its view: its end counts down
    std::optional<MonsterAttack> currentAttack;  // the physical attack fired last
};

// Every monster in the world, by creature id.
extern CreatureRegistry<Monster> monsterRegistry;
