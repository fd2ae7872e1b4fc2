// The rows of the bundle suite and the one instantiation of PluginTest.
#include "PluginSuite.h"

#include "FakeCore.h"
#include "LittleEndian.h"
#include "Sha256.h"
#include "TempDir.h"

namespace plugintest {

using testsupport::FatType;

// Holds what each plug-in bundle is expected to do as one table, and gives the tests helpers that
// interpret a bundle's output through a row of it. The table is a function-local static, built on
// the first call, so it exists whenever a caller asks for it, even before main. The filtered lists
// and the instantiation at the end both draw on it. The walk helpers turn calls recorded by
// FakeCore into folder announcements; the image helpers read a volume's boot sector or drive a
// harness through scan and save.
const std::vector<PluginRow>& PluginRows() {
    static const std::vector<PluginRow> rows = {
        {.name = "Fat32",
         .bundle = "Fat32",
         .fatType = FatType::Fat32,
         .quickResult = "Quick Fat32",
         .root = RootKind::kClusterChain,
         .refusedType = FatType::Fat16,
         .smallVolumeMiB = 40,
         .largeSectorVolumeMiB = 272,
         .layoutClusters = 65650,
         .runInUseCode = 3,
         .fullInterface = true,
         .clusterHighWord = true,
         .quickRecordsAfterImageStart = false,
         .numbersFolderClustersWithoutDots = false,
         .crossLinkCheckReadsTheFat = false,
         .passesOverRecycled = true,
         .bigFileSectorsPerCluster = 1,
         .bigFileVolumeMiB = 40,
         .folderWalkWithoutPath = false,
         .recordsAfterImageStart = false,
         .recordsDeletedEntriesOnly = false,
         .answersFolderReadCode = false,
         .quickResultsAsArray = false},
        {.name = "Fat16",
         .bundle = "FAT16",
         .fatType = FatType::Fat16,
         .quickResult = "Quick Fat16",
         .root = RootKind::kFixedRegion,
         .refusedType = FatType::Fat12,
         .smallVolumeMiB = 16,
         .largeSectorVolumeMiB = 200,
         .layoutClusters = 8050,
         .runInUseCode = 6,
         .fullInterface = false,
         .clusterHighWord = false,
         .quickRecordsAfterImageStart = true,
         .numbersFolderClustersWithoutDots = true,
         .crossLinkCheckReadsTheFat = true,
         .passesOverRecycled = false,
         .bigFileSectorsPerCluster = 1,
         .bigFileVolumeMiB = 16,
         .folderWalkWithoutPath = false,
         .recordsAfterImageStart = false,
         .recordsDeletedEntriesOnly = false,
         .answersFolderReadCode = false,
         .quickResultsAsArray = false},
        {.name = "Fat12",
         .bundle = "FAT12",
         .fatType = FatType::Fat12,
         .quickResult = "Quick Fat12",
         .root = RootKind::kFixedRegion,
         .refusedType = FatType::Fat16,
         .smallVolumeMiB = 2,
         .largeSectorVolumeMiB = 15,
         .layoutClusters = 4050,
         .runInUseCode = 6,
         .fullInterface = false,
         .clusterHighWord = false,
         .quickRecordsAfterImageStart = true,
         .numbersFolderClustersWithoutDots = false,
         .crossLinkCheckReadsTheFat = false,
         .passesOverRecycled = false,
         .bigFileSectorsPerCluster = 2,
         .bigFileVolumeMiB = 4,
         .folderWalkWithoutPath = true,
         .recordsAfterImageStart = true,
         .recordsDeletedEntriesOnly = true,
         .answersFolderReadCode = true,
         .quickResultsAsArray = true},
    };
    return rows;
}

namespace {

// Copies the matching rows in table order. With the present table, both filters below pick the
// Fat32 row alone.
template <class Test> std::vector<PluginRow> RowsWhere(Test test) {
    std::vector<PluginRow> rows;
    for (const PluginRow& row : PluginRows())
        if (test(row)) rows.push_back(row);
    return rows;
}

} // namespace

std::vector<PluginRow> FullInterfaceRows() {
    return RowsWhere([](const PluginRow& row) { return row.fullInterface; });
}

std::vector<PluginRow> ChainRootRows() {
    return RowsWhere([](const PluginRow& row) { return row.root == RootKind::kClusterChain; });
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of dumping the struct's bytes.
void PrintTo(const PluginRow& row, std::ostream* os) {
    *os << row.name;
}

// GoogleTest needs these names to be unique, non-empty and free of spaces and punctuation, which
// limits what a row's name may hold.
std::string RowName(const ::testing::TestParamInfo<PluginRow>& info) {
    return info.param.name;
}

std::vector<std::string> FolderWalks(const PluginRow& row, const testsupport::FakeCore& core) {
    std::vector<std::string> walks;
    // Used only on rows whose walks send no path: three "SDT" calls give two walks, as the first
    // one just sets this flag.
    bool scanAnnounced = false;
    for (const testsupport::FileFoundCall& c : core.FileFoundCalls()) {
        if (c.message != "Progress_Message") continue;
        if (!row.folderWalkWithoutPath && c.secondText == "SPD") walks.push_back(c.folderPath);
        if (row.folderWalkWithoutPath && c.secondText == "SDT") {
            if (scanAnnounced) walks.push_back(c.folderPath);
            scanAnnounced = true;
        }
    }
    return walks;
}

// Stateful on rows without paths, so it must be given each recorded call once and in order; a
// skipped or repeated "SDT" shifts the match to another folder.
bool WalkAnnouncement::Of(const testsupport::FileFoundCall& call) {
    if (call.message != "Progress_Message") return false;
    if (!row_.folderWalkWithoutPath) return call.secondText == "SPD" && call.folderPath == folder_;
    if (call.secondText != "SDT") return false;
    // For the root (index 0) the second "SDT" matches, for index 1 the third. Testing for equality
    // makes it true for that one call and false for later ones.
    return ++sdtSeen_ == walkIndex_ + 2; // the first "SDT" is the scan's own
}

size_t RootEntriesBeforeEnd(const PluginRow& row, const std::string& image) {
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    const uint8_t* boot = bytes.data();
    const uint64_t bps = fat::Le16(boot + 11), spc = boot[13], reserved = fat::Le16(boot + 14),
                   fats = boot[16];
    uint64_t offset = 0, entries = 0;
    if (row.root == RootKind::kClusterChain) {
        const uint64_t spf = fat::Le32(boot + 36), root = fat::Le32(boot + 44);
        // Data clusters are numbered from 2, hence root - 2. With 32 reserved sectors, 2 FATs of
        // 1000 sectors and root cluster 2, the root starts at sector 2032, byte 1040384 for
        // 512-byte sectors.
        offset = (reserved + fats * spf + (root - 2) * spc) * bps;
        // One cluster only, the chain is not followed: 512-byte sectors at one per cluster give 16
        // entries.
        entries = bps * spc / 32;
    } else {
        // FAT12 and FAT16 keep a 16-bit FAT size at byte 22, and their root follows the last FAT
        // directly.
        offset = (reserved + fats * fat::Le16(boot + 22)) * bps;
        entries = fat::Le16(boot + 17);
    }
    size_t n = 0;
    // A zero first byte marks the end. Deleted entries (0xE5) and long-name entries count too, and
    // a full root gives its whole capacity.
    while (n < entries && bytes[offset + n * 32] != 0)
        ++n;
    return n;
}

size_t
SaveEachFoundFile(testsupport::PluginHarness& harness, const std::string& image,
                  const std::function<const std::vector<uint8_t>*(const testsupport::FoundFile&)>& original) {
    // The checks here are EXPECTs because ASSERT cannot be used in a function that returns a
    // value; after a failure the remaining files are still tried.
    EXPECT_EQ(harness.StartAndScan(image), 0);
    size_t saved = 0;
    for (const testsupport::FoundFile& f : harness.core.FinishedScan()) {
        const std::vector<uint8_t>* bytes = original(f);
        if (!bytes) continue;
        SCOPED_TRACE(f.folderPath + f.name);
        // The counter goes up before the save is checked, so the returned number includes files
        // whose save or hash failed, and each output gets its own name.
        const std::string out = harness.dir.Join("found-" + std::to_string(saved++));
        EXPECT_EQ(harness.SaveFound(f.firstCluster, out, image, f.size), 0);
        EXPECT_EQ(testsupport::Sha256HexOfFile(out), testsupport::Sha256Hex(*bytes));
    }
    return saved;
}

// GoogleTest joins this by suite name with the PluginTest cases of other source files, so
// instantiating the suite there as well would run them again.
INSTANTIATE_TEST_SUITE_P(Plugins, PluginTest, ::testing::ValuesIn(PluginRows()), RowName);

} // namespace plugintest
