// Readables: the start-up loader of readables.xml, which gives fixed texts to the items lying at
// given map positions (a sign, a plaque); the item shows its text when looked at. The file is only
// read.
#pragma once

#include <string>

class Game;

// Every "readable" of the file in document order, under the XML file lock. False when the file
// is missing, malformed or not rooted in "readables", when a readable lacks an attribute, where
// the map has no tile, and where the tile's top visible thing is not an item (a creature stands
// there); the texts given before stay.
bool loadReadables(Game& game, const std::string& dataDir);
