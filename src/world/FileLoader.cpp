// Node-tree framing: walking nodes by offset through a three-block read cache, and the writer.
#include "world/FileLoader.h"

#include <cstring>

namespace {
constexpr size_t BUFFER_STEP = 1024;
constexpr uint32_t CACHE_MIN = 8192;
constexpr uint32_t CACHE_MAX = 32768;
}  // namespace

FileLoader::FileLoader() : buffer(BUFFER_STEP) {}

FileLoader::~FileLoader()
{
    if (file) std::fclose(file);
}

bool FileLoader::fail(int32_t error)
{
    lastError = error;
    return false;
}

bool FileLoader::open(const char* path, bool write, bool useCache)
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    if (write) {
        file = std::fopen(path, "wb");
        if (!file) return fail(ERROR_CAN_NOT_CREATE);
        const uint8_t identifier[4] = {0, 0, 0, 0};
        return writeEscaped(identifier, 4, false);
    }

    file = std::fopen(path, "rb");
    if (!file) return fail(ERROR_CAN_NOT_OPEN);
    uint8_t identifier[4];
    if (std::fread(identifier, 1, 4, file) != 4 || identifier[0] || identifier[1] || identifier[2] || identifier[3]) {
        std::fclose(file);
        file = nullptr;
        return fail(ERROR_INVALID_FILE_VERSION);
    }
    caching = useCache;
    if (caching) {
        std::fseek(file, 0, SEEK_END);
        const long fileSize = std::ftell(file);
        const uint32_t size = fileSize > 0 ? uint32_t(fileSize) : 0;
        cacheSize = size / 20;
        if (cacheSize > CACHE_MAX) {
            cacheSize = CACHE_MAX;
        } else {
            if (cacheSize < CACHE_MIN) cacheSize = CACHE_MIN;
            cacheSize -= cacheSize % CACHE_MIN;
        }
    }
    return true;
}

bool FileLoader::validate(NodeOffset node)
{
    if (!file) return fail(ERROR_NOT_OPEN);
    if (node == NO_NODE) return fail(ERROR_INVALID_NODE);
    return true;
}

bool FileLoader::seek(uint32_t offset)
{
    if (caching) {
        const int32_t slot = findCacheSlot(offset);
        if (slot == -1) return false;
        currentSlot = slot;
        slotPosition = int32_t(offset - cache[slot].base);
        return true;
    }
    if (std::fseek(file, long(offset), SEEK_SET) != 0) return fail(ERROR_SEEK_ERROR);
    return true;
}

bool FileLoader::readByte(int32_t& value)
{
    if (!caching) {
        const int c = std::fgetc(file);
        if (c == EOF) return fail(ERROR_EOF);
        value = c;
        return true;
    }
    if (currentSlot == -1) return fail(ERROR_CACHE_ERROR);
    if (uint32_t(slotPosition) >= cache[currentSlot].size) {
        const uint32_t offset = cache[currentSlot].base + uint32_t(slotPosition);
        const int32_t slot = findCacheSlot(offset);
        if (slot == -1) return false;
        currentSlot = slot;
        slotPosition = int32_t(offset - cache[slot].base);
        if (uint32_t(slotPosition) >= cache[slot].size) return fail(ERROR_EOF);
    }
    value = cache[currentSlot].data[size_t(slotPosition)];
    ++slotPosition;
    return true;
}

bool FileLoader::tell(int32_t& offset)
{
    if (caching) {
        if (currentSlot == -1) return fail(ERROR_CACHE_ERROR);
        offset = int32_t(cache[currentSlot].base) + slotPosition - 1;
        return true;
    }
    const long position = std::ftell(file);
    if (position < 0) return fail(ERROR_TELL_ERROR);
    offset = int32_t(position) - 1;
    return true;
}

int32_t FileLoader::findCacheSlot(uint32_t offset)
{
    const uint32_t base = offset & ~(cacheSize - 1);
    for (int32_t i = 0; i < CACHE_SLOTS; ++i) {
        if (cache[i].inUse && cache[i].base == base) return i;
    }
    return loadCacheBlock(offset);
}

int32_t FileLoader::loadCacheBlock(uint32_t offset)
{
    const uint32_t base = offset & ~(cacheSize - 1);
    int32_t slot = -1;
    for (int32_t i = 0; i < CACHE_SLOTS && slot == -1; ++i) {
        if (!cache[i].inUse) slot = i;
    }
    for (int32_t i = 0; i < CACHE_SLOTS && slot == -1; ++i) {
        const int64_t distance = int64_t(cache[i].base) - int64_t(base);
        if ((distance < 0 ? -distance : distance) > int64_t(2) * cacheSize) slot = i;
    }
    if (slot == -1) slot = 0;

    CacheSlot& s = cache[slot];
    if (s.data.empty()) s.data.resize(cacheSize);
    s.base = base;
    s.inUse = false;
    if (std::fseek(file, long(base), SEEK_SET) != 0) {
        fail(ERROR_SEEK_ERROR);
        return -1;
    }
    s.size = uint32_t(std::fread(s.data.data(), 1, cacheSize, file));
    if (offset - base > s.size) {
        fail(ERROR_SEEK_ERROR);
        return -1;
    }
    s.inUse = true;
    return slot;
}

