// The recovery core's interface as a caller sees it: the message record and the callback through which the
// core reports, the result records it hands out, the list block, and one function type per export of the
// Lintavel bundle. Callers bind the exports by name (dlsym) into these types; the declarations of the
// exports themselves (CoreApi.h) are for the core only. The function types live in namespace coreapi, so a
// unit may include this header and PluginTypes.h together although several names (ScanDrive, QuickScan,
// SectorScan ...) exist on both sides with different signatures.
//
// Threads. Every export runs to its end on the caller's thread and calls the callback on that thread,
// before it returns. QL_PauseEvent and QL_PausePhysicalEvent may be called while a scan runs on another
// thread; they reach the running plug-in's pause word (given before the scan has started its plug-in, the
// last one is kept and handed to it at the start). While a scan runs, the other saves, previews and
// undeletes call nothing and answer 101; QL_RecoverDeletedFiles goes on in the scan's plug-in once it is
// started.
//
// Layouts are fixed-width and frozen by the layout tests: the core and the application build and read
// these records on both sides.
#pragma once

#include "CString.h"
#include "GoodTime.h"
#include "ScanRecords.h"
#include "ULargeInteger.h"

#include <cstdint>

// ---- Messages
// ----------------------------------------------------------------------------------------------

// One message from the core to the application's callback. The name points at characters that are valid
// only during the call; the text is a copy that lives for the call.
struct _Message1 {
    const char* m_pszName = nullptr; // message name, compared as text
    uint32_t m_dwValue = 0;          // count, position, range or batch size
    CStringA m_strText;              // empty unless the message carries a text
    void* m_pContext = nullptr;      // the context word given with the scan request
};

// The records of a batch are reached only through pointers: with a batch message the data argument is an
// array of m_dwValue record pointers, of _FindFileStructs ("finished scan"), _FindFileStructsQuick
// ("Quick Fat32", "Quick Fat16", "Quick Fat12") or _FindScannedFileStruct ("finished adv Scan").
struct _DataRecoverd;

// The application's callback. The message is passed by value (a copy that lives for the call); data is
// null with every progress message.
typedef void (*UserInterfaceCallback)(_Message1 message, _DataRecoverd* data);

// ---- Result records
// ----------------------------------------------------------------------------------------

// One entry of a quick scan, built by the core and read by the application. Both sides construct and
// destroy it through these inline members.
struct _FindFileStructsQuick {
    _FindFileStructsQuick() = default;
    ~_FindFileStructsQuick() = default;

    CStringA m_strName;   // display name
    CStringA m_strFolder; // folder path as the plug-in recorded it
    uint64_t m_ullFirstCluster = 0;
    uint8_t m_byFolder = 0;       // 1 for a directory
    CStringA m_strLongName;       // empty when there is none
    uint32_t m_dwSize = 0;        // bytes
    uint32_t m_dwSectorCount = 0; // size / sector size, rounded up
};

// One file carved by a signature scan.
struct _FindScannedFileStruct {
    _FindScannedFileStruct() = default;
    ~_FindScannedFileStruct() = default;

    CStringA m_strName;              // running number, a period and the extension
    uint32_t m_dwStartSectorLow = 0; // 512-byte sector from the start of the scanned device
    uint32_t m_dwStartSectorHigh = 0;
    uint32_t m_dwSize = 0; // bytes
};

// One mounted volume of the volume list. Taken with malloc and owned by the core, as are its texts.
struct _driveInfo {
    uint8_t m_byMediaDescriptor; // boot-sector byte 21; 0 for HFS
    char* m_pszMountPath;
    char* m_pszFileSystem;      // "FAT12", "FAT16", "FAT32" or "HFS"
    uint32_t m_dwBootSignature; // boot-sector byte 66; 0 for HFS
    uint32_t m_dwSectorsPerCluster;
    uint32_t m_dwBytesPerSector;
    uint32_t m_dwFreeBlocks;
    uint64_t m_ullFreeBytes;
    uint64_t m_ullTotalBytes;
    uint32_t m_dwRemovable; // 1 on removable media
    char* m_pszDevicePath;  // raw device node
};

// One whole disk of the disk list. Owned by the core, as are its texts.
struct PysicalDrive {
    char* m_pszName;   // "disk" and its number
    char* m_pszScheme; // partition-scheme text
    uint32_t m_dwSpare;
    uint32_t m_dwBlocks; // size in 512-byte blocks
    char* m_pszModel;    // or null
};

