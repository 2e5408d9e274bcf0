// The interface of the map loaders: each reads one map file format into a Map. A loader object
// lives for one load only.
#pragma once

#include <string>

class Map;

class IOMap {
public:
    IOMap() = default;
    virtual ~IOMap() = default;
    IOMap(const IOMap&) = delete;
    IOMap& operator=(const IOMap&) = delete;

    virtual const char* getFormatName() const = 0;
    // True when the file was read into the map.
    virtual bool loadMap(Map* map, const std::string& fileName) = 0;
};
