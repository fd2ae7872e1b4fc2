// The quick scan of each plug-in of the bundle suite, driven through its exports and the FakeCore double:
// lost folders of a tree deleted with mdeltree (saved back byte for byte), crafted folder layouts and
// loops, stop and a clean second scan, device loss, refusals, and a 4096-byte-sector volume scanned and
// saved in one load.
#include "FatByteWriter.h"
#include "FatDirEntry.h"
#include "FatImageBuilder.h"
#include "LittleEndian.h"
#include "PluginSuite.h"
#include "ScopedEnv.h"
#include "Sha256.h"
#include "Skips.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

using namespace plugintest;
using testsupport::FakeCore;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatLayout;
using testsupport::FatType;
using testsupport::FileFoundCall;
using testsupport::QuickRecord;
using testsupport::ScopedEnv;
using testsupport::ShortDisplay;
using testsupport::Values;

namespace {

// Geometry of an image as the scan bounds it: the least of the boot sector's cluster count, the FAT's
// capacity and the clusters the file holds.
struct ImageGeometry {
    uint32_t bytesPerSector = 0, sectorsPerCluster = 0, totalSectors = 0;
    uint64_t clusters = 0;
};

ImageGeometry GeometryOf(const PluginRow& row, const std::string& image) {
    std::vector<uint8_t> boot(512);
    std::ifstream in(image, std::ios::binary);
    in.read(reinterpret_cast<char*>(boot.data()), 512);
    ImageGeometry g;
    g.bytesPerSector = fat::Le16(&boot[11]);
    g.sectorsPerCluster = boot[13];
    g.totalSectors = fat::Le16(&boot[19]) != 0 ? fat::Le16(&boot[19]) : fat::Le32(&boot[32]);
    const bool fat32 = row.fatType == FatType::Fat32;
    const uint64_t sectorsPerFat = fat32 ? fat::Le32(&boot[36]) : fat::Le16(&boot[22]);
    const uint64_t rootSectors =
        (uint64_t(fat::Le16(&boot[17])) * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
    const uint64_t overhead = fat::Le16(&boot[14]) + uint64_t(boot[16]) * sectorsPerFat + rootSectors;
    const uint64_t claimed = (g.totalSectors - overhead) / g.sectorsPerCluster;
    const uint64_t entryBits = fat32 ? 32 : row.fatType == FatType::Fat16 ? 16 : 12;
    const uint64_t fatCapacity = sectorsPerFat * g.bytesPerSector * 8 / entryBits - 2;
    in.seekg(0, std::ios::end);
    const uint64_t onDevice = (uint64_t(in.tellg()) / g.bytesPerSector - overhead) / g.sectorsPerCluster;
    g.clusters = std::min({claimed, fatCapacity, onDevice});
    return g;
}

std::vector<uint8_t> Data(size_t n, uint8_t fill = 'q') {
    return std::vector<uint8_t>(n, fill);
}

// A folder tree deleted with mdeltree next to live and deleted root files: the sizes around one save
// piece (2048 sectors), a long name and a deleted subfolder.
struct DeletedTree {
    explicit DeletedTree(const PluginRow& row, unsigned bytesPerSector = 512)
        : builder(row.fatType, bytesPerSector == 512 ? row.bigFileVolumeMiB : row.largeSectorVolumeMiB,
                  bytesPerSector == 512 ? row.bigFileSectorsPerCluster : 1) {
        builder.SetBytesPerSector(bytesPerSector);
        builder.AddFile("/ROOT.TXT", 100);
        builder.AddFile("/GONE.TXT", 200);
        builder.AddFolder("/LOST");
        builder.AddFolder("/LOST/SUB");
        builder.AddFile("/LOST/SUB/INNER.TXT", 300);
        for (const auto& [path, size] : Files())
            builder.AddFile(path, size);
        builder.Delete("/GONE.TXT");
        builder.DeleteTree("/LOST");
        image = builder.Build();
    }

    // Path in the volume and size of each file directly in the deleted folder.
    static std::map<std::string, uint64_t> Files() {
        return {{"/LOST/S1.BIN", 1},
                {"/LOST/S512.BIN", 512},
                {"/LOST/S1M.BIN", 1048576},
                {"/LOST/S1MP.BIN", 1048577},
                {"/LOST/Long name file.txt", 700}};
    }

    FatImageBuilder builder;
    std::string image;
};

// The volume path a quick record stands for: /Folder0/ is /LOST/, '~' is the deleted first character.
std::string OriginalPath(const QuickRecord& r) {
    if (!r.longName.empty()) return "/LOST/" + r.longName;
    std::string name = ShortDisplay(r);
    name[0] = r.folderPath == "/Folder0/~UB/" ? 'I' : 'S';
    return (r.folderPath == "/Folder0/~UB/" ? "/LOST/SUB/" : "/LOST/") + name;
}

} // namespace

TEST_P(PluginTest, DeletedTreeIsFoundUnderFolder0AndEveryFileSavesByteIdentical) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    DeletedTree tree(Row());
    ASSERT_EQ(Quick(tree.image), 0) << core.Dump();

