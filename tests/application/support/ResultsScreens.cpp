// The results page's and the search page's grabs.
#include "ResultsScreens.h"

#include "AppState.h"
#include "FoundFilesModel.h"
#include "FreeSpace.h"
#include "InformationTabs.h"
#include "QLScanner.h"
#include "QLSearchHandler.h"
#include "QtPrinters.h"
#include "ResultTreeModel.h"
#include "Sheets.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <sys/statvfs.h>

namespace apptest {

namespace {

// A small picture with some colour in it, as PNG bytes.
std::string pictureBytes() {
    // The painted width of 320 is also the upper bound that listTreeAndInformation sets for the
    // preview, so a wider picture here means changing that check too.
    QImage image(320, 220, QImage::Format_RGB32);
    QLinearGradient sky(0, 0, 0, 220);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(250, 220, 160));
    QPainter painter(&image);
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(250, 200, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(240, 60), 30, 30);
    painter.setBrush(QColor(40, 110, 60));
    painter.drawRect(0, 170, 320, 50);
    // The painter must let go of the image before it is saved below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Both times are fixed at 14:07:09 on 5 March 2009, which the information tab is expected to show
// as "05/03/2009 02:07 PM".
_FindFileStructs photo(const std::string& folder, const std::string& name, uint32_t size) {
    _FindFileStructs r = normalRecord(folder, name, size);
    r.m_Created = CGoodTime(2009, 3, 5, 14, 7, 9, 0);
    r.m_Modified = CGoodTime(2009, 3, 5, 14, 7, 9, 0);
    return r;
}

// Looks at column 0 of the direct children only and gives an invalid index when nothing matches.
// An invalid parent stands for the top level, so after a miss the next lookup in a chain searches
// the top rows; the caller therefore checks the last index it gets.
QModelIndex childNamed(const QAbstractItemModel* model, const QModelIndex& parent, const QString& name) {
    for (int i = 0; i < model->rowCount(parent); ++i)
        if (model->index(i, 0, parent).data().toString() == name) return model->index(i, 0, parent);
    return {};
}

} // namespace

void ResultsScreens::TearDown() {
    // A recovery still held would keep the application in its saving state, so the release has to
    // come before the wait. The window is null when a test ended before it was made.
    core.releaseRecoveries();
    if (window)
        QTRY_VERIFY_WITH_TIMEOUT(ql::AppState::shared().applicationStatus() != ql::StatusSaving, 30000);
    // The replacement from saveRefusedForSpace is set through a static call and would otherwise
    // outlast this fixture and reach later tests.
    ql::FreeSpace::setStatVfs(nullptr);
    WizardScreens::TearDown();
}

void ResultsScreens::scanTheCard() {
    // With wholeFiles the core writes as many bytes as the record's size. The photos carry exactly
    // the size of the PNG, so each is recovered as a complete picture, while the other two files
    // get its bytes repeated or cut to their own length.
    core.recoverContent = pictureBytes();
    core.wholeFiles = true;
    const auto size = uint32_t(core.recoverContent.size());
    ScriptedMessage batch = message("finished scan");
    // The later expectations count on these five records: three names contain "jpg" in either
    // case, and Thumbs.db with 24576 bytes is the one file of 24 KB.
    batch.normal = {photo("/DCIM/100CANON/", "IMG_0001.JPG", size),
                    photo("/DCIM/100CANON/", "IMG_0002.JPG", size),
                    photo("/DCIM/100CANON/", "Birthday party.jpg", size), photo("/DCIM/", "Thumbs.db", 24576),
                    photo("/Documents/", "Letter to Anna.txt", 4200)};
    // The script has to be in place before the wizard reaches the results page, because the core
    // reads it while the scan runs.
    core.scanMessages = {message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 400), batch};
    openWizard(0);
    next();
    chooseSaveFolderAndGoOn();
    // A fixed clock keeps whatever the page reads from it the same from one grab to the next.
    window->scannerPage()->setClock([] { return QDateTime(QDate(2009, 3, 5), QTime(14, 7, 9)); });
    QMessageBox* box = sheet();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->text(), QStringLiteral("Scan Completed"));
    closeSheet(box);
}

