// Every field of a FAT12/16/32 boot sector as a plain value, encoded field by field into 512 bytes. Any
// value may be set, hostile ones included (bytes per sector 0 or 500, absurd total sectors, FAT32 with
// the 16-bit fields at 0 or not), because the encoder checks nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace testsupport {

struct BootSector {
    std::array<uint8_t, 3> jump{0xEB, 0x58, 0x90};                          // 0
    std::array<uint8_t, 8> oemName{'Q', 'U', 'E', 'N', 'L', 'O', 'F', 'X'}; // 3
    uint16_t bytesPerSector = 512;                                          // 11
    uint8_t sectorsPerCluster = 1;                                          // 13
    uint16_t reservedSectors = 32;                                          // 14
    uint8_t fatCount = 2;                                                   // 16
    uint16_t rootEntries = 0;                                               // 17
    uint16_t totalSectors16 = 0;                                            // 19
    uint8_t media = 0xF8;                                                   // 21
    uint16_t sectorsPerFat16 = 0;                                           // 22
    uint16_t sectorsPerTrack = 32;                                          // 24
    uint16_t heads = 64;                                                    // 26
    uint32_t hiddenSectors = 0;                                             // 28
    uint32_t totalSectors32 = 0;                                            // 32

    // Offsets 36 to 63, written only when fat32Extension is set; it also moves the extended boot record
    // below from offset 36 to offset 64.
    bool fat32Extension = true;
    uint32_t sectorsPerFat32 = 0;  // 36
    uint16_t extendedFlags = 0;    // 40
    uint16_t fsVersion = 0;        // 42
    uint32_t rootCluster = 2;      // 44
    uint16_t fsInfoSector = 1;     // 48
    uint16_t backupBootSector = 6; // 50

    // Extended boot record (at 36 on FAT12/16, at 64 on FAT32).
    uint8_t driveNumber = 0x80;                                                                 // +0
    uint8_t bootSignature = 0x29;                                                               // +2
    uint32_t volumeId = 0x51E70001;                                                             // +3
    std::array<uint8_t, 11> volumeLabel{'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '}; // +7
    std::array<uint8_t, 8> fsTypeText{'F', 'A', 'T', '3', '2', ' ', ' ', ' '};                  // +18

    uint16_t signature = 0xAA55; // 510: bytes 0x55 0xAA

    std::array<uint8_t, 512> Encode() const;
};

// The first sector of cluster 2 of a FAT12/16/32 image, from the geometry of its boot sector (the 16-bit
// FAT size when it is not 0, else the 32-bit one).
uint64_t FirstDataSectorOf(std::span<const uint8_t> image);

} // namespace testsupport
