// One chat channel: a public one (ids 4 to 9) or the channel of one guild (id 0), by its id and
// the name the client shows.
#pragma once

#include <cstdint>
#include <string>

class ChatChannel {
public:
    ChatChannel(uint16_t channelId, const std::string& channelName) : name(channelName), id(channelId) {}

    uint16_t getId() const { return id; }
    const std::string& getName() const { return name; }

private:
    std::string name;
    uint16_t id;
};
