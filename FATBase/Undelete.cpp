// In-place undelete, the pieces shared by the FAT types: finding the preceding cluster of a directory,
// planning (with the directory cursor) and writing the long-name slots, writing a FAT sector into every FAT
// copy, and RecoverLongFileName.
//
// Implementation notes:
// - Everything an undelete depends on is checked before its first write, so a refusal changes nothing.
//   Planning reads only; writing re-reads each sector (the engine's one sector buffer is shared with the
//   FAT reads) and sets one byte.
// - Slots in front of an entry at the start of its sector stand at the end of the preceding sector; at
//   the start of a cluster they stand in the directory's preceding cluster, which only the FAT knows: the
//   one cluster whose entry links to this one. No such cluster, or two, means the slots cannot be placed.
// - A slot is accepted only as a deleted long-name slot, and, when the short entry's name is known, only
//   with that name's checksum: a deleted slot of another entry is never renumbered into this one.
#include "Undelete.h"

#include "FolderCursor.h"
#include "PluginMessages.h"
#include "WritableSource.h"

#include <cstring>
#include <cwchar>

namespace fat::undelete {

namespace {

constexpr uint8_t kLastSlotFlag = 0x40;

} // namespace

int FindPrecedingCluster(CFATFileSystem& fs, uint32_t cluster, uint32_t& previous) {
    bool found = false;
    const uint64_t last = uint64_t(fs.UsableClusters()) + 1;
    for (uint64_t c = 2; c <= last; ++c) {
        uint32_t entry = 0;
        if (fs.GetIthFATEntry(MakeULarge(c), entry) != rc::kOk) return rc::kReadFailed;
        if (entry != cluster) continue;
        if (found) return rc::kReadFailed;
        found = true;
        previous = uint32_t(c);
    }
    return found ? rc::kOk : rc::kReadFailed;
}

uint8_t ShortNameChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

std::optional<size_t> WideLongNameUnits(const char* wide) {
    if (!wide) return 0;
    for (size_t n = 0; n <= kMaxLongNameUnits; ++n) {
        wchar_t unit;
        std::memcpy(&unit, wide + n * sizeof(wchar_t), sizeof unit);
        if (unit == L'\0') return n;
    }
    return std::nullopt;
}

int PlanLongNameSlots(CFATFileSystem& fs, EntryPosition entry, unsigned count,
                      std::optional<uint8_t> checksum, std::vector<EntryPosition>& slots) {
    slots.clear();
    if (count == 0) return rc::kOk;
    CFATFileSystem::FolderCursor cursor(fs);
    if (int code = cursor.Locate(entry.sector)) return code;
    const uint32_t bps = fs.m_Bpb.bytesPerSector;
    if (entry.offset % kDirEntrySize != 0 || entry.offset >= bps) return rc::kReadFailed;
    const auto preceding = [&fs](uint32_t cluster, uint32_t& previous) {
        return FindPrecedingCluster(fs, cluster, previous);
    };

    uint32_t offset = entry.offset;
    for (unsigned i = 0; i < count; ++i) {
        if (offset >= kDirEntrySize) {
            offset -= kDirEntrySize;
        } else {
            if (int code = cursor.Previous(preceding)) return code;
            offset = bps - kDirEntrySize;
        }
        if (cursor.Read() != 0) return rc::kReadFailed;
        const uint8_t* slot = cursor.Bytes() + offset;
        if (slot[11] != kAttrLongName || slot[0] != kDeletedEntry) return rc::kReadFailed;
        if (checksum && slot[13] != *checksum) return rc::kReadFailed;
        slots.push_back({cursor.Sector(), offset});
    }
    return rc::kOk;
}

int WriteLongNameSlots(CFATFileSystem& fs, const std::vector<EntryPosition>& slots) {
    const auto count = unsigned(slots.size());
    const unsigned char noDevicePath = fs.m_pszDevicePath ? 0 : 1;
    for (unsigned i = 0; i < count; ++i) {
        const _ULARGE_INTEGER sector = MakeULarge(slots[i].sector);
        if (fs.m_Sector.ReadSector(sector) != 0) return rc::kReadFailed;
        const unsigned order = i + 1;
        fs.m_Sector.m_pBuffer[slots[i].offset] = uint8_t(order == count ? (order | kLastSlotFlag) : order);
        if (fs.m_Sector.WriteSector(sector, kDirectoryWriteKind, noDevicePath) != 0)
            return rc::kSectorWriteFailed;
    }
    return rc::kOk;
}

int WriteFatSector(CFATFileSystem& fs, uint64_t sector) {
    if (fs.m_Sector.WriteSector(MakeULarge(sector), kFatWriteKind, 1) != 0) return rc::kSectorWriteFailed;
    if (MirroringOff(fs.m_Bpb)) return rc::kOk; // only the active copy is live
    for (unsigned copy = 1; copy < fs.m_Bpb.fatCount; ++copy) {
        const uint64_t mirror = sector + uint64_t(copy) * fs.m_Bpb.sectorsPerFat;
        if (fs.m_Sector.WriteSector(MakeULarge(mirror), kFatWriteKind, 1) != 0) return rc::kSectorWriteFailed;
    }
    return rc::kOk;
}

} // namespace fat::undelete

int CFATFileSystem::RecoverLongFileName(_ULARGE_INTEGER entrySector, uint32_t entryOffset,
                                        CStringA /*unused*/, const char* wideLongName) {
    using namespace fat::undelete;
    if (ScanRunning()) return rc::kCannotSave;
    const std::optional<size_t> units = WideLongNameUnits(wideLongName);
    if (!units) return rc::kReadFailed;
    const unsigned count = SlotCount(*units);
    if (count == 0) return rc::kOk;

    // Once the short entry has its name back, its checksum identifies the slots that belong to it.
    std::optional<uint8_t> checksum;
    if (m_Sector.ReadSector(entrySector) != 0) return rc::kReadFailed;
    if (entryOffset % fat::kDirEntrySize != 0 ||
        uint64_t(entryOffset) + fat::kDirEntrySize > m_Sector.m_dwBufferSize)
        return rc::kReadFailed;
    const uint8_t* entry = m_Sector.m_pBuffer + entryOffset;
    if (entry[0] != fat::kDeletedEntry && entry[0] != fat::kEndOfDirectory)
        checksum = ShortNameChecksum(entry);

    std::vector<EntryPosition> slots;
    if (int code = PlanLongNameSlots(*this, {entrySector.QuadPart, entryOffset}, count, checksum, slots))
        return code;
    WritableSource writable(*this);
    if (int code = writable.Open()) return code;
    return WriteLongNameSlots(*this, slots);
}
