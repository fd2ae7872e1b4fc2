// The HFS bundle's exports: exactly the plug-in interface it serves plus the disk-access interface, the
// starts that only open a source, the save of a carved file as the core makes it, and the answers of the
// exports that are FAT matters, which change nothing.
#include "HfsBundle.h"

#include "Bundle.h"
#include "DiskAccessApi.h"
#include "DynamicSymbols.h"
#include "Sha256.h"
#include "Skips.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using hfstest::Crafted;
using hfstest::Planted;

class HfsExports : public hfstest::HfsBundleTest {};

TEST_F(HfsExports, TheBundleExportsItsInterfaceAndTheDiskAccessInterfaceOnly) {
    if (testsupport::FindTool("nm").empty()) QUENLO_SKIP_FOR_MISSING() << "nm (binutils) is missing";
    // The plug-in interface of an HFS volume, the disk-access interface and the string module's blocks.
    std::set<std::string> expected = {"InitialisePlugInD",  "InitialisePlugInI",   "InitialisePlugInP",
                                      "DeInitializePlugIn", "ScanDrive",           "ScanDisk",
                                      "QuickScan",          "PauseQuickScan",      "CallPauseScan",
                                      "SectorScan",         "PhysicalSectorScan",  "RecoverFromKnownCluster",
                                      "RecoverForPreview",  "RecoverFilePhysical", "GetClusterChain",
                                      "CheckCrossLinks",    "RecoverFile",         "CheckFileInFAT",
                                      "RawFilePreview"};
    expected.insert(testsupport::DiskAccessNames().begin(), testsupport::DiskAccessNames().end());
    expected.insert(testsupport::StringModuleNames().begin(), testsupport::StringModuleNames().end());
    app.reset(); // the build's application folder, where the bundle lies
    const std::string so = platform::BundleExecutable(testsupport::PluginBundlePath("HFS"));
    EXPECT_EQ(expected, testsupport::DynamicSymbols(so));
    // Bound through the binding table: the FAT32-only functions are absent.
    EXPECT_EQ(nullptr, FirstUnboundFunction(api, {"SectorScan", "CallPauseScan", "InitialisePlugInD",
                                                  "RecoverFromKnownCluster", "DeInitializePlugIn",
                                                  "PhysicalSectorScan", "CheckFileInFAT"}));
    for (const char* fat32Only :
         {"InitialisePlugInPhy", "InitRawPreview", "GetNumRootDirEntries", "PhysicalDriveRecover"})
        EXPECT_STREQ(fat32Only, FirstUnboundFunction(api, {fat32Only}));
}

TEST_F(HfsExports, TheCoresSaveCopiesTheCarvedFileFromItsStartSector) {
    testsupport::HfsImageBuilder b = hfstest::CraftedVolume(Crafted::kPlus);
    b.AtBlock(10, Planted(16384));
    const std::string image = Image(b);
    const std::string out = dir.Join("1.QZA");
    ASSERT_EQ(0, Save(image, 80, 16384, out));
    const std::vector<uint8_t> all = testsupport::ReadFileBytes(image);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 40960, all.begin() + 57344),
              testsupport::ReadFileBytes(out));
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image)) << "DeInitializePlugIn closed the source";
}

// A carved size may claim more than the medium holds: the copy ends at the end of the image, and a start
// past it copies nothing; either answers 3, so the file never counts as saved.
TEST_F(HfsExports, TheSaveEndsAtTheEndOfTheMedium) {
    const std::string image = Image(hfstest::CraftedVolume(Crafted::kPlus)); // 512 sectors
    const std::vector<uint8_t> all = testsupport::ReadFileBytes(image);
    struct Row {
        uint64_t start;
        uint32_t size;
        size_t copied;
        int result;
    };
    const Row rows[] = {
        {510, 16384, 1024, 3},         {511, 0xFFFFFFFFu, 512, 3}, {512, 4096, 0, 3},
        {0xFFFFFFFFFFull, 4096, 0, 3}, {500, 700, 700, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.start) + "+" + std::to_string(r.size));
        const std::string out = dir.Join("cut.bin");
        ASSERT_EQ(r.result, Save(image, r.start, r.size, out));
        const std::vector<uint8_t> saved = testsupport::ReadFileBytes(out);
        ASSERT_EQ(r.copied, saved.size());
        if (r.copied == 0) continue;
        const auto from = all.begin() + ptrdiff_t(r.start * 512);
        EXPECT_EQ(std::vector<uint8_t>(from, from + ptrdiff_t(r.copied)), saved);
    }
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image));
}

