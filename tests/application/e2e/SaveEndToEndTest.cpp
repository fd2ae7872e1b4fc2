// Saving found files end to end: the real application code, the real core and the Fat32 plug-in of the
// build on a card of image files under a test sysroot. Each scan type runs from its page to "Scan
// Completed", every file is ticked and saved, and each deleted original is found by its sha256 under the
// dated folder (by its folder path after a normal or quick scan). A volume of hostile names saves every
// file below the run folder and nothing outside it.
#include "AlertRecorder.h"
#include "AppState.h"
#include "CardSystem.h"
#include "DeepScanSamples.h"
#include "FatByteWriter.h"
#include "FatImageBuilder.h"
#include "FoundFilesModel.h"
#include "HomePage.h"
#include "LauncherRecorder.h"
#include "MainWindow.h"
#include "QLDataHandler.h"
#include "QLDriveNode.h"
#include "QLLocationSaver.h"
#include "QLScanner.h"
#include "QLSearchHandler.h"
#include "QLVolumesHandler.h"
#include "QtPrinters.h"
#include "RealCore.h"
#include "ResultTreeModel.h"
#include "Sha256.h"
#include "Skips.h"
#include "TempDir.h"
#include "ToolRunner.h"
#include "TrackButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using deepsamples::Fidelity;
using deepsamples::Sample;
using testsupport::FatImageBuilder;
using testsupport::FatType;

// Runs whole recoveries through the main window and checks the files they leave on disk. A test
// puts a card into the fixture's system, opens the window, goes through the volume and location
// pages to the end of a scan, then saves and compares sha256 digests with the original bytes. That
// order matters: the card must exist before the window opens, and the helpers count alerts from
// the start of the test. A fixed clock gives the run folder a known name. Steps that can fail
// fatally are wrapped by their callers, so a test stops at the first broken one.
constexpr uid_t kNobody = 65534;
// The folder name that runMoment() leads to: 5 March 2009, 14:07:09. If the default moment
// changes, this has to change with it.
constexpr char kRun[] = "05Mar09_14_07_09_Recovered";

// The second is a parameter so that a later save in the same test can get a run folder of its own.
QDateTime runMoment(int second = 9) {
    return QDateTime(QDate(2009, 3, 5), QTime(14, 7, second));
}

// "X (2).JPG" gives "JPG". A name without a dot comes back whole, because npos + 1 wraps to 0.
std::string extensionOf(const std::string& name) {
    return name.substr(name.rfind('.') + 1);
}

// Every regular file below folder: its path relative to folder, and its sha256.
std::map<std::string, std::string> digestsBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    // A folder that was never created counts as empty, so the caller fails on its own expectation
    // instead of on an exception from the iterator.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = testsupport::Sha256HexOfFile(entry.path());
    return files;
}

// The saved files' paths, one a line, for a failure message.
std::string listing(const std::map<std::string, std::string>& saved) {
    std::string lines;
    for (const auto& [path, digest] : saved)
        lines += "\n  " + path;
    return lines;
}

