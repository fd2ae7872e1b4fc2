// What the HFS engine knows of a volume, decoded from its headers by pure functions: the kind (HFS, HFS+
// or HFSX, HFS+ inside an HFS wrapper), where allocation block 0 begins, the block size and count, and
// where the allocation bitmap lies; and the two questions the free-block scan asks of every block (its
// first sector, whether it is in use).
//
// On-disk layouts (big-endian, the published HFS and HFS Plus formats), of the 512-byte sector at byte 1024:
//   master directory block ('BD')   0x00 drSigWord, 0x12 drNmAlBlks (u16), 0x14 drAlBlkSiz (u32),
//                                   0x1C drAlBlSt (u16, in 512-byte sectors), 0x7C drEmbedSigWord,
//                                   0x7E drEmbedExtent.startBlock (u16, in wrapper blocks)
//   volume header ('H+', 'HX')      0x00 signature, 0x28 blockSize (u32), 0x2C totalBlocks (u32),
//                                   0x80 + 8i the allocation file's extents i = 0..7 {startBlock, blockCount}
// A wrapper ('BD' whose drEmbedSigWord is 'H+') holds an HFS+ volume from sector
// E = drAlBlSt + startBlock x drAlBlkSiz / 512, whose volume header lies at sector E + 2.
//
// Every field is read from big-endian once, here; everything else works on the typed values. Sector
// numbers are 64-bit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace hfs {

inline constexpr uint32_t kSectorBytes = 512;
inline constexpr uint64_t kHeaderSector = 2;       // the sector at byte 1024
inline constexpr uint64_t kVolumeBitmapSector = 3; // HFS keeps its volume bitmap from byte 1536
inline constexpr uint16_t kHfsSignature = 0x4244;  // 'BD'
inline constexpr uint16_t kPlusSignature = 0x482B; // 'H+'
inline constexpr uint16_t kHfsxSignature = 0x4858; // 'HX'
inline constexpr int kAllocationExtents = 8;

enum class VolumeKind : uint8_t {
    kHfs,     // a master directory block without an embedded HFS+ volume
    kPlus,    // an HFS+ or HFSX volume header at byte 1024
    kWrapped, // an HFS+ or HFSX volume inside an HFS wrapper
};

struct Extent {
    uint32_t startBlock = 0;
    uint32_t blockCount = 0;
};

// The sector at byte 1024, decoded.
struct MasterBlock {
    int result = 4; // 0, or 4: none of the kinds, or a block size an HFS volume or wrapper cannot have
    VolumeKind kind = VolumeKind::kHfs;
    uint16_t signature = 0;
    // HFS and wrapper fields (unused for kPlus).
    uint16_t blockCount = 0;     // drNmAlBlks
    uint32_t blockSize = 0;      // drAlBlkSiz, a non-zero multiple of 512
    uint16_t firstSector = 0;    // drAlBlSt
    uint16_t embeddedStart = 0;  // drEmbedExtent.startBlock
    uint64_t embeddedSector = 0; // wrapper: E, the sector at which the embedded volume begins
};

// The allocation blocks of a volume.
struct Volume {
    VolumeKind kind = VolumeKind::kHfs;
    uint16_t signature = 0;       // of the header that describes the blocks: 'BD', 'H+' or 'HX'
    uint64_t blockZeroSector = 0; // E: the device sector at which allocation block 0 begins
    uint32_t sectorsPerBlock = 0;
    uint32_t blockSize = 0;
    uint32_t totalBlocks = 0; // as the header gives it
    // HFS+ and HFSX: the allocation file's extents as the volume header holds them.
    std::array<Extent, kAllocationExtents> allocationFile{};

    uint64_t FirstSector(uint64_t block) const { return blockZeroSector + block * sectorsPerBlock; }
};

struct DecodedVolume {
    int result = 4; // 0, or 4 when the header is not one this engine can scan
    Volume volume;
};

MasterBlock DecodeMasterBlock(std::span<const uint8_t, kSectorBytes> sector);

// The sector of the volume header that describes the blocks: the same sector for HFS and HFS+, E + 2
// for a wrapper.
uint64_t VolumeHeaderSector(const MasterBlock& master);

// The volume from the decoded master block and the sector at VolumeHeaderSector (for plain HFS it is not
// read). 4 unless an HFS+ header says 'H+' or 'HX' with a block size that is a power of two from 512.
DecodedVolume DecodeVolume(const MasterBlock& master, std::span<const uint8_t, kSectorBytes> volumeHeader);

// The blocks the scan covers: the least of the header's count and the whole blocks that lie on a device
// of `deviceSectors` sectors from block 0 on (0: the device size is unknown, the header's count).
uint32_t BlocksOnDevice(const Volume& volume, uint64_t deviceSectors);

// The bytes of the allocation bitmap that hold the bits of `blocks` blocks: whole 512-byte sectors of
// 4096 bits each.
uint64_t BitmapBytes(uint64_t blocks);

// A run of consecutive device sectors.
struct SectorRun {
    uint64_t first = 0;
    uint64_t count = 0;
};

// Where the first `bitmapBytes` bytes of the volume's allocation bitmap lie, in order: for HFS the sectors
// from byte 1536 on, for HFS+ the allocation file's eight extents in the volume header's order. Bytes past
// the last extent lie nowhere (the runs then cover less).
std::vector<SectorRun> BitmapRuns(const Volume& volume, uint64_t bitmapBytes);

// Block `block` of the bitmap: most significant bit first, a set bit in use; a bit not in `bitmap` reads as
// free.
bool BlockInUse(std::span<const uint8_t> bitmap, uint64_t block);

} // namespace hfs
