// Creatures speaking: say, whisper, yell, private messages, channel speech, a monster's yell and
// broadcasts, each reaching its own crowd. A player's say may be a talk command (never an NPC's:
// commands act with the speaker's access) or one of the two floor-change words, which move the
// player up or down a floor in front of it before the words are said where it arrives. A
// speaker out of the world says nothing.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "foundation/Tools.h"
#include "game/ChannelManager.h"
#include "game/Game.h"
#include "game/MagicEffect.h"
#include "world/Item.h"
#include "world/SpectatorRange.h"
#include "world/Tile.h"

namespace {

constexpr int32_t YELL_RANGE_X = 18;  // squares east and west
constexpr int32_t YELL_RANGE_Y = 14;  // squares north and south
constexpr int32_t WHISPER_REACH = 1;  // squares in x and y within which a whisper is understood
const std::string WHISPER_OVERHEARD = "pspsps";

const std::string WORD_UP = "exani hur up";
const std::string WORD_DOWN = "exani hur down";
constexpr int32_t FLOOR_CHANGE_MANA = 50;
constexpr int32_t FLOOR_DOWN_MAGIC_LEVEL = 3;
constexpr int32_t FLOOR_UP_FREE_ACCESS_NORTH = 1;  // above it, facing north costs nothing
constexpr int32_t FLOOR_CHANGE_FREE_ACCESS = 3;     // above it, the words cost nothing
constexpr uint8_t SPECIAL_ITEMS_TO_CLIMB = 2;       // more of them on a tile lift a word two floors
constexpr uint16_t UNCLIMBABLE_GROUND_A = 459;      // grounds a two-floor climb never lands on
constexpr uint16_t UNCLIMBABLE_GROUND_B = 460;

// The text starts with the word, each letter in either case and each blank a single space.
bool startsWithWord(const std::string& text, const std::string& word)
{
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (word[i] == ' ' ? c != ' ' : std::tolower(c) != word[i]) return false;
    }
    return true;
}

// The square in front of the facing; false for a facing the words do not act on.
bool frontOffset(Direction facing, int32_t& dx, int32_t& dy)
{
    dx = 0;
    dy = 0;
    switch (facing) {
    case NORTH: dy = -1; return true;
    case EAST: dx = 1; return true;
    case SOUTH: dy = 1; return true;
    case WEST: dx = -1; return true;
    default: return false;
    }
}

bool isFreeToStand(const Tile* tile)
{
    return tile && tile->checkBlocking(BLOCK_SOLID, true, false) == BLOCK_FREE;
}

// Exhaustion grows by the milliseconds given, never past what its field holds.
void addExhaustion(Creature& creature, int32_t ms)
{
    const int64_t sum = int64_t(creature.exhaustedTicks) + ms;
    creature.exhaustedTicks = int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

void refuse(Player* player, const std::string& text)
{
    player->sendMagicEffect(player->pos, MAGIC_EFFECT_PUFF);
    player->sendTextMessage(TEXTMSG_STATUS, text);
}

}  // namespace

void Game::creatureSay(Creature* speaker, uint8_t speechClass, const std::string& text)
{
    ScopedLock lock(gameLock, "Game::creatureSay()");
    if (speaker->removed) return;
    Player* player = dynamic_cast<Player*>(speaker);
    if (!player) {
        notifySpectators(SpectatorRange(speaker->pos, false),
                         [&](Creature* listener) { listener->onCreatureSay(speaker, speechClass, text); });
        return;
    }

    // 1. A talk command that ran is all that happens.
    if (runsTalkCommand(player, text)) return;
    player->resetIdleTime();

    // 2. The floor-change words; a refusal ends the speech, a failed change keeps it unsaid.
    FloorChange change = FloorChange::NONE;
    if (startsWithWord(text, WORD_UP)) change = floorChangeUp(player, speechClass, text);
    else if (startsWithWord(text, WORD_DOWN)) change = floorChangeDown(player, speechClass, text);
    if (change == FloorChange::REFUSED) return;

    // 3. The special words come in here, after a floor change whether it failed or not.

    // 4. Said around where the player stands now.
    if (change == FloorChange::FAILED) return;
    notifySpectators(SpectatorRange(player->pos, false),
                     [&](Creature* listener) { listener->onCreatureSay(player, speechClass, text); });
}