// Holds the card system, the recorders and the window of one test, with the steps from page to
// page as helpers. The helpers assert, and a fatal assertion leaves just the helper itself, which
// is why the tests wrap them in ASSERT_NO_FATAL_FAILURE.
class SavedEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
        // Stored settings outlive a window, so they are cleared to keep an earlier test's choices
        // out of this one.
        QSettings().clear();
        // The handler does nothing during the test; TearDown replaces it with an empty one.
        ql::MainWindow::setTerminateHandler([] {});
        system = std::make_unique<apptest::CardSystem>();
        // Under root the environment is made to look like a start through pkexec by user 65534;
        // expectOwnedBelow later requires the saved files to belong to that user.
        if (::geteuid() == 0) ::setenv("PKEXEC_UID", std::to_string(kNobody).c_str(), 1);
    }
    // A scan or save may still be running when a test ends early, and the window must not be
    // destroyed under it, so its end is awaited first. A test that was skipped or failed before
    // open() has no window and nothing to wait for.
    void TearDown() override {
        if (window)
            QTRY_VERIFY_WITH_TIMEOUT(ql::AppState::shared().applicationStatus() != ql::StatusScanning &&
                                         ql::AppState::shared().applicationStatus() != ql::StatusSaving,
                                     120000);
        ::unsetenv("PKEXEC_UID");
        window.reset();
        ql::MainWindow::setTerminateHandler({});
        ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
        system.reset();
    }

    std::string saveFolder() const { return saves.Join("Recovered"); }
    std::string runFolder() const { return saveFolder() + "/" + kRun; }
    ql::QLScanner* scanner() const { return window->scannerPage(); }

    // Advanced Scan leads to the outline of drives, Scan to the volume table. The window must be
    // exposed before its buttons are clicked.
    void open(bool advanced) {
        window = std::make_unique<ql::MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (advanced)
            window->homePage()->advanceScanButton()->click();
        else
            window->homePage()->scanButton()->click();
    }
    // The outline's row whose text is title, under the group.
    QModelIndex outlineRow(int group, const QString& title) const {
        ql::DriveOutlineModel* outline = window->volumesPage()->outlineModel();
        const QModelIndex parent = outline->groupIndex(group);
        for (int i = 0; i < outline->rowCount(parent); ++i)
            if (outline->index(i, 0, parent).data().toString() == title) return outline->index(i, 0, parent);
        // An invalid index says that no such row exists; pick() asserts on it before selecting.
        return {};
    }
    // count is the total since the test began, not the number of new alerts. A caller that waits
    // for one more notes the size before its click and passes that plus one. At the timeout the
    // result is false.
    bool waitForAlert(size_t count, int timeoutMs = 120000) {
        return QTest::qWaitFor([&] { return alerts.shown().size() >= count; }, timeoutMs);
    }
    // At least one alert must have been shown, as back() on an empty list is undefined.
    const ql::Alert& lastAlert() const { return alerts.shown().back().alert; }

    // From the volumes page through the save-location page to the end of the scan.
    void scanToTheEnd() {
        ql::QLVolumesHandler* volumes = window->volumesPage();
        ASSERT_TRUE(volumes->nextButton()->isEnabled());
        volumes->nextButton()->click();
        ql::QLLocationSaver* location = window->locationPage();
        ASSERT_EQ(window->carrierView()->currentWidget(), location);
        // The field gets the save folder itself; the dated run folder is made below it when files
        // are saved.
        location->locationField()->setText(QString::fromStdString(saveFolder()));
        location->nextButton()->click();
        ASSERT_EQ(window->carrierView()->currentWidget(), scanner());
        // The clock is fixed before anything is saved, so the run folder gets the name in kRun and
        // runFolder() can find it.
        scanner()->setClock([] { return runMoment(); });
        // Waiting for the first alert means that this helper has to run before anything else in
        // the test raises one.
        ASSERT_TRUE(waitForAlert(1)) << "the scan ended";
        ASSERT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Scan Completed"));
        ASSERT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    }
    // Save on the results page; the end alert.
    void saveAll(bool treeRootToo) {
        // The row count is taken before saving and is the number that the end alert must report.
        const int found = scanner()->listModel()->rowCount();
        // With no rows the rest could pass without saving a file.
        ASSERT_GT(found, 0);
        scanner()->selectAllButton()->click();
        ASSERT_TRUE(scanner()->saveButton()->isEnabled());
        if (treeRootToo) {
            // The tree is the second tab. Ticking its root after Select All must leave the number
            // of ticks unchanged and Select All checked, which shows that files ticked in both
            // views are not counted twice.
            scanner()->treeOrListTabView()->setCurrentIndex(1);
            ql::ResultTreeModel* tree = scanner()->treeModel();
            ASSERT_TRUE(tree->setData(tree->rootIndex(), Qt::Checked, Qt::CheckStateRole));
            EXPECT_EQ(tree->ticks().count(), size_t(found));
            EXPECT_TRUE(scanner()->selectAllButton()->isChecked());
        }
        // Noted before the click, so that an alert raised during the click itself is counted as
        // well.
        const size_t before = alerts.shown().size();
        scanner()->saveButton()->click();
        ASSERT_TRUE(waitForAlert(before + 1));
        EXPECT_EQ(lastAlert().title, QStringLiteral("Save Completed"));
        EXPECT_EQ(lastAlert().message, QStringLiteral("%1 file(s) saved.").arg(found));
    }
    // Everything below folder, folder included, belongs to the invoking user when the tests run as root.
    void expectOwnedBelow(const std::string& folder) const {
        // Without root the files simply belong to the user running the tests, so there is nothing
        // to compare.
        if (::geteuid() != 0) return;
        struct stat st;
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            // lstat looks at the entry itself, so a link would be judged by its own owner and not
            // by its target's.
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, kNobody) << entry.path();
        }
    }
    // Each exact sample is among the saved files, under a carved name of its type.
    void expectSamplesSaved(const std::vector<Sample>& samples,
                            const std::map<std::string, std::string>& saved) {
        for (const Sample& s : samples) {
            // Samples of any other fidelity are not expected back byte for byte, so a digest could
            // not identify them.
            if (s.fidelity != Fidelity::kExact) continue;
            const std::string digest = testsupport::Sha256Hex(s.bytes);
            bool found = false;
            // The name of a carved file is not known beforehand, so the digest finds it and the
            // extension must then match the sample's type. The comparison and the && bind tighter
            // than |=, so a single matching file is enough.
            for (const auto& [name, d] : saved)
                found |= d == digest && extensionOf(name) == s.typeText;
            EXPECT_TRUE(found) << s.name << " (" << s.typeText << ") is saved byte for byte";
        }
    }

    std::unique_ptr<apptest::CardSystem> system;
    testsupport::TempDir saves;
    // Images are built here and not in saves, whose top level one test compares entry by entry.
    testsupport::TempDir work{"quenlo-e2e-"};
    apptest::AlertRecorder alerts;
    apptest::LauncherRecorder launcher;
    // Declared last and therefore destroyed first, while the system and the recorders still exist.
    std::unique_ptr<ql::MainWindow> window;
};

