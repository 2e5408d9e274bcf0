// What the game needs of the player store: writing a player that leaves the world, and whether a
// character of a name exists. The store itself lives with the server's files (IOPlayer), which
// hands it to the game at start-up, so the game never looks up at the server.
#pragma once

#include <string>
#include <vector>

#include "foundation/FileImage.h"

class Player;

class PlayerStorage {
public:
    virtual ~PlayerStorage() = default;

    // Brings a dead player back, then writes its file and its account's VIP file; true only when
    // both were written.
    virtual bool savePlayer(Player* player) = 0;
    // The same two files as they stand, appended for a write later: the caller takes them under
    // the game lock and writes them (writeFileImage) outside it. False, with the failure printed
    // and nothing appended, when they cannot be made (a name that may not become a path). A server
    // save calls it for several players at once on threads of its own while it holds the game
    // lock: it touches nothing but the player and what the player holds.
    virtual bool takePlayerFiles(Player* player, std::vector<FileImage>& files) = 0;
    // True when the character's file exists and is well-formed; a name that may not become a
    // path is no character.
    virtual bool playerExists(const std::string& name) = 0;
};
