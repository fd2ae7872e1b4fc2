// FAT32 in-place undelete: RecoverFile and the FAT writer WriteDataToCluster.
//
// Implementation notes:
// - Check everything, then write. The checks read only: the entry is a deleted short entry in an allocated
//   directory cluster, the new first character is a valid one, every long-name slot is a deleted slot of
//   this entry, the run of clusters (first cluster onwards, as many as the entry's size needs) lies in the
//   FAT and is wholly free, and it matches what the entry itself records. Any failure returns before the
//   first write, so a refusal leaves the volume as it was.
// - The writes go in the order that keeps the volume sound at every step as far as one sector write
//   allows: the FAT (each FAT sector of the first FAT, then that sector mirrored into every further FAT),
//   the long-name slots, the short entry, and last the FSInfo free-cluster count, which the restore makes
//   wrong and which is therefore marked unknown. The first failure ends the undelete and is its result.
// - A FAT entry keeps its top 4 bits; only the low 28 take the link.
#include "FAT32FileSystem.h"

#include "LittleEndian.h"
#include "PluginMessages.h"
#include "Undelete.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr unsigned short kFatWriteKind = 0x2000;
constexpr unsigned short kDirectoryWriteKind = 0x4000;
constexpr uint32_t kLinkMask = 0x0FFFFFFF;
constexpr uint32_t kEndOfChainWritten = 0x0FFFFFFF;

// FSInfo sector: lead signature at 0, structure signature at 484, free-cluster count at 488, trail
// signature at 508; the boot sector names the sector at offset 48.
constexpr size_t kBootFsInfoSector = 48;
constexpr uint32_t kFsInfoLeadSignature = 0x41615252;
constexpr uint32_t kFsInfoStructSignature = 0x61417272;
constexpr uint32_t kFsInfoTrailSignature = 0xAA550000;
constexpr size_t kFsInfoFreeCount = 488;
constexpr uint32_t kUnknownFreeCount = 0xFFFFFFFF;

void Store32(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// A first name byte that leaves the entry a valid, live short entry: not the end mark, not the deleted
// mark, no blank, control character or character that 8.3 names exclude. 0x05 stands for a leading 0xE5.
bool ValidFirstCharacter(uint8_t c) {
    if (c == 0x05) return true;
    if (c <= 0x20 || c == 0x7F || c == fat::kDeletedEntry) return false;
    static constexpr char kExcluded[] = "\"*+,./:;<=>?[\\]|";
    return std::strchr(kExcluded, c) == nullptr;
}

// Writes the FAT sector held in the sector buffer to the first FAT and mirrors it into every further FAT.
int WriteFatSector(CFAT32FileSystem& fs, uint64_t sector) {
    if (fs.m_Sector.WriteSector(MakeULarge(sector), kFatWriteKind, 1) != 0) return rc::kSectorWriteFailed;
    for (unsigned copy = 1; copy < fs.m_Bpb.fatCount; ++copy) {
        const uint64_t mirror = sector + uint64_t(copy) * fs.m_Bpb.sectorsPerFat;
        if (fs.m_Sector.WriteSector(MakeULarge(mirror), kFatWriteKind, 1) != 0) return rc::kSectorWriteFailed;
    }
    return rc::kOk;
}

// Links clusters first to first + count - 1 each to the next, the last to end of chain; the caller has
// checked that they are valid and free. Each FAT sector is read, changed and written once.
int WriteChain(CFAT32FileSystem& fs, uint32_t first, uint64_t count) {
    const uint32_t bps = fs.m_Bpb.bytesPerSector;
    const uint64_t end = uint64_t(first) + count;
    uint64_t cluster = first;
    while (cluster < end) {
        uint32_t offset = 0;
        const uint64_t sector = fs.GetOffsetAndSectorFromFAT(MakeULarge(cluster), offset);
        if (fs.m_Sector.ReadSector(MakeULarge(sector)) != 0) return rc::kReadFailed;
        for (; cluster < end && offset + 4 <= bps; ++cluster, offset += 4) {
            uint8_t* slot = fs.m_Sector.m_pBuffer + offset;
            const uint32_t value = cluster + 1 == end ? kEndOfChainWritten : uint32_t(cluster + 1);
            Store32(slot, (value & kLinkMask) | (fat::Le32(slot) & ~kLinkMask));
        }
        if (int code = WriteFatSector(fs, sector)) return code;
    }
    return rc::kOk;
}

} // namespace

int CFAT32FileSystem::WriteDataToCluster(_ULARGE_INTEGER cluster, uint32_t value) {
    if (!ValidCluster(cluster.QuadPart)) return rc::kReadFailed;
    uint32_t entry = 0;
    if (GetIthFATEntry(cluster, entry) != rc::kOk) return rc::kReadFailed;
    if (entry != 0) return rc::kOk; // a cluster in use keeps its entry
    uint32_t offset = 0;
    const uint64_t sector = GetOffsetAndSectorFromFAT(cluster, offset);
    if (m_Sector.ReadSector(MakeULarge(sector)) != 0) return rc::kReadFailed;
    uint8_t* slot = m_Sector.m_pBuffer + offset;
    Store32(slot, (value & kLinkMask) | (fat::Le32(slot) & ~kLinkMask));
    return WriteFatSector(*this, sector);
}

