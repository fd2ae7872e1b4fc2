// The disk-access interface over POSIX descriptors.
//
// Implementation notes:
// - Reads use pread at the exact 64-bit offset. A read behind the end of the medium zero-fills what it did
//   not deliver, so a caller never sees stale bytes of another sector as the one it asked for.
// - A failed read is passed through the device-gone mapping (6 when the medium went away) and the test
//   fault hook.
// - Writes use pwrite; a short write counts as EIO.
#include "DiskAccessApi.h"

#include "DeviceErrors.h"
#include "DeviceOpen.h"
#include "FaultHook.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
QUENLO_EXPORT uint32_t g_wBytesPerSector = 512;
QUENLO_EXPORT void* g_hinstPlugInLib = nullptr;
}

namespace {

int ReadAt(int handle, uint64_t sector, unsigned char* buffer, uint64_t length) {
    if (!buffer) return EFAULT;
    if (int injected = platform::InjectedReadFault()) return platform::MapReadError(handle, injected);
    uint64_t bps = g_wBytesPerSector;
    if (bps != 0 && sector > uint64_t(INT64_MAX) / bps) return EINVAL;
    uint64_t offset = sector * bps;
    if (length > uint64_t(INT64_MAX) - offset) return EINVAL;
    uint64_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(handle, buffer + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::MapReadError(handle, errno);
        }
        if (n == 0) break;
        done += uint64_t(n);
    }
    if (done < length) std::memset(buffer + done, 0, size_t(length - done));
    return 0;
}

} // namespace

extern "C" {

int OpenDriveRaw(const char* path, int* handle) {
    int fd = -1;
    int rc = platform::OpenDeviceNode(path, O_RDONLY, &fd);
    if (handle) *handle = fd;
    return rc;
}

int CloseDriveRaw(int handle) {
    return ::close(handle) == 0 ? 0 : errno;
}

int ReadSector(int handle, _ULARGE_INTEGER sector, unsigned char* buffer) {
    return ReadAt(handle, sector.QuadPart, buffer, g_wBytesPerSector);
}

int ReadSector_Ext(int handle, _ULARGE_INTEGER sector, unsigned char* buffer, unsigned long length) {
    return ReadAt(handle, sector.QuadPart, buffer, length);
}

void SetSectorSize(unsigned long size) {
    g_wBytesPerSector = uint32_t(size);
}

int OpenImage(const char* path, int* handle) {
    int fd = -1;
    int rc = platform::OpenDeviceNode(path, O_RDWR | O_CREAT, &fd);
    if (handle) *handle = rc == 0 ? fd : 0;
    return rc;
}

int CloseImage(int handle) {
    return ::close(handle);
}

int WriteSector(int handle, _ULARGE_INTEGER sector, unsigned char* buffer, unsigned short /*kind*/) {
    if (!buffer) return EFAULT;
    uint64_t bps = g_wBytesPerSector;
    if (bps == 0 || sector.QuadPart > uint64_t(INT64_MAX) / bps) return EINVAL;
    uint64_t offset = sector.QuadPart * bps, done = 0;
    while (done < bps) {
        ssize_t n = ::pwrite(handle, buffer + done, size_t(bps - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += uint64_t(n);
    }
    return 0;
}

int OpenDriveRaw9x(const char* path, int* handle) {
    return OpenDriveRaw(path, handle);
}
int CloseDriveRaw9x(int handle) {
    return CloseDriveRaw(handle);
}
int ReadSector9x(int handle, _ULARGE_INTEGER sector, unsigned char* buffer) {
    return ReadSector(handle, sector, buffer);
}
int ReadSectorNT_Ext(int handle, _ULARGE_INTEGER sector, unsigned char* buffer, unsigned long length) {
    return ReadSector_Ext(handle, sector, buffer, length);
}
int WriteSector9x(int handle, _ULARGE_INTEGER sector, unsigned char* buffer, unsigned short kind) {
    return WriteSector(handle, sector, buffer, kind);
}

// A physical drive by number has no meaning here: the source must never fall back to descriptor 0.
int OpenDiscRaw(int /*drive*/, int* handle) {
    if (handle) *handle = -1;
    return ENODEV;
}

int ReadPhysicalSector(int, _ULARGE_INTEGER, unsigned char*, int) {
    return 0;
}
int ReadSectorImage(int, _ULARGE_INTEGER, unsigned char*) {
    return 0;
}
int WriteSectorImage(int, _ULARGE_INTEGER, unsigned char*) {
    return 0;
}
int GetDiscParameters() {
    return 0;
}

int CloseDiscRaw() {
    if (g_hinstPlugInLib) {
        ::dlclose(g_hinstPlugInLib);
        g_hinstPlugInLib = nullptr;
    }
    return 0;
}
int CloseDiscRaw9x() {
    return CloseDiscRaw();
}
int ReadDiskGeometry() {
    return 1;
}
int ReadDiskGeometry9x() {
    return 1;
}
int LockVolume9x() {
    return 0;
}
int UnlockVolume9x() {
    return 0;
}

} // extern "C"
