// CFAT12FileSystem geometry: boot-sector acceptance, the fixed root region and the data area, cluster to
// sector and the chain text.
//
// Implementation notes:
// - The ladder is the shared one: a FAT12 volume has at most 4084 clusters; a data area shorter than one
//   cluster has none and is accepted (every walk then finds no valid cluster to follow).
// - The root region follows the FATs, RootEntCnt entries rounded up to whole sectors; the first data
//   sector is the overhead the boot-sector check counted, so cluster count and cluster positions agree.
#include "FAT12FileSystem.h"

CFAT12FileSystem::CFAT12FileSystem() {
    m_wFATType = uint16_t(fat::FatKind::kFat12);
    m_dwFileCount = 0;
}

CFAT12FileSystem::~CFAT12FileSystem() = default;

std::unique_ptr<CFATFileSystem> CFAT12FileSystem::NewEngineOfTheSameType() const {
    return std::make_unique<CFAT12FileSystem>();
}

int CFAT12FileSystem::ParseBootSector() {
    return ParseBootSectorAs(fat::FatKind::kFat12);
}

void CFAT12FileSystem::DSComputation() {
    m_dwFirstDataSector = uint32_t(m_Bpb.overhead);
    m_ullRootDirSector = m_Bpb.fatRegionEnd;
    m_dwStartSector = m_dwFirstDataSector;
}

CFATFileSystem::RootRegion CFAT12FileSystem::GetRootRegion() const {
    RootRegion root;
    root.firstSector = m_Bpb.fatRegionEnd;
    root.fixedSectors = uint32_t(m_Bpb.rootDirSectors);
    return root;
}

uint64_t CFAT12FileSystem::GetFirstSectorOfTheCluster(_ULARGE_INTEGER cluster) {
    return FirstSectorOfCluster(cluster);
}

int CFAT12FileSystem::GetFATChain(_ULARGE_INTEGER start, CStringA& chain) {
    return AppendChainText(start, chain);
}
