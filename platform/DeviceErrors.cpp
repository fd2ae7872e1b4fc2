// Mapping of device-gone read errors to ENXIO.
#include "DeviceErrors.h"

#include "DeviceOpen.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// Sorts failed reads into a lost medium or a plain error: two codes map to ENXIO outright, while
// EIO has the descriptor, its path and, for block devices, the sysfs size examined.
bool DeviceGone(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return true;
    if (S_ISREG(st.st_mode) && st.st_size == 0) return true;
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is kept back for it.
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        static const char deleted[] = " (deleted)";
        size_t len = size_t(n), tail = sizeof deleted - 1;
        // The kernel appends this suffix to the link text once the opened file is unlinked; the
        // stat below catches other paths that no longer resolve.
        if (len >= tail && std::strcmp(target + len - tail, deleted) == 0) return true;
        struct stat now;
        if (::stat(target, &now) != 0) return true;
    }
    if (S_ISBLK(st.st_mode)) {
        std::string dir = HostPath("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                   std::to_string(minor(st.st_rdev)));
        std::ifstream size(dir + "/size");
        unsigned long long blocks = 0;
        if (!size || !(size >> blocks) || blocks == 0) return true;
    }
    return false;
}

} // namespace

int MapReadError(int fd, int error) {
    switch (error) {
    case ENODEV:
    case ENOMEDIUM:
        return ENXIO;
    case EIO:
        return DeviceGone(fd) ? ENXIO : EIO;
    default:
        return error;
    }
}

} // namespace platform
