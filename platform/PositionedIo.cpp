// Positioned reads and writes.
//
// Implementation notes:
// - pread and pwrite at the exact 64-bit position; interrupted calls are repeated, short ones continued.
// - A read behind the end of the medium zero-fills what it did not deliver, so a caller never sees stale
//   bytes of another sector as the one it asked for.
#include "PositionedIo.h"

#include "DeviceErrors.h"
#include "FaultHook.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace platform {

bool SectorOffset(uint64_t sector, uint64_t bytesPerSector, uint64_t& offset) {
    if (bytesPerSector != 0 && sector > uint64_t(INT64_MAX) / bytesPerSector) return false;
    offset = sector * bytesPerSector;
    return true;
}

int ReadAt(int fd, uint64_t offset, unsigned char* buffer, uint64_t length) {
    if (!buffer) return EFAULT;
    if (const int injected = InjectedReadFault(offset, length)) return MapReadError(fd, injected);
    if (offset > uint64_t(INT64_MAX) || length > uint64_t(INT64_MAX) - offset) return EINVAL;
    uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return MapReadError(fd, errno);
        }
        if (n == 0) break;
        done += uint64_t(n);
    }
    if (done < length) std::memset(buffer + done, 0, size_t(length - done));
    return 0;
}

int WriteAt(int fd, uint64_t offset, const unsigned char* buffer, uint64_t length) {
    if (!buffer) return EFAULT;
    if (const int injected = InjectedWriteFault()) return injected;
    if (offset > uint64_t(INT64_MAX) || length > uint64_t(INT64_MAX) - offset) return EINVAL;
    uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, buffer + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += uint64_t(n);
    }
    return 0;
}

int SyncWrites(int fd) {
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

} // namespace platform
