// Whole writes and syncs.
#include "DataWrites.h"

#include "FaultHook.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace datawrite {

Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

int WriteAll(int fd, const uint8_t* data, size_t length, uint64_t offset) {
    // Asked once per call, before any byte is written, however many pwrite calls follow.
    if (const int injected = platform::InjectedWriteFault()) return injected;
    size_t done = 0;
    while (done < length) {
        // After 4096 of 10000 bytes, the next pass asks for 5904 at offset + 4096.
        const ssize_t n = ::pwrite(fd, data + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Retrying here could loop forever, since done would not grow.
        if (n == 0) return EIO;
        done += size_t(n);
    }
    return 0;
}

int Sync(int fd) {
    // errno means something only after a failure.
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

} // namespace datawrite