bool Game::runsTalkCommand(Player* player, const std::string& text)
{
    const std::string start = text.substr(0, 1);
    for (const std::string& prefix : commandPrefixes)
        if (prefix == start) return talkCommands && talkCommands(player, text);
    return false;
}

Game::FloorChange Game::floorChangeUp(Player* player, uint8_t speechClass, const std::string& text)
{
    int32_t dx, dy;
    if (!frontOffset(player->getDirection(), dx, dy) || player->getVocation() == 0) return FloorChange::NONE;
    if (player->mana < FLOOR_CHANGE_MANA) {
        refuse(player, "Sorry, you do not have enought mana.");
        return FloorChange::REFUSED;
    }
    if (player->exhaustedTicks >= TIMER_IN_FORCE_MS) {
        refuse(player, "You are exhausted!");
        return FloorChange::REFUSED;
    }

    const int32_t x = player->pos.x, y = player->pos.y, z = player->pos.z;
    const bool noRoof = !tileAt(Position(x, y, z - 1));
    int32_t targetZ = z - 1;
    const Tile* own = tileAt(player->pos);
    const Tile* twoUp = tileAt(Position(x + dx, y + dy, z - 2));
    if (own && own->getSpecialItemCount() > SPECIAL_ITEMS_TO_CLIMB && noRoof && !tileAt(Position(x, y, z - 2)) &&
        twoUp && twoUp->getGround() && player->canMoveTo(twoUp) &&
        twoUp->getGround()->getId() != UNCLIMBABLE_GROUND_A && twoUp->getGround()->getId() != UNCLIMBABLE_GROUND_B)
        targetZ = z - 2;

    const Position dest(x + dx, y + dy, targetZ);
    if (!noRoof || !isFreeToStand(tileAt(dest))) {
        player->sendMagicEffect(player->pos, MAGIC_EFFECT_PUFF);
        player->sendCancel("Sorry, not possible.");
        return FloorChange::FAILED;
    }
    const int32_t freeAccess = player->getDirection() == NORTH ? FLOOR_UP_FREE_ACCESS_NORTH : FLOOR_CHANGE_FREE_ACCESS;
    changeFloor(player, speechClass, text, dest, player->access <= freeAccess);
    return FloorChange::DONE;
}

Game::FloorChange Game::floorChangeDown(Player* player, uint8_t speechClass, const std::string& text)
{
    int32_t dx, dy;
    if (!frontOffset(player->getDirection(), dx, dy) || player->getVocation() == 0) return FloorChange::NONE;
    if (player->getMagicLevel() < FLOOR_DOWN_MAGIC_LEVEL) {
        refuse(player, "Your magic level is too low!");
        return FloorChange::REFUSED;
    }
    if (player->mana < FLOOR_CHANGE_MANA) {
        refuse(player, "Sorry, you do not have enought mana.");
        return FloorChange::REFUSED;
    }
    if (player->exhaustedTicks >= TIMER_IN_FORCE_MS && player->access <= FLOOR_CHANGE_FREE_ACCESS) {
        refuse(player, "You are exhausted!");
        return FloorChange::REFUSED;
    }

    const int32_t x = player->pos.x, y = player->pos.y, z = player->pos.z;
    const bool frontFree = !tileAt(Position(x + dx, y + dy, z));
    int32_t targetZ = z + 1;
    const Tile* twoDown = tileAt(Position(x + dx, y + dy, z + 2));
    if (twoDown && frontFree && twoDown->getSpecialItemCount() > SPECIAL_ITEMS_TO_CLIMB && player->canMoveTo(twoDown))
        targetZ = z + 2;

    const Position dest(x + dx, y + dy, targetZ);
    if (!frontFree || !isFreeToStand(tileAt(dest))) return FloorChange::FAILED;
    changeFloor(player, speechClass, text, dest, player->access <= FLOOR_CHANGE_FREE_ACCESS);
    return FloorChange::DONE;
}

void Game::changeFloor(Player* player, uint8_t speechClass, const std::string& text, const Position& dest, bool pays)
{
    if (pays) {
        player->mana -= FLOOR_CHANGE_MANA;
        player->manaSpent += FLOOR_CHANGE_MANA;
        player->sendStats();
        addExhaustion(*player, serverConfig.read(configkey::floorChangeExhausted));
    }
    // The player's own client shows the words where it stood, and again where it arrives.
    player->onCreatureSay(player, speechClass, text);
    player->sendMagicEffect(player->pos, MAGIC_EFFECT_TELEPORT);
    teleport(player, dest);
    player->sendMagicEffect(player->pos, MAGIC_EFFECT_TELEPORT);
}