    std::vector<std::string> expected = {"/Folder0/~1.BIN",       "/Folder0/~1M.BIN",
                                         "/Folder0/~1MP.BIN",     "/Folder0/~512.BIN",
                                         "/Folder0/~ONGNA~1.TXT", "/Folder0/~UB/~NNER.TXT"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(QuickPaths(), expected) << core.Dump() << "root files are not found";

    for (const QuickRecord& r : QuickResults()) {
        SCOPED_TRACE(r.folderPath + ShortDisplay(r));
        EXPECT_EQ(static_cast<uint8_t>(r.shortName[0]), 0xE5) << "recorded as the entry stores it";
        EXPECT_EQ(r.deletionMarker, r.folderPath == "/Folder0/" ? "1" : "11");
        const std::string original = OriginalPath(r);
        const std::vector<uint8_t>& bytes = tree.builder.OriginalBytes(original);
        ASSERT_EQ(r.size, bytes.size());
        const std::string out =
            dir.Join("saved-" + std::to_string(r.entrySector) + "-" + std::to_string(r.entryOffset));
        ASSERT_EQ(SaveFound(FirstClusterOf(r), out, tree.image, r.size), 0) << original;
        EXPECT_EQ(testsupport::Sha256HexOfFile(out), testsupport::Sha256Hex(bytes)) << original;
    }
}

// A quick scan that follows an image start in the same load: it records as one after a device start does,
// or (a type whose quick walk records after a device start only) nothing, and still hands the list over.
TEST_P(PluginTest, QuickScanAfterAnImageStartInTheSameLoad) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    DeletedTree tree(Row());
    ASSERT_EQ(api.InitialisePlugInD(tree.image.data(), core.FileFound()), 0);
    api.DeInitializePlugIn();
    ASSERT_EQ(Quick(tree.image), 0) << core.Dump();
    const std::vector<std::string> afterDeviceStart = QuickPaths();
    ASSERT_EQ(afterDeviceStart.size(), 6u) << core.Dump();

    core.Clear();
    ASSERT_EQ(api.InitialisePlugInI(CStringA(tree.image.c_str()), core.FileFound()), 0);
    api.DeInitializePlugIn();
    ASSERT_EQ(Quick(tree.image), 0) << core.Dump();
    EXPECT_EQ(core.Count(Row().quickResult), 1u);
    if (Row().quickRecordsAfterImageStart)
        EXPECT_EQ(QuickPaths(), afterDeviceStart) << core.Dump();
    else
        EXPECT_TRUE(QuickPaths().empty()) << core.Dump();
}

