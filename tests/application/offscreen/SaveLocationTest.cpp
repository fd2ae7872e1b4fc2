// The save-location page on a sysroot whose mount table has the card (/dev/sdz1 at /media/tester/CARD,
// a plain folder of the test): what Next refuses and why, that a refused folder is never created (the
// card's listing is compared before and after), what it accepts, creates and remembers, and the chooser.
#include "FakeSystemRoot.h"
#include "FolderChooserRecorder.h"
#include "MainWindowFixture.h"
#include "MountTable.h"
#include "Privilege.h"
#include "QLDataHandler.h"
#include "QLLocationSaver.h"
#include "SaveLocationRules.h"
#include "ScopedEnv.h"
#include "Strings.h"
#include "TempDir.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The card's path as the mount table spells it. root.Host(kCard) is the real folder standing in
// for it, so a test can name the card by either text.
constexpr char kCard[] = "/media/tester/CARD";

// The names in a folder, "" entries for none; nothing for a folder that does not exist.
std::set<std::string> listing(const std::string& folder) {
    // Full paths at every depth are collected, so a folder created deep inside still changes the
    // set. Links to folders are listed but not entered, which keeps a link to the card from
    // pulling in the card's own files.
    std::set<std::string> names;
    std::error_code error;
    // With the error argument a missing folder gives an end iterator instead of an exception, so
    // the loop body never runs and the set stays empty.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
        names.insert(entry.path().string());
    return names;
}

// Gives each test a selected card (sdz1 on disk sdz), an empty save location and a snapshot of the
// card. Tests then drive the page through next() and read the outcome from alert(), the handler,
// the settings and the file system.
class SaveLocation : public apptest::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        root.Mount("/dev/sda1", "/", "ext4");
        root.AddBlockDevice("sdz", 8, 16);
        root.AddBlockDevice("sdz1", 8, 17, "sdz");
        root.Mount("/dev/sdz1", kCard, "vfat");
        // The temporary stream is closed at the end of this statement, so the file is on disk
        // before the snapshot below and the comparison never starts from an empty card.
        std::ofstream(root.Host(std::string(kCard) + "/DCIM.TXT")) << "on the card";
        core.addVolume(kCard, "FAT32", "/dev/sdz1");
        // The disk's identifier packs its device numbers: major 8 shifted by 20 bits plus minor 16
        // gives "disk8388624". selectDisk() must build the same text.
        core.addDisk("disk" + std::to_string((8ull << 20) + 16), "MBR", 3906250, "USB Card Reader");
        // Cleared so that a refused folder can be recognised later by this path still being empty.
        handler().setSavingLocationPath("");
        handler().getRefreshedVolumeLists();
        handler().getAllDriveLists();
        selectCard();
        // Taken last, after all that SetUp itself puts on the card.
        cardBefore = listing(root.Host(kCard));
    }

public: // the refusal table prepares its cases through these
    // The table's lambdas stand outside the class, so they could not call these helpers or reach
    // root and temp if they were protected.
    void selectCard() {
        handler().setTheSelectedVolume(kCard);
        handler().setTypeOfScanTo(ql::ScanNormal);
    }
    // Replaces the volume selected in SetUp by the whole disk that holds it, with the same
    // identifier and model name that were given to the core.
    void selectDisk() {
        handler().setTheSelectedVolume("disk" + std::to_string((8ull << 20) + 16));
        handler().setTheSelectedDriveModel("USB Card Reader");
        handler().setTypeOfScanTo(ql::ScanPhysical);
        handler().setSelectedIndex(0);
    }

    ql::QLLocationSaver* page() const { return window->locationPage(); }
    ql::QLDataHandler& handler() const { return *ql::AppState::shared().dataHandlrObj(); }

    // Next with text in the field: the page's answer.
    bool next(const std::string& text) {
        // Alerts pile up in the recorder, so they are dropped first; alert() then speaks of this
        // one call only.
        alerts.clear();
        page()->locationField()->setText(QString::fromStdString(text));
        return page()->switchOut(true);
    }
    // The keys of the one alert shown, as texts.
    std::pair<QString, QString> alert() const {
        // Any count but one comes back as a title such as "0 alerts", which matches no expected
        // title and shows the count in the failure message.
        if (alerts.shown().size() != 1) return {QStringLiteral("%1 alerts").arg(alerts.shown().size()), {}};
        return {alerts.shown()[0].alert.title, alerts.shown()[0].alert.message};
    }
    static std::pair<QString, QString> keys(const char* title, const char* message) {
        return {ql::Strings::get(title), ql::Strings::get(message)};
    }

    testsupport::FakeSystemRoot root;
    testsupport::TempDir temp;
    std::set<std::string> cardBefore;
};

