// FAT32 geometry on byte-written volumes: FAT entries, chain texts (one row per edge), cluster to sector,
// the FAT position of an entry, and the root directory's size.
#include "FAT32FileSystem.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "Skips.h"
#include "TempDir.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <functional>

using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;

namespace {

// Saves the writer's volume to an image in its own temporary directory and starts an engine on it
// for the length of a test. The writer must hold all its FAT edits before this is constructed,
// because the engine reads the saved image and later calls to the writer don't reach it.
class Fat32Engine {
public:
    explicit Fat32Engine(FatByteWriter& writer) {
        path_ = dir_.Join("volume.img");
        writer.SaveTo(path_);
        // A constructor can't use ASSERT_EQ, which returns from the function, so the result is
        // kept for the test to check through StartResult().
        rc_ = engine.Initialize(path_.data(), nullptr);
    }
    // The destructor body runs before the members are destroyed, so the engine is stopped while
    // dir_ and the image in it still exist.
    ~Fat32Engine() { engine.DeInitialize(); }
    int StartResult() const { return rc_; }

    CFAT32FileSystem engine;

private:
    testsupport::TempDir dir_;
    std::string path_;
    int rc_ = -1;
};

struct ChainRow {
    const char* name;
    // Edits the FAT of a fresh volume; an empty function leaves it as the writer made it.
    std::function<void(FatByteWriter&)> fat;
    uint32_t start;
    const char* before; // text already in the chain string
    const char* text;   // after the call
    int result;
};

// The start cluster's own entry decides whether it is listed: free (0) or bad (0x0FFFFFF7) gives
// no text, while an end mark or a link out of the volume still lists it. All of these return 0;
// only a start outside the FAT returns 3.
const ChainRow kChains[] = {
    {"TwoClustersThenEnd",
     [](FatByteWriter& w) {
         w.SetFat(5, 6);
         w.SetFat(6, 0x0FFFFFFF);
     },
     5, "", "- 5 - 6 ", 0},
    {"AppendsToWhatIsThere",
     [](FatByteWriter& w) {
         w.SetFat(5, 6);
         w.SetFat(6, 0x0FFFFFF8);
     },
     5, "x", "x- 5 - 6 ", 0},
    {"BadClusterIsNotListed", [](FatByteWriter& w) { w.SetFat(5, 0x0FFFFFF7); }, 5, "", "", 0},
    {"FreeClusterIsNotListed", [](FatByteWriter&) {}, 5, "", "", 0},
    {"EndMarkIsListed", [](FatByteWriter& w) { w.SetFat(5, 0x0FFFFFFF); }, 5, "", "- 5 ", 0},
    {"TopBitsAreMasked",
     [](FatByteWriter& w) {
         // Masked with 0x0FFFFFFF, 0xF0000006 links to cluster 6 and 0xFFFFFFFF becomes the end
         // mark 0x0FFFFFFF.
         w.SetFat(5, 0xF0000006);
         w.SetFat(6, 0xFFFFFFFF);
     },
     5, "", "- 5 - 6 ", 0},
    {"LoopEnds",
     [](FatByteWriter& w) {
         // 5 leads to 6 and 6 back to 5: each cluster is listed once, and the repeat ends the walk
         // with result 0, not an error.
         w.SetFat(5, 6);
         w.SetFat(6, 5);
     },
     5, "", "- 5 - 6 ", 0},
    {"SelfLoopEnds", [](FatByteWriter& w) { w.SetFat(5, 5); }, 5, "", "- 5 ", 0},
    {"LeavesTheVolume", [](FatByteWriter& w) { w.SetFat(5, 0x0FFFFFF0); }, 5, "", "- 5 ", 0},
    {"StartOutsideTheFat", [](FatByteWriter&) {}, 0x0FFFFFFE, "", "", 3},
};

class ChainTable : public ::testing::TestWithParam<ChainRow> {};

} // namespace

