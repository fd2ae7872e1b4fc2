// The scan page on the scripted core: each scan type from its start to its end alert, held inside the
// core to see the page while the worker runs; a disconnect, a volume gone before the start, pause, resume
// and stop; the list's ticks, totals and select-all, and the split view's limits.
#include "FoundFilesModel.h"
#include "QLDataHandler.h"
#include "QLScanner.h"
#include "ScanPageFixture.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {

using apptest::message;
using apptest::ScriptedMessage;

using apptest::kCard;
using apptest::kDisk;
using ScanPage = apptest::ScanPageFixture;

// Runs whole scans on the scan page and compares the widgets, the shared application status and
// the core's recorded calls with what each script should produce. A test picks a scan type with
// select(), loads core.scanMessages, sets any hold, and only then calls enter(), because entering
// the page starts the scan. A held worker stays inside the core until releaseScans(), so the end
// alert can be awaited only after that call. Tests that only need found files use scanFinding()
// with a list of sizes and address the files by row, counted from 0.
struct ScanCase {
    const char* label;
    int type;
    const char* call; // the core function the scan reaches, with its arguments
    const char* positionLabel;
    const char* foundLabel; // nullptr: the found and time-left rows are hidden
    std::vector<ScriptedMessage> progress;
    const char* position; // what the position field shows then
    const char* found;
    ScriptedMessage batch;
};

// Builds the message that delivers two found files. Both its name and the record list it fills
// depend on the scan type, so a batch of one type cannot stand in for another.
ScriptedMessage batchOf(int type) {
    ScriptedMessage m;
    switch (type) {
    case ql::ScanNormal:
        m.name = "finished scan";
        m.normal = {apptest::normalRecord("/DCIM/", "IMG_0001.JPG", 300000),
                    apptest::normalRecord("/", "NOTES.TXT", 5000)};
        break;
    case ql::ScanQuick:
        m.name = "Quick Fat32";
        m.quick = {apptest::quickRecord("/DCIM/", "IMG_0001.JPG", 300000),
                   apptest::quickRecord("/LOST/", "NOTES.TXT", 5000)};
        break;
    // Deep and whole-disk scans share this branch: their records carry a numbered file name and no
    // folder.
    default:
        m.name = "finished adv Scan";
        m.scanned = {apptest::scannedRecord("1.JPEG", 300000, 64),
                     apptest::scannedRecord("12.JPEG", 5000, 900)};
        break;
    }
    return m;
}

// Joins the page fixture with a parameter, so one test body runs for each ScanCase and still has
// the fixture's helpers.
class ScanPageByType : public ScanPage, public testing::WithParamInterface<ScanCase> {};

