// A file's whole new content as it stood at one moment, and its durable write: into a temporary
// file in the same folder, synced, then renamed over the old one, so that a crash or a kill at any
// moment leaves the old file or the new one whole. Images carry the order in which they were
// taken, and a write never puts an image in place of a newer one of the same file: a save whose
// writes lag behind a later save of that file (a player leaving during a server save) cannot undo it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileImage {
    std::string path;
    std::string content;
    std::string failure;  // the console line that reports a failed write; nothing printed when empty
    uint64_t taken = 0;   // the order of taking, from 1; 0 for an image outside that order
};

// Stamps the image with the next number in the order of taking. The images of one file are taken
// under one lock (the game lock), so that their order is the order of the states they hold.
FileImage takeFileImage(std::string path, std::string content, std::string failure = "");
// Stamps the images anew, one after another in their order: for images made apart (on several
// threads at once) and put in order afterwards.
void retakeInOrder(std::vector<FileImage>::iterator first, std::vector<FileImage>::iterator last);

// Writes the image durably; false, with its failure line printed, when a step failed, the file in
// place then untouched. An image older than the last one written to its path is dropped and
// answers true: the newer content stands. Takes no lock but its own, held only for the rename.
bool writeFileImage(const FileImage& image);
// Every image in turn, whatever the others gave; true when all were written.
bool writeFileImages(const std::vector<FileImage>& images);
