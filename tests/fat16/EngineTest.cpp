// The FAT16 engine linked directly: the boot-sector ladder at the FAT16 limits, the chain text over 16-bit
// entries, the free-entry writer into every FAT copy and the free-cluster measure of the cross-link check.
#include "DiskAccessApi.h"
#include "FAT16FileSystem.h"
#include "FatBootSector.h"
#include "FatByteWriter.h"
#include "LittleEndian.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testsupport::BootSector;
using testsupport::FatByteWriter;
using testsupport::FatLayout;
using testsupport::FatType;

namespace {

// The sane FAT16 boot sector of the byte writer's default layout (4500 clusters of one sector).
BootSector SaneFat16() {
    // The writer runs once, on the first call; the return by value gives callers a copy of their
    // own, so a row's change can't leak into the next test.
    static const BootSector boot = FatByteWriter(FatType::Fat16).SaneBoot();
    return boot;
}

// Rounds up to whole sectors: with 512-byte sectors, 512 entries give 32 sectors and 513 give 33.
// It divides by bytesPerSector, so it must not be called on a boot sector whose sector size a row
// has set to 0.
uint32_t RootSectors(const BootSector& b) {
    return (uint32_t(b.rootEntries) * 32 + b.bytesPerSector - 1) / b.bytesPerSector;
}

// Sectors in front of the data area with a 16-bit FAT size.
uint32_t Overhead(const BootSector& b) {
    return b.reservedSectors + uint32_t(b.fatCount) * b.sectorsPerFat16 + RootSectors(b);
}

// One change to the sane boot sector and the start result it must give: 0 accepted, 4 refused.
// firstDataSector is not looked at for a refused row.
struct LadderRow {
    const char* name;
    std::function<void(BootSector&)> change;
    int result;
    uint32_t firstDataSector; // when accepted; 0: the sane layout's overhead
};

// With one sector per cluster, the cluster count is the total minus the overhead, so Overhead(b) +
// n asks for exactly n clusters. The pairs 4084/4085 and 65524/65525 sit on either side of the
// FAT16 limits.
const LadderRow kLadder[] = {
    {"Sane", [](BootSector&) {}, 0, 0},
    {"Clusters4084", [](BootSector& b) { b.totalSectors16 = uint16_t(Overhead(b) + 4084); }, 4, 0},
    {"Clusters4085", [](BootSector& b) { b.totalSectors16 = uint16_t(Overhead(b) + 4085); }, 0, 0},
    {"Clusters65524",
     [](BootSector& b) {
         // The FAT size has to be set before Overhead(b) reads it. 65524 clusters need 65526
         // entries with the two reserved ones, and 256 sectors of 256 entries hold 65536.
         b.sectorsPerFat16 = 256;
         b.totalSectors16 = 0;
         // The total is 545 + 65524 = 66069 sectors, too many for the 16-bit field, hence the
         // 32-bit one.
         b.totalSectors32 = Overhead(b) + 65524;
     },
     0, 1 + 2 * 256 + 32},
    {"Clusters65525",
     [](BootSector& b) {
         // The 65527 entries needed here still fit the 256 sectors, so this row differs from the
         // accepted one in its cluster count alone.
         b.sectorsPerFat16 = 256;
         b.totalSectors16 = 0;
         b.totalSectors32 = Overhead(b) + 65525;
     },
     4, 0},
    {"BytesPerSector0", [](BootSector& b) { b.bytesPerSector = 0; }, 4, 0},
    {"BytesPerSector48", [](BootSector& b) { b.bytesPerSector = 48; }, 4, 0},
    {"BytesPerSector513", [](BootSector& b) { b.bytesPerSector = 513; }, 4, 0},
    {"SectorsPerCluster0", [](BootSector& b) { b.sectorsPerCluster = 0; }, 4, 0},
    {"SectorsPerCluster3", [](BootSector& b) { b.sectorsPerCluster = 3; }, 4, 0},
    {"NoFat", [](BootSector& b) { b.fatCount = 0; }, 4, 0},
    // Both FAT sizes 0: no FAT at all.
    {"FatSize16And32Zero",
     [](BootSector& b) {
         b.sectorsPerFat16 = 0;
         b.sectorsPerFat32 = 0;
     },
     4, 0},
    // FATSz16 0 takes the 32-bit field, as the core's detection does: count and positions agree.
    {"FatSize16ZeroTakesThe32BitField",
     [](BootSector& b) {
         b.fat32Extension = true;
         // Copied before the 16-bit field is cleared; the other way round both sizes would be 0,
         // which is the refused row above.
         b.sectorsPerFat32 = b.sectorsPerFat16;
         b.sectorsPerFat16 = 0;
     },
     0, 0},
    {"TotalSectors16ZeroTakesTotalSectors32",
     [](BootSector& b) {
         b.totalSectors32 = b.totalSectors16;
         b.totalSectors16 = 0;
     },
     0, 0},
    {"OverheadReachesTheTotal", [](BootSector& b) { b.totalSectors16 = uint16_t(Overhead(b)); }, 4, 0},
};

class Ladder : public ::testing::TestWithParam<LadderRow> {};

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
std::string LadderName(const ::testing::TestParamInfo<LadderRow>& info) {
    return info.param.name;
}

} // namespace

