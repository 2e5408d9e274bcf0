// The game object: the world lock under which every thread changes the world, the scheduler
// with its event thread, the map with its houses and the creatures in the world, and the state the
// whole world shares (game state, world type, day and night light, command prefixes). One instance,
// gameWorld, made early in main. Its operations are spread over Game*.cpp by concern.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "creatures/Creature.h"
#include "creatures/CreatureRegistry.h"
#include "creatures/Spawn.h"
#include "foundation/Lock.h"
#include "game/Guilds.h"
#include "game/Houses.h"
#include "game/LoginQueue.h"
#include "game/Parties.h"
#include "game/SaveWriter.h"
#include "game/SchedulerTask.h"
#include "world/Map.h"
#include "world/ThingRef.h"

enum GameState : int32_t {
    GAME_STATE_OPEN = 0,
    GAME_STATE_CLOSED = 1,  // only privileged accounts may log in
};

enum WorldType : int32_t {
    WORLD_TYPE_NO_PVP = 0,
    WORLD_TYPE_PVP = 1,
    WORLD_TYPE_PVP_ENFORCED = 2,
};

enum LightState : int32_t {
    LIGHT_STATE_DAY = 0,
    LIGHT_STATE_NIGHT = 1,
    LIGHT_STATE_SUNSET = 2,
    LIGHT_STATE_SUNRISE = 3,
};

// The day and night cycle: a light tick every 10 s, one game day of 1440 minutes per real hour.
constexpr int32_t LIGHT_TICK_MS = 10000;
constexpr int32_t GAME_DAY_MINUTES = 1440;
constexpr int32_t GAME_DAY_SECONDS = 3600;
constexpr int32_t LIGHT_HOUR_STEP = GAME_DAY_MINUTES * (LIGHT_TICK_MS / 1000) / GAME_DAY_SECONDS;
constexpr int32_t SUNRISE_MINUTE = 430;
constexpr int32_t SUNSET_MINUTE = 1305;
constexpr int32_t LIGHT_LEVEL_NIGHT = 25;  // darkest
constexpr int32_t LIGHT_LEVEL_DAY = 220;   // brightest
constexpr int32_t LIGHT_LEVEL_CHANGE = 6;  // per tick at sunrise and sunset

constexpr uint32_t FIRST_EVENT_ID = 1001;

// Decay runs in blocks of whole 10-second steps, all counted down by one check every 10 s.
constexpr int32_t DECAY_TICK_MS = 10000;

// Creature ticks: the first think of a creature placed in the world, the first attack after a
// target is chosen, and the attack interval of a vocation the speed setting does not list.
constexpr int32_t FIRST_THINK_PLAYER_MS = 1000;
constexpr int32_t FIRST_THINK_MS = 500;  // monsters and NPCs
constexpr int32_t FIRST_ATTACK_MS = 2000;
constexpr int32_t UNLISTED_VOCATION_ATTACK_MS = 2000;
constexpr uint8_t WORLD_LIGHT_COLOR = 215;  // the colour every player's world light is sent with

// How far a blow reaches, in squares east or west and north or south: a melee blow, and a shot
// (of a distance weapon or a wand, and a burst arrow's explosion).
constexpr int32_t MELEE_REACH = 1;
constexpr int32_t DISTANCE_REACH_X = 8;
constexpr int32_t DISTANCE_REACH_Y = 5;

class Actions;
class Container;
class Item;
class MagicEffectClass;
class MagicEffectItem;
struct MovePlace;
class Player;
class PlayerStorage;
class Thing;
class Tile;

// An off-map place (x OFF_MAP_X) with this bit of y names an open container of a player, the
// low bits of y its window; without it, y is an inventory slot.
constexpr int32_t CONTAINER_PLACE_FLAG = 0x40;
constexpr int32_t CONTAINER_WINDOW_MASK = 0x0F;

// The player limit when "maxplayers" names none: nobody waits in the login queue.
constexpr int32_t NO_PLAYER_LIMIT = -1;

// Items whose decay comes due at the same check; each entry holds one reference to its item.
struct DecayBlock {
    int32_t remaining = 0;  // ms until the block runs out
    std::vector<ThingRef<Item>> items;
};

class Game {
public:
    // Starts the event thread and queues the world's own repeating tasks.
    Game();
    // Stops the event thread (waiting for a task it is running) and deletes the queued tasks.
    // Never called from a task.
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Ends the event thread once the task it is running returns; waits for that, except when
    // called on the event thread itself. Queued tasks stay unrun; the saves begun are written
    // before it returns. Safe to call more than once.
    void stop();

