// A temporary directory removed with its contents on destruction, and whole-file read/write helpers.
#include "TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace {

// Makes a uniquely named folder, builds paths and files inside it, and deletes the tree when its
// owner goes away; the whole-file helpers work on any path through raw descriptors. path_ is the
// mark of ownership: when it is empty there is nothing to remove, and moves rely on that. Failure
// takes the error number as an argument, so a caller can save errno before close changes it.
std::runtime_error Failure(const char* what, const std::string& path, int error) {
    return std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(error));
}

} // namespace

TempDir::TempDir(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR is treated like an unset one; otherwise the folder would land in the root
    // directory.
    std::string pattern = (base && *base) ? base : "/tmp";
    pattern += "/";
    pattern += prefix;
    pattern += "XXXXXX";
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable,
    // null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw Failure("TempDir: mkdtemp", pattern, errno);
    path_ = buffer.data();
}

TempDir::~TempDir() {
    Remove();
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) {
    // A moved-from string may hold anything, so it is cleared; otherwise the destructor of `other`
    // could delete the folder that now belongs here.
    other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        // The folder held so far is deleted before the new one is taken over. The self-assignment
        // test above keeps an object from deleting its own folder.
        Remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void TempDir::Remove() noexcept {
    if (path_.empty()) return;
    // Selects the overload that reports errors through the argument instead of throwing; an
    // exception leaving this noexcept method would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored); // never follows symbolic links out of the tree
    path_.clear();
}

std::string TempDir::Join(std::string_view relative) const {
    std::string full = path_;
    // Join("a") and Join("/a") give the same path, and Join("") gives the folder itself without a
    // trailing slash.
    if (!relative.empty() && relative.front() != '/') full += '/';
    full += relative;
    return full;
}

std::string TempDir::WriteFile(std::string_view relative, std::span<const uint8_t> bytes) const {
    std::string full = Join(relative);
    std::filesystem::path parent = std::filesystem::path(full).parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) throw std::runtime_error("TempDir: cannot create " + parent.string() + ": " + error.message());
    WriteFileBytes(full, bytes);
    return full;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure("ReadFileBytes: cannot open", path, errno);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int saved = errno;
            close(fd);
            throw Failure("ReadFileBytes: cannot read", path, saved);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    return bytes;
}

void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw Failure("WriteFileBytes: cannot create", path, errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, because `done` would not advance and the loop could run
        // forever.
        if (n <= 0) {
            int saved = errno;
            close(fd);
            throw Failure("WriteFileBytes: cannot write", path, saved);
        }
        // A write may accept fewer bytes than offered; the next round goes on from here.
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so the result is checked here.
    if (close(fd) != 0) throw Failure("WriteFileBytes: cannot close", path, errno);
}

} // namespace testsupport
