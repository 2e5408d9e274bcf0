// Process tests with characters of their own: each written as a player file of one test account
// (where it stands, its temple the town's, its level, health, mana, access, skull, sex, vocation
// and the items in its slots), the server started on the demo world with them, and clients that
// log them in.
#pragma once

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/WorldServer.h"

constexpr uint32_t TEST_ACCOUNT = 700;
// The town's temple; the street south of it runs along y 108 from x 101 to 138.
inline const Position TOWN_TEMPLE(106, 104, 7);

struct Character {
    std::string name;
    Position at;
    int32_t level = 20;
    int64_t experience = 98800;  // level 20's
    int32_t health = 1000, healthMax = 1000;
    int32_t access = 0;
    int32_t skull = 0;           // 3 white, 4 red
    int32_t skullTicks = -1;     // ms the skull lasts; -1: an hour for a skull, none without
    int32_t sex = 1;             // 1 male
    int32_t vocation = 4;        // a knight
    int32_t mana = 50, manaMax = 50;
    int32_t magicLevel = 0;
    std::vector<std::pair<int32_t, std::string>> slots = {};  // inventory slot and the item element in it
};

inline std::string positionAttributes(const Position& at)
{
    return "x=\"" + std::to_string(at.x) + "\" y=\"" + std::to_string(at.y) + "\" z=\"" + std::to_string(at.z) + "\"";
}

inline std::string characterFile(const Character& c)
{
    const int32_t skullTicks = c.skullTicks >= 0 ? c.skullTicks : (c.skull ? 3600000 : 0);
    std::string inventory = "<inventory>";
    for (const auto& [slot, item] : c.slots)
        inventory += "<slot slotid=\"" + std::to_string(slot) + "\">" + item + "</slot>";
    inventory += "</inventory>";
    return "<player name=\"" + c.name + "\" account=\"" + std::to_string(TEST_ACCOUNT) + "\" sex=\"" +
           std::to_string(c.sex) + "\" lookdir=\"2\" exp=\"" + std::to_string(c.experience) + "\" voc=\"" +
           std::to_string(c.vocation) + "\" level=\"" + std::to_string(c.level) + "\" access=\"" +
           std::to_string(c.access) + "\" cap=\"400\" maglevel=\"" + std::to_string(c.magicLevel) +
           "\" lastlogin=\"0\" premticks=\"0\" promoted=\"0\" banned=\"0\" maxdepotitems=\"1000\"><spawn " +
           positionAttributes(c.at) + "/><temple " + positionAttributes(TOWN_TEMPLE) + "/><skull type=\"" +
           std::to_string(c.skull) + "\" kills=\"0\" ticks=\"" + std::to_string(skullTicks) +
           "\" absolve=\"0\"/><health now=\"" + std::to_string(c.health) + "\" max=\"" + std::to_string(c.healthMax) +
           "\" food=\"0\"/><mana now=\"" + std::to_string(c.mana) + "\" max=\"" + std::to_string(c.manaMax) +
           "\" spent=\"0\"/><look type=\"128\" head=\"0\" body=\"0\" legs=\"0\" feet=\"0\"/>" + inventory +
           "</player>";
}

class CharacterServerTest : public WorldServerTest {
protected:
    // The characters' files and their account (password "pw"), then the server with the settings.
    void start(const std::vector<Character>& characters, const std::string& extraConfig = "",
               const std::string& binary = SERVER_BINARY)
    {
        std::string account = "<account pass=\"pw\" type=\"1\" premDays=\"0\"><characters>";
        for (const Character& c : characters) {
            account += "<character name=\"" + c.name + "\"/>";
            dir.write("players/" + fileName(c.name) + ".xml", characterFile(c));
        }
        dir.write("accounts/" + std::to_string(TEST_ACCOUNT) + ".xml", account + "</characters></account>");
        startServer(extraConfig, binary);
    }
    std::unique_ptr<GameClient> enterAs(const std::string& name) const { return enter(name, TEST_ACCOUNT, "pw"); }
    static std::string fileName(const std::string& name)
    {
        std::string file = name;
        for (char& ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        return file;
    }
};
