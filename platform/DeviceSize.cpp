// Device and image sizes.
#include "DeviceSize.h"

#include <cstddef>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace platform {

// Chooses by file type, because st_size holds a regular file's length but not a block device's
// capacity, which takes an ioctl.
uint64_t DeviceBytes(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return uint64_t(st.st_size);
    uint64_t bytes = 0;
    if (S_ISBLK(st.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
    return 0;
}

} // namespace platform
