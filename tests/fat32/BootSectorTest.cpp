// The boot-sector ladder and its use by the FAT32 engine: one row per edge, checking the reason, the
// engine's result and the sector buffer it leaves behind; the same table back to back in one bundle load.
#include "Bpb.h"
#include "DiskAccessApi.h"
#include "FAT32FileSystem.h"
#include "Fat32Bundle.h"
#include "FatBootSector.h"
#include "FatByteWriter.h"

#include <gtest/gtest.h>

#include <functional>

using testsupport::BootSector;
using testsupport::FatByteWriter;
using testsupport::FatLayout;
using testsupport::FatType;

namespace {

// The sane FAT32 boot sector of the byte writer's default layout (65600 clusters of one sector).
BootSector SaneFat32() {
    // The static is built on the first call only. The return is by value, so a row changes a copy
    // of its own and its edit cannot reach the next row.
    static const BootSector boot = FatByteWriter(FatType::Fat32).SaneBoot();
    return boot;
}

// Sectors in front of the data area, from the FAT32 size field alone. At one sector per cluster, a
// total of Overhead(b) + n gives exactly n clusters, which is how the rows hit the type limit to
// the cluster.
uint32_t Overhead(const BootSector& b) {
    return b.reservedSectors + uint32_t(b.fatCount) * b.sectorsPerFat32;
}

struct BpbRow {
    const char* name;
    std::function<void(BootSector&)> change;
    fat::BpbReason reason;
    fat::FatKind kind;    // when accepted
    int engineResult;     // of a FAT32 start
    // 512 after a refusal by the ladder, whatever size the sector claims. Once the ladder accepts,
    // the claimed size, even if the engine then answers 4 because the volume is not FAT32.
    uint32_t bufferAfter; // sector buffer (and sector size) the start leaves
};

// Acceptance by the ladder and a start of the engine are two things: 65524 clusters are a valid
// FAT16 volume to the ladder, yet a FAT32 start gives 4. Total16WinsWhenSet ends the same way, as
// 60000 sectors cannot hold 65525 clusters.
const BpbRow kRows[] = {
    {"Sane", [](BootSector&) {}, fat::BpbReason::kAccepted, fat::FatKind::kFat32, 0, 512},
    {"Exactly65525Clusters", [](BootSector& b) { b.totalSectors32 = Overhead(b) + 65525; },
     fat::BpbReason::kAccepted, fat::FatKind::kFat32, 0, 512},
    {"Exactly65524Clusters", [](BootSector& b) { b.totalSectors32 = Overhead(b) + 65524; },
     fat::BpbReason::kAccepted, fat::FatKind::kFat16, 4, 512},
    {"Refused65524KeepsItsSectorSize",
     [](BootSector& b) {
         // Clusters are counted in sectors, so the larger sector size leaves the count at 65524.
         // The ladder passes it as FAT16 and the engine refuses it, but only after taking over
         // 1024 as its sector size.
         b.bytesPerSector = 1024;
         b.totalSectors32 = Overhead(b) + 65524;
     },
     fat::BpbReason::kAccepted, fat::FatKind::kFat16, 4, 1024},
    {"Accepted4096", [](BootSector& b) { b.bytesPerSector = 4096; }, fat::BpbReason::kAccepted,
     fat::FatKind::kFat32, 0, 4096},
    {"BytesPerSector0", [](BootSector& b) { b.bytesPerSector = 0; }, fat::BpbReason::kBytesPerSector,
     fat::FatKind::kNone, 4, 512},
    {"BytesPerSector500", [](BootSector& b) { b.bytesPerSector = 500; }, fat::BpbReason::kBytesPerSector,
     fat::FatKind::kNone, 4, 512},
    {"BytesPerSector256", [](BootSector& b) { b.bytesPerSector = 256; }, fat::BpbReason::kBytesPerSector,
     fat::FatKind::kNone, 4, 512},
    {"BytesPerSector8192", [](BootSector& b) { b.bytesPerSector = 8192; }, fat::BpbReason::kBytesPerSector,
     fat::FatKind::kNone, 4, 512},
    {"SectorsPerCluster0", [](BootSector& b) { b.sectorsPerCluster = 0; }, fat::BpbReason::kSectorsPerCluster,
     fat::FatKind::kNone, 4, 512},
    {"SectorsPerCluster3", [](BootSector& b) { b.sectorsPerCluster = 3; }, fat::BpbReason::kSectorsPerCluster,
     fat::FatKind::kNone, 4, 512},
    {"SectorsPerCluster255", [](BootSector& b) { b.sectorsPerCluster = 255; },
     fat::BpbReason::kSectorsPerCluster, fat::FatKind::kNone, 4, 512},
    {"NoFat", [](BootSector& b) { b.fatCount = 0; }, fat::BpbReason::kNoFat, fat::FatKind::kNone, 4, 512},
    {"FatSize0", [](BootSector& b) { b.sectorsPerFat32 = 0; }, fat::BpbReason::kFatSize, fat::FatKind::kNone,
     4, 512},
    {"OverheadAboveTotal", [](BootSector& b) { b.totalSectors32 = 100; }, fat::BpbReason::kOverhead,
     fat::FatKind::kNone, 4, 512},
    {"OverheadEqualsTotal", [](BootSector& b) { b.totalSectors32 = Overhead(b); }, fat::BpbReason::kOverhead,
     fat::FatKind::kNone, 4, 512},
    {"ReservedHugeWrapsNothing",
     [](BootSector& b) {
         // 65535 + 255 * 4294967295 is 1095216725760 sectors. Cut to 32 bits the sum would be
         // 65280, less than the volume's total, and the sector would seem to have room for data.
         b.reservedSectors = 0xFFFF;
         b.fatCount = 255;
         b.sectorsPerFat32 = 0xFFFFFFFF;
     },
     fat::BpbReason::kOverhead, fat::FatKind::kNone, 4, 512},
    {"Total16WinsWhenSet", [](BootSector& b) { b.totalSectors16 = 60000; }, fat::BpbReason::kAccepted,
     fat::FatKind::kFat16, 4, 512},
    {"ClaimsFourGigaSectors", [](BootSector& b) { b.totalSectors32 = 0xFFFFFFFF; }, fat::BpbReason::kAccepted,
     fat::FatKind::kFat32, 0, 512},
    {"NoSignatureOnlyWarns", [](BootSector& b) { b.signature = 0; }, fat::BpbReason::kAccepted,
     fat::FatKind::kFat32, 0, 512},
};

class BpbTable : public ::testing::TestWithParam<BpbRow> {};

std::string RowName(const ::testing::TestParamInfo<BpbRow>& info) {
    return info.param.name;
}

} // namespace

