// HFS images byte by byte.
#include "HfsImageBuilder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

// Turns a described volume into byte pieces, each with its offset, and writes them over a sparse
// file of fixed size. The chained setters just record the volume kind, its fields, bitmap marks
// and extra bytes; offsets are worked out in Build, so blocks may be named before the volume is
// chosen. Build gathers the volume's structures first, then block bytes, then raw bytes, and a
// later piece wins where two overlap. An embedded volume goes through the same code as a plain
// HFS+ one, shifted by BlockZeroSector.
constexpr uint64_t kSector = 512;
constexpr uint64_t kHeaderOffset = 1024;
constexpr uint64_t kVolumeBitmapOffset = 1536;
constexpr uint32_t kNodeSize = 4096; // B-tree node size of the extents and catalog files

void PutBe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// No bounds check: the caller's buffer must reach at + 4. 0x31302E30 is stored as 31 30 2E 30.
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}

void PutBe64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
    PutBe32(b, at, uint32_t(v >> 32));
    PutBe32(b, at + 4, uint32_t(v));
}

uint64_t CeilDiv(uint64_t a, uint64_t b) {
    // Adding the remainder test, not b - 1 beforehand, cannot overflow for a large `a`. `b` must
    // not be zero.
    return a / b + (a % b != 0);
}

// A fork of the volume header (at `at`): logical size, clump size, blocks, and its one extent.
void PutFork(std::vector<uint8_t>& vh, size_t at, uint64_t logicalSize, uint32_t clump, uint32_t start,
             uint32_t blocks) {
    PutBe64(vh, at, logicalSize);
    PutBe32(vh, at + 8, clump);
    // The block count goes in twice, as the fork's total and as the length of its one extent; the
    // two must agree. For the fork at 0x70 the extent lands at 0x80 and 0x84.
    PutBe32(vh, at + 12, blocks);
    PutBe32(vh, at + 16, start);
    PutBe32(vh, at + 20, blocks);
}

// The header node of an empty B-tree of `totalNodes` nodes: node descriptor, header record, user data
// record, map record (node 0 in use) and the record offsets at the node's end.
std::vector<uint8_t> EmptyBTreeHeaderNode(uint32_t totalNodes, uint16_t maxKeyLength, uint8_t compareType,
                                          uint32_t attributes, uint32_t clump) {
    std::vector<uint8_t> n(kNodeSize, 0);
    n[8] = 1;          // kind: header node
    PutBe16(n, 10, 3); // records
    const size_t h = 14;
    PutBe16(n, h + 18, uint16_t(kNodeSize));
    PutBe16(n, h + 20, maxKeyLength);
    PutBe32(n, h + 22, totalNodes);
    // Node 0 is the one node in use, matching the single map bit set below. `totalNodes` must be
    // at least 1 or this wraps.
    PutBe32(n, h + 26, totalNodes - 1); // free nodes
    PutBe32(n, h + 32, clump);
    n[h + 37] = compareType;
    PutBe32(n, h + 38, attributes);
    // The records start at 14, 120 and 248, and free space at 4088. These offsets are stored
    // backwards from the node's end, so the four of them fill its last 8 bytes.
    const uint16_t userData = 14 + 106, map = userData + 128, free = kNodeSize - 8;
    n[map] = 0x80;
    PutBe16(n, kNodeSize - 2, 14);
    PutBe16(n, kNodeSize - 4, userData);
    PutBe16(n, kNodeSize - 6, map);
    PutBe16(n, kNodeSize - 8, free);
    return n;
}

// The master directory block of a classic volume or wrapper.
std::vector<uint8_t> MasterDirectoryBlock(uint16_t signature, uint16_t blockCount, uint32_t blockSize,
                                          uint16_t firstSector) {
    std::vector<uint8_t> b(512, 0);
    PutBe16(b, 0x00, signature);
    // Must agree with kVolumeBitmapOffset: 3 x 512 = 1536.
    PutBe16(b, 0x0E, 3); // drVBMSt: the volume bitmap at sector 3
    PutBe16(b, 0x12, blockCount);
    PutBe32(b, 0x14, blockSize);
    PutBe16(b, 0x1C, firstSector);
    return b;
}