// The card of the directory scans: long names in folders, and one 8.3-only name. Every file is added
// before the first deletion, so no later file takes a deleted one's entries or clusters.
void deletedFilesWithAShortName(FatImageBuilder& builder) {
    builder.AddFolder("/DCIM");
    builder.AddFolder("/DCIM/100CANON");
    builder.AddFolder("/Documents");
    builder.AddFile("/DCIM/100CANON/Birthday party.jpg", 310000);
    // The one file that stays undeleted. A normal scan has to bring back the other four and not
    // this one, which the file count in expectDirectoryFilesSaved checks.
    builder.AddFile("/DCIM/100CANON/Kept photo.jpg", 120000);
    builder.AddFile("/DCIM/100CANON/Beach at noon.jpg", 270000);
    // The name fits 8.3, so no long entry keeps its first letter once the file is deleted.
    builder.AddFile("/DCIM/100CANON/IMG_0003.JPG", 90000);
    builder.AddFile("/Documents/Letter to Anna.txt", 4200);
    for (const char* path : {"/DCIM/100CANON/Birthday party.jpg", "/DCIM/100CANON/Beach at noon.jpg",
                             "/DCIM/100CANON/IMG_0003.JPG", "/Documents/Letter to Anna.txt"})
        builder.Delete(path);
}

// Where a deleted file of the card is saved below the run folder: its folder path and name, an 8.3-only
// name with "~" for its first letter (the deleted entry's first byte).
std::string savedPathOf(const std::string& original) {
    // For "/DCIM/100CANON/IMG_0003.JPG" slash is 14, and substr(1, 14) gives "DCIM/100CANON/": the
    // leading slash is dropped and the last one kept. The result is "DCIM/100CANON/~MG_0003.JPG".
    const size_t slash = original.rfind('/');
    std::string name = original.substr(slash + 1);
    if (name == "IMG_0003.JPG") name = "~" + name.substr(1);
    return original.substr(1, slash) + name;
}

// Normal and Quick are checked against directory entries with names and folders, Deep and
// WholeDisk against carved files known by their contents.
enum class Scan { Normal, Quick, Deep, WholeDisk };

struct ScanRow {
    const char* label;
    Scan scan;
};