// Other data in bytes 20-21 (FstClusHI) of a file entry: a type that reads FstClusLO alone records 0 as the
// high word, and the file saves from its own cluster; one that reads both records them.
TEST_P(PluginTest, HighClusterWordAsTheTypeReadsIt) {
    FatByteWriter w(Row().fatType);
    const std::vector<uint8_t> data = FatImageBuilder::PseudoRandomBytes(700, 20);
    const FatByteWriter::DirId lost = w.AddLostFolder(2);
    const FatByteWriter::Placed inLost = w.AddFile(lost, "LOST.BIN", data);
    const FatByteWriter::Placed inRoot = w.AddFile(FatByteWriter::kRoot, "ROOT.BIN", data);
    w.Delete(inRoot);
    const uint8_t high[2] = {0x01, 0x00};
    w.WriteBytes(inLost.entryOffset + 20, high);
    w.WriteBytes(inRoot.entryOffset + 20, high);
    const std::string image = dir.Join("high.img");
    w.SaveTo(image);
    const uint32_t highPart = Row().clusterHighWord ? 0x10000u : 0u;

    ASSERT_EQ(StartAndScan(image), 0) << core.Dump();
    ASSERT_EQ(core.FinishedScan().size(), 1u) << core.Dump();
    EXPECT_EQ(core.FinishedScan()[0].firstCluster, highPart + inRoot.clusters[0]);

    ASSERT_EQ(Quick(image), 0) << core.Dump();
    ASSERT_EQ(QuickResults().size(), 1u) << core.Dump();
    EXPECT_EQ(FirstClusterOf(QuickResults()[0]), highPart + inLost.clusters[0]);
    if (!Row().clusterHighWord) {
        const std::string out = dir.Join("saved");
        ASSERT_EQ(SaveFound(FirstClusterOf(QuickResults()[0]), out, image, 700), 0);
        EXPECT_EQ(testsupport::ReadFileBytes(out), data);
    }
}

TEST_P(PluginTest, MessagesOfAQuickScan) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    DeletedTree tree(Row());
    ASSERT_EQ(Quick(tree.image), 0) << core.Dump();
    const ImageGeometry g = GeometryOf(Row(), tree.image);
    const std::vector<FileFoundCall> calls = core.FileFoundCalls();
    ASSERT_FALSE(calls.empty());

    // The range first, the result message last and once, with the bytes per sector in slot 4 and the vector
    // (or the array, its count and the bytes per sector in slot 7 too).
    EXPECT_EQ(calls.front().message, "TOB_Q_L_SECTOR_SCAN_SET_RANGE");
    EXPECT_EQ(calls.front().value, g.totalSectors / g.sectorsPerCluster);
    EXPECT_EQ(calls.back().message, Row().quickResult);
    EXPECT_EQ(calls.back().firstCluster, 512u);
    EXPECT_EQ(calls.back().vectorNull, Row().quickResultsAsArray);
    EXPECT_EQ(calls.back().arrayNull, !Row().quickResultsAsArray);
    if (Row().quickResultsAsArray) {
        EXPECT_EQ(calls.back().sector, 512u);
        EXPECT_EQ(calls.back().value, 6u);
    }
    EXPECT_EQ(core.Count(Row().quickResult), 1u);
    for (const FileFoundCall& c : calls)
        EXPECT_TRUE(c.quick) << "every message goes to the quick-scan receiver";

    // One step per batch of 100 clusters: the first sector of the next batch over sectors per cluster.
    const std::vector<uint32_t> steps = Values(core, "TOB_Q_L_SECTOR_SCAN_SET_STEP");
    ASSERT_EQ(steps.size(), (g.clusters + 99) / 100);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_EQ(steps[i] - steps[i - 1], 100u);

    EXPECT_EQ(Values(core, "No of Files"), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(core.ScannedFolders(), (std::vector<std::string>{"/Folder0/", "/Folder0/~UB/"}))
        << "the subfolder, met again by the batch walk, is not walked twice";
}

// Crafted layouts: one row per edge of the folder numbering, the batch bounds and the walk's bounds.
struct LayoutCase {
    const char* name;
    std::function<void(FatByteWriter&)> build;
    std::vector<std::string> expected;
    std::function<void(const std::string& image, const FatByteWriter&)> afterSave = nullptr;
    std::vector<std::string> walked = {}; // the "SPD" folders in order, when given
};

