// The deep scan of free allocation blocks through the HFS bundle, on crafted volumes of each kind with the
// test variant of the known headers: which blocks are examined and where their files start, how long the
// files come out and that the core's save gives their bytes back, the range and the steps, the chunk edge,
// and every way a scan ends (missing headers, a bad chunk, a gone device, stop, pause).
#include "HfsBundle.h"

#include "PluginHarness.h"
#include "Sha256.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using hfstest::Carved;
using hfstest::Crafted;
using hfstest::Planted;
using testsupport::AdvScanCall;

const std::string kStep = "TOB_Q_L_SECTOR_SCAN_SET_STEP";
const std::vector<std::string> kFinished = {"TOB_Q_L_SECTOR_SCAN_SET_RANGE", "finished adv Scan"};

class FreeBlockScan : public hfstest::HfsBundleTest {
protected:
    // Image bytes [first sector x 512, + size).
    std::vector<uint8_t> ImageBytes(const std::string& image, uint64_t sector, uint32_t size) const {
        const std::vector<uint8_t> all = testsupport::ReadFileBytes(image);
        const size_t from = size_t(sector * 512);
        return std::vector<uint8_t>(all.begin() + from, all.begin() + from + size);
    }

    // Calls CallPauseScan(state) from a thread of its own, as the core's main thread would, and waits for it.
    void FromAnotherThread(int state) {
        std::thread([this, state] { api.CallPauseScan(state); }).join();
    }
};

// Headers at free blocks 10 and 14, at used block 20 and at byte 0 of block 0 (marked free).
testsupport::HfsImageBuilder PlantedVolume(Crafted kind) {
    testsupport::HfsImageBuilder b = hfstest::CraftedVolume(kind);
    b.AtBlock(10, Planted(16384, 'a')).AtBlock(14, Planted(4096, 'b')).AtBlock(20, Planted(4096, 'c'));
    b.MarkUsed(20).MarkFree(0).AtBlock(0, Planted(2, 'd'));
    return b;
}

