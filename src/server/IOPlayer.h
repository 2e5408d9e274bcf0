// The player store: a character's saved state from one login to the next, with the VIP list of
// its account. One instance for the process, made on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/PlayerStorage.h"

class Player;

class IOPlayer : public PlayerStorage {
public:
    virtual ~IOPlayer() = default;

    // The process's store (an XML store); every caller holds the game lock.
    static IOPlayer* instance();

    virtual std::string getSourceName() const { return "Player source: NULL"; }
    // Fills the freshly made player from its file and the account's VIP file; false when a file
    // is missing or unreadable, the account does not match or a value is missing or unusable.
    // The player keeps what could be read: a character without a file starts with the defaults.
    virtual bool loadPlayer(Player* /*player*/, const std::string& /*name*/) { return false; }
    // Brings a dead player back, then writes its file and the VIP file; true only when both were
    // written. A failed write leaves the previous file as it was.
    bool savePlayer(Player* /*player*/) override { return false; }
    bool takePlayerFiles(Player* /*player*/, std::vector<FileImage>& /*files*/) override { return false; }
    bool playerExists(const std::string& /*name*/) override { return false; }
    // No store answers this: the outputs are left alone.
    virtual bool findPlayerByName(uint32_t& /*playerId*/, int32_t& /*access*/, const std::string& /*name*/)
    {
        return false;
    }
    virtual bool spareQuery() { return false; }
};
