// The scan requests through the built core over the fake plug-ins and a test sysroot: what each request
// refuses and answers, which plug-in functions it calls in which order, the range of the normal scan, the
// 50-second retry, the unload of the held plug-in before the next detection, the context of each request,
// functions the binding does not require, and the scan thread entries.
#include "AppRecorder.h"
#include "CoreFixture.h"
#include "FatByteWriter.h"
#include "ScanFixture.h"
#include "ThreadData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using coretest::AppFolder;
using coretest::AppRecorder;
using coretest::CallLog;
using coretest::CoreScans;
using coretest::kCard;
using coretest::kContext;
using coretest::kFat12;
using coretest::kFat16;
using coretest::kGone;
using coretest::kLinux;
using coretest::kMac;
using coretest::kNowhere;
using coretest::kWindows;
using coretest::PluginScript;
using coretest::Received;
using coretest::Volumes;
using testsupport::FatType;
using Names = std::vector<std::string>;

// Names the four scan requests so that tables and loops can put the same checks to each of them. A
// test places bundles in an AppFolder, sends requests through the core, and then compares the
// result with the calls logged by the fakes, the logged waits and the messages the recorder
// received. These records grow from request to request, so rows clear them before they start. A
// plug-in can stay held after its request and be unloaded by the next one, so the order of
// requests within a test matters.
enum class Request { kNormal, kQuick, kSector, kPhysical };

const char* RequestName(Request r) {
    switch (r) {
    case Request::kNormal:
        return "normal";
    case Request::kQuick:
        return "quick";
    case Request::kSector:
        return "sector";
    case Request::kPhysical:
        return "physical";
    }
    // Reached only by a value outside the enumerators; every listed one returns above.
    return "?";
}

// Members are built from the top down and destroyed in reverse, so the logs, the script and the
// recorder exist before the core is loaded and outlive it. The AppFolder is local to each test and
// goes away before any of them.
class ScanRequest : public ::testing::Test {
protected:
    // Each volume gets its own node. kNowhere is left out on purpose, since tests use it as a path
    // without a mount.
    void SetUp() override {
        volumes.MountFat(FatType::Fat32, "sdz1", kCard);
        volumes.MountFat(FatType::Fat16, "sdz2", kFat16);
        volumes.MountFat(FatType::Fat12, "sdz3", kFat12);
        volumes.MountOther("sdz4", kMac, "hfsplus");
        volumes.MountOther("sdz5", kWindows, "ntfs3");
        volumes.root.Mount("/dev/sdq1", kGone, "vfat"); // no such node
        volumes.MountOther("sdz6", kLinux, "ext4");
    }

    // The fakes under every plug-in name, and the real Sectrel unless told.
    void PlaceBundles(AppFolder& folder, bool sectrel = true) const {
        // Without Sectrel no volume can be detected, which is the case one test asks for with
        // false.
        if (sectrel) folder.LinkBuiltBundle("Sectrel");
        for (const char* name : {"Fat32", "FAT16", "FAT12", "HFS"})
            folder.PlaceFake("FakePlugin", name);
    }

    // The whole-disk request ignores the volume and scans 100 sectors of disk 3, which is why
    // table rows may give it an empty path.
    int Run(Request request, const std::string& volume, void* context = kContext,
            UserInterfaceCallback callback = AppRecorder::Callback()) const {
        switch (request) {
        case Request::kNormal:
            return core.Normal(volume, context, callback);
        case Request::kQuick:
            return core.Quick(volume, context, callback);
        case Request::kSector:
            return core.Sector(volume, context, callback);
        case Request::kPhysical:
            return core.Physical(3, 100, context, callback);
        }
        // No row expects -1, so a request missing from the switch would fail its comparison.
        return -1;
    }

    Volumes volumes;
    CallLog log;
    // Waits go to a log of their own, so they can be checked without appearing among the plug-in
    // calls.
    CallLog sleeps{"QUENLO_SLEEP_LOG"};
    PluginScript script;
    AppRecorder recorder;
    CoreScans core;
};