TEST_P(PluginTest, QuickScanFolderNumberingBatchEdgesAndLoops) {
    const std::vector<uint8_t> d = Data(10);
    const std::vector<LayoutCase> cases = {
        {"parent first: the child is walked through it, and its own number is a gap",
         [&](FatByteWriter& w) {
             auto parent = w.AddLostFolder(2);
             auto child = w.AddFolder(parent, "CHILD");
             w.AddFile(child, "DEEP.TXT", d);
             w.AddFile(parent, "TOP.TXT", d);
             w.AddFile(w.AddLostFolder(2), "LAST.TXT", d);
         },
         {"/Folder0/CHILD/DEEP.TXT", "/Folder0/TOP.TXT", "/Folder2/LAST.TXT"},
         nullptr,
         {"/Folder0/", "/Folder0/CHILD/", "/Folder2/"}},
        {"child first: its own folder, the parent passes it over, no gap",
         [&](FatByteWriter& w) {
             auto inner = w.AddLostFolder(2);
             w.AddFile(inner, "INNER.TXT", d);
             auto outer = w.AddLostFolder(2);
             w.AddFile(outer, "OUTER.TXT", d);
             w.AddFolderEntry(outer, "CHILD", w.FirstClusterOf(inner));
         },
         {"/Folder0/INNER.TXT", "/Folder1/OUTER.TXT"},
         nullptr,
         {"/Folder0/", "/Folder1/"}},
        {"lost folders at batch index 99 and at index 0 of the next batch",
         [&](FatByteWriter& w) {
             w.Allocate(100 - w.Allocate(1)[0]); // up to cluster 100
             auto last = w.AddLostFolder(2);
             auto next = w.AddLostFolder(2);
             ASSERT_EQ(w.FirstClusterOf(last), 101u);
             w.AddFile(last, "EDGE.TXT", d);
             w.AddFile(next, "NEXT.TXT", d);
         },
         {"/Folder0/EDGE.TXT", "/Folder1/NEXT.TXT"}},
        {"a folder chain that loops back ends",
         [&](FatByteWriter& w) {
             auto looped = w.AddLostFolder(2, 2);
             for (int i = 0; i < 30; ++i) // fills both clusters: no entry ends the folder
                 w.AddFile(looped, "F" + std::to_string(10 + i) + ".TXT", d);
             w.MakeLoop(w.ClustersOf(looped));
         },
         [] {
             std::vector<std::string> all;
             for (int i = 0; i < 30; ++i)
                 all.push_back("/Folder0/F" + std::to_string(10 + i) + ".TXT");
             return all;
         }()},
        {"a folder entry pointing at an ancestor is not walked again",
         [&](FatByteWriter& w) {
             auto top = w.AddLostFolder(2);
             auto sub = w.AddFolder(top, "SUB");
             w.AddFile(sub, "IN.TXT", d);
             w.AddLoopToAncestor(sub, "BACK", top);
             w.AddFile(top, "TOP.TXT", d);
         },
         {"/Folder0/SUB/IN.TXT", "/Folder0/TOP.TXT"}},
        {"a Recycled folder inside a lost folder is passed over and found as its own, or walked as a "
         "subfolder",
         [&](FatByteWriter& w) {
             auto top = w.AddLostFolder(2);
             auto bin = w.AddFolder(top, "RECYCLED", "Recycled");
             w.AddFile(bin, "JUNK.TXT", d);
             w.AddFile(top, "TOP.TXT", d);
         },
         Row().passesOverRecycled
             ? std::vector<std::string>{"/Folder0/TOP.TXT", "/Folder1/JUNK.TXT"}
             : std::vector<std::string>{"/Folder0/Recycled/JUNK.TXT", "/Folder0/TOP.TXT"}},
        {"a folder still in the tree is found like a lost one; root files are not",
         [&](FatByteWriter& w) {
             w.AddFile(FatByteWriter::kRoot, "ROOT.TXT", d);
             w.AddFile(w.AddFolder(FatByteWriter::kRoot, "LIVE"), "KEPT.TXT", d);
         },
         {"/Folder0/KEPT.TXT"}},
        {"a volume with files in the root only gives an empty list",
         [&](FatByteWriter& w) { w.AddFile(FatByteWriter::kRoot, "ROOT.TXT", d); },
         {}},
        {"a folder-like cluster past the volume's end is not read",
         [&](FatByteWriter& w) { w.AddFile(w.AddLostFolder(2), "REAL.TXT", d); },
         {"/Folder0/REAL.TXT"},
         [](const std::string& image, const FatByteWriter& w) {
             // The last batch holds 50 clusters; the cluster after the volume looks like a folder.
             std::vector<uint8_t> ghost(w.BytesPerCluster(), 0);
             const uint32_t beyond = w.LastCluster() + 1;
             const testsupport::DirEntry entries[] = {
                 testsupport::DirEntry::Make(".", testsupport::kAttrDirectory, beyond, 0),
                 testsupport::DirEntry::Make("..", testsupport::kAttrDirectory, 0, 0),
                 testsupport::DirEntry::Make("GHOST.TXT", testsupport::kAttrArchive, 3, 10)};
             for (size_t i = 0; i < std::size(entries); ++i) {
                 const testsupport::EntryBytes bytes = entries[i].Encode();
                 std::copy(bytes.begin(), bytes.end(), ghost.begin() + i * 32);
             }
             std::ofstream out(image, std::ios::binary | std::ios::app);
             out.write(reinterpret_cast<const char*>(ghost.data()), std::streamsize(ghost.size()));
         },
         {"/Folder0/"}},
    };

    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        FatLayout layout = FatLayout::For(Row().fatType);
        layout.clusterCount = Row().layoutClusters; // the last batch is a short one
        FatByteWriter writer(layout);
        c.build(writer);
        if (HasFatalFailure()) return;
        const std::string image = dir.Join("layout.img");
        writer.SaveTo(image);
        if (c.afterSave) c.afterSave(image, writer);
        core.Clear();
        int result = -1;
        ASSERT_TRUE(testsupport::EndsInTime(
            c.name, [&] { result = Quick(image); },
            [&] {
                api.PauseQuickScan(2);
                api.CallPauseScan(2);
            }));
        ASSERT_EQ(result, 0) << core.Dump();
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(QuickPaths(), expected) << core.Dump();
        if (!c.walked.empty()) {
            EXPECT_EQ(core.ScannedFolders(), c.walked);
        }
        EXPECT_EQ(core.Count(Row().quickResult), 1u);
        const uint32_t clusters = Row().layoutClusters;
        EXPECT_EQ(Values(core, "TOB_Q_L_SECTOR_SCAN_SET_STEP").size(), (clusters + 99) / 100)
            << clusters / 100 << " full batches and one of " << clusters % 100;
    }
}

