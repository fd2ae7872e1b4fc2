// What file-system detection reads from sector 0 of an "msdos" volume: FAT12, FAT16, FAT32 or NTFS, the
// fields it copies and the derived totals, as a value the caller keeps.
//
// The FAT type follows the count of clusters (fat::FatKindForClusterCount), computed in 64 bits from the
// fields as they stand: a bytes-per-sector of 0 gives no root-directory sectors, and a sectors-per-cluster
// of 0 or an overhead that reaches the total gives 0 clusters, never a wrapped count. Whether the geometry
// is sound is fat::CheckBootSector's verdict; nothing may size work from geometry that is not.
#pragma once

#include "ULargeInteger.h"

#include <array>
#include <cstdint>
#include <span>

struct BootSectorInfo {
    int code = 0;                   // 1 FAT12, 2 FAT16, 3 FAT32, 4 NTFS
    std::array<uint8_t, 512> bpb{}; // bytes 0-89 of a FAT sector, 0-35 of an NTFS one; the rest zero
    uint32_t bytesPerSector = 0;
    uint8_t sectorsPerCluster = 0;
    uint64_t totalSectors = 0;
    uint64_t clusterCount = 0; // data-area clusters; 0 for NTFS
    uint32_t rootEntries = 0;  // root-directory entries: the normal scan's range on FAT12 and FAT16
    bool sound = false;        // FAT geometry that fat::CheckBootSector accepts; never for NTFS
};

BootSectorInfo ReadBootSectorInfo(std::span<const uint8_t, 512> sector);

// The FAT32 layout of a boot sector's first 90 bytes, fields in host order.
struct bs_fat32_t {
    uint8_t jump[3];
    char oemName[8];
    uint16_t bytesPerSector;
    uint8_t sectorsPerCluster;
    uint16_t reservedSectors;
    uint8_t fatCount;
    uint16_t rootEntries;
    uint16_t totalSectors16;
    uint8_t media;
    uint16_t sectorsPerFat16;
    uint16_t sectorsPerTrack;
    uint16_t heads;
    uint32_t hiddenSectors;
    uint32_t totalSectors32;
    uint32_t sectorsPerFat32;
    uint16_t extendedFlags;
    uint16_t version;
    uint32_t rootCluster;
    uint16_t fsInfoSector;
    uint16_t backupBootSector;
    uint8_t reserved[12];
    uint8_t driveNumber;
    uint8_t reserved1;
    uint8_t bootSignature; // byte 66
    uint32_t volumeId;
    char volumeLabel[11];
    char fsTypeText[8];
};

// An NTFS boot sector as read.
struct ntfs_boot_sec_t {
    uint8_t bytes[512];
};

// The FAT decision into the caller's record: returns 1, 2 or 3 with the clusters, or 4 for an "NTFS" OEM
// name (fields copied up to byte 35, clusters 0).
int ParseBootSector(const unsigned char* sector, bs_fat32_t* bootSector, uint32_t& clusters);

// Copies the whole sector, the 64-bit total of bytes 40-47 and the sectors per cluster; returns 4.
int ParseBootSectorNTFS(const unsigned char* sector, ntfs_boot_sec_t& bootSector,
                        _ULARGE_INTEGER& totalSectors, unsigned short& sectorsPerCluster);