// File systems a request does not serve: the last-error word, no plug-in loaded, nothing sent, no wait.
TEST_F(ScanRequest, RefusedFileSystemsAnswerTheLastErrorWord) {
    AppFolder app;
    PlaceBundles(app);
    const struct {
        Request request;
        std::string volume;
        int result;
    } rows[] = {
        {Request::kQuick, kMac, 0},      {Request::kNormal, kWindows, 0}, {Request::kQuick, kWindows, 0},
        {Request::kSector, kWindows, 0}, {Request::kNormal, kGone, 2},    {Request::kQuick, kGone, 2},
        {Request::kSector, kGone, 2},    {Request::kNormal, kLinux, 0},   {Request::kQuick, kLinux, 0},
        {Request::kSector, kLinux, 0},   {Request::kNormal, kNowhere, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(RequestName(row.request)) + " of " + row.volume);
        log.Clear();
        recorder.Clear();
        EXPECT_EQ(row.result, Run(row.request, row.volume));
        EXPECT_EQ(Names{}, log.Names()) << "no plug-in loaded";
        EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
        // This log is not cleared between rows, so a wait in any earlier row would still show
        // here.
        EXPECT_EQ(Names{}, sleeps.Lines());
    }
}

// Without Sectrel nothing is detected (last error 1): the quick and the signature scan wait 50 s once and
// detect again, the normal scan does not wait.
TEST_F(ScanRequest, WithoutSectrelQuickAndSectorScansWaitOnceTheNormalScanNot) {
    AppFolder app;
    PlaceBundles(app, false);
    const struct {
        Request request;
        std::string volume;
        Names sleeps;
    } rows[] = {
        {Request::kQuick, kCard, {"sleep 50"}}, {Request::kSector, kCard, {"sleep 50"}},
        {Request::kNormal, kCard, {}},          {Request::kQuick, kMac, {"sleep 50"}},
        {Request::kSector, kMac, {"sleep 50"}}, {Request::kNormal, kMac, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(RequestName(row.request)) + " of " + row.volume);
        // Cleared for each row because the expected list counts waits: a second retry would leave
        // two "sleep 50" lines.
        sleeps.Clear();
        log.Clear();
        // Captured just to keep the requests' output out of the test log; the text is dropped
        // unchecked.
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, Run(row.request, row.volume));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(row.sleeps, sleeps.Lines());
        EXPECT_EQ(Names{}, log.Names());
        EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
    }
}

TEST_F(ScanRequest, HfsSignatureScanRunsTheHfsBundlesSectorScan) {
    AppFolder app;
    PlaceBundles(app);
    // The first line sets what the fake's SectorScan returns, the second makes it send a message
    // with the value 64. Both have to come through the core unchanged.
    script.Write({"return|SectorScan|5", "adv|TOB_Q_L_SECTOR_SCAN_SET_RANGE|3=64"});
    EXPECT_EQ(5, core.Sector(kMac, kContext));
    EXPECT_EQ((std::vector<std::string>{"load", "SectorScan /dev/sdz4 #1"}), log.Lines());
    ASSERT_EQ(1u, recorder.Messages().size());
    EXPECT_EQ(64u, recorder.Messages()[0].value);
}

TEST_F(ScanRequest, HfsNormalScanPrintsItsLineAfterTheUnloadAndSendsNothing) {
    AppFolder app;
    PlaceBundles(app);
    // This scan leaves the FAT32 plug-in held. Clearing the log afterwards means that the "unload"
    // seen below belongs to the HFS request.
    ASSERT_EQ(0, core.Normal(kCard, kContext));
    log.Clear();
    recorder.Clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, core.Normal(kMac, kContext)) << "the last-error word";
    EXPECT_EQ("\nDrive selected is HFS it does not support Normal scan\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ((Names{"unload"}), log.Names()) << "the held plug-in goes, none comes";
    EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
}