// The block a list function returns: a count and an array of that many record pointers (_driveInfo* for
// the volume list, PysicalDrive* for the disk list). A count of -1 with a null array means a refresh of
// the same list was still running.
//
// Ownership: the core takes the block and the array with malloc; they become the caller's, who frees the
// array, then the block, with free. The records stay the core's: the next refresh frees them.
struct ListResult {
    int32_t m_nCount;
    void** m_ppRecords;
};

// ---- Function types of the exports
// ------------------------------------------------------------------------- One per export, named <export>Fn.
// The disk-access interface, which the core exports as every bundle does, has its types in DiskAccessApi.h.
// Sizes, counts and sector halves are 32-bit (uint32_t).

namespace coreapi {

// Object.
using InitialiseFn = int (*)(int mode, CStringA text);
using GetFileStructFn = int (*)();

// Scans.
using ScanDriveFn = int (*)(char* volumePath, UserInterfaceCallback callback, void* context);
using QuickScanFn = int (*)(char* volumePath, UserInterfaceCallback callback, void* context);
using SectorScanFn = int (*)(char* volumePath, UserInterfaceCallback callback, void* context);
using PhysicalSectorScanFn = int (*)(int diskNumber, int bytesPerSector, uint32_t sectorCount,
                                     UserInterfaceCallback callback, CStringA diskLabel, uint32_t startSector,
                                     void* context);
using QL_ScanSectorFn = int (*)(char* volumePath, UserInterfaceCallback callback);
using QL_QuickScanFn = int (*)(char* volumePath, UserInterfaceCallback callback);
using QL_ScanForDeletedFilesFn = int (*)(int number, char* firstText, char* volumePath, char* lastText);

// Recovery and preview.
using QL_RecoverDeletedFilesFn = int (*)(uint32_t firstClusterLow, uint32_t firstClusterHigh,
                                         CStringA outputPath, uint32_t sectorCount, uint16_t fileSystem,
                                         char* volumePath, char* destinationFolder, uint32_t size);
using RecoverForPreviewFn = int (*)(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t sectorCount,
                                    uint16_t fileSystem, char* volumePath, CStringA destinationFolder,
                                    uint32_t size);
using QL_RecoverFileFromSectorFn = int (*)(char* volumePath, CStringA outputPath, uint64_t first,
                                           uint32_t second, uint64_t startSector, uint32_t third,
                                           uint32_t size);
using RecoverFromKnownClusterFn = QL_RecoverFileFromSectorFn;
using QL_RecoverDeletedPhysicalFilesFn = int (*)(char* devicePath, int flag, int diskNumber,
                                                 int bytesPerSector, CStringA outputPath, uint64_t first,
                                                 uint32_t second, uint64_t startSector, uint32_t third,
                                                 uint32_t size);
using RecoverDeletedPhysicalFilesFn = QL_RecoverDeletedPhysicalFilesFn;
using RecoverFilePhysicalFn = int (*)(uint16_t unused, CStringA target, _tagFindAdvScanFileStruct* record);
using QL_RecoverFileFromPhysicalFn = int (*)(uint16_t unused, char* target,
                                             _tagFindAdvScanFileStruct* record);
using UndeleteFileFn = int (*)(char* devicePath, CStringA imagePath, CStringA shortName, CStringA longName,
                               uint8_t chainFlag, uint32_t word, int16_t status, CStringA fourthText,
                               CStringA fifthText, _ULARGE_INTEGER entrySector, uint32_t entryOffset,
                               uint32_t count, _ULARGE_INTEGER firstCluster, const char* wideLongName);
using QL_RecoverFileInplaceFn = int (*)(char* devicePath, char* imagePath, char* shortName, char* longName,
                                        uint8_t chainFlag, uint32_t word, int16_t status, char* fourthText,
                                        char* fifthText, _ULARGE_INTEGER entrySector, uint32_t entryOffset,
                                        uint32_t count, _ULARGE_INTEGER firstCluster,
                                        const char* wideLongName);
using GetClusterChainFn = int (*)(char* devicePath, CStringA filePath, _ULARGE_INTEGER& firstCluster,
                                  uint32_t& size, CStringA& chain);
using RawFilePreviewFn = int (*)(_ULARGE_INTEGER start, const char* tempPath, uint32_t word,
                                 uint16_t startIsCluster, char* devicePath, const char* secondText,
                                 uint32_t length, int drive, int mode);
using QL_RawFilePreviewFn = RawFilePreviewFn;
using RawPreviewFn = int (*)(char* devicePath, int flag, int diskNumber, CStringA outputPath, uint64_t first,
                             uint32_t second, uint64_t startSector, uint32_t third, uint32_t size);
using QL_RawPreviewFn = int (*)(char* devicePath, int flag, int diskNumber, char* outputPath, uint64_t first,
                                uint32_t second, uint64_t startSector, uint32_t third, uint32_t size);
using QL_PhysicalDriveRecoveryFn = int (*)(int first, int second, uint32_t firstWord, int third,
                                           const char* text, uint32_t lastWord);

// Pause, continue (0), pause (1) and stop (2).
using QL_PauseEventFn = int (*)(char* volumePath, int flag);
using QL_PausePhysicalEventFn = int (*)(int flag);
using QL_PauseQuickScanFn = int (*)(char* volumePath, int flag);
using QL_CancelEventFn = int (*)();

// Wipe and format.
using QL_WipeDriveFn = int (*)(UserInterfaceCallback callback, char* mountPath, void* context);
using QL_CallFormatDriveFn = int (*)(uint32_t first, uint32_t second);

// Results.
using QL_FreeMemoryFn = int (*)();
using QL_FreeQuickMemoryFn = int (*)();
using QL_FreeNTFSMemoryFn = int (*)();

// Lists; excludeImages 1 leaves disk images out.
using OV_ReadVolumeFn = ListResult* (*)(int excludeImages);
using RefreshVolumeFn = ListResult* (*)(int excludeImages);
using FATDriveCountFn = int (*)();
using QL_PysicalVolumeListFn = ListResult* (*)(int excludeImages);
using QL_PysicalRefreshVolumeFn = ListResult* (*)(int excludeImages);
using QL_IsDriveDiskImageFn = bool (*)(char* name);

// Partitions.
using ScanDiskFn = int (*)(int drive, _ULARGE_INTEGER startSector, _ULARGE_INTEGER endSector);
using QL_ScanPartitionFn = int (*)(int drive, int partition, _ULARGE_INTEGER startSector,
                                   _ULARGE_INTEGER endSector);
using ScanDiskForPartitionsFn = int (*)(int drive, int partition);
using QL_EnumeratePartitionsFn = int (*)(int drive, int partition, char* text);
using GetPartitionsFn = int (*)(int drive);
using QL_RecoverabilityFn = int (*)(...);

// Disk images and secure deletion.
using CreateImageFn = int (*)(char* volumePath, CStringA imagePath);
using QL_CreateImageFn = int (*)(char* volumePath, char* imagePath);
using QL_SecureDeleteFn = int (*)(unsigned char enable, int passes);
using QL_SecureDeleteFileFn = int (*)(const char* path);
using QL_SecureDeleteFolderFn = int (*)(const char* path);

// Thread entries that nothing starts; each takes a request record of the core's and answers 0 (ThreadProc
// 102).
using ThreadProcQuickScanFn = int (*)(void* record);
using ThreadProcScanDriveFn = int (*)(void* record);
using ThreadProcSectorScanFn = int (*)(void* record);
using ThreadProcWipeFn = int (*)(void* record);
using ThreadProcFn = int (*)(void* record);
using ThreadProcCreateImageFn = int (*)(void* record);
using ThreadProcPhysicalSectorScanFn = int (*)(void* record);
using ThreadProcScanDiskFn = int (*)(void* record);
using ThreadProcScanDiskForPartitionsFn = int (*)(void* record);

// Strings, registry and test files.
using QL_CTimeToStrFn = char* (*)(const char* format, CGoodTime* time);
using QL_WriteToRegistryFn = int (*)();
using QL_ReadFromRegistryFn = void (*)();
using QL_WriteNoPassesFn = int (*)(uint32_t value, int flag);
using QL_ReadNoPassesFn = void (*)();
using testCFn = int (*)(char* buffer);
using testWFn = int (*)(wchar_t* buffer);
using readCfileStreamFn = int (*)(const char* path, char* buffer);
using readWfileStreamFn = int (*)(const char* path);

} // namespace coreapi
