// Reading a GNU ld map file: symbol lines are "0x" and sixteen hexadecimal digits, blanks and the
// name; section and object lines carry a second number (their size) and are passed over.
#include "server/SymbolMap.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

constexpr size_t ADDRESS_CHARS = 18;  // "0x" and sixteen digits

}  // namespace

bool SymbolMap::read(std::istream& in)
{
    lowest_ = LOWEST_START;
    highest_ = 0;
    std::string line;
    bool atText = false;
    while (!atText && std::getline(in, line)) atText = line.compare(0, 5, ".text") == 0;
    if (!atText) return false;

    // The first member of a library archive ends the program's own code.
    while (std::getline(in, line) && line.find(".a(") == std::string::npos) {
        const size_t at = line.find("0x");
        if (at == std::string::npos) continue;
        const uint64_t address = std::strtoull(line.substr(at, ADDRESS_CHARS).c_str(), nullptr, 0);
        if (address == 0) continue;
        size_t name = std::min(at + ADDRESS_CHARS, line.size());
        while (name < line.size() && (line[name] == ' ' || line[name] == '\t')) ++name;
        if (line.compare(name, 2, "0x") == 0) continue;
        symbols_[address] = line.substr(name);
        if (address < lowest_) lowest_ = address;
        if (address > highest_) highest_ = address;
    }
    return true;
}

bool SymbolMap::toMapAddress(uint64_t address, uint64_t& mapAddress) const
{
    if (address < loadOffset_) return false;
    mapAddress = address - loadOffset_;
    return mapAddress >= lowest_ && mapAddress <= highest_;
}

bool SymbolMap::inRange(uint64_t address) const
{
    uint64_t mapAddress;
    return toMapAddress(address, mapAddress);
}

const char* SymbolMap::nameOf(uint64_t address) const
{
    uint64_t mapAddress;
    if (!toMapAddress(address, mapAddress)) return nullptr;
    const auto above = symbols_.upper_bound(mapAddress);
    if (above == symbols_.begin() || above == symbols_.end()) return nullptr;
    return std::prev(above)->second.c_str();
}
