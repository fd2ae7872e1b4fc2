// CFAT32FileSystem geometry: boot-sector acceptance, data area, cluster to sector, 28-bit FAT entries,
// chain text and root directory size.
//
// Implementation notes:
// - The first data sector is the overhead the boot-sector check counted (reserved + FATs x FAT size, plus
//   the root sectors a FAT32 volume should not have), so the cluster count and the cluster positions
//   always agree.
// - FAT entries are read from the live FAT copy (the active one when ExtFlags turns mirroring off), and
//   only for clusters a FAT holds; the root size follows only valid clusters
//   (2 to the usable count + 1) and stops at the first revisit, so a looping or crafted FAT ends it. The
//   chain text and the cluster-to-sector formula are the engine base's.
#include "FAT32FileSystem.h"

#include "PluginMessages.h"

#include <climits>

CFAT32FileSystem::CFAT32FileSystem() {
    m_wFATType = uint16_t(fat::FatKind::kFat32);
    m_dwFileCount = 0;
}

CFAT32FileSystem::~CFAT32FileSystem() = default;

std::unique_ptr<CFATFileSystem> CFAT32FileSystem::NewEngineOfTheSameType() const {
    return std::make_unique<CFAT32FileSystem>();
}

int CFAT32FileSystem::ParseBootSector() {
    return ParseBootSectorAs(fat::FatKind::kFat32);
}

void CFAT32FileSystem::DSComputation() {
    m_dwFirstDataSector = uint32_t(m_Bpb.overhead);
    m_ullRootDirFirstSector = GetFirstSectorOfTheCluster(MakeULarge(m_Bpb.rootCluster));
    m_ullRootDirSector = m_ullRootDirFirstSector;
    m_dwStartSector = m_dwFirstDataSector;
}

uint64_t CFAT32FileSystem::GetFirstSectorOfTheCluster(_ULARGE_INTEGER cluster) {
    return FirstSectorOfCluster(cluster);
}

uint64_t CFAT32FileSystem::GetOffsetAndSectorFromFAT(_ULARGE_INTEGER cluster, uint32_t& offset) {
    return FatSectorOf(cluster.QuadPart * 4, offset);
}

int CFAT32FileSystem::GetIthFATEntry(_ULARGE_INTEGER cluster, uint32_t& entry) {
    return ReadWholeByteFatEntry(cluster, fat::FatKind::kFat32, entry);
}

int CFAT32FileSystem::GetFATChain(_ULARGE_INTEGER start, CStringA& chain) {
    return AppendChainText(start, chain);
}

int CFAT32FileSystem::GetNumRootDirEntries() {
    if (ScanRunning()) return 0; // a count: nothing to count on a source a scan is reading
    fat::ClusterSet seen(m_dwUsableClusters);
    uint64_t clusters = 0;
    uint32_t cluster = m_Bpb.rootCluster;
    while (ValidCluster(cluster) && seen.Insert(cluster)) {
        uint32_t entry = 0;
        if (GetIthFATEntry(MakeULarge(cluster), entry) != rc::kOk) break;
        ++clusters;
        if (entry == 0 || entry >= 0x0FFFFFF7) break;
        cluster = entry;
    }
    const uint64_t entries = uint64_t(m_Bpb.bytesPerSector) * clusters * m_Bpb.sectorsPerCluster / 32;
    return entries > uint64_t(INT32_MAX) ? INT32_MAX : int(entries);
}

CFATFileSystem::RootRegion CFAT32FileSystem::GetRootRegion() const {
    RootRegion root;
    root.firstSector = m_ullRootDirFirstSector;
    root.firstCluster = m_Bpb.rootCluster;
    return root;
}