TEST_P(BpbTable, LadderGivesTheReasonAndTheType) {
    BootSector boot = SaneFat32();
    GetParam().change(boot);
    const std::array<uint8_t, 512> bytes = boot.Encode();
    const fat::BpbCheck check = fat::CheckBootSector(bytes);
    EXPECT_EQ(check.reason, GetParam().reason) << fat::BpbReasonText(check.reason);
    if (check.Accepted()) {
        EXPECT_EQ(check.bpb.kind, GetParam().kind);
        // A total above the overhead keeps the subtraction that gives the data area from wrapping.
        EXPECT_GT(check.bpb.totalSectors, check.bpb.overhead);
        EXPECT_GE(check.bpb.clusterCount, 1u);
    }
}

TEST_P(BpbTable, EngineStartResultAndSectorBuffer) {
    testsupport::TempDir dir;
    BootSector boot = SaneFat32();
    GetParam().change(boot);
    const std::array<uint8_t, 512> bytes = boot.Encode();
    // The image is the bare 512-byte boot sector, with no FAT or data behind it. That is enough
    // for a start, also in the row that claims 4096-byte sectors.
    std::string path = dir.WriteFile("boot.img", bytes);

    CFAT32FileSystem engine;
    EXPECT_EQ(engine.Initialize(path.data(), nullptr), GetParam().engineResult);
    // The sector size is held in three places, the buffer, the device object and a global, and
    // they must agree. The global outlives the engine, so the 512 expected after the 4096 row also
    // shows that a start puts it back.
    EXPECT_EQ(engine.m_Sector.m_dwBufferSize, GetParam().bufferAfter);
    EXPECT_EQ(engine.m_Sector.m_Dio.m_dwSectorSize, GetParam().bufferAfter);
    EXPECT_EQ(g_wBytesPerSector, GetParam().bufferAfter);
    if (GetParam().engineResult == 0) {
        EXPECT_EQ(engine.m_wBytesPerSector, boot.bytesPerSector);
        EXPECT_EQ(engine.m_dwFirstDataSector, Overhead(boot));
        // Data clusters are numbered from 2, so cluster 2 begins right at the first data sector.
        EXPECT_EQ(engine.GetFirstSectorOfTheCluster(MakeULarge(2)), Overhead(boot));
    } else {
        EXPECT_EQ(engine.m_dwClusterCount, 0u);
        EXPECT_EQ(engine.UsableClusters(), 0u);
    }
    engine.DeInitialize();
}