// Three lost folders of five files each, all in the first batch.
std::string ThreeLostFolders(const PluginRow& row, const testsupport::TempDir& dir) {
    FatByteWriter w(row.fatType);
    for (int f = 0; f < 3; ++f) {
        auto folder = w.AddLostFolder(2);
        for (int i = 0; i < 5; ++i)
            w.AddFile(folder, "F" + std::to_string(f) + std::to_string(i) + ".TXT", Data(10));
    }
    const std::string image = dir.Join("three.img");
    w.SaveTo(image);
    return image;
}

TEST_P(PluginTest, StopMidWalkHandsOverPartialResultsAndTheNextScanStartsClean) {
    const std::string image = ThreeLostFolders(Row(), dir);
    const size_t batches = (FatLayout::For(Row().fatType).clusterCount + 99) / 100;
    struct StopCase {
        const char* name;
        std::function<void()> stop;
        size_t records;
        std::vector<std::string> walked;
        size_t steps;
    };
    const std::vector<StopCase> cases = {
        // The byte is tested before every entry: the walk ends at once, and every later batch ends at
        // its first lost folder while the batch loop still runs to the volume's end.
        {"quick-scan pause byte 2", [&] { api.PauseQuickScan(2); }, 3, {"/Folder0/"}, batches},
        // The word is polled before each sector read: the folder being walked ends with its sector, the
        // other folders of the batch end at their first read, and the batch loop at its next poll.
        {"pause word 2", [&] { api.CallPauseScan(2); }, 5, {"/Folder0/", "/Folder1/", "/Folder2/"}, 1},
    };

    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        core.Clear();
        core.onFileFound = [&](const FileFoundCall& call) {
            if (call.message == "No of Files" && call.value == 3) c.stop();
        };
        ASSERT_EQ(Quick(image), 0) << core.Dump();
        core.onFileFound = nullptr;
        EXPECT_EQ(QuickResults().size(), c.records) << core.Dump();
        EXPECT_EQ(core.Count(Row().quickResult), 1u);
        EXPECT_EQ(core.ScannedFolders(), c.walked);
        EXPECT_EQ(Values(core, "TOB_Q_L_SECTOR_SCAN_SET_STEP").size(), c.steps);

        // The stop left behind does not reach the next scan: full results, numbering and counts from 0.
        core.Clear();
        ASSERT_EQ(Quick(image), 0) << core.Dump();
        EXPECT_EQ(QuickResults().size(), 15u) << core.Dump();
        EXPECT_EQ(core.ScannedFolders(), (std::vector<std::string>{"/Folder0/", "/Folder1/", "/Folder2/"}));
        const std::vector<uint32_t> counts = Values(core, "No of Files");
        ASSERT_EQ(counts.size(), 15u);
        EXPECT_EQ(counts.front(), 1u);
        EXPECT_EQ(counts.back(), 15u);
    }
}