// The normal scan: start, the FAT32 root-entry count, the range message, the scan, the end; the range is
// the plug-in's count on FAT32 and the boot sector's root entries on FAT16 and FAT12.
TEST_F(ScanRequest, NormalScanCallsItsPlugInFunctionsInOrderAndSendsTheRange) {
    AppFolder app;
    PlaceBundles(app);
    // One script serves all three plug-ins, so a wrong source for the range would show: FAT16
    // would report 77 instead of 512. The 3 must survive the DeInitializePlugIn call that follows
    // the scan.
    script.Write({"return|GetNumRootDirEntries|77", "return|ScanDrive|3", "file|No of Files|8=1"});
    const struct {
        std::string volume;
        std::string device;
        Names calls;
        uint32_t range;
    } rows[] = {
        {kCard,
         "/dev/sdz1",
         {"load", "InitialisePlugInD", "GetNumRootDirEntries", "ScanDrive", "DeInitializePlugIn"},
         77},
        {kFat16, "/dev/sdz2", {"load", "InitialisePlugInD", "ScanDrive", "DeInitializePlugIn"}, 512},
        {kFat12, "/dev/sdz3", {"load", "InitialisePlugInD", "ScanDrive", "DeInitializePlugIn"}, 224},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.volume);
        log.Clear();
        recorder.Clear();
        EXPECT_EQ(3, core.Normal(row.volume, kContext)) << "the plug-in scan's result";
        // From the second row on, the log begins with the unload of the previous row's plug-in. It
        // is dropped so that each row lists just its own calls.
        Names calls = log.Names();
        calls.erase(std::remove(calls.begin(), calls.end(), "unload"), calls.end());
        EXPECT_EQ(row.calls, calls);
        // Counting from the end skips that unload. FAT32 logs 5 lines and looks at index 5 - 5 + 1
        // = 1; FAT16 logs 5 with the unload, has 4 calls of its own, and looks at 5 - 4 + 1 = 2.
        EXPECT_EQ("InitialisePlugInD " + row.device + " #1",
                  log.Lines().at(log.Lines().size() - row.calls.size() + 1));
        // Fatal on a mismatch, because the lines below index the first message. The order also
        // shows that the range is sent before the scan reports files.
        ASSERT_EQ((Names{"TOB_Q_L_SECTOR_SCAN_SET_RANGE", "No of Files"}), recorder.Names());
        EXPECT_EQ(row.range, recorder.Messages()[0].value);
        EXPECT_EQ("", recorder.Messages()[0].text);
        EXPECT_TRUE(recorder.Messages()[0].dataNull);
    }
}

TEST_F(ScanRequest, InitialisationFailureIsReturnedBeforeAnyMessage) {
    AppFolder app;
    PlaceBundles(app);
    // The file message stays in the script so that a scan wrongly run after the failed start would
    // be seen by the recorder.
    script.Write({"return|InitialisePlugInD|7", "file|No of Files|8=1"});
    EXPECT_EQ(7, core.Normal(kCard, kContext));
    EXPECT_EQ((Names{"load", "InitialisePlugInD"}), log.Names()) << "no DeInitializePlugIn";
    EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
}

// The plug-in a request holds is unloaded before the next request detects anything (and the whole-disk
// request, which detects nothing, unloads it too).
TEST_F(ScanRequest, TheHeldPlugInIsUnloadedBeforeTheNextDetection) {
    AppFolder app;
    // The fake Sectrel logs its calls as well, which makes the start of a detection visible as
    // "load" and "OpenDriveRaw".
    app.PlaceFake("FakeSectrel", "Sectrel");
    for (const char* name : {"Fat32", "HFS"})
        app.PlaceFake("FakePlugin", name);
    for (Request next : {Request::kNormal, Request::kQuick, Request::kSector, Request::kPhysical}) {
        SCOPED_TRACE(RequestName(next));
        // Every row first makes the core hold a plug-in, then clears the log, so the first name
        // logged is the first thing the next request does.
        ASSERT_EQ(0, core.Normal(kCard, kContext));
        log.Clear();
        ASSERT_EQ(0, Run(next, kCard));
        const Names names = log.Names();
        ASSERT_FALSE(names.empty());
        EXPECT_EQ("unload", names[0]) << "the held plug-in first";
        if (next == Request::kPhysical) {
            EXPECT_EQ((Names{"unload", "load", "PhysicalSectorScan"}), names) << "no detection";
            EXPECT_EQ("PhysicalSectorScan 3 512 100 dos 0 #1", log.Lines().back());
        } else {
            // Guards the two indexed reads below.
            ASSERT_GE(names.size(), 3u);
            EXPECT_EQ("load", names[1]) << "Sectrel";
            EXPECT_EQ("OpenDriveRaw", names[2]);
        }
        ASSERT_EQ(0, core.Normal(kNowhere, kContext)); // leaves nothing held for the next row
    }
}

