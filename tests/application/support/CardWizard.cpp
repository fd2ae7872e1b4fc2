// The wizard on the real core.
#include "CardWizard.h"

#include "AppState.h"
#include "ByteFormat.h"
#include "FoundFilesModel.h"
#include "HomePage.h"
#include "QLDriveNode.h"
#include "QLLocationSaver.h"
#include "QLScanner.h"
#include "QLVolumesHandler.h"
#include "QtPrinters.h"
#include "RealCore.h"
#include "Screenshots.h"
#include "Sha256.h"
#include "Sheets.h"
#include "Skips.h"
#include "TrackButton.h"
#include "VolumeTableModel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <set>
#include <sys/statvfs.h>

namespace apptest {

using testsupport::FatImageBuilder;
using testsupport::FatType;

// Drives the main window through whole scans by clicking its real buttons, over the image files of
// a CardSystem. A flow first inserts its card, then calls open(), since the pages list what is
// mounted when the scan button is clicked; it then checks the page's widgets and grabs each step
// with save(). The saved-files flow continues from the end state of the normal scan. TearDown
// closes leftover sheets and waits for a running scan before it destroys the window, and the image
// files go last.
void CardWizard::SetUp() {
    QSettings().clear(); // no save folder remembered from an earlier test
    if (!FatImageBuilder::ToolsAvailable())
        QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
    ql::MainWindow::setTerminateHandler([] {});
    system = std::make_unique<CardSystem>();
}

void CardWizard::TearDown() {
    if (window) {
        // Closing one sheet can bring up another, so the search is repeated, up to five times.
        for (int i = 0; i < 5; ++i)
            if (QMessageBox* box = window->findChild<QMessageBox*>(QStringLiteral("alertSheet")))
                box->done(0);
        // A scan may still be running after a failed check; the window it reports to must outlive
        // it, so this waits up to two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(ql::AppState::shared().applicationStatus() != ql::StatusScanning, 120000);
    }
    window.reset();
    ql::MainWindow::setTerminateHandler({});
    // The application state is shared by the whole process, so the next test would inherit
    // whatever status is left here.
    ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
    system.reset();
}

void CardWizard::open() {
    window = std::make_unique<ql::MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

// Gives the row in the volume table, or -1 when nothing listed is mounted at that path.
int CardWizard::rowOf(const char* mountPath) const {
    const std::vector<ql::VolumeRow>& rows = window->volumesPage()->volumeModel()->rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mountPath == mountPath) return int(i);
    return -1;
}

void CardWizard::save(const QString& name) {
    QTest::qWait(50); // layouts settle
    // The derived suite supplies the grab and the suffix, which keeps suites from overwriting each
    // other's pictures when their suffixes differ.
    expectAndSaveScreenshot(shot(), name + suffix() + QStringLiteral(".png"));
}

void CardWizard::normalScanOfTheCard() {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume", "ScanDrive");
    system->insertCard(FatType::Fat32, 40, CardSystem::deletedFilesInFolders);
    open();
    window->homePage()->scanButton()->click();
    ql::QLVolumesHandler* volumes = window->volumesPage();
    // The system also has an ext4 root on the fixed disk; it must not be listed, which leaves the
    // card as row 0 of one.
    ASSERT_EQ(rowOf(CardSystem::kMount), 0) << "the card, first and alone";
    EXPECT_EQ(volumes->volumeModel()->rowCount(), 1);
    // No row was clicked, so filled details also show that the page selected the card by itself.
    const ql::QLVolumesHandler::Details& d = volumes->details();
    EXPECT_EQ(d.ready->text(), QStringLiteral("Ready"));
    EXPECT_EQ(d.name->text(), QStringLiteral("CARD"));
    EXPECT_EQ(d.type->text(), QStringLiteral("FAT32"));
    EXPECT_EQ(d.bytesPerBlock->text(), QStringLiteral("512"));
    // The sizes are those of the mounted file system: here the folder that stands for the mount point.
    struct statvfs st;
    ASSERT_EQ(::statvfs(system->root.Host(CardSystem::kMount).c_str(), &st), 0);
    // f_blocks counts units of f_frsize bytes; the cast keeps the product in 64 bits.
    EXPECT_EQ(d.capacity->text(), ql::convertToByteFormat(uint64_t(st.f_blocks) * st.f_frsize));
    ASSERT_TRUE(volumes->nextButton()->isEnabled());
    save(QStringLiteral("card-volumes"));
    volumes->nextButton()->click();

    ql::QLLocationSaver* location = window->locationPage();
    ASSERT_EQ(window->carrierView()->currentWidget(), location);
    // The save folder lies in the test's temporary folder, away from the card being scanned.
    location->locationField()->setText(QString::fromStdString(saves.Join("Recovered")));
    save(QStringLiteral("card-location"));
    location->nextButton()->click();
    ql::QLScanner* scanner = window->scannerPage();
    ASSERT_EQ(window->carrierView()->currentWidget(), scanner) << "the save folder was accepted";

    // Waits up to two minutes for the closing sheet and gives null if none appears.
    QMessageBox* end = visibleSheet(window.get(), 120000);
    ASSERT_NE(end, nullptr) << "the scan ended";
    EXPECT_EQ(end->text(), QStringLiteral("Scan Completed"));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    std::vector<std::string> listed;
    for (int i = 0; i < scanner->listModel()->rowCount(); ++i)
        listed.push_back(scanner->listModel()->rowAt(i)->displayPath);
    // Both lists are sorted, so the order in which the scan finds files does not matter.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (const std::string& path : system->builder->DeletedFiles())
        expected.push_back(std::string(CardSystem::kMount) + path);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(end->informativeText(), QStringLiteral("%1 file(s) found.").arg(expected.size()));
    save(QStringLiteral("card-scan-completed"));
    clickSheetButton(end, QStringLiteral("OK"));
    save(QStringLiteral("card-found-files"));
}

void CardWizard::normalScanOfTheCardSaved() {
    ASSERT_NO_FATAL_FAILURE(normalScanOfTheCard());
    // A skip inside the first flow returns only from that flow and is no fatal failure, so it has
    // to be checked here as well.
    if (IsSkipped()) return;
    ql::QLScanner* scanner = window->scannerPage();
    // The run's folder is named after the time of the save. Fixing the clock at 5 March 2009,
    // 14:07:09 makes the name 05Mar09_14_07_09_Recovered, which is looked up below.
    scanner->setClock([] { return QDateTime(QDate(2009, 3, 5), QTime(14, 7, 9)); });
    scanner->selectAllButton()->click();
    ASSERT_TRUE(scanner->saveButton()->isEnabled());
    scanner->saveButton()->click();
    QMessageBox* end = visibleSheet(window.get(), 120000);
    ASSERT_NE(end, nullptr) << "the save ended";
    EXPECT_EQ(end->text(), QStringLiteral("Save Completed"));
    const std::set<std::string>& deleted = system->builder->DeletedFiles();
    EXPECT_EQ(end->informativeText(), QStringLiteral("%1 file(s) saved.").arg(deleted.size()));
    save(QStringLiteral("card-save-completed"));
    clickSheetButton(end, QStringLiteral("OK"));
    const std::string run = saves.Join("Recovered/05Mar09_14_07_09_Recovered");
    // Recovered files keep their folders below the run's folder. Each is compared by hash with the
    // bytes the builder put on the card before deletion.
    for (const std::string& path : deleted)
        EXPECT_EQ(testsupport::Sha256HexOfFile(run + path),
                  testsupport::Sha256Hex(system->builder->OriginalBytes(path)))
            << path;
}

void CardWizard::attachedImageListed() {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume");
    system->insertCard(FatType::Fat32, 40);
    system->attachImage();
    open();
    window->homePage()->scanButton()->click();
    const int image = rowOf(CardSystem::kImageMount);
    ASSERT_GE(image, 0) << "the image's volume is listed";
    // The attached image must appear beside the card, not in its place; the order of the two rows
    // is left open.
    EXPECT_GE(rowOf(CardSystem::kMount), 0);
    const ql::VolumeRow& row = window->volumesPage()->volumeModel()->rows()[size_t(image)];
    EXPECT_EQ(row.fileSystem, "FAT32");
    EXPECT_EQ(row.devicePath, "/dev/loop7");
    EXPECT_TRUE(row.removable) << "an image counts as removable";
    window->volumesPage()->volumeTable()->selectRow(image);
    EXPECT_TRUE(window->volumesPage()->nextButton()->isEnabled());
    save(QStringLiteral("card-and-image-volumes"));
}

void CardWizard::cardReaderInTheOutline() {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume", "QL_PysicalRefreshVolume");
    system->insertCard(FatType::Fat32, 40);
    open();
    window->homePage()->advanceScanButton()->click();
    ql::DriveOutlineModel* outline = window->volumesPage()->outlineModel();
    const QModelIndex physical = outline->groupIndex(ql::DriveOutlineModel::PhysicalDrives);
    int reader = -1;
    QStringList disks;
    // Other disks may be listed too, so the reader is searched by its label; the collected names
    // go into the failure message.
    for (int i = 0; i < outline->rowCount(physical); ++i) {
        disks << outline->index(i, 0, physical).data().toString();
        if (disks.back() == QStringLiteral("Card Reader (/dev/sdz)")) reader = i;
    }
    ASSERT_GE(reader, 0) << disks.join(QStringLiteral(", ")).toStdString();
    window->volumesPage()->driveOutline()->setCurrentIndex(outline->index(reader, 0, physical));
    const ql::QLVolumesHandler::Details& d = window->volumesPage()->details();
    EXPECT_EQ(d.sectorOrCapacityLabel->text(), QStringLiteral("Capacity:"));
    // For a whole disk this field holds the capacity, as the changed label says. It includes the
    // 2048 sectors before the partition: with a 40 MiB volume, 83968 * 512 = 42991616 bytes.
    EXPECT_EQ(d.sectorsPerBlock->text(), ql::convertToByteFormat(system->cardDiskSectors() * 512));
    EXPECT_EQ(d.type->text(), QStringLiteral("FDisk_partition_scheme")) << "the card's MBR";
    EXPECT_EQ(d.name->text(), QStringLiteral("Card Reader"));
    // Selecting a physical disk must leave the deep scan chosen without a click on it.
    EXPECT_TRUE(window->volumesPage()->deepCell()->isChecked());
    EXPECT_TRUE(window->volumesPage()->nextButton()->isEnabled());
    save(QStringLiteral("card-reader-outline"));
}

} // namespace apptest
