// Test maps drawn as rows of characters, the first row northmost, one character per square:
//   '.' grass            '#' grass with a wall          ' ' no tile
//   'w' water (a ground that blocks walking)            'c' grass with a creature on it
//   'm' grass with a table (a moveable blocker)         '^' grass with stairs (a floor change)
//   'p' grass with a teleport                           'b' grass with a boulder (no projectile stop)
// Any other character is grass, so a drawing can mark squares (S, T, digits) and find them.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CreatureFixtures.h"
#include "support/ItemFixtures.h"
#include "world/Map.h"
#include "world/Tile.h"

class DrawnMap {
public:
    explicit DrawnMap(const std::vector<std::string>& rows, const Position& mapOrigin = Position(100, 100, 7))
        : origin(mapOrigin)
    {
        draw(rows, origin.z);
    }

    // Adds a floor; its first character lies at the origin's x and y.
    void draw(const std::vector<std::string>& rows, int32_t z)
    {
        drawings.push_back({rows, z});
        for (size_t row = 0; row < rows.size(); ++row) {
            for (size_t column = 0; column < rows[row].size(); ++column) {
                const char glyph = rows[row][column];
                if (glyph == ' ') continue;
                const int32_t x = origin.x + int32_t(column);
                const int32_t y = origin.y + int32_t(row);
                map.setTile(x, y, z, glyph == 'w' ? testitems::WATER_GROUND : testitems::GRASS);
                Tile* tile = map.getTile(x, y, z);
                if (glyph == 'c') {
                    TestCreature& creature = creatures.emplace_back("blocker");
                    creature.pos = Position(x, y, z);
                    tile->addThing(&creature);
                }
                const uint16_t item = glyph == '#' ? testitems::WALL
                                      : glyph == 'm' ? testitems::TABLE
                                      : glyph == '^' ? testitems::STAIRS
                                      : glyph == 'p' ? testitems::TELEPORT
                                      : glyph == 'b' ? testitems::BOULDER
                                                     : 0;
                if (item != 0) tile->addThing(Item::create(item));
            }
        }
    }

    // Every square drawn with the mark, in reading order, on all floors.
    std::vector<Position> find(char mark) const
    {
        std::vector<Position> found;
        for (const Drawing& drawing : drawings) {
            for (size_t row = 0; row < drawing.rows.size(); ++row) {
                for (size_t column = 0; column < drawing.rows[row].size(); ++column) {
                    if (drawing.rows[row][column] == mark)
                        found.emplace_back(origin.x + int32_t(column), origin.y + int32_t(row), drawing.z);
                }
            }
        }
        return found;
    }

    // The one square with the mark; fails the test when there is not exactly one.
    Position at(char mark) const
    {
        const std::vector<Position> found = find(mark);
        EXPECT_EQ(found.size(), 1u) << "mark " << mark;
        return found.empty() ? Position() : found.front();
    }

    Map map;
    Position origin;

private:
    struct Drawing {
        std::vector<std::string> rows;
        int32_t z;
    };
    std::vector<Drawing> drawings;
    std::deque<TestCreature> creatures;  // stand on the tiles; the map takes no references
};