TEST_P(ScanPageByType, RunsOnAWorkerShowsItsProgressAndEndsWithTheFoundFilesListed) {
    const ScanCase& c = GetParam();
    select(c.type);
    core.scanMessages = c.progress;
    // The batch must come last. The hold below counts only the progress messages, four for most
    // cases and five for Deep, so the worker stops with the progress sent and the files not yet
    // delivered.
    core.scanMessages.push_back(c.batch);
    core.holdScans(c.progress.size());
    enter();
    // Stops the test if the worker never reaches the hold, since the checks up to releaseScans()
    // describe a scan that is still running.
    ASSERT_TRUE(waitForHeldScan());
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusScanning);
    EXPECT_FALSE(page()->homeButton()->isEnabled());
    EXPECT_FALSE(page()->backButton()->isEnabled());
    EXPECT_FALSE(page()->saveButton()->isEnabled());
    EXPECT_TRUE(page()->pauseButton()->isVisible());
    EXPECT_TRUE(page()->stopButton()->isVisible());
    EXPECT_TRUE(called(c.call)) << c.call;
    // A whole-disk scan names the partition scheme here, while the volume scans name the file
    // system.
    EXPECT_EQ(page()->driveTypeField()->text(), c.type == ql::ScanPhysical ? "MBR" : "FAT32");
    EXPECT_EQ(page()->scanningOrClusterField()->text(), QString::fromLatin1(c.positionLabel));
    // The null label decides the visibility of three widgets together: the found label, its value
    // and the time-left label.
    EXPECT_EQ(page()->foundOrScanField()->isVisible(), c.foundLabel != nullptr);
    EXPECT_EQ(page()->fileFound()->isVisible(), c.foundLabel != nullptr);
    EXPECT_EQ(page()->timeLeftOrFailedField()->isVisible(), c.foundLabel != nullptr);
    if (c.foundLabel) {
        EXPECT_EQ(page()->foundOrScanField()->text(), QString::fromLatin1(c.foundLabel));
    }
    // Checked for every case, as the text is set even where the row is hidden.
    EXPECT_EQ(page()->timeLeftOrFailedField()->text(), QStringLiteral("Time Left:"));
    // The worker's messages can reach the page a little after the hold is reported, so the
    // position and the bar are polled for up to ten seconds instead of being read once.
    QTRY_COMPARE_WITH_TIMEOUT(page()->bootSectorField()->text(), QString::fromLatin1(c.position), 10000);
    // Steps add up rather than replace each other: Deep sends 25 and then 15, the other cases a
    // single 40, and each must end at 40 out of a range of 100.
    QTRY_COMPARE_WITH_TIMEOUT(page()->progressIndicator()->value(), 40, 10000);
    EXPECT_EQ(page()->progressIndicator()->maximum(), 100);
    EXPECT_EQ(page()->fileFound()->text(), QString::fromLatin1(c.found));
    EXPECT_EQ(page()->fileFoundField()->text(), QStringLiteral("2")) << "the scan's count";

    // Lets the worker go on to the batch and finish. Without this the wait for the alert would
    // time out.
    core.releaseScans();
    ASSERT_TRUE(waitForAlert(1));
    EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Scan Completed"));
    EXPECT_EQ(alerts.shown()[0].alert.message, QStringLiteral("2 file(s) found."));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    // An assertion rather than an expectation, because the next lines read row 0.
    ASSERT_EQ(page()->listModel()->rowCount(), 2);
    // A whole-disk scan has no volume to name, so its paths start with the disk's name instead of
    // the card's.
    const std::string prefix = c.type == ql::ScanPhysical ? "USB Card Reader" : kCard;
    // rfind with position 0 can match only at the start, which makes this a starts-with test: 0
    // means the path begins with the prefix.
    EXPECT_EQ(page()->listModel()->rowAt(0)->displayPath.rfind(prefix, 0), 0u);
    EXPECT_EQ(page()->listView()->currentIndex().row(), 0) << "the first file is selected";
    EXPECT_TRUE(page()->homeButton()->isEnabled());
    EXPECT_TRUE(page()->backButton()->isEnabled());
    EXPECT_TRUE(page()->browseButton()->isEnabled());
    EXPECT_TRUE(page()->searchButton()->isEnabled());
    EXPECT_TRUE(page()->selectAllButton()->isEnabled());
    EXPECT_FALSE(page()->saveButton()->isEnabled()) << "nothing is ticked yet";
    EXPECT_FALSE(page()->pauseButton()->isVisible());
    EXPECT_FALSE(page()->stopButton()->isVisible());
    EXPECT_FALSE(page()->progressIndicator()->isVisible());
    // The position field is reset to a single space, not to an empty text, so the last position
    // does not stay on show.
    EXPECT_EQ(page()->bootSectorField()->text(), QStringLiteral(" "));
}