// One row a scan: the card it scans (for the whole disk, the reader's disk too), how it is picked, and
// what must come back.
class ScanSaved : public SavedEndToEnd, public testing::WithParamInterface<ScanRow> {
protected:
    // Samples on the card's volume, all deleted.
    void insertCardOfSamples() {
        inside = deepsamples::MakeSamples(work, 7);
        // Guards against a nearly empty sample set, with which the later checks would pass without
        // testing much.
        ASSERT_GE(inside.samples.size(), 5u);
        system->insertCard(FatType::Fat32, 40, [&](FatImageBuilder& builder) {
            for (size_t i = 0; i < inside.samples.size(); ++i)
                builder.AddFile(sampleFile(i), inside.samples[i].bytes);
            // Deletion starts after the last file is added, so no sample's clusters are free while
            // another is being written.
            for (size_t i = 0; i < inside.samples.size(); ++i)
                builder.Delete(sampleFile(i));
        });
    }
    // Index and extension make the name, such as "/F3.jpg" for the fourth sample, so adding and
    // deleting refer to the same file.
    std::string sampleFile(size_t i) const {
        return "/F" + std::to_string(i) + "." + extensionOf(inside.samples[i].name);
    }
    // The reader's disk: MBR, the card's volume at 2048, then unpartitioned space holding other samples.
    void insertDiskWithSamplesOutside() {
        outside = deepsamples::MakeSamples(otherWork, 11);
        // The volume is copied from the inserted card, so insertCardOfSamples has to run first.
        const std::vector<uint8_t> volume = testsupport::ReadFileBytes(system->cardNode());
        constexpr uint64_t kPartition = 2048;
        const uint64_t partitionSectors = volume.size() / 512;
        // A card image of 40 MiB has 81920 sectors, so the partition ends at 2048 + 81920 = 83968
        // and the first sample starts 64 sectors later, at 84032.
        uint64_t next = kPartition + partitionSectors + 64;
        std::vector<std::pair<uint64_t, const Sample*>> placed;
        for (const Sample& s : outside.samples) {
            if (s.fidelity != Fidelity::kExact) continue;
            // The pointer refers into outside.samples, which must not be changed until the samples
            // are written below.
            placed.emplace_back(next, &s);
            placedOutside.push_back(s);
            // The size is rounded up to whole sectors and a gap of 37 follows: a sample of 1000
            // bytes takes 2 sectors, so the next starts 39 further on. Samples always start on a
            // sector boundary and never touch each other.
            next += (s.bytes.size() + 511) / 512 + 37;
        }
        const uint64_t diskSectors = next + 100;
        const std::string disk = work.Join("disk.img");
        {
            // Writing one byte at the very end gives the file its full length without filling it.
            // The block closes the stream, so sfdisk finds the final size.
            std::ofstream out(disk, std::ios::binary);
            out.seekp(std::streamoff(diskSectors * 512 - 1));
            out.put('\0');
        }
        // The explicit size stops the partition at the end of the volume; without it sfdisk would
        // take the rest of the disk and the samples would no longer lie outside.
        std::ofstream(work.Join("layout"))
            << "label: dos\nstart=" << kPartition << ", size=" << partitionSectors << ", type=c\n";
        const testsupport::ToolResult sf =
            testsupport::RunTool({"sh", "-c", "sfdisk -q '" + disk + "' < '" + work.Join("layout") + "'"},
                                 testsupport::EnvironmentWith({}));
        ASSERT_EQ(sf.exitCode, 0) << sf.err;
        {
            // Opening for input and output keeps the existing contents. Output alone would
            // truncate the file and lose the partition table just written.
            std::fstream out(disk, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(std::streamoff(kPartition * 512));
            out.write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size()));
            for (const auto& [sector, sample] : placed) {
                out.seekp(std::streamoff(sector * 512));
                out.write(reinterpret_cast<const char*>(sample->bytes.data()),
                          std::streamsize(sample->bytes.size()));
            }
        }
        // The stream is closed by now, so the data has left its buffer before the disk is added to
        // the system.
        system->insertDisk(disk, diskSectors);
    }
    // Scan opens the volume table with the card selected; Advanced Scan the outline, where the card's
    // volume and a radio, or the reader's disk, are chosen.
    void pick(Scan scan) {
        // The three other scans are chosen on the outline, so they go through Advanced Scan.
        ASSERT_NO_FATAL_FAILURE(open(scan != Scan::Normal));
        if (scan == Scan::Normal) return;
        ql::QLVolumesHandler* volumes = window->volumesPage();
        const QModelIndex row =
            scan == Scan::WholeDisk
                ? outlineRow(ql::DriveOutlineModel::PhysicalDrives, QStringLiteral("Card Reader (/dev/sdz)"))
                : outlineRow(ql::DriveOutlineModel::LogicalDrives, QStringLiteral("CARD"));
        ASSERT_TRUE(row.isValid());
        volumes->driveOutline()->setCurrentIndex(row);
        // For the whole disk neither radio is touched; selecting the physical drive is the choice.
        if (scan == Scan::Quick) volumes->quickCell()->click();
        if (scan == Scan::Deep) volumes->deepCell()->click();
    }
    // Each deleted original under its folder path; a quick scan names the folders it finds by their
    // clusters, so there each file lies under the folder path its row gives.
    void expectDirectoryFilesSaved(bool quick) {
        // Keyed by file name alone, which works because the card has no two files of the same
        // name.
        std::map<std::string, std::string> folderOfName;
        for (int i = 0; i < scanner()->listModel()->rowCount(); ++i) {
            const ql::FoundFileRow* row = scanner()->listModel()->rowAt(i);
            // Leading slashes are stripped to make the folder relative to the run folder. A file
            // in the root, whose folder is just "/", gets an empty string.
            const size_t start = row->folder.find_first_not_of('/');
            folderOfName[row->name] = start == std::string::npos ? std::string() : row->folder.substr(start);
        }
        const std::map<std::string, std::string> saved = digestsBelow(runFolder());
        for (const std::string& original : system->builder->DeletedFiles()) {
            std::string path = savedPathOf(original);
            if (quick) {
                const std::string name = path.substr(path.rfind('/') + 1);
                // Nothing is put between the two parts, so a folder that is not empty must end in
                // a slash in its row.
                path = folderOfName[name] + name;
            }
            const auto found = saved.find(path);
            ASSERT_NE(found, saved.end()) << path << " is saved; saved:" << listing(saved);
            EXPECT_EQ(found->second, testsupport::Sha256Hex(system->builder->OriginalBytes(original)))
                << original;
        }
        // One saved file for each listed row: two rows written to the same path would make the
        // count fall short.
        EXPECT_EQ(saved.size(), size_t(scanner()->listModel()->rowCount()));
        // A normal scan must list exactly the deleted files, while a quick scan is held just to
        // the number of its own rows.
        if (!quick) {
            EXPECT_EQ(saved.size(), system->builder->DeletedFiles().size());
        }
    }

    deepsamples::SampleSet inside;
    deepsamples::SampleSet outside;
    std::vector<Sample> placedOutside;
    // A folder of its own keeps the second sample set's files apart from the first set's in work.
    testsupport::TempDir otherWork{"quenlo-e2e-"};
};

