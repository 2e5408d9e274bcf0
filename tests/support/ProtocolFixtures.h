// Client connections for tests: one that does nothing, for tests that override only the calls
// they watch, and one that writes every call the player makes into a list of lines.
#pragma once

#include <string>
#include <vector>

#include "creatures/Protocol.h"
#include "world/Container.h"
#include "world/Item.h"

class SilentProtocol : public Protocol {
public:
    void setPlayer(Player*) override {}
    void flushOutputBuffer() override {}
    void onThingRemove(Item*) override {}
    void sendAddContainerItem(const Container*, const Item*) override {}
    void sendRemoveContainerItem(const Container*, uint8_t) override {}
    void sendUpdateContainerItem(const Container*, const Item*, uint8_t) override {}
    void sendSkills() override {}
    void sendStats() override {}
    void sendInventory(uint8_t) override {}
    void sendTextMessage(uint8_t, const std::string&) override {}
};

// The calls as lines such as "inventory 5", "text 19 You advanced ...", "remove 1988 at 0".
class RecordingProtocol : public SilentProtocol {
public:
    explicit RecordingProtocol(std::vector<std::string>& sharedLog) : log(sharedLog) {}

    void sendAddContainerItem(const Container* container, const Item* item) override
    {
        log.push_back("add " + std::to_string(item->getId()) + " to " + std::to_string(container->getId()));
    }
    void sendRemoveContainerItem(const Container* container, uint8_t index) override
    {
        log.push_back("remove " + std::to_string(index) + " from " + std::to_string(container->getId()));
    }
    void sendUpdateContainerItem(const Container* container, const Item* item, uint8_t index) override
    {
        log.push_back("update " + std::to_string(index) + " of " + std::to_string(container->getId()) + " to " +
                      std::to_string(item->getCountOrSubtype()));
    }
    void sendSkills() override { log.push_back("skills"); }
    void sendStats() override { log.push_back("stats"); }
    void sendInventory(uint8_t slot) override { log.push_back("inventory " + std::to_string(slot)); }
    void sendTextMessage(uint8_t messageClass, const std::string& text) override
    {
        log.push_back("text " + std::to_string(messageClass) + " " + text);
    }

private:
    std::vector<std::string>& log;
};
