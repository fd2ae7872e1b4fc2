// In-place undelete through the FAT12 bundle on mtools floppies: a 700-cluster photo whose chain crosses
// two straddling FAT entries comes back byte for byte as it was before mdel, a short run on two-sector
// clusters is linked 7 -> 8 -> 9 -> end, and every refusal leaves the image as it was.
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "PluginHarness.h"
#include "Sha256.h"
#include "Skips.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using testsupport::FatImageBuilder;
using testsupport::FatType;

namespace {

constexpr uint64_t kPhotoBytes = 358400; // 700 one-sector clusters: 2 to 701

class Fat12Undelete : public ::testing::Test, public testsupport::PluginHarness {
protected:
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
        ASSERT_TRUE(LoadPlugin("FAT12", "Quick Fat12"));
    }

    // The image start, RecoverFile, the end, as the core runs an undelete; a failed start answers 1000 + its
    // code.
    int Recover(const std::string& image, const std::string& shortName, const std::wstring& longName,
                uint64_t sector, uint32_t offset, uint32_t sectorCount, uint64_t firstCluster,
                unsigned char singleCluster = 0) {
        if (int rc = api.InitialisePlugInI(CStringA(image.c_str()), nullptr)) return 1000 + rc;
        const std::string narrowLong(longName.begin(), longName.end());
        const int result =
            api.RecoverFile(CStringA(shortName.c_str()), CStringA(narrowLong.c_str()), singleCluster, 0, 0,
                            CStringA(), CStringA(), MakeULarge(sector), offset, sectorCount,
                            MakeULarge(firstCluster), reinterpret_cast<const char*>(longName.c_str()));
        api.DeInitializePlugIn();
        return result;
    }
};

FatImageBuilder Floppy(unsigned sectorsPerCluster = 1) {
    FatImageBuilder b(FatType::Fat12, 2, sectorsPerCluster);
    b.SetSizeKiB(1440);
    return b;
}

// The 12-bit entry of `cluster` in FAT copy `copy` of a 512-byte-sector image.
uint16_t Fat12At(const std::vector<uint8_t>& image, unsigned copy, uint32_t cluster) {
    const uint64_t fat = (fat::Le16(&image[14]) + uint64_t(copy) * fat::Le16(&image[22])) * 512;
    const uint16_t word = fat::Le16(&image[fat + uint64_t(cluster) * 3 / 2]);
    return (cluster & 1) != 0 ? uint16_t(word >> 4) : uint16_t(word & 0x0FFF);
}

void SetFat12(std::vector<uint8_t>& image, uint32_t cluster, uint16_t value) {
    for (unsigned copy = 0; copy < image[16]; ++copy) {
        uint8_t* p = &image[(fat::Le16(&image[14]) + uint64_t(copy) * fat::Le16(&image[22])) * 512 +
                            uint64_t(cluster) * 3 / 2];
        if ((cluster & 1) == 0) {
            p[0] = uint8_t(value);
            p[1] = uint8_t((p[1] & 0xF0) | (value >> 8));
        } else {
            p[0] = uint8_t((p[0] & 0x0F) | (value << 4));
            p[1] = uint8_t(value >> 4);
        }
    }
}

size_t DifferingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

} // namespace

TEST_F(Fat12Undelete, PhotoAcrossStraddlingEntriesComesBackAsBefore) {
    FatImageBuilder b = Floppy();
    b.AddFile("/Big Photo File.jpg", kPhotoBytes);
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(b.Build());
    b.Delete("/Big Photo File.jpg");
    const std::string image = b.Build();
    // mdel changes both FATs (700 entries each: 1,050 bytes and the neighbour nibble of the last) and the
    // first bytes of the entry and its two slots.
    ASSERT_EQ(DifferingBytes(before, testsupport::ReadFileBytes(image)), 2059u);

    ASSERT_EQ(Recover(image, "BIGPHO~1.JPG", L"Big Photo File.jpg", 19, 64, 700, 2), 0);
    EXPECT_TRUE(testsupport::ReadFileBytes(image) == before);
    const testsupport::ToolResult fsck = FatImageBuilder::CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
}

TEST_F(Fat12Undelete, RunOnTwoSectorClusters) {
    FatImageBuilder b = Floppy(2);
    b.AddFile("/FIRST.BIN", 5 * 1024); // clusters 2 to 6
    b.AddFile("/THREE.BIN", 2500);     // 5 sectors: clusters 7 to 9
    b.Delete("/THREE.BIN");
    const std::string image = b.Build();
    const std::vector<uint8_t> deleted = testsupport::ReadFileBytes(image);
    const uint64_t root = fat::Le16(&deleted[14]) + uint64_t(deleted[16]) * fat::Le16(&deleted[22]);
    ASSERT_EQ(deleted[root * 512 + 32], 0xE5);
    ASSERT_EQ(fat::Le16(&deleted[root * 512 + 32 + 26]), 7);

    ASSERT_EQ(Recover(image, "THREE.BIN", L"", root, 32, 5, 7), 0);
    const std::vector<uint8_t> after = testsupport::ReadFileBytes(image);
    for (unsigned copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(Fat12At(after, copy, 7), 8) << "FAT " << copy;
        EXPECT_EQ(Fat12At(after, copy, 8), 9) << "FAT " << copy;
        EXPECT_EQ(Fat12At(after, copy, 9), 0xFFF) << "FAT " << copy;
        EXPECT_EQ(Fat12At(after, copy, 6), 0xFFF) << "FAT " << copy; // the neighbour file's end
        EXPECT_EQ(Fat12At(after, copy, 10), 0) << "FAT " << copy;
    }
    EXPECT_EQ(FatImageBuilder::ExtractFile(image, "/THREE.BIN"), b.OriginalBytes("/THREE.BIN"));
    EXPECT_EQ(FatImageBuilder::CheckImage(image).exitCode, 0);
}

