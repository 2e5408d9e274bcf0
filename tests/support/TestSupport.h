// Helpers shared by the tests: scratch folders, files, node-tree fixtures from descriptions,
// and running the built executables.
#pragma once

#include <string>

#include <gtest/gtest.h>

// A fresh folder under the system's temporary folder, removed again with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // Writes the text (creating folders on the way) and returns the file's path.
    std::string write(const std::string& name, const std::string& text) const;
    // Compiles a node-tree description into the named file; fails the test on a bad description.
    std::string nodeTree(const std::string& name, const std::string& description) const;

private:
    std::string dir;
};

std::string readWholeFile(const std::string& path);

struct ProcessResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string output;
};

// Runs a command line through the shell in the given folder, standard input empty, and returns
// its exit status and what it wrote to standard output (and the error stream, when merged).
ProcessResult runCommand(const std::string& command, const std::string& workingDirectory,
                         bool mergeErrorStream = true);