TEST_F(ScanRequest, EveryMessageCarriesTheContextOfItsOwnRequest) {
    AppFolder app;
    PlaceBundles(app);
    // Gives the scans messages to send; with none, the loop over contexts would have nothing to
    // compare.
    script.Write({"file|No of Files|8=1", "quick|No of Files|8=1", "adv|No of Files|3=1"});
    int n = 0;
    for (Request request : {Request::kNormal, Request::kQuick, Request::kSector, Request::kPhysical}) {
        // The list is evaluated once per request while n grows in the inner loop, so the requests
        // get 0x1000, 0x1002, 0x1004 and 0x1006. Distinct values expose a context kept from an
        // earlier request, and the null in between must be passed on as null.
        for (void* context : {reinterpret_cast<void*>(0x1000 + n), static_cast<void*>(nullptr)}) {
            SCOPED_TRACE(RequestName(request));
            recorder.Clear();
            ASSERT_EQ(0, Run(request, kCard, context));
            ASSERT_FALSE(recorder.Messages().empty());
            for (const Received& r : recorder.Messages())
                EXPECT_EQ(context, r.context) << r.name;
            ++n;
        }
    }
}

// Functions a request calls that its binding does not require, and bundles that are missing.
TEST_F(ScanRequest, MissingFunctionsAndBundlesAnswerWithoutSending) {
    const struct {
        const char* why;
        const char* fake; // placed as `bundle`, or null for no bundle
        const char* bundle;
        Request request;
        std::string volume;
        // The answers differ by request and must not be evened out: a missing scan function gives
        // 100 for the signature and whole-disk scans but 0 for the quick scan, and a missing
        // bundle gives 100 for a volume but 0 for a whole disk.
        int result;
        // A lone "load" means the bundle came in and the function was not found in it; an empty
        // list means there was no bundle to load.
        Names calls;
    } rows[] = {
        {"HFS without SectorScan", "FakePluginNoSectorScan", "HFS", Request::kSector, kMac, 100, {"load"}},
        {"Fat32 without PhysicalSectorScan",
         "FakePluginNoPhysicalSectorScan",
         "Fat32",
         Request::kPhysical,
         "",
         100,
         {"load"}},
        {"no Fat32 for a whole disk", nullptr, "Fat32", Request::kPhysical, "", 0, {}},
        {"Fat32 without QuickScan", "FakePluginNoQuickScan", "Fat32", Request::kQuick, kCard, 0, {"load"}},
        {"no FAT16 for a normal scan", nullptr, "FAT16", Request::kNormal, kFat16, 100, {}},
        {"no FAT16 for a quick scan", nullptr, "FAT16", Request::kQuick, kFat16, 100, {}},
        {"no FAT16 for a signature scan", nullptr, "FAT16", Request::kSector, kFat16, 100, {}},
    };
    script.Write({"file|No of Files|8=1", "quick|No of Files|8=1", "adv|No of Files|3=1"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        // A fresh folder for each row, so no bundle placed for an earlier row can be found by a
        // later one.
        AppFolder app;
        app.LinkBuiltBundle("Sectrel");
        if (row.fake) app.PlaceFake(row.fake, row.bundle);
        log.Clear();
        recorder.Clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(row.result, Run(row.request, row.volume));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(row.calls, log.Names());
        EXPECT_TRUE(recorder.Messages().empty()) << recorder.Dump();
        if (!row.fake) {
            EXPECT_EQ("\n\nBundle \"/Contents/PlugIns/" + std::string(row.bundle) +
                          ".bundle\" could not be loaded \n\n",
                      printed);
        }
        // Makes the core let go of its plug-in while this row's folder still exists, and leaves
        // nothing held for the next row.
        ASSERT_EQ(0, core.Normal(kNowhere, kContext));
    }
}

// A missing FAT32 GetNumRootDirEntries leaves the boot sector's root-entry count as the range.
TEST_F(ScanRequest, WithoutTheRootEntryCountTheBootSectorGivesTheRange) {
    AppFolder app;
    app.LinkBuiltBundle("Sectrel");
    app.PlaceFake("FakePluginNoRootEntries", "Fat32");
    testsupport::FatByteWriter writer(FatType::Fat32);
    testsupport::BootSector boot = writer.Boot();
    // A count set by hand, since the script is empty here: the 16 in the message can then be
    // traced to this boot sector. The change works on a local BootSector, so it must go back
    // through SetBoot before the image is saved.
    boot.rootEntries = 16;
    writer.SetBoot(boot);
    const std::string image = volumes.images.Join("odd.img");
    writer.SaveTo(image);
    volumes.MountImage(image, "sdz7", "/media/tester/ODD");
    ASSERT_EQ(0, core.Normal("/media/tester/ODD", kContext));
    EXPECT_EQ((Names{"load", "InitialisePlugInD", "ScanDrive", "DeInitializePlugIn"}), log.Names());
    ASSERT_EQ(1u, recorder.Messages().size());
    EXPECT_EQ(16u, recorder.Messages()[0].value);
}

TEST_F(ScanRequest, ScansCreateNoSettingsFile) {
    AppFolder app;
    PlaceBundles(app);
    testsupport::TempDir work("quenlo-cwd-");
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so a settings file written under a
    // relative name would land in this empty folder.
    fs::current_path(work.Path());
    // EXPECT rather than ASSERT, because a fatal failure would leave the test before the old
    // directory is restored and the temporary one is removed.
    for (Request request : {Request::kNormal, Request::kQuick, Request::kSector, Request::kPhysical})
        EXPECT_EQ(0, Run(request, kCard));
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(work.Path()));
}

