// libxml2 helpers shared by the XML readers and writers.
#include "foundation/XmlTools.h"

#include <cstring>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "foundation/Tools.h"

// Wraps libxml2 for callers that need only its forward-declared types. Parsing hands over a tree
// that the caller must free, while attributes go in and out as strings of their own, the library's
// buffer being released inside the reader. Numbers pass through the text reader.
_xmlDoc* parseXmlFile(const std::string& path)
{
    return xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
}

std::optional<std::string> readXmlAttribute(const _xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::optional<int32_t> readXmlNumber(const _xmlNode* node, const char* name)
{
    const std::optional<std::string> value = readXmlAttribute(node, name);
    if (!value) return std::nullopt;
    return atoiOrZero(value->c_str());
}

void writeXmlAttribute(_xmlNode* node, const char* name, const std::string& value)
{
    xmlSetProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(value.c_str()));
}

bool isXmlElement(const _xmlNode* node, const char* name)
{
    // libxml2 gives text nodes the name "text", so without the type test they would match an
    // element of that name.
    return node && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}