// The bundle's sector size (its SetSectorSize export) moves none of the scan's or the save's reads: the
// source counts its own 512-byte sectors.
TEST_F(HfsExports, ASectorSizeGivenToTheBundleMovesNoRead) {
    const auto setSize = reinterpret_cast<SetSectorSizeFn>(platform::BundleFunction(bundle, "SetSectorSize"));
    ASSERT_NE(nullptr, setSize);
    testsupport::HfsImageBuilder b = hfstest::CraftedVolume(Crafted::kPlus);
    b.AtBlock(10, Planted(16384));
    const std::string image = Image(b);
    setSize(4096);
    ASSERT_EQ(0, Scan(image));
    EXPECT_EQ((std::vector<hfstest::Carved>{{"1.QZA", 80, 432 * 512}}), CarvedFiles());
    setSize(4096);
    const std::string out = dir.Join("1.QZA");
    ASSERT_EQ(0, Save(image, 80, 16384, out));
    EXPECT_EQ(Planted(16384), testsupport::ReadFileBytes(out));
    setSize(512);
}

// Every start and the scan open their source read-only (fcntl F_GETFL inside the scan); the scan and the
// save close theirs; the image and physical-drive starts open nothing.
TEST_F(HfsExports, EveryStartAndTheScanOpenTheirSourceReadOnly) {
    const std::string image = Image(hfstest::CraftedVolume(Crafted::kPlus));
    char* device = const_cast<char*>(image.c_str());
    const auto expectReadOnly = [&](const std::string& when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(1u, testsupport::DescriptorsOpenOn(image));
        EXPECT_EQ(0u, testsupport::WritableDescriptorsOn(image));
    };
    ASSERT_EQ(0, api.InitialisePlugInD(device, core.FileFound()));
    expectReadOnly("after the device start");
    EXPECT_EQ(0, api.DeInitializePlugIn());

    // Inside the scan: at its range message and at the step of its first block.
    std::set<std::string> checked;
    core.onAdvScan = [&](const testsupport::AdvScanCall& c) {
        if (c.message != "TOB_Q_L_SECTOR_SCAN_SET_RANGE" && c.message != "TOB_Q_L_SECTOR_SCAN_SET_STEP")
            return;
        if (checked.insert(c.message).second) expectReadOnly("at " + c.message);
    };
    ASSERT_EQ(0, Scan(image));
    core.onAdvScan = nullptr;
    EXPECT_EQ(2u, checked.size());
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image)) << "the scan closed its source";

    EXPECT_EQ(0, Save(image, 80, 4096, dir.Join("saved.bin")));
    EXPECT_NE(0, api.InitialisePlugInI(CStringA(image.c_str()), nullptr));
    EXPECT_NE(0, api.InitialisePlugInP(0, MakeULarge(0), core.AdvScanFile()));
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image));
}

TEST_F(HfsExports, TheStartsOnlyOpenASource) {
    const std::string image = Image(hfstest::CraftedVolume(Crafted::kPlus));
    api.CallPauseScan(1);
    EXPECT_EQ(0, api.InitialisePlugInD(const_cast<char*>(image.c_str()), core.FileFound()));
    EXPECT_EQ(1u, testsupport::DescriptorsOpenOn(image));
    EXPECT_EQ(0, api.DeInitializePlugIn());
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image));
    EXPECT_TRUE(core.FileFoundCalls().empty()) << "no message, no header read";

    const std::string missing = dir.Join("no-such-volume");
    EXPECT_EQ(ENOENT, api.InitialisePlugInD(const_cast<char*>(missing.c_str()), nullptr));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_NE(0, api.InitialisePlugInI(CStringA(image.c_str()), nullptr));
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image)) << "the image start opens nothing";
    EXPECT_NE(0, api.InitialisePlugInP(0, MakeULarge(0), core.AdvScanFile()));

    // The pause word is the scan's: a start leaves the pause in force, so the scan holds at its first poll
    // until it is continued.
    std::atomic<int> result{-1};
    std::thread scan([&] { result = Scan(image); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(-1, result.load());
    api.CallPauseScan(0);
    scan.join();
    EXPECT_EQ(0, result.load());
}

TEST_F(HfsExports, CrossLinkCheckGivesTheTypeTextOfAnEngineWithoutFat) {
    short status = 7;
    CStringA chain("12 13 ");
    uint32_t count = 99;
    EXPECT_EQ(0, api.CheckCrossLinks(MakeULarge(5), CStringA("/A.JPG"), 1000, 1, status, chain, count));
    EXPECT_EQ(101, status);
    EXPECT_STREQ("0 ", chain.GetString());
    EXPECT_EQ(99u, count);

    status = 7;
    chain = "12 13 ";
    for (const auto& [size, sectors] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0, 0}, {1, 1}, {512, 1}, {513, 2}, {0xFFFFFFFFu, 0x800000u}}) {
        EXPECT_EQ(0, api.CheckCrossLinks(MakeULarge(5), CStringA(), size, 0, status, chain, count));
        EXPECT_EQ(sectors, count) << size;
    }
    EXPECT_EQ(7, status) << "untouched";
    EXPECT_STREQ("0 0 0 0 0 12 13 ", chain.GetString()) << "the type text in front of the chain, once a call";
}

