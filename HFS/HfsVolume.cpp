// Decoding HFS, HFS+ and wrapped volumes, and the block questions.
//
// Implementation notes:
// - A master directory block with drEmbedSigWord 'H+' is a wrapper; any other 'BD' block is plain HFS
//   (also one whose embedded signature is 'HX': HFSX is never wrapped).
// - An HFS or wrapper block size must be a non-zero multiple of 512, an HFS+ block size a power of two
//   from 512: any other value would map blocks to sectors that disagree with the block walk.
// - E and every block-to-sector product are 64-bit: a wrapper's embedded volume may begin past 2^32
//   sectors, and no product of two on-disk fields wraps.
#include "HfsVolume.h"

#include "carving/ByteLoad.h"

#include <algorithm>

namespace hfs {

namespace {

using carving::BE16;
using carving::BE32;

bool IsPlusSignature(uint16_t signature) {
    return signature == kPlusSignature || signature == kHfsxSignature;
}

bool IsPlusBlockSize(uint32_t size) {
    return size >= kSectorBytes && (size & (size - 1)) == 0;
}

} // namespace

MasterBlock DecodeMasterBlock(std::span<const uint8_t, kSectorBytes> sector) {
    const uint8_t* b = sector.data();
    MasterBlock m;
    m.signature = BE16(b + 0x00);
    if (IsPlusSignature(m.signature)) {
        m.kind = VolumeKind::kPlus;
        m.result = 0;
        return m;
    }
    if (m.signature != kHfsSignature) return m;
    m.blockCount = BE16(b + 0x12);
    m.blockSize = BE32(b + 0x14);
    m.firstSector = BE16(b + 0x1C);
    m.embeddedStart = BE16(b + 0x7E);
    m.kind = BE16(b + 0x7C) == kPlusSignature ? VolumeKind::kWrapped : VolumeKind::kHfs;
    if (m.blockSize == 0 || m.blockSize % kSectorBytes != 0) return m;
    m.embeddedSector = uint64_t(m.firstSector) + uint64_t(m.embeddedStart) * (m.blockSize / kSectorBytes);
    m.result = 0;
    return m;
}

uint64_t VolumeHeaderSector(const MasterBlock& master) {
    return master.kind == VolumeKind::kWrapped ? master.embeddedSector + kHeaderSector : kHeaderSector;
}

DecodedVolume DecodeVolume(const MasterBlock& master, std::span<const uint8_t, kSectorBytes> volumeHeader) {
    DecodedVolume d;
    if (master.result != 0) return d;
    Volume& v = d.volume;
    v.kind = master.kind;
    if (master.kind == VolumeKind::kHfs) {
        v.signature = master.signature;
        v.blockZeroSector = master.firstSector;
        v.blockSize = master.blockSize;
        v.sectorsPerBlock = master.blockSize / kSectorBytes;
        v.totalBlocks = master.blockCount;
        d.result = 0;
        return d;
    }
    const uint8_t* h = volumeHeader.data();
    v.signature = BE16(h + 0x00);
    v.blockSize = BE32(h + 0x28);
    if (!IsPlusSignature(v.signature) || !IsPlusBlockSize(v.blockSize)) return d;
    v.blockZeroSector = master.kind == VolumeKind::kWrapped ? master.embeddedSector : 0;
    v.sectorsPerBlock = v.blockSize / kSectorBytes;
    v.totalBlocks = BE32(h + 0x2C);
    for (int i = 0; i < kAllocationExtents; ++i)
        v.allocationFile[i] = {BE32(h + 0x80 + 8 * i), BE32(h + 0x84 + 8 * i)};
    d.result = 0;
    return d;
}

uint32_t BlocksOnDevice(const Volume& volume, uint64_t deviceSectors) {
    if (deviceSectors == 0 || volume.sectorsPerBlock == 0) return volume.totalBlocks;
    if (deviceSectors <= volume.blockZeroSector) return 0;
    const uint64_t whole = (deviceSectors - volume.blockZeroSector) / volume.sectorsPerBlock;
    return uint32_t(std::min<uint64_t>(volume.totalBlocks, whole));
}

uint64_t BitmapBytes(uint64_t blocks) {
    constexpr uint64_t kBitsPerSector = uint64_t(kSectorBytes) * 8;
    return (blocks / kBitsPerSector + (blocks % kBitsPerSector != 0)) * kSectorBytes;
}

std::vector<SectorRun> BitmapRuns(const Volume& volume, uint64_t bitmapBytes) {
    uint64_t left = bitmapBytes / kSectorBytes + (bitmapBytes % kSectorBytes != 0);
    std::vector<SectorRun> runs;
    if (left == 0) return runs;
    if (volume.kind == VolumeKind::kHfs) {
        runs.push_back({kVolumeBitmapSector, left});
        return runs;
    }
    for (const Extent& e : volume.allocationFile) {
        if (left == 0) break;
        const uint64_t count = std::min<uint64_t>(left, uint64_t(e.blockCount) * volume.sectorsPerBlock);
        if (count == 0) continue;
        runs.push_back({volume.FirstSector(e.startBlock), count});
        left -= count;
    }
    return runs;
}

bool BlockInUse(std::span<const uint8_t> bitmap, uint64_t block) {
    const uint64_t byte = block / 8;
    if (byte >= bitmap.size()) return false;
    return (bitmap[byte] >> (7 - block % 8)) & 1;
}

} // namespace hfs
