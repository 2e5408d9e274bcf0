/*
 * Runs the server in a scratch directory, first without a config.lua and then with one that breaks
 * off after the equals sign, and expects the same load error and a failure status both times.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

TEST(StartupConfig, BrokenOrMissingConfigEndsStartUpWithTheError)
{
    ScratchDir dir;
    const std::string server = SERVER_BINARY;
    for (bool present : {false, true}) {
        if (present) dir.write("config.lua", "motd = ");
        const ProcessResult run = runCommand(server, dir.path(), false);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(":: Loading lua script config.lua... \n\nError: Unable to load config.lua!"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(":: Initializing the random numbers... [done]"), std::string::npos);
    }
}