    // Takes the task over, gives it the next event id unless it carries one, and returns the id.
    // Any thread, with or without the game lock.
    uint32_t scheduleTask(std::unique_ptr<SchedulerTask> task);
    // For a task body that repeats: queues its next run under the event id of the run now going
    // on, so that one cancel stops the whole chain. Returns 0 and drops the task when that id was
    // cancelled during this run. Called off the event thread, it is scheduleTask. Only for a
    // body's own next run: code that another task may call directly uses scheduleTask.
    uint32_t scheduleNextRun(std::unique_ptr<SchedulerTask> task);
    // True when the task was still to run; false for 0 and for an id running, already run,
    // cancelled or never handed out. A chain whose run is under way does not go on either way.
    bool cancelTask(uint32_t eventId);

    int32_t getGameState();
    void setGameState(int32_t state) { gameState = state; }  // caller holds the game lock
    // Set at start-up before clients connect, later only under the game lock.
    void setWorldType(int32_t type) { worldType = type; }
    int32_t getWorldType() const { return worldType; }

    // One light tick; the interval its task carries is not read.
    void checkLight(int32_t interval);
    uint8_t worldLightLevel() const { return lightLevel; }  // caller holds the game lock

    // World maintenance (GameMaintenance.cpp). The shutdown countdown: from a number of minutes
    // above 0 every online player is warned once a minute; at 0 the world closes, every player is
    // logged out (and so saved), the world is saved and, once its files are written, the process
    // is told to end. Starting takes no lock; a countdown cannot be stopped, and a second one runs
    // beside the first.
    void startShutdownCountdown(int32_t minutes);
    void checkShutdown(int32_t minutesLeft);
    // True once the shutdown's save is taken: from then on no player may enter. Under the game lock.
    bool hasShutDown() const { return shutDown; }
    // How the process ends after the shutdown: start-up gives it before clients connect, and the
    // countdown calls it without the game lock. Without one the world stays shut, the process runs on.
    void setProcessEnd(std::function<void()> end) { processEnd = std::move(end); }
    // The game's player limit, passed on to what start-up gives to follow it (the status record).
    void setMaxPlayers(int32_t limit);
    void setPlayerLimitListener(std::function<void(int32_t)> listener) { playerLimitListener = std::move(listener); }
    // Takes every loose item off the map, telling no one; how many.
    uint32_t cleanMap();
    // The length of a minute of the countdown and of the automatic save; test servers shorten it.
    void setMinuteLength(int64_t ms) { minuteMs = ms; }
    int64_t getMinuteLength() const { return minuteMs; }

    // The server save (GameSave.cpp): every online player in ascending id order, the guilds, the
    // houses with their items and the login queue. The files are taken under the game lock (also
    // when the caller holds it already) and written durably by the save writer's thread, which
    // ends the console line; so the call returns before the files are on disk.
    void serverSave();
    // The automatic save's task body: a server save, and once it is written the next one after
    // "autosave" minutes; none when that is below 1.
    void autoServerSave();
    // Queues the automatic save after that many minutes; false, and nothing queued, below 1.
    bool scheduleAutoServerSave(int32_t minutes);
    // Returns once every save begun before the call is written.
    void waitForSaves() { saveWriter.waitUntilWritten(); }

    // Makes the map when there is none, reads the player limit from the setting "maxplayers"
    // (NO_PLAYER_LIMIT when it is missing or no number) and loads the map file into it:
    // MAP_LOADED or MAP_LOAD_FAILED; an unknown kind ends the process.
    int32_t loadWorldMap(const std::string& fileName, const std::string& kind);
    Map* getMap() const { return map.get(); }  // null until loadWorldMap
    // The tile of the game's map there; null without a map, off the map (x 0xFFFF) or where the
    // map has none. The number form takes x and y as 16 bits and z as 8, as loaders read them.
    Tile* tileAt(const Position& pos) const;
    Tile* tileAt(uint16_t x, uint16_t y, uint8_t z) const { return tileAt(Position(x, y, z)); }
    int32_t getPlayerLimit() const { return playerLimit; }
    // Every creature in range on the game's map; callers hold the game lock.
    void collectSpectators(const SpectatorRange& range, SpectatorList& list) const;

    // The store that writes a player leaving the world and answers whether a character exists;
    // start-up gives it before clients connect. Without one a leaving player is not saved, which
    // is reported as a failed save.
    void setPlayerStore(PlayerStorage* store) { playerStore = store; }

