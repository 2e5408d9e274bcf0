// The base of the process tests that speak to the world over TCP: the server binary running on a
// copy of the demo world in a scratch folder, on a free loopback port, and game clients that log
// characters into it and read their login packet.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "GameClient.h"
#include "ServerProcess.h"
#include "support/TestSupport.h"

constexpr uint32_t DEMO_ACCOUNT = 123456;

// The last message of the login packet.
inline bool isLastLoginText(const ServerMessage& msg)
{
    return msg.text == "It is your first visit." || msg.text.rfind("Your last visit was on ", 0) == 0;
}

class WorldServerTest : public ::testing::Test {
protected:
    // The demo world with the test settings, then the extra lines, which override them; the
    // server binary, or another build of it that a test names; the files the test writes over
    // the demo world's, written once that is copied.
    void startServer(const std::string& extraConfig = "", const std::string& binary = SERVER_BINARY,
                     const std::function<void()>& overDemo = {})
    {
        port = findFreePort();
        ASSERT_NE(port, 0);
        copyDemoWorld(dir.path());
        if (overDemo) overDemo();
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
