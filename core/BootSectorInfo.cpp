// The FAT decision of file-system detection, in 64 bits, over the fields of sector 0.
#include "BootSectorInfo.h"

#include "Bpb.h"
#include "LittleEndian.h"

#include <cstring>

namespace {

// Byte layout of the fields the detection reads (offsets in sector 0).
constexpr size_t kOemName = 3;         // 8 bytes; "NTFS" in the first four marks NTFS
constexpr size_t kBytesPerSector = 11; // 16 bits
constexpr size_t kSectorsPerCluster = 13;
constexpr size_t kReservedSectors = 14; // 16 bits
constexpr size_t kFatCount = 16;
constexpr size_t kRootEntries = 17;      // 16 bits
constexpr size_t kTotalSectors16 = 19;   // 16 bits
constexpr size_t kSectorsPerFat16 = 22;  // 16 bits
constexpr size_t kTotalSectors32 = 32;   // 32 bits
constexpr size_t kSectorsPerFat32 = 36;  // 32 bits (FAT32 layout)
constexpr size_t kNtfsTotalSectors = 40; // 64 bits (NTFS layout)
constexpr size_t kNtfsCopied = 36;       // bytes 0-35: the fields both layouts share
constexpr size_t kFatCopied = 90;        // bytes 0-89: the FAT32 layout up to its type text

bool IsNtfs(std::span<const uint8_t, 512> s) {
    return std::memcmp(s.data() + kOemName, "NTFS", 4) == 0;
}

// The low half comes first on disk. The high half is widened before the shift, since shifting a
// 32-bit value by 32 is undefined.
uint64_t Le64(std::span<const uint8_t, 512> s, size_t offset) {
    return uint64_t(fat::Le32(s.data() + offset)) | uint64_t(fat::Le32(s.data() + offset + 4)) << 32;
}

} // namespace

BootSectorInfo ReadBootSectorInfo(std::span<const uint8_t, 512> s) {
    BootSectorInfo info;
    const uint8_t* p = s.data();
    info.bytesPerSector = fat::Le16(p + kBytesPerSector);
    info.sectorsPerCluster = p[kSectorsPerCluster];
    info.rootEntries = fat::Le16(p + kRootEntries);
    // This test must precede the FAT arithmetic, which would give other meanings to the same
    // bytes. On this path clusterCount stays 0 and sound stays false.
    if (IsNtfs(s)) {
        std::memcpy(info.bpb.data(), p, kNtfsCopied);
        info.totalSectors = Le64(s, kNtfsTotalSectors);
        info.code = 4;
        return info;
    }
    std::memcpy(info.bpb.data(), p, kFatCopied);

    const uint64_t bps = info.bytesPerSector;
    // A root entry takes 32 bytes, and a partly filled sector counts in full: 224 entries at 512
    // bytes per sector give (7168 + 511) / 512 = 14.
    const uint64_t rootSectors = bps != 0 ? (uint64_t(info.rootEntries) * 32 + bps - 1) / bps : 0;
    const uint16_t fat16 = fat::Le16(p + kSectorsPerFat16);
    // A 16-bit size of 0 means that the size is in the 32-bit field; the total sector count below
    // follows the same rule.
    const uint64_t fatSize = fat16 != 0 ? fat16 : fat::Le32(p + kSectorsPerFat32);
    const uint16_t total16 = fat::Le16(p + kTotalSectors16);
    info.totalSectors = total16 != 0 ? total16 : fat::Le32(p + kTotalSectors32);
    // Sectors ahead of the data area. With 1 reserved sector, 2 FATs of 9 and 14 root sectors this
    // is 33; of 2880 sectors, 2847 remain, which at 1 sector per cluster is 2847 clusters.
    const uint64_t overhead =
        fat::Le16(p + kReservedSectors) + uint64_t(p[kFatCount]) * fatSize + rootSectors;
    // The strict comparison guards the unsigned subtraction. When it fails, clusterCount keeps its
    // initial 0.
    if (info.sectorsPerCluster != 0 && overhead < info.totalSectors)
        info.clusterCount = (info.totalSectors - overhead) / info.sectorsPerCluster;
    // The cast passes the enumerator's value on as the code, so renumbering that enum would change
    // what callers receive. The code is set even when the check on the next line rejects the
    // geometry.
    info.code = static_cast<int>(fat::FatKindForClusterCount(info.clusterCount));
    info.sound = fat::CheckBootSector(s).Accepted();
    return info;
}

