// CFAT1xFileSystem: what the FAT12 and FAT16 engines share on the engine base: the fixed root region after
// the FATs (its sectors from RootEntCnt), the data area right after it, the FAT entry writer of a free
// entry into every FAT copy (a cluster in use answers 6), and the in-place undelete over that writer with
// the type's end mark (the largest entry value) and no free-cluster count to mark (FAT12 and FAT16 keep
// none). A FAT type gives its entry width through GetIthFATEntry, EntryRules and StoreFATEntry.
#pragma once

#include "FATFileSystem.h"

class CFAT1xFileSystem : public CFATFileSystem {
public:
    CFAT1xFileSystem();
    ~CFAT1xFileSystem() override;

    // ---- Geometry (the accepted boot sector's overhead is the first data sector). ----------------------
    uint64_t GetFirstSectorOfTheCluster(_ULARGE_INTEGER cluster) override;
    void DSComputation() override;
    int GetFATChain(_ULARGE_INTEGER cluster, CStringA& chain) override;

    // Writes `value` into the free FAT entry of `cluster`, in every FAT copy: 0; 6 the entry is in use or a
    // write failed (the source cannot be reopened for writing, too); 3 the cluster is not valid or its entry
    // cannot be read; 101 while a scan runs.
    int WriteDataToCluster(_ULARGE_INTEGER cluster, uint32_t value);

    // ---- Undelete in place: the shared plan, 6 for a cluster of the run in use. -------------------------
    int RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster, uint32_t unused1,
                    short unused2, CStringA unused3, CStringA unused4, _ULARGE_INTEGER entrySector,
                    uint32_t entryOffset, uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                    const char* wideLongName);

    // Stores `value` in the FAT entry of the valid `cluster`, in every FAT copy, through the engine's sector
    // buffer on a source that is open for writing; neighbouring entries keep their bits. 0, 3 or 6.
    virtual int StoreFATEntry(uint32_t cluster, uint32_t value) = 0;

    // Sectors of the fixed root region.
    uint32_t RootDirSectors() const { return uint32_t(m_Bpb.rootDirSectors); }

protected:
    RootRegion GetRootRegion() const override;
};
