// The disk-access interface over POSIX descriptors.
//
// Implementation notes:
// - Sector N lies at byte N x g_wBytesPerSector; the positioned reads and writes of the platform layer do
//   the rest: a read behind the end of the medium zero-fills what it did not deliver, a failed read goes
//   through the device-gone mapping (6 when the medium went away) and the test fault hook, a write that
//   stores nothing counts as EIO.
#include "DiskAccessApi.h"

#include "DeviceOpen.h"
#include "PositionedIo.h"

#include <cerrno>
#include <cstdint>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
QUENLO_EXPORT uint32_t g_wBytesPerSector = 512;
QUENLO_EXPORT void* g_hinstPlugInLib = nullptr;
}

namespace {

int ReadAt(int handle, uint64_t sector, unsigned char* buffer, uint64_t length) {
    uint64_t offset = 0;
    if (!platform::SectorOffset(sector, g_wBytesPerSector, offset)) return buffer ? EINVAL : EFAULT;
    return platform::ReadAt(handle, offset, buffer, length);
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
    uint64_t offset = 0;
    if (g_wBytesPerSector == 0 || !platform::SectorOffset(sector.QuadPart, g_wBytesPerSector, offset))
        return EINVAL;
    return platform::WriteAt(handle, offset, buffer, g_wBytesPerSector);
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
