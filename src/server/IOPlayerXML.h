// Player store over XML files: <datadir>players/<name>.xml for the character (the part after
// the data directory lower-cased) and <datadir>vip/<account>.xml for its account's VIP names,
// read under the process-wide XML file lock; their new content is made in memory and written
// durably (FileImage.h), the old file replaced whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "server/IOPlayer.h"

class Container;

class IOPlayerXML : public IOPlayer {
public:
    IOPlayerXML();

    std::string getSourceName() const override { return "Player source: XML"; }
    bool loadPlayer(Player* player, const std::string& name) override;
    bool savePlayer(Player* player) override;
    bool takePlayerFiles(Player* player, std::vector<FileImage>& files) override;
    // Parses the whole file under the XML file lock, only to learn that it is well-formed.
    bool playerExists(const std::string& name) override;

    // Nothing for a name that may not become a path.
    static std::optional<std::string> playerFilePath(const std::string& name);
    static std::string vipFilePath(uint32_t account);

protected:
    // The contents of a container's item element: false when it has no "inside" element.
    bool loadContainerItems(const xmlNode* itemElement, Container* container);
    // Appends "inside" with the contents, last item first, so that loading restores the order.
    void saveContainerItems(xmlNode* itemElement, const Container* container);
    bool loadVip(Player* player);
    std::optional<FileImage> takeVipImage(const Player* player);
};
