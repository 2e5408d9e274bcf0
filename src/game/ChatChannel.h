// One chat channel: a public one (ids 4 to 9) or the channel of one guild (id 0), by its id and
// the name the client shows, with the players that have it open.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class Player;

class ChatChannel {
public:
    ChatChannel(uint16_t channelId, const std::string& channelName) : name(channelName), id(channelId) {}

    // False when the player is a member already.
    bool addUser(Player* player);
    // False when the player is no member.
    bool removeUser(const Player* player);
    // Every member hears the words under the channel id, in creature id order, the speaker too
    // when it is one; false for a channel nobody has open.
    bool talk(const Player* speaker, uint8_t speechClass, const std::string& text, uint16_t channelId) const;

    uint16_t getId() const { return id; }
    const std::string& getName() const { return name; }

private:
    std::map<uint32_t, Player*> members;  // by creature id; not owned
    std::string name;
    uint16_t id;
};