// The same message lands in different fields. Progress_Message gives the position for Normal but
// the found field for Quick, whose position is the step sum, 40. Deep and WholeDisk also show 40
// and take the found name from CHECK_FILE. The label becomes the last part of the test's name, so
// it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    ScanPage, ScanPageByType,
    testing::Values(
        ScanCase{"Normal",
                 ql::ScanNormal,
                 "ScanDrive /media/tester/CARD",
                 "Scanning in Directory:",
                 nullptr,
                 {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 40),
                  message("Progress_Message", 0, "/DCIM"), message("No of Files", 2)},
                 "/DCIM",
                 " ",
                 batchOf(ql::ScanNormal)},
        ScanCase{"Quick",
                 ql::ScanQuick,
                 "QuickScan /media/tester/CARD",
                 "Scan Cluster No:",
                 "Scanning in Directory:",
                 {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 40),
                  message("Progress_Message", 0, "/LOST"), message("No of Files", 2)},
                 "40",
                 "/LOST",
                 batchOf(ql::ScanQuick)},
        ScanCase{"Deep",
                 ql::ScanDeep,
                 "SectorScan /media/tester/CARD",
                 "Scan Sector No:",
                 "Found:",
                 {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 25),
                  message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 15), message("CHECK_FILE", 0, "12.JPEG"),
                  message("No of Files", 2)},
                 "40",
                 "12.JPEG",
                 batchOf(ql::ScanDeep)},
        ScanCase{"WholeDisk",
                 ql::ScanPhysical,
                 "PhysicalSectorScan 8388624 512 3906250 MBR 0",
                 "Scan Sector No:",
                 "Found:",
                 {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 40),
                  message("CHECK_FILE", 0, "12.JPEG"), message("No of Files", 2)},
                 "40",
                 "12.JPEG",
                 batchOf(ql::ScanPhysical)}),
    [](const auto& info) { return std::string(info.param.label); });

// Follows a lost device in two stages: the files found so far stay listed when the scan ends, and
// go only when the page is entered backward.
TEST_F(ScanPage, ADisconnectEndsTheScanClearsTheSelectionAndALaterBackwardEntryClearsThePage) {
    select(ql::ScanNormal);
    ScriptedMessage batch = batchOf(ql::ScanNormal);
    // Leaves one record, so the alert must count the files really delivered before the device
    // went.
    batch.normal.pop_back();
    // The batch stands before the disconnect; in the other order there would be no file in the
    // list to keep.
    core.scanMessages = {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), batch, message("disconnected")};
    enter();
    ASSERT_TRUE(waitForAlert(1));
    EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Device Disconnected."));
    EXPECT_EQ(alerts.shown()[0].alert.message, QStringLiteral("1 file(s) found."));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusDisconnected);
    EXPECT_EQ(handler().selectedVoumePath(), "");
    EXPECT_EQ(page()->listModel()->rowCount(), 1);
    EXPECT_FALSE(page()->selectAllButton()->isEnabled()) << "nothing is served away from the idle status";
    // The row exists, so the refusal comes from the status and not from a bad index.
    EXPECT_FALSE(tick(0, true));

    // A backward entry empties the list here because the status is disconnected; at the idle
    // status the same call keeps it, as the next test shows.
    page()->switchIn(false);
    EXPECT_EQ(page()->listModel()->rowCount(), 0);
    EXPECT_TRUE(handler().recoveredArray().empty());
    EXPECT_TRUE(page()->homeButton()->isEnabled());
    EXPECT_TRUE(page()->backButton()->isEnabled());
    // The casts give the braced list one element type. The buttons and the check box have
    // different classes, and the loop could not deduce a type from them.
    for (QWidget* off :
         {static_cast<QWidget*>(page()->browseButton()), static_cast<QWidget*>(page()->searchButton()),
          static_cast<QWidget*>(page()->saveButton()), static_cast<QWidget*>(page()->selectAllButton())})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
}

// The counterpart of the clearing above: with the status idle, going back to the page must lose
// neither the files nor the tick, which the enabled Save button shows.
TEST_F(ScanPage, ABackwardEntryAtTheIdleStatusKeepsTheFoundFiles) {
    scanFinding({10, 20});
    ASSERT_TRUE(tick(1, true));
    page()->switchIn(false);
    EXPECT_EQ(page()->listModel()->rowCount(), 2);
    EXPECT_TRUE(page()->saveButton()->isEnabled());
}