    // Creatures in the world (GameCreatures.cpp). By id: null for 0 and an id not in the world;
    // callers hold the game lock. By name: compared upper-cased byte by byte, under the game lock.
    Creature* findCreature(uint32_t id) const;
    Player* findPlayer(uint32_t id) const;
    Creature* getCreatureByName(const std::string& name);
    Player* getPlayerByName(const std::string& name);
    // Puts the creature into the world at or near the position, which becomes where it stands:
    // a player below "accessenter" may first have to pass the login queue (its place written to
    // queuePlace when given). False, with the creature on no tile and still its creator's, when
    // the queue refuses it or no tile takes it.
    bool placeCreature(Position& pos, Creature* creature, int32_t* queuePlace = nullptr);
    // Takes the creature off its tile and out of the world, ends its ticks, lets a player leave
    // what it shares with others and saves it; the world's reference goes at the next flush.
    // False when it is out already or not on the tile at its position.
    bool removeCreature(Creature* creature);
    void creatureTurn(Creature* creature, Direction dir);
    // A target more than 7 squares east or west, 5 north or south, or on another floor is lost
    // ("Target lost."); runs under the caller's lock.
    void checkTargetInRange(Player* player, const Creature* target);

    // Teleporting (GameTeleport.cpp): a creature or an item to any position that has a tile,
    // without the rules of walking; an item that cannot be put there goes back where it was.
    void teleport(Thing* thing, const Position& dest);
    // Every player that sees the position redraws its tile.
    void creatureBroadcastTileUpdated(const Position& pos);

    // VIP presence (GameVip.cpp): every player whose name list holds the name is told.
    void vipLogin(Player* player);
    void vipLogout(const std::string& name);
    // Whether a character of that name exists: its file is well-formed.
    bool isPlayer(const std::string& name);
    // The client's VIP name list. Adding looks for a character of the name and a free slot and
    // stores the name as sent; a refusal sends the player its text. Returns the entry id (the
    // slot + 1) and whether the name's player is online, or 0 after a refusal.
    uint32_t playerAddVipName(Player* player, const std::string& name, bool& online);
    // Empties the slot of entry ids 1 to 30; other ids do nothing.
    void playerRemoveVipName(Player* player, uint32_t entryId);

    // Guild memberships (GameGuilds.cpp). After a change to the registry by player name, the
    // player of that name in the world (any letter case) gets its copy of its guild data again.
    void refreshPlayerGuild(const std::string& playerName);
    // Gives the player its guild data from the registry, then lets what follows the player's
    // guild know of the change.
    void refreshPlayerGuild(Player* player);
    // Called after every change of an online player's guild data: takes it out of the chat
    // channel of a guild it no longer belongs to.
    void playerGuildChanged(Player* player);

    // Creatures in the world, of each kind and in all; callers hold the game lock.
    size_t playerCount() const;
    size_t monsterCount() const;
    size_t npcCount() const;
    size_t creatureCount() const { return creatures.size(); }

    // Output and release deferred to the end of a request or a timed check. A player registered
    // for output is held (one reference) until the flush, which sends each registered player's
    // output once, in registration order, and then drops one reference for each queued thing.
    void addPlayerBuffer(Player* player);
    // Takes over one reference the caller or the world held; the thing stays valid until the flush.
    void FreeThing(Thing* thing);
    void flushSendBuffers();

    // Files an item for decay (once; never again when its type has no decay time).
    void queueDecay(Item* item);
    // The decay task body: counts every block down and carries out the ones that ran out.
    void checkDecay(int32_t interval);

    // The spawn checks (GameSpawns.cpp): the first after the interval of "spawncheck", then
    // every such interval.
    void startSpawnChecks();
    void checkSpawns(int32_t interval);

    // Things in their three places (GameThings.cpp), addressed by one position: a map tile, an
    // inventory slot of the player (x 0xFFFF, y the slot) or an open container of the player
    // (x 0xFFFF, bit 0x40 of y set, its low four bits the window, z the index from the front).
    // Who must know is told: the spectators of a tile (players first, then other creatures,
    // over every floor that sees it), the slot's owner, the players near an open container.
    // Every caller holds the game lock. A removal is told before the thing leaves its container.
    void sendAddThing(Player* player, const Position& pos, Thing* thing);
    void sendRemoveThing(Player* player, const Position& pos, Thing* thing, uint8_t stackPos, bool close);
    void sendUpdateThing(Player* player, const Position& pos, Thing* thing, uint8_t stackPos);
    // Takes over the caller's reference when it places the thing; false, leaving the thing and
    // its reference with the caller, when the place does not take it.
    bool placeThing(Player* player, const Position& pos, Thing* thing);
    // Hands the place's reference back to the caller; false when the thing is not there.
    bool takeThing(Player* player, const Position& pos, Thing* thing, bool setRemoved);
    // The map position a place stands for; (0, 0, 0) without a player or an open window.
    Position thingWorldPosition(const Player* player, const Position& pos) const;
    // The thing at a place, or null.
    Thing* thingAt(const Position& pos, uint8_t stackPos, const Player* player) const;

