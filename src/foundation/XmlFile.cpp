// Locked, network-free reading and crash-safe saving of XML data files.
#include "foundation/XmlFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <libxml/parser.h>

#include "foundation/Tools.h"

Lock& xmlFileLock()
{
    static Lock* lock = new Lock;  // never destroyed: detached threads may still use it at exit
    return *lock;
}

xmlDocPtr readXmlFile(const std::string& path)
{
    return xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
}

namespace {

bool writeAll(int fd, const unsigned char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool saveXmlFile(xmlDocPtr doc, const std::string& path)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    if (!text) return false;

    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    if (ok) {
        ok = writeAll(fd, text, size_t(size)) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
        if (!ok) ::unlink(temp.c_str());
    }
    xmlFree(text);
    return ok;
}

bool isXmlElement(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

std::optional<std::string> readXmlAttribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    if (!value) return std::nullopt;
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

void writeXmlAttribute(xmlNode* node, const char* name, const std::string& value)
{
    xmlSetProp(node, BAD_CAST name, BAD_CAST value.c_str());
}
