// Locked, network-free reading and crash-safe saving of XML data files, and free texts carried
// between the game's Latin-1 and the documents' UTF-8.
#include "foundation/XmlFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <libxml/parser.h>

#include "foundation/Console.h"
#include "foundation/Tools.h"

// Turns XML files into libxml2 trees and back. A read yields an owned document, from which the
// attribute helpers copy out text, numbers and positions; an absent attribute travels through all
// of them as an empty optional, apart from a zero or empty value. A save first dumps the tree into
// a memory image, and only that image goes on to the file. The reader does not take the lock
// handed out here, so its caller must hold it around the call.
Lock& xmlFileLock()
{
    static Lock* lock = new Lock;  // never destroyed: detached threads may still use it at exit
    return *lock;
}

XmlDocument readXmlFile(const std::string& path)
{
    // A missing file is a normal answer (a login to an account that does not exist), which libxml2
    // would report on the error stream, where only malformed XML belongs.
    struct stat info;
    // Any other stat failure, such as a directory that may not be searched, goes on to the parser
    // and is reported there instead of passing for a missing file.
    if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return nullptr;
    return XmlDocument(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET));
}

XmlDocument newXmlDocument(const char* rootName)
{
    XmlDocument doc(xmlNewDoc(BAD_CAST "1.0"));
    // The document owns its root from here on, so freeing the document frees the root and whatever
    // is added below it.
    xmlDocSetRootElement(doc.get(), xmlNewDocNode(doc.get(), nullptr, BAD_CAST rootName, nullptr));
    return doc;
}

std::optional<FileImage> takeXmlFileImage(xmlDocPtr doc, std::string path, std::string failure)
{
    xmlChar* text = nullptr;
    int size = 0;
    // libxml2 allocates the buffer and leaves the pointer null on failure, which is why the
    // pointer is tested and not the size.
    xmlDocDumpMemory(doc, &text, &size);
    if (!text) {
        if (!failure.empty()) consoleOut.line(failure);
        return std::nullopt;
    }
    // Copied so that the library's buffer can be released at once; the image then depends neither
    // on it nor on the tree, which may change or be freed before the write.
    std::string content(reinterpret_cast<const char*>(text), size_t(size));
    xmlFree(text);
    return takeFileImage(std::move(path), std::move(content), std::move(failure));
}

bool saveXmlFile(xmlDocPtr doc, const std::string& path)
{
    const std::optional<FileImage> image = takeXmlFileImage(doc, path);
    return image && writeFileImage(*image);
}

bool isXmlElement(const xmlNode* node, const char* name)
{
    // The type is tested as well as the name, because the children of an element also include text
    // and comment nodes. A null node is simply no match.
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

std::optional<std::string> readXmlAttribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    if (!value) return std::nullopt;
    // xmlGetProp returns an allocated copy that the caller must release with xmlFree, so the text
    // is taken over first.
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::optional<int32_t> readXmlNumber(const xmlNode* node, const char* name)
{
    const std::optional<std::string> value = readXmlAttribute(node, name);
    if (!value) return std::nullopt;
    return atoiOrZero(value->c_str());
}

std::optional<int64_t> readXmlWideNumber(const xmlNode* node, const char* name)
{
    const std::optional<std::string> value = readXmlAttribute(node, name);
    if (!value) return std::nullopt;
    return int64_t(std::strtoll(value->c_str(), nullptr, 10));
}

void writeXmlAttribute(xmlNode* node, const char* name, const std::string& value)
{
    // Replaces an attribute of the same name if there is one. libxml2 expects UTF-8 here, so
    // Latin-1 text has to go through writeXmlText.
    xmlSetProp(node, BAD_CAST name, BAD_CAST value.c_str());
}

std::optional<Position> readXmlPosition(const xmlNode* node, const char* x, const char* y, const char* z)
{
    const std::optional<int32_t> px = readXmlNumber(node, x);
    const std::optional<int32_t> py = readXmlNumber(node, y);
    const std::optional<int32_t> pz = readXmlNumber(node, z);
    // Zero is a valid coordinate, so absence is judged by the optionals and not by the values.
    if (!px || !py || !pz) return std::nullopt;
    return Position(*px, *py, *pz);
}

void writeXmlPosition(xmlNode* node, const Position& pos)
{
    writeXmlAttribute(node, "x", std::to_string(pos.x));
    writeXmlAttribute(node, "y", std::to_string(pos.y));
    writeXmlAttribute(node, "z", std::to_string(pos.z));
}

std::string latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char ch : latin1) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes
            // 0xC3 0xA9.
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

void writeXmlText(xmlNode* node, const char* name, const std::string& latin1)
{
    std::string kept;
    kept.reserve(latin1.size());
    for (const char ch : latin1) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Compared as unsigned, so Latin-1 letters from 0x80 up are kept; as negative chars they
        // would fall below 0x20 and be dropped.
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept += ch;
    }
    writeXmlAttribute(node, name, latin1ToUtf8(kept));
}

std::optional<std::string> readXmlText(const xmlNode* node, const char* name)
{
    const std::optional<std::string> value = readXmlAttribute(node, name);
    if (!value) return std::nullopt;
    const std::string& utf8 = *value;
    // Reads 0 past the end, which is no continuation byte, so a sequence cut off by the end of the
    // text counts as incomplete.
    const auto byteAt = [&utf8](size_t i) { return i < utf8.size() ? static_cast<unsigned char>(utf8[i]) : 0; };
    std::string latin1;
    latin1.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = byteAt(i);
        // The lead byte tells the length of the sequence; a stray continuation byte, 0x80 to 0xBF,
        // gets length 1 and is copied unchanged.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        size_t valid = 1;
        while (valid < length && (byteAt(i + valid) & 0xC0) == 0x80) ++valid;
        if (length == 1 || valid < length) {
            latin1 += char(c);  // ASCII, or a byte that starts no UTF-8 sequence: kept as it is
            ++i;
            continue;
        }
        const bool inLatin1 = c == 0xC2 || c == 0xC3;
        // Only the lead bytes 0xC2 and 0xC3 encode 0x80 to 0xFF: 0xC3 0xA9 gives 0xC0 | 0x29 =
        // 0xE9. A longer sequence such as the euro sign's three bytes becomes one "?".
        latin1 += inLatin1 ? char(((c & 0x1F) << 6) | (byteAt(i + 1) & 0x3F)) : '?';
        i += length;
    }
    return latin1;
}