int CFAT32FileSystem::RecoverFile(CStringA shortName, CStringA longName, unsigned char singleCluster,
                                  uint32_t /*unused1*/, short /*unused2*/, CStringA /*unused3*/,
                                  CStringA /*unused4*/, _ULARGE_INTEGER entrySector, uint32_t entryOffset,
                                  uint32_t sectorCount, _ULARGE_INTEGER firstCluster,
                                  const char* wideLongName) {
    using namespace fat::undelete;

    // ---- Checks: nothing is written until all of them pass. ----------------------------------------------
    DirectorySector where;
    if (LocateDirectorySector(*this, entrySector.QuadPart, where) != rc::kOk) return rc::kReadFailed;
    const uint32_t bps = m_Bpb.bytesPerSector;
    const uint32_t spc = m_Bpb.sectorsPerCluster;
    if (entryOffset % fat::kDirEntrySize != 0 || uint64_t(entryOffset) + fat::kDirEntrySize > bps)
        return rc::kReadFailed;
    if (!where.fixedRoot) {
        uint32_t link = 0;
        if (GetIthFATEntry(MakeULarge(where.cluster), link) != rc::kOk) return rc::kReadFailed;
        const Link kind = Classify(link);
        if (kind == Link::kFree || kind == Link::kBad) return rc::kReadFailed; // not a live directory
    }

    CStringA name(shortName);
    name.MakeUpper();
    const auto firstCharacter = static_cast<uint8_t>(name.GetString()[0]);
    if (!ValidFirstCharacter(firstCharacter)) return rc::kReadFailed;

    if (m_Sector.ReadSector(entrySector) != 0) return rc::kReadFailed;
    uint8_t entry[fat::kDirEntrySize];
    std::memcpy(entry, m_Sector.m_pBuffer + entryOffset, sizeof entry);
    ParseDirectoryEntry(entry);
    if (m_CurrentEntry.IsLongNameSlot() || !m_CurrentEntry.IsDeleted()) return rc::kNotDeletedEntry;
    const uint32_t entryCluster = m_CurrentEntry.FirstCluster();
    const uint64_t entrySize = m_CurrentEntry.size;

    std::vector<EntryPosition> slots;
    if (!longName.IsEmpty()) {
        const std::optional<size_t> units = WideLongNameUnits(wideLongName);
        if (!units) return rc::kReadFailed;
        entry[0] = firstCharacter;
        const uint8_t checksum = ShortNameChecksum(entry);
        if (int code = PlanLongNameSlots(*this, {entrySector.QuadPart, entryOffset}, SlotCount(*units),
                                         checksum, slots))
            return code;
    }

    // The run must be the one the entry records: its first cluster and as many clusters as its size needs.
    const uint64_t clusterBytes = uint64_t(bps) * spc;
    const uint64_t needed = (entrySize + clusterBytes - 1) / clusterBytes;
    uint64_t run = 0;
    if (entrySize != 0 || entryCluster != 0 || firstCluster.QuadPart != 0)
        run = singleCluster ? 1 : (uint64_t(sectorCount) + spc - 1) / spc;
    if (firstCluster.QuadPart != entryCluster || run != needed) return rc::kReadFailed;
    if (run > 0) {
        const uint64_t last = firstCluster.QuadPart + run - 1;
        if (!ValidCluster(firstCluster.QuadPart) || !ValidCluster(last)) return rc::kReadFailed;
        for (uint64_t c = firstCluster.QuadPart; c <= last; ++c) {
            uint32_t link = 0;
            if (GetIthFATEntry(MakeULarge(c), link) != rc::kOk) return rc::kReadFailed;
            if (link != 0) return rc::kReadFailed; // in use: another file's cluster
        }
    }

    // The FSInfo sector, when the volume has a sound one whose count is not already unknown.
    std::optional<uint64_t> fsInfo;
    const uint16_t fsInfoSector = fat::Le16(m_BootSector + kBootFsInfoSector);
    if (fsInfoSector >= 1 && fsInfoSector < m_Bpb.reservedSectors &&
        m_Sector.ReadSector(MakeULarge(fsInfoSector)) == 0) {
        const uint8_t* info = m_Sector.m_pBuffer;
        if (fat::Le32(info) == kFsInfoLeadSignature && fat::Le32(info + 484) == kFsInfoStructSignature &&
            fat::Le32(info + 508) == kFsInfoTrailSignature &&
            fat::Le32(info + kFsInfoFreeCount) != kUnknownFreeCount)
            fsInfo = fsInfoSector;
    }

    // ---- Writes: the FAT, the slots, the short entry, the FSInfo count. --------------------------------
    if (run > 0)
        if (int code = WriteChain(*this, uint32_t(firstCluster.QuadPart), run)) return code;
    if (int code = WriteLongNameSlots(*this, slots)) return code;

    if (m_Sector.ReadSector(entrySector) != 0) return rc::kReadFailed;
    m_Sector.m_pBuffer[entryOffset] = firstCharacter;
    if (m_Sector.WriteSector(entrySector, kDirectoryWriteKind, m_pszDevicePath ? 0 : 1) != 0)
        return rc::kSectorWriteFailed;

    if (fsInfo) {
        if (m_Sector.ReadSector(MakeULarge(*fsInfo)) != 0) return rc::kReadFailed;
        Store32(m_Sector.m_pBuffer + kFsInfoFreeCount, kUnknownFreeCount);
        if (m_Sector.WriteSector(MakeULarge(*fsInfo), kFatWriteKind, 1) != 0) return rc::kSectorWriteFailed;
    }
    return rc::kOk;
}
