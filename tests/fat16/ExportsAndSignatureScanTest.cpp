// What the FAT16 bundle exports, its signature scan of a FAT16 volume (deleted pictures carved and saved
// byte-exact, another FAT type refused before any message), and a device that goes away in each scan.
#include "DynamicSymbols.h"
#include "Fat16Bundle.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "Skips.h"
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using fat16test::Fat16BundleTest;
using testsupport::FatByteWriter;
using testsupport::FatImageBuilder;
using testsupport::FatType;

// Drives the loaded FAT16 bundle through its exported functions and checks return codes, callbacks
// and output files. The fixture supplies `api` for the calls, `core`, which records the messages
// sent back, and `dir`, where images and output go. The signature scan runs without
// initialisation, while carved pictures are saved between InitialisePlugInD and
// DeInitializePlugIn. Tests that scan repeatedly clear `core` before each scan, so counts belong
// to one scan. Read faults are switched on through an environment variable, and the moment it is
// set decides which reads still succeed.
TEST_F(Fat16BundleTest, ExportsExactlyThePluginInterfaceItServes) {
    const std::set<std::string> expected = {
        // Plug-in interface.
        "InitialisePlugInD", "InitialisePlugInI", "InitialisePlugInP", "DeInitializePlugIn", "ScanDrive",
        "ScanDisk", "QuickScan", "PauseQuickScan", "CallPauseScan", "SectorScan", "RecoverFromKnownCluster",
        "RecoverForPreview", "RecoverFilePhysical", "GetClusterChain", "CheckCrossLinks", "RecoverFile",
        "CheckFileInFAT", "RawFilePreview", "ThumbInfo",
        // Disk-access interface.
        "OpenDriveRaw", "CloseDriveRaw", "ReadSector", "ReadSector_Ext", "SetSectorSize", "OpenImage",
        "CloseImage", "WriteSector", "OpenDriveRaw9x", "CloseDriveRaw9x", "ReadSector9x", "ReadSectorNT_Ext",
        "WriteSector9x", "OpenDiscRaw", "ReadPhysicalSector", "ReadSectorImage", "WriteSectorImage",
        "GetDiscParameters", "CloseDiscRaw", "CloseDiscRaw9x", "ReadDiskGeometry", "ReadDiskGeometry9x",
        "LockVolume9x", "UnlockVolume9x", "g_wBytesPerSector", "g_hinstPlugInLib",
        // The shared empty string every CStringA crossing a bundle recognises.
        "_rgInitDataA", "_atltmpDataNilA", "_atltmpPchNilA"};
    // Whole sets are compared, so an extra exported symbol fails the test just as a missing one
    // does.
    EXPECT_EQ(
        testsupport::DynamicSymbols(testsupport::PluginBundlePath("FAT16") + "/Contents/Linux/FAT16.so"),
        expected);
}

