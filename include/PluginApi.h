// The plug-in interface: the one declaration of every function a file-system plug-in exports, by family.
// Every plug-in's exports.cpp includes this header; binders (the core, tests, benchmarks) include only
// PluginTypes.h, whose function types each declaration below is checked against, so the two sides cannot
// drift apart. Each plug-in offers the subset its own engine supports; the Fat32
// bundle offers all of them.
//
// Results are signed 32-bit: 0 success, otherwise the codes of rc:: (PluginMessages.h). No exception leaves
// an export. CStringA arguments are passed by value (the caller's copy); CStringA& are result strings.
// Sizes, counts and offsets are 32-bit (uint32_t), as in the records; unsigned long would be 64-bit here.
#pragma once

#include "CString.h"
#include "PluginCallbacks.h"
#include "PluginTypes.h"
#include "QuenloExport.h"
#include "ScanRecords.h"
#include "ULargeInteger.h"

#include <cstdint>
#include <type_traits>

extern "C" {

// ---- Initialisation ---------------------------------------------------------------------------------------
// Device start (mode 0) on a raw device path; the callback may be null.
QUENLO_EXPORT int InitialisePlugInD(char* devicePath, FileFoundCallback callback);
// Image start (mode 1) on an image file path.
QUENLO_EXPORT int InitialisePlugInI(CStringA imagePath, FileFoundCallback callback);
// Physical-drive start (mode 2).
QUENLO_EXPORT int InitialisePlugInP(int drive, _ULARGE_INTEGER startSector, AdvScanFileCallback callback);
// Opens a whole disk for saving carved files (kind 0 on the path when usePath != 0 and the path is not "*").
QUENLO_EXPORT int InitialisePlugInPhy(char* devicePath, int usePath, int drive, FileFoundCallback callback);
// Raw-photo preview start.
QUENLO_EXPORT int InitRawPreview(char* devicePath, int unused, FileFoundCallback callback);

// ---- End --------------------------------------------------------------------------------------------------
QUENLO_EXPORT int DeInitializePlugIn();

// ---- Scans ------------------------------------------------------------------------------------------------
// Normal scan of the started volume; ScanDisk is the same function under a second name.
QUENLO_EXPORT int ScanDrive();
QUENLO_EXPORT int ScanDisk();
QUENLO_EXPORT int QuickScan(char* devicePath, QuickScanCallback callback);
QUENLO_EXPORT int SectorScan(char* devicePath, AdvScanCallback callback);
QUENLO_EXPORT int PhysicalSectorScan(int diskNumber, int bytesPerSector, uint32_t sectorCount, CStringA label,
                                     uint32_t startSector, AdvScanCallback callback);
// Number of 32-byte entries the root directory's clusters hold (FAT32 only).
QUENLO_EXPORT int GetNumRootDirEntries();

// ---- Control (called from another thread while a scan runs) -------------------------------------------
// 0 run, 1 pause, 2 stop; always returns 0.
QUENLO_EXPORT int CallPauseScan(int state);
// 1 pause, 2 stop for the quick scan; always returns 0.
QUENLO_EXPORT int PauseQuickScan(int state);

// ---- Saving and undelete ----------------------------------------------------------------------------------
QUENLO_EXPORT int RecoverForPreview(_ULARGE_INTEGER firstCluster, CStringA outputPath, uint32_t unused1,
                                    char* devicePath, CStringA unused2, uint32_t size);
QUENLO_EXPORT int RecoverFromKnownCluster(CStringA outputPath, _ULARGE_INTEGER unused1, uint32_t unused2,
                                          _ULARGE_INTEGER startSector, uint32_t unused3, uint32_t size);
QUENLO_EXPORT int RecoverFilePhysical(CStringA outputPath, _tagFindAdvScanFileStruct* record);
QUENLO_EXPORT int PhysicalDriveRecover(char* devicePath, int flag, int drive, int bytesPerSector,
                                       CStringA outputPath, _ULARGE_INTEGER byteOffset, uint32_t unused1,
                                       _ULARGE_INTEGER baseSector, uint32_t unused2, uint32_t size);
QUENLO_EXPORT int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster,
                              uint32_t unused1, short unused2, CStringA unused3, CStringA unused4,
                              _ULARGE_INTEGER entrySector, uint32_t entryOffset, uint32_t sectorCount,
                              _ULARGE_INTEGER firstCluster, const char* wideLongName);
QUENLO_EXPORT int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t unused1,
                                 unsigned short clusterFlag, char* devicePath, const char* unused2,
                                 uint32_t length, int drive, ThumbCallback callback);

// ---- Checks -----------------------------------------------------------------------------------------------
QUENLO_EXPORT int GetClusterChain(char* devicePath, CStringA filePath, _ULARGE_INTEGER& entrySector,
                                  uint32_t& entryOffset, CStringA& chain);
QUENLO_EXPORT int CheckCrossLinks(_ULARGE_INTEGER firstCluster, CStringA unused, uint32_t size, short flag,
                                  short& status, CStringA& chain, uint32_t& count);
// Does nothing and returns 0.
QUENLO_EXPORT int CheckFileInFAT(_ULARGE_INTEGER cluster, CStringA path, uint32_t size, CStringA& result);

// The preview result handed to the ThumbCallback by address.
QUENLO_EXPORT extern ThumbInformation ThumbInfo;

} // extern "C"

// Each declaration above has exactly the type binders use.
#define QUENLO_PLUGIN_TYPE_CHECK(name)                                                                       \
    static_assert(std::is_same_v<decltype(&::name), name##Fn>, #name " differs from " #name "Fn");
QUENLO_PLUGIN_FUNCTIONS(QUENLO_PLUGIN_TYPE_CHECK)
#undef QUENLO_PLUGIN_TYPE_CHECK