// One refused input. The title and message are string keys, turned into texts by keys() when the
// test compares them with the alert.
struct Refusal {
    const char* label;
    // A function rather than a fixed text, because the temporary folders exist only once the
    // test's fixture has been built.
    std::function<std::string(SaveLocation&)> text; // prepares the folder state, answers the field's text
    const char* title;
    const char* message;
};

class SaveLocationRefusal : public SaveLocation, public testing::WithParamInterface<Refusal> {};

TEST_P(SaveLocationRefusal, ShowsItsAlertKeepsThePageAndCreatesNothing) {
    const std::string text = GetParam().text(*this);
    // Taken after the case has prepared its files and links, so only what the page itself adds
    // would make a difference.
    const std::set<std::string> tempBefore = listing(temp.Path());
    EXPECT_FALSE(next(text));
    EXPECT_EQ(alert(), keys(GetParam().title, GetParam().message));
    EXPECT_EQ(listing(root.Host(kCard)), cardBefore) << "the card's folder is as it was";
    EXPECT_EQ(listing(temp.Path()), tempBefore) << "nothing left behind";
    EXPECT_FALSE(QSettings().contains(QStringLiteral("saveLocation")));
    EXPECT_EQ(handler().savingLocationPath(), "");
}

// Two reasons are told apart by the message: Enter_invalid_path_expln for a text that is no usable
// folder, Enter_save_path_expln for one that leads to the scanned device. Only the empty text has
// a title of its own.
const Refusal kRefusals[] = {
    {"Empty", [](SaveLocation&) { return std::string(); }, "Enter_save_path", "Enter_invalid_path_expln"},
    {"BackslashInAnExistingFolder",
     [](SaveLocation& t) {
         // The folder really exists, so the backslash alone is the reason for the refusal.
         fs::create_directory(t.temp.Join("a\\b"));
         return t.temp.Join("a\\b");
     },
     "Invalid_path", "Enter_invalid_path_expln"},
    {"MissingParent", [](SaveLocation& t) { return t.temp.Join("a/b/c"); }, "Invalid_path",
     "Enter_invalid_path_expln"},
    {"AFileNotAFolder",
     [](SaveLocation& t) {
         std::ofstream(t.temp.Join("file")) << "x";
         return t.temp.Join("file");
     },
     "Invalid_path", "Enter_invalid_path_expln"},
    {"TheSelectedPath", [](SaveLocation&) { return std::string(kCard); }, "Invalid_path",
     "Enter_save_path_expln"},
    {"BeginsWithTheSelectedPath", [](SaveLocation&) { return std::string(kCard) + "2"; }, "Invalid_path",
     "Enter_save_path_expln"},
    {"TheMountFolderItself", [](SaveLocation& t) { return t.root.Host(kCard); }, "Invalid_path",
     "Enter_save_path_expln"},
    {"AFolderBelowTheMountFolder", [](SaveLocation& t) { return t.root.Host(kCard) + "/Recovered"; },
     "Invalid_path", "Enter_save_path_expln"},
    {"ASecondMountOfTheSameDevice",
     [](SaveLocation& t) {
         // The new path shares no text with kCard, so the refusal has to come from both mounts
         // having the same device, /dev/sdz1.
         t.root.Mount("/dev/sdz1", "/mnt/card", "vfat", "/DCIM");
         return t.root.Host("/mnt/card") + "/Recovered";
     },
     "Invalid_path", "Enter_save_path_expln"},
    {"ALinkIntoTheMountFolder",
     [](SaveLocation& t) {
         // The typed path lies in the temporary folder and its last part does not exist yet. The
         // link must be resolved before the mount is looked up, or the new folder would land on
         // the card.
         fs::create_directory_symlink(t.root.Host(kCard), t.temp.Join("card"));
         return t.temp.Join("card") + "/Recovered";
     },
     "Invalid_path", "Enter_save_path_expln"},
    {"APartitionOfTheScannedDisk",
     [](SaveLocation& t) {
         // With sdz selected, the selection no longer names the card's path. The refusal depends
         // on knowing that sdz1 is a partition of sdz.
         t.selectDisk();
         return t.root.Host(kCard) + "/Recovered";
     },
     "Invalid_path", "Enter_save_path_expln"},
};

