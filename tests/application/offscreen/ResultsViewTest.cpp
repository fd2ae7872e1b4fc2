// The results page after a scan: the tree tab beside the list (ticks of their own, select-all per view),
// Browse, and the information tabs: the picture and text previews and the information fields, with the
// limits of the preview copy.
#include "InformationTabs.h"
#include "Launcher.h"
#include "Resources.h"
#include "ResultTreeModel.h"
#include "ScanPageFixture.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::normalRecord;
using apptest::ScriptedMessage;

ScriptedMessage normalBatch(std::vector<_FindFileStructs> records) {
    ScriptedMessage m = message("finished scan");
    m.normal = std::move(records);
    return m;
}

_FindFileStructs datedRecord(const std::string& folder, const std::string& name, uint32_t size,
                             const CGoodTime& created, const CGoodTime& modified) {
    _FindFileStructs r = normalRecord(folder, name, size);
    r.m_Created = created;
    r.m_Modified = modified;
    return r;
}

// Makes a real 48 x 32 picture in memory, so the preview can be checked by its size. The colour
// factors keep each channel within 255: 47 * 5 is 235 and 31 * 7 is 217.
std::string pngBytes() {
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class ResultsView : public apptest::ScanPageFixture {
protected:
    ql::ResultTreeModel* tree() const { return page()->treeModel(); }
    ql::InformationTabs* tabs() const { return page()->informationTab(); }
    QModelIndex node(std::initializer_list<int> path) const {
        QModelIndex index = tree()->rootIndex();
        for (int row : path)
            index = tree()->index(row, 0, index);
        return index;
    }
    int treeState(std::initializer_list<int> path) const {
        return node(path).data(Qt::CheckStateRole).toInt();
    }
    // Hands back the model's answer, so a refused tick is visible to the caller as false.
    bool tickNode(std::initializer_list<int> path, bool on) {
        return tree()->setData(node(path), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // The tree is tab 1 and the list tab 0.
    void showTree() { page()->treeOrListTabView()->setCurrentIndex(1); }
    void showList() { page()->treeOrListTabView()->setCurrentIndex(0); }
    // Clearing first leaves this node as the only selected one, whatever was selected before.
    void selectNode(std::initializer_list<int> path) {
        page()->treeView()->selectionModel()->select(node(path), QItemSelectionModel::ClearAndSelect);
    }
    // The information item with this identifier ("2" picture, "3" text, "4" information).
    void showItem(int id) { tabs()->setCurrentIndex(id - 1); }
    // The pixmaps are compared as images because that compares their pixels.
    bool showsNotAvailable() const {
        return tabs()->imagePreview()->pixmap().toImage() ==
               ql::Resources::pixmap(QStringLiteral("NotAvailable.tif")).toImage();
    }
    // The folder may not exist before the first copy, and a directory iterator would throw then,
    // so a missing folder counts as no copies.
    size_t previewCopies() const {
        const fs::path temp = fs::path(saves.Path()) / ".temp";
        if (!fs::exists(temp)) return 0;
        return size_t(std::distance(fs::directory_iterator(temp), fs::directory_iterator()));
    }
};

// root -> DCIM -> {f1, SUB -> {f2}}, and NOTES.TXT on the list only.
TEST_F(ResultsView, TheTreeTicksInThreeStatesApartFromTheList) {
    scanWith(ql::ScanNormal,
             normalBatch({normalRecord("/DCIM/", "F1.JPG", 100), normalRecord("/DCIM/SUB/", "F2.JPG", 200)}));
    showTree();
    QCheckBox* all = page()->selectAllButton();
    ASSERT_EQ(tree()->rowCount(node({0})), 2);

    // F1 alone gives 100 bytes and mixed states above it, yet it is enough to enable saving.
    ASSERT_TRUE(tickNode({0, 0}, true));
    EXPECT_EQ(treeState({0}), int(Qt::PartiallyChecked));
    EXPECT_EQ(treeState({}), int(Qt::PartiallyChecked));
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(page()->saveButton()->isEnabled());
    EXPECT_EQ(page()->totalSelectedTreeFileSize(), 100u);

    // F2 is the only file in SUB, so this one tick completes SUB, DCIM and the root, and
    // select-all follows; the tree total becomes 300.
    ASSERT_TRUE(tickNode({0, 1, 0}, true));
    EXPECT_EQ(treeState({0, 1}), int(Qt::Checked));
    EXPECT_EQ(treeState({0}), int(Qt::Checked));
    EXPECT_EQ(treeState({}), int(Qt::Checked));
    EXPECT_TRUE(all->isChecked());
    EXPECT_TRUE(page()->selectAllTree());

    EXPECT_EQ(page()->totalSelectedListFileSize(), 0u) << "the list keeps its own ticks";
    // One select-all box and one save button serve both views, so switching tabs has to reload
    // their state from the ticks of the view now shown.
    showList();
    EXPECT_FALSE(all->isChecked()) << "the list's own select-all";
    EXPECT_FALSE(page()->saveButton()->isEnabled());
    ASSERT_TRUE(tick(0, true));
    EXPECT_EQ(page()->totalSelectedTreeFileSize(), 300u);
    showTree();
    EXPECT_TRUE(all->isChecked());

    ASSERT_TRUE(tickNode({}, false));
    for (auto path : {std::initializer_list<int>{}, {0}, {0, 0}, {0, 1}, {0, 1, 0}})
        EXPECT_EQ(treeState(path), int(Qt::Unchecked));
    EXPECT_FALSE(all->isChecked());
    EXPECT_EQ(page()->totalSelectedTreeFileSize(), 0u);
    EXPECT_FALSE(page()->saveButton()->isEnabled());
    EXPECT_EQ(page()->totalSelectedListFileSize(), 100u) << "the list's tick stays";

    // The click acts on the visible tree only: both of its files are ticked, while the list keeps
    // its single tick.
    all->click();
    EXPECT_EQ(treeState({0, 1, 0}), int(Qt::Checked));
    EXPECT_EQ(page()->treeModel()->ticks().count(), 2u);
    EXPECT_EQ(page()->listModel()->ticks().count(), 1u);
}

TEST_F(ResultsView, TheTreeIsRootedAtTheDisksModelAfterAWholeDiskScan) {
    ScriptedMessage batch = message("finished adv Scan");
    batch.scanned = {apptest::scannedRecord("1.JPEG", 10), apptest::scannedRecord("2.PNG", 20)};
    scanWith(ql::ScanPhysical, batch);
    // The files lie directly under the root, here named by the disk's model and not by a path.
    EXPECT_EQ(node({}).data().toString(), QStringLiteral("USB Card Reader"));
    EXPECT_EQ(tree()->rowCount(node({})), 2);
    EXPECT_EQ(node({1}).data().toString(), QStringLiteral("2.PNG"));
}

TEST_F(ResultsView, AScanThatFindsNothingShowsTheRootAlone) {
    scanWith(ql::ScanNormal, message("No of Files", 0));
    // Without a parent the count covers the root row itself, hence 1; the second count is of the
    // files below it.
    EXPECT_EQ(tree()->rowCount(), 1);
    EXPECT_EQ(tree()->rowCount(node({})), 0);
    EXPECT_FALSE(page()->saveButton()->isEnabled());
}

TEST_F(ResultsView, TreeTicksAreRefusedAwayFromTheIdleStatus) {
    scanWith(ql::ScanNormal, normalBatch({normalRecord("/", "A.TXT", 1)}));
    // The same tick is tried twice and only the status differs, so the refusal can come from
    // nothing else and must not outlast the return to idle.
    ql::AppState::shared().setApplicationStatusTo(ql::StatusSaving);
    EXPECT_FALSE(tickNode({}, true));
    ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
    EXPECT_TRUE(tickNode({}, true));
}

TEST_F(ResultsView, BrowseHandsTheSaveFolderToTheFileManagerAsAFileUrl) {
    // The blanks and the # in the name test the encoding: an unescaped # would start a URL
    // fragment, and the path read back below would be cut off there.
    testsupport::TempDir odd("quenlo test #1 ");
    handler().setSavingLocationPath(odd.Path());
    scanWith(ql::ScanNormal, normalBatch({normalRecord("/", "A.TXT", 1)}));
    page()->browseButton()->click();
    ASSERT_EQ(launcher.calls().size(), 1u);
    EXPECT_EQ(launcher.calls()[0].kind, QStringLiteral("folder"));
    const QString url = launcher.calls()[0].argument;
    EXPECT_TRUE(url.startsWith(QStringLiteral("file:///"))) << url.toStdString();
    EXPECT_EQ(QUrl(url).toLocalFile(), QString::fromStdString(odd.Path()));

    // As root for a user who started the application through pkexec: xdg-open runs as that user.
    if (::geteuid() != 0 || ql::Launcher::systemProgram(QStringLiteral("xdg-open")).isEmpty()) return;
    ::setenv("PKEXEC_UID", "65534", 1);
    // The variable is set only around this call, so that later tests do not see it. The expected
    // command starts with runuser and ends with the URL.
    const std::vector<std::string> argv = ql::Launcher::showFolderCommand(url);
    ::unsetenv("PKEXEC_UID");
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv.front(), "/usr/sbin/runuser");
    EXPECT_EQ(argv.back(), url.toStdString());
}

TEST_F(ResultsView, AFolderNodeShowsNotAvailableAndMakesNoCopy) {
    // The core would deliver a valid picture, so a copy made for the folder by mistake would show
    // in the preview and in the counts.
    core.recoverContent = pngBytes();
    scanWith(ql::ScanNormal, normalBatch({normalRecord("/DCIM/", "A.JPG", 300)}));
    showTree();
    for (int id : {2, 3, 4}) {
        showItem(id);
        selectNode({0});
    }
    showItem(2);
    EXPECT_TRUE(showsNotAvailable());
    EXPECT_EQ(tabs()->imageNameField()->text(), QStringLiteral("NA"));
    EXPECT_EQ(tabs()->asciiTextField()->toPlainText(), QStringLiteral("NA"));
    const ql::FileInformationFields f = tabs()->fields();
    for (const QString& field :
         {f.fileName, f.size, f.description, f.location, f.created, f.modified, f.recoverable})
        EXPECT_EQ(field, QStringLiteral("NA"));
    EXPECT_EQ(core.recoveries(), 0);
    EXPECT_EQ(previewCopies(), 0u) << ".temp stays empty";
}

TEST_F(ResultsView, ChangingTheViewShowsItsOwnFileNotTheOtherViewsCopy) {
    core.recoverContent = pngBytes();
    scanWith(ql::ScanNormal,
             normalBatch({normalRecord("/DCIM/", "A.JPG", uint32_t(core.recoverContent.size())),
                          normalRecord("/", "NOTES.TXT", 10)}));
    showItem(2);
    page()->listView()->selectRow(0);
    ASSERT_FALSE(showsNotAvailable());
    showTree();
    selectNode({1}); // NOTES.TXT
    EXPECT_EQ(tabs()->imageNameField()->text(), QStringLiteral("NOTES.TXT"));
    EXPECT_TRUE(showsNotAvailable());
    // Set only after NOTES.TXT was selected. The picture item makes no copy for a name that is not
    // a picture's, so the copy is made when the text item opens, and it picks up this content.
    core.recoverContent = "plain text";
    showItem(3);
    EXPECT_EQ(tabs()->asciiTextField()->toPlainText(), QStringLiteral("plain text"));
    showList();
    EXPECT_EQ(tabs()->asciiTextField()->toPlainText().left(4), QStringLiteral("plai"))
        << "the list's file, copied again";
    // The three are A.JPG for the list, NOTES.TXT for the tree and A.JPG again on the way back;
    // each copy replaces the one before, so a single file remains.
    EXPECT_EQ(core.recoveries(), 3);
    EXPECT_EQ(previewCopies(), 1u);
}

struct PictureCase {
    const char* label;
    const char* name;
};

class PicturePreview : public ResultsView, public testing::WithParamInterface<PictureCase> {};

TEST_P(PicturePreview, ShowsThePictureAndRecoverable100) {
    core.recoverContent = pngBytes();
    const std::string bytes = core.recoverContent;
    // The record's size is the true length of the content, matching what the core delivers.
    scanWith(ql::ScanNormal, normalBatch({normalRecord("/DCIM/", GetParam().name, uint32_t(bytes.size())),
                                          normalRecord("/", "NOTES.TXT", 10)}));
    showItem(2);
    page()->listView()->selectRow(0);
    EXPECT_FALSE(showsNotAvailable());
    EXPECT_EQ(tabs()->imagePreview()->pixmap().size(), QSize(48, 32));
    EXPECT_EQ(tabs()->imageNameField()->text(), QString::fromLatin1(GetParam().name));
    showItem(4);
    EXPECT_EQ(tabs()->fields().recoverable, QStringLiteral("100%"));
    EXPECT_EQ(core.recoveries(), 1) << "one copy serves every item";
    EXPECT_EQ(previewCopies(), 1u);

    // The information item copies the text file as well, which takes the count to 2, but only a
    // picture gets a recoverable percentage, so the field reads NA.
    core.recoverContent = "plain text";
    page()->listView()->selectRow(1);
    EXPECT_EQ(tabs()->fields().recoverable, QStringLiteral("NA"));
    EXPECT_EQ(core.recoveries(), 2);
    EXPECT_EQ(previewCopies(), 1u) << "the first copy went with the selection";
}

INSTANTIATE_TEST_SUITE_P(ResultsView, PicturePreview,
                         testing::Values(PictureCase{"UpperCase", "A.JPG"},
                                         PictureCase{"LowerCase", "b.png"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ResultsView, AFileOver64MiBIsNeverCopied) {
    core.recoverContent = pngBytes();
    // 65 MiB is 68157440 bytes, just over the 64 MiB limit. The content is a valid picture, so a
    // copy made in spite of the limit would show up.
    scanWith(ql::ScanNormal, normalBatch({normalRecord("/DCIM/", "BIG.JPG", 65u << 20)}));
    // The picture item comes last, so it is the one on display when the placeholder is checked.
    for (int id : {4, 3, 2}) {
        showItem(id);
        page()->listView()->selectRow(0);
    }
    EXPECT_TRUE(showsNotAvailable());
    EXPECT_EQ(tabs()->imageNameField()->text(), QStringLiteral("BIG.JPG"));
    EXPECT_EQ(tabs()->fields().recoverable, QStringLiteral("NA"));
    EXPECT_EQ(tabs()->fields().fileName, QStringLiteral("BIG.JPG"));
    EXPECT_EQ(tabs()->fields().size, QStringLiteral("65.00 MB"));
    EXPECT_EQ(core.recoveries(), 0);
    EXPECT_EQ(previewCopies(), 0u);
}

TEST_F(ResultsView, TheTextTabShowsTheFirstMebibyteOfALargerText) {
    // The text is grown past 3 MiB and then cut to exactly 3145728 bytes. It is plain ASCII, so
    // one byte is one character and the first 1048576 of each can be compared directly.
    std::string text;
    while (text.size() < (3u << 20))
        text += "line of text " + std::to_string(text.size()) + "\n";
    text.resize(3u << 20);
    core.recoverContent = text;
    scanWith(ql::ScanNormal, normalBatch({normalRecord("/", "LOG.TXT", uint32_t(text.size()))}));
    showItem(3);
    page()->listView()->selectRow(0);
    const QString shown = tabs()->asciiTextField()->toPlainText();
    EXPECT_EQ(shown.size(), qsizetype(1) << 20);
    EXPECT_EQ(shown.toStdString(), text.substr(0, 1u << 20));
}

// The created date reaches a record only in the normal scan; the other types use records without
// dates and expect NA.
struct DateCase {
    const char* label;
    int type;
    CGoodTime created;
    const char* createdText;
    const char* location;
};

class InformationDates : public ResultsView, public testing::WithParamInterface<DateCase> {};

TEST_P(InformationDates, FollowTheScanType) {
    const DateCase& c = GetParam();
    // Expected as 05/03/2009 02:07 PM: the day comes first, 14 hours become 2 PM, and the seconds
    // are dropped.
    const CGoodTime modified(2009, 3, 5, 14, 7, 9, 0); // stored month 2
    ScriptedMessage batch;
    // Each scan type has its own record list in the message and its own message text, so the batch
    // has to match the type passed to scanWith.
    if (c.type == ql::ScanNormal) {
        batch = normalBatch({datedRecord("/DCIM/", "IMG_0001.JPG", 2048, c.created, modified)});
    } else if (c.type == ql::ScanQuick) {
        batch = message("Quick Fat32");
        batch.quick = {apptest::quickRecord("/DCIM/", "IMG_0001.JPG", 2048)};
    } else {
        batch = message("finished adv Scan");
        batch.scanned = {apptest::scannedRecord("IMG_0001.JPG", 2048)};
    }
    scanWith(c.type, batch);
    showItem(4);
    page()->listView()->selectRow(0);
    const ql::FileInformationFields f = tabs()->fields();
    EXPECT_EQ(f.fileName, QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(f.size, QStringLiteral("2.00 KB"));
    EXPECT_EQ(f.description, QStringLiteral("JPG"));
    EXPECT_EQ(f.location, QString::fromLatin1(c.location));
    EXPECT_EQ(f.created, QString::fromLatin1(c.createdText));
    EXPECT_EQ(f.modified,
              c.type == ql::ScanNormal ? QStringLiteral("05/03/2009 02:07 PM") : QStringLiteral("NA"));
}

// Five minutes past midnight must read 12:05 AM, not 00:05. 30 February and a default-constructed
// time both give NA. The location is the card's path for the volume scans and the disk's model for
// the whole disk.
INSTANTIATE_TEST_SUITE_P(
    ResultsView, InformationDates,
    testing::Values(DateCase{"Normal", ql::ScanNormal, CGoodTime(2008, 12, 31, 0, 5, 0, 0),
                             "31/12/2008 12:05 AM", apptest::kCard},
                    DateCase{"NormalWithAnInvalidDate", ql::ScanNormal, CGoodTime(2009, 2, 30, 10, 0, 0, 0),
                             "NA", apptest::kCard},
                    DateCase{"NormalWithNoDate", ql::ScanNormal, CGoodTime(), "NA", apptest::kCard},
                    DateCase{"Quick", ql::ScanQuick, CGoodTime(), "NA", apptest::kCard},
                    DateCase{"Deep", ql::ScanDeep, CGoodTime(), "NA", apptest::kCard},
                    DateCase{"WholeDisk", ql::ScanPhysical, CGoodTime(), "NA", "USB Card Reader"}),
    [](const auto& info) { return std::string(info.param.label); });

// An ending counts when it is wholly upper or wholly lower case, so a.Jpg fails, and a bare JPG
// has no ending at all. The copy limit is inclusive: 67108864 bytes pass and one byte more does
// not.
TEST(PreviewRules, ImageTypesInBothCasesAndTheCopyLimit) {
    EXPECT_TRUE(ql::preview::isPictureName(QStringLiteral("IMG_0001.JPG")));
    EXPECT_TRUE(ql::preview::isPictureName(QStringLiteral("a.jpeg")));
    EXPECT_TRUE(ql::preview::isPictureName(QStringLiteral("12.PNG")));
    EXPECT_FALSE(ql::preview::isPictureName(QStringLiteral("a.Jpg"))) << "exactly one of the two cases";
    EXPECT_FALSE(ql::preview::isPictureName(QStringLiteral("NOTES.TXT")));
    EXPECT_FALSE(ql::preview::isPictureName(QStringLiteral("JPG")));
    ql::FoundFileRow row;
    row.size = 64u << 20;
    EXPECT_TRUE(ql::preview::mayCopy(row));
    row.size += 1;
    EXPECT_FALSE(ql::preview::mayCopy(row));
}

TEST(PreviewRules, AHostileHeaderClaimingAHugePictureIsNotRead) {
    testsupport::TempDir dir;
    // A PNG header claiming 60000 x 60000 pixels, then nothing.
    const uint8_t header[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,
                              13,   'I',  'H', 'D', 'R',  0,    0,    0xEA, 0x60, 0,    0,
                              0xEA, 0x60, 8,   6,   0,    0,    0,    0x00, 0x00, 0x00, 0x00};
    const std::string path = dir.WriteFile("huge.png", header);
    // At four bytes a pixel the claimed picture would need about 14.4 billion bytes, so the loader
    // has to answer with a null image, even though the size asked for is only 360 x 300.
    const QImage image = ql::InformationTabs::loadPicture(QString::fromStdString(path), QSize(360, 300));
    EXPECT_TRUE(image.isNull());
}

} // namespace
