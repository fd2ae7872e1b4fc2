// CDio: one source of sectors (0 a device path, 1 an image file, 2 a physical drive with a start sector)
// with its open descriptor and sector size, dispatching to the disk-access interface.
//
// Descriptor ownership: a CDio owns the descriptor its own Open() produced, and a second Open() closes the
// one it replaces. Copies share the descriptor without owning it and never close it. CSector::Retarget hands
// ownership over from a freshly opened temporary. Close() always closes.
//
// Positions: sector N of a source lies at byte N x its own sector size once DioSetSectorSize gave it one
// (before that, the bundle's g_wBytesPerSector). So two sources of one bundle, a scan's and a preview's,
// never move each other's positions. Every source opens its device or image read-only.
#pragma once

#include "CString.h"
#include "ULargeInteger.h"

#include <cstdint>

class CDio {
public:
    enum Kind : uint16_t { kDevicePath = 0, kImageFile = 1, kPhysicalDrive = 2 };

    CDio();
    explicit CDio(char* devicePath);
    explicit CDio(CStringA imagePath);
    CDio(int drive, _ULARGE_INTEGER startSector);
    CDio(CDio& other);
    CDio& operator=(CDio& other);
    virtual ~CDio();

    int Open();
    int Close();
    int DioReadSector(_ULARGE_INTEGER sector, unsigned char* buffer);
    int DioReadSectorExt(_ULARGE_INTEGER sector, unsigned char* buffer, unsigned long length);
    int ReadPhysicalSectorNT_Ext(int handle, _ULARGE_INTEGER sector, unsigned char* buffer,
                                 unsigned long length, short unused);
    int DioWriteSector(_ULARGE_INTEGER sector, unsigned char* buffer, unsigned short dataKind);
    // Sets the source's sector size; for a source that sets the bundle's size (the default), also
    // g_wBytesPerSector.
    void DioSetSectorSize(unsigned long size);
    // The sector size the source's positions are counted in (see above).
    uint32_t SectorSize() const;

    bool IsOpen() const { return m_hDevice >= 0; }

    uint32_t m_dwSectorSize = 0;
    int32_t m_hDevice = -1; // -1: not open
    uint16_t m_wKind = kDevicePath;
    int32_t m_nDrive = 0;
    _ULARGE_INTEGER m_StartSector{};
    uint8_t m_byImage = 0;
    char* m_pszDevicePath; // interned: valid while this bundle is loaded
    CStringA m_strImagePath;
    bool m_bOwnsHandle = false;
    // False for a source read beside the engine's own (a preview's, a lookup's): its sector size stays its
    // own, and the bundle's g_wBytesPerSector stays that of the engine's volume.
    bool m_bSetsBundleSectorSize = true;

private:
    void CopyFields(const CDio& other);
};

// A stable copy of a device path text that lives as long as this bundle (records keep char* to it).
char* InternDevicePath(const char* path);
