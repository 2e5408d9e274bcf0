// Reader (and writer) of the node-tree framing shared by the item-type database and the
// node-tree map: a tree of nodes, each a type byte, escaped property bytes and child nodes.
// Nodes are named by the file offset of their start byte and read through a three-block cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum : uint8_t {
    NODE_ESCAPE = 0xFD,
    NODE_START = 0xFE,
    NODE_END = 0xFF,
};

enum FileLoaderError : int32_t {
    ERROR_NONE = 0,
    ERROR_INVALID_FILE_VERSION = 1,  // shorter than 4 bytes or a non-zero identifier
    ERROR_CAN_NOT_OPEN = 2,
    ERROR_CAN_NOT_CREATE = 3,
    ERROR_EOF = 4,
    ERROR_SEEK_ERROR = 5,
    ERROR_NOT_OPEN = 6,
    ERROR_INVALID_NODE = 7,
    ERROR_INVALID_FORMAT = 8,
    ERROR_TELL_ERROR = 9,
    ERROR_COULD_NOT_WRITE = 10,
    ERROR_CACHE_ERROR = 11,
};

using NodeOffset = int32_t;  // file offset of a node's start byte; 0 is no node, the root is 4
constexpr NodeOffset NO_NODE = 0;
constexpr NodeOffset ROOT_NODE = 4;

class FileLoader {
public:
    FileLoader();
    virtual ~FileLoader();
    FileLoader(const FileLoader&) = delete;
    FileLoader& operator=(const FileLoader&) = delete;

    bool open(const char* path, bool write, bool caching);
    int32_t getError() const { return lastError; }

    // With node 0, the root. 0 when there is no such node or on an error (see getError).
    NodeOffset firstChild(NodeOffset node, uint8_t& type);
    NodeOffset nextSibling(NodeOffset node, uint8_t& type);
    // The unescaped properties of the node, valid until the next node is read; null on an error.
    const uint8_t* readNodeProperties(NodeOffset node, uint32_t& size);
    bool readNodePropertyStream(NodeOffset node, class PropertyStream& stream);

    bool writeNodeStart(uint8_t type);
    bool writeNodeEnd();
    int32_t writeProperties(const uint8_t* data, uint16_t length);

    size_t getBufferCapacity() const { return buffer.size(); }
    uint32_t getCacheBlockSize() const { return cacheSize; }

protected:
    bool validate(NodeOffset node);
    bool seek(uint32_t offset);
    bool readByte(int32_t& value);
    bool tell(int32_t& offset);
    int32_t findCacheSlot(uint32_t offset);
    int32_t loadCacheBlock(uint32_t offset);
    bool writeEscaped(const uint8_t* data, size_t length, bool escape);
    bool fail(int32_t error);

    FILE* file = nullptr;
    int32_t lastError = ERROR_NONE;
    std::vector<uint8_t> buffer;  // properties of the last node read; grows by 1024 bytes

    struct CacheSlot {
        bool inUse = false;
        uint32_t base = 0;  // file offset of the block's first byte
        uint32_t size = 0;  // valid bytes in the block
        std::vector<uint8_t> data;
    };
    static constexpr int32_t CACHE_SLOTS = 3;
    bool caching = false;
    uint32_t cacheSize = 0;
    CacheSlot cache[CACHE_SLOTS];
    int32_t currentSlot = -1;
    int32_t slotPosition = -1;
};

// The item-type database's writer side: attribute records and flag words, escaped.
class ItemLoader : public FileLoader {
public:
    ~ItemLoader() override = default;
    int32_t writeAttribute(uint8_t attribute, const void* data, uint16_t length);
    int32_t writeFlags(uint32_t flags);
};

// Read cursor over property bytes it does not own. A reader that lacks bytes returns false
// and leaves the cursor where it was (readString consumes its length even then).
class PropertyStream {
public:
    void init(const uint8_t* data, size_t length)
    {
        cursor = data;
        end = data + length;
    }
    size_t size() const { return size_t(end - cursor); }

    bool readU8(uint8_t& value);
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    bool readString(std::string& text);
    // A view of the next N bytes, advancing past them; null and false when fewer remain.
    template <size_t N>
    bool readStruct(const uint8_t*& record)
    {
        return readBytes(N, record);
    }
    // The same for a length known only at run time (an attribute's data).
    bool readBytes(size_t n, const uint8_t*& bytes)
    {
        if (size() < n) {
            bytes = nullptr;
            return false;
        }
        bytes = cursor;
        cursor += n;
        return true;
    }

private:
    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
};