// A stop given before the scan starts, in the pause word or the pause byte, ends it at its first check:
// no lost folder is walked, and the result message comes empty. Both are cleared when the scan returns, so
// the next scan runs to its end.
TEST_P(PluginTest, AStopGivenBeforeTheQuickScanEndsItAtItsFirstCheck) {
    const std::string image = ThreeLostFolders(Row(), dir);
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"pause word 2", [&] { api.CallPauseScan(2); }},
        {"quick-scan pause byte 2", [&] { api.PauseQuickScan(2); }}};
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        core.Clear();
        stop();
        ASSERT_EQ(Quick(image), 0) << core.Dump();
        EXPECT_TRUE(core.ScannedFolders().empty());
        EXPECT_EQ(core.Count(Row().quickResult), 1u);
        EXPECT_TRUE(QuickResults().empty());
        core.Clear();
        ASSERT_EQ(Quick(image), 0);
        EXPECT_EQ(QuickResults().size(), 15u);
    }
}

// A device that went away ends the scan with "disconnected" and no result message; a medium whose every
// read fails while it is still there is no device gone: everything is passed over, and the result message
// still comes, with 3.
TEST_P(PluginTest, DeviceLostDuringTheScanSendsDisconnectedAndNoResults) {
    const std::string image = ThreeLostFolders(Row(), dir);
    struct FaultCase {
        const char* spec; // read 1 is the boot sector, 2 the first batch, 3 the first folder's sector
        int result;
        bool disconnected;
    };
    for (const FaultCase& c : {FaultCase{"6@2+", 6, true}, FaultCase{"6@3+", 6, true},
                               FaultCase{"2@3", 2, true}, FaultCase{"5@2+", 3, false}}) {
        SCOPED_TRACE(c.spec);
        core.Clear();
        {
            ScopedEnv fault("QUENLO_FAULT_READ", c.spec);
            EXPECT_EQ(Quick(image), c.result) << core.Dump();
        }
        EXPECT_EQ(core.Count("disconnected"), c.disconnected ? 1u : 0u);
        EXPECT_EQ(core.Count(Row().quickResult), c.disconnected ? 0u : 1u);
    }
}

TEST_P(PluginTest, AVolumeThatCannotBeScannedSendsNothing) {
    FatByteWriter other(Row().refusedType);
    const std::string otherImage = dir.Join("other.img");
    other.SaveTo(otherImage);
    const std::string ownImage = ThreeLostFolders(Row(), dir);
    struct RefusalCase {
        std::string device;
        const char* fault; // QUENLO_FAULT_READ while it runs, or ""
        int result;
    };
    for (const RefusalCase& c : {RefusalCase{dir.Join("missing.img"), "", 3}, RefusalCase{otherImage, "", 4},
                                 RefusalCase{ownImage, "5@1", 3}}) { // its boot sector cannot be read
        SCOPED_TRACE(c.device + " " + c.fault);
        core.Clear();
        {
            std::optional<ScopedEnv> fault;
            if (*c.fault) fault.emplace("QUENLO_FAULT_READ", c.fault);
            EXPECT_EQ(Quick(c.device), c.result);
        }
        EXPECT_TRUE(core.FileFoundCalls().empty()) << core.Dump();
    }
}

