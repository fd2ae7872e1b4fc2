// The in-place undelete the FAT types share: where a directory entry lies, where its long-name slots stand
// (stepping back across sectors and, through the FAT, into the directory's preceding cluster) and whether
// every slot is a deleted slot of this entry; the writers of the slots and of a FAT sector into every FAT
// copy; and the steps a FAT type gives the one undelete plan (CFATFileSystem::RecoverInPlace, which checks
// everything before its first write).
#pragma once

#include "CString.h"
#include "DirEntry.h"
#include "PluginMessages.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CFATFileSystem;

namespace fat::undelete {

// Write kinds of a sector write.
inline constexpr unsigned short kFatWriteKind = 0x2000;
inline constexpr unsigned short kDirectoryWriteKind = 0x4000;

// RecoverFile's arguments that the undelete uses: the new first character comes from `shortName`; a
// non-empty `longName` asks for the slots of `wideLongName` (wchar_t units as bytes) in front of the entry.
struct Request {
    CStringA shortName;
    CStringA longName;
    unsigned char singleCluster = 0; // the file takes one cluster, whatever the sector count says
    uint64_t entrySector = 0;
    uint32_t entryOffset = 0;
    uint32_t sectorCount = 0;
    uint64_t firstCluster = 0;
    const char* wideLongName = nullptr;
};

// What a FAT type gives the undelete plan.
class TypeSteps {
public:
    virtual ~TypeSteps() = default;
    // The result when a cluster of the run is in use by another file.
    virtual int RunInUseCode() const = 0;
    // Links the `count` free clusters from `first` on, each to the next and the last to the end mark, in
    // every FAT copy; 0, 3 or 6.
    virtual int WriteRun(uint32_t first, uint64_t count) = 0;
    // Read-only, with the checks: finds what marking the free-cluster count unknown will write.
    virtual void PlanFreeCount() {}
    // The last write, after the short entry: marks the volume's free-cluster count unknown; 0, 3 or 6.
    virtual int MarkFreeCountUnknown() { return rc::kOk; }
};

// Long names hold at most 255 units, 13 to a slot.
inline constexpr size_t kMaxLongNameUnits = 255;

// A 32-byte entry position in the volume.
struct EntryPosition {
    uint64_t sector = 0;
    uint32_t offset = 0;
};

// The one cluster whose FAT entry links to `cluster`; 0, or 3 when none does, more than one does (a
// cross-link leaves the order unknown) or the FAT cannot be read.
int FindPrecedingCluster(CFATFileSystem& fs, uint32_t cluster, uint32_t& previous);

// The checksum that long-name slots carry of the 11 bytes of their short entry.
uint8_t ShortNameChecksum(const uint8_t* name11);

// Units of a NUL-terminated wide long name handed over as bytes (wchar_t units, read without assuming
// alignment); nullopt when it is longer than kMaxLongNameUnits. A null pointer has 0 units.
std::optional<size_t> WideLongNameUnits(const char* wide);

// Number of slots a long name of `units` units takes.
inline unsigned SlotCount(size_t units) {
    return unsigned((units + 12) / 13);
}

// The `count` slot positions in front of the short entry at `entry`, nearest first, each checked to hold
// a deleted long-name slot (attribute 0x0F, first byte 0xE5) and, when `checksum` is given, that checksum.
// The directory cursor steps back from the entry's sector (through FindPrecedingCluster at the start of a
// cluster). 0, or 3 when a position cannot be reached or read, or holds anything else.
int PlanLongNameSlots(CFATFileSystem& fs, EntryPosition entry, unsigned count,
                      std::optional<uint8_t> checksum, std::vector<EntryPosition>& slots);

// Writes the sequence numbers of planned slots: 1 for the nearest, the farthest `count | 0x40`. 0, 3 when
// a sector cannot be read again, 6 when a write does not store it.
int WriteLongNameSlots(CFATFileSystem& fs, const std::vector<EntryPosition>& slots);

// Writes the FAT sector held in the sector buffer at `sector` of the FAT copy it was read from: with
// mirroring on that is the first FAT, and the same bytes then go to that sector of every further copy; with
// mirroring off it is the active FAT, the only one written. 0, or 6 at the first write that does not store
// it.
int WriteFatSector(CFATFileSystem& fs, uint64_t sector);

} // namespace fat::undelete
