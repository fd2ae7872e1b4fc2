// Regression tests for the faults the mutation seeds found, each on the smallest crafted volume that shows
// it, driven through the Fat32 bundle's exports.
#include "../fat32/Fat32Bundle.h"
#include "FatByteWriter.h"
#include "FatDirEntry.h"
#include "FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace {

using namespace fat32test;
using testsupport::AdvScanCall;
using testsupport::DirEntry;
using testsupport::FatByteWriter;
using testsupport::FatType;
using testsupport::FoundPaths;

class MutationFault : public Fat32BundleTest {
protected:
    std::string Save(const FatByteWriter& w, const char* name) {
        const std::string path = dir.Join(name);
        w.SaveTo(path);
        return path;
    }

    static std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t length) {
        return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length);
    }

    FatByteWriter writer{FatType::Fat32};
};

std::vector<uint8_t> Numbered(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    return bytes;
}

} // namespace

// A size from a directory entry or a carved header made the savers write zeros far past the image's end
// (0xFFFFFFFF: 4 GiB). The run now ends with the volume or the image, and the save answers 3: a file
// that is not all there never counts as saved.
TEST_F(MutationFault, SaveOfASizeBeyondTheImageEndsWithTheImage) {
    const uint32_t last = writer.LastCluster();
    writer.WriteData(std::vector<uint32_t>{last - 1, last}, Numbered(1024));
    const std::string image = Save(writer, "end.img");
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const testsupport::FileSizeLimit limit(2 * bytes.size());
    const uint64_t lastTwo = writer.ClusterOffset(last - 1);
    const uint64_t totalSectors = writer.TotalSectors();

    struct Row {
        const char* name;
        bool known; // RecoverFromKnownCluster with a start sector, else RecoverForPreview with a cluster
        uint64_t where;
        uint32_t size;
        uint64_t expectedFrom, expectedLength;
        int result;
    };
    const Row rows[] = {
        {"entry size 0xFFFFFFFF in the last two clusters", false, last - 1, 0xFFFFFFFF, lastTwo, 1024, 3},
        {"one byte past the end", false, last, 513, lastTwo + 512, 512, 3},
        {"a size within the image is kept", false, last - 1, 700, lastTwo, 700, 0},
        {"carved size 0xFFFFFFFF two sectors before the end", true, totalSectors - 2, 0xFFFFFFFF, lastTwo,
         1024, 3},
        {"a start behind the end saves nothing", true, totalSectors + 5, 100, 0, 0, 3},
    };
    ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(image.c_str()), nullptr), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string out = dir.Join(std::string("out-") + std::to_string(&r - rows));
        const int result = r.known ? api.RecoverFromKnownCluster(CStringA(out.c_str()), MakeULarge(0), 0,
                                                                 MakeULarge(r.where), 0, r.size)
                                   : SaveFound(r.where, out, image, r.size);
        EXPECT_EQ(result, r.result);
        const std::vector<uint8_t> saved = testsupport::ReadFileBytes(out);
        EXPECT_EQ(saved.size(), r.expectedLength);
        EXPECT_TRUE(saved == Slice(bytes, r.expectedFrom, r.expectedLength));
        if (!r.known) { // RecoverForPreview closed the source: the next known-cluster save needs it open
            ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(image.c_str()), nullptr), 0);
        }
    }
    api.DeInitializePlugIn();

    // An image cut in the middle of a file's second sector: the saved file ends where the image does.
    const FatByteWriter::Placed file = writer.AddFile(FatByteWriter::kRoot, "CUT.BIN", Numbered(5000));
    const std::string cut = Save(writer, "cut.img");
    const uint64_t fileStart = writer.ClusterOffset(file.clusters.front());
    ASSERT_EQ(::truncate(cut.c_str(), off_t(fileStart + 512 + 300)), 0);
    const std::string out = dir.Join("cut-out");
    EXPECT_EQ(SaveFound(file.clusters.front(), out, cut, 5000), 3);
    const std::vector<uint8_t> saved = testsupport::ReadFileBytes(out);
    EXPECT_EQ(saved.size(), 812u);
    EXPECT_TRUE(saved == Slice(testsupport::ReadFileBytes(cut), fileStart, 812));
}

// The 8.3 name "." (and a blank one) of a file, shown with its dot for the empty extension, became ".." and
// ".": a record named after its folder's parent or the folder itself. They now read "__" and "_", as the
// long names "." and ".." already did.
TEST_F(MutationFault, FileWhoseShortNameIsADotOrBlankIsNamedNoFolder) {
    const uint32_t freeCluster = 1000; // free in the FAT: a live entry on it is recorded
    struct Row {
        const char name[12];
        const char* shown;
    };
    const Row rows[] = {{".          ", "/__"}, {"           ", "/_"}, {"..         ", "/..."}};
    std::vector<std::string> expected;
    for (const Row& r : rows) {
        DirEntry e = DirEntry::Make("X", 0x20, freeCluster, 10);
        std::copy(r.name, r.name + 11, e.name.begin());
        writer.AppendEntry(FatByteWriter::kRoot, e);
        expected.push_back(r.shown);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(StartAndScan(Save(writer, "dots.img")), 0);
    EXPECT_EQ(FoundPaths(core), expected) << core.Dump();
}

// With the image cut inside the reserved sectors, the device end fell before the data area and the deep
// scan announced the wrapped difference (about 4 billion sectors) as its range.
TEST_F(MutationFault, DeepScanOfAnImageEndingBeforeTheDataAreaAnnouncesAnEmptyRange) {
    const std::string image = Save(writer, "short.img");
    ASSERT_EQ(::truncate(image.c_str(), 10 * 512), 0);
    const SectorScanFn sectorScan = api.SectorScan;
    ASSERT_NE(sectorScan, nullptr);
    ASSERT_EQ(sectorScan(const_cast<char*>(image.c_str()), core.AdvScan()), 0);
    std::vector<uint32_t> ranges;
    size_t carved = 0, finished = 0;
    for (const AdvScanCall& c : core.AdvScanCalls()) {
        if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_RANGE") ranges.push_back(c.second);
        if (c.message == "finished adv Scan") {
            ++finished;
            carved += c.carved.size();
        }
    }
    EXPECT_EQ(ranges, std::vector<uint32_t>{0});
    EXPECT_EQ(finished, 1u);
    EXPECT_EQ(carved, 0u);
}
