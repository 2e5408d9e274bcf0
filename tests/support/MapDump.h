// Text dumps of tiles and maps, so tests compare what loaded as one readable string: the
// protection zone, the ground, the splash, the top and down items in stack order with their
// ids, counts, action and unique ids, texts, teleport destinations, depot ids, whether they came
// with the map, and container contents front first. Also a load-and-dump for comparing loaders.
#pragma once

#include <sstream>
#include <utility>
#include <string>

#include <gtest/gtest.h>

#include "world/Container.h"
#include "world/IOMap.h"
#include "world/Item.h"
#include "world/Map.h"
#include "world/Teleport.h"
#include "world/Tile.h"

inline std::string dumpItem(const Item& item)
{
    std::ostringstream out;
    out << item.getId();
    if (item.getCountOrSubtype() != 0) out << " x" << int(item.getCountOrSubtype());
    if (item.getActionId() != 0) out << " aid " << item.getActionId();
    if (item.getUniqueId() != 0) out << " uid " << item.getUniqueId();
    if (!item.getText().empty()) out << " text '" << item.getText() << "'";
    if (!item.getSpecialDescription().empty()) out << " desc '" << item.getSpecialDescription() << "'";
    if (item.getCharges() != 0) out << " charges " << item.getCharges();
    if (const auto* teleport = dynamic_cast<const Teleport*>(&item)) {
        const Position& dest = teleport->getDestPos();
        out << " to " << dest.x << "," << dest.y << "," << dest.z;
    }
    if (item.isLoadedFromMap()) out << " map";
    if (const auto* container = dynamic_cast<const Container*>(&item)) {
        if (container->getDepotId() != 0) out << " depot " << container->getDepotId();
        out << " {";
        for (auto inner = container->itemsBegin(); inner != container->itemsEnd(); ++inner)
            out << (inner == container->itemsBegin() ? "" : ", ") << dumpItem(**inner);
        out << "}";
    }
    return out.str();
}

// "pz ground 4526 | splash 2019 | top [1100 map] | down [2376 map, 1987 map {2148 x5}] | special 1"
// with empty parts left out.
inline std::string dumpTile(const Tile& tile)
{
    std::ostringstream out;
    const char* separator = "";
    const auto part = [&](const std::string& text) {
        out << separator << text;
        separator = " | ";
    };
    const auto list = [](const std::vector<Item*>& items) {
        std::string text;
        for (const Item* item : items) text += (text.empty() ? "" : ", ") + dumpItem(*item);
        return "[" + text + "]";
    };
    if (tile.isProtectionZone()) part("pz");
    if (tile.getGround()) part("ground " + dumpItem(*tile.getGround()));
    if (tile.getSplash()) part("splash " + dumpItem(*tile.getSplash()));
    if (!tile.getTopItems().empty()) part("top " + list(tile.getTopItems()));
    if (!tile.getDownItems().empty()) part("down " + list(tile.getDownItems()));
    if (tile.getSpecialItemCount() != 0) part("special " + std::to_string(tile.getSpecialItemCount()));
    return out.str();
}

// The dump of the tile there, or "no tile".
inline std::string dumpTileAt(const Map& map, int32_t x, int32_t y, int32_t z)
{
    const Tile* tile = map.getTile(x, y, z);
    return tile ? dumpTile(*tile) : "no tile";
}

// Every tile within the map's width and height on every floor, one line each with its position;
// the count of tiles found there comes first, so tiles outside the size are missed only if both
// dumps miss the same number.
inline std::string dumpMap(const Map& map)
{
    std::ostringstream lines;
    size_t found = 0;
    for (int32_t z = 0; z <= MAX_FLOOR; ++z) {
        for (int32_t y = 0; y < map.getHeight(); ++y) {
            for (int32_t x = 0; x < map.getWidth(); ++x) {
                const Tile* tile = map.getTile(x, y, z);
                if (!tile) continue;
                ++found;
                lines << x << " " << y << " " << z << ": " << dumpTile(*tile) << "\n";
            }
        }
    }
    return std::to_string(map.tileCount()) + " tiles, " + std::to_string(found) + " within the size\n" + lines.str();
}

// Runs the loader on the file into the map; what it prints goes to `output`.
inline bool loadCapturing(IOMap&& loader, Map& map, const std::string& file, std::string& output)
{
    testing::internal::CaptureStdout();
    const bool loaded = loader.loadMap(&map, file);
    output = testing::internal::GetCapturedStdout();
    return loaded;
}

// Loads the file with the loader into a map of its own and dumps it; the map goes again before
// the next load, so unique ids are free for it. Fails the test when the load fails or reports
// anything it left out.
inline std::string loadAndDump(IOMap&& loader, const std::string& file)
{
    Map map;
    std::string output;
    const bool loaded = loadCapturing(std::move(loader), map, file, output);
    EXPECT_TRUE(loaded) << file << "\n" << output;
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
    return "width " + std::to_string(map.getWidth()) + ", height " + std::to_string(map.getHeight()) +
           ", spawn file " + map.getSpawnFile() + "\n" + dumpMap(map);
}