    // Creature ticks (GameCreatureTicks.cpp). Task bodies are bound to creature ids and find
    // their creature again when they run; a creature that has left the world ends its chain.
    // Queues the first think of a creature entering the world; its placement calls it.
    void startThink(Creature* creature);
    // Cancels the think, attack and walk tasks of a creature leaving the world; its removal
    // calls it, so that none of them runs again.
    void stopTicks(Creature* creature);
    // The think tick: timers, the per-second duties of a player, timed conditions.
    void checkCreature(uint32_t creatureId);
    // The attack tick of a creature that has a target.
    void checkCreatureAttacking(uint32_t creatureId);
    // Queues an attack tick of the creature after the delay, its event id into attackEventId: a
    // new chain, or, from inside the creature's own attack tick, the chain's next run.
    void scheduleAttack(Creature* creature, int32_t delayMs);
    void scheduleNextAttack(Creature* creature, int32_t delayMs);
    // One step of a player's automatic walk.
    void checkPlayerWalk(uint32_t creatureId);
    // Replaces the player's walk path, whether or not one was under way.
    void playerAutoWalk(Player* player, const std::list<Direction>& path);
    // The current look type, shown to the spectators; scheduleOutfitChange takes no lock.
    void changeOutfit(uint32_t creatureId, int32_t lookType);
    void scheduleOutfitChange(uint32_t creatureId, int32_t lookType, int32_t delayMs);
    // Stores a speed and tells the creature and every player on its floor who sees it; nothing
    // while a timed speed change is in force or when the speed is the one it has.
    void changeSpeed(uint32_t creatureId, uint16_t newSpeed);
    // What a damaged player is told it lost; inside the caller's lock.
    void reportHealthLoss(Creature* target, Creature* attacker, int32_t amount);
    void reportManaLoss(Creature* target, Creature* attacker, int32_t amount);

    // Moving things (GameMoves.cpp). The five requests take the game lock and hand over to the
    // move that fits where the thing is and where it goes; a missing tile, thing or container
    // ends a request without a message, a rule that refuses tells the acting creature why.
    // A thing held by pointer, normally a creature stepping by itself.
    void thingMove(Creature* creature, Thing* thing, uint16_t toX, uint16_t toY, uint8_t toZ, uint8_t count);
    // Whatever lies at a stack index of a map tile (an item must be the tile's first down item
    // and carry the item id).
    void thingMove(Creature* creature, uint16_t fromX, uint16_t fromY, uint8_t fromZ, uint8_t stackPos,
                   uint16_t itemId, uint16_t toX, uint16_t toY, uint8_t toZ, uint8_t count);
    // Between inventory slots and open containers; an id is a slot when its flag says so, else
    // the client index of an open container.
    void thingMove(Player* player, uint8_t fromId, uint8_t fromIndex, uint16_t itemId, bool fromInventory,
                   uint8_t toId, uint8_t toIndex, bool toInventory, uint8_t count);
    // From an inventory slot or an open container onto a map tile.
    void thingMove(Player* player, uint8_t fromId, uint8_t fromIndex, uint16_t itemId, bool fromInventory,
                   const Position& toPos, uint8_t count);
    // From a map tile into an inventory slot or an open container.
    void thingMove(Player* player, const Position& fromPos, uint8_t stackPos, uint16_t itemId, uint8_t toId,
                   uint8_t toIndex, bool toInventory, uint8_t count);

    // The moves themselves, inside the game lock (monster code pushes items with moveOnGround).
    void moveOnGround(Creature* creature, uint16_t fromX, uint16_t fromY, uint8_t fromZ, uint8_t stackPos,
                      uint16_t itemId, uint16_t toX, uint16_t toY, uint8_t toZ, uint8_t count);
    void moveContainerToContainer(Player* player, uint8_t fromId, uint8_t fromIndex, uint16_t itemId,
                                  bool fromInventory, uint8_t toId, uint8_t toIndex, bool toInventory,
                                  uint8_t count);
    void moveContainerToGround(Player* player, uint8_t fromId, uint8_t fromIndex, uint16_t itemId,
                               bool fromInventory, const Position& toPos, uint8_t count);
    void moveGroundToContainer(Player* player, const Position& fromPos, uint8_t stackPos, uint16_t itemId,
                               uint8_t toId, uint8_t toIndex, bool toInventory, uint8_t count);

