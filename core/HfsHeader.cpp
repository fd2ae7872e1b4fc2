// Reading the size of an HFS, HFS+ or HFSX volume from its header.
#include "HfsHeader.h"

#include "PositionedIo.h"

#include <cstring>
#include <endian.h>

namespace hfs {

namespace {

// 512 bytes at `offset`: zeros behind the end of the medium, all zeros when the read fails.
void ReadBlock(int fd, uint64_t offset, uint8_t (&block)[512]) {
    // A zeroed block carries signature 0, which matches no known kind, so a failed read ends as
    // size 0 and 0 without a separate error path.
    if (platform::ReadAt(fd, offset, block, sizeof block) != 0) std::memset(block, 0, sizeof block);
}

bool IsPlusHeader(uint16_t signature) {
    return signature == kHfsPlusSignature || signature == kHfsxSignature;
}

// Gives either two usable values or two zeros; ParseHeaderForHFS relies on this when it tests the
// block size alone.
VolumeSize Checked(uint64_t totalBlocks, uint32_t blockSize) {
    if (blockSize == 0 || blockSize % 512 != 0 || totalBlocks == 0) return {};
    return {totalBlocks, blockSize};
}

// Takes the block in disk order and swaps its own copy, so callers must not swap it first. The
// signature is tested here because an embedded header has not been checked before.
VolumeSize SizeOfPlusHeader(const uint8_t (&block)[512]) {
    HFSPlusVolumeHeader header;
    std::memcpy(&header, block, sizeof header);
    SwapVolumeHeader(&header);
    if (!IsPlusHeader(header.signature)) return {};
    return Checked(header.totalBlocks, header.blockSize);
}

} // namespace

void SwapMasterDirectoryBlock(HFSMasterDirectoryBlock* mdb) {
    mdb->signature = be16toh(mdb->signature);
    mdb->allocationBlockCount = be16toh(mdb->allocationBlockCount);
    mdb->allocationBlockSize = be32toh(mdb->allocationBlockSize);
    mdb->firstAllocationBlock = be16toh(mdb->firstAllocationBlock);
    mdb->embeddedSignature = be16toh(mdb->embeddedSignature);
    mdb->embeddedStartBlock = be16toh(mdb->embeddedStartBlock);
    mdb->embeddedBlockCount = be16toh(mdb->embeddedBlockCount);
}

void SwapVolumeHeader(HFSPlusVolumeHeader* header) {
    header->signature = be16toh(header->signature);
    header->blockSize = be32toh(header->blockSize);
    header->totalBlocks = be32toh(header->totalBlocks);
    header->allocationFileExtents[0].startBlock = be32toh(header->allocationFileExtents[0].startBlock);
    header->allocationFileExtents[0].blockCount = be32toh(header->allocationFileExtents[0].blockCount);
}

bool IsEmbededHFS(const HFSMasterDirectoryBlock* mdb) {
    return mdb->signature == kHfsSignature && mdb->embeddedSignature == kHfsPlusSignature;
}

// With first allocation block 16, embedded start 10, allocation block size 4096 and sector 2, this
// gives 16 + 10 * 8 + 2 = 98. Widening before the multiplication keeps large products from
// wrapping at 32 bits.
uint64_t HFSPlusSectorToDiskSector(uint64_t sector, const HFSMasterDirectoryBlock* mdb) {
    return uint64_t(mdb->firstAllocationBlock) +
           uint64_t(mdb->embeddedStartBlock) * (mdb->allocationBlockSize / 512) + sector;
}

VolumeSize ReadVolumeSize(int fd) {
    uint8_t block[512];
    ReadBlock(fd, kHeaderOffset, block);
    HFSMasterDirectoryBlock mdb;
    std::memcpy(&mdb, block, sizeof mdb);
    SwapMasterDirectoryBlock(&mdb);
    // Both header kinds start with the signature, so the master directory block view can tell them
    // apart.
    if (IsPlusHeader(mdb.signature)) return SizeOfPlusHeader(block);
    // Must precede the plain HFS test: a wrapper has the HFS signature too and would be sized as
    // the outer volume.
    if (IsEmbededHFS(&mdb)) {
        // The embedded volume header lies 1024 bytes (two sectors) into the embedded volume.
        ReadBlock(fd, HFSPlusSectorToDiskSector(kHeaderOffset / 512, &mdb) * 512, block);
        return SizeOfPlusHeader(block);
    }
    if (mdb.signature == kHfsSignature) return Checked(mdb.allocationBlockCount, mdb.allocationBlockSize);
    return {};
}

} // namespace hfs
