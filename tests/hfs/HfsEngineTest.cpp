// The engine's volume access on images: the bitmap read through the allocation file's extents and bounded
// by the source, a wrapper's own bitmap left alone, a parse that replaces everything of the last one, and
// hostile headers through the bundle, each ending at once with 4 or with a scan the device bounds.
#include "HfsBundle.h"
#include "HfsFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using hfstest::Crafted;
using hfstest::Planted;

// HFS stores its numbers with the high byte first, so 1000 becomes 00 00 03 E8 whatever the
// machine's own order.
std::vector<uint8_t> Be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

std::vector<uint8_t> Be16(uint16_t v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}

// Drives CHfsFileSystem directly, without the bundle or the fake core. One engine serves the whole
// test, so a second Parse runs on the state the first one left.
class HfsEngine : public ::testing::Test {
protected:
    void TearDown() override {
        engine.DeInitialize();
        unsetenv("QUENLO_FAULT_READ");
    }

    // Opens `builder`'s image on the engine and parses it.
    int Parse(const testsupport::HfsImageBuilder& builder, const std::string& name = "volume.img") {
        const std::string path = dir.Join(name);
        builder.Build(path);
        // Kept in a member so that the pointer handed to Initialize stays valid after Parse
        // returns, until the next Parse.
        path_ = path;
        // An ASSERT can't be used in a function that returns a value, so a failed start is
        // recorded and the parse is still tried.
        EXPECT_EQ(0, engine.Initialize(const_cast<char*>(path_.c_str()), nullptr));
        return engine.ParseHeaderForHFS();
    }
    // Any answer other than 1 counts as not used.
    bool Used(uint64_t block) const { return engine.checkIfBlockUsed(MakeULarge(block)) == 1; }

    testsupport::TempDir dir{"quenlo-hfs-engine-"};
    std::string path_;
    CHfsFileSystem engine;
};

TEST_F(HfsEngine, TheAllocationFileIsReadThroughAllItsExtents) {
    // 65536 blocks: 8192 bitmap bytes in two blocks, the second of them at block 50.
    testsupport::HfsImageBuilder b(65536ull * 4096);
    b.PlusVolume({0x482B, 4096, 65536});
    // Block 32768 is 4096 * 8, the first bit of the second bitmap block, and the highest bit of a
    // byte stands for its lowest block.
    const uint8_t secondHalf[] = {0x80}; // block 32768 in use
    // Pairs of start block and block count: one block at 1, then one block at 50.
    const uint8_t extents[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 1};
    // The volume header is at byte 0x400 and the allocation file's extent list 0x80 bytes into it,
    // each pair taking 8 bytes.
    b.Bytes(0x400 + 0x80, extents).Bytes(50 * 4096, secondHalf);
    ASSERT_EQ(0, Parse(b));
    EXPECT_EQ(8192u, engine.AllocationBitmap().size());
    EXPECT_TRUE(Used(0));
    EXPECT_TRUE(Used(32768)) << "its bit lies in the second extent";
    EXPECT_FALSE(Used(32769));

    // With the first extent only, the blocks whose bits lie past it read as free.
    const uint8_t none[8] = {};
    // Clears the second pair, at 0x88. Block 1 still reads as used because its bit lies in the
    // first extent.
    b.Bytes(0x400 + 0x88, none);
    ASSERT_EQ(0, Parse(b, "one-extent.img"));
    EXPECT_FALSE(Used(32768));
    EXPECT_TRUE(Used(1));
}

// The wrapper and the embedded volume each have a bitmap, so the bytes themselves are compared to
// tell which one was loaded.
TEST_F(HfsEngine, AWrappersOwnBitmapIsNotLoaded) {
    testsupport::HfsImageBuilder b = hfstest::CraftedVolume(Crafted::kWrapped);
    b.MarkUsed(20);
    ASSERT_EQ(0, Parse(b));
    EXPECT_EQ(hfs::VolumeKind::kWrapped, engine.VolumeLayout().kind);
    EXPECT_EQ(208u, engine.GetFirstSecotrOfBlockNumber(MakeULarge(0)));
    // 208 + 10 * 8 sectors.
    EXPECT_EQ(288u, engine.GetFirstSecotrOfBlockNumber(MakeULarge(10)));
    // 64 blocks need 8 bytes; the bitmap is held in whole sectors.
    ASSERT_EQ(512u, engine.AllocationBitmap().size());
    EXPECT_EQ(0xC0, engine.AllocationBitmap()[0]) << "the embedded volume's, not the wrapper's 0xFF";
    // Block 20 is bit 4 of byte 2, counted from the high end: 0x80 >> 4 = 0x08.
    EXPECT_EQ(0x08, engine.AllocationBitmap()[2]);
    EXPECT_FALSE(Used(10));
    EXPECT_TRUE(Used(20));
}