TEST_P(ChainTable, ChainText) {
    FatByteWriter writer(FatType::Fat32);
    GetParam().fat(writer);
    Fat32Engine e(writer);
    ASSERT_EQ(e.StartResult(), 0);
    CStringA chain(GetParam().before);
    int result = -1;
    // The time limit turns a walk that never ends, as on the loop rows, into a failure.
    ASSERT_TRUE(testsupport::EndsInTime(
        "the chain text", [&] { result = e.engine.GetFATChain(MakeULarge(GetParam().start), chain); }));
    EXPECT_EQ(result, GetParam().result);
    EXPECT_STREQ(chain.GetString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChainTable, ::testing::ValuesIn(kChains),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fat32Geometry, EntriesAreMaskedToTwentyEightBits) {
    FatByteWriter writer(FatType::Fat32);
    writer.SetFat(7, 0xF0000123);
    Fat32Engine e(writer);
    uint32_t entry = 0;
    ASSERT_EQ(e.engine.GetIthFATEntry(MakeULarge(7), entry), 0);
    EXPECT_EQ(entry, 0x123u);
    // Entry 0 holds the media byte, so an empty file (first cluster 0) never reads as free.
    ASSERT_EQ(e.engine.GetIthFATEntry(MakeULarge(0), entry), 0);
    EXPECT_NE(entry, 0u);
    // Outside the FAT nothing is read and the result is left alone.
    entry = 42;
    // Cut to 32 bits, 1 << 40 would be 0 and read entry 0 successfully, so this also shows that
    // the full 64-bit number is checked.
    EXPECT_EQ(e.engine.GetIthFATEntry(MakeULarge(uint64_t(1) << 40), entry), 3);
    EXPECT_EQ(entry, 42u);
}

TEST(Fat32Geometry, ClusterPositions) {
    FatByteWriter writer(FatType::Fat32);
    Fat32Engine e(writer);
    const uint64_t firstData = writer.FirstDataSector();
    EXPECT_EQ(e.engine.GetFirstSectorOfTheCluster(MakeULarge(2)), firstData);
    // Data clusters count from 2 and hold one sector here: 100 - 2 = 98 sectors past the first.
    EXPECT_EQ(e.engine.GetFirstSectorOfTheCluster(MakeULarge(100)), firstData + 98);
    // No sector, never a wrapped one: clusters 0 and 1, and one whose sector passes 64 bits.
    for (uint64_t none : {uint64_t(0), uint64_t(1), UINT64_MAX})
        EXPECT_EQ(e.engine.GetFirstSectorOfTheCluster(MakeULarge(none)), 0u) << none;
    EXPECT_EQ(e.engine.m_ullRootDirFirstSector, writer.ClusterOffset(2) / 512);
    EXPECT_EQ(e.engine.m_ullRootDirSector, e.engine.m_ullRootDirFirstSector);
    EXPECT_EQ(e.engine.m_dwStartSector, firstData);
    uint32_t offset = 0;
    // A FAT32 entry takes 4 bytes, so entry 200 starts at byte 800 of the FAT: sector 1 of the
    // FAT, byte 288. The FAT itself starts at sector 32.
    EXPECT_EQ(e.engine.GetOffsetAndSectorFromFAT(MakeULarge(200), offset), 32u + 1);
    EXPECT_EQ(offset, 800u - 512);
    EXPECT_TRUE(e.engine.ValidCluster(2));
    EXPECT_TRUE(e.engine.ValidCluster(writer.LastCluster()));
    EXPECT_FALSE(e.engine.ValidCluster(1));
    EXPECT_FALSE(e.engine.ValidCluster(writer.LastCluster() + 1));
}

struct RootRow {
    const char* name;
    std::function<void(FatByteWriter&)> fat;
    // Directory entries take 32 bytes, so each 512-byte cluster of the root adds 16.
    int entries;
};

// The root starts at cluster 2, which is counted whatever its entry says; a free, bad or outside
// link only stops the count there, leaving 16.
const RootRow kRoots[] = {
    {"OneCluster", [](FatByteWriter&) {}, 16},
    {"ThreeClusters",
     [](FatByteWriter& w) {
         w.SetFat(2, 3);
         w.SetFat(3, 4);
         w.SetFat(4, 0x0FFFFFFF);
     },
     48},
    {"LoopingChain",
     [](FatByteWriter& w) {
         // Clusters 2 and 3 are counted once each, 2 * 16 = 32, before the link back to 2 ends the
         // walk.
         w.SetFat(2, 3);
         w.SetFat(3, 2);
     },
     32},
    {"FreeEntryEndsIt", [](FatByteWriter& w) { w.SetFat(2, 0); }, 16},
    {"BadEntryEndsIt", [](FatByteWriter& w) { w.SetFat(2, 0x0FFFFFF7); }, 16},
    {"NextOutsideTheVolume", [](FatByteWriter& w) { w.SetFat(2, 0x0FFFFFF0); }, 16},
};

class RootSize : public ::testing::TestWithParam<RootRow> {};

TEST_P(RootSize, CountsTheRootsClusters) {
    FatByteWriter writer(FatType::Fat32);
    GetParam().fat(writer);
    Fat32Engine e(writer);
    ASSERT_EQ(e.StartResult(), 0);
    int entries = -1;
    ASSERT_TRUE(
        testsupport::EndsInTime("the root's size", [&] { entries = e.engine.GetNumRootDirEntries(); }));
    EXPECT_EQ(entries, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Rows, RootSize, ::testing::ValuesIn(kRoots),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fat32Geometry, RootOfOneClusterOfEightSectors) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder builder(FatType::Fat32, 300, 8);
    std::string image = builder.Build();
    CFAT32FileSystem engine;
    ASSERT_EQ(engine.Initialize(image.data(), nullptr), 0);
    // 8 sectors of 512 bytes make 4096, and 4096 / 32 = 128: the count must follow the cluster
    // size, which the one-sector clusters of the rows above can't show.
    EXPECT_EQ(engine.GetNumRootDirEntries(), 128);
    engine.DeInitialize();
}
