// PvP arenas: the start-up loader of pvparenas.xml, which marks every arena tile and gives it the
// position of the arena's exit. Combat, the attack request and the summoning words read the mark.
// The file is only read.
#pragma once

#include <string>

#include "foundation/Position.h"

class Game;

// Every "pvparena" of the file in document order, with its "tile" and "tiles" lists. False when
// the file is missing, malformed or not rooted in "pvparenas", when an arena lacks its exit or a
// tile a coordinate, and at the first tile that cannot be marked; the marks made stay.
bool loadPvpArenas(Game& game, const std::string& dataDir);
// Marks one tile; false, with a message, where the map has none or it is an arena tile already.
bool assignArenaTile(Game& game, const Position& pos, const Position& exit);
