// Saving the ticked files from the results page on the scripted core: the free-space check, the dated
// folder and its name in any locale, failed and saved counts, Stop, a device that goes away, the view
// whose ticks are saved, one run at a time, two runs in one second, and a copy the core cut short.
#include "SaveRun.h"
#include "FreeSpace.h"
#include "ResultTreeModel.h"
#include "ScanPageFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::ScriptedMessage;

// The run folder for moment(): 5 March 2009 at 14:07:09 gives "05Mar09", then "14_07_09".
constexpr char kRunFolder[] = "05Mar09_14_07_09_Recovered";

// Changing only the second is enough to give a later run a folder of its own.
QDateTime moment(int second = 9) {
    return QDateTime(QDate(2009, 3, 5), QTime(14, 7, second));
}

// Starts each test on the results page with three found files of 100, 200 and 300 bytes, 600 in
// all. The clock and the free space are members that a test may change between runs.
class SaveRuns : public apptest::ScanPageFixture {
protected:
    void SetUp() override {
        ScanPageFixture::SetUp();
        core.wholeFiles = true;
        ScriptedMessage batch = message("finished adv Scan");
        batch.scanned = {apptest::scannedRecord("1.JPEG", 100, 10), apptest::scannedRecord("2.JPEG", 200, 20),
                         apptest::scannedRecord("3.JPEG", 300, 30)};
        scanWith(ql::ScanDeep, batch);
        // The lambda reads the member at each call, so assigning to clock later affects the next
        // run without setting the clock again.
        page()->setClock([this] { return clock; });
        ql::FreeSpace::setStatVfs([this](const char*, struct statvfs* result) {
            *result = {};
            // Blocks of one byte make the available block count equal to the number of free bytes,
            // so a test can set the limit to the exact byte.
            result->f_frsize = 1;
            result->f_bavail = free;
            return 0;
        });
    }
    void TearDown() override {
        // The hook is static and captures this fixture, so it must be gone before the object is.
        // The default locale is also shared by the whole process and would leak into later tests.
        ql::FreeSpace::setStatVfs(nullptr);
        QLocale::setDefault(QLocale::system());
        ScanPageFixture::TearDown();
    }

