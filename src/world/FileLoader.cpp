// Node-tree framing: walking nodes by offset through a three-block read cache, and the writer.
// Runs of plain bytes are gone through straight in the cached block; the framing's own bytes
// (escape, start, end) one at a time.
#include "world/FileLoader.h"

#include <bit>
#include <cstring>

#include "foundation/LittleEndian.h"

namespace {

constexpr size_t BUFFER_STEP = 1024;
// Both limits for the block size chosen in open(), which is rounded down to a multiple of the
// smaller one. findCacheSlot() derives block bases by masking with the size minus one, so a new
// limit must be checked against that mask too.
constexpr uint32_t CACHE_MIN = 8192;
constexpr uint32_t CACHE_MAX = 32768;

// The length of the run of bytes at the front that are none of the framing's own (0xFD to
// 0xFF), eight at a time: a byte is one of them when its top bit is set and its low seven bits
// plus 3 reach the top bit, a sum that cannot carry into the next byte.
size_t plainRun(const uint8_t* bytes, size_t n)
{
    constexpr uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t TOP_BITS = 0x8080808080808080ULL;
    constexpr uint64_t THREES = 0x0303030303030303ULL;
    static_assert(0xFF - NODE_ESCAPE + 1 == 3, "the framing's own bytes are its three highest");
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        // Copied instead of read through a cast pointer, since the run may begin at any address.
        std::memcpy(&word, bytes + i, 8);
        // 0xFD gives 0x7D + 3 = 0x80 and is marked; 0xFC gives 0x7F and is not. 0x7F gives 0x82,
        // which has the top bit, but the AND with the word itself drops it because its own top bit
        // is clear.
        const uint64_t framing = ((word & LOW_BITS) + THREES) & word & TOP_BITS;
        if (framing != 0) {
            // The first byte in memory is the lowest of the word on a little-endian machine and
            // the highest on a big-endian one, so the count starts from that side. With the first
            // mark in byte 2 it is 23 or 16, and both divide to 2.
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(framing)
                                                                       : std::countl_zero(framing);
            return i + size_t(bit / 8);
        }
    }
    while (i < n && bytes[i] < NODE_ESCAPE) ++i;
    return i;
}

}  // namespace

FileLoader::FileLoader() : buffer(BUFFER_STEP) {}

FileLoader::~FileLoader()
{
    if (file) std::fclose(file);
}

// Answers false so that a caller can record the reason and leave in one statement.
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
    // Nothing read from an earlier file may answer for this one.
    caching = false;
    cacheSize = 0;
    // Blocks are matched by their offset alone, so one left from the earlier file would be taken
    // for the same offset of the new one. The fresh slots also give up their data, whose size may
    // no longer fit.
    for (CacheSlot& slot : cache) slot = CacheSlot();
    makeCurrent(-1, 0);
    bytesScanned = 0;
    runStart = 0;
    propertiesNode = NO_NODE;
    walk.clear();

    // Writing leaves caching off and the block empty. The four zero bytes are the identifier the
    // reading side checks for, and they put the first node at offset 4, ROOT_NODE.
    if (write) {
        file = std::fopen(path, "wb");
        if (!file) return fail(ERROR_CAN_NOT_CREATE);
        const uint8_t identifier[4] = {0, 0, 0, 0};
        return writeEscaped(identifier, 4, false);
    }

    file = std::fopen(path, "rb");
    if (!file) return fail(ERROR_CAN_NOT_OPEN);
    uint8_t identifier[4];
    if (std::fread(identifier, 1, 4, file) != 4 || readLE32(identifier) != 0) {
        std::fclose(file);
        file = nullptr;
        return fail(ERROR_INVALID_FILE_VERSION);
    }
    caching = useCache;
    // A block is a twentieth of the file within the two limits: 400,000 bytes give 20,000, rounded
    // down to 16,384; 100 bytes give 5, raised to 8,192. Measuring leaves the file position at the
    // end, which does no harm because loadCacheBlock() seeks before it reads.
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

// On success the position is at the first byte after the type, where scanProperties() and
// skipSubtree() expect to begin.
bool FileLoader::enterNode(NodeOffset node, uint8_t& type)
{
    uint8_t start = 0;
    if (!validate(node) || !seek(uint32_t(node)) || !readByte(start)) return false;
    if (start != NODE_START) return fail(ERROR_INVALID_FORMAT);
    return readByte(type);
}

