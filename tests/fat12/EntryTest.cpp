// FAT12 geometry: the boot-sector ladder, 12-bit entries (even, odd and straddling a FAT sector boundary),
// the chain texts, the single-entry writer into every FAT copy and the unused-entries check, on mtools
// floppies and byte-written volumes.
#include "Fat12Engine.h"

#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "Skips.h"
#include "TempDir.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using fat12test::Fat12Engine;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatLayout;
using testsupport::FatType;

namespace {

// The 1,440 KiB floppy layout of mkfs.fat -F 12: one sector per cluster, the FAT at sector 1, 9 sectors
// per FAT, a 224-entry root at sector 19, the data area at sector 33.
FatImageBuilder Floppy() {
    FatImageBuilder b(FatType::Fat12, 2, 1);
    b.SetSizeKiB(1440);
    return b;
}

// 700 clusters of one sector: chain 2 to 701, whose entries 341 (FAT byte 511, odd) and 682 (FAT byte
// 1023, even) each straddle a FAT sector boundary.
constexpr uint64_t kPhotoBytes = 358400;

std::string ChainFrom(uint32_t first, uint32_t last) {
    std::string text;
    for (uint32_t c = first; c <= last; ++c)
        text += "- " + std::to_string(c) + " ";
    return text;
}

} // namespace

TEST(Fat12Floppy, ChainAcrossStraddlingEntries) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = Floppy();
    b.AddFile("/Big Photo File.jpg", kPhotoBytes);
    Fat12Engine e(b.Build());
    ASSERT_EQ(e.StartResult(), 0);
    EXPECT_EQ(e.engine.m_Bpb.fatRegionEnd, 19u);
    EXPECT_EQ(e.engine.m_dwFirstDataSector, 33u);

    CStringA chain;
    ASSERT_EQ(e.engine.GetFATChain(MakeULarge(2), chain), 0);
    EXPECT_EQ(std::string(chain.GetString()), ChainFrom(2, 701));

    uint32_t entry = 0;
    ASSERT_EQ(e.engine.GetIthFATEntry(MakeULarge(341), entry), 0);
    EXPECT_EQ(entry, 342u);
    ASSERT_EQ(e.engine.GetIthFATEntry(MakeULarge(682), entry), 0);
    EXPECT_EQ(entry, 683u);
    ASSERT_EQ(e.engine.GetIthFATEntry(MakeULarge(701), entry), 0);
    EXPECT_EQ(entry, 0xFFFu); // mtools' end mark
}

struct PlaceRow {
    uint32_t cluster;
    uint64_t sector;
    uint32_t offset;
    short straddle;
};

TEST(Fat12Floppy, WhereEntriesLie) {
    FatByteWriter w(FatType::Fat12); // first FAT at sector 1 (reserved 1), 512-byte sectors
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    const uint64_t fat = w.FatOffset(0) / 512;
    const PlaceRow rows[] = {
        {2, fat, 3, 0},       {3, fat, 4, 0},         {340, fat, 510, 0},   {341, fat, 511, 1},
        {342, fat + 1, 1, 0}, {682, fat + 1, 511, 2}, {683, fat + 2, 0, 0},
    };
    for (const PlaceRow& row : rows) {
        uint32_t offset = 99;
        short straddle = 99;
        EXPECT_EQ(e.engine.GetOffsetAndSectorFromFAT(MakeULarge(row.cluster), offset, straddle), row.sector)
            << row.cluster;
        EXPECT_EQ(offset, row.offset) << row.cluster;
        EXPECT_EQ(straddle, row.straddle) << row.cluster;
    }
}

// Entries read back as the writer stored them, nibble by nibble, whichever neighbour shares their bytes.
TEST(Fat12Entries, ReadEvenOddAndStraddling) {
    FatByteWriter w(FatType::Fat12);
    const std::array<std::pair<uint32_t, uint32_t>, 8> values = {{{2, 0xABC},
                                                                  {3, 0x123},
                                                                  {340, 0xFED},
                                                                  {341, 0x5A6},
                                                                  {342, 0x0F0},
                                                                  {681, 0x111},
                                                                  {682, 0xC0D},
                                                                  {683, 0xE0F}}};
    for (const auto& [cluster, value] : values)
        w.SetFat(cluster, value);
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    for (const auto& [cluster, value] : values) {
        uint32_t entry = 0;
        ASSERT_EQ(e.engine.GetIthFATEntry(MakeULarge(cluster), entry), 0) << cluster;
        EXPECT_EQ(entry, value) << cluster;
    }
}

