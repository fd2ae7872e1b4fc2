// What each plug-in of the bundle suite opens: after every start, and inside every scan, the source is open
// read-only (fcntl F_GETFL); the scans, saves and lookups that open their own close it again; the image start
// creates nothing and refuses a missing image with 4.
#include "FakeSystemRoot.h"
#include "FatByteWriter.h"
#include "PluginSuite.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace plugintest;
using testsupport::AdvScanCall;
using testsupport::FatByteWriter;
using testsupport::FileFoundCall;

namespace {

class ReadOnlySource : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        FatByteWriter w(Row().fatType);
        fileCluster = w.AddFile(FatByteWriter::kRoot, "FILE.TXT", testsupport::Bytes(3000)).clusters.front();
        w.AddFile(w.AddLostFolder(2), "LOST.TXT", testsupport::Bytes(100));
        image = dir.Join("volume.img");
        w.SaveTo(image);
    }

    // The descriptors on `path` now: at least one, none of them writable.
    void ExpectReadOnly(const std::string& path, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_GE(testsupport::DescriptorsOpenOn(path), 1u);
        EXPECT_EQ(testsupport::WritableDescriptorsOn(path), 0u);
    }
    // Checks the descriptors at the first call named `message` of the next scan.
    void CheckDuringScan(const std::string& path, const std::string& message, const char* when) {
        checked = false;
        core.onFileFound = [=, this](const FileFoundCall& c) {
            if (c.message != message || checked) return;
            checked = true;
            ExpectReadOnly(path, when);
        };
        core.onAdvScan = [=, this](const AdvScanCall& c) {
            if (c.message != message || checked) return;
            checked = true;
            ExpectReadOnly(path, when);
        };
    }

    std::string image;
    uint32_t fileCluster = 0;
    bool checked = false;
};

INSTANTIATE_TEST_SUITE_P(Plugins, ReadOnlySource, ::testing::ValuesIn(PluginRows()), RowName);

TEST_P(ReadOnlySource, EveryStartAndScanOpensItsSourceReadOnly) {
    char* device = image.data();
    ASSERT_EQ(api.InitialisePlugInD(device, core.FileFound()), 0);
    ExpectReadOnly(image, "after the device start");
    CheckDuringScan(image, "Progress_Message", "during the normal scan");
    EXPECT_EQ(api.ScanDrive(), 0);
    EXPECT_TRUE(checked);
    api.DeInitializePlugIn();

    ASSERT_EQ(api.InitialisePlugInI(CStringA(image.c_str()), core.FileFound()), 0);
    ExpectReadOnly(image, "after the image start");
    api.DeInitializePlugIn();

    CheckDuringScan(image, "Progress_Message", "during the quick scan");
    EXPECT_EQ(Quick(image), 0);
    EXPECT_TRUE(checked);
    CheckDuringScan(image, "TOB_Q_L_SECTOR_SCAN_SET_RANGE", "during the deep scan");
    EXPECT_EQ(api.SectorScan(device, core.AdvScan()), 0);
    EXPECT_TRUE(checked);

    EXPECT_EQ(SaveFound(fileCluster, dir.Join("saved"), image, 3000), 0);
    _ULARGE_INTEGER sector = MakeULarge(0);
    uint32_t offset = 0;
    CStringA chain;
    EXPECT_EQ(api.GetClusterChain(device, CStringA("FILE.TXT"), sector, offset, chain), 0);
    EXPECT_EQ(testsupport::DescriptorsOpenOn(image), 0u) << "the scans, saves and lookups closed theirs";

    if (!Row().fullInterface) return;
    ASSERT_EQ(api.InitialisePlugInPhy(device, 1, 0, nullptr), 0);
    ExpectReadOnly(image, "after the whole-disk start");
    api.DeInitializePlugIn();

    testsupport::FakeSystemRoot sysroot;
    sysroot.AddBlockDevice("sdz", 8, 16);
    sysroot.AddDevice("sdz", image);
    const std::string node = sysroot.Host("/dev/sdz");
    CheckDuringScan(node, "TOB_Q_L_SECTOR_SCAN_SET_RANGE", "during the whole-disk scan");
    EXPECT_EQ(api.PhysicalSectorScan((8 << 20) + 16, 512, 4096, CStringA("disk"), 0, core.AdvScan()), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(testsupport::DescriptorsOpenOn(node), 0u);
}

// A callback that throws ends the export with its failure code (3); the source the scan opened is closed,
// the known-header records are released (the leak check would see them), and the next scan runs.
TEST_P(ReadOnlySource, AnExceptionInACallbackLeavesNoSourceOpen) {
    struct Thrown {};
    const auto throwAt = [&](const std::string& message) {
        core.onFileFound = [message](const FileFoundCall& c) {
            if (c.message == message) throw Thrown{};
        };
        core.onAdvScan = [message](const AdvScanCall& c) {
            if (c.message == message) throw Thrown{};
        };
    };
    char* device = image.data();
    throwAt("Progress_Message");
    EXPECT_EQ(Quick(image), 3);
    EXPECT_EQ(testsupport::DescriptorsOpenOn(image), 0u) << "the quick scan";
    throwAt("TOB_Q_L_SECTOR_SCAN_SET_STEP");
    EXPECT_EQ(api.SectorScan(device, core.AdvScan()), 3);
    EXPECT_EQ(testsupport::DescriptorsOpenOn(image), 0u) << "the deep scan";
    ASSERT_EQ(api.InitialisePlugInD(device, core.FileFound()), 0);
    throwAt("Tob_Progress_Step_Up");
    EXPECT_EQ(api.ScanDrive(), 3);
    EXPECT_EQ(api.DeInitializePlugIn(), 0);
    EXPECT_EQ(testsupport::DescriptorsOpenOn(image), 0u) << "the normal scan";

    core.onFileFound = nullptr;
    core.onAdvScan = nullptr;
    core.Clear();
    EXPECT_EQ(api.SectorScan(device, core.AdvScan()), 0) << "no scan is left running";
    EXPECT_EQ(Quick(image), 0);
    EXPECT_EQ(QuickResults().size(), 1u);
}

// A missing image is no volume of this file system (4, not the open's ENOENT, a device-gone code), and the
// start creates nothing.
TEST_P(ReadOnlySource, ImageStartCreatesNothing) {
    const std::string missing = dir.Join("no-such.img");
    EXPECT_EQ(api.InitialisePlugInI(CStringA(missing.c_str()), core.FileFound()), 4);
    struct stat st;
    EXPECT_NE(::lstat(missing.c_str(), &st), 0) << "the image start created the file";
    EXPECT_TRUE(core.FileFoundCalls().empty());
}

} // namespace
