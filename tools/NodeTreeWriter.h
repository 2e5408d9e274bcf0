// The loader's own write side, as the data tools use it: a file made anew, property bytes of
// any length (escaped, in runs the writer takes), unescaped runs for deliberately broken files,
// and a close that tells whether everything reached the file.
#pragma once

#include <cstdio>
#include <string>

#include "world/FileLoader.h"

class NodeTreeWriter : public FileLoader {
public:
    bool create(const std::string& path) { return open(path.c_str(), true, false); }
    bool raw(const std::string& bytes)
    {
        return writeEscaped(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
    }
    bool properties(const std::string& bytes)
    {
        for (size_t at = 0; at < bytes.size(); at += 0xFFFF) {
            const size_t n = bytes.size() - at < 0xFFFF ? bytes.size() - at : 0xFFFF;
            if (!writeProperties(reinterpret_cast<const uint8_t*>(bytes.data() + at), uint16_t(n))) return false;
        }
        return true;
    }
    bool close()
    {
        if (!file) return false;
        const bool ok = std::fflush(file) == 0 && !std::ferror(file);
        std::fclose(file);
        file = nullptr;
        return ok;
    }
};