    // Saves and waits for the end alert; false when none came.
    bool save() {
        // Alerts from earlier runs stay in the recorder, so the wait is for one more than there
        // were. Any end alert counts, also one that refuses the run.
        const size_t before = alerts.shown().size();
        page()->saveButton()->click();
        return waitForAlert(before + 1);
    }
    // Needs at least one alert, since back() on an empty list is undefined. Tests assert save() or
    // waitForAlert() first.
    const ql::Alert& lastAlert() const { return alerts.shown().back().alert; }
    std::set<std::string> filesIn(const std::string& folder) const {
        std::set<std::string> names;
        // A folder that was never made gives an empty set; the iterator below would throw for it.
        if (!fs::exists(folder)) return names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string runFolder() const { return saves.Path() + "/" + kRunFolder; }
    std::vector<std::string> recoveryCalls() const {
        std::vector<std::string> calls;
        for (const std::string& call : core.calls())
            if (call.rfind("QL_RecoverFileFromSector", 0) == 0) calls.push_back(call);
        return calls;
    }

    QDateTime clock = moment();
    // 2^40 bytes, far above the 600 needed, so space plays no part unless a test lowers it.
    uint64_t free = uint64_t(1) << 40;
};

struct SpaceCase {
    const char* label;
    int64_t freeMinusTotal;
    bool starts;
};

class SaveRunSpace : public SaveRuns, public testing::WithParamInterface<SpaceCase> {};

TEST_P(SaveRunSpace, StartsOnlyWhenTheTotalFits) {
    page()->selectAllRecoverdFiles(true);
    // The cases give 600 + 0 = 600, which just fits, and 600 - 1 = 599, which does not.
    free = uint64_t(600 + GetParam().freeMinusTotal);
    ASSERT_TRUE(save());
    if (GetParam().starts) {
        EXPECT_EQ(lastAlert().title, QStringLiteral("Save Completed"));
        EXPECT_EQ(filesIn(runFolder()).size(), 3u);
        return;
    }
    EXPECT_EQ(lastAlert().title, QStringLiteral("Insufficient memory"));
    EXPECT_EQ(
        lastAlert().message,
        QStringLiteral("Cannot save the files due to insufficient memory in the selected saving volume. "
                       "Please deselect some of the files or select different volume to save the files. "));
    // The space check has to come before the run folder is created, or a refused run would leave
    // an empty folder behind.
    EXPECT_TRUE(filesIn(saves.Path()).empty()) << "no folder is made";
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    EXPECT_TRUE(recoveryCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(SaveRun, SaveRunSpace,
                         testing::Values(SpaceCase{"TotalEqualToTheFreeSpace", 0, true},
                                         SpaceCase{"OneByteMore", -1, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SaveRuns, CountsAFailedFileAndNamesTheFolderInTheCLocaleWhateverTheDefault) {
    // German spells the short month differently from "Mar", so a name built with the default
    // locale would not match kRunFolder.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The second file gets result 3. That counts as one failure but the run goes on to the third
    // file, unlike the results in SaveRunDeviceGone.
    core.recoverResults = {{2, 3}};
    page()->selectAllRecoverdFiles(true);
    ASSERT_TRUE(save());
    EXPECT_EQ(lastAlert().title, QStringLiteral("Save Completed"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("2 file(s) saved."));
    // The scan's fields are reused with new captions: the one for found files now counts failures,
    // the one for time left counts saved files.
    EXPECT_EQ(page()->foundOrScanField()->text(), QStringLiteral("Failed Save:"));
    EXPECT_EQ(page()->fileFound()->text(), QStringLiteral("1"));
    EXPECT_EQ(page()->timeLeftOrFailedField()->text(), QStringLiteral("Completed Save:"));
    EXPECT_EQ(page()->timeLeftField()->text(), QStringLiteral("2"));
    EXPECT_EQ(page()->scanningOrClusterField()->text(), QStringLiteral("Saving  Location:"));
    EXPECT_EQ(page()->bootSectorField()->text(), QString::fromStdString(runFolder()));
    EXPECT_EQ(filesIn(saves.Path()), std::set<std::string>{kRunFolder});
    EXPECT_EQ(filesIn(runFolder()), (std::set<std::string>{"1.JPEG", "3.JPEG"}));
    EXPECT_EQ(handler().savingLocationPath(), saves.Path()) << "the save location is the base again";
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    EXPECT_TRUE(page()->saveButton()->isEnabled());
    EXPECT_TRUE(page()->homeButton()->isEnabled());
    EXPECT_FALSE(page()->stopSaveButton()->isVisible());
    EXPECT_FALSE(page()->progressIndicator()->isVisible());
}

TEST(SaveRunFolder, IsNamedInTheCLocale) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(ql::SaveRun::folderName(QDateTime(QDate(2010, 12, 31), QTime(0, 0, 1))),
              QStringLiteral("31Dec10_00_00_01_Recovered"));
    // Both trailing slashes are dropped before the folder name is joined on with a single one.
    EXPECT_EQ(ql::SaveRun::runFolder("/media/u/SAVE//", moment()),
              "/media/u/SAVE/05Mar09_14_07_09_Recovered");
    // This test has no fixture to put the locale back. The checks above are EXPECTs, so this line
    // runs even when one fails.
    QLocale::setDefault(QLocale::system());
}

TEST_F(SaveRuns, ShowsSaveModeWhileAFileIsSavedAndStopEndsTheRunAfterIt) {
    // Holds the first recovery open, which gives the test a stable moment in which to look at the
    // page in the middle of a run.
    core.holdRecovery(1);
    page()->selectAllRecoverdFiles(true);
    page()->saveButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return core.waitForHeldRecovery(std::chrono::milliseconds(0)); }, 30000));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusSaving);
    EXPECT_TRUE(page()->stopSaveButton()->isVisible());
    EXPECT_TRUE(page()->progressIndicator()->isVisible());
    EXPECT_EQ(page()->progressIndicator()->maximum(), 3);
    // The list needs a single element type, hence the casts to QWidget*.
    for (QWidget* off :
         {static_cast<QWidget*>(page()->saveButton()), static_cast<QWidget*>(page()->homeButton()),
          static_cast<QWidget*>(page()->backButton()), static_cast<QWidget*>(page()->browseButton()),
          static_cast<QWidget*>(page()->selectAllButton()), static_cast<QWidget*>(page()->searchButton())})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_FALSE(
        page()->treeModel()->setData(page()->treeModel()->rootIndex(), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(tick(0, false)) << "no ticks while saving";

    // Stop is clicked while the first file is still held and only then is it released. That file
    // is finished and the other two are never begun; the other order could let a second file
    // start.
    page()->stopSaveButton()->click();
    core.releaseRecoveries();
    ASSERT_TRUE(waitForAlert(1));
    EXPECT_EQ(lastAlert().title, QStringLiteral("Save Completed"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("1 file(s) saved."));
    EXPECT_EQ(filesIn(runFolder()), std::set<std::string>{"1.JPEG"});

    // A new second gives the next run its own folder, apart from the stopped run's.
    clock = moment(10);
    ASSERT_TRUE(save());
    EXPECT_EQ(lastAlert().message, QStringLiteral("3 file(s) saved.")) << "the stop was for one run";
}

class SaveRunDeviceGone : public SaveRuns, public testing::WithParamInterface<int> {};

TEST_P(SaveRunDeviceGone, EndsTheRunWithDeviceDisconnected) {
    // The first file succeeds and the second gets the result under test, so the run ends with one
    // saved, one failed and the third never asked for.
    core.recoverResults = {{2, GetParam()}};
    page()->selectAllRecoverdFiles(true);
    ASSERT_TRUE(save());
    EXPECT_EQ(lastAlert().title, QStringLiteral("Device Disconnected"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("1 file(s) saved."));
    EXPECT_EQ(recoveryCalls().size(), 2u) << "the run ends before the third file";
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusDisconnected);
    EXPECT_EQ(handler().selectedVoumePath(), "");
    EXPECT_EQ(page()->fileFound()->text(), QStringLiteral("1"));
    for (QWidget* off :
         {static_cast<QWidget*>(page()->saveButton()), static_cast<QWidget*>(page()->selectAllButton()),
          static_cast<QWidget*>(page()->searchButton())})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(page()->homeButton()->isEnabled());
}

// The tests are named after the result, for example "Result1006".
INSTANTIATE_TEST_SUITE_P(SaveRun, SaveRunDeviceGone, testing::Values(1006, 2, 6, 9),
                         [](const auto& info) { return "Result" + std::to_string(info.param); });

TEST_F(SaveRuns, TheSelectedTabDecidesWhoseTicksAreSaved) {
    // Row 0 is ticked in the list and the third file in the tree. The two views keep separate
    // ticks, so the saved file tells which view was used.
    ASSERT_TRUE(tick(0, true));
    page()->treeOrListTabView()->setCurrentIndex(1);
    ql::ResultTreeModel* tree = page()->treeModel();
    ASSERT_TRUE(tree->setData(tree->index(2, 0, tree->rootIndex()), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(save());
    EXPECT_EQ(filesIn(runFolder()), std::set<std::string>{"3.JPEG"});

    // The list's tick from the start is still there, and the tree's tick on the third file is not
    // added to it.
    page()->treeOrListTabView()->setCurrentIndex(0);
    clock = moment(20);
    ASSERT_TRUE(save());
    EXPECT_EQ(filesIn(saves.Path() + "/05Mar09_14_07_20_Recovered"), std::set<std::string>{"1.JPEG"});
}

TEST_F(SaveRuns, ASecondClickStartsNothingWhileARunGoesOn) {
    core.holdRecovery(1);
    page()->selectAllRecoverdFiles(true);
    page()->saveButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return core.waitForHeldRecovery(std::chrono::milliseconds(0)); }, 30000));
    // A disabled button ignores click(), so performSave() is also called directly to reach the
    // run's own guard behind the button.
    page()->saveButton()->click();
    page()->performSave();
    core.releaseRecoveries();
    ASSERT_TRUE(waitForAlert(1));
    // Leaves time for the alert of a wrongly started second run to arrive before the alerts are
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(recoveryCalls().size(), 3u);
}

TEST_F(SaveRuns, TwoRunsInOneSecondShareTheFolderAndNeverOverwrite) {
    page()->selectAllRecoverdFiles(true);
    ASSERT_TRUE(save());
    // The clock has not moved, so this run gets the same folder name and meets its own file names
    // there. The number goes before the extension: "1 (2).JPEG".
    ASSERT_TRUE(save());
    EXPECT_EQ(filesIn(saves.Path()), std::set<std::string>{kRunFolder});
    EXPECT_EQ(filesIn(runFolder()), (std::set<std::string>{"1.JPEG", "2.JPEG", "3.JPEG", "1 (2).JPEG",
                                                           "2 (2).JPEG", "3 (2).JPEG"}));
    EXPECT_EQ(lastAlert().message, QStringLiteral("3 file(s) saved."));
}

TEST_F(SaveRuns, ACopyTheCoreCutShortIsNotCountedAsSaved) {
    // No failing result is scripted here, so the failures have to be found from the copies
    // themselves; all three files end up as failed.
    core.cutFiles = 1;
    page()->selectAllRecoverdFiles(true);
    ASSERT_TRUE(save());
    EXPECT_EQ(lastAlert().message, QStringLiteral("0 file(s) saved."));
    EXPECT_EQ(page()->fileFound()->text(), QStringLiteral("3"));
}

} // namespace