TEST_F(HfsExports, TheExportsThatAreFatMattersChangeNothing) {
    testsupport::HfsImageBuilder b = hfstest::CraftedVolume(Crafted::kPlus);
    b.AtBlock(10, Planted(4096));
    const std::string image = Image(b);
    const std::string before = testsupport::Sha256HexOfFile(image);
    char* device = const_cast<char*>(image.c_str());
    const std::string out = dir.Join("out.bin");

    EXPECT_EQ(0, api.ScanDrive());
    EXPECT_EQ(0, api.ScanDisk());
    EXPECT_EQ(0, api.QuickScan(device, core.QuickScan()));
    EXPECT_EQ(0, api.PhysicalSectorScan(1, 512, 100, CStringA("disk"), 0, core.AdvScan()));
    EXPECT_EQ(0, api.RecoverForPreview(MakeULarge(10), CStringA(out.c_str()), 0, device, CStringA(), 4096));
    EXPECT_EQ(0, api.RawFilePreview(MakeULarge(80), out.c_str(), 0, 0, device, "", 4096, 0, core.Thumb()));
    CStringA result("kept");
    EXPECT_EQ(0, api.CheckFileInFAT(MakeULarge(10), CStringA("/A"), 4096, result));
    EXPECT_STREQ("kept", result.GetString());
    EXPECT_EQ(0, api.RecoverFile(CStringA("~A      JPG"), CStringA("a.jpg"), 1, 0, 0, CStringA(), CStringA(),
                                 MakeULarge(80), 32, 8, MakeULarge(10), nullptr));
    EXPECT_EQ(0, api.PauseQuickScan(2));

    _ULARGE_INTEGER entry = MakeULarge(77);
    uint32_t offset = 77;
    CStringA chain("1 2 ");
    EXPECT_EQ(0, api.GetClusterChain(device, CStringA("/A"), entry, offset, chain));
    EXPECT_EQ(0u, entry.QuadPart);
    EXPECT_EQ(0u, offset);
    EXPECT_STREQ("", chain.GetString());
    _tagFindAdvScanFileStruct record{};
    EXPECT_EQ(101, api.RecoverFilePhysical(CStringA(out.c_str()), &record));

    EXPECT_EQ(before, testsupport::Sha256HexOfFile(image));
    EXPECT_FALSE(fs::exists(out)) << "nothing was written";
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image)) << "nothing was opened";
    EXPECT_TRUE(core.AdvScanCalls().empty());
    EXPECT_TRUE(core.FileFoundCalls().empty());
    EXPECT_EQ(0u, core.ThumbCalls());
    // PauseQuickScan's byte is read by no HFS operation: the next scan runs.
    EXPECT_EQ(0, Scan(image));
    EXPECT_EQ(1u, CarvedFiles().size());
}

TEST_F(HfsExports, TheKnownHeaderVariantHasTheLoadersLayout) {
    const std::vector<uint8_t> file = hfstest::KnownHeadersVariant();
    EXPECT_EQ(290u, file.size());
    EXPECT_EQ((std::vector<size_t>{14, 51, 80, 108, 136, 165, 195, 225, 262}),
              hfstest::KnownHeaderRecordOffsets());
    EXPECT_EQ(std::string("QLDATVer1\0"
                          "0001",
                          14),
              std::string(file.begin(), file.begin() + 14));
}

} // namespace