bool FileLoader::seekElsewhere(uint32_t offset)
{
    if (!caching) {
        if (std::fseek(file, long(offset), SEEK_SET) != 0) return fail(ERROR_SEEK_ERROR);
        return true;
    }
    // The run is closed before the look-up, which may drop the current block and with it the
    // position. Moving runStart along keeps these bytes from being counted twice if the look-up
    // then fails.
    if (currentSlot != -1) {
        const uint32_t position = blockBase + uint32_t(slotPosition);
        bytesScanned += position - runStart;
        runStart = position;
    }
    const int32_t slot = findCacheSlot(offset);
    if (slot == -1) return false;
    makeCurrent(slot, offset);
    runStart = offset;
    return true;
}

// With slot -1 the block size becomes 0, so the quick tests in seek() and readByte() fail and both
// take their slow paths. Reading without the cache relies on this as well. Otherwise the offset
// must not lie before the slot's base.
void FileLoader::makeCurrent(int32_t slot, uint32_t offset)
{
    currentSlot = slot;
    if (slot == -1) {
        slotPosition = -1;
        blockData = nullptr;
        blockBase = 0;
        blockSize = 0;
        return;
    }
    blockData = cache[slot].data.data();
    blockBase = cache[slot].base;
    blockSize = cache[slot].size;
    slotPosition = int32_t(offset - blockBase);
}

uint64_t FileLoader::getBytesScanned() const
{
    // The run still going on has not been added yet. Without the cache each byte was counted as it
    // was read.
    if (!caching || currentSlot == -1) return bytesScanned;
    return bytesScanned + (blockBase + uint32_t(slotPosition) - runStart);
}

// A byte the current block does not hold: the next block, the file itself, or a failure.
bool FileLoader::readByteFromFile(uint8_t& value)
{
    if (!caching) {
        const int c = std::fgetc(file);
        if (c == EOF) return fail(ERROR_EOF);
        value = uint8_t(c);
        ++bytesScanned;
        return true;
    }
    if (currentSlot == -1) return fail(ERROR_CACHE_ERROR);
    // One past the last valid byte. After a full block this falls in another block; after a short
    // one, at the end of the file, the same block is found again and the size test below answers
    // ERROR_EOF. The run simply goes on, so runStart stays.
    const uint32_t offset = blockBase + uint32_t(slotPosition);
    const int32_t slot = findCacheSlot(offset);
    if (slot == -1) return false;
    makeCurrent(slot, offset);
    if (uint32_t(slotPosition) >= blockSize) return fail(ERROR_EOF);
    value = blockData[slotPosition++];
    return true;
}

// The file position is one past the last byte read, hence the minus one. With the cache on but no
// current block there is no position to tell.
bool FileLoader::tellWithoutBlock(uint32_t& offset)
{
    if (caching) return fail(ERROR_CACHE_ERROR);
    const long position = std::ftell(file);
    if (position < 0) return fail(ERROR_TELL_ERROR);
    offset = uint32_t(position) - 1;
    return true;
}

size_t FileLoader::available(const uint8_t*& bytes) const
{
    // Position -1, meaning no block, turns into a huge unsigned value and so also answers 0. In
    // that case the caller's pointer is left as it was.
    if (uint32_t(slotPosition) >= blockSize) return 0;
    bytes = blockData + slotPosition;
    return blockSize - uint32_t(slotPosition);
}

void FileLoader::consume(size_t n)
{
    slotPosition += int32_t(n);
}

int32_t FileLoader::findCacheSlot(uint32_t offset)
{
    // The mask clears only bits of the size minus one, so the offset lies less than a block's size
    // past its base. With blocks of 8,192, offset 10,000 has base 8,192 and position 1,808.
    const uint32_t base = offset & ~(cacheSize - 1);
    for (int32_t i = 0; i < CACHE_SLOTS; ++i) {
        if (cache[i].inUse && cache[i].base == base) return i;
    }
    return loadCacheBlock(offset);
}