TEST_P(ScanSaved, EveryFileTickedIsSavedAndEachOriginalFoundBySha256) {
    const Scan scan = GetParam().scan;
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume", "QL_PysicalRefreshVolume", "ScanDrive", "QuickScan",
                                 "SectorScan", "PhysicalSectorScan", "QL_RecoverDeletedFiles",
                                 "QL_RecoverFileFromSector", "QL_RecoverDeletedPhysicalFiles");
    // Only the whole-disk row needs a partition table, so the other scans still run without
    // sfdisk.
    if (scan == Scan::WholeDisk && testsupport::FindTool("sfdisk").empty())
        QUENLO_SKIP_FOR_MISSING() << "missing sfdisk";
    if (scan == Scan::Normal || scan == Scan::Quick) {
        system->insertCard(FatType::Fat32, 40, deletedFilesWithAShortName);
    } else {
        ASSERT_NO_FATAL_FAILURE(insertCardOfSamples());
        // The reader's disk is made from the card inserted just before, hence the order.
        if (scan == Scan::WholeDisk) {
            ASSERT_NO_FATAL_FAILURE(insertDiskWithSamplesOutside());
        }
    }
    ASSERT_NO_FATAL_FAILURE(pick(scan));
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());
    ASSERT_NO_FATAL_FAILURE(saveAll(scan == Scan::Normal)); // the normal row ticks the tree's root too

    const std::map<std::string, std::string> saved = digestsBelow(runFolder());
    switch (scan) {
    case Scan::Normal:
    case Scan::Quick:
        expectDirectoryFilesSaved(scan == Scan::Quick);
        break;
    // Carved files carry no folder, so a slash in a relative path would mean that one was made up.
    case Scan::Deep:
        for (const auto& [name, digest] : saved)
            EXPECT_EQ(name.find('/'), std::string::npos) << name << " lies directly in the run folder";
        expectSamplesSaved(inside.samples, saved);
        break;
    // Both sets must come back, which shows that the scan covers the partition as well as the
    // space after it.
    case Scan::WholeDisk:
        expectSamplesSaved(inside.samples, saved);
        expectSamplesSaved(placedOutside, saved);
        break;
    }
    expectOwnedBelow(runFolder());
    // The stored location must still be the folder the user chose, not the dated one made below
    // it.
    EXPECT_EQ(ql::AppState::shared().dataHandlrObj()->savingLocationPath(), saveFolder());
}

