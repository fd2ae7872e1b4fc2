// The size of an HFS or HFS+ volume from its header, for the wipe: the HFS master directory block and the
// HFS+ volume header at byte 1024 (big-endian on disk, TN1150), and the HFS+ volume inside an HFS wrapper.
//
// Kinds told apart: 0x482B (HFS+) and 0x4858 (HFSX) headers are read directly; 0x4244 (HFS) with the
// embedded signature 0x482B is a wrapper, whose embedded header is checked in turn; plain HFS is sized from
// its master directory block. Anything else, a block size that is not a multiple of 512, or 0 blocks give
// 0 and 0. Offsets are 64-bit.
#pragma once

#include <cstdint>

// The HFS master directory block, as stored (162 bytes).
struct __attribute__((packed)) HFSMasterDirectoryBlock {
    uint16_t signature; // 0: 0x4244 "BD"
    uint32_t createDate;
    uint32_t modifyDate;
    uint16_t attributes;
    uint16_t fileCount;
    uint16_t bitmapStart;
    uint16_t allocationPointer;
    uint16_t allocationBlockCount; // 18
    uint32_t allocationBlockSize;  // 20
    uint32_t clumpSize;
    uint16_t firstAllocationBlock; // 28: in 512-byte sectors
    uint32_t nextCatalogId;
    uint16_t freeBlocks;
    uint8_t volumeName[28];
    uint32_t backupDate;
    uint16_t sequenceNumber;
    uint32_t writeCount;
    uint32_t extentsClumpSize;
    uint32_t catalogClumpSize;
    uint16_t rootFolderCount;
    uint32_t fileCountAll;
    uint32_t folderCountAll;
    uint32_t finderInfo[8];
    uint16_t embeddedSignature;  // 124: 0x482B when an HFS+ volume is embedded
    uint16_t embeddedStartBlock; // 126: in allocation blocks
    uint16_t embeddedBlockCount;
    uint32_t extentsFileSize;
    uint8_t extentsExtents[12];
    uint32_t catalogFileSize;
    uint8_t catalogExtents[12];
};

struct __attribute__((packed)) HFSPlusExtent {
    uint32_t startBlock;
    uint32_t blockCount;
};

// The HFS+ and HFSX volume header, as stored (512 bytes).
struct __attribute__((packed)) HFSPlusVolumeHeader {
    uint16_t signature; // 0: 0x482B "H+" or 0x4858 "HX"
    uint16_t version;
    uint32_t attributes;
    uint32_t lastMountedVersion;
    uint32_t journalInfoBlock;
    uint32_t createDate;
    uint32_t modifyDate;
    uint32_t backupDate;
    uint32_t checkedDate;
    uint32_t fileCount;
    uint32_t folderCount;
    uint32_t blockSize;   // 40
    uint32_t totalBlocks; // 44
    uint32_t freeBlocks;
    uint32_t nextAllocation;
    uint32_t resourceClumpSize;
    uint32_t dataClumpSize;
    uint32_t nextCatalogId;
    uint32_t writeCount;
    uint64_t encodingsBitmap;
    uint32_t finderInfo[8];
    // The allocation file's fork (112).
    uint64_t allocationFileSize;
    uint32_t allocationFileClumpSize;
    uint32_t allocationFileBlocks;
    HFSPlusExtent allocationFileExtents[8];
    uint8_t otherForks[320]; // extents, catalog, attributes and startup files
};

static_assert(sizeof(HFSMasterDirectoryBlock) == 162, "the master directory block as stored");
static_assert(sizeof(HFSPlusVolumeHeader) == 512, "the volume header as stored");

namespace hfs {

constexpr uint16_t kHfsSignature = 0x4244;
constexpr uint16_t kHfsPlusSignature = 0x482B;
constexpr uint16_t kHfsxSignature = 0x4858;
constexpr uint64_t kHeaderOffset = 1024;

// Turn the fields the reader uses to host order: the signatures, block count and size, first allocation
// block and embedded extent of the master directory block; signature, block size, total blocks and the
// first allocation-file extent of the volume header.
void SwapMasterDirectoryBlock(HFSMasterDirectoryBlock* mdb);
void SwapVolumeHeader(HFSPlusVolumeHeader* header);

// Whether a (swapped) master directory block wraps an HFS+ volume.
bool IsEmbededHFS(const HFSMasterDirectoryBlock* mdb);

// The 512-byte device sector of sector `sector` of the embedded volume of a (swapped) wrapper.
uint64_t HFSPlusSectorToDiskSector(uint64_t sector, const HFSMasterDirectoryBlock* mdb);

struct VolumeSize {
    uint64_t totalBlocks = 0;
    uint32_t blockSize = 0;
};

// The size of the volume on an open descriptor; 0 and 0 when the header is none of the kinds above.
VolumeSize ReadVolumeSize(int fd);

} // namespace hfs
