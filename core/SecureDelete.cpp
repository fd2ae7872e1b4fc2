// Secure deletion of a file or an empty folder.
//
// Implementation notes (this is a root process deleting at a caller's path):
// - Only a regular file is overwritten: lstat first, then an open with O_NOFOLLOW (and O_NONBLOCK, so a
//   FIFO swapped in meanwhile cannot hold the open) that must reach the same inode. A link's target is
//   never written.
// - The size is 64-bit. Each pattern goes over the whole file and is synced before the next, so every
//   pattern reaches the disk: without the syncs the page cache would keep only the last one, and a file
//   removed with dirty pages may never be written at all. A failed write or sync answers -1 and leaves the
//   file in place: removing it would report as deleted what still lies on the disk.
// - Renamings change the last path component only (the item never leaves its folder) and never replace an
//   entry of that name; one that cannot be made keeps the name it has.
#include "CoreDllApp.h"

#include "SecureDelete.h"

#include "Descriptor.h"
#include "PositionedIo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace securedelete {

bool ForEachStep(uint64_t size, const std::function<bool(const Step&)>& take) {
    for (int pattern = 0; pattern < kPatterns; ++pattern) {
        for (uint64_t offset = 0; offset < size; offset += kPieceBytes) {
            const size_t length = size_t(std::min<uint64_t>(kPieceBytes, size - offset));
            if (!take(Step{Step::kWrite, pattern, offset, length})) return false;
        }
        if (!take(Step{Step::kSync, pattern, 0, 0})) return false;
    }
    return true;
}

std::string RenamedName(const std::string& name, int round) {
    std::string renamed = name;
    bool upper = true;
    for (char& c : renamed) {
        if (c == '.') continue;
        c = char((upper ? 'A' : 'a') + round);
        upper = !upper;
    }
    return renamed;
}

} // namespace securedelete

namespace {

using securedelete::kPatterns;
using securedelete::kPieceBytes;
using securedelete::Step;

// One random byte value, its complement and random bytes, a piece of each. The generator is the
// function's own: nothing of the process's rand() state changes.
std::array<std::vector<uint8_t>, kPatterns> MakePatterns() {
    std::random_device seed;
    std::mt19937 random(seed());
    std::array<std::vector<uint8_t>, kPatterns> patterns;
    const auto value = uint8_t(random());
    patterns[0].assign(kPieceBytes, value);
    patterns[1].assign(kPieceBytes, uint8_t(~value));
    patterns[2].resize(kPieceBytes);
    for (uint8_t& byte : patterns[2])
        byte = uint8_t(random());
    return patterns;
}

// 0, or the error of the first failed write or sync.
int Overwrite(int fd, uint64_t size) {
    const std::array<std::vector<uint8_t>, kPatterns> patterns = MakePatterns();
    int error = 0;
    securedelete::ForEachStep(size, [&](const Step& step) {
        error = step.kind == Step::kSync
                    ? platform::SyncWrites(fd)
                    : platform::WriteAt(fd, step.offset, patterns[size_t(step.pattern)].data(), step.length);
        return error == 0;
    });
    return error;
}

// Renames without replacing an entry of the new name; false when it was not renamed.
bool RenameKeepingOthers(const std::string& from, const std::string& to) {
    return from != to && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

} // namespace

int CCoreDllApp::CallSecureDelete(unsigned char enable, int passes) const {
    if (enable == 0) return 0;
    return passes < 1 || passes > 255 ? 1 : 0;
}

int CCoreDllApp::CallSecureDeleteFile(const char* path) {
    if (!path) return -1;
    struct stat named;
    if (::lstat(path, &named) != 0 || !S_ISREG(named.st_mode)) return -1;
    {
        const platform::Descriptor file(::open(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        struct stat opened;
        if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
            return -1;
        if (Overwrite(file.fd, uint64_t(opened.st_size)) != 0) return -1;
    }
    return RenameAndDelete(path, false);
}

int CCoreDllApp::CallSecureDeleteFolder(const char* path) {
    if (path) RenameAndDelete(path, true);
    return 1;
}

int CCoreDllApp::RenameAndDelete(const char* path, bool isFolder) {
    if (!path || !*path) return -1;
    std::string original = path;
    while (original.size() > 1 && original.back() == '/')
        original.pop_back();
    const size_t slash = original.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : original.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? original : original.substr(slash + 1);
    std::string current = original;
    if (name != "." && name != "..") {
        for (int round = 0; round < securedelete::kRenamings; ++round) {
            const std::string next = folder + securedelete::RenamedName(name, round);
            if (RenameKeepingOthers(current, next)) current = next;
        }
    }
    if ((isFolder ? ::rmdir(current.c_str()) : ::unlink(current.c_str())) == 0) return 0;
    RenameKeepingOthers(current, original);
    return -1;
}