// Every refusal is found before the first write: the image stays byte for byte as it was.
TEST_F(Fat12Undelete, RefusalsLeaveTheImageUnchanged) {
    FatImageBuilder b = Floppy();
    b.AddFile("/LIVE.TXT", 600);            // clusters 2 and 3, not deleted
    b.AddFile("/Big Photo File.jpg", 4096); // clusters 4 to 11
    b.Delete("/Big Photo File.jpg");
    const std::string image = b.Build();
    const uint64_t root = 19;

    struct Refusal {
        const char* name;
        uint64_t offset;
        uint32_t sectorCount;
        uint64_t firstCluster;
        std::wstring longName;
        bool secondClusterInUse;
        unsigned char singleCluster;
        int result;
    };
    const Refusal refusals[] = {
        {"NotDeleted", 0, 2, 2, L"", false, 0, 5},
        {"SecondClusterInUse", 96, 8, 4, L"Big Photo File.jpg", true, 0, 6},
        {"RunLongerThanTheFile", 96, 9, 4, L"Big Photo File.jpg", false, 0, 3},
        {"SingleClusterOfALongerFile", 96, 8, 4, L"Big Photo File.jpg", false, 1, 3},
        {"SlotsOfAnotherName", 96, 8, 4, L"Some Other Name Entirely.jpg", false, 0, 3},
    };
    const std::vector<uint8_t> pristine = testsupport::ReadFileBytes(image);
    for (const Refusal& r : refusals) {
        std::vector<uint8_t> bytes = pristine;
        if (r.secondClusterInUse) SetFat12(bytes, 5, 0xFFF);
        testsupport::WriteFileBytes(image, bytes);
        const std::string hash = testsupport::Sha256HexOfFile(image);
        EXPECT_EQ(Recover(image, "BIGPHO~1.JPG", r.longName, root, uint32_t(r.offset), r.sectorCount,
                          r.firstCluster, r.singleCluster),
                  r.result)
            << r.name;
        EXPECT_EQ(testsupport::Sha256HexOfFile(image), hash) << r.name;
    }
}

// The single-cluster flag on a file of one cluster: its entry alone takes the end mark.
TEST_F(Fat12Undelete, SingleClusterFileTakesTheEndMark) {
    FatImageBuilder b = Floppy();
    b.AddFile("/ONE.TXT", 300); // cluster 2
    b.AddFile("/TWO.TXT", 300); // cluster 3
    b.Delete("/ONE.TXT");
    const std::string image = b.Build();
    ASSERT_EQ(Recover(image, "ONE.TXT", L"", 19, 0, 1, 2, 1), 0);
    const std::vector<uint8_t> after = testsupport::ReadFileBytes(image);
    for (unsigned copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(Fat12At(after, copy, 2), 0xFFF) << "FAT " << copy;
        EXPECT_EQ(Fat12At(after, copy, 3), 0xFFF) << "FAT " << copy;
    }
    EXPECT_EQ(FatImageBuilder::ExtractFile(image, "/ONE.TXT"), b.OriginalBytes("/ONE.TXT"));
}

// One file whose chain crosses at least one straddling FAT entry, deleted with mdel and undeleted, on the
// cluster and sector sizes FAT12 volumes come in: the image is byte for byte as before the delete.
struct GeometryRow {
    const char* name;
    unsigned bytesPerSector;
    unsigned sectorsPerCluster;
    uint64_t sizeKiB;
    uint64_t fileBytes;
};

void PrintTo(const GeometryRow& row, std::ostream* os) {
    *os << row.name;
}

class Fat12UndeleteGeometry : public Fat12Undelete, public ::testing::WithParamInterface<GeometryRow> {};

TEST_P(Fat12UndeleteGeometry, RoundTripAcrossStraddlingEntries) {
    const GeometryRow& row = GetParam();
    FatImageBuilder b(FatType::Fat12, 2, row.sectorsPerCluster);
    b.SetSizeKiB(row.sizeKiB);
    b.SetBytesPerSector(row.bytesPerSector);
    b.AddFile("/PHOTO.JPG", row.fileBytes);
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(b.Build());
    const uint64_t bps = fat::Le16(&before[11]);
    const uint64_t clusterBytes = bps * before[13];
    ASSERT_EQ(bps, row.bytesPerSector);
    // The chain 2 to the last cluster passes the first entry that starts in a FAT sector's last byte.
    const uint64_t lastCluster = 1 + (row.fileBytes + clusterBytes - 1) / clusterBytes;
    ASSERT_GT(lastCluster * 3 / 2, bps) << "the chain crosses no FAT sector boundary";
    b.Delete("/PHOTO.JPG");
    const std::string image = b.Build();
    const uint64_t root = fat::Le16(&before[14]) + uint64_t(before[16]) * fat::Le16(&before[22]);
    const uint32_t sectorCount = uint32_t((row.fileBytes + bps - 1) / bps);
    ASSERT_EQ(Recover(image, "PHOTO.JPG", L"", root, 0, sectorCount, 2), 0);
    EXPECT_TRUE(testsupport::ReadFileBytes(image) == before);
    EXPECT_EQ(FatImageBuilder::CheckImage(image).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Geometries, Fat12UndeleteGeometry,
                         ::testing::Values(GeometryRow{"TwoSectorClusters", 512, 2, 1440, 700 * 1024},
                                           GeometryRow{"FourSectorClusters", 512, 4, 2880, 1400 * 2048},
                                           GeometryRow{"Sectors2048", 2048, 1, 4096, 1400 * 2048}),
                         [](const auto& info) { return std::string(info.param.name); });