// Only entries whose 12 bits lie inside the FAT are read; any other answers 3 and leaves the result alone.
TEST(Fat12Entries, BeyondTheFatReadsAsThree) {
    FatByteWriter w(FatType::Fat12);
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    const uint64_t lastInFat = uint64_t(w.SectorsPerFat()) * 512 * 8 / 12 - 1;
    uint32_t entry = 42;
    EXPECT_EQ(e.engine.GetIthFATEntry(MakeULarge(lastInFat), entry), 0);
    entry = 42;
    EXPECT_EQ(e.engine.GetIthFATEntry(MakeULarge(lastInFat + 1), entry), 3);
    EXPECT_EQ(entry, 42u);
    EXPECT_EQ(e.engine.GetIthFATEntry(MakeULarge(uint64_t(1) << 40), entry), 3);
}

struct ChainRow {
    const char* name;
    std::function<void(FatByteWriter&)> fat;
    uint32_t start;
    const char* text;
};

void PrintTo(const ChainRow& row, std::ostream* os) {
    *os << row.name;
}

class Fat12Chains : public ::testing::TestWithParam<ChainRow> {};

TEST_P(Fat12Chains, ChainText) {
    FatByteWriter w(FatType::Fat12);
    GetParam().fat(w);
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    CStringA chain;
    int result = -1;
    ASSERT_TRUE(testsupport::EndsInTime(
        "the chain text", [&] { result = e.engine.GetFATChain(MakeULarge(GetParam().start), chain); }));
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(chain.GetString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Fat12Chains,
    ::testing::Values(ChainRow{"TwoClustersThenEnd",
                               [](FatByteWriter& w) {
                                   w.SetFat(5, 6);
                                   w.SetFat(6, 0xFFF);
                               },
                               5, "- 5 - 6 "},
                      ChainRow{"LowestEndMark", [](FatByteWriter& w) { w.SetFat(5, 0xFF8); }, 5, "- 5 "},
                      ChainRow{"BadClusterIsNotListed", [](FatByteWriter& w) { w.SetFat(5, 0xFF7); }, 5, ""},
                      ChainRow{"FreeClusterIsNotListed", [](FatByteWriter&) {}, 5, ""},
                      ChainRow{"LoopThroughStraddlingEntries",
                               [](FatByteWriter& w) {
                                   w.SetFat(341, 682);
                                   w.SetFat(682, 341);
                               },
                               341, "- 341 - 682 "},
                      ChainRow{"PointsPastTheVolume", [](FatByteWriter& w) { w.SetFat(5, 0xFF0); }, 5,
                               "- 5 "}),
    [](const auto& info) { return std::string(info.param.name); });

// The single-entry writer: a free entry takes the value in both FATs, the neighbour's nibble and byte stay.
struct WriteRow {
    const char* name;
    uint32_t cluster;
    uint32_t neighbour;           // the cluster that shares a byte with it
    uint64_t firstByte;           // FAT byte of the lower of the two entries
    std::array<uint8_t, 3> after; // FAT bytes firstByte to firstByte + 2 after the write
};

void PrintTo(const WriteRow& row, std::ostream* os) {
    *os << row.name;
}

class Fat12Writes : public ::testing::TestWithParam<WriteRow> {};

TEST_P(Fat12Writes, NeighbourNibblesKeptInBothFats) {
    const WriteRow& row = GetParam();
    FatByteWriter w(FatType::Fat12);
    w.SetFat(row.neighbour, 0xABC);
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    EXPECT_EQ(e.engine.WriteDataToCluster(MakeULarge(row.cluster), 0x123), 0);
    e.engine.DeInitialize();

    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(e.Path());
    for (unsigned copy = 0; copy < 2; ++copy)
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(bytes[w.FatOffset(copy) + row.firstByte + i], row.after[i])
                << "FAT " << copy << " byte " << row.firstByte + i;
}

// 0x123 into the cluster, 0xABC in its neighbour: an even entry owns its first byte and the low nibble
// of its second, an odd one the high nibble of its first byte and its whole second byte.
INSTANTIATE_TEST_SUITE_P(Rows, Fat12Writes,
                         ::testing::Values(WriteRow{"Even", 4, 5, 6, {0x23, 0xC1, 0xAB}},
                                           WriteRow{"Odd", 5, 4, 6, {0xBC, 0x3A, 0x12}},
                                           WriteRow{"StraddleEven", 682, 683, 1023, {0x23, 0xC1, 0xAB}},
                                           WriteRow{"StraddleOdd", 341, 340, 510, {0xBC, 0x3A, 0x12}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fat12Entries, WriteIntoAnEntryInUseChangesNothing) {
    FatByteWriter w(FatType::Fat12);
    w.SetFat(341, 0xFFF);
    w.SetFat(7, 8);
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(e.Path());
    EXPECT_EQ(e.engine.WriteDataToCluster(MakeULarge(341), 0x123), 6);
    EXPECT_EQ(e.engine.WriteDataToCluster(MakeULarge(7), 0x123), 6);
    EXPECT_EQ(e.engine.WriteDataToCluster(MakeULarge(1), 0x123), 3);
    EXPECT_EQ(e.engine.WriteDataToCluster(MakeULarge(uint64_t(w.LastCluster()) + 1), 0x123), 3);
    e.engine.DeInitialize();
    EXPECT_EQ(testsupport::ReadFileBytes(e.Path()), before);
}

// Every FAT copy takes the write, also a third one.
TEST(Fat12Entries, WriteReachesEveryFatCopy) {
    FatLayout layout = FatLayout::For(FatType::Fat12);
    layout.fatCount = 3;
    FatByteWriter w(layout);
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    EXPECT_EQ(e.engine.WriteDataToCluster(MakeULarge(341), 0xFFF), 0);
    e.engine.DeInitialize();
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(e.Path());
    for (unsigned copy = 0; copy < 3; ++copy) {
        const uint8_t* f = &bytes[w.FatOffset(copy)];
        EXPECT_EQ(uint16_t(f[511] | f[512] << 8) >> 4, 0xFFF) << "FAT " << copy;
    }
}

// The boot-sector ladder as FAT12 applies it.
struct LadderRow {
    const char* name;
    std::function<void(FatLayout&)> layout;
    std::function<void(testsupport::BootSector&)> boot;
    int result;
};

void PrintTo(const LadderRow& row, std::ostream* os) {
    *os << row.name;
}

class Fat12Ladder : public ::testing::TestWithParam<LadderRow> {};

TEST_P(Fat12Ladder, StartResult) {
    FatLayout layout = FatLayout::For(FatType::Fat12);
    GetParam().layout(layout);
    FatByteWriter w(layout);
    testsupport::BootSector boot = w.SaneBoot();
    GetParam().boot(boot);
    w.SetBoot(boot);
    Fat12Engine e(w);
    EXPECT_EQ(e.StartResult(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Fat12Ladder,
    ::testing::Values(
        LadderRow{"MostClustersAccepted", [](FatLayout& l) { l.clusterCount = 4084; },
                  [](testsupport::BootSector&) {}, 0},
        LadderRow{"OneMoreRefused", [](FatLayout& l) { l.clusterCount = 4085; },
                  [](testsupport::BootSector&) {}, 4},
        LadderRow{"DataAreaShorterThanAClusterAccepted",
                  [](FatLayout& l) {
                      l.sectorsPerCluster = 4;
                      l.clusterCount = 1;
                  },
                  [](testsupport::BootSector& b) { b.totalSectors16 = uint16_t(b.totalSectors16 - 1); }, 0},
        LadderRow{"NoDataAreaRefused", [](FatLayout& l) { l.clusterCount = 1; },
                  [](testsupport::BootSector& b) { b.totalSectors16 = uint16_t(b.totalSectors16 - 1); }, 4},
        LadderRow{"BytesPerSectorZeroRefused", [](FatLayout&) {},
                  [](testsupport::BootSector& b) { b.bytesPerSector = 0; }, 4},
        LadderRow{"SectorsPerClusterZeroRefused", [](FatLayout&) {},
                  [](testsupport::BootSector& b) { b.sectorsPerCluster = 0; }, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fat12Ladder, EmptyDataAreaHasNoValidCluster) {
    FatLayout layout = FatLayout::For(FatType::Fat12);
    layout.sectorsPerCluster = 4;
    layout.clusterCount = 1;
    FatByteWriter w(layout);
    testsupport::BootSector boot = w.SaneBoot();
    boot.totalSectors16 = uint16_t(boot.totalSectors16 - 1);
    w.SetBoot(boot);
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    EXPECT_EQ(e.engine.m_dwClusterCount, 0u);
    EXPECT_FALSE(e.engine.ValidCluster(2));
}

// The unused-entries check reads no FAT: a file with sectors is "not determined", an empty one is free.
TEST(Fat12Entries, UnusedEntriesCheckReadsNothing) {
    FatLayout layout = FatLayout::For(FatType::Fat12);
    layout.sectorsPerCluster = 4;
    FatByteWriter w(layout);
    Fat12Engine e(w);
    ASSERT_EQ(e.StartResult(), 0);
    e.engine.DeInitialize(); // nothing to read from
    uint32_t count = 1;
    short status = 0;
    CStringA text("old");
    EXPECT_EQ(e.engine.CheckForUnusedEntriesInFAT(MakeULarge(5), count, status, text), 102);
    EXPECT_EQ(status, 101);
    EXPECT_STREQ(text.GetString(), "");
    count = 0;
    EXPECT_EQ(e.engine.CheckForUnusedEntriesInFAT(MakeULarge(5), count, status, text), 0);
    EXPECT_EQ(status, 100);
}