TEST_F(FreeBlockScan, FreeBlocksOfEachKindAreCarvedAtTheirFirstSectorAndSavedBack) {
    struct Row {
        Crafted kind;
        uint32_t blocks;
        std::vector<Carved> carved;
    };
    const Row rows[] = {
        {Crafted::kPlus, 64, {{"1.QZA", 80, 16384}, {"2.QZA", 112, 204800}}},
        {Crafted::kHfsx, 64, {{"1.QZA", 80, 16384}, {"2.QZA", 112, 204800}}},
        // Block n at sector 16 + 4n; the last file runs to block 100, sector 416.
        {Crafted::kClassic, 100, {{"1.QZA", 56, 8192}, {"2.QZA", 72, 176128}}},
        // Block n at sector 208 + 8n; the wrapper's own bitmap marks all its blocks used and is not read.
        {Crafted::kWrapped, 64, {{"1.QZA", 288, 16384}, {"2.QZA", 320, 204800}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(hfstest::CraftedName(r.kind));
        core.Clear();
        const std::string image = Image(PlantedVolume(r.kind));
        ASSERT_EQ(0, Scan(image)) << core.Dump();
        EXPECT_EQ(r.carved, CarvedFiles()) << "blocks 20 (used) and 0 (never examined) are not carved";
        EXPECT_EQ(kFinished, Milestones());
        EXPECT_EQ(std::vector<uint64_t>(5, r.blocks), Range());
        EXPECT_EQ(r.blocks - 1, Steps(1)) << "one step per block from block 1";
        EXPECT_EQ(1u, Steps(0));
        for (const Carved& c : CarvedFiles()) {
            const std::string out = dir.Join("saved-" + c.name);
            ASSERT_EQ(0, Save(image, c.start, c.size, out)) << c;
            const std::vector<uint8_t> saved = testsupport::ReadFileBytes(out);
            EXPECT_EQ(ImageBytes(image, c.start, c.size), saved) << c;
        }
        const std::vector<uint8_t> first = testsupport::ReadFileBytes(dir.Join("saved-1.QZA"));
        const std::vector<uint8_t> planted = Planted(r.kind == Crafted::kClassic ? 8192 : 16384, 'a');
        EXPECT_EQ(testsupport::Sha256Hex(planted), testsupport::Sha256Hex(first)) << "the planted bytes";
    }
}

TEST_F(FreeBlockScan, HeadersEitherSideOfAChunkEdgeAreBothFound) {
    // 512-byte blocks: the first chunk of 4000 sectors from block 1 ends with block 4000.
    testsupport::HfsImageBuilder b = hfstest::SmallBlockVolume(8192);
    b.AtBlock(4000, Planted(512, 'e')).AtBlock(4001, Planted(512, 'f')).AtBlock(8001, Planted(512, 'g'));
    const std::string image = Image(b);
    ASSERT_EQ(0, Scan(image)) << core.Dump();
    EXPECT_EQ(
        (std::vector<Carved>{{"1.QZA", 4000, 512}, {"2.QZA", 4001, 4000 * 512}, {"3.QZA", 8001, 191 * 512}}),
        CarvedFiles());
    EXPECT_EQ(8191u, Steps(1));
}

TEST_F(FreeBlockScan, ACr2RecordsFileIsSizedAndReportedLikeAnyOther) {
    app.reset();
    app = std::make_unique<hfstest::VariantAppFolder>(hfstest::KnownHeadersVariant("CR2"));
    const std::string image = Image(PlantedVolume(Crafted::kPlus));
    ASSERT_EQ(0, Scan(image));
    EXPECT_EQ((std::vector<Carved>{{"1.CR2", 80, 16384}, {"2.CR2", 112, 204800}}), CarvedFiles());
}

TEST_F(FreeBlockScan, AKeptReadErrorOf3EndsWithDisconnectedOnADeviceNode) {
    // A compound-document header: the recognition reads the sectors 2 and 3 behind it. Reads 1 to 3 are
    // the header, the bitmap and the chunk; read 4, the first of those, fails with 3 and the scan goes on.
    const uint8_t compound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    testsupport::HfsImageBuilder b = hfstest::CraftedVolume(Crafted::kPlus);
    b.AtBlock(10, compound).AtBlock(30, Planted(4096));
    const std::string image = Image(b);
    setenv("QUENLO_FAULT_READ", "3@4", 1);
    EXPECT_EQ(3, Scan(image));
    EXPECT_EQ((std::vector<std::string>{"TOB_Q_L_SECTOR_SCAN_SET_RANGE", "disconnected"}), Milestones());
    EXPECT_EQ(63u, Steps(1)) << "the scan ran to its end";
    EXPECT_EQ(1u, Count("No of Files"));
}

TEST_F(FreeBlockScan, AProbeReadAnswering23TurnsTheRestOfTheScanIntoOneBlockReads) {
    // 512-byte blocks. Reads 1 to 4 are the header, the two bitmap sectors and the first chunk; read 5, the
    // compound header's probe of its sector 2, answers 23 and is made again one sector long.
    const uint8_t compound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    testsupport::HfsImageBuilder b = hfstest::SmallBlockVolume(8192);
    b.AtBlock(10, compound).AtBlock(50, Planted(512, 'k'));
    b.AtBlock(101, Planted(512, 'l')).AtBlock(103, Planted(512, 'm'));
    const std::string image = Image(b);
    setenv("QUENLO_FAULT_READ", "23@5", 1);
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        // From the read after block 100's on, every read after the first fails: with one block a read,
        // block 101 is still read whole and every later block is passed over. A chunk read would have
        // brought in blocks 101 to 4100 at once.
        if (c.message == kStep && c.second == 1 && ++steps == 100) setenv("QUENLO_FAULT_READ", "5@2+", 1);
    };
    ASSERT_EQ(0, Scan(image)) << core.Dump();
    // The bare compound header makes no file of its own.
    EXPECT_EQ((std::vector<Carved>{{"1.QZA", 50, 51 * 512}, {"2.QZA", 101, 8091 * 512}}), CarvedFiles())
        << "block 103 was never read";
    EXPECT_EQ(8191u, Steps(1));
}

TEST_F(FreeBlockScan, AThrowingCallbackEndsTheScanWith3AndLeavesNothingOpen) {
    struct Thrown {};
    const std::string image = Image(PlantedVolume(Crafted::kPlus));
    for (const std::string& message : {std::string("TOB_Q_L_SECTOR_SCAN_SET_RANGE"), kStep}) {
        SCOPED_TRACE(message);
        core.onAdvScan = [message](const AdvScanCall& c) {
            if (c.message == message) throw Thrown{};
        };
        EXPECT_EQ(3, Scan(image));
        EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image));
    }
    core.onAdvScan = nullptr;
    core.Clear();
    EXPECT_EQ(0, Scan(image)) << "no scan is left running";
    EXPECT_EQ(2u, CarvedFiles().size());
}

TEST_F(FreeBlockScan, MissingKnownHeadersEndTheScanWith8AfterTheRange) {
    app.reset();
    app = std::make_unique<hfstest::VariantAppFolder>(std::vector<uint8_t>{});
    const std::string image = Image(PlantedVolume(Crafted::kPlus));
    EXPECT_EQ(8, Scan(image));
    EXPECT_EQ(std::vector<std::string>{"TOB_Q_L_SECTOR_SCAN_SET_RANGE"}, Milestones());
    EXPECT_EQ(0u, Steps(1));
}

TEST_F(FreeBlockScan, AGoneDeviceEndsTheScanWithDisconnected) {
    testsupport::HfsImageBuilder b = hfstest::SmallBlockVolume(8192);
    b.AtBlock(100, Planted(512)).AtBlock(6000, Planted(512));
    const std::string image = Image(b);
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message == kStep && ++steps == 100) setenv("QUENLO_FAULT_READ", "6@1+", 1);
    };
    EXPECT_EQ(6, Scan(image));
    EXPECT_EQ((std::vector<std::string>{"TOB_Q_L_SECTOR_SCAN_SET_RANGE", "disconnected"}), Milestones());
    EXPECT_EQ(4000u, Steps(1)) << "the first chunk examined, the second read found the device gone";
    EXPECT_EQ(0u, Steps(0));
}

