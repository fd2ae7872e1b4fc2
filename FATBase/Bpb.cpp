// The boot-sector ladder: cheap checks first, each with its reason, then the geometry in 64 bits.
#include "Bpb.h"

#include "LittleEndian.h"

#include <algorithm>

namespace fat {

// The larger limit is tested first, so each later line can take the count as below the one before.
// A count of 0 comes out as FAT12, never kNone.
FatKind FatKindForClusterCount(uint64_t clusterCount) {
    if (clusterCount >= FatTypeLimits::kMinFat32Clusters) return FatKind::kFat32;
    if (clusterCount >= FatTypeLimits::kMinFat16Clusters) return FatKind::kFat16;
    return FatKind::kFat12;
}

const char* BpbReasonText(BpbReason reason) {
    switch (reason) {
    case BpbReason::kAccepted:
        return "accepted";
    case BpbReason::kTooShort:
        return "boot sector too short";
    case BpbReason::kBytesPerSector:
        return "bytes per sector not 512, 1024, 2048 or 4096";
    case BpbReason::kSectorsPerCluster:
        return "sectors per cluster not a power of two up to 128";
    case BpbReason::kNoFat:
        return "no FAT";
    case BpbReason::kFatSize:
        return "sectors per FAT is 0";
    case BpbReason::kOverhead:
        return "reserved, FAT and root sectors reach the total sectors";
    }
    return "unknown";
}

// Stored fields are filled before the first check, so a refused sector still returns them; kind
// stays kNone and clusterCount 0 unless every check passes.
BpbCheck CheckBootSector(std::span<const uint8_t> s) {
    BpbCheck check;
    if (s.size() < 90) return check;
    Bpb& b = check.bpb;
    b.bytesPerSector = Le16At(s, 11);
    b.sectorsPerCluster = Le8At(s, 13);
    b.reservedSectors = Le16At(s, 14);
    b.fatCount = Le8At(s, 16);
    b.rootEntries = Le16At(s, 17);
    b.totalSectors16 = Le16At(s, 19);
    b.sectorsPerFat16 = Le16At(s, 22);
    b.totalSectors32 = Le32At(s, 32);
    b.sectorsPerFat32 = Le32At(s, 36);
    b.extFlags = Le16At(s, 40);
    b.rootCluster = Le32At(s, 44);

    // A buffer under 512 bytes gets no signature warning, since the bytes cannot be looked at.
    if (s.size() >= 512 && !(s[510] == 0x55 && s[511] == 0xAA)) check.warnings |= kWarnNoSignature;
    if (s[0] != 0xEB && s[0] != 0xE9) check.warnings |= kWarnJump;
    if (b.reservedSectors == 0) check.warnings |= kWarnNoReserved;

    const uint16_t bps = b.bytesPerSector;
    if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096) {
        check.reason = BpbReason::kBytesPerSector;
        return check;
    }
    const uint8_t spc = b.sectorsPerCluster;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
    // refused. Zero would pass that test, so it is checked separately.
    if (spc == 0 || spc > 128 || (spc & (spc - 1)) != 0) {
        check.reason = BpbReason::kSectorsPerCluster;
        return check;
    }
    if (b.fatCount == 0) {
        check.reason = BpbReason::kNoFat;
        return check;
    }
    b.sectorsPerFat = b.sectorsPerFat16 != 0 ? b.sectorsPerFat16 : b.sectorsPerFat32;
    if (b.sectorsPerFat == 0) {
        check.reason = BpbReason::kFatSize;
        return check;
    }
    // Rounds up: 512 entries take 16384 bytes, and (16384 + 511) / 512 gives 32 sectors. The check
    // of bps above keeps the division valid.
    b.rootDirSectors = (uint64_t(b.rootEntries) * 32 + bps - 1) / bps;
    b.totalSectors = b.totalSectors16 != 0 ? b.totalSectors16 : b.totalSectors32;
    b.fatRegionEnd = uint64_t(b.reservedSectors) + uint64_t(b.fatCount) * b.sectorsPerFat;
    b.overhead = b.fatRegionEnd + b.rootDirSectors;
    // Equality is refused too, so the subtraction below cannot wrap and leaves at least one data
    // sector.
    if (b.overhead >= b.totalSectors) {
        check.reason = BpbReason::kOverhead;
        return check;
    }
    b.dataSectors = b.totalSectors - b.overhead;
    // A partial cluster at the end is dropped: 1003 data sectors at 8 per cluster give 125.
    b.clusterCount = b.dataSectors / spc;
    b.kind = FatKindForClusterCount(b.clusterCount);
    check.reason = BpbReason::kAccepted;
    return check;
}

namespace {

constexpr uint16_t kNoMirroring = 0x0080;
constexpr uint16_t kActiveFatMask = 0x000F;

} // namespace

bool MirroringOff(const Bpb& bpb) {
    // The kind test must stay: extFlags is read from offset 40 for every type, but holds flags
    // only in the FAT32 layout.
    return bpb.kind == FatKind::kFat32 && (bpb.extFlags & kNoMirroring) != 0;
}

unsigned ReadFatIndex(const Bpb& bpb) {
    // With two FATs, extFlags 0x0081 selects copy 1, while 0x0083 names a missing copy and falls
    // back to 0.
    return MirroringOff(bpb) && !ActiveFatMissing(bpb) ? bpb.extFlags & kActiveFatMask : 0;
}

bool ActiveFatMissing(const Bpb& bpb) {
    return MirroringOff(bpb) && (bpb.extFlags & kActiveFatMask) >= bpb.fatCount;
}

uint64_t FatEntryCapacity(const Bpb& bpb, FatKind kind) {
    // Counting in bits keeps 12-bit entries exact: 9 sectors of 512 bytes are 36864 bits, or 3072
    // entries, 3070 after the reserved two.
    const uint64_t fatBits = bpb.sectorsPerFat * bpb.bytesPerSector * 8;
    uint64_t entries = 0;
    switch (kind) {
    case FatKind::kFat32:
        entries = fatBits / 32;
        break;
    case FatKind::kFat16:
        entries = fatBits / 16;
        break;
    case FatKind::kFat12:
        entries = fatBits / 12;
        break;
    case FatKind::kNone:
        break;
    }
    return entries > 2 ? entries - 2 : 0;
}

uint32_t UsableClusterCount(const Bpb& bpb, FatKind kind, uint64_t deviceBytes) {
    uint64_t count = std::min(bpb.clusterCount, FatEntryCapacity(bpb, kind));
    // A Bpb that was never filled has zero divisors, so the device bound is skipped for it.
    if (deviceBytes != 0 && bpb.bytesPerSector != 0 && bpb.sectorsPerCluster != 0) {
        const uint64_t deviceSectors = deviceBytes / bpb.bytesPerSector;
        // A device that ends within the overhead holds no cluster; the comparison also stops the
        // subtraction from wrapping.
        const uint64_t onDevice =
            deviceSectors > bpb.overhead ? (deviceSectors - bpb.overhead) / bpb.sectorsPerCluster : 0;
        count = std::min(count, onDevice);
    }
    // The clamp comes before the cast, so narrowing to 32 bits loses nothing.
    return uint32_t(std::min<uint64_t>(count, 0x0FFFFFF5));
}

} // namespace fat
