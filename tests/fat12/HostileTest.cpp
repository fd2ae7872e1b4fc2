// Crafted FAT12 volumes through the FAT12 bundle, under the sanitizers: folder chains that loop through
// straddling FAT entries, a folder entry that points back at an ancestor, entries that point past the
// volume, a full root followed by bytes that read as entries, and a volume without a data cluster. Every
// scan, save and undelete ends in time, reads nothing outside the volume and records nothing made up.
#include "FatByteWriter.h"
#include "FatDirEntry.h"
#include "PluginHarness.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using testsupport::Bytes;
using testsupport::FatByteWriter;
using testsupport::FatLayout;
using testsupport::FatType;
using testsupport::FoundFile;

namespace {

class Fat12Hostile : public ::testing::Test, public testsupport::PluginHarness {
protected:
    void SetUp() override { ASSERT_TRUE(LoadPlugin("FAT12", "Quick Fat12")); }
    void TearDown() override { unsetenv("QUENLO_FAULT_READ"); }

    std::string Save(const FatByteWriter& w) {
        const std::string image = dir.Join("crafted.img");
        w.SaveTo(image);
        return image;
    }
    // Both scans of `image`, each bounded in time: the normal scan's and the quick scan's results.
    void ScanBoth(const std::string& image, int& normal, int& quick) {
        ASSERT_TRUE(testsupport::EndsInTime("the normal scan", [&] { normal = StartAndScan(image); }));
        ASSERT_TRUE(testsupport::EndsInTime("the quick scan", [&] { quick = Quick(image); }));
    }
    std::vector<std::string> QuickArrayPaths() const {
        std::vector<std::string> paths;
        for (const testsupport::FileFoundCall& c : core.FileFoundCalls())
            if (c.message == "Quick Fat12") {
                paths.clear();
                for (const FoundFile& f : c.records)
                    paths.push_back(f.folderPath + f.name);
            }
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

// A folder of two full clusters whose chain runs 341 -> 682 -> 341: both links are entries that straddle a
// FAT sector. Each cluster is walked once.
TEST_F(Fat12Hostile, FolderChainLoopingThroughStraddlingEntries) {
    FatByteWriter w(FatType::Fat12);
    w.Allocate(339); // clusters 2 to 340
    const FatByteWriter::DirId folder = w.AddFolder(FatByteWriter::kRoot, "LOOP");
    ASSERT_EQ(w.FirstClusterOf(folder), 341u);
    std::vector<std::string> normal, quick;
    for (int i = 0; i < 14; ++i) { // with "." and "..", the first cluster's 16 entries
        const std::string name = "F" + std::to_string(i) + ".TXT";
        w.Delete(w.AddFile(folder, name, Bytes(100)), false);
        normal.push_back("/LOOP/~" + name.substr(1));
        quick.push_back("/Folder0/~" + name.substr(1));
    }
    std::vector<uint8_t> second;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "G" + std::to_string(i) + ".TXT";
        testsupport::DirEntry gone = testsupport::DirEntry::Make(name, 0x20, 0, 0);
        gone.name[0] = 0xE5;
        const testsupport::EntryBytes bytes = gone.Encode();
        second.insert(second.end(), bytes.begin(), bytes.end());
        normal.push_back("/LOOP/~" + name.substr(1));
        quick.push_back("/Folder0/~" + name.substr(1));
    }
    w.WriteCluster(682, second);
    w.SetFat(341, 682);
    w.SetFat(682, 341);
    int normalResult = -1, quickResult = -1;
    ScanBoth(Save(w), normalResult, quickResult);
    std::sort(normal.begin(), normal.end());
    std::sort(quick.begin(), quick.end());
    EXPECT_EQ(normalResult, 0);
    EXPECT_EQ(testsupport::FoundPaths(core), normal) << core.Dump();
    EXPECT_EQ(quickResult, 0);
    EXPECT_EQ(QuickArrayPaths(), quick) << core.Dump();
}

TEST_F(Fat12Hostile, FolderEntryPointingAtAnAncestor) {
    FatByteWriter w(FatType::Fat12);
    const FatByteWriter::DirId outer = w.AddFolder(FatByteWriter::kRoot, "OUTER");
    const FatByteWriter::DirId inner = w.AddFolder(outer, "INNER");
    w.AddLoopToAncestor(inner, "BACK", outer);
    w.Delete(w.AddFile(inner, "GONE.TXT", Bytes(100)));
    int normal = -1, quick = -1;
    ScanBoth(Save(w), normal, quick);
    EXPECT_EQ(normal, 0);
    EXPECT_EQ(testsupport::FoundPaths(core), std::vector<std::string>{"/OUTER/INNER/~ONE.TXT"});
    EXPECT_EQ(quick, 0);
}

// Entries whose first cluster lies past the volume or in no FAT: nothing is walked there, a save of one
// answers 3 and writes nothing of another file.
TEST_F(Fat12Hostile, EntriesPointingPastTheVolume) {
    FatByteWriter w(FatType::Fat12);
    for (const uint32_t cluster : {uint32_t(w.LastCluster() + 1), 0xFF0u, 0xFFFu}) {
        testsupport::DirEntry file = testsupport::DirEntry::Make("FAR.BIN", 0x20, cluster, 5000);
        file.name[0] = 0xE5;
        w.AppendEntry(FatByteWriter::kRoot, file);
        w.AppendEntry(FatByteWriter::kRoot, testsupport::DirEntry::Make("FARDIR", 0x10, cluster, 0));
    }
    const std::string image = Save(w);
    int normal = -1, quick = -1;
    ScanBoth(image, normal, quick);
    EXPECT_EQ(normal, 0);
    const std::vector<FoundFile> found = core.FinishedScan();
    EXPECT_EQ(found.size(), 3u) << core.Dump();
    for (const FoundFile& f : found)
        EXPECT_EQ(SaveFound(f.firstCluster, dir.Join("far.bin"), image, f.size), 3) << f.firstCluster;
}

// A root whose every entry is taken: the walk ends with the root region, and the deleted-entry look-alikes
// of the first data cluster behind it are not recorded.
TEST_F(Fat12Hostile, FullRootDoesNotSpillIntoTheDataArea) {
    FatByteWriter w(FatType::Fat12);
    const std::vector<uint32_t> clusters = w.Allocate(1); // cluster 2, right after the root region
    std::vector<uint8_t> lookAlikes;
    for (int i = 0; i < 16; ++i) {
        testsupport::DirEntry junk = testsupport::DirEntry::Make("JUNK.TXT", 0x20, 0, 10);
        junk.name[0] = 0xE5;
        const testsupport::EntryBytes bytes = junk.Encode();
        lookAlikes.insert(lookAlikes.end(), bytes.begin(), bytes.end());
    }
    w.WriteData(clusters, lookAlikes);
    for (uint32_t i = 0; i < w.Layout().rootEntries; ++i) {
        testsupport::DirEntry gone =
            testsupport::DirEntry::Make("F" + std::to_string(i) + ".TXT", 0x20, 0, 0);
        gone.name[0] = 0xE5;
        w.AppendEntry(FatByteWriter::kRoot, gone);
    }
    int normal = -1;
    ASSERT_TRUE(testsupport::EndsInTime("the normal scan", [&] { normal = StartAndScan(Save(w)); }));
    EXPECT_EQ(normal, 0);
    const std::vector<FoundFile> found = core.FinishedScan();
    EXPECT_EQ(found.size(), w.Layout().rootEntries);
    for (const FoundFile& f : found)
        EXPECT_NE(f.name, "~UNK.TXT");
}

// A data area shorter than one cluster: the volume is accepted and has no cluster; the scans find nothing,
// a save and an undelete are refused.
TEST_F(Fat12Hostile, NoDataCluster) {
    FatLayout layout = FatLayout::For(FatType::Fat12);
    layout.sectorsPerCluster = 4;
    layout.clusterCount = 1;
    FatByteWriter w(layout);
    testsupport::DirEntry gone = testsupport::DirEntry::Make("GONE.TXT", 0x20, 2, 100);
    gone.name[0] = 0xE5;
    const uint64_t entry = w.AppendEntry(FatByteWriter::kRoot, gone);
    testsupport::BootSector boot = w.SaneBoot();
    boot.totalSectors16 = uint16_t(boot.totalSectors16 - 1);
    w.SetBoot(boot);
    const std::string image = Save(w);

    int normal = -1, quick = -1;
    ScanBoth(image, normal, quick);
    EXPECT_EQ(normal, 0);
    EXPECT_EQ(quick, 0);
    EXPECT_EQ(QuickArrayPaths(), std::vector<std::string>{});
    EXPECT_EQ(SaveFound(2, dir.Join("gone.txt"), image, 100), 3);
    ASSERT_EQ(api.InitialisePlugInI(CStringA(image.c_str()), nullptr), 0);
    const std::wstring none;
    EXPECT_EQ(api.RecoverFile(CStringA("GONE.TXT"), CStringA(), 0, 0, 0, CStringA(), CStringA(),
                              MakeULarge(entry / 512), uint32_t(entry % 512), 1, MakeULarge(2),
                              reinterpret_cast<const char*>(none.c_str())),
              3);
    api.DeInitializePlugIn();
}

// The device gone in either scan: "disconnected", no results. Read 1 is the boot sector.
class GoneDevice : public Fat12Hostile, public ::testing::WithParamInterface<bool> {};

TEST_P(GoneDevice, DisconnectedAndNoResults) {
    FatByteWriter w(FatType::Fat12);
    w.Delete(w.AddFile(FatByteWriter::kRoot, "GONE.TXT", Bytes(100)));
    w.AddLostFolder(0);
    const std::string image = Save(w);
    const bool quickScan = GetParam();
    // A read without the fault first: the bundle's count of reads starts again with the scan.
    ASSERT_EQ(api.InitialisePlugInD(const_cast<char*>(image.c_str()), nullptr), 0);
    api.DeInitializePlugIn();
    setenv("QUENLO_FAULT_READ", "6@2+", 1);
    EXPECT_EQ(quickScan ? Quick(image) : StartAndScan(image), 6);
    EXPECT_EQ(core.Count("disconnected"), 1u);
    EXPECT_EQ(core.Count("finished scan") + core.Count("Quick Fat12"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scans, GoneDevice, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Quick" : "Normal"); });

} // namespace
