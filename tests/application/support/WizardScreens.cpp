// The scan wizard's grabs.
#include "WizardScreens.h"

#include "AppState.h"
#include "FoundFilesModel.h"
#include "HomePage.h"
#include "QLDriveNode.h"
#include "QLLocationSaver.h"
#include "QLScanController.h"
#include "QLScanner.h"
#include "QLVolumesHandler.h"
#include "QtPrinters.h"
#include "Screenshots.h"
#include "Sheets.h"
#include "Strings.h"
#include "TrackButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace apptest {

namespace {

// Walks the scan wizard from the home page through volume choice, save folder and scan, checking
// the texts and saving a picture at the states of interest. SetUp describes the same card to the
// fake system root and to the scripted core, so that mount table, volume list and disk list agree.
// Flows start with openWizard and move on with next, which acts on whichever page is current, so
// the order of calls matters. Scans run on a worker inside the scripted core, and its latch lets a
// flow look at the page midway. The application status is shared by the whole process and is put
// back to idle after each test.
constexpr char kCard[] = "/media/tester/CARD";

ql::QLVolumesHandler* volumes(ql::MainWindow& w) {
    return w.volumesPage();
}

} // namespace

// The sysroot and the core's lists are filled before the window exists, so that nothing is read
// from them half made. The order of addVolume calls fixes the rows the flows rely on: card 0, HFS
// 1, NTFS 2.
void WizardScreens::SetUp() {
    QSettings().clear(); // no save folder remembered from an earlier test
    ql::MainWindow::setTerminateHandler([] {});
    root.Mount("/dev/sda1", "/", "ext4");
    root.AddBlockDevice("sdz", 8, 16);
    root.AddBlockDevice("sdz1", 8, 17, "sdz");
    root.Mount("/dev/sdz1", kCard, "vfat");
    _driveInfo& card = core.addVolume(kCard, "FAT32", "/dev/sdz1");
    card.m_dwSectorsPerCluster = 64;
    card.m_dwFreeBlocks = 210432;
    // 210432 blocks of 64 sectors of 512 bytes are 6895435776 bytes, which the details show as
    // 6.42 GB.
    card.m_ullFreeBytes = 210432ull * 64 * 512;
    card.m_ullTotalBytes = 7948206080ull;
    _driveInfo& mac = core.addVolume("/media/tester/Macintosh", "HFS", "/dev/sdy2", false);
    mac.m_dwSectorsPerCluster = 8;
    mac.m_dwFreeBlocks = 1200000;
    mac.m_ullFreeBytes = 1200000ull * 4096;
    mac.m_ullTotalBytes = 250059350016ull;
    core.addVolume("/media/tester/Windows", "NTFS", "/dev/sdy1", false);
    // The number in the name packs the device numbers of sdz above: 8 * 1048576 + 16 = 8388624,
    // which is how the outline comes to show /dev/sdz. The block count matches the card too:
    // 15523840 * 512 = 7948206080 bytes.
    core.addDisk("disk8388624", "MBR", 15523840, "USB Card Reader");
    window = std::make_unique<ql::MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

void WizardScreens::TearDown() {
    if (!window) return;
    // A flow that failed midway may have left the worker on the latch; unless it is let go first,
    // the status could not leave StatusScanning below.
    core.releaseScans();
    for (int i = 0; i < 5; ++i) {
        if (QMessageBox* box = window->findChild<QMessageBox*>(QStringLiteral("alertSheet"))) box->done(0);
        if (QFileDialog* dialog = window->findChild<QFileDialog*>(QStringLiteral("folderChooser")))
            dialog->reject();
    }
    // Waits for the scan to end, not for idle, because a disconnect leaves StatusDisconnected
    // behind.
    QTRY_VERIFY_WITH_TIMEOUT(ql::AppState::shared().applicationStatus() != ql::StatusScanning, 30000);
    window.reset();
    ql::MainWindow::setTerminateHandler({});
    // The state outlives the window, so without this the next test would start with the status of
    // this one.
    ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
}

void WizardScreens::openWizard(int tab) {
    ql::TrackButton* button =
        tab == 0 ? window->homePage()->scanButton() : window->homePage()->advanceScanButton();
    button->click();
    ASSERT_EQ(window->carrierView()->currentWidget(), volumes(*window));
    QTest::qWait(50);
}

// Pages name their forward button differently, so both names are tried, within the current page
// only. A disabled button would swallow the click without a sign, hence the check before it.
void WizardScreens::next() {
    QWidget* page = window->carrierView()->currentWidget();
    ASSERT_NE(page, nullptr);
    QPushButton* button = page->findChild<QPushButton*>(QStringLiteral("mNextButton"));
    if (!button) button = page->findChild<QPushButton*>(QStringLiteral("mSearchButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
}

QMessageBox* WizardScreens::sheet() {
    return visibleSheet(window.get());
}

void WizardScreens::closeSheet(QMessageBox* box) {
    clickSheetButton(box, QStringLiteral("OK"));
}

void WizardScreens::save(const QString& name) {
    QTest::qWait(50); // layouts settle
    expectAndSaveScreenshot(shot(), name + suffix() + QStringLiteral(".png"));
}

void WizardScreens::volumeTableWithTheCard() {
    openWizard(0);
    const ql::QLVolumesHandler::Details& d = volumes(*window)->details();
    // Nothing has been clicked in the table yet: the first volume is selected on arrival.
    EXPECT_EQ(volumes(*window)->volumeTable()->currentIndex().row(), 0);
    EXPECT_EQ(d.ready->text(), QStringLiteral("Ready"));
    EXPECT_EQ(d.name->text(), QStringLiteral("CARD"));
    EXPECT_EQ(d.type->text(), QStringLiteral("FAT32"));
    EXPECT_EQ(d.serial->text(), QStringLiteral("-"));
    EXPECT_EQ(d.sectorsPerBlock->text(), QStringLiteral("64"));
    EXPECT_EQ(d.bytesPerBlock->text(), QStringLiteral("512"));
    EXPECT_EQ(d.freeBlocks->text(), QStringLiteral("210432"));
    EXPECT_EQ(d.availableSpace->text(), QStringLiteral("6.42 GB"));
    // 7948206080 bytes divided by 1024 three times is 7.40.
    EXPECT_EQ(d.capacity->text(), QStringLiteral("7.40 GB"));
    EXPECT_TRUE(volumes(*window)->nextButton()->isEnabled());
    save(QStringLiteral("wizard-volumes"));
}

void WizardScreens::volumeTableWithAnHfsVolume() {
    openWizard(0);
    volumes(*window)->volumeTable()->selectRow(1);
    const ql::QLVolumesHandler::Details& d = volumes(*window)->details();
    EXPECT_EQ(d.ready->text(), QStringLiteral("Not Ready"));
    EXPECT_EQ(d.type->text(), QStringLiteral("HFS"));
    // An HFS volume can be selected and its details read, but the wizard goes no further with it.
    EXPECT_FALSE(volumes(*window)->nextButton()->isEnabled());
    save(QStringLiteral("wizard-volumes-hfs"));
}

void WizardScreens::outlineWithTheDisk() {
    openWizard(1);
    ql::QLVolumesHandler* page = volumes(*window);
    ql::DriveOutlineModel* model = page->outlineModel();
    // Disks are children of their group's row, so the group's index has to be given as the parent.
    const QModelIndex disk = model->index(0, 0, model->groupIndex(ql::DriveOutlineModel::PhysicalDrives));
    ASSERT_TRUE(disk.isValid());
    EXPECT_EQ(disk.data().toString(), QStringLiteral("USB Card Reader (/dev/sdz)"));
    page->driveOutline()->setCurrentIndex(disk);
    const ql::QLVolumesHandler::Details& d = page->details();
    EXPECT_EQ(d.sectorOrCapacityLabel->text(), QStringLiteral("Capacity:"));
    // For a disk this field is reused for the capacity, under the label checked above, and the
    // free-blocks field is hidden.
    EXPECT_EQ(d.sectorsPerBlock->text(), QStringLiteral("7.40 GB"));
    EXPECT_EQ(d.bytesPerBlock->text(), QStringLiteral("512"));
    EXPECT_FALSE(d.freeBlocks->isVisible());
    EXPECT_TRUE(page->deepCell()->isChecked());
    // A whole disk can only be scanned deep, so that choice is already made and the quick one is
    // closed.
    EXPECT_FALSE(page->quickCell()->isEnabled());
    EXPECT_TRUE(page->nextButton()->isEnabled());
    save(QStringLiteral("wizard-outline-disk"));
}

void WizardScreens::saveLocationAndItsChooser() {
    openWizard(0);
    next();
    ql::QLLocationSaver* page = window->locationPage();
    ASSERT_EQ(window->carrierView()->currentWidget(), page);
    EXPECT_TRUE(page->locationField()->text().endsWith(QStringLiteral("/RecoveredFiles/")));
    // The field holds a full path, with the home folder written out.
    EXPECT_FALSE(page->locationField()->text().startsWith(QLatin1Char('~')));
    save(QStringLiteral("wizard-location"));

    page->browseButton()->click();
    QFileDialog* dialog = nullptr;
    // The chooser is created by the click, so it is looked up on each try until it exists and is
    // visible.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = window->findChild<QFileDialog*>(QStringLiteral("folderChooser"))) &&
                                 dialog->isVisible(),
                             10000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose Folder"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Select"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    QTest::qWait(300); // the folder's listing
    save(QStringLiteral("wizard-choose-folder"));
    dialog->reject();
}

void WizardScreens::saveLocationOnTheCardRefused() {
    openWizard(0);
    next();
    ql::QLLocationSaver* page = window->locationPage();
    // A folder on the volume being scanned must be refused, as saving there could overwrite the
    // deleted files. The wizard stays on this page after the sheet.
    page->locationField()->setText(QString::fromLatin1(kCard) + QStringLiteral("/Recovered"));
    next();
    expectSheet(ql::Strings::get("Invalid_path"), ql::Strings::get("Enter_save_path_expln"),
                QStringLiteral("wizard-invalid-path"));
    EXPECT_EQ(window->carrierView()->currentWidget(), page);
}

void WizardScreens::deepScanHeldPausedAndCompleted() {
    ScriptedMessage batch = message("finished adv Scan");
    batch.scanned = {scannedRecord("1.JPEG", 2100000, 8192), scannedRecord("2.PNG", 640000, 12288),
                     scannedRecord("12.JPEG", 3400000, 40960)};
    // The two steps add up to 2000000 + 1880960 = 3880960 sectors, exactly a quarter of the range
    // of 15523840.
    core.scanMessages = {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 15523840),
                         message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 2000000),
                         message("TOB_Q_L_SECTOR_SCAN_SET_STEP", 1880960),
                         message("CHECK_FILE", 0, "12.JPEG"),
                         message("No of Files", 12),
                         batch};
    // Five of the six messages go out before the latch: range, both steps, the file name and the
    // count. The batch of records stays back, so the page is seen scanning with its list still to
    // come.
    core.holdScans(5);
    openWizard(1);
    ql::QLVolumesHandler* volumesPage = volumes(*window);
    ql::DriveOutlineModel* model = volumesPage->outlineModel();
    volumesPage->driveOutline()->setCurrentIndex(
        model->index(0, 0, model->groupIndex(ql::DriveOutlineModel::LogicalDrives)));
    // A logical drive allows other kinds of scan, so deep has to be chosen here.
    volumesPage->deepCell()->click();
    next();
    chooseSaveFolderAndGoOn();
    ql::QLScanner* page = window->scannerPage();
    ASSERT_EQ(window->carrierView()->currentWidget(), page);
    QTRY_VERIFY_WITH_TIMEOUT(core.waitForHeldScan(std::chrono::milliseconds(0)), 30000);
    // Messages arrive from the worker some time after it reached the latch; the file name and the
    // time left are waited for before the other fields are compared.
    QTRY_COMPARE_WITH_TIMEOUT(page->fileFound()->text(), QStringLiteral("12.JPEG"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page->timeLeftField()->text().trimmed().size() > 0, 10000);
    EXPECT_EQ(page->scanningOrClusterField()->text(), QStringLiteral("Scan Sector No:"));
    // The field shows the sum of the steps, not the last one.
    EXPECT_EQ(page->bootSectorField()->text(), QStringLiteral("3880960"));
    EXPECT_EQ(page->foundOrScanField()->text(), QStringLiteral("Found:"));
    EXPECT_EQ(page->timeLeftOrFailedField()->text(), QStringLiteral("Time Left:"));
    EXPECT_EQ(page->fileFoundField()->text(), QStringLiteral("12"));
    EXPECT_EQ(page->progressIndicator()->value() * 4, page->progressIndicator()->maximum())
        << "a quarter of the disk";
    EXPECT_TRUE(page->pauseButton()->isVisible());
    EXPECT_TRUE(page->stopButton()->isVisible());
    EXPECT_FALSE(page->homeButton()->isEnabled());
    save(QStringLiteral("wizard-deep-scanning"));

    // The worker stays on the latch through pause and resume, so these checks cover the page's
    // button and not the core.
    page->pauseButton()->click();
    EXPECT_EQ(page->pauseButton()->text(), QStringLiteral("Resume"));
    save(QStringLiteral("wizard-deep-paused"));
    page->pauseButton()->click();
    EXPECT_EQ(page->pauseButton()->text(), QStringLiteral("Pause"));

    core.releaseScans();
    QMessageBox* box = sheet();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Scan Completed"));
    // The total comes from the three records of the batch, not from the 12 announced while
    // scanning.
    EXPECT_EQ(box->informativeText(), QStringLiteral("3 file(s) found."));
    EXPECT_EQ(page->listModel()->rowCount(), 3);
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    save(QStringLiteral("wizard-scan-completed"));
    closeSheet(box);
    // Ticking a single row is enough to enable saving.
    page->listModel()->setData(page->listModel()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    save(QStringLiteral("wizard-found-files"));
}

// Types the path instead of using the chooser. The folder lies in a temporary directory away from
// the card, so the page accepts it; the location page must be current, since next presses that
// page's button.
void WizardScreens::chooseSaveFolderAndGoOn() {
    window->locationPage()->locationField()->setText(QString::fromStdString(saves.Join("Recovered")));
    next();
}

// Texts and picture are taken before the sheet is closed, as the box may be gone afterwards.
void WizardScreens::expectSheet(const QString& title, const QString& message, const QString& name) {
    QMessageBox* box = sheet();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), title);
    EXPECT_EQ(box->informativeText(), message);
    save(name);
    closeSheet(box);
}

void WizardScreens::scanEndedByADisconnect() {
    // No batch is sent before the disconnect, which is why the sheet reports 0 files.
    core.scanMessages = {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 400),
                         message("Progress_Message", 0, "/DCIM/100CANON"), message("disconnected")};
    openWizard(0);
    next();
    chooseSaveFolderAndGoOn();
    expectSheet(QStringLiteral("Device Disconnected."), QStringLiteral("0 file(s) found."),
                QStringLiteral("wizard-disconnected"));
    // Closing the sheet does not bring the status back to idle.
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusDisconnected);
}

// The card was there when it was picked; its absence shows when Next leaves the location page, and
// the sheet then comes in place of a scan, with the status still idle.
void WizardScreens::volumeGoneBeforeTheScan() {
    openWizard(0);
    next();
    core.volumes.clear(); // the card is taken out while the save folder is chosen
    chooseSaveFolderAndGoOn();
    expectSheet(QStringLiteral("Device not found or not selected for Scan. "),
                QStringLiteral("Please select a volume for scan."),
                QStringLiteral("wizard-device-not-found"));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
}

} // namespace apptest
