// The server's XML data files: the process-wide lock that serialises their reading and writing,
// parsing that never touches the network, documents owned by a scoped handle that frees them on
// every exit path, and saving that replaces a file only once its new content is complete on disk,
// so a failed save leaves the last good file in place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <libxml/tree.h>

#include "foundation/FileImage.h"
#include "foundation/Lock.h"
#include "foundation/Position.h"

// Taken around every read and write of the account, player, VIP, guild, login-queue, house and
// readables files; it exists from its first use on and is never destroyed.
Lock& xmlFileLock();

// Owns a document and frees it on every path out of the scope.
struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;

// The parsed document, or null when the file is missing (quietly) or not well-formed (reported
// on the error stream).
XmlDocument readXmlFile(const std::string& path);
// A new document of XML version "1.0" whose root is an empty element of that name.
XmlDocument newXmlDocument(const char* rootName);

// The document as written without indentation, taken now for a write later (FileImage.h), or
// nothing, with the failure line printed, when it cannot be put into text.
std::optional<FileImage> takeXmlFileImage(xmlDocPtr doc, std::string path, std::string failure = "");
// Takes the document's image and writes it durably at once. False when any step failed; the old
// file is then untouched.
bool saveXmlFile(xmlDocPtr doc, const std::string& path);

bool isXmlElement(const xmlNode* node, const char* name);
// The attribute's text, or nothing when the element does not have it.
std::optional<std::string> readXmlAttribute(const xmlNode* node, const char* name);
// The attribute read as atoi reads it (a text that is no number is 0), or nothing when absent.
std::optional<int32_t> readXmlNumber(const xmlNode* node, const char* name);
// The same without cutting the number to 32 bits (one beyond 64 bits stays at the nearest end),
// for readers that refuse a number beyond what their field holds rather than let it wrap.
std::optional<int64_t> readXmlWideNumber(const xmlNode* node, const char* name);
void writeXmlAttribute(xmlNode* node, const char* name, const std::string& value);
// Three number attributes as a position (by default "x", "y" and "z"), or nothing when one is absent.
std::optional<Position> readXmlPosition(const xmlNode* node, const char* x = "x", const char* y = "y",
                                        const char* z = "z");
void writeXmlPosition(xmlNode* node, const Position& pos);  // "x", "y", "z", signed decimal

// Free texts (what players write on items, descriptions) are Latin-1 in the game, the client's
// character set, and UTF-8 in a document. Written converted, without the control characters that
// XML cannot hold in any form (a file holding one could not be read back); read back as Latin-1,
// a character beyond it as "?".
void writeXmlText(xmlNode* node, const char* name, const std::string& latin1);
std::string latin1ToUtf8(const std::string& latin1);
std::optional<std::string> readXmlText(const xmlNode* node, const char* name);