// Picks an unused slot first, then the first one more than two block sizes away from the wanted
// base, then slot 0. With blocks of 8,192 and base 40,960 wanted, a block at 16,384 is given up,
// while one at 24,576, exactly two away, is kept.
int32_t FileLoader::loadCacheBlock(uint32_t offset)
{
    const uint32_t base = offset & ~(cacheSize - 1);
    int32_t slot = -1;
    for (int32_t i = 0; i < CACHE_SLOTS && slot == -1; ++i) {
        if (!cache[i].inUse) slot = i;
    }
    for (int32_t i = 0; i < CACHE_SLOTS && slot == -1; ++i) {
        // Signed and wider, because a block after the wanted one would make an unsigned difference
        // wrap.
        const int64_t distance = int64_t(cache[i].base) - int64_t(base);
        if ((distance < 0 ? -distance : distance) > int64_t(2) * cacheSize) slot = i;
    }
    if (slot == -1) slot = 0;

    CacheSlot& s = cache[slot];
    if (s.data.size() != cacheSize) s.data.resize(cacheSize);
    s.base = base;
    // Marked unused until the read has succeeded, so that a failure below cannot leave a slot that
    // claims bytes it does not hold.
    s.inUse = false;
    if (currentSlot == slot) makeCurrent(-1, 0);  // its bytes are about to change
    if (std::fseek(file, long(base), SEEK_SET) != 0) {
        fail(ERROR_SEEK_ERROR);
        return -1;
    }
    s.size = uint32_t(std::fread(s.data.data(), 1, cacheSize, file));
    // An offset exactly at the end of the valid bytes is accepted: the next readByte() then
    // reports ERROR_EOF. One further out is a failed seek.
    if (offset - base > s.size) {
        fail(ERROR_SEEK_ERROR);
        return -1;
    }
    s.inUse = true;
    return slot;
}

void FileLoader::keepProperties(uint32_t& count, const uint8_t* bytes, size_t n)
{
    // Rounds up to whole steps: 1,000 bytes kept and 100 more need 1,100, which gives 2,048.
    // Growing may move the buffer, so pointers handed out by readNodeProperties() do not outlast
    // it.
    if (count + n > buffer.size()) buffer.resize((count + n + BUFFER_STEP - 1) / BUFFER_STEP * BUFFER_STEP);
    if (n == 1) {
        buffer[count] = *bytes;  // an escaped byte: not worth a call
    } else if (n > 1) {
        std::memcpy(buffer.data() + count, bytes, n);
    }
    count += uint32_t(n);
}

const uint8_t* FileLoader::copyProperties(const uint8_t* bytes, const uint8_t* end, uint32_t& count)
{
    for (;;) {
        const size_t plain = plainRun(bytes, size_t(end - bytes));
        keepProperties(count, bytes, plain);
        bytes += plain;
        // An escape that is the last byte at hand is left unread, since the byte it keeps lies
        // beyond. The caller must handle the pair.
        if (bytes == end || *bytes != NODE_ESCAPE || bytes + 1 == end) return bytes;
        // The byte after an escape is kept without a look at its value: 10 FD FE 20 FF yields 10
        // FE 20 and stops at the FF.
        keepProperties(count, bytes + 1, 1);
        bytes += 2;
    }
}

// From the byte after a node's type: through its property bytes into the buffer, `count` of
// them, up to and including the first unescaped start or end byte, answered as the terminator.
// The cached block is gone through in place; where it ends, bytes come one by one.
bool FileLoader::scanProperties(uint32_t& count, uint8_t& terminator)
{
    count = 0;
    for (;;) {
        const uint8_t* bytes = nullptr;
        const size_t n = available(bytes);
        if (n > 0) {
            const uint8_t* stop = copyProperties(bytes, bytes + n, count);
            consume(size_t(stop - bytes));
            // Otherwise the block ran out, perhaps on an escape as its last byte, and the
            // single-byte steps below carry on across the border.
            if (stop < bytes + n && *stop != NODE_ESCAPE) {
                terminator = *stop;
                consume(1);
                return true;
            }
        }
        uint8_t value = 0;
        // Reading past the block makes the next one current, so the following round goes in bulk
        // again. Without the cache every byte comes this way.
        if (!readByte(value)) return false;
        if (value == NODE_START || value == NODE_END) {
            terminator = value;
            return true;
        }
        if (value == NODE_ESCAPE && !readByte(value)) return false;
        keepProperties(count, &value, 1);
    }
}