// The bytes of a bitmap with `bits` set bits from bit 0 on.
std::vector<uint8_t> AllSet(uint64_t bits) {
    std::vector<uint8_t> b(CeilDiv(bits, 8), 0xFF);
    // Clears the unused low bits of the last byte: 1001 bits take 126 bytes, the last 0x80. Zero
    // bits give an empty vector and never reach back().
    if (bits % 8) b.back() = uint8_t(0xFF << (8 - bits % 8));
    return b;
}

} // namespace

HfsImageBuilder& HfsImageBuilder::PlusVolume(const HfsPlusHeader& header) {
    // The last volume call decides the kind; marks and bytes already recorded are kept.
    kind_ = Kind::kPlus;
    plus_ = header;
    return *this;
}

HfsImageBuilder& HfsImageBuilder::WrappedPlusVolume(const HfsWrapper& wrapper,
                                                    const HfsPlusHeader& embedded) {
    kind_ = Kind::kWrapped;
    wrapper_ = wrapper;
    plus_ = embedded;
    return *this;
}

HfsImageBuilder& HfsImageBuilder::ClassicVolume(const HfsClassic& volume) {
    kind_ = Kind::kClassic;
    classic_ = volume;
    return *this;
}

HfsImageBuilder& HfsImageBuilder::MarkUsed(uint64_t block, uint64_t count) {
    marks_.push_back({block, count, true});
    return *this;
}

HfsImageBuilder& HfsImageBuilder::MarkFree(uint64_t block, uint64_t count) {
    marks_.push_back({block, count, false});
    return *this;
}

