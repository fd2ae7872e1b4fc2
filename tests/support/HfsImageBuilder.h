// Builds sparse images of HFS+, HFSX and classic HFS volumes and of HFS wrappers around an HFS+ volume, byte
// by byte, big-endian as stored (the published HFS and HFS Plus formats), or any bytes at chosen offsets.
// Plain HFS volumes with real files come from hfsutils instead (FormatHfs, HfsTool).
//
//   HFS+ or HFSX   PlusVolume({signature, blockSize, totalBlocks}): the volume header at byte 1024 (version
//                  4, or 5 for HFSX; blockSize at 0x28, totalBlocks at 0x2C, the allocation file's fork at
//                  0x70 with its one extent at 0x80/0x84, from block 1, as many blocks as its bits need).
//                  The allocation file (the bitmap, most significant bit first) marks block 0 (boot blocks
//                  and header) and its own blocks used. An extents and a catalog file holding the header
//                  node of an empty B-tree (4096-byte nodes) take the last blocks of the volume and are used.
//   classic HFS    ClassicVolume({blockCount, blockSize, firstSector}): the master directory block at 1024
//                  ('BD', drNmAlBlks 0x12, drAlBlkSiz 0x14, drVBMSt 0x0E = 3, drAlBlSt 0x1C, 0x7C = 0),
//                  the volume bitmap at byte 1536; block n at sector firstSector + n x blockSize / 512; no
//                  block is used unless marked.
//   wrapped HFS+   WrappedPlusVolume(wrapper, embedded): a master directory block at 1024 with 'H+' at 0x7C
//                  and the embedded start block at 0x7E, its own bitmap at 1536 marking every wrapper block
//                  used; the HFS+ volume as above from sector E = firstAllocationBlock + embeddedStartBlock x
//                  allocationBlockSize / 512, its header at byte (E + 2) x 512.
//   blocks         MarkUsed / MarkFree change the bitmap of the (embedded) volume; AtBlock puts bytes at a
//                  block's first byte; FirstSectorOfBlock says where a block starts.
//   garbage        Bytes(offset, bytes), written last, in the order given: they may overwrite any field.
// Nothing is written past the image's size.
#pragma once

#include "ToolRunner.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct HfsPlusHeader {
    uint16_t signature = 0x482B; // 0x4858 for HFSX
    uint32_t blockSize = 4096;
    uint32_t totalBlocks = 1000;
};

struct HfsWrapper {
    uint16_t signature = 0x4244;
    uint16_t blockCount = 1000;          // allocation blocks of the wrapper
    uint32_t allocationBlockSize = 4096; // bytes
    uint16_t firstAllocationBlock = 16;  // 512-byte sector of allocation block 0
    uint16_t embeddedSignature = 0x482B;
    uint16_t embeddedStartBlock = 2; // allocation block where the embedded volume starts
    uint16_t embeddedBlockCount = 900;
};

struct HfsClassic {
    uint16_t blockCount = 100;
    uint32_t blockSize = 2048;
    uint16_t firstSector = 16; // drAlBlSt: the sector of allocation block 0
};

class HfsImageBuilder {
public:
    explicit HfsImageBuilder(uint64_t sizeBytes) : sizeBytes_(sizeBytes) {}

    HfsImageBuilder& PlusVolume(const HfsPlusHeader& header);
    HfsImageBuilder& WrappedPlusVolume(const HfsWrapper& wrapper, const HfsPlusHeader& embedded);
    HfsImageBuilder& ClassicVolume(const HfsClassic& volume);

    // The bitmap of the volume (of the embedded one in a wrapper), applied in call order after the defaults.
    HfsImageBuilder& MarkUsed(uint64_t block, uint64_t count = 1);
    HfsImageBuilder& MarkFree(uint64_t block, uint64_t count = 1);
    // Bytes from the first byte of allocation block `block` on (they may run on into the next blocks).
    HfsImageBuilder& AtBlock(uint64_t block, std::span<const uint8_t> bytes);
    HfsImageBuilder& Bytes(uint64_t offset, std::span<const uint8_t> bytes);

    // The 512-byte sector of the image at which allocation block `block` begins.
    uint64_t FirstSectorOfBlock(uint64_t block) const;

    // Writes the sparse image at `path`; throws std::runtime_error when it cannot.
    void Build(const std::string& path) const;

    // Byte offset of the embedded volume header: (first block + start x block size / 512 + 2) x 512.
    static uint64_t EmbeddedHeaderOffset(const HfsWrapper& wrapper);

    // A plain HFS volume of `sizeBytes` made by hformat at `path` (the current volume of the hfsutils whose
    // $HOME is the image's folder); the result of the tool.
    static ToolResult FormatHfs(const std::string& path, uint64_t sizeBytes, const std::string& label);
    // Runs an hfsutils command (hmount, hcopy, hdel, humount, ...) with $HOME at `home`, where the tools
    // keep their current volume.
    static ToolResult HfsTool(const std::vector<std::string>& argv, const std::string& home);

private:
    enum class Kind { kNone, kPlus, kWrapped, kClassic };
    struct Piece {
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };
    struct Mark {
        uint64_t block, count;
        bool used;
    };

    uint64_t BlockSize() const;
    uint64_t BlockZeroSector() const;
    // Pieces of the volume's structures: headers, bitmaps, B-tree files.
    void AddStructures(std::vector<Piece>& pieces) const;
    void AddPlusStructures(std::vector<Piece>& pieces) const;

    uint64_t sizeBytes_;
    Kind kind_ = Kind::kNone;
    HfsPlusHeader plus_;
    HfsWrapper wrapper_;
    HfsClassic classic_;
    std::vector<Mark> marks_;
    std::vector<Piece> blockBytes_; // offsets in bytes of the volume's block 0
    std::vector<Piece> raw_;        // image offsets
};

} // namespace testsupport
