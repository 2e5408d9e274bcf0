// Start-up of the server process: its console lines in order, each failure that ends it with
// "Error: " and a failure status, and the map that cannot be loaded, which ends it at once.
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "LoginClient.h"
#include "ServerProcess.h"
#include "foundation/Socket.h"
#include "support/TestSupport.h"

namespace {

class Startup : public ::testing::Test {
protected:
    // Sets up the whole world anew on each call, so a loop can call it once per case. The table
    // tests depend on this: a file that one case removed or broke has to be back in place before
    // the next case runs.
    void writeWorld(const std::string& extraConfig = "")
    {
        // Kept in the fixture because the login client and the test that occupies the port need
        // the same number that goes into config.lua.
        port = findFreePort();
        // The demo world is copied first, so that the files written below replace its own versions
        // and not the other way round.
        copyDemoWorld(dir.path());
        // The extra settings come last. Lua runs the file from top to bottom, so an assignment in
        // them wins over an earlier one of the same name, and "autosave = nil" takes away a value
        // set before it.
        dir.write("config.lua", frontDoorConfig(port) + "servername = \"Demo\"\n" + extraConfig);
        dir.write("queue.xml", "<queue/>");
        dir.write("accounts/1.xml", "<account pass=\"a\" type=\"0\" premDays=\"0\">"
                                    "<characters><character name=\"One\"/></characters></account>");
    }
    // Runs the server to its end; standard input is empty, so a start-up error ends it at once.
    ProcessResult runToEnd() const { return runCommand(std::string("'") + SERVER_BINARY + "'", dir.path()); }