// The label becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(SaveLocation, SaveLocationRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SaveLocation, AnAcceptedFolderIsCreatedOneLevelBecomesTheSaveFolderAndIsRemembered) {
    const std::string folder = temp.Join("Recovered");
    EXPECT_TRUE(next(folder));
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(handler().savingLocationPath(), folder);
    EXPECT_EQ(QSettings().value(QStringLiteral("saveLocation")).toString().toStdString(), folder);
    // An existing folder is taken as it is.
    EXPECT_TRUE(next(folder));
    EXPECT_TRUE(alerts.shown().empty());
}

// The counterpart of the refused partition case: selecting a whole disk must not rule out folders
// that lie elsewhere.
TEST_F(SaveLocation, AWholeDiskScanAcceptsAFolderOnAnotherDisk) {
    selectDisk();
    EXPECT_TRUE(next(temp.Join("Recovered")));
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(SaveLocation, ATildeIsTheInvokingUsersHome) {
    // The variable is set for this test's scope only. The expected path is then asked from
    // homeFolder(), so both sides follow the same user.
    testsupport::ScopedEnv uid("PKEXEC_UID", "65534");
    const std::string expected = ql::privilege::homeFolder() + "/x";
    EXPECT_EQ(ql::absoluteSaveFolder("~/x"), expected);
    EXPECT_EQ(ql::absoluteSaveFolder("~"), ql::privilege::homeFolder());
    if (::geteuid() == 0) {
        EXPECT_EQ(expected, "/nonexistent/x") << "nobody's home, as root";
    }
    const std::set<std::string> here = listing(fs::current_path().string());
    EXPECT_FALSE(next("~/x")) << "nobody's home does not exist";
    EXPECT_EQ(alert(), keys("Invalid_path", "Enter_invalid_path_expln"));
    EXPECT_EQ(listing(fs::current_path().string()), here) << "no \"~\" in the working folder";
    // A tilde taken literally could also end up under the root folder, since relative texts are
    // joined to it.
    EXPECT_FALSE(fs::exists("/~"));
}

TEST_F(SaveLocation, ARelativeTextIsAFolderOfTheRootFolderNeverOfTheWorkingFolder) {
    // Points the page's root at the temporary folder, so "Recovered" can be created without
    // touching the real "/".
    page()->setRootFolder(temp.Path());
    const std::set<std::string> here = listing(fs::current_path().string());
    EXPECT_TRUE(next("Recovered"));
    EXPECT_TRUE(fs::is_directory(temp.Join("Recovered")));
    EXPECT_EQ(handler().savingLocationPath(), temp.Join("Recovered"));
    EXPECT_EQ(QSettings().value(QStringLiteral("saveLocation")).toString().toStdString(),
              temp.Join("Recovered"));
    EXPECT_EQ(listing(fs::current_path().string()), here);
    EXPECT_EQ(ql::absoluteSaveFolder("Recovered"), "/Recovered") << "the application's root folder";
    page()->setRootFolder("/");
}

TEST_F(SaveLocation, AStoredValueThatNamesTheSelectedVolumeIsNotReplaced) {
    // QSettings objects for the same store in one process see each other's changes at once, so
    // this one reads what the page writes.
    QSettings settings;
    settings.setValue(QStringLiteral("saveLocation"), QString::fromLatin1(kCard));
    EXPECT_TRUE(next(temp.Join("A")));
    EXPECT_EQ(settings.value(QStringLiteral("saveLocation")).toString(), QString::fromLatin1(kCard));
    EXPECT_EQ(handler().savingLocationPath(), temp.Join("A")) << "the folder is used all the same";
    settings.setValue(QStringLiteral("saveLocation"), QStringLiteral("/elsewhere"));
    EXPECT_TRUE(next(temp.Join("B")));
    EXPECT_EQ(settings.value(QStringLiteral("saveLocation")).toString().toStdString(), temp.Join("B"));
}

TEST_F(SaveLocation, GoingBackNeverChecksCreatesOrStores) {
    // Going forward would refuse the first two texts and create the folder for the third, so each
    // would leave a trace if going back ran the same checks.
    for (const std::string& text : {std::string(), std::string(kCard), temp.Join("New")}) {
        alerts.clear();
        page()->locationField()->setText(QString::fromStdString(text));
        EXPECT_TRUE(page()->switchOut(false));
        EXPECT_TRUE(alerts.shown().empty());
    }
    EXPECT_FALSE(fs::exists(temp.Join("New")));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("saveLocation")));
}