void ResultsScreens::listTreeAndInformation() {
    // A fatal failure inside scanTheCard returns only from that function; the wrapper makes this
    // one stop as well.
    ASSERT_NO_FATAL_FAILURE(scanTheCard());
    ql::QLScanner* page = window->scannerPage();
    ql::FoundFilesModel* list = page->listModel();
    ASSERT_EQ(list->rowCount(), 5);
    ASSERT_TRUE(list->setData(list->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(list->setData(list->index(2, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(page->saveButton()->isEnabled());
    save(QStringLiteral("results-list"));

    page->treeOrListTabView()->setCurrentIndex(1);
    QTreeView* tree = page->treeView();
    tree->expandAll();
    const QAbstractItemModel* model = tree->model();
    // The model's first row is the root that holds the folders, so the search for DCIM starts
    // below it.
    const QModelIndex dcim = childNamed(model, model->index(0, 0), QStringLiteral("DCIM"));
    const QModelIndex canon = childNamed(model, dcim, QStringLiteral("100CANON"));
    const QModelIndex first = childNamed(model, canon, QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(first.isValid());
    // One of the three photos in 100CANON is ticked, so that folder is partly checked, and the
    // state must carry on up to DCIM.
    ASSERT_TRUE(page->treeModel()->setData(first, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(canon.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    EXPECT_EQ(dcim.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    tree->setCurrentIndex(first);
    page->informationTab()->setCurrentIndex(3);
    const ql::FileInformationFields f = page->informationTab()->fields();
    EXPECT_EQ(f.recoverable, QStringLiteral("100%"));
    EXPECT_EQ(f.created, QStringLiteral("05/03/2009 02:07 PM"));
    EXPECT_EQ(f.fileName, QStringLiteral("IMG_0001.JPG"));
    save(QStringLiteral("results-tree-information"));

    page->informationTab()->setCurrentIndex(1);
    EXPECT_EQ(page->informationTab()->imageNameField()->text(), QStringLiteral("IMG_0001.JPG"));
    // The picture is 320 wide: the preview may shrink it but not enlarge it, and it must fit the
    // label that shows it.
    const QSize shown = page->informationTab()->imagePreview()->pixmap().size();
    EXPECT_TRUE(shown.width() > 100 && shown.width() <= 320) << "scaled to fit, never cropped";
    EXPECT_LE(shown.width(), page->informationTab()->imagePreview()->width());
    save(QStringLiteral("results-picture"));

    // A folder has no picture to preview, so choosing one after a photo must replace the photo's
    // name with "NA".
    tree->setCurrentIndex(canon);
    EXPECT_EQ(page->informationTab()->imageNameField()->text(), QStringLiteral("NA"));
    save(QStringLiteral("results-picture-folder"));
}

void ResultsScreens::saveHeldAtAFileAndCompleted() {
    ASSERT_NO_FATAL_FAILURE(scanTheCard());
    ql::QLScanner* page = window->scannerPage();
    // The first recovery returns 3 and counts as failed; the third is held after its file is
    // written. While it waits, one file has failed and one is completed. Once released, the rest
    // succeed, which makes 4 of 5 saved.
    core.recoverResults = {{1, 3}};
    core.holdRecovery(3);
    page->selectAllButton()->click();
    page->saveButton()->click();
    // The zero timeout makes each check a poll, so the GUI thread keeps serving events between
    // checks instead of blocking on the latch.
    QTRY_VERIFY_WITH_TIMEOUT(core.waitForHeldRecovery(std::chrono::milliseconds(0)), 30000);
    // The core can reach the hold before the page has shown the second file's result, so the field
    // is waited for and the others are read after it.
    QTRY_COMPARE_WITH_TIMEOUT(page->timeLeftField()->text(), QStringLiteral("1"), 10000);
    EXPECT_EQ(page->scanningOrClusterField()->text(), QStringLiteral("Saving  Location:"));
    EXPECT_EQ(page->foundOrScanField()->text(), QStringLiteral("Failed Save:"));
    EXPECT_EQ(page->fileFound()->text(), QStringLiteral("1"));
    EXPECT_EQ(page->timeLeftOrFailedField()->text(), QStringLiteral("Completed Save:"));
    EXPECT_TRUE(page->stopSaveButton()->isVisible());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    save(QStringLiteral("results-saving"));
    core.releaseRecoveries();
    expectSheet(QStringLiteral("Save Completed"), QStringLiteral("4 file(s) saved."),
                QStringLiteral("results-save-completed"));
}

void ResultsScreens::saveRefusedForSpace() {
    ASSERT_NO_FATAL_FAILURE(scanTheCard());
    // Two free blocks of 4096 bytes are 8192 bytes, less than Thumbs.db alone needs, so the save
    // must be refused whatever the size of the photos.
    ql::FreeSpace::setStatVfs([](const char*, struct statvfs* result) {
        *result = {};
        result->f_frsize = 4096;
        result->f_bavail = 2;
        return 0;
    });
    window->scannerPage()->selectAllButton()->click();
    window->scannerPage()->saveButton()->click();
    expectSheet(
        QStringLiteral("Insufficient memory"),
        QStringLiteral("Cannot save the files due to insufficient memory in the selected saving volume. "
                       "Please deselect some of the files or select different volume to save the files. "),
        QStringLiteral("results-insufficient-memory"));
}

void ResultsScreens::saveEndedByADisconnect() {
    ASSERT_NO_FATAL_FAILURE(scanTheCard());
    // The third recovery returns 6, which ends the save as a disconnect; the two files before it
    // stay counted as saved.
    core.recoverResults = {{3, 6}};
    window->scannerPage()->selectAllButton()->click();
    window->scannerPage()->saveButton()->click();
    expectSheet(QStringLiteral("Device Disconnected"), QStringLiteral("2 file(s) saved."),
                QStringLiteral("results-save-disconnected"));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusDisconnected);
}

void ResultsScreens::searchPageWithMatches() {
    ASSERT_NO_FATAL_FAILURE(scanTheCard());
    window->scannerPage()->searchButton()->click();
    ql::QLSearchHandler* search = window->searchPage();
    ASSERT_EQ(window->carrierView()->currentWidget(), search);
    // The lower-case text has to find both .JPG names as well as the .jpg one, hence 3 files.
    search->fileNameField()->setText(QStringLiteral("jpg"));
    search->searchButton()->click();
    expectSheet(QStringLiteral("Search Completed"), QStringLiteral("3 file(s) found."),
                QStringLiteral("search-completed"));
    search->checkAllFilesButton()->click();
    EXPECT_TRUE(search->saveButton()->isEnabled());
    save(QStringLiteral("search-matches"));

    search->nameOrSize()->button(ql::QLSearchHandler::BySize)->click();
    search->smallOrEqualOrBig()->button(ql::QLSearchHandler::Equal)->click();
    // The field counts in KB: 24 × 1024 = 24576, the size of Thumbs.db.
    search->fileSizeField()->setText(QStringLiteral("24"));
    search->searchButton()->click();
    expectSheet(QStringLiteral("Search Completed"), QStringLiteral("1 file(s) found."),
                QStringLiteral("search-by-size-completed"));
    save(QStringLiteral("search-by-size"));
}

} // namespace apptest