TEST_P(Ladder, StartResultAndGeometry) {
    testsupport::TempDir dir;
    BootSector boot = SaneFat16();
    // Taken before the change: Overhead knows the 16-bit FAT size only and would leave out the
    // FATs for the row that moves the size to the 32-bit field.
    const uint32_t saneOverhead = Overhead(boot);
    GetParam().change(boot);
    // The image is the encoded boot sector and nothing more, so the result rests on its fields,
    // not on FAT or folder contents.
    const std::string path = dir.WriteFile("boot.img", boot.Encode());

    CFAT16FileSystem engine;
    EXPECT_EQ(engine.Initialize(path.data(), nullptr), GetParam().result);
    if (GetParam().result == 0) {
        const uint32_t first = GetParam().firstDataSector ? GetParam().firstDataSector : saneOverhead;
        EXPECT_EQ(engine.m_dwFirstDataSector, first);
        // Data clusters are numbered from 2, so cluster 2 starts at the first data sector itself.
        EXPECT_EQ(engine.GetFirstSectorOfTheCluster(MakeULarge(2)), first);
        // The root folder ends where the data begins: with 545 as first data sector and 32 root
        // sectors it starts at 513.
        EXPECT_EQ(engine.m_ullRootDirSector, first - RootSectors(boot));
        EXPECT_EQ(engine.m_wFATType, 2);
    } else {
        // A refused start must leave no geometry behind that later calls could work with.
        EXPECT_EQ(engine.m_dwClusterCount, 0u);
        EXPECT_EQ(engine.UsableClusters(), 0u);
    }
    engine.DeInitialize();
}

INSTANTIATE_TEST_SUITE_P(Fat16, Ladder, ::testing::ValuesIn(kLadder), LadderName);

namespace {

// A FAT16 volume of the writer's layout with `fats` FAT copies, saved under `dir`, and an engine started on
// it with the image start.
struct EngineOnImage {
    // Layout is static because it runs while the members are still being built.
    explicit EngineOnImage(unsigned fats = 2) : writer(Layout(fats)) {}

    static FatLayout Layout(unsigned fats) {
        FatLayout layout = FatLayout::For(FatType::Fat16);
        layout.fatCount = fats;
        return layout;
    }
    // Saves the writer's volume and then opens it, so SetFat calls must come before Start; later
    // ones don't reach the file.
    int Start() {
        path = dir.Join("v.img");
        writer.SaveTo(path);
        return engine.Initialize(CStringA(path.c_str()), nullptr);
    }
    // Expects 0 for an empty chain too: a bad or free start cluster is an empty text, not an
    // error.
    std::string Chain(uint32_t cluster) {
        CStringA chain;
        EXPECT_EQ(engine.GetFATChain(MakeULarge(cluster), chain), 0);
        return chain.GetString();
    }
    // Reads the file again on each call, so it shows what the engine has put on disk, not what the
    // writer holds in memory.
    uint16_t FatWord(unsigned copy, uint32_t cluster) const {
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
        return fat::Le16(&bytes[writer.FatOffset(copy) + uint64_t(cluster) * 2]);
    }

