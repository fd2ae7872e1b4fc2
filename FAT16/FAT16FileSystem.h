// CFAT16FileSystem: the FAT16 specialisation of the engine: 4085 to 65524 clusters, 16-bit FAT entries, the
// free-cluster measure of the cross-link check (it reads the FAT), the walk rules of FAT16 volumes and the
// kinds of lost folder its quick scan tests for. The fixed root, the entry writer and the undelete are the
// FAT12/16 layer's; the walks, the chain text, the savers and the signature scan are the engine base's.
#pragma once

#include "FAT1xFileSystem.h"

class CFAT16FileSystem : public CFAT1xFileSystem {
public:
    CFAT16FileSystem();
    ~CFAT16FileSystem() override;

    // ---- Geometry and FAT entries (FAT16Geometry.cpp). --------------------------------------------------
    int ParseBootSector() override;
    int GetIthFATEntry(_ULARGE_INTEGER cluster, uint32_t& entry) override;
    int StoreFATEntry(uint32_t cluster, uint32_t value) override;
    // How many of `count` clusters from `cluster` on are free, as `count` and as a percentage in `percent`,
    // with the free ones listed in `chain`; a cluster outside the volume counts as in use. It reads the FAT
    // on a volume of its own opened on the path of the last start (after a physical-drive start it reads
    // nothing and lists all of them). 0, or 3 when that volume or a FAT sector cannot be read.
    int CheckForUnusedEntriesInFAT(_ULARGE_INTEGER cluster, uint32_t& count, short& percent,
                                   CStringA& chain) override;
    // The first-FAT sector holding a cluster's entry, and the entry's byte offset in it.
    uint64_t GetOffsetAndSectorFromFAT(_ULARGE_INTEGER cluster, uint32_t& offset) const;

    // ---- Scans (FAT16Scans.cpp). ------------------------------------------------------------------------
    // 0 the walk ended or was stopped; 3 a directory or FAT sector could not be read; 1006, 2 or 6 the
    // device went away ("disconnected" sent, no results).
    int ScanDrive();
    int ScanDisk() { return ScanDrive(); }
    int QuickScan(char* devicePath, QuickScanCallback callback);
    int ScanDirectoryTable1(_ULARGE_INTEGER firstSector, CStringA folderPath, wchar_t* wideFolderPath,
                            CStringA marker, _ULARGE_INTEGER firstCluster);

protected:
    std::unique_ptr<CFATFileSystem> NewEngineOfTheSameType() const override;
    fat::FatKind Kind() const override { return fat::FatKind::kFat16; }
    FatEntryRules EntryRules() const override { return {0xFFFF, 0xFFF7, 0xFFF8}; }
    WalkRules GetWalkRules() const override;
    LostFolderKind LostFolderKindOf(const uint8_t* head) const override;

private:
    // The free-cluster measure on this engine's own volume.
    int CountFreeClusters(uint32_t first, uint32_t& count, short& percent, CStringA& chain);
};
