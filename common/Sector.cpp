// CSector: the cached sector buffer.
#include "Sector.h"

#include "DiskAccessApi.h"

#include <cerrno>
#include <cstring>

// Holds one heap buffer and moves sectors between it and the CDio member, skipping a read when the
// wanted sector is the one remembered. The other opening constructors start from this one and then
// put their source in m_Dio. Copying goes through CopyFrom, which duplicates the buffer but only
// borrows the descriptor; Retarget adds the transfer of ownership on top.
CSector::CSector() : m_pBuffer(new unsigned char[512]), m_dwBufferSize(512) {}

CSector::CSector(char* devicePath) : CSector() {
    CDio source(devicePath);
    m_Dio = source;
}

CSector::CSector(CStringA imagePath) : CSector() {
    CDio source(imagePath);
    m_Dio = source;
}

CSector::CSector(int drive, _ULARGE_INTEGER startSector) : CSector() {
    CDio source(drive, startSector);
    m_Dio = source;
}

// The null pointer matters: CopyFrom begins by deleting the buffer it finds.
CSector::CSector(CSector& other) : m_pBuffer(nullptr), m_dwBufferSize(0) {
    CopyFrom(other);
}

CSector& CSector::operator=(CSector& other) {
    // CopyFrom frees the target's buffer before reading the source's, so a self-copy would read
    // freed memory.
    if (this != &other) CopyFrom(other);
    return *this;
}

CSector& CSector::Retarget(CSector& opened) {
    if (this == &opened) return *this;
    // Both values are saved first because CopyFrom overwrites the descriptor and clears the
    // ownership flag.
    int previous = m_Dio.m_hDevice;
    bool owned = m_Dio.m_bOwnsHandle;
    CopyFrom(opened);
    if (owned && previous >= 0 && previous != m_Dio.m_hDevice) CloseDriveRaw(previous);
    // If both sides use the same descriptor, it was not closed above, and ownership held by either
    // one is kept. The source then gives up its claim, leaving one owner of the two.
    m_Dio.m_bOwnsHandle = opened.m_Dio.m_bOwnsHandle || (owned && previous == m_Dio.m_hDevice);
    opened.m_Dio.m_bOwnsHandle = false;
    return *this;
}

void CSector::CopyFrom(const CSector& other) {
    delete[] m_pBuffer;
    m_dwBufferSize = other.m_dwBufferSize;
    m_pBuffer = new unsigned char[m_dwBufferSize ? m_dwBufferSize : 1];
    if (m_dwBufferSize) std::memcpy(m_pBuffer, other.m_pBuffer, m_dwBufferSize);
    m_LastSector = other.m_LastSector;
    m_Dio.m_hDevice = other.m_Dio.m_hDevice;
    m_Dio.m_dwSectorSize = other.m_Dio.m_dwSectorSize; // positions travel with the descriptor
    m_Dio.m_bOwnsHandle = false;
}

CSector::~CSector() {
    delete[] m_pBuffer;
}

int CSector::ReadSector(_ULARGE_INTEGER sector) {
    if (m_LastSector.QuadPart != 0 && m_LastSector.QuadPart == sector.QuadPart) return 0;
    int rc;
    // A buffer larger than a sector is filled whole: 4096 bytes over 512-byte sectors read 8
    // sectors from the given one, and only the first number is remembered.
    if (m_Dio.m_dwSectorSize < m_dwBufferSize) {
        rc = m_Dio.DioReadSectorExt(sector, m_pBuffer, m_dwBufferSize);
    } else {
        if (m_dwBufferSize < m_Dio.SectorSize()) return EINVAL; // one sector would not fit the buffer
        rc = m_Dio.DioReadSector(sector, m_pBuffer);
    }
    if (rc == 0) {
        m_LastSector = sector;
    } else {
        Forget();
    }
    return rc;
}

int CSector::WriteSector(_ULARGE_INTEGER sector, unsigned short dataKind, unsigned char /*unused*/) {
    const int rc =
        m_dwBufferSize < m_Dio.SectorSize() ? EINVAL : m_Dio.DioWriteSector(sector, m_pBuffer, dataKind);
    if (rc != 0) Forget();
    return rc;
}

void CSector::ReplaceBuffer(unsigned long size) {
    delete[] m_pBuffer;
    m_dwBufferSize = uint32_t(size);
    // A size of 0 still allocates one byte, so m_pBuffer is never null here; the parentheses zero
    // the new bytes.
    m_pBuffer = new unsigned char[size ? size : 1]();
    m_LastSector.QuadPart = 0;
}

void CSector::UpdateSectorSize(unsigned long size) {
    ReplaceBuffer(size);
    m_Dio.DioSetSectorSize(size);
}

// Leaves the sector size of m_Dio alone, which is how the buffer can become larger than a sector.
void CSector::UpdateBufferSize(unsigned long size) {
    ReplaceBuffer(size);
}