// Fills the record from the copy in info.bpb, not from the sector, which keeps NTFS bytes behind
// offset 35 out of the FAT32 fields. The caller must supply 512 readable bytes and a non-null
// record. The return value does not say whether the geometry is sound; that verdict stays in info.
int ParseBootSector(const unsigned char* sector, bs_fat32_t* bootSector, uint32_t& clusters) {
    const std::span<const uint8_t, 512> s(sector, 512);
    const BootSectorInfo info = ReadBootSectorInfo(s);
    const uint8_t* p = info.bpb.data();
    bs_fat32_t& b = *bootSector;
    b = bs_fat32_t{};
    std::memcpy(b.jump, p, 3);
    std::memcpy(b.oemName, p + kOemName, 8);
    b.bytesPerSector = fat::Le16(p + kBytesPerSector);
    b.sectorsPerCluster = p[kSectorsPerCluster];
    b.reservedSectors = fat::Le16(p + kReservedSectors);
    b.fatCount = p[kFatCount];
    b.rootEntries = fat::Le16(p + kRootEntries);
    b.totalSectors16 = fat::Le16(p + kTotalSectors16);
    b.media = p[21];
    b.sectorsPerFat16 = fat::Le16(p + kSectorsPerFat16);
    b.sectorsPerTrack = fat::Le16(p + 24);
    b.heads = fat::Le16(p + 26);
    b.hiddenSectors = fat::Le32(p + 28);
    b.totalSectors32 = fat::Le32(p + kTotalSectors32);
    // The rest of the bpb copy is zero for NTFS, so these read 0 there.
    b.sectorsPerFat32 = fat::Le32(p + kSectorsPerFat32);
    b.extendedFlags = fat::Le16(p + 40);
    b.version = fat::Le16(p + 42);
    b.rootCluster = fat::Le32(p + 44);
    b.fsInfoSector = fat::Le16(p + 48);
    b.backupBootSector = fat::Le16(p + 50);
    std::memcpy(b.reserved, p + 52, 12);
    b.driveNumber = p[64];
    b.reserved1 = p[65];
    b.bootSignature = p[66];
    // This field starts at an odd offset, as the layout is packed. Reading by offset avoids any
    // dependence on how the compiler pads bs_fat32_t.
    b.volumeId = fat::Le32(p + 67);
    std::memcpy(b.volumeLabel, p + 71, 11);
    std::memcpy(b.fsTypeText, p + 82, 8);
    // The count is computed in 64 bits, so it is capped here; a plain cast could turn a huge
    // volume into a small one.
    clusters = info.clusterCount > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(info.clusterCount);
    return info.code;
}

// Does not test the OEM name, so the caller must already know that the sector is NTFS, for
// instance from a 4 returned by ParseBootSector. It keeps all 512 bytes, where the other function
// keeps 36.
int ParseBootSectorNTFS(const unsigned char* sector, ntfs_boot_sec_t& bootSector,
                        _ULARGE_INTEGER& totalSectors, unsigned short& sectorsPerCluster) {
    const std::span<const uint8_t, 512> s(sector, 512);
    std::memcpy(bootSector.bytes, sector, 512);
    totalSectors.QuadPart = Le64(s, kNtfsTotalSectors);
    sectorsPerCluster = sector[kSectorsPerCluster];
    return 4;
}