// From the byte after a node's type to its end byte, whose offset it answers. The byte after a
// nested node's start is that node's type, whatever its value, never a mark of the framing.
bool FileLoader::skipSubtree(uint32_t& end)
{
    // Counts the nodes still open, beginning with the one being skipped. For 01 FE 05 FF FF it
    // goes to 2 at the FE, passes 05 as a type, and falls to 1 and then 0 at the two end bytes.
    uint64_t depth = 1;
    for (;;) {
        const uint8_t* bytes = nullptr;
        const size_t n = available(bytes);
        size_t i = 0;
        while (i < n) {
            i += plainRun(bytes + i, n - i);
            if (i + 1 >= n) break;  // a framing byte and the byte after it must both be at hand
            if (bytes[i] == NODE_END) {
                ++i;
                if (--depth == 0) {
                    // The position must be just past the end byte, because tell() answers the
                    // offset of the last byte read.
                    consume(i);
                    return tell(end);
                }
            } else {
                i += 2;  // a start and the type, or an escape and the byte it keeps
                if (bytes[i - 2] == NODE_START) ++depth;
            }
        }
        consume(i);
        uint8_t value = 0;
        if (!readByte(value)) return false;
        if (value == NODE_START) {
            ++depth;
            if (!readByte(value)) return false;
        } else if (value == NODE_ESCAPE) {
            if (!readByte(value)) return false;
        } else if (value == NODE_END && --depth == 0) {
            return tell(end);
        }
    }
}

size_t FileLoader::placeOnWalkBelowTop(NodeOffset node)
{
    // Cutting the chain after the node drops deeper steps the walk has left, along with their
    // ends. A node that is not found starts a chain without its parent, so nextSibling() has no
    // place to note the parent's end.
    for (size_t i = walk.size(); i-- > 0;) {
        if (walk[i].node == node) {
            walk.resize(i + 1);
            return i;
        }
    }
    walk.assign(1, WalkStep{node, 0});
    return 0;
}

// Where the node ends: known from the walk, from its properties when it has no child, or found
// by going through its subtree once. The node is then on the walk at `index`.
bool FileLoader::findEnd(NodeOffset node, uint32_t& end, size_t& index)
{
    index = placeOnWalk(node);
    if (walk[index].end != 0) {
        end = walk[index].end;
        return true;
    }
    // Properties that ran straight into an end byte mean no child, so that byte is the node's own
    // end and nothing needs reading.
    if (node == propertiesNode && propertiesEndByte == NODE_END) {
        end = propertiesEnd;
    } else {
        uint8_t type = 0;
        if (!enterNode(node, type) || !skipSubtree(end)) return false;
    }
    walk[index].end = end;
    return true;
}

bool FileLoader::firstChild(NodeOffset node, NodeOffset& child, uint8_t& type)
{
    child = NO_NODE;
    if (!file) return fail(ERROR_NOT_OPEN);
    if (node == NO_NODE) {
        if (!enterNode(ROOT_NODE, type)) return false;
        child = ROOT_NODE;
        walk.assign(1, WalkStep{ROOT_NODE, 0});
        return true;
    }

    uint32_t count = 0;
    // Right after the properties of the same node were read, their end is still remembered and no
    // byte is gone through again.
    if (node != propertiesNode && !passProperties(node, count)) return false;
    // No child: the call succeeds with NO_NODE, and the end is noted so that nextSibling() need
    // not search for it.
    if (propertiesEndByte == NODE_END) {
        walk[placeOnWalk(node)].end = propertiesEnd;
        return true;
    }
    // propertiesEnd is the child's start byte, so its type is one further. The seek is needed
    // because the position may have moved since the properties were read.
    if (!seek(propertiesEnd + 1) || !readByte(type)) return false;
    child = NodeOffset(propertiesEnd);
    // The parent is placed first, cutting off any earlier child, so that the new child stands
    // directly after it.
    placeOnWalk(node);
    walk.push_back(WalkStep{child, 0});
    return true;
}

bool FileLoader::nextSibling(NodeOffset node, NodeOffset& sibling, uint8_t& type)
{
    // The node is passed by value, so a caller may use one variable for both, as forEachChild()
    // does.
    sibling = NO_NODE;
    uint32_t end = 0;
    size_t i = 0;
    if (!validate(node) || !findEnd(node, end, i)) return false;
    uint8_t value = 0;
    // The byte after a node's end decides. If the node ends at 40, a start byte at 41 is the
    // sibling, with its type at 42; an end byte at 41 closes the parent.
    if (!seek(end + 1) || !readByte(value)) return false;
    if (value == NODE_END) {
        // The parent ends here.
        walk.resize(i);
        // Noted for a later nextSibling() on the parent, which then needs no skipping. At index 0
        // the parent is not on the walk.
        if (i > 0) walk[i - 1].end = end + 1;
        return true;
    }
    if (value != NODE_START) return fail(ERROR_INVALID_FORMAT);
    if (!readByte(type)) return false;
    sibling = NodeOffset(end + 1);
    // The sibling takes the node's place at the same depth, so the parent stays in front of it;
    // its end is not known yet.
    walk[i] = WalkStep{sibling, 0};
    return true;
}