HfsImageBuilder& HfsImageBuilder::AtBlock(uint64_t block, std::span<const uint8_t> bytes) {
    // The bytes are copied, so the caller's buffer may go away before Build. `offset` holds a
    // block number here, which Build turns into a byte offset.
    blockBytes_.push_back({block, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    return *this;
}

HfsImageBuilder& HfsImageBuilder::Bytes(uint64_t offset, std::span<const uint8_t> bytes) {
    raw_.push_back({offset, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    return *this;
}

uint64_t HfsImageBuilder::EmbeddedHeaderOffset(const HfsWrapper& w) {
    // With the default wrapper: (16 + 2 x 8 + 2) x 512 = 17408. The 2 skips the two sectors ahead
    // of the volume header.
    return (uint64_t(w.firstAllocationBlock) +
            uint64_t(w.embeddedStartBlock) * (w.allocationBlockSize / 512) + 2) *
           512;
}

uint64_t HfsImageBuilder::BlockSize() const {
    // With no volume chosen this is the default HFS+ block size, so AtBlock still works on a bare
    // image.
    return kind_ == Kind::kClassic ? classic_.blockSize : plus_.blockSize;
}

uint64_t HfsImageBuilder::BlockZeroSector() const {
    switch (kind_) {
    case Kind::kClassic:
        return classic_.firstSector;
    case Kind::kWrapped:
        // Steps back from the header to the embedded volume's first sector: 17408 / 512 - 2 = 32
        // for the default wrapper.
        return EmbeddedHeaderOffset(wrapper_) / kSector - 2;
    default:
        return 0;
    }
}

uint64_t HfsImageBuilder::FirstSectorOfBlock(uint64_t block) const {
    // Multiplies before dividing, so a block size that is no multiple of 512 loses nothing until
    // the end.
    return BlockZeroSector() + block * BlockSize() / kSector;
}

void HfsImageBuilder::AddPlusStructures(std::vector<Piece>& pieces) const {
    const uint64_t base = BlockZeroSector() * kSector;
    const uint32_t bs = plus_.blockSize;
    const uint64_t blocks = plus_.totalBlocks;
    // The allocation file from block 1, then the extents and catalog files in the last blocks.
    const uint32_t bitmapBlocks = bs ? uint32_t(CeilDiv(CeilDiv(blocks, 8), bs)) : 0;
    const uint32_t treeBlocks = bs ? uint32_t(CeilDiv(kNodeSize, bs)) : 0;
    // The trees are left out when the block size is zero or the volume cannot hold block 0, the
    // bitmap and both trees. For 1000 blocks of 4096 bytes the bitmap takes block 1, the extents
    // file block 998 and the catalog block 999.
    const bool trees = bs != 0 && blocks >= 1 + bitmapBlocks + 2 * uint64_t(treeBlocks);
    const uint32_t extentsStart = trees ? uint32_t(blocks - 2 * treeBlocks) : 0;
    const uint32_t catalogStart = trees ? uint32_t(blocks - treeBlocks) : 0;

    std::map<uint64_t, uint8_t> bitmap; // byte index -> value, only the bytes that hold a set bit
    auto mark = [&](uint64_t first, uint64_t count, bool used) {
        for (uint64_t b = first; b < first + count && b < blocks; ++b) {
            // Stopping here keeps a huge `totalBlocks` on a small image cheap. Blocks whose bitmap
            // byte lies past the image are not counted as used either.
            if (bs == 0 || base + bs + b / 8 >= sizeBytes_) break; // past the image: never written
            uint8_t& byte = bitmap[b / 8];
            const uint8_t bit = uint8_t(0x80 >> (b % 8));
            byte = used ? byte | bit : byte & ~bit;
        }
    };
    // Defaults come before the recorded marks, so MarkFree can release even block 0 or the trees'
    // blocks.
    mark(0, 1 + uint64_t(bitmapBlocks), true);
    if (trees) mark(extentsStart, 2 * uint64_t(treeBlocks), true);
    for (const Mark& m : marks_)
        mark(m.block, m.count, m.used);
    // Counted after all marks, so a block marked twice counts once and the free count follows
    // MarkUsed and MarkFree. The default volume has 4 used and 996 free.
    uint64_t used = 0;
    for (const auto& [index, value] : bitmap)
        used += uint64_t(__builtin_popcount(value));

    std::vector<uint8_t> vh(512, 0);
    const bool hfsx = plus_.signature == 0x4858;
    PutBe16(vh, 0x00, plus_.signature);
    PutBe16(vh, 0x02, hfsx ? 5 : 4);
    PutBe32(vh, 0x04, 0x100);      // attributes: cleanly unmounted
    PutBe32(vh, 0x08, 0x31302E30); // last mounted version "10.0"
    PutBe32(vh, 0x28, bs);
    PutBe32(vh, 0x2C, uint32_t(blocks));
    PutBe32(vh, 0x30, uint32_t(blocks > used ? blocks - used : 0)); // free blocks
    PutBe32(vh, 0x40, 16);                                          // next catalog node id
    PutFork(vh, 0x70, uint64_t(bitmapBlocks) * bs, bs, 1, bitmapBlocks);
    if (trees) {
        // Large blocks hold several nodes: one 8192-byte block gives 2. Just the header node is
        // written; the rest stay zero.
        const uint32_t nodes = uint32_t(std::max<uint64_t>(uint64_t(treeBlocks) * bs / kNodeSize, 1));
        PutFork(vh, 0xC0, uint64_t(nodes) * kNodeSize, bs, extentsStart, treeBlocks);
        PutFork(vh, 0x110, uint64_t(nodes) * kNodeSize, bs, catalogStart, treeBlocks);
        pieces.push_back({base + uint64_t(extentsStart) * bs, EmptyBTreeHeaderNode(nodes, 10, 0, 2, bs)});
        pieces.push_back(
            {base + uint64_t(catalogStart) * bs, EmptyBTreeHeaderNode(nodes, 516, hfsx ? 0xBC : 0, 6, bs)});
    }
    pieces.push_back({base + kHeaderOffset, vh});
    // One piece for each touched byte, placed from block 1 on; untouched bytes remain holes that
    // read as zero.
    for (const auto& [index, value] : bitmap)
        pieces.push_back({base + bs + index, {value}});
}

void HfsImageBuilder::AddStructures(std::vector<Piece>& pieces) const {
    switch (kind_) {
    case Kind::kNone:
        // No structures at all: the image holds just the block and raw bytes, or nothing, as
        // FormatHfs needs.
        return;
    case Kind::kPlus:
        AddPlusStructures(pieces);
        return;
    case Kind::kWrapped: {
        const HfsWrapper& w = wrapper_;
        std::vector<uint8_t> mdb =
            MasterDirectoryBlock(w.signature, w.blockCount, w.allocationBlockSize, w.firstAllocationBlock);
        PutBe16(mdb, 0x7C, w.embeddedSignature);
        PutBe16(mdb, 0x7E, w.embeddedStartBlock);
        PutBe16(mdb, 0x80, w.embeddedBlockCount);
        pieces.push_back({kHeaderOffset, mdb});
        pieces.push_back(
            {kVolumeBitmapOffset, AllSet(w.blockCount)}); // the embedded volume fills the wrapper
        // Marks affect this inner bitmap, not the wrapper's.
        AddPlusStructures(pieces);
        return;
    }
    case Kind::kClassic: {
        const HfsClassic& c = classic_;
        pieces.push_back(
            {kHeaderOffset, MasterDirectoryBlock(0x4244, c.blockCount, c.blockSize, c.firstSector)});
        std::vector<uint8_t> bitmap(CeilDiv(c.blockCount, 8), 0);
        for (const Mark& m : marks_)
            for (uint64_t b = m.block; b < m.block + m.count && b < c.blockCount; ++b) {
                // The most significant bit comes first: block 9 is bit 0x40 of byte 1.
                const uint8_t bit = uint8_t(0x80 >> (b % 8));
                bitmap[b / 8] = m.used ? bitmap[b / 8] | bit : bitmap[b / 8] & ~bit;
            }
        pieces.push_back({kVolumeBitmapOffset, bitmap});
        return;
    }
    }
}

void HfsImageBuilder::Build(const std::string& path) const {
    std::vector<Piece> pieces;
    AddStructures(pieces);
    for (const Piece& p : blockBytes_)
        pieces.push_back({BlockZeroSector() * kSector + p.offset * BlockSize(), p.bytes});
    pieces.insert(pieces.end(), raw_.begin(), raw_.end());

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    // Extending the emptied file leaves holes, so the parts no piece covers read as zero and take
    // no data blocks on file systems with sparse files.
    bool ok = ::ftruncate(fd, static_cast<off_t>(sizeBytes_)) == 0;
    for (const Piece& p : pieces) {
        if (p.offset >= sizeBytes_ || p.bytes.empty()) continue;
        // The check above keeps this subtraction from wrapping; a piece that crosses the image's
        // end is cut there.
        const size_t n = size_t(std::min<uint64_t>(p.bytes.size(), sizeBytes_ - p.offset));
        // A short write counts as failure, and after the first failure no more pieces are written.
        // The throw waits until the descriptor is closed; the partial file stays.
        ok = ok && ::pwrite(fd, p.bytes.data(), n, static_cast<off_t>(p.offset)) == static_cast<ssize_t>(n);
    }
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

ToolResult HfsImageBuilder::FormatHfs(const std::string& path, uint64_t sizeBytes, const std::string& label) {
    // hformat gets an existing zero-filled file of the wanted size; Build throws if that file
    // cannot be made.
    HfsImageBuilder(sizeBytes).Build(path);
    return HfsTool({"hformat", "-l", label, path}, std::filesystem::path(path).parent_path().string());
}

ToolResult HfsImageBuilder::HfsTool(const std::vector<std::string>& argv, const std::string& home) {
    return RunTool(argv, EnvironmentWith({"HOME=" + home}));
}

} // namespace testsupport