TEST_P(PluginTest, SaveAfterAScanOfA4096ByteSectorVolumeInOneLoad) {
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    DeletedTree big(Row(), 4096);
    ASSERT_EQ(Quick(big.image), 0) << core.Dump();
    const std::vector<QuickRecord> records = QuickResults();
    ASSERT_EQ(records.size(), 6u) << core.Dump();
    EXPECT_EQ(core.FileFoundCalls().back().firstCluster, 4096u) << "slot 4 carries the bytes per sector";
    for (const QuickRecord& r : records) {
        SCOPED_TRACE(OriginalPath(r));
        const std::string out =
            dir.Join("big-" + std::to_string(r.entrySector) + "-" + std::to_string(r.entryOffset));
        ASSERT_EQ(SaveFound(FirstClusterOf(r), out, big.image, r.size), 0);
        EXPECT_EQ(testsupport::Sha256HexOfFile(out),
                  testsupport::Sha256Hex(big.builder.OriginalBytes(OriginalPath(r))));
    }

    // Then a 512-byte-sector volume in the same load: scan and save again.
    DeletedTree small(Row());
    core.Clear();
    ASSERT_EQ(Quick(small.image), 0) << core.Dump();
    ASSERT_EQ(QuickResults().size(), 6u);
    EXPECT_EQ(core.FileFoundCalls().back().firstCluster, 512u);
    const QuickRecord r = QuickResults().front();
    const std::string out = dir.Join("small");
    ASSERT_EQ(SaveFound(FirstClusterOf(r), out, small.image, r.size), 0);
    EXPECT_EQ(testsupport::Sha256HexOfFile(out),
              testsupport::Sha256Hex(small.builder.OriginalBytes(OriginalPath(r))));
}

// A quick record carries its 8.3 name with the NT byte's lower-case bits applied (the record has no field
// for that byte), a deleted entry's 0xE5 kept, so the core names it as the normal scan does; an array of
// found files carries the name those bytes make. A normal scan of the same load before it, as many records
// with other NT bytes, changes none of them.
TEST_P(PluginTest, QuickRecordsCarryTheShortNamesLowerCaseLetters) {
    const PluginRow& row = Row();
    FatByteWriter w(row.fatType);
    const FatByteWriter::DirId lost = w.AddLostFolder(2);
    struct Row {
        const char* name;
        uint8_t nt;
        bool deleted;
        const char* recorded; // the 11 bytes ('~' for 0xE5)
    };
    const Row rows[] = {
        {"README.TXT", 0x18, false, "readme  txt"}, {"PHOTO.JPG", 0x08, false, "photo   JPG"},
        {"NOTES.TXT", 0x10, false, "NOTES   txt"},  {"UPPER.TXT", 0x00, false, "UPPER   TXT"},
        {"GONE.TXT", 0x18, true, "~one    txt"},    {"A1_B-2.C3", 0x18, false, "a1_b-2  c3 "},
    };
    const auto add = [&w](FatByteWriter::DirId folder, const char* name, uint8_t nt, bool deleted) {
        const FatByteWriter::Placed placed = w.AddFile(folder, name, testsupport::Bytes(10));
        testsupport::DirEntry entry = w.ReadEntry(placed.entryOffset);
        entry.ntByte = nt;
        w.WriteEntry(placed.entryOffset, entry);
        if (deleted) w.Delete(placed);
    };
    for (const Row& r : rows) {
        add(lost, r.name, r.nt, r.deleted);
        add(FatByteWriter::kRoot, r.name, 0x18 ^ r.nt, true);
    }
    const std::string image = dir.Join("lower.img");
    w.SaveTo(image);
    ASSERT_EQ(StartAndScan(image), 0);
    ASSERT_EQ(core.FinishedScan().size(), std::size(rows)) << core.Dump();
    core.Clear();
    ASSERT_EQ(Quick(image), 0);
    std::set<std::string> recorded, expected;
    if (row.quickResultsAsArray) {
        for (const FileFoundCall& c : core.FileFoundCalls())
            if (c.message == row.quickResult)
                for (const testsupport::FoundFile& f : c.records)
                    recorded.insert(f.name);
        for (const Row& r : rows) {
            QuickRecord bytes;
            bytes.shortName = r.recorded;
            expected.insert(ShortDisplay(bytes));
        }
    } else {
        for (const QuickRecord& q : QuickResults()) {
            std::string name = q.shortName.substr(0, 11);
            if (static_cast<uint8_t>(name[0]) == 0xE5) name[0] = '~';
            recorded.insert(name);
        }
        for (const Row& r : rows)
            expected.insert(r.recorded);
    }
    EXPECT_EQ(recorded, expected) << core.Dump();
}
