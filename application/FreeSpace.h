// Free bytes for the files a save run writes: statvfs (f_bavail x f_frsize) of the save folder, or of its
// nearest existing ancestor while the folder itself is not made yet. The statvfs call is injectable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/statvfs.h>

namespace ql {

class FreeSpace {
public:
    using StatVfs = std::function<int(const char* path, struct statvfs* result)>;

    // The free bytes of the file system that holds path, or nothing when statvfs fails for it and for
    // every ancestor.
    static std::optional<uint64_t> of(const std::string& path);

    // nullptr restores ::statvfs.
    static void setStatVfs(StatVfs statvfs);
};

} // namespace ql