// Goes from HFS+ to HFS to an image with no volume on one engine. Block 1 is used on the first and
// free on the second, and block 3 is used only on the second, so a bitmap left over would show.
TEST_F(HfsEngine, AParseReplacesEverythingOfTheLastOne) {
    ASSERT_EQ(0, Parse(hfstest::CraftedVolume(Crafted::kPlus), "plus.img"));
    EXPECT_EQ(64u, engine.m_dwTotalBlocks);
    EXPECT_EQ(4096u, engine.m_dwBlockSize);
    EXPECT_TRUE(Used(1));

    testsupport::HfsImageBuilder classic = hfstest::CraftedVolume(Crafted::kClassic);
    classic.MarkUsed(3).Bytes(0x400 + 0x0E, Be16(9)); // drVBMSt is not read: the bitmap stays at byte 1536
    ASSERT_EQ(0, Parse(classic, "classic.img"));
    EXPECT_EQ(hfs::VolumeKind::kHfs, engine.VolumeLayout().kind);
    EXPECT_EQ(100u, engine.m_dwTotalBlocks);
    EXPECT_EQ(2048u, engine.m_dwBlockSize);
    // 16 + 5 * 4 sectors, with 4 sectors to a block of 2048 bytes.
    EXPECT_EQ(36u, engine.GetFirstSecotrOfBlockNumber(MakeULarge(5)));
    EXPECT_FALSE(Used(1));
    EXPECT_TRUE(Used(3));

    // A refused header must clear the old values as well, not just return 4.
    ASSERT_EQ(4, Parse(testsupport::HfsImageBuilder(1 << 20), "zeros.img"));
    EXPECT_EQ(0u, engine.m_dwTotalBlocks);
    EXPECT_EQ(0u, engine.m_dwBlockSize);
    EXPECT_TRUE(engine.AllocationBitmap().empty());
    EXPECT_FALSE(Used(3));
}

// The block count is the smaller of what the header claims and what fits on the image, and the
// bitmap is that count in bits, rounded up to whole sectors.
TEST_F(HfsEngine, TheBitmapHoldsTheBitsOfTheBlocksOnTheSourceOnly) {
    struct Row {
        const char* name;
        testsupport::HfsImageBuilder builder;
        uint32_t blocks;
        size_t bitmapBytes;
    };
    testsupport::HfsImageBuilder huge(1 << 20);
    // 1 MiB holds 256 blocks of 4096, whose 32 bitmap bytes round up to 512.
    huge.PlusVolume({0x482B, 4096, 0xFFFFFFFFu});
    testsupport::HfsImageBuilder hfs65535((16 + 65535) * 512);
    hfs65535.ClassicVolume({65535, 512, 16});
    testsupport::HfsImageBuilder hfsShort(1 << 20);
    // Of the 2048 sectors 16 lie ahead of the blocks, which leaves 2032 blocks of one sector.
    hfsShort.ClassicVolume({65535, 512, 16});
    testsupport::HfsImageBuilder hfsOne(64 * 512);
    hfsOne.ClassicVolume({1, 512, 16});
    testsupport::HfsImageBuilder hfs32768((16 + 32768) * 512);
    hfs32768.ClassicVolume({32768, 512, 16});
    const Row rows[] = {
        {"2^32 - 1 blocks of 4096 on 1 MiB", huge, 256, 512},
        {"HFS of 65535 blocks", hfs65535, 65535, 8192},
        {"HFS of 65535 blocks on 1 MiB", hfsShort, 2032, 512},
        {"HFS of 32768 blocks", hfs32768, 32768, 4096},
        {"HFS of 1 block", hfsOne, 1, 512},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets a file of its own, as the image is built while the engine is still on the
        // one before.
        ASSERT_EQ(0, Parse(r.builder, "bounded" + std::to_string(n++) + ".img"));
        EXPECT_EQ(r.blocks, engine.m_dwTotalBlocks);
        EXPECT_EQ(r.bitmapBytes, engine.AllocationBitmap().size());
    }
}

TEST_F(HfsEngine, AnUnreadableHeaderGives3) {
    const std::string path = dir.Join("volume.img");
    hfstest::CraftedVolume(Crafted::kPlus).Build(path);
    ASSERT_EQ(0, engine.Initialize(const_cast<char*>(path.c_str()), nullptr));
    // Set after Initialize, so that the header read fails and not the opening; Parse does both in
    // one go and can't be used here. The caller gets 3, not the injected 5.
    setenv("QUENLO_FAULT_READ", "5@1", 1);
    EXPECT_EQ(3, engine.ParseHeaderForHFS());
    EXPECT_EQ(0u, engine.m_dwTotalBlocks);
}