void Game::creatureWhisper(Creature* speaker, const std::string& text)
{
    ScopedLock lock(gameLock, "Game::creatureWhisper()");
    if (speaker->removed) return;
    const Position& from = speaker->pos;
    notifySpectators(SpectatorRange(from, false), [&](Creature* listener) {
        const bool near = std::abs(listener->pos.x - from.x) <= WHISPER_REACH &&
                          std::abs(listener->pos.y - from.y) <= WHISPER_REACH;
        listener->onCreatureSay(speaker, SPEAK_WHISPER, near ? text : WHISPER_OVERHEARD);
    });
}

void Game::creatureYell(Creature* speaker, std::string& text)
{
    ScopedLock lock(gameLock, "Game::creatureYell()");
    if (speaker->removed) return;
    const Settings& settings = serverConfig.settings;
    Player* player = dynamic_cast<Player*>(speaker);
    if (player && player->access < settings.accessprotect && player->exhaustedTicks >= TIMER_IN_FORCE_MS) {
        addExhaustion(*player, settings.exhaustedadd);
        player->sendTextMessage(TEXTMSG_STATUS, "You are exhausted.");
        return;
    }
    speaker->exhaustedTicks = settings.exhausted;
    upperCaseInPlace(text);
    notifySpectators(SpectatorRange(speaker->pos, YELL_RANGE_X, YELL_RANGE_X, YELL_RANGE_Y, YELL_RANGE_Y, true),
                     [&](Creature* listener) { listener->onCreatureSay(speaker, SPEAK_YELL, text); });
}

void Game::creatureSpeakTo(Creature* speaker, uint8_t speechClass, const std::string& receiver,
                           const std::string& text)
{
    ScopedLock lock(gameLock, "Game::creatureSpeakTo");
    Player* player = dynamic_cast<Player*>(speaker);
    if (!player || player->removed) return;
    Player* to = getPlayerByName(receiver);
    if (!to) {
        player->sendTextMessage(TEXTMSG_STATUS, "A player with this name is not online.");
        return;
    }
    if (player->access < serverConfig.settings.accesstalk) speechClass = SPEAK_PRIVATE;
    to->onCreatureSay(player, speechClass, text);
    player->sendTextMessage(TEXTMSG_STATUS, "Message sent to " + to->getName() + ".");
}

void Game::creatureTalkToChannel(Player* speaker, uint8_t speechClass, const std::string& text, uint16_t channelId)
{
    ScopedLock lock(gameLock, "Game::creatureTalkToChannel");
    if (speaker->removed) return;
    // The coloured channel speech of the privileged, as with private messages.
    if (speaker->access < serverConfig.settings.accesstalk) speechClass = SPEAK_CHANNEL_YELLOW;
    chatChannels.talkToChannel(speaker, speechClass, text, channelId);
}

void Game::creatureMonsterYell(Creature* monster, const std::string& text)
{
    ScopedLock lock(gameLock, "Game::creatureMonsterYell()");
    if (monster->removed) return;
    SpectatorList spectators;
    collectSpectators(SpectatorRange(monster->pos, YELL_RANGE_X, YELL_RANGE_X, YELL_RANGE_Y, YELL_RANGE_Y, true),
                      spectators);
    for (Creature* listener : spectators)
        if (dynamic_cast<Player*>(listener)) listener->onCreatureSay(monster, SPEAK_MONSTER_SAY, text);
}

void Game::creatureBroadcastMessage(Creature* speaker, const std::string& text)
{
    ScopedLock lock(gameLock, "Game::creatureBroadcastMessage()");
    if (speaker->removed || speaker->access < serverConfig.settings.accesstalk) return;
    for (const auto& entry : playerRegistry) entry.second->onCreatureSay(speaker, SPEAK_BROADCAST, text);
}

bool Game::creatureSaySpell(Creature* /*creature*/, const std::string& /*text*/)
{
    ScopedLock lock(gameLock, "Game::creatureSaySpell()");
    return false;  // the spell registry holds no instant spells yet
}
