// Durable writes of file images: temporary file, write, fsync, then a rename that the order of
// taking allows, checked and done under one mutex so that two writers of a file cannot cross.
#include "foundation/FileImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "foundation/Console.h"

namespace {

std::atomic<uint64_t> lastTaken{0};

// The newest image renamed into place, by path; never destroyed, since detached threads may
// still write at exit.
struct WrittenImages {
    std::mutex mutex;
    std::unordered_map<std::string, uint64_t> newest;
};
WrittenImages& writtenImages()
{
    static WrittenImages* images = new WrittenImages;
    return *images;
}

bool writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Renames the temporary file into place unless a newer image of the path is there already.
bool putInPlace(const std::string& temp, const FileImage& image)
{
    WrittenImages& written = writtenImages();
    const std::lock_guard<std::mutex> guard(written.mutex);
    if (image.taken != 0) {
        uint64_t& newest = written.newest[image.path];
        if (newest > image.taken) {
            ::unlink(temp.c_str());
            return true;
        }
        if (std::rename(temp.c_str(), image.path.c_str()) != 0) return false;
        newest = image.taken;
        return true;
    }
    return std::rename(temp.c_str(), image.path.c_str()) == 0;
}

}  // namespace

FileImage takeFileImage(std::string path, std::string content, std::string failure)
{
    return FileImage{std::move(path), std::move(content), std::move(failure), ++lastTaken};
}

void retakeInOrder(std::vector<FileImage>::iterator first, std::vector<FileImage>::iterator last)
{
    for (; first != last; ++first) first->taken = ++lastTaken;
}

bool writeFileImage(const FileImage& image)
{
    static std::atomic<unsigned> counter{0};
    const std::string temp = image.path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    if (ok) {
        ok = writeAll(fd, image.content.data(), image.content.size()) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && putInPlace(temp, image);
        if (!ok) ::unlink(temp.c_str());
    }
    if (!ok && !image.failure.empty()) consoleOut.line(image.failure);
    return ok;
}

bool writeFileImages(const std::vector<FileImage>& images)
{
    bool all = true;
    for (const FileImage& image : images) all = writeFileImage(image) && all;
    return all;
}
