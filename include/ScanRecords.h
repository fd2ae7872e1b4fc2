// Records that cross from a plug-in to the core. Every bundle sees one layout: fixed-width fields in this
// order, default alignment, frozen by the layout tests. Constructors initialise every field; destructors
// release only the CStringA fields; char* and wchar_t* fields point at text that belongs to the writer.
#pragma once

#include "CString.h"
#include "GoodTime.h"
#include "ULargeInteger.h"

#include <cstdint>
#include <cwchar>

// One directory entry found by a FAT directory walk.
struct _ScanResult {
    _ScanResult();
    ~_ScanResult();
    _ScanResult(const _ScanResult& other);
    _ScanResult& operator=(const _ScanResult& other);

    CStringA m_strFolderPath;      // display path of the entry's folder, ending in "/"
    wchar_t* m_pwszFolderPath;     // the walk's wide copy; valid only while the walk runs
    CStringA m_strDeletionMarker;  // one digit per folder level, "0" from the first deleted folder on
    _ULARGE_INTEGER m_EntrySector; // sector holding the 32-byte entry
    uint32_t m_dwEntryOffset;      // byte offset of the entry in that sector
    uint16_t m_wFirstClusterHigh;
    uint16_t m_wFirstClusterLow;
    uint8_t m_byAttribute;
    uint16_t m_wCreationTime;
    uint16_t m_wWriteTime;
    uint16_t m_wWriteDate;
    uint16_t m_wCreationDate;
    char m_szShortName[12]; // 8.3 name as 11 characters, no dot, and a NUL
    uint32_t m_dwSize;
    CStringA m_strLongName;
};

// One found file of a finished normal scan (elements of the "finished scan" array).
struct _FindFileStructs {
    _FindFileStructs();
    ~_FindFileStructs();
    _FindFileStructs(const _FindFileStructs& other);
    _FindFileStructs& operator=(const _FindFileStructs& other);

    CStringA m_strName;
    CStringA m_strDeletionMarker;
    CStringA m_strFolderPath;
    uint64_t m_ullFirstCluster; // (high << 16 | low) as signed 32-bit, widened
    CGoodTime m_Created;
    _ULARGE_INTEGER m_EntrySector;
    uint32_t m_dwEntryOffset;
    CStringA m_strLongName;
    CGoodTime m_Modified;
    uint32_t m_dwSize;
    CStringA m_strFirstText;
    uint32_t m_dwStatus;
    CStringA m_strSecondText;
    char* m_pszDevicePath;
    CStringA m_strSourceName;
    uint32_t m_dwSectorCount; // size / bytes per sector, rounded up
    wchar_t m_wszName[256];
    wchar_t m_wszFolderPath[256];
    uint32_t m_dwAttributeClass; // 0: attribute 0x22, 1: 0x21, 2: any other
};

// One found file sent singly.
struct _FindFileStruct {
    _FindFileStruct();
    ~_FindFileStruct();
    _FindFileStruct(const _FindFileStruct& other);
    _FindFileStruct& operator=(const _FindFileStruct& other);

    CStringA m_strName;
    CStringA m_strDeletionMarker;
    CStringA m_strFolderPath;
    uint64_t m_ullFirstCluster;
    uint8_t m_byDirectory; // 1 when the attribute has 0x10
    CGoodTime m_Created;
    _ULARGE_INTEGER m_EntrySector;
    uint32_t m_dwEntryOffset;
    CStringA m_strLongName;
    CGoodTime m_Modified;
    uint32_t m_dwSize;
    CStringA m_strFirstText;
    uint32_t m_dwStatus; // 101 in every record sent
    CStringA m_strSecondText;
    char* m_pszDevicePath;
    CStringA m_strSourceName;
    uint32_t m_dwSectorCount; // sectors to copy when saving a physical-drive find
    wchar_t m_wszName[256];
    wchar_t m_wszFolderPath[256];
};

// A found file on a physical drive.
struct _tagFindAdvScanFileStruct {
    _tagFindAdvScanFileStruct();
    _tagFindAdvScanFileStruct(const _tagFindAdvScanFileStruct& other);
    _tagFindAdvScanFileStruct& operator=(const _tagFindAdvScanFileStruct& other) = default;

    uint8_t m_byDriveNumber;
    _ULARGE_INTEGER m_StartSector;
    _ULARGE_INTEGER m_SecondSector; // 0 in every record sent
    uint16_t m_wDriveNumber;
    _FindFileStruct m_File;
};

// One carved file (elements of the "finished adv Scan" list).
struct _AdvanvedScan {
    _AdvanvedScan();
    _AdvanvedScan(const _AdvanvedScan& other);
    _AdvanvedScan& operator=(const _AdvanvedScan& other) = default;

    CStringA m_strName; // "%u.%s": running number and type text
    _ULARGE_INTEGER m_StartSector;
    uint32_t m_dwSize; // length in bytes
};

// The result of a raw-photo preview.
struct ThumbInformation {
    ThumbInformation();
    ~ThumbInformation();

    uint32_t m_dwFirstWord;
    uint32_t m_dwSecondWord;
    uint32_t m_dwResult;
    CStringA m_strFirstText;
    CStringA m_strSecondText;
    CStringA m_strThirdText;
};

// Sector count of a size: rounded up, computed in 64 bits, clamped to 32 bits.
uint32_t SectorCountOf(uint64_t size, uint32_t bytesPerSector);

// The first cluster of a found-file record: high x 65536 + low taken as a signed 32-bit number, widened.
uint64_t WidenFirstCluster(uint16_t high, uint16_t low);

// Attribute class of _FindFileStructs: 0 for 0x22, 1 for 0x21, 2 otherwise.
uint32_t AttributeClassOf(uint8_t attribute);
