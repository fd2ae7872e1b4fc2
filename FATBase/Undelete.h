// The read-only half of an in-place undelete, shared by the FAT types: where a directory entry lies, whether
// it is a deleted short entry, where its long-name slots stand (stepping back across sectors and, through
// the FAT, into the directory's preceding cluster) and whether every slot is a deleted slot of this entry.
// Nothing here writes; the writers run only after every check of an undelete has passed.
#pragma once

#include "DirEntry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class CFATFileSystem;

namespace fat::undelete {

// Long names hold at most 255 units, 13 to a slot.
inline constexpr size_t kMaxLongNameUnits = 255;

// A 32-byte entry position in the volume.
struct EntryPosition {
    uint64_t sector = 0;
    uint32_t offset = 0;
};

// Where a directory sector lies: in the fixed root of FAT12/16, or in a data cluster.
struct DirectorySector {
    bool fixedRoot = false;
    uint32_t cluster = 0;         // the data cluster holding the sector (0 in the fixed root)
    uint32_t sectorInCluster = 0; // index of the sector within its cluster (within the fixed root)
};

// Locates `sector` as a directory sector of the accepted volume; 0, or 3 when it lies outside both the
// fixed root and the valid clusters.
int LocateDirectorySector(CFATFileSystem& fs, uint64_t sector, DirectorySector& where);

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
// 0, or 3 when a position cannot be reached or read, or holds anything else.
int PlanLongNameSlots(CFATFileSystem& fs, EntryPosition entry, unsigned count,
                      std::optional<uint8_t> checksum, std::vector<EntryPosition>& slots);

// Writes the sequence numbers of planned slots: 1 for the nearest, the farthest `count | 0x40`. 0, 3 when
// a sector cannot be read again, 6 when a write does not store it.
int WriteLongNameSlots(CFATFileSystem& fs, const std::vector<EntryPosition>& slots);

} // namespace fat::undelete
