// The search page on the scripted core: by name and by size, the size field's limits, an empty search,
// check-all, ticks apart from the results page, the save run with Stop and a gone device, and an entry
// without a selected volume.
#include "FoundFilesModel.h"
#include "FreeSpace.h"
#include "QLSearchHandler.h"
#include "ScanPageFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using apptest::message;
using apptest::normalRecord;
using apptest::ScriptedMessage;
using ql::QLSearchHandler;

// Searches the files of a finished scan and saves the matches through the scripted core. SetUp
// leaves six files on the results page and the search page newly entered, and matches come back in
// the order of those six. byName() and bySize() fill in the form, and tickMatch() works on the
// matches' own model. A finished search raises the first alert and a save the second, which is why
// the save tests wait for two.
class SearchPage : public apptest::ScanPageFixture {
protected:
    void SetUp() override {
        // The base set-up runs first, because the core, the window and the alerts used below come
        // from it.
        ScanPageFixture::SetUp();
        core.wholeFiles = true;
        ScriptedMessage batch = message("finished scan");
        // The records sit on the edges of the searches: 10240 bytes is exactly 10 KB and 10241 one
        // byte more, two files are empty, and x.txt has "jpg" only in its folder's name.
        batch.normal = {normalRecord("/DCIM/", "IMG_0001.JPG", 300000), normalRecord("/", "ajpgb.txt", 10241),
                        normalRecord("/jpg/", "x.txt", 10240),          normalRecord("/", "EMPTY1.TXT", 0),
                        normalRecord("/A/", "EMPTY2.DAT", 0),           normalRecord("/", "README", 5)};
        scanWith(ql::ScanNormal, batch);
        // A fixed clock makes the save folder's name known in advance: 5 March 2009, 14:07:09
        // becomes the 05Mar09_14_07_09 in runFolder().
        search()->setClock([] { return QDateTime(QDate(2009, 3, 5), QTime(14, 7, 9)); });
        enterSearch();
    }
    void TearDown() override {
        // The replacement is static and would outlive the test, so it is taken out even where no
        // test set one.
        ql::FreeSpace::setStatVfs(nullptr);
        ScanPageFixture::TearDown();
    }