INSTANTIATE_TEST_SUITE_P(SaveEndToEnd, ScanSaved,
                         testing::Values(ScanRow{"Normal", Scan::Normal}, ScanRow{"Quick", Scan::Quick},
                                         ScanRow{"Deep", Scan::Deep}, ScanRow{"WholeDisk", Scan::WholeDisk}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SavedEndToEnd, TheSearchPageSavesTheMatchesOfAName) {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume", "ScanDrive", "QL_RecoverDeletedFiles");
    system->insertCard(FatType::Fat32, 40, deletedFilesWithAShortName);
    ASSERT_NO_FATAL_FAILURE(open(false));
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());
    scanner()->searchButton()->click();
    ql::QLSearchHandler* search = window->searchPage();
    ASSERT_EQ(window->carrierView()->currentWidget(), search);
    // The search page has a clock of its own. Second 30 gives "05Mar09_14_07_30_Recovered", which
    // cannot be confused with the folder of the scanner page.
    search->setClock([] { return runMoment(30); });
    // The match ignores case: two names ending in "jpg" and one in "JPG" make the three results,
    // while the deleted text file stays out.
    search->fileNameField()->setText(QStringLiteral("JPG"));
    search->searchButton()->click();
    // There is no wait here, so the search must have finished and raised its alert by the time the
    // click returns.
    ASSERT_EQ(lastAlert().title, QStringLiteral("Search Completed"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("3 file(s) found."));
    search->checkAllFilesButton()->click();
    const size_t before = alerts.shown().size();
    search->saveButton()->click();
    ASSERT_TRUE(waitForAlert(before + 1));
    EXPECT_EQ(lastAlert().title, QStringLiteral("Save Completed"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("3 file(s) saved."));
    const std::map<std::string, std::string> saved =
        digestsBelow(saveFolder() + "/05Mar09_14_07_30_Recovered");
    EXPECT_EQ(saved.size(), 3u);
    for (const std::string& original : system->builder->DeletedFiles()) {
        // The text file was deleted too but does not match the search, so it is not looked for.
        if (extensionOf(original) == "txt") continue;
        const auto found = saved.find(savedPathOf(original));
        ASSERT_NE(found, saved.end()) << savedPathOf(original) << "; saved:" << listing(saved);
        EXPECT_EQ(found->second, testsupport::Sha256Hex(system->builder->OriginalBytes(original)));
    }
    search->closeButton()->click();
    EXPECT_EQ(window->carrierView()->currentWidget(), scanner()) << "Close goes back";
}

TEST_F(SavedEndToEnd, AFileTheVolumeCannotHoldWholeIsNeverReportedSaved) {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume", "ScanDrive", "QL_RecoverDeletedFiles");
    testsupport::FatByteWriter fat(FatType::Fat32);
    // Two files side by side: one that can be read completely and one whose size cannot be
    // satisfied, so the counts of saved and failed files must differ from the number listed.
    const std::vector<uint8_t> whole = FatImageBuilder::PseudoRandomBytes(5000, 1);
    const std::vector<uint8_t> tail = FatImageBuilder::PseudoRandomBytes(3000, 2);
    fat.Delete(fat.AddFile(testsupport::FatByteWriter::kRoot, "WHOLE.JPG", whole, "Whole.jpg"));
    // The volume's last six clusters, with a size that runs far past the end of the image.
    std::vector<uint32_t> lastClusters;
    for (uint32_t c = fat.LastCluster() - 5; c <= fat.LastCluster(); ++c)
        lastClusters.push_back(c);
    const testsupport::FatByteWriter::Placed cut =
        fat.AddFileAt(testsupport::FatByteWriter::kRoot, "CUT.JPG", tail, lastClusters, "Cut.jpg");
    // The file is written normally with 3000 bytes, and then its directory entry alone is changed
    // to claim 64 << 20 = 67108864 bytes.
    testsupport::DirEntry entry = fat.ReadEntry(cut.entryOffset);
    entry.size = 64u << 20;
    fat.WriteEntry(cut.entryOffset, entry);
    // Deleted after the entry is rewritten, so the deleted entry carries the false size that the
    // scan will read.
    fat.Delete(cut);
    const std::string image = work.Join("cut.img");
    fat.SaveTo(image);
    system->insertImage(image);

    ASSERT_NO_FATAL_FAILURE(open(false));
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());
    ASSERT_EQ(scanner()->listModel()->rowCount(), 2) << "both files are listed";
    scanner()->selectAllButton()->click();
    scanner()->saveButton()->click();
    // The first alert was the end of the scan; the second is the end of this save.
    ASSERT_TRUE(waitForAlert(2));
    EXPECT_EQ(lastAlert().title, QStringLiteral("Save Completed"));
    EXPECT_EQ(lastAlert().message, QStringLiteral("1 file(s) saved."));
    EXPECT_EQ(scanner()->fileFound()->text(), QStringLiteral("1")) << "the cut file counts as failed";
    // The failure of one file must not harm the other, which is compared byte for byte through its
    // digest.
    EXPECT_EQ(testsupport::Sha256HexOfFile(runFolder() + "/Whole.jpg"), testsupport::Sha256Hex(whole));
}

// ---- Hostile names ----

std::string repeated(const std::string& unit, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i)
        s += unit;
    return s;
}

