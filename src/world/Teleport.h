// An item that sends whoever steps on it to a destination; its XML form adds that destination.
#pragma once

#include "world/Item.h"

class Teleport : public Item {
public:
    explicit Teleport(uint16_t typeId) : Item(typeId) {}

    int32_t readXml(const _xmlNode* element) override;
    _xmlNode* writeXml() const override;

    const Position& getDestPos() const { return destPos; }
    void setDestPos(const Position& destination) { destPos = destination; }

private:
    Position destPos{0, 0, 0};
};