// ---- Hostile headers through the bundle ---------------------------------------------------------------

class HostileHeader : public hfstest::HfsBundleTest {};

TEST_F(HostileHeader, EachEndsAtOnceWith4OrAScanTheDeviceBounds) {
    // Lays down a sound volume first and then overwrites only the block size (0x28) and block
    // count (0x2C), so the bitmap and the header planted at byte 40960 stay in place.
    auto plus = [](uint32_t blockSize, uint32_t blocks) {
        testsupport::HfsImageBuilder b(1 << 20);
        b.PlusVolume({0x482B, 4096, 64}).AtBlock(10, Planted(512));
        b.Bytes(0x400 + 0x28, Be32(blockSize)).Bytes(0x400 + 0x2C, Be32(blocks));
        return b;
    };
    testsupport::HfsImageBuilder zeros(1 << 20);
    testsupport::HfsImageBuilder classic0 = hfstest::CraftedVolume(Crafted::kClassic);
    classic0.Bytes(0x400 + 0x14, Be32(0));
    testsupport::HfsImageBuilder classic1000 = hfstest::CraftedVolume(Crafted::kClassic);
    classic1000.Bytes(0x400 + 0x14, Be32(1000));
    testsupport::HfsImageBuilder farWrapper = hfstest::CraftedVolume(Crafted::kWrapped);
    // Start block 0xFFFF times 2^31 bytes puts the embedded volume near 2^47, far past the image.
    farWrapper.Bytes(0x400 + 0x14, Be32(0x80000000u)).Bytes(0x400 + 0x7E, Be16(0xFFFF));
    testsupport::HfsImageBuilder extentPastTheEnd = hfstest::CraftedVolume(Crafted::kPlus);
    // Both planted blocks are marked used on the image, so finding two files shows that this
    // bitmap was not read.
    extentPastTheEnd.AtBlock(10, Planted(512)).AtBlock(20, Planted(512)).MarkUsed(10, 20);
    extentPastTheEnd.Bytes(0x400 + 0x80, Be32(0x7FFFFFFFu)).Bytes(0x400 + 0x84, Be32(0xFFFFFFFFu));

    struct Row {
        const char* name;
        // A reference, so the builders are named variables that outlive the table.
        const testsupport::HfsImageBuilder& builder;
        int result;
        uint64_t range; // of the range message; none when the result came before any message
        size_t carved;
    };
    const testsupport::HfsImageBuilder size0 = plus(0, 64), size1000 = plus(1000, 64),
                                       size2g = plus(0x80000000u, 64), blocks4g = plus(4096, 0xFFFFFFFFu);
    const Row rows[] = {
        {"signature 0", zeros, 4, 0, 0},
        {"HFS+ block size 0", size0, 4, 0, 0},
        {"HFS+ block size 1000", size1000, 4, 0, 0},
        {"HFS block size 0", classic0, 4, 0, 0},
        {"HFS block size 1000", classic1000, 4, 0, 0},
        {"a wrapper of 2^31-byte blocks from start block 0xFFFF", farWrapper, 4, 0, 0},
        {"HFS+ block size 2^31 on 1 MiB: no block on the device", size2g, 0, 0, 0},
        {"2^32 - 1 blocks on 1 MiB", blocks4g, 0, 256, 1},
        {"an allocation extent past the end: every block free", extentPastTheEnd, 0, 64, 2},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        core.Clear();
        const std::string image = Image(r.builder, "hostile" + std::to_string(n++) + ".img");
        EXPECT_EQ(r.result, Scan(image)) << core.Dump();
        // A refused header must be silent: not even the range message is sent.
        if (r.result != 0) {
            EXPECT_TRUE(core.AdvScanCalls().empty());
            continue;
        }
        EXPECT_EQ(std::vector<uint64_t>(5, r.range), Range());
        // Block 0 gets no step, so 256 blocks give 255. The zero case is apart because 0 - 1 would
        // wrap around.
        EXPECT_EQ(r.range == 0 ? 0 : r.range - 1, Steps(1));
        EXPECT_EQ(r.carved, CarvedFiles().size());
    }
}

TEST_F(HostileHeader, AnUnreadableHeaderGives3BeforeAnyMessage) {
    const std::string image = Image(hfstest::CraftedVolume(Crafted::kPlus));
    // Set once the image is written, so the scan's first read is the one that fails. The fixture's
    // TearDown removes it.
    setenv("QUENLO_FAULT_READ", "5@1", 1);
    EXPECT_EQ(3, Scan(image));
    EXPECT_TRUE(core.AdvScanCalls().empty());
}

} // namespace
