// CFATFileSystem::ReadWholeByteFatEntry: the entry reader of the FAT types whose entries fill whole bytes
// (FAT16 and FAT32; FAT12's 12-bit entries have a reader of their own).
#include "FATFileSystem.h"

#include "LittleEndian.h"
#include "PluginMessages.h"

int CFATFileSystem::ReadWholeByteFatEntry(_ULARGE_INTEGER cluster, fat::FatKind kind, uint32_t& entry) {
    const uint32_t width = kind == fat::FatKind::kFat32 ? 4 : 2;
    if (m_Bpb.bytesPerSector == 0 || cluster.QuadPart > fat::FatEntryCapacity(m_Bpb, kind) + 1)
        return rc::kReadFailed; // not in the FAT
    uint32_t offset = 0;
    const uint64_t sector = FatSectorOf(cluster.QuadPart * width, offset);
    if (m_Sector.ReadSector(MakeULarge(sector)) != 0) return rc::kReadFailed;
    if (uint64_t(offset) + width > m_Sector.m_dwBufferSize) return rc::kReadFailed;
    const uint8_t* at = m_Sector.m_pBuffer + offset;
    entry = (width == 4 ? fat::Le32(at) : fat::Le16(at)) & EntryRules().mask;
    return rc::kOk;
}
