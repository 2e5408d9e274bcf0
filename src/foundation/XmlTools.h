// The few libxml2 steps every XML reader and writer of the server repeats: parsing a file
// without network access or entity loading, and reading and setting attributes as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct _xmlDoc;
struct _xmlNode;

// Null when the file is missing or does not parse; free the result with xmlFreeDoc.
_xmlDoc* parseXmlFile(const std::string& path);

// The attribute's value, or none when the element lacks it.
std::optional<std::string> readXmlAttribute(const _xmlNode* node, const char* name);
// The attribute read as atoi reads it (a text that is no number is 0), or none when absent.
std::optional<int32_t> readXmlNumber(const _xmlNode* node, const char* name);
void writeXmlAttribute(_xmlNode* node, const char* name, const std::string& value);

// Whether the node is an element of that name.
bool isXmlElement(const _xmlNode* node, const char* name);
