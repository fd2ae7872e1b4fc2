// Builds sparse images that carry HFS+ and HFSX volume headers, HFS wrappers around an HFS+ volume, or any
// bytes at chosen offsets: headers only, big-endian as stored (TN1150), no catalog or bitmap behind them.
// Plain HFS volumes come from hformat (hfsutils) instead: FormatHfs.
//
//   HFS+ or HFSX volume   PlusVolume({signature, blockSize, totalBlocks}): the header at byte 1024
//   wrapped HFS+          WrappedPlusVolume(wrapper, embedded): a master directory block at 1024 whose
//                         embedded volume's header lies at EmbeddedHeaderOffset(wrapper)
//   garbage               Bytes(offset, bytes)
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

class HfsImageBuilder {
public:
    explicit HfsImageBuilder(uint64_t sizeBytes) : sizeBytes_(sizeBytes) {}

    HfsImageBuilder& PlusVolume(const HfsPlusHeader& header);
    HfsImageBuilder& WrappedPlusVolume(const HfsWrapper& wrapper, const HfsPlusHeader& embedded);
    HfsImageBuilder& Bytes(uint64_t offset, std::span<const uint8_t> bytes);

    // Writes the sparse image at `path`; throws std::runtime_error when it cannot.
    void Build(const std::string& path) const;

    // Byte offset of the embedded volume header: (first block + start x block size / 512 + 2) x 512.
    static uint64_t EmbeddedHeaderOffset(const HfsWrapper& wrapper);

    // A plain HFS volume of `sizeBytes` made by hformat at `path`; the result of the tool.
    static ToolResult FormatHfs(const std::string& path, uint64_t sizeBytes, const std::string& label);

private:
    uint64_t sizeBytes_;
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> pieces_;
};

} // namespace testsupport