TEST_F(SavedEndToEnd, HostileNamesSaveEveryFileBelowTheRunFolderAndNothingOutside) {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume", "ScanDrive", "QL_RecoverDeletedFiles");
    testsupport::FatLayout layout = testsupport::FatLayout::For(FatType::Fat32);
    // At 512 bytes a sector, 8 sectors hold 4096 bytes or 128 entries of 32. A long name of 255
    // units takes 20 slots of 13 units, plus its short entry.
    layout.sectorsPerCluster = 8; // folders of 128 entries: room for names of 20 slots
    testsupport::FatByteWriter fat(layout);
    std::vector<std::vector<uint8_t>> originals;
    // Adds and deletes one file with contents of its own: the number of files so far sets both
    // length and seed, so the lengths run 3000, 3517, 4034 and so on, and a digest identifies one
    // original.
    auto deletedFile = [&](testsupport::FatByteWriter::DirId dir, const std::string& shortName,
                           const std::string& longName) {
        originals.push_back(
            FatImageBuilder::PseudoRandomBytes(3000 + 517 * originals.size(), originals.size() + 1));
        fat.Delete(fat.AddFile(dir, shortName, originals.back(), longName));
    };
    // The name is legal on the volume but far longer in UTF-8 than the 255 bytes a Linux file name
    // may have, so saving has to cut it.
    const std::string wide = repeated("\xE6\x97\xA5", 251) + ".JPG"; // 255 UTF-16 units, 757 bytes
    // The literal is split because a hex escape takes all hex digits that follow: "\x01b" would be
    // read as one escape, and the same goes for the d after \x1F.
    deletedFile(testsupport::FatByteWriter::kRoot, "CTRL.JPG",
                "a\x01"
                "b\tc\x1F"
                "d.JPG");
    deletedFile(testsupport::FatByteWriter::kRoot, "DOTS.TXT", "..");
    // Taken literally, this name would climb three levels above the folder the file is saved in.
    deletedFile(testsupport::FatByteWriter::kRoot, "UP.TXT", "../../../escape.txt");
    deletedFile(testsupport::FatByteWriter::kRoot, "WIDE.JPG", wide);
    testsupport::FatByteWriter::DirId deep = testsupport::FatByteWriter::kRoot;
    // Each level is created inside the one before, with a name of 250 * 3 + 7 = 757 bytes.
    for (const char* shortName : {"LEVEL1", "LEVEL2", "LEVEL3"})
        deep = fat.AddFolder(deep, shortName, repeated("\xE6\x9C\x88", 250) + std::string(".") + shortName);
    deletedFile(deep, "DEEP.JPG", wide);
    // Two files share one long name in one folder; their short names differ, so the volume holds
    // both, and saving must not let the second replace the first.
    deletedFile(deep, "X1.JPG", "X.JPG");
    deletedFile(deep, "X2.JPG", "X.JPG");
    const std::string image = work.Join("hostile.img");
    fat.SaveTo(image);
    system->insertImage(image);

    // Lies beside the save folder, where a path that climbs out could hit it; its digest is
    // compared at the end.
    const std::string sentinel = saves.Join("sentinel.bin");
    const std::vector<uint8_t> sentinelBytes = FatImageBuilder::PseudoRandomBytes(4096, 99);
    testsupport::WriteFileBytes(sentinel, sentinelBytes);

    ASSERT_NO_FATAL_FAILURE(open(false));
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());
    ASSERT_EQ(scanner()->listModel()->rowCount(), int(originals.size()));
    ASSERT_NO_FATAL_FAILURE(saveAll(false));

    std::set<std::string> wanted;
    for (const auto& bytes : originals)
        wanted.insert(testsupport::Sha256Hex(bytes));
    // The trailing slash matters: without it a neighbouring folder whose name merely starts with
    // the run folder's would pass the prefix check.
    const std::string base = fs::canonical(runFolder()).string() + "/";
    const std::map<std::string, std::string> saved = digestsBelow(runFolder());
    EXPECT_EQ(saved.size(), originals.size());
    std::set<std::string> names;
    size_t longest = 0;
    for (const auto& [relative, digest] : saved) {
        // Resolving the path first means that links and ".." parts are judged by where they really
        // lead.
        const std::string real = fs::canonical(runFolder() + "/" + relative).string();
        EXPECT_EQ(real.compare(0, base.size(), base), 0) << real << " lies below the run folder";
        EXPECT_TRUE(wanted.count(digest)) << relative << " holds the bytes of an original";
        longest = std::max(longest, relative.size());
        const std::string name = fs::path(relative).filename().string();
        EXPECT_LE(name.size(), 255u) << name;
        // Above 200 bytes there are just the two saved copies of the wide name, both ".JPG" files;
        // the other names are far shorter and may have another extension.
        if (name.size() > 200) {
            EXPECT_EQ(extensionOf(name), "JPG") << "a cut name keeps its extension";
        }
        names.insert(name);
    }
    size_t longestShown = 0;
    for (int i = 0; i < scanner()->listModel()->rowCount(); ++i)
        longestShown = std::max(longestShown, scanner()->listModel()->rowAt(i)->displayPath.size());
    // Three folder names of 757 bytes make 2271 bytes even before the file's own name.
    EXPECT_GT(longestShown, 2000u) << "three levels of long folder names on the volume";
    // Four names of at most 255 bytes and three slashes reach 1023 at most, which leaves 23 bytes
    // for cuts that stop before a three-byte character.
    EXPECT_GT(longest, 1000u) << "saved three folders down, each name cut to 255 bytes";
    EXPECT_TRUE(names.count("X.JPG") && names.count("X (2).JPG")) << "both files of one name are saved";
    EXPECT_EQ(testsupport::Sha256HexOfFile(sentinel), testsupport::Sha256Hex(sentinelBytes));
    // The lambda is called on the spot to collect the names at the top of saves; they must be
    // exactly the sentinel and the save folder.
    EXPECT_EQ(std::set<std::string>({fs::path(sentinel).filename().string(), "Recovered"}), [&] {
        std::set<std::string> top;
        for (const auto& e : fs::directory_iterator(saves.Path()))
            top.insert(e.path().filename().string());
        return top;
    }()) << "nothing was written beside the save folder";
    expectOwnedBelow(runFolder());
}

} // namespace
