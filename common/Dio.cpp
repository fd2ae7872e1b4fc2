// CDio: a sector source over the disk-access interface.
#include "Dio.h"

#include "DeviceOpen.h"
#include "DiskAccessApi.h"
#include "PositionedIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

char* InternDevicePath(const char* path) {
    static std::mutex lock; // protects paths
    // One set per bundle, built on first use: static objects that intern a path while they are built are
    // destroyed before it, and it goes when the bundle is unloaded. The core copies every record a plug-in
    // hands it, so no pointer into the set leaves the bundle.
    static std::set<std::string> paths;
    std::lock_guard<std::mutex> hold(lock);
    // Inserting a path already present yields the existing entry, so equal paths share one
    // pointer, and set nodes do not move, so earlier pointers survive later inserts. Null is kept
    // as "". Callers must not write through the result, since that would change a key inside the
    // ordered set.
    auto it = paths.insert(path ? path : "").first;
    return const_cast<char*>(it->c_str());
}

CDio::CDio() : m_pszDevicePath(InternDevicePath("")) {}

CDio::CDio(char* devicePath) : m_pszDevicePath(InternDevicePath(devicePath)) {}

CDio::CDio(CStringA imagePath)
    : m_wKind(kImageFile), m_byImage(1), m_pszDevicePath(InternDevicePath("")), m_strImagePath(imagePath) {}

CDio::CDio(int drive, _ULARGE_INTEGER startSector)
    : m_wKind(kPhysicalDrive), m_nDrive(drive), m_StartSector(startSector),
      m_pszDevicePath(InternDevicePath("")) {}

CDio::CDio(CDio& other) : m_pszDevicePath(other.m_pszDevicePath) {
    CopyFields(other);
}

CDio& CDio::operator=(CDio& other) {
    if (this != &other) CopyFields(other);
    return *this;
}

// Clearing the ownership flag lets a later Open() on the copy replace the shared descriptor
// without closing it under the source.
void CDio::CopyFields(const CDio& other) {
    m_hDevice = other.m_hDevice;
    m_bOwnsHandle = false;
    m_byImage = other.m_byImage;
    m_pszDevicePath = other.m_pszDevicePath;
    m_strImagePath = other.m_strImagePath;
    m_wKind = other.m_wKind;
    m_nDrive = other.m_nDrive;
    m_StartSector = other.m_StartSector;
}

// Destruction leaves the descriptor open, so a temporary may go out of scope after handing it
// over; the owner has to call Close().
CDio::~CDio() = default;

int CDio::Open() {
    if (m_bOwnsHandle && m_hDevice >= 0) Close();
    int fd = -1, rc = 0;
    switch (m_wKind) {
    case kDevicePath:
        rc = OpenDriveRaw(m_pszDevicePath, &fd);
        break;
    case kImageFile:
        // Read-only, and nothing is created: OpenImage (read-write, creating) is the interface's, not a
        // source's.
        rc = platform::OpenDeviceNode(m_strImagePath, O_RDONLY, &fd);
        break;
    default:
        rc = OpenDiscRaw(m_nDrive, &fd);
        break;
    }
    // After a failed open the handle is -1 and not owned, so IsOpen() is false while the error
    // code goes back to the caller.
    m_hDevice = (rc == 0) ? fd : -1;
    m_bOwnsHandle = m_hDevice >= 0;
    return rc;
}

int CDio::Close() {
    // A source that is not open counts as closed, which makes a repeated Close() harmless.
    if (m_hDevice < 0) return 0;
    int rc = 0;
    switch (m_wKind) {
    case kDevicePath:
        rc = CloseDriveRaw(m_hDevice);
        break;
    case kImageFile:
        rc = CloseImage(m_hDevice);
        break;
    default:
        rc = CloseDriveRaw(m_hDevice);
        CloseDiscRaw();
        break;
    }
    m_hDevice = -1;
    m_bOwnsHandle = false;
    return rc;
}

int CDio::DioReadSector(_ULARGE_INTEGER sector, unsigned char* buffer) {
    switch (m_wKind) {
    case kDevicePath:
        // The buffer must hold SectorSize() bytes here.
        return DioReadSectorExt(sector, buffer, SectorSize());
    case kImageFile:
        return ReadSectorImage(m_hDevice, sector, buffer);
    default:
        return ReadPhysicalSector(m_hDevice, sector, buffer, 1);
    }
}

int CDio::DioReadSectorExt(_ULARGE_INTEGER sector, unsigned char* buffer, unsigned long length) {
    switch (m_wKind) {
    case kDevicePath: {
        // The start depends on the sector size alone, not on length: with 4096-byte sectors,
        // sector 10 starts at byte 40960 even for a longer read.
        uint64_t offset = 0;
        if (!platform::SectorOffset(sector.QuadPart, SectorSize(), offset)) return EINVAL;
        return platform::ReadAt(m_hDevice, offset, buffer, length);
    }
    case kImageFile:
        return ReadSectorImage(m_hDevice, sector, buffer);
    default:
        return ReadPhysicalSectorNT_Ext(m_hDevice, sector, buffer, length, 0);
    }
}

int CDio::ReadPhysicalSectorNT_Ext(int handle, _ULARGE_INTEGER sector, unsigned char* buffer,
                                   unsigned long length, short /*unused*/) {
    // Positions here are in fixed 512-byte units whatever SectorSize() says, so sector 2048 is
    // byte 1048576. The bound keeps the product within a signed 64-bit file offset.
    if (sector.QuadPart > uint64_t(INT64_MAX) / 512) return EINVAL;
    uint64_t offset = sector.QuadPart * 512, done = 0;
    // pread may deliver less than asked or be interrupted by a signal, so the loop continues from
    // the bytes already read.
    while (done < length) {
        ssize_t n = ::pread(handle, buffer + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        done += uint64_t(n);
    }
    // Reaching the end of the device is not an error: with 1024 of 4096 bytes read, the other 3072
    // become zeros and the result is still 0.
    if (done < length) std::memset(buffer + done, 0, size_t(length - done));
    return 0;
}

int CDio::DioWriteSector(_ULARGE_INTEGER sector, unsigned char* buffer, unsigned short /*dataKind*/) {
    switch (m_wKind) {
    case kDevicePath: {
        const uint32_t bytes = SectorSize();
        uint64_t offset = 0;
        // The size is 0 while neither the source nor the bundle has one; such a write is refused.
        if (bytes == 0 || !platform::SectorOffset(sector.QuadPart, bytes, offset)) return EINVAL;
        return platform::WriteAt(m_hDevice, offset, buffer, bytes);
    }
    case kImageFile:
        return WriteSectorImage(m_hDevice, sector, buffer);
    default:
        return 0;
    }
}

void CDio::DioSetSectorSize(unsigned long size) {
    m_dwSectorSize = uint32_t(size);
    if (m_bSetsBundleSectorSize) SetSectorSize(size);
}

uint32_t CDio::SectorSize() const {
    // Zero means no size of its own; the bundle's value is then read at each call, so such a
    // source follows later changes to it.
    return m_dwSectorSize != 0 ? m_dwSectorSize : g_wBytesPerSector;
}