    // The rules a move passes before it changes anything: true passes; a refusal has told the
    // acting creature why. The counts some of them take are not read.
    bool canThrowThing(Creature* creature, Thing* thing, const Position& from, const Position& to, uint8_t count);
    bool canPlaceOnTile(Creature* creature, Thing* thing, Tile* fromTile, Tile* toTile, uint8_t count);
    bool canMoveCreature(Creature* creature, Creature* moved, Tile* fromTile, Tile* toTile);
    bool canMoveIntoContainer(Player* player, const Position& from, Container* fromContainer, Item* item,
                              const Position& to, Container* toContainer, Item* toItem, uint8_t count);
    bool canMoveSlotToContainer(Player* player, Item* item, uint8_t fromSlot, Container* toContainer, Item* toItem,
                                uint8_t count);
    bool canPickUpToSlot(Player* player, const Position& from, Item* item, uint8_t toSlot, uint8_t count);
    bool canMoveSlotToSlot(Player* player, uint8_t fromSlot, Item* item, uint8_t toSlot, Item* toItem, uint8_t count);
    bool canMoveContainerToSlot(Player* player, Container* fromContainer, Item* item, uint8_t toSlot, Item* toItem,
                                uint8_t count);
    bool canWearInSlot(Player* player, Item* item, uint8_t toSlot, uint8_t count);

    // NPCs (GameNpcs.cpp). The placement list <dataDir>world/npc.xml, at start-up before clients
    // connect: each NPC is made from its file and placed where the list says. False when the file
    // is missing, malformed or not rooted in "npclist", or at the first NPC that cannot be
    // placed ("Could not place <name>!"); the NPCs placed before it stay. An NPC whose file or
    // script did not load is not placed, with a line saying so.
    bool loadNpcList(const std::string& dataDir);

    // Sets or, with 0, clears a player's attack target under the rules of the world type,
    // arenas, privileges and players without vocation; the attack ticks follow it.
    void playerSetAttackedCreature(Player* player, uint32_t creatureId);

    // Combat (GameCombat.cpp). One melee, distance or wand blow of the attacker on the target:
    // the fight lock of both, the blow when the target is in reach, what every spectator sees.
    void creatureMakeDamage(Creature* attacker, Creature* target, int32_t fightType);
    // Whether an attack from the attacker's tile on the position is allowed; a refused player
    // is told why and loses its target. Inside the caller's lock.
    bool checkAttackZones(Creature* attacker, const Position& targetPos);
    // Damage above 0 (taken from the mana first while a mana shield is up) or healing (0 or
    // below); writes what health and mana lost. Inside the caller's lock.
    void applyDamage(Creature* creature, int32_t damage, int32_t& healthPart, int32_t& manaPart,
                     std::vector<Creature*>* arenaLosers);
    // A player below "accessprotect" in a fight: no logout for "pzlocked" ms, the icons sent;
    // one that attacked a player may not enter a protection zone until that time runs out.
    void lockInFight(Player* player, bool attackedPlayer);
    // The skulls and kill record after a hit between players of a PvP world.
    void onPvP(Creature* attacker, Creature* target, bool killed);
    // A weapon's timed condition on the target, owned by the attacker, replacing its kind.
    void applyWeaponCondition(Creature* target, Creature* attacker, uint8_t textColor, uint8_t damageEffect,
                              uint8_t hitEffect, uint32_t attackType, bool offensive, int32_t maxDamage,
                              int32_t minDamage, int32_t intervalMs, int32_t firings);

    // Special weapons (GameWeapons.cpp), inside the caller's lock. A wand or rod the attacker
    // holds shoots its magic at the target, within its range and for its mana, which is paid
    // only for a shot that flew; a burst arrow explodes on the target's square and the eight
    // around it, within a distance weapon's reach.
    void useWand(Creature* attacker, Creature* target, uint16_t itemId);
    void burstArrow(Player* player, const Position& targetPos);

