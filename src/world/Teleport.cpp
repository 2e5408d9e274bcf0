// Teleports: the destination in the item XML form ("destx", "desty", "destz").
#include "world/Teleport.h"

#include <string>

#include "foundation/XmlFile.h"

// The item's own attributes come first. A coordinate for which no number is read keeps its former
// value, which is 0 on a new teleport.
int32_t Teleport::readXml(const _xmlNode* element)
{
    Item::readXml(element);
    if (const auto x = readXmlNumber(element, "destx")) destPos.x = *x;
    if (const auto y = readXmlNumber(element, "desty")) destPos.y = *y;
    if (const auto z = readXmlNumber(element, "destz")) destPos.z = *z;
    return 0;
}

_xmlNode* Teleport::writeXml() const
{
    // The element made by the base is extended with all three coordinates, zeros included, under
    // the names readXml looks up.
    _xmlNode* element = Item::writeXml();
    writeXmlAttribute(element, "destx", std::to_string(destPos.x));
    writeXmlAttribute(element, "desty", std::to_string(destPos.y));
    writeXmlAttribute(element, "destz", std::to_string(destPos.z));
    return element;
}
