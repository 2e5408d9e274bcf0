// Durable writes of file images: a write replaces the file whole, an image never replaces a newer
// one of its file whichever is written first, and a failed write leaves what was there, prints
// its line and leaves no temporary file behind.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/FileImage.h"
#include "support/TestSupport.h"

namespace {

// Gives the bare names without the folder, in the order the directory iterator yields them. That
// order is unspecified, so a caller that expects more than one name has to sort them first.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

}  // namespace

TEST(FileImage, TheNewestImageStandsWhicheverIsWrittenFirst)
{
    struct Case {
        const char* what;
        bool olderFirst;
    };
    const Case cases[] = {{"older written first", true}, {"newer written first", false}};
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string path = dir.write("queue.xml", "before");
        const FileImage older = takeFileImage(path, "older");
        // Both images are taken before either is written, so the order of taking and the order of
        // writing can differ, as they do in the second case.
        const FileImage newer = takeFileImage(path, "newer");
        EXPECT_LT(older.taken, newer.taken) << c.what;
        if (c.olderFirst) {
            EXPECT_TRUE(writeFileImage(older)) << c.what;
            EXPECT_EQ(readWholeFile(path), "older") << c.what;
            EXPECT_TRUE(writeFileImage(newer)) << c.what;
        } else {
            EXPECT_TRUE(writeFileImage(newer)) << c.what;
            // Dropping an image because a newer one stands counts as success, hence true here as
            // well.
            EXPECT_TRUE(writeFileImage(older)) << c.what;  // dropped: the newer content stands
        }
        EXPECT_EQ(readWholeFile(path), "newer") << c.what;
        // A temporary file left behind would show up as a second name.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"queue.xml"}) << c.what;
    }
}

TEST(FileImage, ImagesOfOtherFilesDoNotHoldEachOtherBack)
{
    ScratchDir dir;
    const FileImage first = takeFileImage(dir.file("a.xml"), "a");
    // The image taken later is written first here. The earlier one must still reach its file,
    // because the order counts only between images of the same path.
    const FileImage second = takeFileImage(dir.file("b.xml"), "b");
    EXPECT_TRUE(writeFileImage(second));
    EXPECT_TRUE(writeFileImage(first));
    EXPECT_EQ(readWholeFile(dir.file("a.xml")), "a");
    EXPECT_EQ(readWholeFile(dir.file("b.xml")), "b");
}

TEST(FileImage, AFailedWriteLeavesWhatWasThereAndPrintsItsLine)
{
    struct Case {
        const char* what;
        std::string name;  // under the scratch folder, where "file" is a file and "folder" a full folder
    };
    const Case cases[] = {
        {"a folder that is a file", "file/guilds.xml"},
        {"a folder that does not exist", "none/guilds.xml"},
        {"a name that is a folder", "folder"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.write("file", "kept");
        dir.write("folder/inside", "kept");
        testing::internal::CaptureStdout();
        // The third argument is the line to print on failure. It comes out on the standard output
        // with a line end added.
        EXPECT_FALSE(writeFileImage(takeFileImage(dir.file(c.name), "new", "Failed to save " + c.name))) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to save " + c.name + "\n") << c.what;
        EXPECT_EQ(readWholeFile(dir.file("file")), "kept") << c.what;
        EXPECT_EQ(readWholeFile(dir.file("folder/inside")), "kept") << c.what;
        EXPECT_EQ(namesIn(dir.file("folder")), std::vector<std::string>{"inside"}) << c.what;
        // The listing is sorted because its order is unspecified. It also shows that the failed
        // write did not create the missing folder "none".
        std::vector<std::string> top = namesIn(dir.path());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"file", "folder"})) << c.what;
    }
}

TEST(FileImage, AnImageOutsideTheOrderIsAlwaysWritten)
{
    ScratchDir dir;
    const std::string path = dir.file("house.xml");
    EXPECT_TRUE(writeFileImage(takeFileImage(path, "taken")));
    // Built by hand with 0 instead of being taken. If 0 were compared like any other place in the
    // order, this image would count as older than the one just written and be dropped.
    EXPECT_TRUE(writeFileImage(FileImage{path, "plain", "", 0}));
    EXPECT_EQ(readWholeFile(path), "plain");
}
