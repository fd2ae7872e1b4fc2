// Unmounting one volume, recorded instead under the sysroot.
#include "Unmount.h"

#include "DeviceOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace platform {

int UnmountExactly(const std::string& mountPoint) {
    if (Sysroot().empty()) return ::umount2(mountPoint.c_str(), 0) == 0 ? 0 : errno;
    const int fd = ::open(HostPath("/unmount.log").c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    const std::string line = "umount " + mountPoint + "\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    // The write's errno is kept before close can overwrite it; an error from close is reported
    // only when the write itself succeeded.
    const int error = written < 0 ? errno : 0;
    if (::close(fd) != 0 && error == 0) return errno;
    if (error) return error;
    // A short write is a failure too: fewer stored bytes than the line holds give EIO.
    return size_t(written) == line.size() ? 0 : EIO;
}

} // namespace platform
