// Operations beside a running free-block scan, in process on the HFS plug-in object. The scan on one thread
// is paused by its own callback at a given step; the other thread waits for that (the one bounded wait),
// gives the bundle another sector size, runs the operations that may run beside a scan and tries every one
// that works on the engine's one source. Nothing of the scan is disturbed: its pause word still reads 1, its
// source is the same read-only descriptor in 512-byte sectors, and after continue its files and result equal
// those of an undisturbed scan.
#include "HfsApp.h"
#include "HfsBundle.h"

#include "DiskAccessApi.h"
#include "FakeCore.h"
#include "PauseSignal.h"
#include "PluginHarness.h"
#include "Sha256.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using hfstest::Carved;
using hfstest::Planted;
using testsupport::AdvScanCall;
using testsupport::FakeCore;

class WhileAScanRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // 512-byte blocks: the scan polls its pause word before each chunk of 4000 blocks.
        testsupport::HfsImageBuilder b = hfstest::SmallBlockVolume(8192);
        b.AtBlock(100, Planted(512, 'a')).AtBlock(6000, Planted(512, 'b'));
        image = dir.Join("volume.img");
        b.Build(image);
    }
    void TearDown() override {
        SetSectorSize(512);
        engine.DeInitialize();
    }

    int Scan() { return engine.SectorScan(image.data(), FakeCore::AdvScan()); }

    std::vector<Carved> CarvedFiles() const { return hfstest::CarvedFiles(core); }

    // The scan is as its pause left it: the word reads 1, its source is the same read-only descriptor,
    // counted in 512-byte sectors.
    void ExpectUndisturbed(const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(CPluginEngine::kPause, engine.PauseContinueStop());
        EXPECT_TRUE(engine.ScanRunning());
        EXPECT_EQ(scanSource, engine.m_Sector.m_Dio.m_hDevice);
        const int flags = ::fcntl(scanSource, F_GETFL);
        ASSERT_NE(-1, flags) << "the scan's source is closed";
        EXPECT_EQ(O_RDONLY, flags & O_ACCMODE);
        EXPECT_EQ(1u, testsupport::DescriptorsOpenOn(image));
        EXPECT_EQ(512u, engine.m_Sector.m_Dio.m_dwSectorSize);
    }

    // The lookups, checks and previews: they work on no source of the engine and answer as always.
    void SideOperations() {
        _ULARGE_INTEGER entry = MakeULarge(7);
        uint32_t offset = 7;
        CStringA chain("1 ");
        EXPECT_EQ(0, engine.GetClusterChain(image.data(), CStringA("/A"), entry, offset, chain));
        EXPECT_STREQ("", chain.GetString());
        ExpectUndisturbed("GetClusterChain");

        short status = 0;
        uint32_t count = 0;
        chain = "";
        EXPECT_EQ(0, engine.CheckCrossLinks(MakeULarge(100), CStringA(), 1000, 0, status, chain, count));
        EXPECT_EQ(2u, count);
        EXPECT_EQ(512u, engine.m_wBytesPerSector);
        ExpectUndisturbed("CheckCrossLinks");

        const std::string out = dir.Join("preview.bin");
        EXPECT_EQ(0, engine.RecoverForPreview(MakeULarge(100), CStringA(out.c_str()), 0, image.data(),
                                              CStringA(), 512));
        EXPECT_EQ(0, engine.RawFilePreview(MakeULarge(100), out.c_str(), 0, 0, image.data(), "", 512, 0,
                                           FakeCore::Thumb()));
        EXPECT_NE(0, ::access(out.c_str(), F_OK));
        ExpectUndisturbed("the previews");
    }

    // Every operation on the engine's one source, and every second scan, answers 101 and changes nothing.
    void RefusedOperations() {
        const std::string before = testsupport::Sha256HexOfFile(image);
        const std::string output = dir.Join("refused.bin");
        const char* device = engine.m_pszDevicePath;
        EXPECT_EQ(101, engine.Initialize(image.data(), nullptr));
        EXPECT_EQ(101, engine.Initialize(CStringA(image.c_str()), nullptr));
        EXPECT_EQ(101, engine.Initialize(0, MakeULarge(1), nullptr));
        EXPECT_EQ(101, engine.RecoverFromKnownCluster(CStringA(output.c_str()), MakeULarge(0), 0,
                                                      MakeULarge(100), 0, 512));
        EXPECT_NE(0, ::access(output.c_str(), F_OK)) << "no output is created";
        _tagFindAdvScanFileStruct record{};
        EXPECT_EQ(101, engine.RecoverFilePhysical(CStringA(output.c_str()), &record));
        EXPECT_EQ(101, engine.RecoverFile(CStringA("~A      JPG"), CStringA("a.jpg"), 1, 0, 0, CStringA(),
                                          CStringA(), MakeULarge(100), 32, 1, MakeULarge(100), nullptr));
        EXPECT_EQ(101, engine.DeInitialize());
        EXPECT_EQ(101, engine.SectorScan(image.data(), FakeCore::AdvScan()));
        EXPECT_EQ(101, engine.QuickScan(image.data(), FakeCore::QuickScan()));
        EXPECT_EQ(101, engine.ScanDrive());
        EXPECT_EQ(101, engine.PhysicalSectorScan(1, 512, 100, CStringA("disk"), 0, FakeCore::AdvScan()));
        EXPECT_EQ(device, engine.m_pszDevicePath);
        EXPECT_EQ(CPluginEngine::kModeDevice, engine.m_wMode);
        EXPECT_EQ(before, testsupport::Sha256HexOfFile(image));
        ExpectUndisturbed("the refusals");
    }

    testsupport::TempDir dir{"quenlo-hfs-beside-"};
    hfstest::VariantAppFolder app;
    std::string image;
    FakeCore core;
    CHfsApp engine;
    int scanSource = -1;
};

