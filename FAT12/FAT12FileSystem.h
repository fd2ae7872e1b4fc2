// CFAT12FileSystem: the FAT12 specialisation of the engine on the FAT12/16 layer: boot-sector acceptance
// (up to 4084 clusters), 12-bit FAT entries (read across a FAT sector boundary where an entry straddles
// one, and stored nibble by nibble into every FAT copy), the walk rules of FAT12 volumes, the quick scan's
// hand-over as an array of found files, and the raw-photo preview's rules. The fixed root, the free-entry
// writer and the undelete (0xFFF the end mark, 6 for a cluster in use) are the FAT12/16 layer's; the
// walks, the chain text, the savers, the signature scan and the preview's copy are the engine base's.
#pragma once

#include "FAT1xFileSystem.h"

class CFAT12FileSystem : public CFAT1xFileSystem {
public:
    CFAT12FileSystem();
    ~CFAT12FileSystem() override;

    int ParseBootSector() override;

    // ---- 12-bit FAT entries (Fat12Entries.cpp). ---------------------------------------------------------
    // Where straddle is: 0 the entry lies in one sector; 1 an odd cluster's entry, 2 an even one's, starts
    // in the last byte of a FAT sector and ends in the first byte of the next.
    enum Straddle : short { kInOneSector = 0, kStraddleOdd = 1, kStraddleEven = 2 };
    // The first-FAT sector holding the entry's first byte, that byte's offset in it and the straddle.
    uint64_t GetOffsetAndSectorFromFAT(_ULARGE_INTEGER cluster, uint32_t& offset, short& straddle) const;
    // The 12-bit entry of `cluster`; 0, or 3 when it lies beyond the FAT or cannot be read.
    int GetIthFATEntry(_ULARGE_INTEGER cluster, uint32_t& entry) override;
    // Stores the low 12 bits of `value` as the entry of `cluster` in every FAT copy, keeping the nibble
    // its neighbour owns; 0, 3 or 6.
    int StoreFATEntry(uint32_t cluster, uint32_t value) override;

    // ---- Scans (Fat12Scans.cpp). --------------------------------------------------------------------------
    int ScanDrive();
    int ScanDisk() { return ScanDrive(); }
    int QuickScan(char* devicePath, QuickScanCallback callback);
    int ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath, wchar_t* wideFolderPath,
                            CStringA marker, _ULARGE_INTEGER firstCluster);

    // ---- Raw-photo preview (Fat12Preview.cpp, on the shared preview). ----------------------------------
    int RawFilePreview(_ULARGE_INTEGER start, const char* tempPath, uint32_t unused1,
                       unsigned short clusterFlag, char* devicePath, const char* unused2, uint32_t length,
                       int drive, ThumbCallback callback);

    // The FAT bytes of 12-bit entries, edited in the engine's sector buffer one FAT sector at a time: each
    // sector is written into every FAT copy before the next one is read.
    class EntryWriter;

protected:
    std::unique_ptr<CFATFileSystem> NewEngineOfTheSameType() const override;
    fat::FatKind Kind() const override { return fat::FatKind::kFat12; }
    FatEntryRules EntryRules() const override { return {0x0FFF, 0x0FF7, 0x0FF8}; }
    WalkRules GetWalkRules() const override;
    // "Quick Fat12" carries the results as an array of found files (slot 18).
    void HandOverQuickResults(const char* resultName) override;
};
