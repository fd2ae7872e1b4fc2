// CFAT32FileSystem: the FAT32 specialisation of the engine: its geometry (boot-sector acceptance, data
// area, 28-bit FAT entries, the root chain and its size), the steps it gives the undelete (28-bit FAT
// writes, FSInfo) and the FAT32 entry points of the scans and the undelete. The directory walks, the chain
// text, the cluster-to-sector formula, the undelete plan and the raw preview are the shared ones of
// CFATFileSystem.
#pragma once

#include "FATFileSystem.h"

class CFAT32FileSystem : public CFATFileSystem {
public:
    CFAT32FileSystem();
    ~CFAT32FileSystem() override;

    // ---- Geometry (FAT32Geometry.cpp). ------------------------------------------------------------------
    int GetFATChain(_ULARGE_INTEGER cluster, CStringA& chain) override;
    int GetIthFATEntry(_ULARGE_INTEGER cluster, uint32_t& entry) override;
    uint64_t GetFirstSectorOfTheCluster(_ULARGE_INTEGER cluster) override;
    void DSComputation() override;
    int ParseBootSector() override;

    // The FAT sector holding a cluster's entry, and the entry's byte offset in it, in the FAT copy that
    // reads use (fat::ReadFatIndex).
    uint64_t GetOffsetAndSectorFromFAT(_ULARGE_INTEGER cluster, uint32_t& offset);
    // Number of 32-byte entries the root directory's clusters hold, clamped to INT32_MAX; 0 while a scan
    // runs.
    int GetNumRootDirEntries();

    // ---- Normal scan (FAT32Scan.cpp). -------------------------------------------------------------------
    // 0 the walk ended or was stopped; 3 a directory or FAT sector could not be read; 1006, 2 or 6 the
    // device went away ("disconnected" sent, no results).
    int ScanDrive();

    // ---- Quick scan and lost folders. -------------------------------------------------------------------
    int QuickScan(char* devicePath, QuickScanCallback callback);
    int ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath, wchar_t* wideFolderPath,
                            CStringA marker, _ULARGE_INTEGER firstCluster);

    // ---- Undelete in place. -----------------------------------------------------------------------------
    int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster, uint32_t unused1,
                    short unused2, CStringA unused3, CStringA unused4, _ULARGE_INTEGER entrySector,
                    uint32_t entryOffset, uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                    const char* wideLongName);
    // Writes one free FAT32 entry into the live FAT copies (an entry in use keeps its value); 0, 3 or 6.
    int WriteDataToCluster(_ULARGE_INTEGER cluster, uint32_t value);

    // ---- Members of the FAT32 engine. -------------------------------------------------------------------
    // (First data sector, file count, scan results and lost-folder count are the base's, shared by all
    // FAT types.)
    uint64_t m_ullRootDirFirstSector = 0; // first sector of the root directory's first cluster

protected:
    std::unique_ptr<CFATFileSystem> NewEngineOfTheSameType() const override;
    fat::FatKind Kind() const override { return fat::FatKind::kFat32; }
    FatEntryRules EntryRules() const override { return {0x0FFFFFFF, 0x0FFFFFF7, 0x0FFFFFF8}; }
    RootRegion GetRootRegion() const override;
};