TEST_F(SaveLocation, AForwardEntryShowsTheStoredFolderOrTheDefaultAndABackwardEntryKeepsTheText) {
    page()->switchIn(true);
    EXPECT_EQ(page()->locationField()->text().toStdString(),
              ql::privilege::homeFolder() + "/RecoveredFiles/");
    QSettings().setValue(QStringLiteral("saveLocation"), QStringLiteral("/srv/saved"));
    page()->switchIn(true);
    EXPECT_EQ(page()->locationField()->text(), QStringLiteral("/srv/saved"));
    // The typed text differs from the stored one, so reading the settings again on a backward
    // entry would show.
    page()->locationField()->setText(QStringLiteral("/typed"));
    page()->switchIn(false);
    EXPECT_EQ(page()->locationField()->text(), QStringLiteral("/typed"));
}

TEST_F(SaveLocation, TheChooserOnlyChooses) {
    apptest::FolderChooserRecorder chooser;
    page()->locationField()->setText(QStringLiteral("/typed"));
    page()->browseButton()->click();
    ASSERT_EQ(chooser.opened().size(), 1u);
    EXPECT_EQ(chooser.opened()[0].title, QStringLiteral("Choose Folder"));
    EXPECT_EQ(chooser.opened()[0].acceptLabel, QStringLiteral("Select"));
    EXPECT_EQ(chooser.opened()[0].startFolder.toStdString(), ql::privilege::homeFolder());
    // The index is that of the opening being answered, counted from 0. Each click adds one
    // opening, hence 0, 1 and 2 in this test.
    chooser.answer(0, std::nullopt);
    EXPECT_EQ(page()->locationField()->text(), QStringLiteral("/typed")) << "cancelled";

    page()->browseButton()->click();
    chooser.answer(1, QString::fromStdString(temp.Join("missing")));
    EXPECT_EQ(page()->locationField()->text(), QStringLiteral("/typed")) << "no such folder";
    EXPECT_FALSE(fs::exists(temp.Join("missing"))) << "the chooser creates nothing";

    page()->browseButton()->click();
    chooser.answer(2, QString::fromStdString(temp.Path()));
    EXPECT_EQ(page()->locationField()->text().toStdString(), temp.Path());
}

TEST(SaveLocationRules, ResolvedFolderResolvesTheNearestExistingAncestorAndKeepsTheRest) {
    testsupport::TempDir temp;
    fs::create_directory(temp.Join("real"));
    fs::create_directory_symlink(temp.Join("real"), temp.Join("link"));
    char real[PATH_MAX];
    // The temporary folder may itself lie behind a link, so the expected text comes from
    // realpath() and not from temp.Join().
    ASSERT_NE(::realpath(temp.Join("real").c_str(), real), nullptr);
    EXPECT_EQ(ql::resolvedFolder(temp.Join("link")), std::string(real));
    // The nearest existing ancestor is the link. It resolves to "real", and the missing "/a/b" is
    // appended unchanged.
    EXPECT_EQ(ql::resolvedFolder(temp.Join("link/a/b")), std::string(real) + "/a/b");
    EXPECT_EQ(ql::resolvedFolder("/no-such-folder-here/x"), "/no-such-folder-here/x");
    EXPECT_EQ(ql::resolvedFolder("relative"), "relative");
}

} // namespace
