// Scratch folders, files and process runs for the tests.
#include "support/TestSupport.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NodeTreeText.h"

// Gives tests a uniquely named temporary folder that lives as long as its object, fills it with
// plain files or compiled node trees, and runs shell commands. Both writers create parent folders
// first and return the full path, ready for a command or loader to use.
ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "gstest-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error code remove_all reports failure without throwing, which would end the process
    // from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& text) const
{
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path.string();
}

std::string ScratchDir::nodeTree(const std::string& name, const std::string& description) const
{
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(path.parent_path());
    const std::string error = compileNodeTree(description, path.string(), dir);
    // A failed expectation lets the test continue, so the path is returned even then.
    EXPECT_EQ(error, "") << "node-tree description did not compile";
    return path.string();
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

ProcessResult runCommand(const std::string& command, const std::string& workingDirectory, bool mergeErrorStream)
{
    const std::string line =
        "cd '" + workingDirectory + "' && " + command + " </dev/null " + (mergeErrorStream ? "2>&1" : "2>/dev/null");
    ProcessResult result;
    FILE* pipe = popen(line.c_str(), "r");
    // Leaves status at -1 with empty output.
    if (!pipe) return result;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), n);
    // Output was drained to its end first; closing earlier could stop a command still writing.
    const int status = pclose(pipe);
    // An exit with 3 gives 3; a shell ended by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
