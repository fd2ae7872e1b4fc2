// CFAT12FileSystem: the FAT12 specialisation of the engine: boot-sector acceptance (up to 4084 clusters),
// the fixed root region, 12-bit FAT entries (read across a FAT sector boundary where an entry straddles
// one, and stored nibble by nibble into every FAT copy), the steps it gives the undelete, and the FAT12
// entry points of the scans and the raw-photo preview. The directory walks, the chain text, the
// cluster-to-sector formula, the undelete plan and the preview's copy are the shared ones of
// CFATFileSystem.
#pragma once

#include "FATFileSystem.h"

class CFAT12FileSystem : public CFATFileSystem {
public:
    // The end mark the plug-in writes.
    static constexpr uint16_t kEndOfChainWritten = 0x0FFF;

    CFAT12FileSystem();
    ~CFAT12FileSystem() override;

    // ---- Geometry (Fat12Geometry.cpp). ------------------------------------------------------------------
    int GetFATChain(_ULARGE_INTEGER cluster, CStringA& chain) override;
    uint64_t GetFirstSectorOfTheCluster(_ULARGE_INTEGER cluster) override;
    void DSComputation() override;
    int ParseBootSector() override;

    // ---- 12-bit FAT entries (Fat12Entries.cpp). ---------------------------------------------------------
    // Where straddle is: 0 the entry lies in one sector; 1 an odd cluster's entry, 2 an even one's, starts
    // in the last byte of a FAT sector and ends in the first byte of the next.
    enum Straddle : short { kInOneSector = 0, kStraddleOdd = 1, kStraddleEven = 2 };
    // The first-FAT sector holding the entry's first byte, that byte's offset in it and the straddle.
    uint64_t GetOffsetAndSectorFromFAT(_ULARGE_INTEGER cluster, uint32_t& offset, short& straddle);
    // The 12-bit entry of `cluster`; 0, or 3 when it lies beyond the FAT or cannot be read.
    int GetIthFATEntry(_ULARGE_INTEGER cluster, uint32_t& entry) override;
    // Writes a 12-bit value into the free entry of `cluster` in every FAT copy, keeping the neighbours'
    // nibbles; 0, 3 (not a valid cluster, a read failed), 6 (the entry is in use, a write failed), 101
    // while a scan runs.
    int WriteDataToCluster(_ULARGE_INTEGER cluster, uint16_t value);

    // ---- Scans (Fat12Scans.cpp). --------------------------------------------------------------------------
    int ScanDrive();
    int QuickScan(char* devicePath, QuickScanCallback callback);
    int ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath, wchar_t* wideFolderPath,
                            CStringA marker, _ULARGE_INTEGER firstCluster);

    // ---- Raw-photo preview (Fat12Preview.cpp, on the shared preview). ----------------------------------
    int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t unused1,
                       unsigned short clusterFlag, char* devicePath, const char* unused2, uint32_t length,
                       int drive, ThumbCallback callback);

    // ---- Undelete in place (Fat12Undelete.cpp). ---------------------------------------------------------
    int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster, uint32_t unused1,
                    short unused2, CStringA unused3, CStringA unused4, _ULARGE_INTEGER entrySector,
                    uint32_t entryOffset, uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                    const char* wideLongName);

    // The FAT bytes of one write of 12-bit entries, edited in the engine's sector buffer one FAT sector at
    // a time: each sector is written into every FAT copy before the next one is read.
    class EntryWriter;

protected:
    std::unique_ptr<CFATFileSystem> NewEngineOfTheSameType() const override;
    fat::FatKind Kind() const override { return fat::FatKind::kFat12; }
    FatEntryRules EntryRules() const override { return {0x0FFF, 0x0FF7, 0x0FF8}; }
    RootRegion GetRootRegion() const override;
    // "Quick Fat12" carries the results as an array of found files (slot 18).
    void HandOverQuickResults(const char* resultName) override;
};