    // Magic (GameMagic.cpp). One magic effect from the caster (null: a field, an ownerless
    // condition, a monster's area) at the position: true when it was cast. The effect is borrowed.
    bool creatureMakeMagic(Creature* caster, const Position& targetPos, const MagicEffectClass& effect);
    bool creatureCastSpell(Creature* caster, const Position& targetPos, const MagicEffectClass& effect);
    // Only on the caster's floor and along a clear line of throw ("You need to be on the same
    // floor.", "You cannot throw there.").
    bool creatureThrowRune(Creature* caster, const Position& targetPos, const MagicEffectClass& effect);
    // The zone, exhaustion and mana rules of a cast; takes the mana when it may go ahead. Inside
    // the caller's lock.
    bool checkCasterResources(Creature* caster, const Position& targetPos, const MagicEffectClass& effect);
    // A plain magic effect of the given values, the damage as both its least and most (twice it
    // when the monster's id names a player), cast without caster at the monster's position: how
    // a summon whose master has gone meets its end. Inside the caller's lock.
    void monsterAreaMagic(Creature* monster, uint8_t textColor, uint8_t damageEffect, uint8_t hitEffect,
                          uint32_t attackType, bool offensive, int32_t damage);
    // A four-way walking path for an NPC; inside the caller's lock.
    PositionList findWalkPath(Creature* walker, const Position& from, const Position& to, bool creaturesBlock);

    // Fields (GameFields.cpp). A copy of the field on the tile, or the field lying there takes
    // its stages; the spectators are told. Inside the caller's lock.
    void leaveField(Tile& tile, const Position& pos, const MagicEffectItem& field);
    // A creature that stepped onto a tile with a field suffers it. Inside the caller's lock.
    void creatureEnterField(Creature* creature, const Tile& tile);

    // Parties (GameParty.cpp). The requests of a player in the world, inside the caller's holding
    // of the game lock; one that names no other online player, or that the rules refuse, changes
    // nothing and says nothing unless its text is quoted. Only a player in no party or a leader
    // invites, and only a player in no party is invited ("<name> is already in a party.").
    void playerInviteToParty(Player* player, uint32_t invitedId);
    // Only a player the inviter invited joins, into a party that still stands, from no party or
    // from one of its own without members.
    void playerJoinParty(Player* player, uint32_t inviterId);
    // Only an invitation the player gave is revoked; an inviter left with no member and no
    // invitation is in no party any more.
    void playerRevokePartyInvitation(Player* player, uint32_t invitedId);
    // Only the leader passes the leadership, and only to another member.
    void playerPassPartyLeadership(Player* player, uint32_t newLeaderId);
    // Takes the player out of its party; the party ends with its leader or when two are left.
    // A player leaving the world counts as a member until it is out.
    void LeaveParty(Player* player);
    void disbandParty(uint32_t partyId);
    // A player leaving the world leaves its party, and every invitation to or from it goes.
    void playerLeavesParties(Player* player);

    // What the spectators see change on a creature: its outfit (players first, then the others,
    // every floor that sees it), a player's skull (every floor) and a player's own light (its floor).
    void creatureChangeOutfit(Creature* creature);
    void Skull(Player* player);
    void creatureChangeLight(Creature* creature, uint8_t level, uint8_t color);

    // Speech (GameSpeech.cpp). Each listener is told through Creature::onCreatureSay, the
    // players of a crowd before its other creatures. Say: the speaker's floor, 9 squares east and
    // west, 7 north and south; a player's text may be a talk command or a floor-change word.
    void creatureSay(Creature* speaker, uint8_t speechClass, const std::string& text);
    // The same crowd; only those next to the speaker hear the words, the others "pspsps".
    void creatureWhisper(Creature* speaker, const std::string& text);
    // Upper-cases the text in place and reaches 18 squares east and west, 14 north and south, over
    // the floors that see the speaker's; an exhausted player below "accessprotect" is refused.
    void creatureYell(Creature* speaker, std::string& text);
    // A player's message to the online player of that name, wherever it is.
    void creatureSpeakTo(Creature* speaker, uint8_t speechClass, const std::string& receiver, const std::string& text);
    // The members of the channel the player names hear it.
    void creatureTalkToChannel(Player* speaker, uint8_t speechClass, const std::string& text, uint16_t channelId);
    // The players of the yell's crowd hear a monster's words.
    void creatureMonsterYell(Creature* monster, const std::string& text);
    // Every online player, from a speaker of at least "accesstalk".
    void creatureBroadcastMessage(Creature* speaker, const std::string& text);
    // Offers spoken words to the instant spells; true when one was cast. None exists yet.
    bool creatureSaySpell(Creature* creature, const std::string& text);
    // The talk-command table's dispatch, which answers true when the text ran a command; a player
    // text that starts with a command prefix is handed to it. Until it is installed, no text is a
    // command. Set at start-up before clients connect.
    using TalkCommandRunner = std::function<bool(Creature* speaker, const std::string& text)>;
    void setTalkCommands(TalkCommandRunner runner) { talkCommands = std::move(runner); }

