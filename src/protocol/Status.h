// The status record (players online, limit, peak, waiting logins, start time) and the two status
// replies built from it and from config.lua: the XML document for server lists and the compact
// binary reply whose sections the asker selects.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class NetworkMessage;

class Status {
public:
    static constexpr const char* SERVER_NAME = "Brelmora";
    static constexpr const char* SERVER_VERSION = "1.0";

    // Binary reply sections, in the order they are written.
    static constexpr uint8_t SECTION_SERVER = 0x10;
    static constexpr uint8_t SECTION_OWNER = 0x11;
    static constexpr uint8_t SECTION_MISC = 0x12;
    static constexpr uint8_t SECTION_PLAYERS = 0x20;
    static constexpr uint8_t SECTION_MAP = 0x30;

    // Made on first use (at start-up, before any connection) and kept for the process's life.
    static Status& instance();

    // Counts uptime from the start time (wall-clock ms); now by default.
    Status();
    explicit Status(uint64_t startTimeMs) : startTime(startTimeMs) {}

    void addPlayer();
    void removePlayer();
    bool isBelowMaxPlayers() const;
    void setMaxPlayers(int32_t limit);
    void setPlayersWaiting(int32_t count);

    int32_t getPlayersOnline() const;
    int32_t getMaxPlayers() const;
    int32_t getPlayerPeak() const;
    int32_t getPlayersWaiting() const;
    // Whole seconds since the record was made.
    int64_t getUptime() const;

    // The world's own figures come from the caller, which asks the game for them.
    std::string buildXmlStatus(int32_t monsterTotal) const;
    // Reads the five request bytes from the received message, then writes the requested sections
    // into it. False, leaving an empty message, when the request was cut short.
    bool writeBinaryStatus(NetworkMessage& msg, uint16_t mapWidth, uint16_t mapHeight) const;

private:
    mutable std::mutex mutex;
    int32_t playersOnline = 0;
    int32_t maxPlayers = 0;
    int32_t playerPeak = 0;
    int32_t playersWaiting = 0;
    std::string mapName;    // no part of the server names the map here
    std::string mapAuthor;
    uint64_t startTime;     // wall-clock ms
};
