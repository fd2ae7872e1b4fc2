// The saves, pauses and unbound requests through the built core over the fake plug-ins and a test sysroot:
// which plug-in they use (the held one; one loaded only when none is), what they call in which order, what
// they answer for missing bundles, functions and unserved file systems, pauses kept during a scan's
// detection and handed over at its start, the requests that call nothing while a scan runs, and the waits.
#include "AppRecorder.h"
#include "CoreFixture.h"
#include "FatBootSector.h"
#include "RequestFixture.h"
#include "ScanFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using coretest::AppFolder;
using coretest::AppRecorder;
using coretest::CallLog;
using coretest::CoreRequests;
using coretest::CoreScans;
using coretest::HeldDetection;
using coretest::kCard;
using coretest::kContext;
using coretest::kFat12;
using coretest::kGone;
using coretest::kLinux;
using coretest::kMac;
using coretest::kNowhere;
using coretest::kWindows;
using coretest::PluginScript;
using coretest::Received;
using coretest::Volumes;
using testsupport::FatType;
using Lines = std::vector<std::string>;

// The lines of the fake plug-in's functions; those of everything else (Sectrel, load marks) are left out.
bool IsPlugInCall(const std::string& line) {
    static const char* const kPrefixes[] = {"Initialise", "DeInitialize", "Recover",    "Physical",
                                            "CallPause",  "PauseQuick",   "QuickScan",  "SectorScan",
                                            "ScanDrive",  "GetNum",       "GetCluster", "RawFile"};
    for (const char* prefix : kPrefixes)
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

class Requests : public ::testing::Test {
protected:
    void SetUp() override {
        volumes.MountFat(FatType::Fat32, "sdz1", kCard);
        volumes.MountFat(FatType::Fat12, "sdz3", kFat12);
        volumes.MountOther("sdz4", kMac, "hfsplus");
        volumes.MountOther("sdz6", kLinux, "ext4");
        volumes.root.Mount("/dev/sdq1", kGone, "vfat"); // no such node
        testsupport::BootSector ntfs;
        ntfs.oemName = {'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};
        const std::array<uint8_t, 512> sector = ntfs.Encode();
        volumes.MountImage(volumes.images.WriteFile("ntfs.img", sector), "sdz5", kWindows);
    }

    // The fakes under every plug-in name; the real Sectrel, or the fake one (whose opens are logged).
    void PlaceBundles(AppFolder& folder, bool fakeSectrel = false) const {
        if (fakeSectrel)
            folder.PlaceFake("FakeSectrel", "Sectrel");
        else
            folder.LinkBuiltBundle("Sectrel");
        for (const char* name : {"Fat32", "FAT16", "FAT12", "HFS"})
            folder.PlaceFake("FakePlugin", name);
    }

    // The log's lines without their call numbers.
    Lines Calls() const {
        Lines lines;
        for (std::string line : log.Lines()) {
            const size_t hash = line.rfind(" #");
            if (hash != std::string::npos) line.erase(hash);
            lines.push_back(line);
        }
        return lines;
    }
    Lines PlugInCalls() const {
        Lines calls;
        for (const std::string& line : Calls())
            if (IsPlugInCall(line)) calls.push_back(line);
        return calls;
    }
    // Leaves nothing held: a request on a path where nothing is mounted unloads the plug-in.
    void Release() const { ASSERT_EQ(0, core.Normal(kNowhere, kContext)); }

    std::string Output(const std::string& name) const { return out.Join(name); }

    Volumes volumes;
    CallLog log;
    CallLog sleeps{"QUENLO_SLEEP_LOG"};
    PluginScript script;
    AppRecorder recorder;
    CoreScans core;
    CoreRequests requests{core.lib};
    testsupport::TempDir out{"quenlo-out-"};
};

// ---- Saves of found files --------------------------------------------------------------------------------

// After a normal and after a quick scan the file is saved by the held plug-in's RecoverForPreview, with the
// record's fields and the volume's node, without a detection (the fake Sectrel would log its opens).
TEST_F(Requests, FoundFileSavesRunInTheHeldPlugInWithoutADetection) {
    AppFolder app;
    PlaceBundles(app, true);
    script.Write({"return|RecoverForPreview|6"});
    const std::string saved = Output("a.jpg");
    for (const bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "after a quick scan" : "after a normal scan");
        ASSERT_EQ(0, quick ? core.Quick(kCard, kContext) : core.Normal(kCard, kContext));
        log.Clear();
        EXPECT_EQ(6, requests.RecoverFound(0x100000005ull, saved, 3, kCard, 1500)) << "the plug-in's answer";
        EXPECT_EQ((Lines{"RecoverForPreview 4294967301 " + saved + " 3 /dev/sdz1  1500"}), Calls());
        log.Clear();
        std::string volume = kCard;
        EXPECT_EQ(6, requests.recoverForPreview(MakeULarge(7), CStringA(saved.c_str()), 1, 3, volume.data(),
                                                CStringA("folder"), 10));
        EXPECT_EQ((Lines{"RecoverForPreview 7 " + saved + " 1 /dev/sdz1 folder 10"}), Calls());
    }
}

// With nothing held the bundle of the stored code is loaded (and kept); without a stored code, or with a
// bundle that lacks RecoverForPreview, nothing is saved: 100.
TEST_F(Requests, FoundFileSaveWithNothingHeldLoadsTheBundleOfTheStoredCode) {
    AppFolder app;
    PlaceBundles(app);
    const std::string saved = Output("b.jpg");
    testing::internal::CaptureStdout();
    EXPECT_EQ(100, requests.RecoverFound(5, saved, 1, kCard, 10)) << "a fresh core has no code";
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(Lines{}, log.Names());

    // A chain look-up detects the card (code 3) and unloads its plug-in again.
    std::string card = kCard;
    _ULARGE_INTEGER cluster{};
    uint32_t size = 0;
    CStringA chain;
    ASSERT_EQ(0, requests.getClusterChain(card.data(), CStringA("/X"), cluster, size, chain));
    log.Clear();
    EXPECT_EQ(0, requests.RecoverFound(5, saved, 1, kCard, 10));
    EXPECT_EQ((Lines{"load", "RecoverForPreview 5 " + saved + " 1 /dev/sdz1  10"}), Calls());
    log.Clear();
    EXPECT_EQ(0, requests.RecoverFound(5, saved, 1, kCard, 10));
    EXPECT_EQ((Lines{"RecoverForPreview 5 " + saved + " 1 /dev/sdz1  10"}), Calls())
        << "kept: no second load";

    Release();
    AppFolder bare;
    bare.LinkBuiltBundle("Sectrel");
    bare.PlaceFake("FakePluginNoExports", "Fat32");
    ASSERT_EQ(100, requests.getClusterChain(card.data(), CStringA("/X"), cluster, size, chain));
    log.Clear();
    EXPECT_EQ(100, requests.RecoverFound(5, saved, 1, kCard, 10));
    EXPECT_EQ((Lines{"load"}), log.Names());
}

// Output paths from a crafted volume may hold backslashes: no wait, nothing created.
TEST_F(Requests, OutputPathsWithBackslashesCreateNothingAndWaitForNothing) {
    AppFolder app;
    PlaceBundles(app);
    ASSERT_EQ(0, core.Normal(kCard, kContext));
    const std::string crafted = out.Path() + "\\DCIM\\.hidden\\PART\\a.jpg";
    EXPECT_EQ(0, requests.RecoverFound(5, crafted, 1, kCard, 10));
    EXPECT_EQ(Lines{}, sleeps.Lines());
    EXPECT_TRUE(fs::is_empty(out.Path()));
}

// ---- Saves of carved files -------------------------------------------------------------------------------

// In the HFS plug-in a signature scan left held: start on the node without a callback, the save with the
// record's start sector and size, the end; the save's answer. A failed start is answered as it is.
TEST_F(Requests, CarvedSaveStartsRecoversAndEndsInTheHeldPlugIn) {
    AppFolder app;
    PlaceBundles(app, true);
    ASSERT_EQ(0, core.Sector(kMac, kContext));
    const std::string saved = Output("1.JPEG");
    script.Write({"return|RecoverFromKnownCluster|9"});
    log.Clear();
    EXPECT_EQ(9, requests.RecoverCarved(kMac, saved, 77, 4096));
    EXPECT_EQ((Lines{"InitialisePlugInD /dev/sdz4", "RecoverFromKnownCluster " + saved + " 0 0 77 0 4096",
                     "DeInitializePlugIn"}),
              Calls())
        << "no detection: the plug-in is held";
    log.Clear();
    std::string mac = kMac;
    EXPECT_EQ(9, requests.recoverFromKnownCluster(mac.data(), CStringA(saved.c_str()), 1, 2, 3, 4, 5));
    EXPECT_EQ((Lines{"InitialisePlugInD /dev/sdz4", "RecoverFromKnownCluster " + saved + " 1 2 3 4 5",
                     "DeInitializePlugIn"}),
              Calls());

    script.Write({"return|InitialisePlugInD|7", "return|RecoverFromKnownCluster|9"});
    log.Clear();
    EXPECT_EQ(7, requests.RecoverCarved(kMac, saved, 77, 4096));
    EXPECT_EQ((Lines{"InitialisePlugInD /dev/sdz4"}), Calls()) << "no save, no end";
}

TEST_F(Requests, CarvedSaveWithNothingHeldDetectsLoadsAndKeepsThePlugIn) {
    AppFolder app;
    PlaceBundles(app, true);
    const std::string saved = Output("2.PNG");
    EXPECT_EQ(0, requests.RecoverCarved(kCard, saved, 40, 300));
    EXPECT_EQ((Lines{"InitialisePlugInD /dev/sdz1", "RecoverFromKnownCluster " + saved + " 0 0 40 0 300",
                     "DeInitializePlugIn"}),
              PlugInCalls());
    const Lines names = log.Names();
    EXPECT_EQ("load", names.front()) << "Sectrel";
    EXPECT_EQ(1, std::count(names.begin(), names.end(), "OpenDriveRaw"));
    log.Clear();
    EXPECT_EQ(0, requests.RecoverCarved(kCard, saved, 41, 300));
    EXPECT_EQ("InitialisePlugInD", log.Names().front()) << "held: no detection, no load";
}

// A file system the carved save does not serve answers the last-error word, or 4 when that is 0, and loads
// nothing; without Sectrel it waits 50 s and detects once more.
TEST_F(Requests, CarvedSaveOnAFileSystemItDoesNotServeAnswersWhy) {
    const struct {
        const char* why;
        std::string volume;
        bool sectrel;
        int result;
        Lines sleeps;
    } rows[] = {
        {"an NTFS boot sector", kWindows, true, 4, {}},
        {"an ext4 entry", kLinux, true, 4, {}},
        {"a missing node: the open's error", kGone, true, ENOENT, {}},
        {"no Sectrel: its last error", kCard, false, 1, {"sleep 50"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        AppFolder app;
        if (row.sectrel) app.LinkBuiltBundle("Sectrel");
        app.PlaceFake("FakePlugin", "Fat32");
        log.Clear();
        sleeps.Clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(row.result, requests.RecoverCarved(row.volume, Output("x"), 1, 1));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Lines{}, log.Names()) << "no plug-in loaded";
        EXPECT_EQ(row.sleeps, sleeps.Lines());
    }
}

// A quick scan binds only QuickScan and PauseQuickScan: the carved save looks its three functions up in the
// held bundle and calls them, or answers 100 with nothing called when one is missing.
TEST_F(Requests, AfterAQuickBindingTheCarvedSaveLooksItsFunctionsUp) {
    const struct {
        const char* fake;
        int result;
        Lines calls;
    } rows[] = {
        {"FakePlugin", 0, {"InitialisePlugInD", "RecoverFromKnownCluster", "DeInitializePlugIn"}},
        {"FakePluginNoKnownCluster", 100, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fake);
        AppFolder app;
        app.LinkBuiltBundle("Sectrel");
        app.PlaceFake(row.fake, "Fat32");
        ASSERT_EQ(0, core.Quick(kCard, kContext));
        log.Clear();
        EXPECT_EQ(row.result, requests.RecoverCarved(kCard, Output("3.ZIP"), 8, 16));
        EXPECT_EQ(row.calls, log.Names());
        Release();
    }
}

// ---- Saves from a whole disk -----------------------------------------------------------------------------

TEST_F(Requests, WholeDiskSaveStartsRecoversAndEnds) {
    const std::string saved = Output("4.JPEG");
    const Lines calls = {"InitialisePlugInPhy /dev/disk3 1 3",
                         "PhysicalDriveRecover /dev/disk3 1 3 512 " + saved + " 0 0 99 0 700",
                         "DeInitializePlugIn"};
    {
        AppFolder app;
        PlaceBundles(app);
        script.Write({"return|PhysicalDriveRecover|6"});
        EXPECT_EQ(6, requests.RecoverFromDisk(3, saved, 99, 700)) << "the device went away";
        EXPECT_EQ(calls, PlugInCalls());
        EXPECT_EQ("load", log.Names().front());
        log.Clear();
        std::string disk = "/dev/disk3";
        EXPECT_EQ(6, requests.recoverDeletedPhysicalFilesExport(disk.data(), 1, 3, 512,
                                                                CStringA(saved.c_str()), 0, 0, 99, 0, 700));
        EXPECT_EQ(calls, Calls()) << "held: no second load";

        script.Write({});
        log.Clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, requests.RecoverFromDisk(3, saved, 99, 0));
        EXPECT_EQ("\n\nFile size is zero for file\n\nFile name : " + saved,
                  testing::internal::GetCapturedStdout());
        EXPECT_EQ(3u, log.Lines().size()) << "and the save goes on";
        Release();
    }
    const struct {
        const char* why;
        const char* fake; // as Fat32, or none
    } missing[] = {{"no Fat32", nullptr}, {"a Fat32 without the functions", "FakePluginNoExports"}};
    for (const auto& row : missing) {
        SCOPED_TRACE(row.why);
        AppFolder app;
        app.LinkBuiltBundle("Sectrel");
        if (row.fake) app.PlaceFake(row.fake, "Fat32");
        log.Clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(100, requests.RecoverFromDisk(3, saved, 99, 700)) << "never the 0 of a saved file";
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(row.fake ? Lines{"load"} : Lines{}, log.Names());
        Release();
    }
}

// ---- Pauses ----------------------------------------------------------------------------------------------

// A stop during a quick scan reaches the scan's CallPauseScan, not PauseQuickScan.
TEST_F(Requests, PauseDuringAQuickScanReachesCallPauseScan) {
    AppFolder app;
    PlaceBundles(app);
    script.Write({"quick|No of Files|8=1"});
    int paused = -1;
    recorder.onMessage = [&](const Received& r) {
        if (r.name == "No of Files") std::thread([&] { paused = requests.Pause(kCard, 2); }).join();
    };
    ASSERT_EQ(0, core.Quick(kCard, kContext));
    EXPECT_EQ(0, paused);
    EXPECT_EQ((Lines{"QuickScan /dev/sdz1", "CallPauseScan 2"}), PlugInCalls());
}

TEST_F(Requests, PauseWithNothingHeldDetectsAndLoadsOrAnswers100) {
    const struct {
        const char* why;
        std::string volume;
        int result;
        Lines calls;
    } rows[] = {
        {"a FAT32 card", kCard, 0, {"load", "CallPauseScan 1"}},
        {"msdos whose boot sector cannot be read (6)", kGone, 100, {}},
        {"a partition of a physical drive: no disk library", " ", 100, {}},
        {"an HFS volume", kMac, 0, {"load", "CallPauseScan 1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        AppFolder app;
        PlaceBundles(app);
        log.Clear();
        EXPECT_EQ(row.result, requests.Pause(row.volume, 1));
        EXPECT_EQ(row.calls, Calls());
        Release();
    }
}

TEST_F(Requests, WholeDiskPauseLoadsFat32OnlyWhenNoneIsHeld) {
    {
        AppFolder app;
        PlaceBundles(app);
        EXPECT_EQ(0, requests.pausePhysicalEvent(2));
        EXPECT_EQ((Lines{"load", "CallPauseScan 2"}), Calls());
        log.Clear();
        EXPECT_EQ(0, requests.pausePhysicalEvent(0));
        EXPECT_EQ((Lines{"CallPauseScan 0"}), Calls());
        Release();
    }
    AppFolder without;
    without.LinkBuiltBundle("Sectrel");
    log.Clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, requests.pausePhysicalEvent(2));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Lines{}, log.Names());
}

// Pauses given while a scan request is held in its detection load nothing and call nothing; the last one is
// handed to the plug-in right after its start (after InitialisePlugInD, after the bind), before the scan.
TEST_F(Requests, APauseSentDuringTheDetectionIsHandedOverAfterTheStart) {
    AppFolder app;
    PlaceBundles(app, true);
    const struct {
        const char* why;
        std::function<int()> scan;
        Lines calls;
    } rows[] = {
        {"normal",
         [&] { return core.Normal(kCard, kContext); },
         {"InitialisePlugInD /dev/sdz1", "CallPauseScan 2", "GetNumRootDirEntries", "ScanDrive",
          "DeInitializePlugIn"}},
        {"quick", [&] { return core.Quick(kCard, kContext); }, {"CallPauseScan 2", "QuickScan /dev/sdz1"}},
        {"signature",
         [&] { return core.Sector(kCard, kContext); },
         {"CallPauseScan 2", "SectorScan /dev/sdz1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        HeldDetection held;
        script.Write({held.ScriptLine()});
        log.Clear();
        std::future<int> scan = std::async(std::launch::async, row.scan);
        held.AwaitHeld();
        EXPECT_EQ(0, requests.Pause(kCard, 1));
        EXPECT_EQ(0, requests.Pause(kCard, 2)) << "the last one given is kept";
        EXPECT_EQ(0, requests.pausePhysicalEvent(2));
        EXPECT_EQ(101, requests.RecoverFound(5, Output("x"), 1, kCard, 10))
            << "the scan's plug-in is not started";
        EXPECT_EQ(Lines{}, PlugInCalls()) << "nothing called, nothing loaded meanwhile";
        held.Release();
        EXPECT_EQ(0, scan.get());
        EXPECT_EQ(row.calls, PlugInCalls());
        script.Write({});
        Release();
    }
}

// A kept pause that no start took goes with its request: the next scan gets none.
TEST_F(Requests, AKeptPauseThatNoStartTookIsDropped) {
    AppFolder app;
    PlaceBundles(app, true);
    HeldDetection held;
    script.Write({held.ScriptLine()});
    std::future<int> scan = std::async(std::launch::async, [&] { return core.Normal(kGone, kContext); });
    held.AwaitHeld();
    EXPECT_EQ(0, requests.Pause(kGone, 2));
    held.Release();
    EXPECT_EQ(ENOENT, scan.get()) << "the node is missing: no start";
    script.Write({});
    log.Clear();
    ASSERT_EQ(0, core.Normal(kCard, kContext));
    EXPECT_EQ(
        (Lines{"InitialisePlugInD /dev/sdz1", "GetNumRootDirEntries", "ScanDrive", "DeInitializePlugIn"}),
        PlugInCalls());
}

// ---- Requests during a scan ------------------------------------------------------------------------------

// While a signature scan runs, every request that would start, end, load or unload a plug-in calls nothing
// and answers 101 (the unbound quick-scan pause its 0), without a wait; the save of a found file and the
// pauses go on in the scan's plug-in.
TEST_F(Requests, DuringAScanGuardedRequestsCallNothing) {
    AppFolder app;
    PlaceBundles(app);
    script.Write({"adv|TOB_Q_L_SECTOR_SCAN_SET_STEP|3=1"});
    std::string card = kCard, disk = "/dev/disk3", path = Output("g");
    _ULARGE_INTEGER cluster{};
    uint32_t size = 0;
    CStringA chain;
    const struct {
        const char* name;
        int result;
        std::function<int()> call;
    } guarded[] = {
        {"QL_RecoverFileFromSector", 101, [&] { return requests.RecoverCarved(kCard, path, 1, 1); }},
        {"RecoverFromKnownCluster", 101,
         [&] {
             return requests.recoverFromKnownCluster(card.data(), CStringA(path.c_str()), 0, 0, 1, 0, 1);
         }},
        {"QL_RecoverDeletedPhysicalFiles", 101, [&] { return requests.RecoverFromDisk(3, path, 1, 1); }},
        {"RecoverDeletedPhysicalFiles", 101,
         [&] {
             return requests.recoverDeletedPhysicalFilesExport(disk.data(), 1, 3, 512, CStringA(path.c_str()),
                                                               0, 0, 1, 0, 1);
         }},
        {"RecoverFilePhysical", 101,
         [&] { return requests.recoverFilePhysical(0, CStringA(path.c_str()), nullptr); }},
        {"QL_RecoverFileFromPhysical", 101,
         [&] { return requests.recoverFileFromPhysical(0, path.data(), nullptr); }},
        {"UndeleteFile", 101,
         [&] {
             return requests.undeleteFile(card.data(), CStringA(), CStringA("A.TXT"), CStringA(), 0, 0, 0,
                                          CStringA(), CStringA(), MakeULarge(1), 0, 1, MakeULarge(3),
                                          nullptr);
         }},
        {"QL_RecoverFileInplace", 101,
         [&] {
             return requests.recoverFileInplace(card.data(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                                nullptr, MakeULarge(1), 0, 1, MakeULarge(3), nullptr);
         }},
        {"GetClusterChain", 101,
         [&] { return requests.getClusterChain(card.data(), CStringA("/A.TXT"), cluster, size, chain); }},
        {"RawFilePreview", 101,
         [&] {
             return requests.rawFilePreview(MakeULarge(3), path.c_str(), 0, 1, card.data(), "", 10, 0, 0);
         }},
        {"QL_RawFilePreview", 101,
         [&] {
             return requests.rawFilePreviewExport(MakeULarge(3), path.c_str(), 0, 1, card.data(), "", 10, 0,
                                                  0);
         }},
        {"RawPreview", 101,
         [&] { return requests.rawPreview(disk.data(), 1, 3, CStringA(path.c_str()), 0, 0, 1, 0, 1); }},
        {"QL_RawPreview", 101,
         [&] { return requests.rawPreviewExport(disk.data(), 1, 3, path.data(), 0, 0, 1, 0, 1); }},
        {"QL_PauseQuickScan", 0, [&] { return requests.pauseQuickScan(card.data(), 1); }},
    };
    std::vector<std::string> answered;
    Lines during;
    recorder.onMessage = [&](const Received& r) {
        if (r.name != "TOB_Q_L_SECTOR_SCAN_SET_STEP") return;
        log.Clear();
        for (const auto& request : guarded) {
            int result = -1;
            std::thread([&] { result = request.call(); }).join();
            if (result != request.result)
                answered.push_back(std::string(request.name) + " " + std::to_string(result));
        }
        during = log.Lines();
        std::thread([&] {
            EXPECT_EQ(0, requests.RecoverFound(5, path, 1, kCard, 10));
            EXPECT_EQ(0, requests.Pause(kCard, 1));
            EXPECT_EQ(0, requests.pausePhysicalEvent(0));
        }).join();
    };
    ASSERT_EQ(0, core.Sector(kCard, kContext));
    EXPECT_EQ(Lines{}, answered) << "requests with another answer";
    EXPECT_EQ(Lines{}, during) << "nothing called, loaded or unloaded";
    EXPECT_EQ(Lines{}, sleeps.Lines());
    EXPECT_EQ(
        (Lines{"RecoverForPreview 5 " + path + " 1 /dev/sdz1  10", "CallPauseScan 1", "CallPauseScan 0"}),
        Calls())
        << "the held plug-in, still loaded";
}

// ---- Unbound requests ------------------------------------------------------------------------------------

// Each loads its own bundle, calls what the table says and unloads it again (the raw preview keeps Fat32),
// with the waits of the design in the sleep log.
TEST_F(Requests, UnboundRequestsLoadTheirOwnPlugInCallAndUnload) {
    AppFolder app;
    PlaceBundles(app);
    std::string card = kCard, node = "/dev/sdz1", floppy = kFat12, linux = kLinux, disk = "/dev/disk3";
    const std::string path = Output("u");
    _ULARGE_INTEGER cluster{};
    uint32_t size = 0;
    CStringA chain;
    const auto undelete = [&](std::string& target, const char* image) {
        return requests.undeleteFile(target.data(), CStringA(image), CStringA("A.TXT"),
                                     CStringA("a long.txt"), 1, 0, 0, CStringA(), CStringA(), MakeULarge(70),
                                     64, 2, MakeULarge(9), nullptr);
    };
    const struct {
        const char* why;
        bool held; // after a normal scan of the card, else with nothing held
        int result;
        std::function<int()> call;
        Lines calls;
        Lines waits;
    } rows[] = {
        {"undelete on the mount path",
         false,
         0,
         [&] { return undelete(card, ""); },
         {"load", "InitialisePlugInD /dev/sdz1", "RecoverFile A.TXT a long.txt 1 70 64 2 9",
          "DeInitializePlugIn", "unload"},
         {"sleep 100"}},
        {"undelete on the node",
         false,
         0,
         [&] { return undelete(node, ""); },
         {"load", "InitialisePlugInD /dev/sdz1", "RecoverFile A.TXT a long.txt 1 70 64 2 9",
          "DeInitializePlugIn", "unload"},
         {"sleep 100"}},
        {"undelete on an image path",
         false,
         0,
         [&] { return undelete(card, "/dev/sdz1"); },
         {"load", "InitialisePlugInI /dev/sdz1", "RecoverFile A.TXT a long.txt 1 70 64 2 9",
          "DeInitializePlugIn", "unload"},
         {"sleep 100"}},
        {"undelete, char form",
         false,
         0,
         [&] {
             return requests.recoverFileInplace(card.data(), nullptr, const_cast<char*>("A.TXT"), nullptr, 0,
                                                0, 0, nullptr, nullptr, MakeULarge(70), 64, 2, MakeULarge(9),
                                                nullptr);
         },
         {"load", "InitialisePlugInD /dev/sdz1", "RecoverFile A.TXT  0 70 64 2 9", "DeInitializePlugIn",
          "unload"},
         {"sleep 100"}},
        {"undelete on FAT12: no plug-in call serves it",
         false,
         100,
         [&] { return undelete(floppy, ""); },
         {},
         {"sleep 100"}},
        {"undelete on ext4", false, 4, [&] { return undelete(linux, ""); }, {}, {"sleep 100"}},
        {"undelete in the held plug-in unloads it after",
         true,
         0,
         [&] { return undelete(card, ""); },
         {"InitialisePlugInD /dev/sdz1", "RecoverFile A.TXT a long.txt 1 70 64 2 9", "DeInitializePlugIn",
          "unload"},
         {"sleep 100"}},
        {"cluster chain",
         false,
         0,
         [&] { return requests.getClusterChain(card.data(), CStringA("/DCIM/A.JPG"), cluster, size, chain); },
         {"load", "GetClusterChain /dev/sdz1 /DCIM/A.JPG", "unload"},
         {"sleep 100"}},
        {"raw preview of a file",
         false,
         0,
         [&] {
             return requests.rawFilePreview(MakeULarge(12), path.c_str(), 0, 1, node.data(), "", 300, 0, 5);
         },
         {"load", "RawFilePreview 12 " + path + " 1 /dev/sdz1 300 0 thumb", "unload"},
         {}},
        {"raw preview of a file, export form",
         false,
         0,
         [&] {
             return requests.rawFilePreviewExport(MakeULarge(12), path.c_str(), 0, 0, card.data(), "", 30, 2,
                                                  5);
         },
         {"load", "RawFilePreview 12 " + path + " 0 /dev/sdz1 30 2 thumb", "unload"},
         {}},
        {"raw preview of a disk: nothing exports its pair",
         false,
         0,
         [&] { return requests.rawPreview(disk.data(), 1, 3, CStringA(path.c_str()), 0, 0, 1, 0, 1); },
         {"load"},
         {}},
        {"raw preview of a disk, export form",
         false,
         0,
         [&] {
             return requests.rawPreviewExport(disk.data(), 1, 3, const_cast<char*>(path.c_str()), 0, 0, 1, 0,
                                              1);
         },
         {"load"},
         {}},
        {"recovery by record",
         true,
         0,
         [&] { return requests.recoverFilePhysical(0, CStringA(path.c_str()), nullptr); },
         {"RecoverFilePhysical " + path, "unload"},
         {}},
        {"recovery by record, char form",
         true,
         0,
         [&] { return requests.recoverFileFromPhysical(0, const_cast<char*>(path.c_str()), nullptr); },
         {"RecoverFilePhysical " + path, "unload"},
         {}},
        {"quick-scan pause",
         false,
         0,
         [&] { return requests.pauseQuickScan(card.data(), 1); },
         {"load", "PauseQuickScan 1"},
         {"sleep 100"}},
        {"quick-scan pause on ext4: nothing",
         false,
         0,
         [&] { return requests.pauseQuickScan(linux.data(), 1); },
         {},
         {"sleep 100"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        Release();
        if (row.held) {
            ASSERT_EQ(0, core.Normal(kCard, kContext));
        }
        log.Clear();
        sleeps.Clear();
        EXPECT_EQ(row.result, row.call());
        EXPECT_EQ(row.calls, Calls());
        EXPECT_EQ(row.waits, sleeps.Lines());
    }
}

// A loaded bundle without the function an unbound request looks up: 100, and the bundle unloaded again.
TEST_F(Requests, UnboundRequestsWithoutTheirFunctionAnswer100AndUnload) {
    AppFolder app;
    app.LinkBuiltBundle("Sectrel");
    app.PlaceFake("FakePluginNoExports", "Fat32");
    std::string card = kCard;
    const std::string path = Output("m");
    _ULARGE_INTEGER cluster{};
    uint32_t size = 0;
    CStringA chain;
    const struct {
        const char* name;
        std::function<int()> call;
    } rows[] = {
        {"GetClusterChain",
         [&] { return requests.getClusterChain(card.data(), CStringA("/A"), cluster, size, chain); }},
        {"RawFilePreview",
         [&] {
             return requests.rawFilePreview(MakeULarge(1), path.c_str(), 0, 1, card.data(), "", 1, 0, 0);
         }},
        // The stored code is the card's now, from the detections above.
        {"RecoverFilePhysical",
         [&] { return requests.recoverFilePhysical(0, CStringA(path.c_str()), nullptr); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        EXPECT_EQ(100, row.call());
        EXPECT_EQ((Lines{"load", "unload"}), log.Names());
    }
}

// Without Sectrel the quick-scan pause waits 100 s, detects nothing, waits 50 s more and detects again.
TEST_F(Requests, QuickScanPauseWithoutSectrelWaitsTwice) {
    AppFolder app;
    app.PlaceFake("FakePlugin", "Fat32");
    std::string card = kCard;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, requests.pauseQuickScan(card.data(), 1));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ((Lines{"sleep 100", "sleep 50"}), sleeps.Lines());
    EXPECT_EQ(Lines{}, log.Names());
}

// The preview hands the core's thumbnail receiver over, which takes a result and does nothing with it.
TEST_F(Requests, RawPreviewHandsTheThumbnailReceiverOver) {
    AppFolder app;
    PlaceBundles(app);
    script.Write({"return|RawFilePreview|3"});
    std::string card = kCard;
    EXPECT_EQ(3, requests.rawFilePreview(MakeULarge(1), Output("t").c_str(), 0, 1, card.data(), "", 1, 0, 9));
    ASSERT_EQ(3u, log.Lines().size());
    EXPECT_NE(std::string::npos, log.Lines()[1].find(" thumb #")) << log.Lines()[1];
}

} // namespace
