// The volume decoder on its own, over header sectors written byte by byte: how each kind maps blocks to
// sectors, which headers the scan refuses, how the device bounds the blocks, where the bitmap's bytes lie
// and how its bits read.
#include "HfsVolume.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Sector = std::array<uint8_t, 512>;

// Stores high byte first, the order in which HFS and HFS+ keep their on-disk numbers, so 0x4244
// lands as the bytes 42 44. The offset is not checked: at + 1 must stay below 512.
void Be16(Sector& s, size_t at, uint16_t v) {
    s[at] = uint8_t(v >> 8);
    s[at + 1] = uint8_t(v);
}

void Be32(Sector& s, size_t at, uint32_t v) {
    // The shift runs 24, 16, 8, 0, so 4096 becomes the bytes 00 00 10 00.
    for (int i = 0; i < 4; ++i)
        s[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Builds a classic HFS master directory block with just the fields passed in. Everything else
// stays zero, including the bitmap start field at 0x0E, so a test that expects a bitmap position
// cannot be getting it from there.
Sector MasterBlock(uint16_t blocks, uint32_t blockSize, uint16_t firstSector, uint16_t embedSignature = 0,
                   uint16_t embedStart = 0) {
    Sector s{};
    Be16(s, 0x00, 0x4244);
    Be16(s, 0x12, blocks);
    Be32(s, 0x14, blockSize);
    Be16(s, 0x1C, firstSector);
    // The embedded start counts only when this signature is 0x482B. With 0 or 0x4858 the tests
    // expect plain HFS, even though a start block of 3 is present.
    Be16(s, 0x7C, embedSignature);
    Be16(s, 0x7E, embedStart);
    return s;
}

// Builds an HFS+ or HFSX volume header. The allocation file's size fields in front of its extents
// stay zero, so the extents alone say where the bitmap lies. The default gives it one block, block
// 1.
Sector PlusHeader(uint16_t signature, uint32_t blockSize, uint32_t blocks,
                  std::vector<hfs::Extent> allocationFile = {{1, 1}}) {
    Sector s{};
    Be16(s, 0x00, signature);
    Be32(s, 0x28, blockSize);
    Be32(s, 0x2C, blocks);
    // Extent records take 8 bytes each from 0x80, and the format has room for eight. A ninth would
    // land at 0xC0, in the next file's record, and nothing here stops it.
    for (size_t i = 0; i < allocationFile.size(); ++i) {
        Be32(s, 0x80 + 8 * i, allocationFile[i].startBlock);
        Be32(s, 0x84 + 8 * i, allocationFile[i].blockCount);
    }
    return s;
}

// Decodes the sector at byte 1024 and, where it says so, `embedded` as the volume header.
hfs::DecodedVolume Decode(const Sector& first, const Sector& embedded = {}) {
    const hfs::MasterBlock master = hfs::DecodeMasterBlock(first);
    // The second sector is used only after the first has decoded as a wrapper. In the other cases
    // the first sector is passed again, since a plain HFS+ header is its own volume header, and a
    // failed master result still goes through DecodeVolume.
    const bool wrapped = master.result == 0 && master.kind == hfs::VolumeKind::kWrapped;
    return hfs::DecodeVolume(master, wrapped ? embedded : first);
}

TEST(VolumeDecoder, EachKindMapsItsBlocksToTheirSectors) {
    struct Row {
        const char* name;
        Sector first, embedded;
        hfs::VolumeKind kind;
        uint64_t headerSector, blockZero;
        uint32_t sectorsPerBlock, blocks;
        uint64_t block, sector;
    };
    const Sector none{};
    // Worked example for the wrapper rows: 32768-byte blocks are 64 sectors, so the embedded
    // volume starts at 16 + 3 * 64 = 208 and its header lies two sectors on, at 210. Block 5 of 8
    // sectors is then at 208 + 40 = 248. For plain HFS, block 5 is at 16 + 5 * 4 = 36.
    const Row rows[] = {
        {"HFS from sector 16, 2048-byte blocks", MasterBlock(100, 2048, 16), none, hfs::VolumeKind::kHfs, 2,
         16, 4, 100, 5, 36},
        {"HFS+ with 4096-byte blocks", PlusHeader(0x482B, 4096, 64), none, hfs::VolumeKind::kPlus, 2, 0, 8,
         64, 3, 24},
        {"HFSX as HFS+", PlusHeader(0x4858, 4096, 64), none, hfs::VolumeKind::kPlus, 2, 0, 8, 64, 3, 24},
        {"wrapper 16 / 32768 / start 3", MasterBlock(11, 32768, 16, 0x482B, 3), PlusHeader(0x482B, 4096, 64),
         hfs::VolumeKind::kWrapped, 210, 208, 8, 64, 5, 248},
        {"wrapped HFSX", MasterBlock(11, 32768, 16, 0x482B, 3), PlusHeader(0x4858, 4096, 64),
         hfs::VolumeKind::kWrapped, 210, 208, 8, 64, 0, 208},
        {"'BD' with embedded signature 0 is plain HFS", MasterBlock(100, 2048, 16, 0, 3), none,
         hfs::VolumeKind::kHfs, 2, 16, 4, 100, 0, 16},
        {"'BD' with embedded 'HX' is plain HFS", MasterBlock(100, 2048, 16, 0x4858, 3), none,
         hfs::VolumeKind::kHfs, 2, 16, 4, 100, 1, 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const hfs::MasterBlock master = hfs::DecodeMasterBlock(r.first);
        ASSERT_EQ(0, master.result);
        EXPECT_EQ(r.headerSector, hfs::VolumeHeaderSector(master));
        const hfs::DecodedVolume d = Decode(r.first, r.embedded);
        ASSERT_EQ(0, d.result);
        EXPECT_EQ(r.kind, d.volume.kind);
        EXPECT_EQ(r.blockZero, d.volume.blockZeroSector);
        EXPECT_EQ(r.sectorsPerBlock, d.volume.sectorsPerBlock);
        EXPECT_EQ(r.blocks, d.volume.totalBlocks);
        EXPECT_EQ(r.sector, d.volume.FirstSector(r.block));
    }
    // The wrapper's embedded volume header is read from byte 107520.
    EXPECT_EQ(107520u, hfs::VolumeHeaderSector(hfs::DecodeMasterBlock(rows[3].first)) * 512);
}

TEST(VolumeDecoder, HeadersTheScanCannotWalkGive4) {
    struct Row {
        const char* name;
        Sector first, embedded;
        int result;
    };
    const Sector none{};
    // The two kinds have different rules: HFS+ needs a power of two of at least 512, while HFS
    // takes a multiple of 512, so 1536 is refused for the one and accepted for the other.
    const Row rows[] = {
        {"signature 0", none, none, 4},
        {"HFS+ block size 0", PlusHeader(0x482B, 0, 64), none, 4},
        {"HFS+ block size 1000", PlusHeader(0x482B, 1000, 64), none, 4},
        {"HFS+ block size 256", PlusHeader(0x482B, 256, 64), none, 4},
        {"HFS+ block size 1536, no power of two", PlusHeader(0x482B, 1536, 64), none, 4},
        {"HFS+ block size 2^31", PlusHeader(0x482B, 0x80000000u, 64), none, 0},
        {"HFS block size 0", MasterBlock(100, 0, 16), none, 4},
        {"HFS block size 1000", MasterBlock(100, 1000, 16), none, 4},
        {"HFS block size 1536", MasterBlock(100, 1536, 16), none, 0},
        {"wrapper block size 0", MasterBlock(11, 0, 16, 0x482B, 3), PlusHeader(0x482B, 4096, 64), 4},
        {"wrapper whose embedded header is garbage", MasterBlock(11, 32768, 16, 0x482B, 3),
         PlusHeader(0x1234, 4096, 64), 4},
        {"wrapper whose embedded block size is 1000", MasterBlock(11, 32768, 16, 0x482B, 3),
         PlusHeader(0x482B, 1000, 64), 4},
        {"wrapper whose embedded header is zeros", MasterBlock(11, 32768, 16, 0x482B, 3), none, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Only the final result is compared, so a refusal at either decoding stage has to come out
        // of DecodeVolume as 4.
        EXPECT_EQ(r.result, Decode(r.first, r.embedded).result);
    }
}

TEST(VolumeDecoder, WrapperPositionsAre64Bit) {
    // 2^31-byte wrapper blocks from start block 0xFFFF: the embedded volume begins far past 2^32 sectors.
    const hfs::MasterBlock master = hfs::DecodeMasterBlock(MasterBlock(11, 0x80000000u, 16, 0x482B, 0xFFFF));
    ASSERT_EQ(0, master.result);
    // A 2^31-byte block is 2^22 sectors. The operands are widened before multiplying, as the
    // product, close to 2^38, would not fit 32 bits.
    const uint64_t e = 16 + uint64_t(0xFFFF) * (uint64_t(1) << 22);
    EXPECT_EQ(e, master.embeddedSector);
    EXPECT_EQ(e + 2, hfs::VolumeHeaderSector(master));
    const hfs::DecodedVolume d = hfs::DecodeVolume(master, PlusHeader(0x482B, 0x80000000u, 0xFFFFFFFFu));
    ASSERT_EQ(0, d.result);
    // The last block of a volume with 0xFFFFFFFF blocks; its offset alone is close to 2^54
    // sectors.
    EXPECT_EQ(e + uint64_t(0xFFFFFFFEu) * (uint64_t(1) << 22), d.volume.FirstSector(0xFFFFFFFEu));
}

TEST(VolumeDecoder, TheDeviceBoundsTheBlocksTheScanCovers) {
    const hfs::Volume plus = Decode(PlusHeader(0x482B, 4096, 64)).volume;
    const hfs::Volume wrapped =
        Decode(MasterBlock(11, 32768, 16, 0x482B, 3), PlusHeader(0x482B, 4096, 64)).volume;
    const hfs::Volume huge = Decode(PlusHeader(0x482B, 4096, 0xFFFFFFFFu)).volume;
    struct Row {
        const char* name;
        const hfs::Volume& volume;
        uint64_t deviceSectors;
        uint32_t blocks;
    };
    // The answer is the smaller of the volume's own count and the whole blocks that fit behind
    // block zero. 404 / 8 leaves 50 with the part block dropped, and (300 - 208) / 8 leaves 11. A
    // device size of 0 sets no bound, whereas a known size that ends before block zero gives 0
    // blocks.
    const Row rows[] = {
        {"the whole volume on the device", plus, 512, 64},
        {"a device larger than the volume", plus, 100000, 64},
        {"a device size that is unknown", plus, 0, 64},
        {"a device that ends inside block 50", plus, 404, 50},
        {"a wrapped volume from sector 208 on a device of 300 sectors", wrapped, 300, 11},
        {"a device that ends before the embedded volume", wrapped, 100, 0},
        {"2^32 - 1 blocks on 1 MiB", huge, 2048, 256},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.blocks, hfs::BlocksOnDevice(r.volume, r.deviceSectors));
    }
}

TEST(VolumeDecoder, BitmapBytesAreWholeSectorsOfTheBlocksBits) {
    // One sector holds the bits of 4096 blocks, so block 4097 needs a second one. In the last row,
    // a round-up that adds 4095 first would wrap in 32 bits.
    const std::pair<uint64_t, uint64_t> rows[] = {{0, 0},
                                                  {1, 512},
                                                  {4096, 512},
                                                  {4097, 1024},
                                                  {32768, 4096},
                                                  {65535, 8192},
                                                  {0xFFFFFFFFu, 0x20000000u}};
    for (const auto& [blocks, bytes] : rows)
        EXPECT_EQ(bytes, hfs::BitmapBytes(blocks)) << blocks << " blocks";
}

TEST(VolumeDecoder, BitsAreMostSignificantFirstAndAbsentBitsAreFree) {
    const std::vector<uint8_t> bitmap = {0x80, 0x40};
    std::string used;
    // The loop runs past the 16 bits the two bytes hold: blocks 16 to 19 must read as free without
    // touching memory behind the vector.
    for (uint64_t block = 0; block < 20; ++block)
        used += hfs::BlockInUse(bitmap, block) ? 'U' : '.';
    EXPECT_EQ("U........U..........", used) << "block 0 the top bit of byte 0, block 9 bit 6 of byte 1";
    EXPECT_FALSE(hfs::BlockInUse({}, 0));
}

TEST(VolumeDecoder, TheBitmapLiesWhereTheVolumeKeepsIt) {
    // Flattens the runs into pairs, which compare directly with the expected lists.
    auto runs = [](const hfs::Volume& v, uint64_t bytes) {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        for (const hfs::SectorRun& r : hfs::BitmapRuns(v, bytes))
            out.emplace_back(r.first, r.count);
        return out;
    };
    using Runs = std::vector<std::pair<uint64_t, uint64_t>>;
    // HFS: from byte 1536, whatever drVBMSt says.
    EXPECT_EQ((Runs{{3, 16}}), runs(Decode(MasterBlock(65535, 512, 20)).volume, 8192));
    // HFS+: the allocation file's extents in order, each in the volume's blocks.
    const hfs::Volume fragmented = Decode(PlusHeader(0x482B, 4096, 65536, {{1, 1}, {50, 1}})).volume;
    // Each one-block extent is 8 sectors, so blocks 1 and 50 begin at sectors 8 and 400. The 8192
    // bytes need 16 sectors and use up both.
    EXPECT_EQ((Runs{{8, 8}, {400, 8}}), runs(fragmented, 8192));
    // 5000 bytes round up to 10 sectors: 8 from the first extent and 2 from the second, which is
    // cut short.
    EXPECT_EQ((Runs{{8, 8}, {400, 2}}), runs(fragmented, 5000));
    // Bytes past the last extent lie nowhere: their blocks read as free.
    EXPECT_EQ((Runs{{8, 8}}), runs(Decode(PlusHeader(0x482B, 4096, 65536, {{1, 1}})).volume, 8192));
    // Empty extents between used ones are passed over; all eight are read.
    std::vector<hfs::Extent> eight;
    // The third extent, at block 30, is empty, so sector 240 must be missing from the runs below
    // while the extents after it still appear.
    for (uint32_t i = 0; i < 8; ++i)
        eight.push_back({10 + 10 * i, i == 2 ? 0u : 1u});
    EXPECT_EQ((Runs{{80, 8}, {160, 8}, {320, 8}, {400, 8}, {480, 8}, {560, 8}, {640, 8}}),
              runs(Decode(PlusHeader(0x482B, 4096, 1u << 20, eight)).volume, 1u << 17));
    // A wrapped volume's allocation file lies in its own blocks from E on.
    EXPECT_EQ((Runs{{216, 1}}),
              runs(Decode(MasterBlock(11, 32768, 16, 0x482B, 3), PlusHeader(0x482B, 4096, 64)).volume, 512));
    // Asking for no bytes gives no runs at all, not a run of length zero.
    EXPECT_TRUE(runs(Decode(PlusHeader(0x482B, 4096, 64)).volume, 0).empty());
}

} // namespace