INSTANTIATE_TEST_SUITE_P(Rows, BpbTable, ::testing::ValuesIn(kRows), RowName);

TEST(BootSectorLadder, ShortInputIsRefused) {
    // The length is checked before the fields: these zero bytes would otherwise give
    // kBytesPerSector, as the row with a sector size of 0 does.
    const uint8_t few[89] = {};
    EXPECT_EQ(fat::CheckBootSector(few).reason, fat::BpbReason::kTooShort);
}

TEST(BootSectorLadder, TypeLimitsLiveInOneConstant) {
    EXPECT_EQ(fat::FatKindForClusterCount(fat::FatTypeLimits::kMinFat16Clusters - 1), fat::FatKind::kFat12);
    EXPECT_EQ(fat::FatKindForClusterCount(4085), fat::FatKind::kFat16);
    EXPECT_EQ(fat::FatKindForClusterCount(65524), fat::FatKind::kFat16);
    EXPECT_EQ(fat::FatKindForClusterCount(65525), fat::FatKind::kFat32);
}

// The count that bounds work is the least of claimed, FAT-addressable and on-device clusters.
TEST(BootSectorLadder, UsableClusterCountIsTheLeastOfThree) {
    // With one sector per cluster the rows can be followed by hand. 1000 FAT sectors give 1000 *
    // 512 / 4 - 2 = 127998 clusters, as entries 0 and 1 stand for none. A device of 41943040 bytes
    // has 81920 sectors, less 1000 of overhead 80920. The last row stops at 0x0FFFFFF5, the number
    // of clusters from 2 to 0x0FFFFFF6.
    fat::Bpb b;
    b.bytesPerSector = 512;
    b.sectorsPerCluster = 1;
    b.overhead = 1000;
    struct Row {
        uint64_t claimed, fatSectors, deviceBytes;
        uint32_t usable;
    } rows[] = {
        {100000, 1000, 0, 100000},               // FAT holds 127998 entries, device unknown
        {4000000000, 1000, 0, 127998},           // 1 TB claimed: the FAT bounds it
        {4000000000, 100000, 41943040, 80920},   // a 40 MiB image bounds it
        {100000, 1000, 1000 * 512, 0},           // the device ends where the data area begins
        {100000, 1000, 1000 * 512 + 511, 0},     // a partial cluster does not count
        {0xFFFFFFFF, 0x10000000, 0, 0x0FFFFFF5}, // never beyond what FAT32 can address
    };
    for (const Row& r : rows) {
        b.clusterCount = r.claimed;
        b.sectorsPerFat = r.fatSectors;
        EXPECT_EQ(fat::UsableClusterCount(b, fat::FatKind::kFat32, r.deviceBytes), r.usable)
            << r.claimed << " " << r.fatSectors << " " << r.deviceBytes;
    }
}

