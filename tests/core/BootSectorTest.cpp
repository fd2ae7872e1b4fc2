// The FAT decision of detection on crafted boot sectors: the cluster-count limits, hostile fields that must
// divide nothing and size nothing, FAT32's 32-bit fields, and NTFS.
#include "BootSectorInfo.h"
#include "CoreDllApp.h"
#include "FatBootSector.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testsupport::BootSector;

// A FAT12/16 boot sector whose data area has exactly `clusters` clusters: 1 reserved sector, 2 FATs of 32
// sectors, 512 root entries (32 sectors), 4 sectors per cluster.
BootSector WithClusters(uint64_t clusters) {
    BootSector b;
    b.fat32Extension = false;
    b.sectorsPerCluster = 4;
    b.reservedSectors = 1;
    b.fatCount = 2;
    b.rootEntries = 512;
    b.sectorsPerFat16 = 32;
    const uint64_t total = 1 + 2 * 32 + 32 + clusters * 4;
    if (total < 65536)
        b.totalSectors16 = static_cast<uint16_t>(total);
    else
        b.totalSectors32 = static_cast<uint32_t>(total);
    return b;
}

BootSectorInfo Read(const BootSector& b) {
    const std::array<uint8_t, 512> bytes = b.Encode();
    return ReadBootSectorInfo(bytes);
}

TEST(BootSectorDecision, ClusterCountLimitsAndHostileFields) {
    struct Row {
        const char* name;
        BootSector boot;
        int code;
        uint64_t clusters;
        bool sound;
    };
    BootSector bps0 = WithClusters(5000);
    bps0.bytesPerSector = 0;
    BootSector spc0 = WithClusters(5000);
    spc0.sectorsPerCluster = 0;
    BootSector overhead = WithClusters(5000);
    overhead.sectorsPerFat16 = 60000; // 2 x 60000 sectors of FAT on a volume of about 20000
    BootSector odd = WithClusters(5000);
    odd.bytesPerSector = 500;
    const Row rows[] = {
        {"4084 clusters", WithClusters(4084), 1, 4084, true},
        {"4085 clusters", WithClusters(4085), 2, 4085, true},
        {"65524 clusters", WithClusters(65524), 2, 65524, true},
        {"65525 clusters", WithClusters(65525), 3, 65525, true},
        {"bytes per sector 0: no root sectors, nothing divided", bps0, 2, (1 + 64 + 5000 * 4 + 32 - 65) / 4,
         false},
        {"bytes per sector 500", odd, 2, (20097 - 1 - 64 - 33) / 4, false},
        {"sectors per cluster 0", spc0, 1, 0, false},
        {"overhead above the total", overhead, 1, 0, false},
    };
    for (const Row& r : rows) {
        const BootSectorInfo info = Read(r.boot);
        EXPECT_EQ(r.code, info.code) << r.name;
        EXPECT_EQ(r.clusters, info.clusterCount) << r.name;
        EXPECT_EQ(r.sound, info.sound) << r.name;
        EXPECT_EQ(512u, info.rootEntries) << r.name;
    }
}

TEST(BootSectorDecision, Fat32UsesThe32BitFieldsWhenThe16BitOnesAre0) {
    BootSector b; // FAT32 layout: 16-bit FAT size and total 0
    b.sectorsPerCluster = 1;
    b.reservedSectors = 32;
    b.sectorsPerFat32 = 600;
    b.totalSectors32 = 32 + 2 * 600 + 70000;
    const BootSectorInfo info = Read(b);
    EXPECT_EQ(3, info.code);
    EXPECT_EQ(70000u, info.clusterCount);
    EXPECT_EQ(b.totalSectors32, info.totalSectors);
    EXPECT_TRUE(info.sound);
    EXPECT_EQ(0x29, info.bpb[66]) << "bytes up to 89 copied";
    EXPECT_EQ(0, info.bpb[90]);

    bs_fat32_t record;
    uint32_t clusters = 0;
    const std::array<uint8_t, 512> bytes = b.Encode();
    EXPECT_EQ(3, ParseBootSector(bytes.data(), &record, clusters));
    EXPECT_EQ(70000u, clusters);
    EXPECT_EQ(600u, record.sectorsPerFat32);
    EXPECT_EQ(2u, record.rootCluster);
    EXPECT_EQ(0x29, record.bootSignature);
}

TEST(BootSectorDecision, NtfsTakesItsTotalFromBytes40To47) {
    std::array<uint8_t, 512> s = WithClusters(5000).Encode();
    std::memcpy(s.data() + 3, "NTFS    ", 8);
    const uint64_t total = 0x0000000123456789ull;
    for (int i = 0; i < 8; ++i)
        s[40 + i] = uint8_t(total >> (8 * i));
    const BootSectorInfo info = ReadBootSectorInfo(s);
    EXPECT_EQ(4, info.code);
    EXPECT_EQ(total, info.totalSectors);
    EXPECT_EQ(0u, info.clusterCount);
    EXPECT_FALSE(info.sound);
    EXPECT_EQ(0, info.bpb[36]) << "bytes up to 35 copied";

    ntfs_boot_sec_t record;
    _ULARGE_INTEGER totalSectors{};
    unsigned short spc = 0;
    EXPECT_EQ(4, ParseBootSectorNTFS(s.data(), record, totalSectors, spc));
    EXPECT_EQ(total, totalSectors.QuadPart);
    EXPECT_EQ(4, spc);
    EXPECT_EQ(0, std::memcmp(record.bytes, s.data(), 512));
}

// A parse while a wipe runs leaves the wipe's copy as the wipe's own detection filled it: the wipe's
// geometry never comes from another volume.
TEST(BootSectorDecision, TheObjectKeepsTheLastParsedSectorAndLeavesTheWipesCopy) {
    CCoreDllApp core;
    std::array<uint8_t, 90> wipes;
    wipes.fill(0xAB);
    core.SetWipeBootCopy(wipes);
    const std::array<uint8_t, 512> s = WithClusters(4085).Encode();
    EXPECT_EQ(2, core.ParseBootSector(s.data()));
    ASSERT_TRUE(core.LastBootSector());
    EXPECT_EQ(4085u, core.LastBootSector()->clusterCount);
    EXPECT_EQ(512u, core.ScanRange()) << "root entries";
    ASSERT_TRUE(core.WipeBootCopy());
    EXPECT_EQ(wipes, *core.WipeBootCopy());
}

} // namespace