    // Declared first and so destroyed last, after the engine that works on a file inside it.
    testsupport::TempDir dir;
    FatByteWriter writer;
    CFAT16FileSystem engine;
    std::string path;
};

} // namespace

// The text lists the clusters walked. 0xFFF8 and 0xFFFF end it after their own cluster, a loop
// ends before a cluster comes up twice, and 0xFFF0 (65520) lies past the last cluster, 4501, so
// the walk stops at 5.
TEST(Fat16Chains, TextFollowsSixteenBitEntries) {
    struct Row {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> fat;
        uint32_t start;
        const char* text;
    } rows[] = {
        {"FiveSixEnd", {{5, 6}, {6, 0xFFFF}}, 5, "- 5 - 6 "},
        {"EndMarkFFF8", {{5, 0xFFF8}}, 5, "- 5 "},
        {"FiveBad", {{5, 0xFFF7}}, 5, ""},
        {"FreeStart", {}, 5, ""},
        {"Loop", {{5, 6}, {6, 5}}, 5, "- 5 - 6 "},
        {"LinkPastTheVolume", {{5, 0xFFF0}}, 5, "- 5 "},
    };
    for (const Row& row : rows) {
        EngineOnImage on;
        for (const auto& [cluster, value] : row.fat)
            on.writer.SetFat(cluster, value);
        ASSERT_EQ(on.Start(), 0) << row.name;
        EXPECT_EQ(on.Chain(row.start), row.text) << row.name;
        on.engine.DeInitialize();
    }
}

TEST(Fat16Chains, EntryIsTheLittleEndianWordOfTheFirstFat) {
    EngineOnImage on;
    on.writer.SetFat(255, 0x1234);
    on.writer.SetFat(256, 0xFFF7);
    on.writer.SetFatInCopy(1, 300, 0x0BAD); // the second copy is not read
    ASSERT_EQ(on.Start(), 0);
    uint32_t offset = 0;
    // Entry 255 lies at byte 510, the last word of the first FAT sector (sector 1, after one
    // reserved sector); entry 256 lies at byte 512 and so opens sector 2.
    EXPECT_EQ(on.engine.GetOffsetAndSectorFromFAT(MakeULarge(255), offset), 1u);
    EXPECT_EQ(offset, 510u);
    EXPECT_EQ(on.engine.GetOffsetAndSectorFromFAT(MakeULarge(256), offset), 2u);
    EXPECT_EQ(offset, 0u);
    uint32_t entry = 0;
    ASSERT_EQ(on.engine.GetIthFATEntry(MakeULarge(255), entry), 0);
    EXPECT_EQ(entry, 0x1234u);
    ASSERT_EQ(on.engine.GetIthFATEntry(MakeULarge(256), entry), 0);
    EXPECT_EQ(entry, 0xFFF7u);
    ASSERT_EQ(on.engine.GetIthFATEntry(MakeULarge(300), entry), 0);
    EXPECT_EQ(entry, 0u);
    // Past what the FAT holds: 3.
    const uint32_t capacity = on.writer.SectorsPerFat() * 512 / 2;
    // Entries count from 0, so the capacity itself is the first index outside the FAT.
    EXPECT_EQ(on.engine.GetIthFATEntry(MakeULarge(capacity), entry), 3);
    on.engine.DeInitialize();
}

class Fat16Writer : public ::testing::TestWithParam<unsigned> {};