void FileLoader::rememberProperties(NodeOffset node, uint32_t end, uint8_t endByte)
{
    propertiesNode = node;
    propertiesEnd = end;
    propertiesEndByte = endByte;
}

bool FileLoader::passProperties(NodeOffset node, uint32_t& count)
{
    uint8_t type = 0, terminator = 0;
    uint32_t at = 0;
    // tell() must follow the scan directly, while the terminator is the last byte read. Nothing is
    // remembered unless all three steps succeed.
    if (!enterNode(node, type) || !scanProperties(count, terminator) || !tell(at)) return false;
    rememberProperties(node, at, terminator);
    return true;
}

bool FileLoader::passPropertiesInBlock(NodeOffset node, uint32_t& count)
{
    // Unsigned, so a node before the block wraps to a huge value and the one size test refuses
    // both sides. Without a block the size is 0 and passProperties() takes over, reporting any
    // failure.
    const uint32_t at = uint32_t(node) - blockBase;
    if (node == NO_NODE || at >= blockSize || blockSize - at < 2 || blockData[at] != NODE_START) return false;
    const uint8_t* const end = blockData + blockSize;
    count = 0;
    const uint8_t* stop = copyProperties(blockData + at + 2, end, count);
    // The properties run on past the block. The count and the buffer hold a partial result here,
    // which passProperties() overwrites from the start.
    if (stop == end || *stop == NODE_ESCAPE) return false;
    // Done only now that the outcome is certain, to keep the scanned-byte count right and leave
    // the position just past the terminator, as passProperties() does. For a node at 100 with
    // three plain property bytes the terminator is at 105 and the position becomes 106.
    seek(uint32_t(node));  // within the block
    consume(size_t(stop - (blockData + slotPosition)) + 1);
    rememberProperties(node, uint32_t(NodeOffset(node) + (stop - (blockData + at))), *stop);
    return true;
}

bool FileLoader::readNodeProperties(NodeOffset node, const uint8_t*& data, uint32_t& size)
{
    uint32_t count = 0;
    if (!passPropertiesInBlock(node, count) && !passProperties(node, count)) return false;
    data = buffer.data();
    size = count;
    return true;
}

bool FileLoader::readNodePropertyStream(NodeOffset node, PropertyStream& stream)
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!readNodeProperties(node, data, size)) {
        // An empty stream makes the fixed-size reads answer false, so a caller that ignores the
        // failure does not read a former node's bytes.
        stream.init(nullptr, 0);
        return false;
    }
    stream.init(data, size);
    return true;
}

// Framing bytes go out with escape false, so that readers take them as marks; data goes out with
// it true, so 10 FE becomes 10 FD FE. A failure part way leaves the bytes already written in the
// file.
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
    return writeEscaped(&start, 1, false) && writeEscaped(&type, 1, true);
}

bool FileLoader::writeNodeEnd()
{
    const uint8_t end = NODE_END;
    return writeEscaped(&end, 1, false);
}

bool FileLoader::writeProperties(const uint8_t* data, uint16_t length)
{
    return writeEscaped(data, length, true);
}

bool ItemLoader::writeAttribute(uint8_t attribute, const void* data, uint16_t length)
{
    // The attribute, then the data's length in little-endian order: 300 is written as 2C 01. The
    // length counts the data before escaping, which is what a reader sees once the properties are
    // unescaped.
    uint8_t header[3] = {attribute};
    writeLE16(header + 1, length);
    return writeEscaped(header, 3, true) && writeEscaped(static_cast<const uint8_t*>(data), length, true);
}

bool ItemLoader::writeFlags(uint32_t flags)
{
    uint8_t bytes[4];
    writeLE32(bytes, flags);
    return writeEscaped(bytes, 4, true);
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
    value = readLE16(cursor);
    cursor += 2;
    return true;
}

bool PropertyStream::readU32(uint32_t& value)
{
    if (size() < 4) return false;
    value = readLE32(cursor);
    cursor += 4;
    return true;
}

// The length counts all stored bytes, but the text ends at the first zero among them. From 05 00
// 'a' 'b' 00 'c' 'd' the text is "ab", and the cursor still passes all seven bytes, so the next
// read begins in the right place.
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
