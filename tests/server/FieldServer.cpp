// A server for the process tests of fields: the server itself, with one talk command of the
// tests' own, "/field x y z", with which the speaker throws a fire field at the square as a rune
// would. The field burns down from 1492 (10 s) over 1493 (20 s) to 1494 (20 s); stepping in hits
// for 20 and leaves a burning of three 10s, one every 2 s. Everything else is the plain server.
#include <sstream>
#include <string>

#include "creatures/Creature.h"
#include "game/FieldItem.h"
#include "game/Game.h"
#include "server/Startup.h"

namespace {

// One condition of the field, cast in the layer's name.
TimedCondition burning(uint32_t owner, int32_t damage, int32_t firings)
{
    MagicEffectTargetCreatureCondition effect(owner);
    effect.offensive = true;
    effect.attackType = DAMAGE_FIRE;
    effect.minDamage = effect.maxDamage = damage;
    effect.textColor = 199;
    effect.damageEffect = 15;
    return TimedCondition(2000, firings, effect);
}

bool layField(Creature* speaker, const std::string& text)
{
    std::istringstream words(text);
    std::string command;
    Position at;
    if (!(words >> command >> at.x >> at.y >> at.z) || command != "/field") return false;
    FieldDecayTable stages;
    stages[1492] = FieldItemState{10000, {burning(speaker->getID(), 20, 1), burning(speaker->getID(), 10, 3)}};
    stages[1493] = FieldItemState{20000, {}};
    stages[1494] = FieldItemState{20000, {}};
    MagicEffectTargetGroundClass rune(new MagicEffectItem(stages));
    rune.projectile = 4;
    gameWorld->creatureThrowRune(speaker, at, rune);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Game& game = createGameWorld();
    game.addCommandPrefix("/");
    game.setTalkCommands(layField);
    return runServer(argc, argv);
}