NodeOffset FileLoader::firstChild(NodeOffset node, uint8_t& type)
{
    if (!file) {
        fail(ERROR_NOT_OPEN);
        return NO_NODE;
    }
    if (!seek(node == NO_NODE ? uint32_t(ROOT_NODE) : uint32_t(node))) return NO_NODE;
    int32_t value;
    if (!readByte(value)) return NO_NODE;
    if (value != NODE_START) {
        fail(ERROR_INVALID_FORMAT);
        return NO_NODE;
    }
    int32_t offset;
    if (node == NO_NODE) {
        if (!tell(offset) || !readByte(value)) return NO_NODE;
        type = uint8_t(value);
        return offset;
    }
    if (!readByte(value)) return NO_NODE;  // the node's own type
    for (;;) {
        if (!readByte(value)) return NO_NODE;
        if (value == NODE_END) return NO_NODE;
        if (value == NODE_ESCAPE) {
            if (!readByte(value)) return NO_NODE;
        } else if (value == NODE_START) {
            if (!tell(offset) || !readByte(value)) return NO_NODE;
            type = uint8_t(value);
            return offset;
        }
    }
}

NodeOffset FileLoader::nextSibling(NodeOffset node, uint8_t& type)
{
    if (!validate(node) || !seek(uint32_t(node))) return NO_NODE;
    int32_t value;
    if (!readByte(value)) return NO_NODE;
    if (value != NODE_START) {
        fail(ERROR_INVALID_FORMAT);
        return NO_NODE;
    }
    if (!readByte(value)) return NO_NODE;
    int32_t depth = 1;
    while (depth > 0) {
        if (!readByte(value)) return NO_NODE;
        if (value == NODE_START) {
            ++depth;
        } else if (value == NODE_ESCAPE) {
            if (!readByte(value)) return NO_NODE;
        } else if (value == NODE_END) {
            --depth;
        }
    }
    if (!readByte(value)) return NO_NODE;
    if (value == NODE_END) return NO_NODE;
    if (value != NODE_START) {
        fail(ERROR_INVALID_FORMAT);
        return NO_NODE;
    }
    int32_t offset;
    if (!tell(offset) || !readByte(value)) return NO_NODE;
    type = uint8_t(value);
    return offset;
}

const uint8_t* FileLoader::readNodeProperties(NodeOffset node, uint32_t& size)
{
    if (!validate(node) || !seek(uint32_t(node))) return nullptr;
    int32_t value;
    if (!readByte(value)) return nullptr;
    if (value != NODE_START) {
        fail(ERROR_INVALID_FORMAT);
        return nullptr;
    }
    if (!readByte(value)) return nullptr;
    uint32_t count = 0;
    for (;;) {
        if (!readByte(value)) return nullptr;
        if (value == NODE_END || value == NODE_START) break;
        if (value == NODE_ESCAPE && !readByte(value)) return nullptr;
        if (count == buffer.size()) buffer.resize(buffer.size() + BUFFER_STEP);
        buffer[count++] = uint8_t(value);
    }
    size = count;
    return buffer.data();
}

bool FileLoader::readNodePropertyStream(NodeOffset node, PropertyStream& stream)
{
    uint32_t size = 0;
    const uint8_t* data = readNodeProperties(node, size);
    if (!data) {
        stream.init(nullptr, 0);
        return false;
    }
    stream.init(data, size);
    return true;
}

bool FileLoader::writeEscaped(const uint8_t* data, size_t length, bool escape)
{
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        if (escape && (b == NODE_ESCAPE || b == NODE_START || b == NODE_END)) {
            if (std::fputc(NODE_ESCAPE, file) == EOF) return fail(ERROR_COULD_NOT_WRITE);
        }
        if (std::fputc(b, file) == EOF) return fail(ERROR_COULD_NOT_WRITE);
    }
    return true;
}

bool FileLoader::writeNodeStart(uint8_t type)
{
    const uint8_t start = NODE_START;
    writeEscaped(&start, 1, false);
    return writeEscaped(&type, 1, true);
}

bool FileLoader::writeNodeEnd()
{
    const uint8_t end = NODE_END;
    return writeEscaped(&end, 1, false);
}

int32_t FileLoader::writeProperties(const uint8_t* data, uint16_t length)
{
    return writeEscaped(data, length, true) ? ERROR_NONE : lastError;
}

int32_t ItemLoader::writeAttribute(uint8_t attribute, const void* data, uint16_t length)
{
    const uint8_t header[3] = {attribute, uint8_t(length & 0xFF), uint8_t(length >> 8)};
    if (!writeEscaped(header, 3, true)) return lastError;
    return writeEscaped(static_cast<const uint8_t*>(data), length, true) ? ERROR_NONE : lastError;
}

int32_t ItemLoader::writeFlags(uint32_t flags)
{
    const uint8_t bytes[4] = {uint8_t(flags), uint8_t(flags >> 8), uint8_t(flags >> 16), uint8_t(flags >> 24)};
    return writeEscaped(bytes, 4, true) ? ERROR_NONE : lastError;
}

bool PropertyStream::readU8(uint8_t& value)
{
    if (size() < 1) return false;
    value = *cursor++;
    return true;
}

bool PropertyStream::readU16(uint16_t& value)
{
    if (size() < 2) return false;
    value = uint16_t(cursor[0] | (cursor[1] << 8));
    cursor += 2;
    return true;
}

bool PropertyStream::readU32(uint32_t& value)
{
    if (size() < 4) return false;
    value = uint32_t(cursor[0]) | (uint32_t(cursor[1]) << 8) | (uint32_t(cursor[2]) << 16) | (uint32_t(cursor[3]) << 24);
    cursor += 4;
    return true;
}

bool PropertyStream::readString(std::string& text)
{
    uint16_t length;
    if (!readU16(length)) return false;
    if (size() < length) return false;
    const void* zero = std::memchr(cursor, 0, length);
    text.assign(reinterpret_cast<const char*>(cursor),
                zero ? size_t(static_cast<const uint8_t*>(zero) - cursor) : size_t(length));
    cursor += length;
    return true;
}
