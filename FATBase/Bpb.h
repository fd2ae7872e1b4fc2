// The boot-sector ladder: a pure function from the bytes of sector 0 to the parsed BIOS parameter block
// with its derived geometry, or the reason the sector is refused. The FAT engines and the core's file-system
// detection call the same function, so both decide the FAT type by the same limits.
//
// On-disk values are hostile: every derived quantity is computed in 64 bits, and a refused sector never
// yields geometry that a caller could divide by or loop over.
#pragma once

#include <cstdint>
#include <span>

namespace fat {

// FAT type codes, as the engines keep them (3 FAT32, 2 FAT16, 1 FAT12).
enum class FatKind : uint16_t { kNone = 0, kFat12 = 1, kFat16 = 2, kFat32 = 3 };

// The cluster-count limits that decide the FAT type: up to 4084 clusters FAT12, up to 65524 FAT16,
// 65525 and more FAT32. The one place these numbers live.
struct FatTypeLimits {
    static constexpr uint64_t kMinFat16Clusters = 4085;
    static constexpr uint64_t kMinFat32Clusters = 65525;
};

FatKind FatKindForClusterCount(uint64_t clusterCount);

// Why a boot sector is refused; kAccepted when it is not.
enum class BpbReason : uint8_t {
    kAccepted,
    kTooShort,          // fewer than 90 bytes given
    kBytesPerSector,    // not 512, 1024, 2048 or 4096
    kSectorsPerCluster, // not a power of two up to 128
    kNoFat,             // number of FATs is 0
    kFatSize,           // sectors per FAT is 0
    kOverhead,          // reserved + FATs + root directory reach the total sectors
};

const char* BpbReasonText(BpbReason reason);

// Oddities that do not refuse a volume.
enum BpbWarning : uint32_t {
    kWarnNoSignature = 1u << 0, // bytes 510-511 are not 55 AA
    kWarnJump = 1u << 1,        // byte 0 is neither EB nor E9
    kWarnNoReserved = 1u << 2,  // reserved sectors 0: the first FAT would overlap the boot sector
};

struct Bpb {
    // Fields as stored (offset in the sector).
    uint16_t bytesPerSector = 0;   // 11
    uint8_t sectorsPerCluster = 0; // 13
    uint16_t reservedSectors = 0;  // 14
    uint8_t fatCount = 0;          // 16
    uint16_t rootEntries = 0;      // 17
    uint16_t totalSectors16 = 0;   // 19
    uint16_t sectorsPerFat16 = 0;  // 22
    uint32_t totalSectors32 = 0;   // 32
    uint32_t sectorsPerFat32 = 0;  // 36 (FAT32 layout)
    uint16_t extFlags = 0;         // 40 (FAT32 layout): bit 7 mirroring off, bits 0-3 the active FAT
    uint32_t rootCluster = 0;      // 44 (FAT32 layout)

    // Derived, in 64 bits. Valid as far as the ladder got; all of them when the sector is accepted.
    uint64_t rootDirSectors = 0; // fixed root directory of FAT12/16, rounded up to whole sectors
    uint64_t sectorsPerFat = 0;  // the 16-bit form when it is not 0, else the 32-bit form
    uint64_t totalSectors = 0;   // the 16-bit form when it is not 0, else the 32-bit form
    uint64_t fatRegionEnd = 0;   // reserved + FATs: the first sector after the last FAT
    uint64_t overhead = 0;       // fatRegionEnd + rootDirSectors: the first sector of cluster 2
    uint64_t dataSectors = 0;    // totalSectors - overhead
    uint64_t clusterCount = 0;   // dataSectors / sectorsPerCluster, as the boot sector claims it
    FatKind kind = FatKind::kNone;
};

struct BpbCheck {
    BpbReason reason = BpbReason::kTooShort;
    uint32_t warnings = 0;
    Bpb bpb;

    bool Accepted() const { return reason == BpbReason::kAccepted; }
};

// Reads and checks the boot sector in `sector` (at least 90 bytes; 512 for the signature warning).
BpbCheck CheckBootSector(std::span<const uint8_t> sector);

// Which FAT copy is live. On FAT32 with mirroring off (ExtFlags bit 7) only the copy that ExtFlags bits 0-3
// name is kept up to date; with mirroring on, and on FAT12/16 (which have no ExtFlags), every copy is.
// Reads use the live copy; writes go to it alone when mirroring is off, else to every copy.
bool MirroringOff(const Bpb& bpb);
// The copy every FAT read uses (0 the first): the active one when mirroring is off, else the first; the
// first too when the active number is not below the FAT count.
unsigned ReadFatIndex(const Bpb& bpb);
// Mirroring is off and the active FAT number is not below the FAT count: no copy is known to be live, so
// nothing may be written into a FAT.
bool ActiveFatMissing(const Bpb& bpb);

// Number of cluster entries a FAT of this size holds beyond the two reserved ones (0 when none).
uint64_t FatEntryCapacity(const Bpb& bpb, FatKind kind);

// The cluster count that bounds work: the least of the boot sector's count, the entries the FAT can hold
// and the clusters that fit on a device of `deviceBytes` (0: size unknown, no device bound). Clusters
// 2 to the result + 1 are the valid ones. Clamped to 0x0FFFFFF5, the largest FAT32 can address.
uint32_t UsableClusterCount(const Bpb& bpb, FatKind kind, uint64_t deviceBytes);

} // namespace fat
