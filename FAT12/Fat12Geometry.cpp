// CFAT12FileSystem: construction and boot-sector acceptance. The ladder is the shared one: a FAT12 volume
// has at most 4084 clusters; a data area shorter than one cluster has none and is accepted (every walk
// then finds no valid cluster to follow). The fixed root and the data area are the FAT12/16 layer's.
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