TEST_P(Fat16Writer, FreeEntryWrittenIntoEveryCopyAndAnEntryInUseGives6) {
    EngineOnImage on(GetParam());
    on.writer.SetFat(10, 0xFFFF);
    ASSERT_EQ(on.Start(), 0);
    EXPECT_EQ(on.engine.WriteDataToCluster(MakeULarge(11), 0xFFFF), 0);
    EXPECT_EQ(on.engine.WriteDataToCluster(MakeULarge(12), 0x0013), 0);
    // Taken after the two good writes, so the comparison below covers just the three refused ones.
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(on.path);
    EXPECT_EQ(on.engine.WriteDataToCluster(MakeULarge(10), 0x0020), 6);
    // Clusters 1 and LastCluster() + 1 are the nearest numbers outside the data area on either
    // side.
    EXPECT_EQ(on.engine.WriteDataToCluster(MakeULarge(1), 0x0020), 3);
    EXPECT_EQ(on.engine.WriteDataToCluster(MakeULarge(on.writer.LastCluster() + 1), 0x0020), 3);
    EXPECT_EQ(testsupport::ReadFileBytes(on.path), before);
    for (unsigned copy = 0; copy < GetParam(); ++copy) {
        EXPECT_EQ(on.FatWord(copy, 10), 0xFFFF) << "FAT " << copy;
        EXPECT_EQ(on.FatWord(copy, 11), 0xFFFF) << "FAT " << copy;
        EXPECT_EQ(on.FatWord(copy, 12), 0x0013) << "FAT " << copy;
        // The entry next to the last one written must stay free.
        EXPECT_EQ(on.FatWord(copy, 13), 0x0000) << "FAT " << copy;
    }
    on.engine.DeInitialize();
}

// One and three copies show that the writer goes by the volume's FAT count and not by a fixed two.
INSTANTIATE_TEST_SUITE_P(FatCopies, Fat16Writer, ::testing::Values(1u, 2u, 3u));

// The count stops at the first cluster in use, even if free ones follow: from 100, four asked, 102
// in use gives 2 and 50 percent. Percent is rounded up (1 of 3 gives 34), and asking for nothing
// gives 100.
TEST(Fat16FreeClusters, CountPercentAndChainUpToTheFirstClusterInUse) {
    struct Row {
        const char* name;
        uint32_t first, count, inUse;
        uint32_t countAfter;
        short percent;
        const char* chain;
    } rows[] = {
        {"FromHundredFourWith102InUse", 100, 4, 102, 2, 50, "- 100 - 101 "},
        {"FromHundredThreeWith101InUse", 100, 3, 101, 1, 34, "- 100 "},
        {"AllFree", 100, 3, 0, 3, 100, "- 100 - 101 - 102 "},
        {"FirstInUse", 100, 3, 100, 0, 0, ""},
        {"RunsPastTheVolume", 4500, 5, 0, 2, 40, "- 4500 - 4501 "},
        {"NothingAsked", 100, 0, 0, 0, 100, ""},
    };
    for (const Row& row : rows) {
        EngineOnImage on;
        // 0 stands for no cluster in use.
        if (row.inUse) on.writer.SetFat(row.inUse, 0xFFFF);
        ASSERT_EQ(on.Start(), 0) << row.name;
        // The call takes the number asked for in count and leaves the number found free there,
        // hence a copy of the row's value.
        uint32_t count = row.count;
        short percent = -1;
        // The old text and the -1 above show that both outputs are set even when no cluster is
        // free.
        CStringA chain("stale");
        EXPECT_EQ(on.engine.CheckForUnusedEntriesInFAT(MakeULarge(row.first), count, percent, chain), 0)
            << row.name;
        EXPECT_EQ(count, row.countAfter) << row.name;
        EXPECT_EQ(percent, row.percent) << row.name;
        EXPECT_STREQ(chain.GetString(), row.chain) << row.name;
        on.engine.DeInitialize();
    }
}

// The measure reads the FAT on a volume of its own: the engine's source, sector buffer and sector size
// are left as they were, and it answers after the engine's source was closed too.
TEST(Fat16FreeClusters, ReadsOnAVolumeOfItsOwn) {
    EngineOnImage on;
    on.writer.SetFat(101, 0xFFFF);
    ASSERT_EQ(on.Start(), 0);
    on.engine.DeInitialize();
    uint32_t count = 4;
    short percent = 0;
    CStringA chain;
    EXPECT_EQ(on.engine.CheckForUnusedEntriesInFAT(MakeULarge(100), count, percent, chain), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(chain.GetString(), "- 100 ");

    CFAT16FileSystem never; // no start: no volume to read
    // Set again because the call before left 1 in it.
    count = 4;
    EXPECT_EQ(never.CheckForUnusedEntriesInFAT(MakeULarge(100), count, percent, chain), 3);
}
