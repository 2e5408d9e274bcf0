// The base of the process tests that speak to the world over TCP: the server binary running on a
// copy of the demo world in a scratch folder, on a free loopback port, and game clients that log
// characters into it and read their login packet.
#pragma once

#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "LoginClient.h"
#include "ServerProcess.h"
#include "support/TestSupport.h"

constexpr uint32_t DEMO_ACCOUNT = 123456;

// Pieces of client messages.
inline std::string wireOpcode(uint8_t opcode)
{
    return std::string(1, char(opcode));
}
inline std::string wireByte(uint8_t value)
{
    return std::string(1, char(value));
}
inline std::string wirePosition(const Position& at)
{
    return wireU16(uint16_t(at.x)) + wireU16(uint16_t(at.y)) + wireByte(uint8_t(at.z));
}

// A knight of level 8 standing (and at home) at the position, with the inventory and depots
// given as the elements of a player file.
inline std::string knightOf(const std::string& name, uint32_t account, int32_t sex, const Position& at,
                            const std::string& inventory, const std::string& depots = "")
{
    const std::string pos =
        "x=\"" + std::to_string(at.x) + "\" y=\"" + std::to_string(at.y) + "\" z=\"" + std::to_string(at.z) + "\"";
    return "<player name=\"" + name + "\" account=\"" + std::to_string(account) + "\" sex=\"" + std::to_string(sex) +
           "\" lookdir=\"2\" exp=\"4200\" voc=\"4\" level=\"8\" access=\"0\" cap=\"400\" maglevel=\"1\" "
           "lastlogin=\"0\" premticks=\"0\" promoted=\"0\" banned=\"0\" maxdepotitems=\"1000\"><spawn " +
           pos + "/><temple " + pos +
           "/><health now=\"185\" max=\"185\" food=\"0\"/><mana now=\"35\" max=\"35\" spent=\"0\"/>"
           "<look type=\"128\" head=\"0\" body=\"0\" legs=\"0\" feet=\"0\"/><inventory>" +
           inventory + "</inventory><depots>" + depots + "</depots></player>";
}

// The last message of the login packet.
inline bool isLastLoginText(const ServerMessage& msg)
{
    return msg.text == "It is your first visit." || msg.text.rfind("Your last visit was on ", 0) == 0;
}

class WorldServerTest : public ::testing::Test {
protected:
    // The demo world with the test settings, then the extra lines, which override them; the
    // server binary, or another build of it that a test names.
    void startServer(const std::string& extraConfig = "", const std::string& binary = SERVER_BINARY)
    {
        port = findFreePort();
        ASSERT_NE(port, 0);
        copyDemoWorld(dir.path());
        dir.write("config.lua", frontDoorConfig(port) + extraConfig);
        server = std::make_unique<ServerProcess>(binary, dir.path());
        ASSERT_TRUE(server->waitUntilRunning()) << server->output();
    }
    static const std::set<uint16_t>& counted()
    {
        static const std::set<uint16_t> ids = GameClient::countedItems(std::string(SOURCE_ROOT) + "/data/items/items.vkb");
        return ids;
    }
    std::unique_ptr<GameClient> client() const { return std::make_unique<GameClient>(port, counted()); }
    // Logged in, with the whole login packet read.
    std::unique_ptr<GameClient> enter(const std::string& name, uint32_t account = DEMO_ACCOUNT,
                                      const std::string& password = "demo") const
    {
        auto game = client();
        EXPECT_TRUE(game->login(account, name, password)) << name;
        EXPECT_TRUE(game->waitFor(0xB4, isLastLoginText)) << name << "\n" << server->output();
        return game;
    }
    std::string playerFile(const std::string& name) const { return readWholeFile(dir.file("players/" + name + ".xml")); }

    ScratchDir dir;
    uint16_t port = 0;
    std::unique_ptr<ServerProcess> server;  // declared last: killed before the folder goes
};
