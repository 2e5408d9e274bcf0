// The diagnostic logger's seven lines and its single instance.
#include "server/Logger.h"

#include <gtest/gtest.h>

TEST(Logger, PrintsOneFieldPerLineWithTheKindNamed)
{
    struct Case {
        int kind;
        const char* name;
    };
    // Kinds outside 0 to 2, on either side, must leave the name empty: 7 gives "Type: " and then
    // the line break.
    const Case cases[] = {{0, "event"}, {1, "warning"}, {2, "error"}, {7, ""}, {-1, ""}};
    for (const Case& c : cases) {
        // Capture starts anew for each case, since GetCapturedStdout ends it.
        testing::internal::CaptureStdout();
        Logger::getInstance()->logMessage("net", c.kind, 3, "lost", "accept", 42, "Startup.cpp");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Channel: net\nType: ") + c.name +
                      "\nLevel: 3\nMessafe: lost\nFunc: accept\nLine: 42\nFile: Startup.cpp\n");
    }
}

TEST(Logger, EveryCallAnswersTheSameInstance)
{
    // Compares the pointers, so an equal copy would not pass.
    EXPECT_EQ(Logger::getInstance(), Logger::getInstance());
}
