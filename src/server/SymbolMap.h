// Symbol names by address, read from the text map file the linker writes for a program, so a
// crash report can name the functions its addresses fall into.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>

class SymbolMap {
public:
    // Reads the symbol lines that follow the first ".text" line; false (nothing read) when the
    // file has no such line. Lines before it are the linker's archive and discard lists.
    bool read(std::istream& in);

    // The program's load offset: the map holds link-time addresses, a position-independent
    // program runs this many bytes above them. Addresses below are taken at run time.
    void setLoadOffset(uint64_t offset) { loadOffset_ = offset; }

    // The name of the symbol an address lies in: the entry below it, for addresses from the
    // lowest to (not including) the highest symbol address; nullptr otherwise.
    const char* nameOf(uint64_t address) const;
    // From the lowest to the highest symbol address, both included.
    bool inRange(uint64_t address) const;

    size_t size() const { return symbols_.size(); }
    uint64_t lowest() const { return lowest_; }  // map addresses, without the load offset
    uint64_t highest() const { return highest_; }

private:
    bool toMapAddress(uint64_t address, uint64_t& mapAddress) const;

    std::map<uint64_t, std::string> symbols_;
    uint64_t lowest_ = LOWEST_START;
    uint64_t highest_ = 0;
    uint64_t loadOffset_ = 0;

    // Not the largest address: a map whose symbols all lie above it keeps this as its lowest.
    static constexpr uint64_t LOWEST_START = 0xFFFFFF;
};