TEST_F(FreeBlockScan, AnUnreadableChunkIsReadAgainBlockByBlock) {
    testsupport::HfsImageBuilder b = hfstest::SmallBlockVolume(8192);
    b.AtBlock(4001, Planted(512, 'h')).AtBlock(4002, Planted(512, 'i')).AtBlock(6000, Planted(512, 'j'));
    b.MarkUsed(5000, 500);
    const std::string image = Image(b);
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message != kStep || c.second != 1) return;
        ++steps;
        // The read after the first chunk fails; in the block-by-block pass the read of block 4002 fails too.
        if (steps == 100) setenv("QUENLO_FAULT_READ", "5@1", 1);
        if (steps == 4001) setenv("QUENLO_FAULT_READ", "5@2", 1);
    };
    ASSERT_EQ(0, Scan(image)) << core.Dump();
    EXPECT_EQ((std::vector<Carved>{{"1.QZA", 4001, 1999 * 512}, {"2.QZA", 6000, 2192 * 512}}), CarvedFiles());
    EXPECT_EQ(8191u, Steps(1)) << "every block of the failed chunk still has its step";
    EXPECT_EQ(1u, Steps(0));
}

TEST_F(FreeBlockScan, AStopWithAFilePendingGives102AndDropsIt) {
    const std::string image = Image(PlantedVolume(Crafted::kPlus));
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message == kStep && ++steps == 12) FromAnotherThread(2); // block 10 is pending
    };
    EXPECT_EQ(102, Scan(image));
    EXPECT_TRUE(CarvedFiles().empty());
    EXPECT_EQ(kFinished, Milestones());
    EXPECT_EQ(0u, Steps(0));
}

TEST_F(FreeBlockScan, AStopWithNothingPendingEndsAtTheChunkEdgeWith0) {
    testsupport::HfsImageBuilder b = hfstest::SmallBlockVolume(8192);
    b.AtBlock(6000, Planted(512));
    const std::string image = Image(b);
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message == kStep && ++steps == 10) FromAnotherThread(2);
    };
    EXPECT_EQ(0, Scan(image));
    EXPECT_TRUE(CarvedFiles().empty());
    EXPECT_EQ(4000u, Steps(1));
    EXPECT_EQ(1u, Steps(0));
    EXPECT_EQ(kFinished, Milestones());
}

TEST_F(FreeBlockScan, AStopGivenBeforeTheScanStopsItAtOnceAndNotTheNextOne) {
    const std::string image = Image(PlantedVolume(Crafted::kPlus));
    api.CallPauseScan(2);
    EXPECT_EQ(0, Scan(image));
    EXPECT_EQ(kFinished, Milestones());
    EXPECT_TRUE(CarvedFiles().empty());
    EXPECT_EQ(0u, Steps(1));
    EXPECT_EQ(1u, Steps(0));

    core.Clear();
    EXPECT_EQ(0, Scan(image)) << "the word was cleared when the stopped scan returned";
    EXPECT_EQ(2u, CarvedFiles().size());
    EXPECT_EQ(63u, Steps(1));
}

TEST_F(FreeBlockScan, AStopDuringAScanDoesNotReachTheNext) {
    const std::string image = Image(PlantedVolume(Crafted::kPlus));
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message == kStep && ++steps == 12) FromAnotherThread(2);
    };
    EXPECT_EQ(102, Scan(image));
    core.onAdvScan = nullptr;
    core.Clear();
    EXPECT_EQ(0, Scan(image));
    EXPECT_EQ(2u, CarvedFiles().size());
}

TEST_F(FreeBlockScan, APauseFromAnotherThreadHoldsTheScanUntilContinued) {
    testsupport::HfsImageBuilder b = hfstest::SmallBlockVolume(8192);
    b.AtBlock(6000, Planted(512));
    const std::string image = Image(b);
    std::atomic<size_t> steps{0};
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message == kStep && c.second == 1 && ++steps == 100) FromAnotherThread(1);
    };
    std::atomic<int> result{-1};
    std::thread scan([&] { result = Scan(image); });
    // The first chunk is examined whole; then the scan sleeps before its next read.
    for (int i = 0; i < 600 && steps < 4000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(4000u, steps.load()) << "held at the first chunk edge";
    EXPECT_EQ(-1, result.load());
    api.CallPauseScan(0);
    scan.join();
    EXPECT_EQ(0, result.load());
    EXPECT_EQ(8191u, steps.load());
    EXPECT_EQ(1u, CarvedFiles().size());
}

TEST_F(FreeBlockScan, AScanOfAPathThatCannotBeOpenedSendsNothing) {
    EXPECT_EQ(ENOENT, Scan(dir.Join("no-such-volume")));
    EXPECT_TRUE(core.AdvScanCalls().empty());
}

} // namespace