// One scan type and whether it starts although its volume is gone; starts selects which half of
// the test applies.
struct GoneCase {
    const char* label;
    int type;
    bool starts;
};

class ScanPageWithTheVolumeGone : public ScanPage, public testing::WithParamInterface<GoneCase> {};

TEST_P(ScanPageWithTheVolumeGone, ShowsTheNotFoundAlertExceptForAQuickScan) {
    select(GetParam().type);
    // Emptied after select(), so the page still holds a selection that no longer matches a volume
    // or a disk.
    core.volumes.clear();
    core.disks.clear();
    enter();
    // A quick scan goes to the core without being stopped by the missing volume, so it ends with
    // the usual alert and the refusal checks below do not apply.
    if (GetParam().starts) {
        ASSERT_TRUE(waitForAlert(1));
        EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Scan Completed"));
        EXPECT_TRUE(called("QuickScan /media/tester/CARD"));
        return;
    }
    // No wait is needed: the refusal is raised during enter(), before any worker exists.
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Device not found or not selected for Scan. "));
    EXPECT_EQ(alerts.shown()[0].alert.message, QStringLiteral("Please select a volume for scan."));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle) << "no scan, the status unchanged";
    EXPECT_FALSE(called("ScanDrive") || called("SectorScan") || called("PhysicalSectorScan"));
    EXPECT_FALSE(page()->progressIndicator()->isVisible());
    EXPECT_FALSE(page()->pauseButton()->isVisible());
    EXPECT_FALSE(page()->stopButton()->isVisible());
    EXPECT_TRUE(page()->homeButton()->isEnabled());
    EXPECT_TRUE(page()->backButton()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(ScanPage, ScanPageWithTheVolumeGone,
                         testing::Values(GoneCase{"Normal", ql::ScanNormal, false},
                                         GoneCase{"Quick", ql::ScanQuick, true},
                                         GoneCase{"Deep", ql::ScanDeep, false},
                                         GoneCase{"WholeDisk", ql::ScanPhysical, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Quick is the type that starts even when the volume is gone, so a refusal here can come only from
// the selection and not from a search through the volumes.
TEST_F(ScanPage, NothingSelectedStartsNoScan) {
    select(ql::ScanQuick);
    handler().setTheSelectedVolume("");
    enter();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Device not found or not selected for Scan. "));
    EXPECT_FALSE(called("QuickScan"));
}

// Clicks pause, resume, pause and then stop, and checks both the page's state after each step and
// the exact requests sent to the core.
TEST_F(ScanPage, PauseTogglesItsTagAndTitleAndStopWhilePausedResetsIt) {
    select(ql::ScanDeep);
    core.scanMessages = {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100), batchOf(ql::ScanDeep)};
    // Holds after the range message, which leaves the batch undelivered and the scan running while
    // the buttons are clicked.
    core.holdScans(1);
    enter();
    ASSERT_TRUE(waitForHeldScan());
    QPushButton* pause = page()->pauseButton();
    pause->click();
    EXPECT_EQ(page()->pauseTag(), 1);
    EXPECT_EQ(pause->text(), QStringLiteral("Resume"));
    pause->click();
    EXPECT_EQ(page()->pauseTag(), 0);
    EXPECT_EQ(pause->text(), QStringLiteral("Pause"));
    // Pauses once more, so that Stop arrives with the tag at 1 and has something to reset.
    pause->click();
    page()->stopButton()->click();
    EXPECT_EQ(page()->pauseTag(), 0);
    EXPECT_EQ(pause->text(), QStringLiteral("Pause"));
    EXPECT_FALSE(pause->isVisible());
    EXPECT_FALSE(page()->stopButton()->isVisible());
    EXPECT_FALSE(page()->progressIndicator()->isVisible());
    // Gathers only the pause requests, in call order. Comparing the whole list also catches a
    // request sent twice, which called() would not show.
    std::vector<std::string> pauses;
    for (const std::string& call : core.calls())
        if (call.rfind("QL_PauseEvent", 0) == 0) pauses.push_back(call);
    // The last argument is the state asked for: 1 pauses, 0 resumes and 2 stops. Stop sends its 2
    // directly, with no resume before it.
    EXPECT_EQ(pauses, (std::vector<std::string>{
                          "QL_PauseEvent /media/tester/CARD 1", "QL_PauseEvent /media/tester/CARD 0",
                          "QL_PauseEvent /media/tester/CARD 1", "QL_PauseEvent /media/tester/CARD 2"}));
    // The core ends the scan on the stop; the page ends it as any other.
    core.releaseScans();
    ASSERT_TRUE(waitForAlert(1));
    EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Scan Completed"));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
}

// A whole disk has no volume path, so its pause goes through another core function that takes the
// state alone.
TEST_F(ScanPage, AWholeDiskScanIsPausedThroughThePhysicalRequest) {
    select(ql::ScanPhysical);
    core.scanMessages = {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 100)};
    core.holdScans(1);
    enter();
    ASSERT_TRUE(waitForHeldScan());
    page()->pauseButton()->click();
    page()->pauseButton()->click();
    EXPECT_TRUE(called("QL_PausePhysicalEvent 1"));
    EXPECT_TRUE(called("QL_PausePhysicalEvent 0"));
}

TEST_F(ScanPage, TicksAddUpInSixtyFourBitsAndDriveSelectAllAndSave) {
    // Two files of 4294967295 bytes and one of 10 make 8589934600 bytes; a 32-bit sum would wrap
    // round to 8.
    scanFinding({UINT32_MAX, UINT32_MAX, 10});
    // Held by reference and read again after each change, so the model must keep one ticks object
    // for as long as the list lives.
    const ql::FoundFileTicks& ticks = page()->listModel()->ticks();
    QCheckBox* all = page()->selectAllButton();
    QPushButton* save = page()->saveButton();

    // Starts with the last row, so that the tick order 2, 0, 1 differs from the row order and can
    // be told apart from it.
    EXPECT_TRUE(tick(2, true));
    EXPECT_FALSE(tick(2, true)) << "a ticked file is not ticked twice";
    EXPECT_EQ(ticks.total(), 10u);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(tick(0, true));
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(tick(1, true));
    EXPECT_TRUE(all->isChecked()) << "every file ticked";
    EXPECT_TRUE(page()->selectAllList());
    EXPECT_EQ(ticks.total(), 2ull * UINT32_MAX + 10);
    EXPECT_EQ(ticks.order(), (std::vector<size_t>{2, 0, 1})) << "the order they were ticked in";

    // Select-all has to lose its check without acting as a click on it, which would untick rows 1
    // and 2 as well. The total left is 4294967305.
    EXPECT_TRUE(tick(0, false));
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(page()->selectAllList());
    EXPECT_TRUE(save->isEnabled()) << "other files stay ticked";
    EXPECT_EQ(ticks.total(), uint64_t(UINT32_MAX) + 10);
    EXPECT_TRUE(tick(1, false));
    EXPECT_TRUE(tick(2, false));
    EXPECT_EQ(ticks.total(), 0u);
    EXPECT_FALSE(save->isEnabled());

    // With nothing ticked, one click must tick all three rows and bring the same total as ticking
    // them one by one.
    all->click();
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(ticks.count(), 3u);
    EXPECT_EQ(ticks.total(), 2ull * UINT32_MAX + 10);
    // Reads the tick through the model's check-state role, which is what a Qt view draws, and not
    // only through the counter.
    EXPECT_EQ(page()->listModel()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(save->isEnabled());
    all->click();
    EXPECT_EQ(ticks.count(), 0u);
    EXPECT_EQ(ticks.total(), 0u);
    EXPECT_FALSE(save->isEnabled());
}

// The tick is accepted but adds no bytes. Save follows the total size, so it stays disabled
// although one file is ticked.
TEST_F(ScanPage, AFileOfNoBytesTickedLeavesSaveDisabled) {
    scanFinding({0, 5});
    EXPECT_TRUE(tick(0, true));
    EXPECT_FALSE(page()->saveButton()->isEnabled());
}

TEST_F(ScanPage, TicksAndSelectAllAreRefusedWhileAScanRuns) {
    scanFinding({10, 20});
    // Sets the status by hand instead of running a worker. It is shared by the whole application,
    // so it is put back to idle below.
    ql::AppState::shared().setApplicationStatusTo(ql::StatusScanning);
    EXPECT_FALSE(tick(0, true));
    EXPECT_EQ(page()->listModel()->ticks().count(), 0u);
    // Calls the method itself, so the refusal must sit there and not just in a disabled button;
    // the box must not stay checked either.
    page()->selectAllRecoverdFiles(true);
    EXPECT_FALSE(page()->selectAllButton()->isChecked());
    EXPECT_EQ(page()->listModel()->ticks().count(), 0u);
    ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
    // The same tick now succeeds, which shows that the status alone caused the refusal.
    EXPECT_TRUE(tick(0, true));
}

TEST_F(ScanPage, ANewScanStartsWithNothingTicked) {
    scanFinding({10, 20});
    ASSERT_TRUE(tick(0, true));
    page()->selectAllRecoverdFiles(true);
    // The new list also has a row 0, so a tick left over from the old list would show up here as a
    // ticked file.
    scanFinding({30});
    EXPECT_EQ(page()->listModel()->ticks().count(), 0u);
    EXPECT_FALSE(page()->selectAllButton()->isChecked());
    EXPECT_FALSE(page()->saveButton()->isEnabled());
}

TEST_F(ScanPage, TheFoundFilesModelPassesTheModelTester) {
    // Attached before the first scan, so the Qt tester checks the model at its signals through
    // filling, ticking and replacing. In Fatal mode a broken rule aborts the test program.
    QAbstractItemModelTester tester(page()->listModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    scanFinding({10, 20, 30});
    page()->selectAllRecoverdFiles(true);
    tick(1, false);
    // Goes from three rows to none, the change in which stale rows or ticks would be easiest to
    // leave behind.
    scanFinding({});
    EXPECT_EQ(page()->listModel()->rowCount(), 0);
}

TEST_F(ScanPage, TheDividerStaysBetween200And400WhereverItIsDragged) {
    QSplitter* split = page()->splitView();
    ql::AppState::shared().showView(page());
    // Wide enough for the left pane to reach its maximum with room to spare, so the limit stops
    // the divider and not the window's edge.
    window->resize(1200, 700);
    // Lets the event loop apply the new size before the handle's position is read.
    QTest::qWait(20);
    // Handle 1 lies between the first and second panes; Qt keeps handle 0 hidden.
    QSplitterHandle* handle = split->handle(1);
    ASSERT_NE(handle, nullptr);
    // Drags the divider towards x and returns the left pane's width. Mouse positions are relative
    // to the handle, so the distance is x minus the handle's current place.
    auto drag = [&](int x) {
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(handle, grip + QPoint(x - handle->x(), 0));
        // The offset is worked out again because the handle has moved. After a drag to 300 it is
        // 0; after one stopped at 200 on the way to 50 it is -150, which still points past the
        // limit.
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(x - handle->x(), 0));
        return split->sizes()[0];
    };
    EXPECT_EQ(drag(300), 300);
    // Each drag starts where the last one ended: 50 is held at 200, and 900 is then held at 400.
    EXPECT_EQ(drag(50), ql::QLScanner::kSplitMinimum);
    EXPECT_EQ(drag(900), ql::QLScanner::kSplitMaximum);
}

} // namespace
