// CFAT1xFileSystem: the fixed-root geometry, the free-entry writer and the undelete of FAT12 and FAT16.
//
// Implementation notes:
// - The root region lies from the end of the FATs for RootEntCnt x 32 bytes rounded up to whole sectors;
//   the first data sector is the overhead the boot-sector check counted, so the cluster count and the
//   cluster positions always agree (also when FATSz16 is 0 and the 32-bit field gives the FAT size).
// - Neither type has ExtFlags: every FAT copy is written, however many the volume has.
// - The undelete checks everything before its first write (the shared plan); its run is written entry by
//   entry through the type's store, each link the next cluster, the last the end mark.
#include "FAT1xFileSystem.h"
#include "WritableSource.h"

#include "PluginMessages.h"
#include "Undelete.h"

namespace {

class Fat1xSteps : public fat::undelete::TypeSteps {
public:
    Fat1xSteps(CFAT1xFileSystem& fs, uint32_t endMark) : fs_(fs), endMark_(endMark) {}

    int RunInUseCode() const override { return rc::kSectorWriteFailed; }

    // The caller has checked that the clusters are valid and free.
    int WriteRun(uint32_t first, uint64_t count) override {
        const uint64_t end = uint64_t(first) + count;
        for (uint64_t cluster = first; cluster < end; ++cluster)
            if (int code = fs_.StoreFATEntry(uint32_t(cluster),
                                             cluster + 1 == end ? endMark_ : uint32_t(cluster + 1)))
                return code;
        return rc::kOk;
    }

private:
    CFAT1xFileSystem& fs_;
    const uint32_t endMark_;
};

} // namespace

CFAT1xFileSystem::CFAT1xFileSystem() = default;
CFAT1xFileSystem::~CFAT1xFileSystem() = default;

void CFAT1xFileSystem::DSComputation() {
    m_dwFirstDataSector = uint32_t(m_Bpb.overhead);
    m_ullRootDirSector = m_Bpb.fatRegionEnd;
    m_dwStartSector = m_dwFirstDataSector;
}

uint64_t CFAT1xFileSystem::GetFirstSectorOfTheCluster(_ULARGE_INTEGER cluster) {
    return FirstSectorOfCluster(cluster);
}

int CFAT1xFileSystem::GetFATChain(_ULARGE_INTEGER start, CStringA& chain) {
    return AppendChainText(start, chain);
}

CFATFileSystem::RootRegion CFAT1xFileSystem::GetRootRegion() const {
    RootRegion root;
    root.firstSector = m_Bpb.fatRegionEnd;
    root.fixedSectors = RootDirSectors();
    return root;
}

int CFAT1xFileSystem::WriteDataToCluster(_ULARGE_INTEGER cluster, uint32_t value) {
    if (ScanRunning()) return rc::kCannotSave;
    if (!ValidCluster(cluster.QuadPart)) return rc::kReadFailed;
    uint32_t entry = 0;
    if (GetIthFATEntry(cluster, entry) != rc::kOk) return rc::kReadFailed;
    if (entry != 0) return rc::kSectorWriteFailed; // in use: nothing is written
    WritableSource writable(*this);
    if (int code = writable.Open()) return code;
    return StoreFATEntry(uint32_t(cluster.QuadPart), value);
}

int CFAT1xFileSystem::RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster,
                                  uint32_t /*unused1*/, short /*unused2*/, CStringA /*unused3*/,
                                  CStringA /*unused4*/, _ULARGE_INTEGER entrySector, uint32_t entryOffset,
                                  uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                                  const char* wideLongName) {
    Fat1xSteps steps(*this, EntryRules().mask);
    return RecoverInPlace({shortName, longName, singleCluster, entrySector.QuadPart, entryOffset, sectorCount,
                           firstCluster.QuadPart, wideLongName},
                          steps);
}