    // One directory serves a whole test, including all rounds of a loop, so what one round leaves
    // there is still present in the next unless writeWorld overwrites it.
    ScratchDir dir;
    // Stays 0 until writeWorld has run, so call that before anything that connects or listens.
    uint16_t port = 0;
};

// Each text must follow the one before it in the output.
void expectInOrder(const std::string& output, const std::vector<std::string>& texts)
{
    // Each search begins just past the previous match, so two texts cannot share characters, while
    // other output may lie between them. Texts that must touch have to be passed as one string.
    size_t at = 0;
    for (const std::string& text : texts) {
        const size_t found = output.find(text, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: \"" << text << "\"\n" << output;
        // EXPECT_NE does not leave the function. Going on would add the text's length to npos,
        // which wraps round to a small offset, and the later texts would then be searched for from
        // the wrong place.
        if (found == std::string::npos) return;
        at = found + text.size();
    }
}

}  // namespace

TEST_F(Startup, LoadsInOrderAndListensOnTheConfiguredPort)
{
    writeWorld("worldtype = \"pvp-enforced\"\nmd5passwords = \"Yes\"\n");
    ServerProcess server(SERVER_BINARY, dir.path());
    ASSERT_TRUE(server.waitUntilRunning()) << server.output();
    // One copy is taken for all the checks below, so they judge the same text even if the server
    // goes on printing.
    const std::string output = server.output();
    // The banner: eight lines, each beginning with "::".
    size_t lineStart = 0;
    for (int line = 0; line < 8; ++line) {
        EXPECT_EQ(output.compare(lineStart, 2, "::"), 0) << "banner line " << line << "\n" << output;
        // The next line starts one past the newline, which is at most the length of the output.
        // The compare above therefore never gets a start position that would make it throw.
        lineStart = output.find('\n', lineStart) + 1;
    }
    // 38 is the length of the expected text with its trailing blank. The line has to follow the
    // eight banner lines directly, with nothing between them.
    EXPECT_EQ(output.compare(lineStart, 38, ":: Initializing the random numbers... "), 0) << output;
    // Most texts hold a full line with its newline, so a changed padding or a missing [done]
    // fails. The map text stops at "Loaded in " and goes on with " s", which leaves the measured
    // time free to vary.
    expectInOrder(output, {":: Initializing the random numbers... [done]\n",
                           ":: Loading lua script config.lua... [done]\n",
                           ":: Loading actions.xml...           [done]\n",
                           ":: Loading items.vkb...             [done]\n",
                           ":: Loading items.xml...             [done]\n",
                           ":: Loading guilds.xml...            [done]\n",
                           ":: Loading queue.xml...             [done]\n",
                           ":: World Type: PVP-ENFORCED\n",
                           ":: Loading map from: VKBM\nMap size: 256x256\nMap description: Demo town\nLoaded in ",
                           " s\n",
                           ":: Loading houses.xml...            [done]\n",
                           ":: Loading pvparena.xml...          [done]\n",
                           ":: Loading readables.xml...         [done]\n",
                           ":: Global IP address:     127.0.0.1\n::\n",
                           "WARNING: Local IP detected!\n\n",
                           ":: Starting Server... [done]\n:: Demo Server Running...\n"});
    EXPECT_EQ(output.find("MD5"), std::string::npos);  // only exactly "yes" switches digests on
    // A real login shows that the configured port is being served. It also shows that the plain
    // password from the account file is accepted although md5passwords is set to "Yes".
    EXPECT_TRUE(LoginClient(port).accountLogin(1, "a"));
}

TEST_F(Startup, TheAutomaticSaveIsOffBelowOneMinuteAndSaidSoAfterTheLastLoadingStep)
{
    struct Case {
        const char* setting;
        bool disabled;
    };
    const Case cases[] = {
        {"autosave = 0\n", true},
        {"autosave = -2\n", true},
        {"autosave = nil\n", true},  // start-up reads a missing key as 0
        {"autosave = 15\n", false},
        {"", false},  // the demo configuration's 30 minutes
    };
    for (const Case& c : cases) {
        writeWorld(c.setting);
        std::remove(dir.file("server.log").c_str());  // the last case's, which says it was running
        // Declared inside the loop, so this server object is destroyed before the next case
        // rewrites the world in the same directory.
        ServerProcess server(SERVER_BINARY, dir.path());
        ASSERT_TRUE(server.waitUntilRunning()) << server.output();
        const std::string output = server.output();
        if (c.disabled) {
            // The notice is joined to the readables line in one string, so nothing may be printed
            // between the two. The starting line only has to come somewhere after them.
            expectInOrder(output, {":: Loading readables.xml...         [done]\n:: Auto server save disabled!\n",
                                   ":: Starting Server... [done]\n"});
        } else {
            EXPECT_EQ(output.find("Auto server save"), std::string::npos) << c.setting << output;
        }
    }
}

TEST_F(Startup, GlobalAddressFromTheCommandLineIsListedAndLoopbackClientsStillGetLoopback)
{
    writeWorld();
    // The address is handed over as a command line argument, and the configuration is left as
    // writeWorld made it.
    ServerProcess server(SERVER_BINARY, dir.path(), {"10.1.2.3"});
    ASSERT_TRUE(server.waitUntilRunning()) << server.output();
    const std::string output = server.output();
    EXPECT_NE(output.find(":: Global IP address:     10.1.2.3\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("WARNING: Local IP detected!"), std::string::npos);
    const std::optional<CharacterListReply> reply = LoginClient(port).accountLogin(1, "a");
    // Ends the test when no reply came, since the lines below read through the optional. The size
    // check after it protects the access to the first character in the same way.
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->characters.size(), 1u);
    EXPECT_EQ(reply->characters[0].address, "127.0.0.1");
}

TEST_F(Startup, FailingStepEndsStartUpWithItsErrorAndAFailureStatus)
{
    struct Case {
        const char* what;
        std::string extraConfig;
        const char* removed;  // a file taken away after the world was written
        const char* error;
    };
    // The rows break one step at a time, in the order of the loading steps. In the broken
    // config.lua the bad text follows valid settings, but Lua compiles a file before running it,
    // so none of those settings take effect. Three different missing files lead to the same houses
    // error.
    const Case cases[] = {
        {"no config.lua", "", "config.lua", "Unable to load config.lua!"},
        {"broken config.lua", "this is not lua", nullptr, "Unable to load config.lua!"},
        {"no actions.xml", "", "actions/actions.xml", "Unable to load actions.xml!"},
        {"no items.vkb", "", "items/items.vkb", "Could not load items.vkb!"},
        {"no items.xml", "", "items/items.xml", "Could not load /items/items.xml ...!"},
        {"no guilds.xml", "", "guilds.xml", "Could not load guilds.xml!"},
        {"no queue.xml", "", "queue.xml", "Could not load queue.xml!"},
        {"unknown world type", "worldtype = \"pvp-maybe\"\n", nullptr, "Unknown world type!"},
        {"no houses.xml", "", "houses.xml", "Could not load houses!"},
        {"no houseitems.xml", "", "houseitems.xml", "Could not load houses!"},
        {"no house file", "", "houses/Pondside.xml", "Could not load houses!"},
        {"no pvparenas.xml", "", "pvparenas.xml", "Could not load pvparena.xml!"},
        {"no readables.xml", "", "readables.xml", "Could not load readables.xml!"},
    };
    for (const Case& c : cases) {
        writeWorld(c.extraConfig);
        if (c.removed) std::remove(dir.file(c.removed).c_str());
        const ProcessResult result = runToEnd();
        // 255 sets these failures apart from the map failures further down, which end the process
        // with 1.
        EXPECT_EQ(result.status, 255) << c.what << "\n" << result.output;
        const std::string ending = std::string("\n\nError: ") + c.error;
        // The error must be the very last output, without even a newline after it. The size is
        // compared first because the subtraction is unsigned: 10 characters of output less an
        // ending of 30 would wrap to a huge position, and compare would throw.
        EXPECT_TRUE(result.output.size() >= ending.size() &&
                    result.output.compare(result.output.size() - ending.size(), ending.size(), ending) == 0)
            << c.what << "\n" << result.output;
        EXPECT_EQ(result.output.find("Server Running"), std::string::npos) << c.what;
    }
}

TEST_F(Startup, XmlMapKindLoadsTheXmlMap)
{
    writeWorld("map = \"world/town.xml\"\nmapkind = \"XML\"\n");
    ServerProcess server(SERVER_BINARY, dir.path());
    ASSERT_TRUE(server.waitUntilRunning()) << server.output();
    // The map lines are one string up to "Loaded in ", so the path and the size must follow each
    // other directly. Only the load time is left open.
    expectInOrder(server.output(), {":: World Type: PVP\n", ":: Loading map from: VKX (XML2-based)\n",
                                    ":: Loaded map world/town.xml\n:: W: 256  H: 256\nLoaded in ", " s\n",
                                    ":: Starting Server... [done]\n"});
}

TEST_F(Startup, MapThatCannotBeLoadedEndsTheProcessAtOnceWithStatusOne)
{
    struct Case {
        const char* what;
        const char* extraConfig;
        const char* brokenFile;  // written with broken content after the world
        const char* ending;
    };
    // The endings tell the stages apart. "exiting1" means that the kind was not recognised, which
    // depends on upper and lower case. "exiting2" comes after the VKBM loader was chosen and its
    // file failed, and the XML loader has a message of its own.
    const Case cases[] = {
        {"map kind in lower case", "mapkind = \"vkbm\"\n", nullptr, "FATAL: couldnt determine the map format! exiting1\n"},
        {"no map kind", "mapkind = nil\n", nullptr, "FATAL: couldnt determine the map format! exiting1\n"},
        {"node-tree map missing", "map = \"world/none.vkbm\"\n", nullptr,
         ":: Loading map from: VKBM\nFATAL: couldnt determine the map format! exiting2\n"},
        {"node-tree map broken", "", "world/town.vkbm", ":: Loading map from: VKBM\nFATAL: couldnt determine the map format! exiting2\n"},
        {"XML map missing", "map = \"world/none.xml\"\nmapkind = \"XML\"\n", nullptr,
         "FATAL: couldnt load map. exiting\n"},
        {"XML map broken", "map = \"world/town.xml\"\nmapkind = \"XML\"\n", "world/town.xml",
         "FATAL: couldnt load map. exiting\n"},
    };
    for (const Case& c : cases) {
        writeWorld(c.extraConfig);
        // Written after the world, or the copy would replace it. The text serves both kinds: its
        // tile tag is never closed, so it is not well-formed XML, and it is no node-tree map
        // either.
        if (c.brokenFile) dir.write(c.brokenFile, "<map><tile></map>");
        const ProcessResult result = runToEnd();
        EXPECT_EQ(result.status, 1) << c.what << "\n" << result.output;
        const std::string ending = c.ending;
        EXPECT_TRUE(result.output.size() >= ending.size() &&
                    result.output.compare(result.output.size() - ending.size(), ending.size(), ending) == 0)
            << c.what << "\n" << result.output;
        // "Loaded in" is what a finished map load prints, so finding it would mean that the broken
        // map had been accepted.
        EXPECT_EQ(result.output.find("Loaded in"), std::string::npos) << c.what;
    }
}

TEST_F(Startup, PortInUseFailsTheBind)
{
    writeWorld();
    // The test itself listens on the configured port before the server starts, and has to hold it
    // until the server has ended, or the bind would succeed.
    const SocketResult<SocketHandle> taken = openListeningSocket(port, 1);
    ASSERT_TRUE(taken.ok());
    const ProcessResult result = runToEnd();
    // Closed ahead of the checks, so the port is released whatever they find.
    closeSocket(taken.value);
    EXPECT_EQ(result.status, 255);
    // The line says why, in the system's words.
    EXPECT_NE(result.output.find(":: Starting Server... \n\nError: Unable to create server socket (2)! (" +
                                 std::string(std::strerror(EADDRINUSE)) + ")"),
              std::string::npos)
        << result.output;
}

TEST_F(Startup, TileThatCannotBeMarkedIsNamedBetweenItsStepAndTheError)
{
    struct Case {
        const char* file;
        std::string text;
        std::string ending;
    };
    // The expected text begins with the step's own line, which has its padding but no [done].
    // Coordinates are padded with zeros, x and y to five digits and z to three, so 112, 110, 7
    // reads 00112 / 00110 / 007. The arena case lists one tile twice, and the second entry is the
    // one refused.
    const Case cases[] = {
        {"houses.xml", "<houses><house name=\"Pondside\"><tile x=\"1\" y=\"1\" z=\"7\"/></house></houses>",
         ":: Loading houses.xml...            \nTile ( 00001 / 00001 / 007 ) is not valid!\n\nError: Could not load houses!"},
        {"pvparenas.xml",
         "<pvparenas><pvparena exitx=\"1\" exity=\"1\" exitz=\"7\"><tile x=\"112\" y=\"110\" z=\"7\"/>"
         "<tile x=\"112\" y=\"110\" z=\"7\"/></pvparena></pvparenas>",
         ":: Loading pvparena.xml...          \nTile ( 00112 / 00110 / 007 ) is already assigned to arena!\n\n"
         "Error: Could not load pvparena.xml!"},
        {"readables.xml", "<readables><readable x=\"1\" y=\"2\" z=\"7\" text=\"x\"/></readables>",
         ":: Loading readables.xml...         \nTile ( 00001 / 00002 / 007 ) is not valid!\n\n"
         "Error: Could not load readables.xml!"},
    };
    for (const Case& c : cases) {
        writeWorld();
        // Replaces the demo world's file, so it has to come after writeWorld.
        dir.write(c.file, c.text);
        const ProcessResult result = runToEnd();
        EXPECT_EQ(result.status, 255) << c.file << "\n" << result.output;
        EXPECT_TRUE(result.output.size() >= c.ending.size() &&
                    result.output.compare(result.output.size() - c.ending.size(), c.ending.size(), c.ending) == 0)
            << c.file << "\n" << result.output;
    }
}