    // Using items (GameUse.cpp). Each takes the game lock and does nothing for a player out of
    // the world; positions address places as the things' three places do. Uses that are not
    // rune casts go to the item actions; without them nothing can be used. The actions are set
    // at start-up before clients connect and are not owned.
    void setActions(Actions* registry) { actions = registry; }
    Actions* getActions() const { return actions; }
    bool playerUseItem(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId, uint8_t windowIndex);
    bool playerUseItemEx(Player* player, const Position& fromPos, uint8_t fromStackPos, const Position& toPos,
                         uint8_t toStackPos, uint16_t itemId);
    // Aimed at a creature of the client's battle list, which is never a player.
    bool playerUseBattleWindow(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId,
                               uint32_t creatureId);
    // Turns an item next to the player into the one its type rotates to; the item id is not read.
    void playerRotateItem(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId);

    // Trade (GameTrade.cpp): two players offer one item each (a container with all it holds) and
    // exchange them once both accepted; the requests take the game lock. An exchange is whole or
    // nothing. Closing ends the player's trade and its partner's, each told "Trade cancelled.".
    void playerRequestTrade(Player* player, const Position& pos, uint8_t stackPos, uint16_t itemId,
                            uint32_t partnerId);
    void playerAcceptTrade(Player* player);
    // Describes the player's own offer or, with the flag, the partner's: index 0 the item, 1 on
    // the things inside it, each container's items before those of the containers it holds.
    void playerLookInTrade(Player* player, bool partnersOffer, uint8_t index);
    void playerCloseTrade(Player* player);
    // Closes the trade whose offered item is this item, holds it or, with the flag, lies in it;
    // inside the caller's lock.
    void cancelTradeOfItem(Item* item, bool alsoInside);

    const std::string& getSpawnFile() const;
    void getMapDimensions(int32_t& width, int32_t& height) const;

    void addCommandPrefix(const std::string& prefix);
    void clearCommandPrefixes();
    // In the order they were added; caller holds the game lock.
    const std::vector<std::string>& getCommandPrefixes() const { return commandPrefixes; }

    Lock gameLock;  // the world lock; taken before the event lock, never after it
    LoginQueue loginQueue;  // accounts waiting for a free place; used under the game lock
    Houses houses;          // filled once at start-up, then used under the game lock
    Guilds guilds;          // loaded at start-up, then used under the game lock
    Parties parties;        // the party side of the players in the world; under the game lock
    CreatureRegistry<Creature> creatures;  // every creature in the world

private:
    friend class GameTestAccess;

    void eventLoop();
    void runTask(SchedulerTask& task);
    // Queues the task, under the running task's id when it continues that task's chain.
    uint32_t queueTask(std::unique_ptr<SchedulerTask> task, bool continuesRunningTask);
    uint32_t nextFreeEventId();
    static std::unique_ptr<SchedulerTask> makeLightTask();
    // Takes the files of a server save; `then` runs on the writer's thread once they are written.
    void beginServerSave(std::function<void()> then);
    static std::unique_ptr<SchedulerTask> makeDecayTask();
    // Every spectator of the position over the floors that see it, players first.
    void notifySpectators(const Position& pos, const std::function<void(Creature*)>& notify);
    // Every creature in the range, players first.
    void notifySpectators(const SpectatorRange& range, const std::function<void(Creature*)>& notify);
    // The parts of speech: a player's talk command, and its floor-change words with their outcome.
    bool runsTalkCommand(Player* player, const std::string& text);
    enum class FloorChange { NONE, DONE, FAILED, REFUSED };
    FloorChange floorChangeUp(Player* player, uint8_t speechClass, const std::string& text);
    FloorChange floorChangeDown(Player* player, uint8_t speechClass, const std::string& text);
    void changeFloor(Player* player, uint8_t speechClass, const std::string& text, const Position& dest, bool pays);
    // The players within 2 squares of an open container's place, on its floor; the given player
    // when there is none. A carried container stands where its holder stands.
    std::vector<Player*> containerViewers(Player* player, const Container* container) const;
    // Parts of the move rules (GameMoves.cpp): how far a thing may be moved from where, the
    // depot limit, a player's entry into a house tile and into the tile a floor change leads to,
    // and where the stairs, ladder or hole of a tile lead a player standing on it.
    bool checkThrowReach(Creature* creature, Thing* thing, const Position& from, const Position& to);
    bool checkDepotLimit(Player* player, const Item* item, Container* toContainer);
    bool mayEnterHouseTile(Player* player, const Tile* fromTile, const Tile* toTile);
    bool mayChangeFloorTo(Player* player, const Tile* fromTile, const Position& dest);
    std::optional<Position> stairsDestination(const Tile& tile, const Position& pos) const;
    // The container moves' own parts: the guards that end a request silently, taking an item out
    // of a place and putting it into one (an item worn in a slot goes to swapTo, when given),
    // moving a stack whole, split or merged (false when nothing moved; told is the count the
    // spectators learn), and the telling of those who see a container.
    bool passesMoveGuards(const Item* item, const Item* toItem, uint16_t itemId, uint8_t count) const;
    bool takeOutOfPlace(Player* player, const MovePlace& place, Item* item);
    bool putIntoPlace(Player* player, const MovePlace& place, Item* item, const Position* swapTo);
    bool transferStack(Player* player, const MovePlace& from, Item* item, const MovePlace& to, Item* toItem,
                       uint8_t count, const Position* swapTo, uint8_t& told);
    void tellNearContainer(Player* player, Container* container, const std::function<void(Creature*)>& tell);
    // The parts of a teleport: a creature moved between tiles with both crowds told.
    void teleportCreature(Creature* creature, Tile& toTile, const Position& dest);
    // A trade's parts (GameTrade.cpp): one player's side ended with the offered item's entry let
    // go, and the entry of an offered item dropped.
    void endTrade(Player* player);
    void forgetTradeItem(Item* item);
    // One item of a block that ran out: decays it in place, replaces it or takes it away; false
    // for one that lies where it cannot decay and is to be filed again.
    bool decayItem(Item* item);
    // The same for an item in the container that holds it, its viewers told.
    void decayInContainer(Item* item, Container* holder);
    // The player's part of the think tick; false when it stopped the tick for want of a tile.
    bool thinkPlayer(Player* player, int32_t interval);
    // Every player in range on the position's floor.
    void forPlayersOnFloor(const Position& pos, const std::function<void(Player*)>& visit);
    int32_t attackInterval(const Creature* creature) const;