// The thread entries nothing starts: the quick one deletes its record, the normal one does nothing, the
// signature one runs the signature scan of its record with a null context and deletes the record.
TEST_F(ScanRequest, ThreadEntriesTakeTheirRecordOver) {
    AppFolder app;
    PlaceBundles(app);
    script.Write({"adv|No of Files|3=4"});
    // The entry takes ownership of the record, so it has to come from new, and the test must not
    // touch it again. Null is accepted too.
    EXPECT_EQ(0, core.threadQuickScan(new _ThreadData));
    EXPECT_EQ(0, core.threadQuickScan(nullptr));
    // On the stack on purpose: an entry that deleted this record would be freeing memory that did
    // not come from new.
    _ThreadData untouched;
    EXPECT_EQ(0, core.threadScanDrive(&untouched));
    EXPECT_EQ((Names{}), log.Names());

    std::string volume = kCard;
    auto* record = new _ThreadData;
    // The record merely points into the string's buffer, so volume has to outlive the call. The
    // entry is called directly on this thread, which ensures that.
    record->m_pszVolumePath = volume.data();
    record->m_pCallback = AppRecorder::Callback();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, core.threadSectorScan(record)); // deletes it: the leak check tells
    const std::string printed = testing::internal::GetCapturedStdout();
    // A find result of 0 means the output starts with this text. What follows "0x" is left out of
    // the comparison.
    EXPECT_EQ(0u, printed.find("\n+++++++ThreadProcSectorScan++++++++\n" + kCard + " :: 0x")) << printed;
    EXPECT_EQ((Names{"load", "SectorScan"}), log.Names());
    ASSERT_EQ(1u, recorder.Messages().size());
    EXPECT_EQ(nullptr, recorder.Messages()[0].context);
    EXPECT_EQ(4u, recorder.Messages()[0].value);

    // A null record prints the heading alone, without the line naming a volume, and still answers
    // 0.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, core.threadSectorScan(nullptr));
    EXPECT_EQ("\n+++++++ThreadProcSectorScan++++++++", testing::internal::GetCapturedStdout());
}

} // namespace