TEST_F(Fat16BundleTest, RawPreviewDoesNothing) {
    std::string temp = dir.Join("preview.tmp");
    // Static, so that the lambda can count without a capture.
    static int calls = 0;
    const ThumbCallback count = [](ThumbInformation*) { ++calls; };
    EXPECT_EQ(api.RawFilePreview(MakeULarge(2), temp.c_str(), 0, 1, temp.data(), "", 4096, 0, count), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(core.FileFoundCalls().empty());
}

TEST_F(Fat16BundleTest, SignatureScanSavesDeletedPicturesByteExact) {
    if (!FatImageBuilder::ToolsAvailable() || testsupport::FindTool("convert").empty())
        QUENLO_SKIP_FOR_MISSING() << "missing mkfs.fat, mtools or convert (imagemagick)";
    const std::string png = dir.Join("p.png"), jpeg = dir.Join("p.jpg");
    // The fixed date and the fixed seed below keep the generated pictures the same from run to
    // run.
    const auto env = testsupport::EnvironmentWith({"SOURCE_DATE_EPOCH=1600000000"});
    ASSERT_EQ(testsupport::RunTool({"convert", "-seed", "5", "-size", "120x80", "plasma:fractal", png}, env)
                  .exitCode,
              0);
    ASSERT_EQ(testsupport::RunTool({"convert", png, "-quality", "85", jpeg}, env).exitCode, 0);
    FatImageBuilder b(FatType::Fat16, 16, 4);
    b.AddFile("/keep.txt", 3000);
    b.AddFile("/Picture one.png", testsupport::ReadFileBytes(png));
    b.AddFile("/Picture two.jpg", testsupport::ReadFileBytes(jpeg));
    b.Delete("/Picture one.png");
    b.Delete("/Picture two.jpg");
    std::string image = b.Build();

    ASSERT_EQ(api.SectorScan(image.data(), core.AdvScan()), 0) << core.Dump();
    std::vector<std::pair<std::string, uint64_t>> carved;
    std::vector<uint32_t> sizes;
    // Only the finishing message's lists are kept; if it never arrives, `carved` stays empty and
    // the size check stops the test.
    for (const testsupport::AdvScanCall& c : core.AdvScanCalls())
        if (c.message == "finished adv Scan") {
            carved = c.carved;
            sizes = c.carvedSizes;
        }
    ASSERT_EQ(carved.size(), 2u) << core.Dump();
    ASSERT_EQ(sizes.size(), 2u);
    ASSERT_EQ(api.InitialisePlugInD(image.data(), nullptr), 0);
    // Listed in the order the files were added, because carved[i] is compared with originals[i]:
    // the PNG has to be carved before the JPEG.
    const std::vector<std::vector<uint8_t>> originals = {b.OriginalBytes("/Picture one.png"),
                                                         b.OriginalBytes("/Picture two.jpg")};
    for (size_t i = 0; i < carved.size(); ++i) {
        SCOPED_TRACE(carved[i].first);
        const std::string out = dir.Join("carved" + std::to_string(i));
        // The carved position goes in as the start and the matching size as the last argument; no
        // directory entry is consulted here.
        ASSERT_EQ(api.RecoverFromKnownCluster(CStringA(out.c_str()), MakeULarge(0), 0,
                                              MakeULarge(carved[i].second), 0, sizes[i]),
                  0);
        EXPECT_EQ(testsupport::ReadFileBytes(out), originals[i]);
    }
    api.DeInitializePlugIn();
}

TEST_F(Fat16BundleTest, SignatureScanOfAnotherFatTypeGives4BeforeAnyMessage) {
    for (FatType other : {FatType::Fat12, FatType::Fat32}) {
        FatByteWriter w(other);
        std::string image = dir.Join("other.img");
        w.SaveTo(image);
        core.Clear();
        EXPECT_EQ(api.SectorScan(image.data(), core.AdvScan()), 4);
        EXPECT_TRUE(core.AdvScanCalls().empty()) << core.Dump();
    }
}

// Every read of the bundle after the boot sector fails with 6 and the device's probe finds nothing: each scan
// sends "disconnected" and no results.
TEST_F(Fat16BundleTest, DeviceGoneInEachScan) {
    // A lost folder for the quick scan and a deleted root file for the normal scan, so an empty
    // result comes from the fault and not from an empty volume.
    FatByteWriter w(FatType::Fat16);
    const FatByteWriter::DirId lost = w.AddLostFolder(2);
    w.AddFile(lost, "IN.TXT", testsupport::Bytes(100));
    w.Delete(w.AddFile(FatByteWriter::kRoot, "GONE.TXT", testsupport::Bytes(100)));
    std::string image = dir.Join("gone.img");
    w.SaveTo(image);
    struct Row {
        const char* name;
        std::function<int()> scan;
        const char* result;
    };
    const Row rows[] = {
        {"Normal",
         [&] {
             // Adding 1000 keeps a failed start apart from the expected scan result: an
             // initialisation error 6 becomes 1006 and fails the check.
             if (int rc = api.InitialisePlugInD(image.data(), core.FileFound())) return 1000 + rc;
             // Set only after initialisation has read the boot sector, so the fault starts with
             // the scan's first read.
             setenv("QUENLO_FAULT_READ", "6@1+", 1);
             const int rc = api.ScanDrive();
             api.DeInitializePlugIn();
             return rc;
         },
         "finished scan"},
        {"Quick",
         [&] {
             // Quick opens the volume itself, so the fault is set beforehand and starts at the
             // second read, leaving the first one to succeed.
             setenv("QUENLO_FAULT_READ", "6@2+", 1);
             return Quick(image);
         },
         "Quick Fat16"},
        {"Signature",
         [&] {
             // SectorScan is a single call, so the fault is switched on from inside its callback,
             // once the range message shows that the opening reads are done.
             core.onAdvScan = [](const testsupport::AdvScanCall& c) {
                 if (c.message == "TOB_Q_L_SECTOR_SCAN_SET_RANGE") setenv("QUENLO_FAULT_READ", "6@1+", 1);
             };
             const int rc = api.SectorScan(image.data(), core.AdvScan());
             core.onAdvScan = nullptr;
             return rc;
         },
         "finished adv Scan"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        core.Clear();
        EXPECT_EQ(row.scan(), 6) << core.Dump();
        // Cleared before the next row, since a fault left by the quick scan would hit the
        // signature scan's opening reads.
        unsetenv("QUENLO_FAULT_READ");
        // Found-file and quick messages, and the signature scan's own.
        const auto count = [&](const std::string& message) {
            // The scans report through different callbacks, so both records are added up and one
            // check serves all three rows.
            size_t n = core.Count(message);
            for (const testsupport::AdvScanCall& c : core.AdvScanCalls())
                n += c.message == message ? 1 : 0;
            return n;
        };
        EXPECT_EQ(count("disconnected"), 1u) << core.Dump();
        EXPECT_EQ(count(row.result), 0u) << core.Dump();
    }
}