    Lock eventLock;      // guards everything from here to the event thread's state
    Signal eventSignal;  // wakes the event thread

    uint8_t lightLevel = LIGHT_LEVEL_NIGHT;
    int32_t lightState = LIGHT_STATE_NIGHT;
    int32_t lightHour = 0;  // minute of the game day, 0 to 1440
    int32_t lightHourStep = LIGHT_HOUR_STEP;

    // Every queued task, cancelled or not; the live map says which may still run.
    std::priority_queue<SchedulerTask*, std::vector<SchedulerTask*>, TaskDueOrder> taskHeap;
    std::map<uint32_t, SchedulerTask*> liveTasks;  // owns nothing
    uint32_t lastEventId = FIRST_EVENT_ID - 1;
    uint32_t runningEventId = 0;    // the task the event thread is running, 0 between tasks
    bool runningCancelled = false;  // that task's id was cancelled while it ran
    bool stopping = false;

    std::vector<ThingRef<Player>> bufferedPlayers;  // registered for the next flush
    std::vector<ThingRef<Thing>> thingsToRelease;   // dropped at the next flush
    std::list<std::unique_ptr<DecayBlock>> decayList;  // in the order the blocks were made

    int32_t playerLimit = 0;  // set when the map is loaded; NO_PLAYER_LIMIT for none
    PlayerStorage* playerStore = nullptr;  // not owned
    int32_t worldType = WORLD_TYPE_PVP;
    std::unique_ptr<Map> map;
    std::vector<std::string> commandPrefixes;
    TalkCommandRunner talkCommands;  // empty until the talk-command table is installed
    Actions* actions = nullptr;      // the item actions; not owned
    // Every item offered in a trade, with one reference to it and the offering player's id.
    struct OfferedItem {
        ThingRef<Item> item;
        uint32_t owner = 0;
    };
    std::map<Item*, OfferedItem> tradingItems;
    int32_t gameState = GAME_STATE_OPEN;

    std::function<void()> processEnd;
    std::function<void(int32_t)> playerLimitListener;
    bool shutDown = false;
    int64_t minuteMs = 60000;
    SaveWriter saveWriter;  // stopped with the event thread

    std::mutex stopMutex;  // one joiner at a time
    std::thread eventThread;

public:
    // Last, so that its monsters are let go while the scheduler they cancel their ticks on stands.
    SpawnManager spawns{*this};
};

// The game of the process, null until createGameWorld.
extern Game* gameWorld;
// Makes gameWorld once and has its event thread stopped at process exit, before the objects
// constructed before the call are destroyed; call it early in main.
Game& createGameWorld();
// Stops and deletes gameWorld, for tests and a main that ends with no other thread running.
void destroyGameWorld();