    QLSearchHandler* search() const { return window->searchPage(); }
    void enterSearch() {
        ql::AppState::shared().showView(search());
        search()->switchIn(true);
    }
    // The names of the matches, in order.
    std::vector<std::string> matches() const {
        std::vector<std::string> names;
        for (int i = 0; i < search()->matchesModel()->rowCount(); ++i) {
            const std::string& path = search()->matchesModel()->rowAt(i)->displayPath;
            // Keeps what follows the last slash. Without a slash rfind returns npos, adding 1
            // wraps to 0, and the whole path is kept.
            names.push_back(path.substr(path.rfind('/') + 1));
        }
        return names;
    }
    // Chooses the mode before typing, since the Search button is judged by the field of the mode
    // in force.
    void byName(const QString& text) {
        search()->nameOrSize()->button(QLSearchHandler::ByName)->click();
        search()->fileNameField()->setText(text);
    }
    void bySize(const QString& kilobytes, int comparison) {
        search()->nameOrSize()->button(QLSearchHandler::BySize)->click();
        search()->smallOrEqualOrBig()->button(comparison)->click();
        search()->fileSizeField()->setText(kilobytes);
    }
    // Ticks through the model's setData, as a click in the view would, and returns false when the
    // model refuses.
    bool tickMatch(int row, bool on) {
        return search()->matchesModel()->setData(search()->matchesModel()->index(row, 0),
                                                 on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // Needs at least one alert: back() on an empty list is undefined.
    const ql::Alert& lastAlert() const { return alerts.shown().back().alert; }
    std::string runFolder() const { return saves.Path() + "/05Mar09_14_07_09_Recovered"; }
};

TEST_F(SearchPage, EntryClearsThePageAndSelectsTheNameSearch) {
    EXPECT_EQ(search()->nameOrSize()->checkedId(), QLSearchHandler::ByName);
    EXPECT_TRUE(search()->fileNameField()->isEnabled());
    EXPECT_FALSE(search()->fileSizeField()->isEnabled());
    EXPECT_FALSE(search()->smallOrEqualOrBig()->button(QLSearchHandler::Equal)->isEnabled());
    EXPECT_FALSE(search()->searchButton()->isEnabled());
    EXPECT_FALSE(search()->saveButton()->isEnabled());
    EXPECT_FALSE(search()->checkAllFilesButton()->isEnabled());
    EXPECT_TRUE(search()->closeButton()->isEnabled());
    EXPECT_EQ(search()->matchesModel()->rowCount(), 0);
    // One character is enough to enable the search.
    search()->fileNameField()->setText(QStringLiteral("j"));
    EXPECT_TRUE(search()->searchButton()->isEnabled());
    // Changing the mode must judge the button anew: the name field still holds its letter, but the
    // size field now counts.
    search()->nameOrSize()->button(QLSearchHandler::BySize)->click();
    EXPECT_FALSE(search()->searchButton()->isEnabled()) << "the size field is empty";
    EXPECT_EQ(search()->smallOrEqualOrBig()->checkedId(), QLSearchHandler::Bigger);
    EXPECT_TRUE(search()->fileSizeField()->isEnabled());
    EXPECT_FALSE(search()->fileNameField()->isEnabled());
}

TEST_F(SearchPage, ByNameLooksInTheFilesOwnNameIgnoringCase) {
    byName(QStringLiteral("jpg"));
    search()->searchButton()->click();
    // IMG_0001.JPG matches in the other case and ajpgb.txt in the middle of its name, while
    // /jpg/x.txt is left out because folders are not searched.
    EXPECT_EQ(matches(), (std::vector<std::string>{"IMG_0001.JPG", "ajpgb.txt"}));
    ASSERT_FALSE(alerts.shown().empty());
    EXPECT_EQ(lastAlert().title, QStringLiteral("Search Completed"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("2 file(s) found."));
    EXPECT_TRUE(search()->checkAllFilesButton()->isEnabled());
    EXPECT_FALSE(search()->saveButton()->isEnabled());
    EXPECT_TRUE(search()->progressIndicator()->isVisible());
    // Answers the search's alert. Until then the progress bar stays visible.
    alerts.answer(0, 0);
    EXPECT_FALSE(search()->progressIndicator()->isVisible()) << "hidden with the alert";

    byName(QString());
    // Called directly, as the button is disabled without a text. The old matches must go and
    // hasSearched() must turn false, so an earlier search does not pass for this one.
    search()->performSearch();
    EXPECT_EQ(search()->matchesModel()->rowCount(), 0);
    EXPECT_FALSE(search()->hasSearched());
    EXPECT_EQ(alerts.shown().size(), 1u) << "no alert for an empty text";
}

// What is typed, which comparison button is pressed, and the names expected in list order.
struct SizeCase {
    const char* label;
    const char* kilobytes;
    int comparison;
    std::vector<std::string> expected;
};

class SearchBySize : public SearchPage, public testing::WithParamInterface<SizeCase> {};

TEST_P(SearchBySize, ComparesTheSizeIn64Bits) {
    const SizeCase& c = GetParam();
    bySize(QString::fromLatin1(c.kilobytes), c.comparison);
    ASSERT_TRUE(search()->searchButton()->isEnabled());
    search()->searchButton()->click();
    EXPECT_EQ(matches(), c.expected);
    // The alert comes even when nothing matches, then with a count of 0.
    EXPECT_EQ(lastAlert().message, QStringLiteral("%1 file(s) found.").arg(c.expected.size()));
}

// The typed number is in units of 1024 bytes. For 10 the limit is 10240, so Bigger takes 10241 but
// not 10240, and Equal takes only 10240. The largest size, 4194303, gives 4294966272 bytes, just
// under 2 to the power of 32, and every file is smaller.
INSTANTIATE_TEST_SUITE_P(
    SearchPage, SearchBySize,
    testing::Values(
        SizeCase{"ZeroEqualFindsTheEmptyFiles", "0", QLSearchHandler::Equal, {"EMPTY1.TXT", "EMPTY2.DAT"}},
        SizeCase{"ZeroSmallerFindsNothing", "0", QLSearchHandler::Smaller, {}},
        SizeCase{"TenKilobytesBigger", "10", QLSearchHandler::Bigger, {"IMG_0001.JPG", "ajpgb.txt"}},
        SizeCase{"TenKilobytesEqual", "10", QLSearchHandler::Equal, {"x.txt"}},
        SizeCase{"TheLargestSizeSmaller",
                 "4194303",
                 QLSearchHandler::Smaller,
                 {"IMG_0001.JPG", "ajpgb.txt", "x.txt", "EMPTY1.TXT", "EMPTY2.DAT", "README"}}),
    [](const auto& info) { return std::string(info.param.label); });

class SearchRefusedSize : public SearchPage, public testing::WithParamInterface<const char*> {};

TEST_P(SearchRefusedSize, NeverReachesASearch) {
    bySize(QString::fromLatin1(GetParam()), QLSearchHandler::Bigger);
    EXPECT_FALSE(search()->searchButton()->isEnabled());
    // Skips the disabled button, so performSearch() must refuse the size by itself and say so in
    // an alert.
    search()->performSearch();
    EXPECT_FALSE(search()->hasSearched());
    ASSERT_FALSE(alerts.shown().empty());
    EXPECT_EQ(lastAlert().title, QStringLiteral("Invalid size"));
}

// 4194304 is the first number past the limit: times 1024 it is exactly 2 to the power of 32. 1e3
// is refused although it could be read as 1000, and -5 for its sign.
INSTANTIATE_TEST_SUITE_P(SearchPage, SearchRefusedSize, testing::Values("-5", "5000000", "4194304", "1e3"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters are replaced: -5 becomes Size_5. The cast matters
                             // because isalnum is undefined for a negative char.
                             std::string name = "Size";
                             for (const char* p = info.param; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(SearchPage, CheckAllFollowsTheTicksAndTheResultsPageKeepsItsOwn) {
    // Row 5 has no counterpart among the two matches below, so a tick shared between the pages
    // would be noticed.
    ASSERT_TRUE(tick(5, true)); // README on the results page
    const uint64_t resultsTotal = page()->totalSelectedListFileSize();
    byName(QStringLiteral("jpg"));
    search()->performSearch();
    QCheckBox* all = search()->checkAllFilesButton();
    ASSERT_TRUE(tickMatch(0, true));
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(search()->saveButton()->isEnabled());
    ASSERT_TRUE(tickMatch(1, true));
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(search()->totalSelectedListFileSize(), 300000u + 10241u);
    // Unticking one match clears the check-all box but must leave the other match ticked.
    ASSERT_TRUE(tickMatch(0, false));
    EXPECT_FALSE(all->isChecked());
    // With one of two ticked the box is unchecked, so the click ticks the rest; the next click
    // clears both.
    all->click();
    EXPECT_EQ(search()->matchesModel()->ticks().count(), 2u);
    all->click();
    EXPECT_EQ(search()->matchesModel()->ticks().count(), 0u);
    EXPECT_FALSE(search()->saveButton()->isEnabled());

    // The results page still has its single tick, its total and its Save button after all the
    // ticking on the search page.
    EXPECT_EQ(page()->listModel()->ticks().order(), std::vector<size_t>{5});
    EXPECT_EQ(page()->totalSelectedListFileSize(), resultsTotal);
    EXPECT_TRUE(page()->saveButton()->isEnabled());
}

TEST_F(SearchPage, SavesTheTickedMatchesIntoADatedFolder) {
    byName(QStringLiteral("jpg"));
    search()->performSearch();
    search()->checkAllFilesButton()->click();
    search()->saveButton()->click();
    // The save runs on after the click returns, so its alert, the second after the search's, has
    // to be awaited.
    ASSERT_TRUE(waitForAlert(2));
    EXPECT_EQ(lastAlert().title, QStringLiteral("Save Completed"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("2 file(s) saved."));
    // The file's folder on the card is rebuilt below the dated folder, and a file from the root
    // goes directly into it.
    EXPECT_TRUE(fs::exists(runFolder() + "/DCIM/IMG_0001.JPG"));
    EXPECT_TRUE(fs::exists(runFolder() + "/ajpgb.txt"));
    EXPECT_EQ(handler().savingLocationPath(), saves.Path());
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    EXPECT_TRUE(search()->fileNameField()->isEnabled());
    EXPECT_TRUE(search()->searchButton()->isEnabled());
    EXPECT_TRUE(search()->closeButton()->isEnabled());
    EXPECT_FALSE(search()->stopButton()->isVisible());
}

TEST_F(SearchPage, InsufficientSpaceStartsNoRun) {
    // Reports 300000 free blocks of 1 byte. The two matches need 310241 bytes, so the volume is
    // too small for them together, and the 0 returned marks the query itself as successful.
    ql::FreeSpace::setStatVfs([](const char*, struct statvfs* result) {
        *result = {};
        result->f_frsize = 1;
        result->f_bavail = 300000;
        return 0;
    });
    byName(QStringLiteral("jpg"));
    search()->performSearch();
    search()->checkAllFilesButton()->click();
    search()->saveButton()->click();
    // Read without a wait, because the refusal comes before a run is started; no folder may have
    // been made either.
    EXPECT_EQ(lastAlert().title, QStringLiteral("Insufficient memory"));
    EXPECT_FALSE(fs::exists(runFolder()));
}

TEST_F(SearchPage, StopEndsTheRunAfterTheFileBeingSaved) {
    // Set before the save is clicked, so that the first file is caught while it is being
    // recovered.
    core.holdRecovery(1);
    byName(QStringLiteral("jpg"));
    search()->performSearch();
    search()->checkAllFilesButton()->click();
    search()->saveButton()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return core.waitForHeldRecovery(std::chrono::milliseconds(0)); }, 30000));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusSaving);
    for (QWidget* off :
         {static_cast<QWidget*>(search()->saveButton()), static_cast<QWidget*>(search()->searchButton()),
          static_cast<QWidget*>(search()->closeButton()),
          static_cast<QWidget*>(search()->checkAllFilesButton()),
          static_cast<QWidget*>(search()->fileNameField())})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_TRUE(search()->stopButton()->isVisible());
    // Two more attempts to save during the run, one by the disabled button and one by direct call.
    // Neither may start a second run, which the final count of one recovery confirms.
    search()->saveButton()->click();
    search()->performSave();
    // Stop is clicked while the first file is held, so after the release that file is completed
    // and the second is never begun.
    search()->stopButton()->click();
    core.releaseRecoveries();
    ASSERT_TRUE(waitForAlert(2));
    EXPECT_EQ(lastAlert().title, QStringLiteral("Save Completed"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("1 file(s) saved."));
    EXPECT_EQ(core.recoveries(), 1);
}

TEST_F(SearchPage, AGoneDeviceLeavesOnlyClose) {
    // This scripted result makes the first recovery end the run as a lost device, with no file
    // counted as saved.
    core.recoverResults = {{1, 6}};
    byName(QStringLiteral("jpg"));
    search()->performSearch();
    search()->checkAllFilesButton()->click();
    search()->saveButton()->click();
    ASSERT_TRUE(waitForAlert(2));
    EXPECT_EQ(lastAlert().title, QStringLiteral("Device Disconnected"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("0 file(s) saved."));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusDisconnected);
    // The lost device also clears the selected volume, as it does when a scan is cut off.
    EXPECT_EQ(handler().selectedVoumePath(), "");
    EXPECT_TRUE(search()->closeButton()->isEnabled());
    for (QWidget* off :
         {static_cast<QWidget*>(search()->saveButton()), static_cast<QWidget*>(search()->searchButton()),
          static_cast<QWidget*>(search()->checkAllFilesButton()),
          static_cast<QWidget*>(search()->fileNameField()),
          static_cast<QWidget*>(search()->nameOrSize()->button(QLSearchHandler::BySize))})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_FALSE(search()->stopButton()->isVisible());
}

TEST_F(SearchPage, EntryWithoutASelectedVolumeHandlesTheError) {
    handler().setTheSelectedVolume("");
    // Drops the earlier alerts, so the count below belongs to this entry alone.
    alerts.clear();
    enterSearch();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(lastAlert().title, QStringLiteral("Device not found or not selected for Scan. "));
    EXPECT_EQ(lastAlert().message, QStringLiteral("Please select a volume for scan."));
    EXPECT_TRUE(search()->closeButton()->isEnabled());
    // Both text fields are off here, unlike after a normal entry, where the name field is ready
    // for typing. Only closing the page is left.
    for (QWidget* off :
         {static_cast<QWidget*>(search()->saveButton()), static_cast<QWidget*>(search()->searchButton()),
          static_cast<QWidget*>(search()->checkAllFilesButton()),
          static_cast<QWidget*>(search()->fileNameField()), static_cast<QWidget*>(search()->fileSizeField())})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_FALSE(search()->stopButton()->isVisible());
    EXPECT_FALSE(search()->progressIndicator()->isVisible());
}

} // namespace