TEST(BootSectorEngine, ClaimOfFourGigaSectorsIsBoundedByTheImage) {
    testsupport::TempDir dir;
    FatByteWriter writer(FatType::Fat32);
    BootSector boot = writer.SaneBoot();
    boot.totalSectors32 = 0xFFFFFFFF;
    writer.SetBoot(boot);
    std::string path = dir.Join("claim.img");
    writer.SaveTo(path);
    CFAT32FileSystem engine;
    ASSERT_EQ(engine.Initialize(path.data(), nullptr), 0);
    // The end sector keeps the claim as it stands, so work over clusters has to be bounded by
    // UsableClusters() and not by this field.
    EXPECT_EQ(engine.m_dwEndSector, 0xFFFFFFFFu);
    EXPECT_EQ(engine.UsableClusters(), writer.Layout().clusterCount);
    engine.DeInitialize();
}

TEST(BootSectorEngine, RefusedStartKeepsThePreviousGeometry) {
    testsupport::TempDir dir;
    BootSector good = SaneFat32();
    // The reserved count moves the first data sector, so values kept from this start can be told
    // from those of the refused one.
    good.reservedSectors = 40;
    std::string goodPath = dir.WriteFile("good.img", good.Encode());
    BootSector bad = SaneFat32();
    bad.totalSectors32 = Overhead(bad) + 65524;
    std::string badPath = dir.WriteFile("bad.img", bad.Encode());

    CFAT32FileSystem engine;
    ASSERT_EQ(engine.Initialize(goodPath.data(), nullptr), 0);
    const uint32_t firstData = engine.m_dwFirstDataSector;
    const uint64_t rootFirst = engine.m_ullRootDirFirstSector;
    const uint32_t start = engine.m_dwStartSector;
    // The second start runs on the same engine with no DeInitialize() between. It is refused for
    // its cluster count, and the data, root and start sectors stay those of the good volume;
    // m_dwEndSector is the exception and takes the refused volume's total.
    EXPECT_EQ(engine.Initialize(badPath.data(), nullptr), 4);
    EXPECT_EQ(engine.m_dwFirstDataSector, firstData);
    EXPECT_EQ(engine.m_ullRootDirFirstSector, rootFirst);
    EXPECT_EQ(engine.m_dwStartSector, start);
    EXPECT_EQ(engine.m_dwEndSector, bad.totalSectors32);
    engine.DeInitialize();
}

TEST(BootSectorEngine, UnreadableBootSectorGives3) {
    testsupport::TempDir dir;
    std::string path = dir.WriteFile("boot.img", SaneFat32().Encode());
    CFAT32FileSystem engine;
    // Fails the first read with error 5. The check that follows is an EXPECT, which does not leave
    // the test, so the variable is removed again and later tests in the process read normally.
    setenv("QUENLO_FAULT_READ", "5@1", 1);
    EXPECT_EQ(engine.Initialize(path.data(), nullptr), 3);
    unsetenv("QUENLO_FAULT_READ");
    engine.DeInitialize();
}

// Every refusal of the table in one load of the bundle, then a good volume still scans.
using fat32test::Fat32BundleTest;

TEST_F(Fat32BundleTest, RefusalTableBackToBackInOneLoad) {
    int row = 0;
    for (const BpbRow& r : kRows) {
        BootSector boot = SaneFat32();
        r.change(boot);
        std::string path = dir.WriteFile("row" + std::to_string(row++) + ".img", boot.Encode());
        // DeInitializePlugIn() follows each start, the refused ones included, so the good volume
        // at the end meets whatever the whole series left in the loaded bundle.
        EXPECT_EQ(api.InitialisePlugInD(path.data(), core.FileFound()), r.engineResult) << r.name;
        api.DeInitializePlugIn();
    }
    FatByteWriter writer(FatType::Fat32);
    const auto deleted = writer.AddFile(FatByteWriter::kRoot, "GONE.TXT", testsupport::Bytes(700));
    writer.Delete(deleted);
    std::string good = dir.Join("good.img");
    writer.SaveTo(good);
    core.Clear();
    ASSERT_EQ(StartAndScan(good), 0);
    ASSERT_EQ(core.FinishedScan().size(), 1u) << core.Dump();
    EXPECT_EQ(core.FinishedScan()[0].name, "~ONE.TXT");
}