TEST_F(WhileAScanRuns, TheFreeBlockScanIsNotDisturbed) {
    ASSERT_EQ(0, Scan());
    const std::vector<Carved> undisturbed = CarvedFiles();
    ASSERT_EQ((std::vector<Carved>{{"1.QZA", 100, 5900 * 512}, {"2.QZA", 6000, 2192 * 512}}), undisturbed);
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image)) << "the scan closed its source";

    core.Clear();
    testsupport::PauseSignal signal;
    size_t steps = 0;
    core.onAdvScan = [&](const AdvScanCall& c) {
        if (c.message != "TOB_Q_L_SECTOR_SCAN_SET_STEP" || c.second != 1 || ++steps != 10) return;
        engine.SetPauseContinueStop(CPluginEngine::kPause);
        scanSource = engine.m_Sector.m_Dio.m_hDevice;
        signal.Paused();
    };
    int result = -1;
    std::thread scanning([&] { result = Scan(); });
    if (signal.WaitUntilPaused()) {
        // A sector size given to the bundle, as its SetSectorSize export does, moves none of the scan's
        // reads.
        SetSectorSize(4096);
        SideOperations();
        RefusedOperations();
    } else {
        ADD_FAILURE() << "the scan never reached its pause";
    }
    engine.SetPauseContinueStop(CPluginEngine::kRun);
    scanning.join();
    core.onAdvScan = nullptr;

    EXPECT_EQ(0, result);
    EXPECT_EQ(undisturbed, CarvedFiles());
    EXPECT_EQ(CPluginEngine::kRun, engine.PauseContinueStop()) << "cleared when the scan returned";
    EXPECT_FALSE(engine.ScanRunning());
    EXPECT_EQ(0u, testsupport::DescriptorsOpenOn(image));

    // The save after the scan reads the same 512-byte sectors, whatever the bundle's size says.
    const std::string out = dir.Join("1.QZA");
    ASSERT_EQ(0, engine.Initialize(image.data(), nullptr));
    ASSERT_EQ(
        0, engine.RecoverFromKnownCluster(CStringA(out.c_str()), MakeULarge(0), 0, MakeULarge(100), 0, 512));
    EXPECT_EQ(Planted(512, 'a'), testsupport::ReadFileBytes(out));
}

} // namespace
