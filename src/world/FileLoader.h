// Reader (and writer) of the node-tree framing shared by the item-type database and the
// node-tree map: a tree of nodes, each a type byte, escaped property bytes and child nodes.
// Nodes are named by the file offset of their start byte and read through a three-block cache;
// the reader remembers where the nodes of the current walk end, so a walk costs one pass.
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

// Every operation answers true when it did its work and false when it failed, the reason being
// the code of getError(), which stays until another failure replaces it. A node that does not
// exist is no failure: it is answered as NO_NODE. A failed step leaves the loader usable.
class FileLoader {
public:
    FileLoader();
    virtual ~FileLoader();
    FileLoader(const FileLoader&) = delete;
    FileLoader& operator=(const FileLoader&) = delete;

    // Closes a file opened before and forgets everything read from it.
    bool open(const char* path, bool write, bool caching);
    int32_t getError() const { return lastError; }

    // The node's first child and its type, with node 0 the root; NO_NODE when it has none.
    bool firstChild(NodeOffset node, NodeOffset& child, uint8_t& type);
    // The node that follows this one under the same parent, and its type; NO_NODE after the last.
    bool nextSibling(NodeOffset node, NodeOffset& sibling, uint8_t& type);
    // The node's unescaped properties, valid until the next node is read.
    bool readNodeProperties(NodeOffset node, const uint8_t*& data, uint32_t& size);
    bool readNodePropertyStream(NodeOffset node, class PropertyStream& stream);  // empty on a failure
    // Calls visit(child, type) for the node's children in file order; false when a step of the
    // walk fails or a visit answers false.
    template <typename Visit>
    bool forEachChild(NodeOffset node, Visit&& visit);

    bool writeNodeStart(uint8_t type);
    bool writeNodeEnd();
    bool writeProperties(const uint8_t* data, uint16_t length);

    size_t getBufferCapacity() const { return buffer.size(); }
    uint32_t getCacheBlockSize() const { return cacheSize; }
    // Bytes gone through since the file was opened, each as often as a walk went through it.
    uint64_t getBytesScanned() const;

protected:
    bool validate(NodeOffset node);
    // Seeks to the node and reads its start byte and its type: the first steps of every walk.
    bool enterNode(NodeOffset node, uint8_t& type);
    bool seek(uint32_t offset)
    {
        // Most seeks land in the block at hand: the node just read, or the byte after it.
        if (offset - blockBase < blockSize) {
            bytesScanned += blockBase + uint32_t(slotPosition) - runStart;
            slotPosition = int32_t(offset - blockBase);
            runStart = offset;
            return true;
        }
        return seekElsewhere(offset);
    }
    bool readByte(uint8_t& value)
    {
        if (uint32_t(slotPosition) < blockSize) {
            value = blockData[slotPosition++];
            return true;
        }
        return readByteFromFile(value);
    }
    bool tell(uint32_t& offset)  // offset of the last byte read
    {
        if (currentSlot == -1) return tellWithoutBlock(offset);
        offset = blockBase + uint32_t(slotPosition) - 1;
        return true;
    }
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
    // The current slot's block, base and count of valid bytes; no bytes without a current slot.
    const uint8_t* blockData = nullptr;
    uint32_t blockBase = 0;
    uint32_t blockSize = 0;
    void makeCurrent(int32_t slot, uint32_t offset);

private:
    bool seekElsewhere(uint32_t offset);
    bool tellWithoutBlock(uint32_t& offset);
    bool readByteFromFile(uint8_t& value);
    // The bytes of the current block from the position on, none without the cache.
    size_t available(const uint8_t*& bytes) const;
    void consume(size_t n);
    // Appends to the property buffer, which grows in steps of 1024 bytes.
    void keepProperties(uint32_t& count, const uint8_t* bytes, size_t n);
    // Keeps the unescaped property bytes from `bytes` on and answers where it stopped: at the
    // first unescaped start or end byte, or where `end` comes first (or only the escaped byte
    // after an escape would lie beyond it).
    const uint8_t* copyProperties(const uint8_t* bytes, const uint8_t* end, uint32_t& count);
    bool scanProperties(uint32_t& count, uint8_t& terminator);
    // Reads the node's properties into the buffer and remembers how they end.
    bool passProperties(NodeOffset node, uint32_t& count);
    // The same straight from the block at hand, the common case; false, with nothing
    // remembered, when the properties do not end in it, which is then passProperties' work.
    bool passPropertiesInBlock(NodeOffset node, uint32_t& count);
    void rememberProperties(NodeOffset node, uint32_t end, uint8_t endByte);
    bool skipSubtree(uint32_t& end);
    bool findEnd(NodeOffset node, uint32_t& end, size_t& index);

    // Bytes gone through in earlier runs, and where the current run began: a run is what is
    // read from one seek to the next, so the count costs nothing per byte.
    uint64_t bytesScanned = 0;
    uint32_t runStart = 0;

    // What the last properties read ended with: the first child's start or the node's end.
    NodeOffset propertiesNode = NO_NODE;
    uint32_t propertiesEnd = 0;  // offset of that byte
    uint8_t propertiesEndByte = 0;

    // The chain of nodes the walk is in, each the child of the one before, with its end once
    // known. A depth-first walk finds every end here instead of skipping the subtree again.
    struct WalkStep {
        NodeOffset node;
        uint32_t end;  // offset of the node's end byte; 0 while unknown
    };
    std::vector<WalkStep> walk;
    // The node's index on the walk, which is cut after it; a node not on the walk starts anew.
    size_t placeOnWalk(NodeOffset node)
    {
        if (!walk.empty() && walk.back().node == node) return walk.size() - 1;  // where a walk is, mostly
        return placeOnWalkBelowTop(node);
    }
    size_t placeOnWalkBelowTop(NodeOffset node);
};

template <typename Visit>
bool FileLoader::forEachChild(NodeOffset node, Visit&& visit)
{
    NodeOffset child = NO_NODE;
    uint8_t type = 0;
    if (!firstChild(node, child, type)) return false;
    while (child != NO_NODE) {
        if (!visit(child, type)) return false;
        if (!nextSibling(child, child, type)) return false;
    }
    return true;
}

// The item-type database's writer side: attribute records and flag words, escaped.
class ItemLoader : public FileLoader {
public:
    ~ItemLoader() override = default;
    bool writeAttribute(uint8_t attribute, const void* data, uint16_t length);
    bool writeFlags(uint32_t flags);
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
