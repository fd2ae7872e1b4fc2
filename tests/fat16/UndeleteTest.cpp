// The FAT16 in-place undelete through the bundle on mtools images: a multi-cluster file with a mixed-case
// long name comes back byte-identical to the image before mdel (mdel changes only both FATs, the slots and
// the entry, and mtools' end mark is 0xFFFF); the refusals leave the image unchanged; a 4096-byte-sector
// volume is scanned, saved and undeleted in one load.
#include "Fat16Bundle.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "Sha256.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using fat16test::Fat16BundleTest;
using testsupport::FatImageBuilder;
using testsupport::FatType;

namespace {

// A deleted file's entry as the chain lookup finds it, and what RecoverFile is then given.
struct Deleted {
    uint64_t sector = 0;
    uint32_t offset = 0;
    uint32_t firstCluster = 0;
    uint32_t size = 0;
};

class Fat16Undelete : public Fat16BundleTest {
protected:
    // Builds the volume twice: as it was, then with `path` deleted; the first image is kept as `snapshot`.
    void Build(FatImageBuilder& b, const std::string& path) {
        snapshot = testsupport::ReadFileBytes(b.Build());
        b.Delete(path);
        image = b.Build();
    }
    ::testing::AssertionResult Find(const std::string& lookup, Deleted& d, unsigned bytesPerSector = 512) {
        _ULARGE_INTEGER sector = MakeULarge(0);
        uint32_t offset = 0;
        CStringA chain;
        if (api.GetClusterChain(image.data(), CStringA(lookup.c_str()), sector, offset, chain) != 0 ||
            sector.QuadPart == 0)
            return ::testing::AssertionFailure() << lookup << " not found";
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
        const uint64_t at = sector.QuadPart * bytesPerSector + offset;
        if (bytes.at(at) != 0xE5) return ::testing::AssertionFailure() << lookup << " is not deleted";
        d.sector = sector.QuadPart;
        d.offset = offset;
        d.firstCluster = fat::Le16(&bytes[at + 26]);
        d.size = fat::Le32(&bytes[at + 28]);
        return ::testing::AssertionSuccess();
    }
    int Recover(const Deleted& d, const char* shortName, const std::wstring& longName,
                unsigned bytesPerSector, bool start = true) {
        if (start)
            if (int rc = api.InitialisePlugInI(CStringA(image.c_str()), nullptr)) return 1000 + rc;
        const std::string narrow(longName.begin(), longName.end());
        const int result =
            api.RecoverFile(CStringA(shortName), CStringA(narrow.c_str()), 0, 0, 0, CStringA(), CStringA(),
                            MakeULarge(d.sector), d.offset, (d.size + bytesPerSector - 1) / bytesPerSector,
                            MakeULarge(d.firstCluster), reinterpret_cast<const char*>(longName.c_str()));
        if (start) api.DeInitializePlugIn();
        return result;
    }

    std::vector<uint8_t> snapshot;
    std::string image;
};

FatImageBuilder RoundTripVolume() {
    FatImageBuilder b(FatType::Fat16, 16, 4);
    b.AddFile("/first.bin", 3000);
    b.AddFolder("/Pictures");
    b.AddFile("/Pictures/Summer Holiday At The Sea.JPG", 23000); // 12 clusters of 2048 bytes, two slots
    b.AddFile("/after.bin", 5000);
    return b;
}

} // namespace

TEST_F(Fat16Undelete, RoundTripIsByteIdenticalToTheImageBeforeTheDelete) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b = RoundTripVolume();
    Build(b, "/Pictures/Summer Holiday At The Sea.JPG");
    Deleted d;
    ASSERT_TRUE(Find("Pictures\\Summer Holiday At The Sea.JPG", d));
    EXPECT_EQ(d.size, 23000u);
    ASSERT_EQ(Recover(d, "summer~1.jpg", L"Summer Holiday At The Sea.JPG", 512), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(image), snapshot) << "every byte as before the delete";
    const testsupport::ToolResult fsck = FatImageBuilder::CheckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out << fsck.err;
}

TEST_F(Fat16Undelete, RefusalsLeaveTheImageUnchanged) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>& bytes, uint64_t entry, const Deleted& d)> damage;
        int expected;
    };
    const Row rows[] = {
        // A cluster of the run taken by another file since: 6.
        {"ClusterInUse",
         [](std::vector<uint8_t>& bytes, uint64_t, const Deleted& d) {
             const uint64_t fat = uint64_t(fat::Le16(&bytes[14])) * 512;
             const uint64_t fatBytes = uint64_t(fat::Le16(&bytes[22])) * 512;
             for (uint64_t copy = 0; copy < 2; ++copy)
                 fat16test::Put16(bytes, fat + copy * fatBytes + (d.firstCluster + 3) * 2, 0xFFFF);
         },
         6},
        // A live entry: 5.
        {"LiveEntry", [](std::vector<uint8_t>& bytes, uint64_t entry, const Deleted&) { bytes[entry] = 'S'; },
         5},
        // A deleted slot of another entry in front of it (another checksum): 3.
        {"ForeignSlot",
         [](std::vector<uint8_t>& bytes, uint64_t entry, const Deleted&) { bytes[entry - 32 + 13] ^= 0x5A; },
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FatImageBuilder b = RoundTripVolume();
        Build(b, "/Pictures/Summer Holiday At The Sea.JPG");
        Deleted d;
        ASSERT_TRUE(Find("Pictures\\Summer Holiday At The Sea.JPG", d));
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
        row.damage(bytes, d.sector * 512 + d.offset, d);
        testsupport::WriteFileBytes(image, bytes);
        EXPECT_EQ(Recover(d, "summer~1.jpg", L"Summer Holiday At The Sea.JPG", 512), row.expected);
        EXPECT_EQ(testsupport::ReadFileBytes(image), bytes);
    }
}

// One load: the normal scan, the save of what it found and the undelete of it, all on 4096-byte sectors.
TEST_F(Fat16Undelete, LargeSectorVolumeScannedSavedAndUndeletedInOneLoad) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    FatImageBuilder b(FatType::Fat16, 200, 1);
    b.SetBytesPerSector(4096);
    b.AddFile("/keep.bin", 5000);
    b.AddFile("/Large Sector Photo.jpg", 30000);
    Build(b, "/Large Sector Photo.jpg");

    ASSERT_EQ(StartAndScan(image), 0) << core.Dump();
    ASSERT_EQ(core.FinishedScan().size(), 1u) << core.Dump();
    const testsupport::FoundFile found = core.FinishedScan()[0];
    EXPECT_EQ(found.name, "Large Sector Photo.jpg");
    EXPECT_EQ(found.sectorCount, 8u); // 30000 bytes in 4096-byte sectors
    const std::string out = dir.Join("saved.jpg");
    ASSERT_EQ(SaveFound(found.firstCluster, out, image, found.size), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(out), b.OriginalBytes("/Large Sector Photo.jpg"));

    Deleted d;
    ASSERT_TRUE(Find("Large Sector Photo.jpg", d, 4096));
    EXPECT_EQ(d.sector, found.entrySector);
    EXPECT_EQ(d.offset, found.entryOffset);
    ASSERT_EQ(Recover(d, "large~1.jpg", L"Large Sector Photo.jpg", 4096), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(image), snapshot);
    EXPECT_EQ(FatImageBuilder::CheckImage(image).exitCode, 0);
}
