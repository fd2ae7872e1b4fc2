// CFATFileSystem::RecoverInPlace: the in-place undelete of every FAT type, over the steps its type gives
// (the FAT writer of a run, the code for a cluster in use, the free-cluster count).
//
// Implementation notes:
// - Check everything, then write. The checks read only: the volume names a live FAT copy (ExtFlags), the
//   entry is a deleted short entry in an allocated
//   directory cluster, the new first character is a valid one, every long-name slot is a deleted slot of
//   this entry, the run of clusters (first cluster onwards, as many as the entry's size needs) lies in the
//   FAT and is wholly free, and it matches what the entry itself records. Any failure returns before the
//   first write, so a refusal leaves the volume as it was.
// - The start opened its source read-only; only the writes reopen it read-write (WritableSource), so a
//   volume the system has mounted, or any other refusal, ends the undelete with 6 before its first write.
// - The writes go in the order that keeps the volume sound at every step as far as one sector write
//   allows: the FAT (the type's writer), the long-name slots, the short entry, and last the free-cluster
//   count, which the restore makes wrong and which is therefore marked unknown. The first failure ends the
//   undelete and is its result.
#include "FolderCursor.h"
#include "WritableSource.h"

#include "PluginMessages.h"
#include "Undelete.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

// A first name byte that leaves the entry a valid, live short entry: not the end mark, not the deleted
// mark, no blank, control character or character that 8.3 names exclude. 0x05 stands for a leading 0xE5.
bool ValidFirstCharacter(uint8_t c) {
    if (c == 0x05) return true;
    if (c <= 0x20 || c == 0x7F || c == fat::kDeletedEntry) return false;
    static constexpr char kExcluded[] = "\"*+,./:;<=>?[\\]|";
    return std::strchr(kExcluded, c) == nullptr;
}

} // namespace

int CFATFileSystem::RecoverInPlace(const fat::undelete::Request& request, fat::undelete::TypeSteps& steps) {
    using namespace fat::undelete;
    if (ScanRunning()) return rc::kCannotSave; // the checks would read through the scan's source
    const _ULARGE_INTEGER entrySector = MakeULarge(request.entrySector);
    const uint32_t entryOffset = request.entryOffset;
    const uint64_t firstCluster = request.firstCluster;

    // ---- Checks: nothing is written until all of them pass. ----------------------------------------------
    FolderCursor where(*this);
    if (where.Locate(entrySector.QuadPart) != rc::kOk) return rc::kReadFailed;
    if (fat::ActiveFatMissing(m_Bpb)) return rc::kReadFailed; // no FAT copy known to be live
    const uint32_t bps = m_Bpb.bytesPerSector;
    const uint32_t spc = m_Bpb.sectorsPerCluster;
    if (entryOffset % fat::kDirEntrySize != 0 || uint64_t(entryOffset) + fat::kDirEntrySize > bps)
        return rc::kReadFailed;
    if (!where.InFixedRegion()) {
        uint32_t link = 0;
        if (GetIthFATEntry(MakeULarge(where.Cluster()), link) != rc::kOk) return rc::kReadFailed;
        const Link kind = Classify(link);
        if (kind == Link::kFree || kind == Link::kBad) return rc::kReadFailed; // not a live directory
    }

    CStringA name(request.shortName);
    name.MakeUpper();
    const auto firstCharacter = static_cast<uint8_t>(name.GetString()[0]);
    if (!ValidFirstCharacter(firstCharacter)) return rc::kReadFailed;

    if (m_Sector.ReadSector(entrySector) != 0) return rc::kReadFailed;
    uint8_t entry[fat::kDirEntrySize];
    std::memcpy(entry, m_Sector.m_pBuffer + entryOffset, sizeof entry);
    ParseDirectoryEntry(entry);
    if (m_CurrentEntry.IsLongNameSlot() || !m_CurrentEntry.IsDeleted()) return rc::kNotDeletedEntry;
    const uint32_t entryCluster = FirstClusterOf(m_CurrentEntry);
    const uint64_t entrySize = m_CurrentEntry.size;

    std::vector<EntryPosition> slots;
    if (!request.longName.IsEmpty()) {
        const std::optional<size_t> units = WideLongNameUnits(request.wideLongName);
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
    if (entrySize != 0 || entryCluster != 0 || firstCluster != 0)
        run = request.singleCluster ? 1 : (uint64_t(request.sectorCount) + spc - 1) / spc;
    if (firstCluster != entryCluster || run != needed) return rc::kReadFailed;
    if (run > 0) {
        const uint64_t last = firstCluster + run - 1;
        if (!ValidCluster(firstCluster) || !ValidCluster(last)) return rc::kReadFailed;
        for (uint64_t c = firstCluster; c <= last; ++c) {
            uint32_t link = 0;
            if (GetIthFATEntry(MakeULarge(c), link) != rc::kOk) return rc::kReadFailed;
            if (link != 0) return steps.RunInUseCode(); // another file's cluster
        }
    }
    steps.PlanFreeCount();

    // ---- Writes: the FAT, the slots, the short entry, the free-cluster count. --------------------------
    WritableSource writable(*this);
    if (int code = writable.Open()) return code;
    if (run > 0)
        if (int code = steps.WriteRun(uint32_t(firstCluster), run)) return code;
    if (int code = WriteLongNameSlots(*this, slots)) return code;

    if (m_Sector.ReadSector(entrySector) != 0) return rc::kReadFailed;
    m_Sector.m_pBuffer[entryOffset] = firstCharacter;
    if (m_Sector.WriteSector(entrySector, kDirectoryWriteKind, m_pszDevicePath ? 0 : 1) != 0)
        return rc::kSectorWriteFailed;
    return steps.MarkFreeCountUnknown();
}
