// The node-tree reader on any file: a depth-first walk of every node, as the loaders walk, with
// and without the read cache. Both walks must agree; on a well-formed tree they must give what a
// plain reading of the framing gives, and every walk stays linear in the file's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "world/FileLoader.h"

namespace {

struct NodeSeen {
    NodeOffset offset;
    uint8_t type;
    std::string properties;
    bool operator==(const NodeSeen&) const = default;
};

struct Walk {
    std::vector<NodeSeen> nodes;
    bool failed = false;
    uint64_t bytesScanned = 0;
};

// The loaders' order: a node's properties, then its first child and the subtree below it, then
// the node's next sibling.
Walk walkWithLoader(const std::string& path, bool caching, size_t nodeBound)
{
    Walk walk;
    FileLoader loader;
    NodeOffset node = NO_NODE;
    uint8_t type = 0;
    if (!loader.open(path.c_str(), false, caching) || !loader.firstChild(NO_NODE, node, type)) {
        walk.failed = true;
        return walk;
    }
    std::vector<NodeOffset> parents;
    for (;;) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!loader.readNodeProperties(node, data, size)) break;
        walk.nodes.push_back({node, type, std::string(reinterpret_cast<const char*>(data), size)});
        FUZZ_CHECK(walk.nodes.size() <= nodeBound);  // a node revisited

        NodeOffset next = NO_NODE;
        if (!loader.firstChild(node, next, type)) break;
        if (next != NO_NODE) {
            parents.push_back(node);
            node = next;
            continue;
        }
        // The node's subtree is done: its next sibling, else its parent's, up to the root.
        bool failed = false;
        while (!parents.empty()) {
            if (!loader.nextSibling(node, next, type)) {
                failed = true;
                break;
            }
            if (next != NO_NODE) break;
            node = parents.back();
            parents.pop_back();
        }
        if (failed) break;
        if (parents.empty() && next == NO_NODE) {
            walk.bytesScanned = loader.getBytesScanned();
            return walk;
        }
        node = next;
    }
    walk.failed = true;
    walk.bytesScanned = loader.getBytesScanned();
    return walk;
}

// The framing read plainly: from the root at offset 4, a start byte, the type byte whatever its
// value, properties with their escapes, child nodes, the end byte. Nothing when the root does not
// end within the file.
bool readTree(const uint8_t* data, size_t size, std::vector<NodeSeen>& nodes)
{
    if (size < 6 || data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != 0 || data[4] != NODE_START) return false;
    size_t at = 4;
    size_t depth = 0;
    for (;;) {
        // At a node's start byte.
        if (at + 1 >= size) return false;
        NodeSeen node{NodeOffset(at), data[at + 1], {}};
        at += 2;
        while (at < size && data[at] != NODE_START && data[at] != NODE_END) {
            if (data[at] == NODE_ESCAPE) {
                if (++at >= size) return false;
            }
            node.properties += char(data[at++]);
        }
        if (at >= size) return false;
        nodes.push_back(std::move(node));
        ++depth;
        // Ends of nodes, until the next start or the root's end.
        while (data[at] == NODE_END) {
            if (--depth == 0) return true;
            if (++at >= size) return false;
        }
        // Properties after a child's end are not part of the framing: the tree is not well-formed.
        if (data[at] != NODE_START) return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::Scratch::get().write("tree.bin", data, size);
    // Every node takes at least its start and type bytes (its end byte when the file has it).
    const size_t nodeBound = size / 2 + 1;
    const Walk cached = walkWithLoader(path, true, nodeBound);
    const Walk direct = walkWithLoader(path, false, nodeBound);
    FUZZ_CHECK(cached.failed == direct.failed);
    FUZZ_CHECK(cached.nodes == direct.nodes);
    // Each byte is gone through a bounded number of times, whatever the file.
    FUZZ_CHECK(cached.bytesScanned <= 8 * uint64_t(size) + 64);
    FUZZ_CHECK(direct.bytesScanned <= 8 * uint64_t(size) + 64);

    std::vector<NodeSeen> tree;
    if (readTree(data, size, tree)) {
        FUZZ_CHECK(!cached.failed);
        FUZZ_CHECK(cached.nodes == tree);
    }
    return 0;
}
