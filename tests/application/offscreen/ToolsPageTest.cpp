// The tools page: the pop-up's titles, which volumes may be erased, the erase from confirmation to its
// end in each outcome, the device checked again right before the wipe, and the choice of disk utility.
#include "EraseRules.h"
#include "FakeSystemRoot.h"
#include "HomePage.h"
#include "MainWindowFixture.h"
#include "MediaFacts.h"
#include "MountTable.h"
#include "Privilege.h"
#include "QLToolHandler.h"
#include "Strings.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <set>

namespace {

// Checks erasing from the rules up to the page. Titles and verdicts are tested on hand-made rows
// and mount tables, without a window. The page tests then run the main window on a scripted core
// and a made-up mount table: a click on Erase shows a confirmation, its OK has the device checked
// again, the wipe reports steps to the progress bar, and a last alert tells the outcome. Alerts
// and started utilities are recorded, and tests answer an alert by its index. The end tests which
// disk utility is chosen and how its command line is built.
ql::VolumeRow volume(const std::string& mountPath, const std::string& fileSystem = "FAT32",
                     const std::string& device = "/dev/sdz1", bool removable = true) {
    ql::VolumeRow row;
    row.mountPath = mountPath;
    row.fileSystem = fileSystem;
    row.devicePath = device;
    row.removable = removable;
    return row;
}

TEST(ToolTitles, DuplicatesAreNumberedByOneCounter) {
    auto titles = [](std::vector<std::string> paths) {
        std::vector<ql::VolumeRow> rows;
        for (const std::string& p : paths)
            rows.push_back(volume(p));
        return ql::volumeTitles(rows);
    };
    // A title is the last part of the mount path; the first of a name stays bare and later ones
    // get a number.
    EXPECT_EQ(titles({"/media/a/CARD", "/media/b/CARD", "/mnt/CARD"}),
              (QStringList{"CARD", "CARD 1", "CARD 2"}));
    // The counter is shared by all names: the second Untitled takes 1, so the second X gets 2 and
    // not 1.
    EXPECT_EQ(titles({"/media/t/Untitled", "/media/u/Untitled", "/media/t/X", "/run/media/t/X"}),
              (QStringList{"Untitled", "Untitled 1", "X", "X 2"}));
    // A slash at the end is ignored, but the root folder keeps its slash as the title.
    EXPECT_EQ(titles({"/media/t/CARD/", "/"}), (QStringList{"CARD", "/"}));
}

// The volume row comes from the core and the mounts from the system, and the verdict depends on
// both agreeing.
struct EnableCase {
    const char* label;
    ql::VolumeRow row;
    std::vector<std::pair<std::string, std::string>> mounts; // source, mount point
    ql::EraseVerdict verdict;
};

// Writes the text of a Linux mountinfo table. The first line puts / on /dev/sda1, so each table
// has a system mount that a card's device can collide with. Added lines all carry 8:33 whatever
// their source, so the expected verdicts rest on the source names and not on these numbers.
std::string mountinfo(const std::vector<std::pair<std::string, std::string>>& mounts) {
    std::string text = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    int id = 30;
    for (const auto& [source, point] : mounts)
        text += std::to_string(id++) + " 1 8:33 / " + point + " rw - vfat " + source + " rw\n";
    return text;
}

std::vector<EnableCase> enableCases() {
    using V = ql::EraseVerdict;
    // The matching mount for the default volume; rows that use it test something other than the
    // mount itself.
    const std::pair<std::string, std::string> card{"/dev/sdz1", "/media/tester/CARD"};
    // Rows differ from the first one mainly in the point they test. "fat32" in small letters is
    // refused, so the file system name is compared exactly. "/boot/" is still recognised as /boot.
    // /media itself is refused because only folders below it qualify. One device at two mount
    // points is refused even when both would be allowed alone, and so is a mount point that holds
    // another device than the row says.
    return {
        {"Fat32RemovableOnMedia", volume("/media/tester/CARD"), {card}, V::Allowed},
        {"Fat16", volume("/media/tester/CARD", "FAT16"), {card}, V::Allowed},
        {"Fat12", volume("/media/tester/CARD", "FAT12"), {card}, V::Allowed},
        {"Hfs", volume("/media/tester/CARD", "HFS"), {card}, V::NotFat},
        {"Unknown", volume("/media/tester/CARD", "fat32"), {card}, V::NotFat},
        {"NotRemovable", volume("/media/tester/CARD", "FAT32", "/dev/sdz1", false), {card}, V::NotRemovable},
        {"BootEfi", volume("/boot/efi"), {{"/dev/sdz1", "/boot/efi"}}, V::SystemMount},
        {"Efi", volume("/efi"), {{"/dev/sdz1", "/efi"}}, V::SystemMount},
        {"Boot", volume("/boot/"), {{"/dev/sdz1", "/boot"}}, V::SystemMount},
        {"BootFirmware", volume("/boot/firmware"), {{"/dev/sdz1", "/boot/firmware"}}, V::SystemMount},
        {"RunMedia", volume("/run/media/tester/CARD"), {{"/dev/sdz1", "/run/media/tester/CARD"}}, V::Allowed},
        {"Mnt", volume("/mnt/card"), {{"/dev/sdz1", "/mnt/card"}}, V::Allowed},
        {"MediaItself", volume("/media"), {{"/dev/sdz1", "/media"}}, V::NotAMediaMount},
        {"Srv", volume("/srv/card"), {{"/dev/sdz1", "/srv/card"}}, V::NotAMediaMount},
        {"DeviceBacksASecondMount",
         volume("/media/tester/CARD"),
         {card, {"/dev/sdz1", "/mnt/other"}},
         V::DeviceSharedWith},
        {"DeviceBacksTheSystemToo",
         volume("/media/tester/CARD", "FAT32", "/dev/sda1"),
         {{"/dev/sda1", "/media/tester/CARD"}},
         V::DeviceSharedWith},
        {"AnotherDeviceAtTheMountPoint",
         volume("/media/tester/CARD"),
         {{"/dev/sdy1", "/media/tester/CARD"}},
         V::NotMounted},
        {"NoDevice", volume("/media/tester/CARD", "FAT32", ""), {card}, V::NotMounted},
    };
}

class Enablement : public testing::TestWithParam<EnableCase> {};

TEST_P(Enablement, ByFileSystemRemovableMountPointAndSharedDevice) {
    const EnableCase& c = GetParam();
    const platform::MountTable table = platform::MountTable::Parse(mountinfo(c.mounts));
    EXPECT_EQ(ql::eraseVerdict(c.row, table), c.verdict);
    // Both sides are truth values: an allowed volume has no text, and every refusal must have one
    // to show to the user.
    EXPECT_EQ(ql::eraseVerdictText(c.verdict).isEmpty(), c.verdict == ql::EraseVerdict::Allowed);
}

INSTANTIATE_TEST_SUITE_P(Tools, Enablement, testing::ValuesIn(enableCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The main window on the scripted core, with a sysroot whose mount table lists the scripted volumes.
class ToolsPage : public apptest::MainWindowFixture {
protected:
    // The base comes first because it provides the core and the window used here. Mounts and
    // volumes must be in place before the page is opened, as the page lists them then. Each device
    // and mount point is given twice, to the root and to the core, and must match; otherwise the
    // verdict would be NotMounted and Erase would be off.
    void SetUp() override {
        MainWindowFixture::SetUp();
        root.Mount("/dev/sdz1", "/media/tester/CARD", "vfat");
        root.Mount("/dev/sdy1", "/media/guest/CARD", "vfat");
        root.Mount("/dev/sdx2", "/media/tester/MAC", "hfsplus");
        core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
        core.addVolume("/media/guest/CARD", "FAT16", "/dev/sdy1");
        core.addVolume("/media/tester/MAC", "HFS", "/dev/sdx2");
        // The number of steps of a wipe, and so the maximum of the progress bar in the tests
        // below.
        core.wipeSteps = 50;
        window->goToTool(nullptr);
        page = window->toolHandler();
    }
    void TearDown() override {
        // Every erase a test started has ended (its last alert shown) before the window goes.
        MainWindowFixture::TearDown();
    }

    // Tests compare this count before and after an action, since opening the page may already have
    // read the volumes.
    size_t refreshes() const {
        // Taken once into a local list, so that both iterators belong to the same one.
        const std::vector<std::string> calls = core.calls();
        return size_t(std::count(calls.begin(), calls.end(), std::string("RefreshVolume 0")));
    }
    // Matches the beginning of the entry, so a wipe of any volume is noticed, not just of the
    // selected one.
    bool wiped() const {
        const std::vector<std::string> calls = core.calls();
        return std::any_of(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.rfind("QL_WipeDrive", 0) == 0; });
    }
    // Erase on the selected volume, confirmed with `button`; answers the index of the confirmation.
    size_t eraseAndAnswer(int button) {
        page->wipeButton()->click();
        // The click must have added the confirmation as the newest alert. This needs an enabled
        // Erase button: a click on a disabled one shows nothing, and the index would name the
        // wrong alert.
        const size_t confirmation = alerts.shown().size() - 1;
        alerts.answer(confirmation, button);
        return confirmation;
    }
    std::vector<QString> titles() const {
        std::vector<QString> t;
        for (const auto& shown : alerts.shown())
            t.push_back(shown.alert.title);
        return t;
    }
    // The devices handed to a disk utility, in order. Opened folders are recorded in the same list
    // and are left out.
    std::vector<QString> formatters() const {
        std::vector<QString> f;
        for (const auto& call : launcher.calls())
            if (call.kind == QStringLiteral("formatter")) f.push_back(call.argument);
        return f;
    }

    // Exists before SetUp runs, and tests may add mounts to it later to change what the next check
    // finds.
    testsupport::FakeSystemRoot root;
    // Null until SetUp has opened the tools page.
    ql::QLToolHandler* page = nullptr;
};

TEST_F(ToolsPage, ListsTheVolumesAndOffersEraseOnlyWhereAllowed) {
    ASSERT_EQ(page->volumeList()->count(), 3);
    EXPECT_EQ(page->volumeList()->itemText(0), QStringLiteral("CARD"));
    EXPECT_EQ(page->volumeList()->itemText(1), QStringLiteral("CARD 1"));
    EXPECT_EQ(page->volumeList()->itemText(2), QStringLiteral("MAC"));
    // The first volume is selected on opening, and it is an allowed FAT32 card.
    EXPECT_TRUE(page->wipeButton()->isEnabled());
    EXPECT_TRUE(page->formatButton()->isEnabled());
    EXPECT_FALSE(page->progressIndicator()->isVisible());
    page->selectVolume(2);
    // Refused by its file system alone: the HFS volume is mounted and lies in a permitted folder.
    // Format follows the same verdict as Erase.
    EXPECT_FALSE(page->wipeButton()->isEnabled());
    EXPECT_FALSE(page->formatButton()->isEnabled());
    EXPECT_TRUE(page->detailField()->text().contains(QStringLiteral("Only FAT volumes")));
    page->selectVolume(1);
    // The refusal must not stick: going back to a permitted volume turns the buttons on and clears
    // the explanation.
    EXPECT_TRUE(page->wipeButton()->isEnabled());
    EXPECT_EQ(page->deviceField()->text(), QStringLiteral("/dev/sdy1"));
    EXPECT_TRUE(page->detailField()->text().isEmpty());
}

TEST_F(ToolsPage, WithNoVolumeNothingIsOffered) {
    // Changes the core only; the page goes on showing the old list until it is refreshed.
    core.volumes.clear();
    page->refreshButton()->click();
    EXPECT_EQ(page->volumeList()->count(), 0);
    EXPECT_FALSE(page->wipeButton()->isEnabled());
    EXPECT_FALSE(page->formatButton()->isEnabled());
}

TEST_F(ToolsPage, EraseAtTheDisconnectedStatusShowsNotFoundAndErasesNothing) {
    // Set after the page was opened, so Erase is still enabled and the click itself has to check
    // the status.
    ql::AppState::shared().setApplicationStatusTo(ql::StatusDisconnected);
    page->wipeButton()->click();
    // The single alert is the refusal; no confirmation was shown before it.
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Device not found or not selected for Scan. "));
    EXPECT_EQ(alerts.shown()[0].alert.message, QStringLiteral("Please select a volume for scan."));
    EXPECT_EQ(alerts.shown()[0].alert.buttons, QStringList{QStringLiteral("OK")});
    alerts.answer(0, 0);
    EXPECT_FALSE(wiped());
}

TEST_F(ToolsPage, AVolumeGoneSinceTheListShowsNotFound) {
    // The pop-up and the mount table still have this volume. Only the core has lost it, so the
    // click must ask the core again and not trust the list on screen.
    core.volumes.erase(core.volumes.begin());
    page->wipeButton()->click();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Device not found or not selected for Scan. "));
    EXPECT_FALSE(wiped());
}

TEST_F(ToolsPage, CancelStartsNothingAndNoLaterAlertStartsAnErase) {
    const size_t confirmation = eraseAndAnswer(1);
    // All uses of this reference come before the next alert is shown, because a growing list may
    // move its elements.
    const ql::Alert& asked = alerts.shown()[confirmation].alert;
    EXPECT_EQ(asked.title, QStringLiteral("Erase Volume "));
    EXPECT_EQ(asked.message, QStringLiteral("Erasing a volume will destroy all information on the volume. \n"
                                            "Are you sure you wish to erase the selected volume?\n\n"
                                            "Device: /dev/sdz1  Mounted at: /media/tester/CARD"));
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    EXPECT_FALSE(page->proceeding());
    EXPECT_FALSE(wiped());
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    EXPECT_TRUE(page->wipeButton()->isEnabled());

    // Another alert of the page, answered with its default button, and the old confirmation answered
    // again: neither erases.
    launcher.formatter.clear();
    // No utility is available now, so this click shows an alert instead of starting one.
    page->formatButton()->click();
    ASSERT_EQ(alerts.shown().back().alert.title, QStringLiteral("No disk utility found"));
    alerts.answer(alerts.shown().size() - 1, 0);
    // Index 0 is OK, which would have started the erase the first time. The confirmation was
    // already answered with Cancel, so the late answer has no effect.
    alerts.answer(confirmation, 0);
    // Serves events for a moment, so that an erase started by mistake would have time to appear in
    // the core's calls.
    QTest::qWait(50);
    EXPECT_FALSE(wiped());
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
}

TEST_F(ToolsPage, WhileAnEraseRunsItsControlsAreOffAndTheBarMoves) {
    core.holdScans(21); // the range and twenty steps
    eraseAndAnswer(0);
    // The GUI thread keeps serving the worker's hand-overs while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(core.waitForHeldScan(std::chrono::milliseconds(0)), 30000);
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusWiping);
    EXPECT_TRUE(page->progressIndicator()->isVisible());
    // The casts give the braced list one element type; the getters return different widget
    // classes.
    for (QWidget* w : {static_cast<QWidget*>(page->wipeButton()), static_cast<QWidget*>(page->formatButton()),
                       static_cast<QWidget*>(page->homeButton()), static_cast<QWidget*>(page->volumeList()),
                       static_cast<QWidget*>(page->refreshButton())})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Twenty steps numbered from 0 end at 19. The worker hands them over as events, so the bar
    // reaches the value some time after the core has stopped.
    QTRY_COMPARE_WITH_TIMEOUT(page->progressIndicator()->value(), 19, 10000);
    EXPECT_EQ(page->progressIndicator()->maximum(), 50);
    EXPECT_FALSE(window->canQuit());
    // The worker stays held until this call. The wait that follows lets the erase finish before
    // the window is taken down.
    core.releaseScans();
    QTRY_COMPARE_WITH_TIMEOUT(ql::AppState::shared().applicationStatus(), ql::StatusIdle, 30000);
}

TEST_F(ToolsPage, AFinishedEraseShowsFormatStartsTheUtilityAndRebuildsThePopUp) {
    const size_t before = refreshes();
    eraseAndAnswer(0);
    // The confirmation is the first alert, the result the second. The erase runs on a worker, so
    // its end has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(alerts.shown().size(), size_t(2), 30000);
    EXPECT_EQ(alerts.shown()[1].alert.title, ql::Strings::get("FORMAT"));
    EXPECT_EQ(alerts.shown()[1].alert.message, ql::Strings::get("FORMAT_EXPLN"));
    EXPECT_EQ(formatters(), std::vector<QString>{QStringLiteral("/dev/sdz1")}) << "started at once";
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    // The last call is the refresh that rebuilds the pop-up, so the wipe stands just before it.
    EXPECT_EQ(core.calls().end()[-2], "QL_WipeDrive /media/tester/CARD");
    // More than one additional read: a single read would mean that either the check before the
    // wipe or the rebuild after it was left out.
    EXPECT_GT(refreshes(), before + 1) << "read again before the wipe, and after it";
    EXPECT_FALSE(page->progressIndicator()->isVisible());
    EXPECT_EQ(page->progressIndicator()->maximum(), 50);
    EXPECT_EQ(page->progressIndicator()->value(), 49) << "the last step carries the last write's index";
    EXPECT_TRUE(page->wipeButton()->isEnabled());
    EXPECT_TRUE(page->homeButton()->isEnabled());
    alerts.answer(1, 0);
    EXPECT_EQ(alerts.shown().size(), 2u) << "no second alert";
}

TEST_F(ToolsPage, WithNoDiskUtilityTheFormatAlertIsFollowedByTheNoneFoundAlert) {
    // An empty name makes the recorder answer that no utility was found.
    launcher.formatter.clear();
    eraseAndAnswer(0);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.shown().size(), size_t(2), 30000);
    EXPECT_EQ(alerts.shown()[1].alert.title, ql::Strings::get("FORMAT"));
    // The second message waits for this answer: there are two alerts before it and three after it,
    // so the user never sees both at once.
    alerts.answer(1, 0);
    ASSERT_EQ(alerts.shown().size(), 3u);
    EXPECT_EQ(alerts.shown()[2].alert.title, QStringLiteral("No disk utility found"));
    EXPECT_EQ(alerts.shown()[2].alert.message,
              QStringLiteral("Format the volume with your system's disk tool."));
}

TEST_F(ToolsPage, ADisconnectedEraseShowsItAndStartsNoUtility) {
    core.wipeSteps = 10;
    // The message decides the outcome here; the result value is left as the fixture has it.
    core.wipeMessages = {apptest::message("disconnected")};
    const size_t before = refreshes();
    eraseAndAnswer(0);
    QTRY_COMPARE_WITH_TIMEOUT(alerts.shown().size(), size_t(2), 30000);
    EXPECT_EQ(alerts.shown()[1].alert.title, QStringLiteral("Device Disconnected."));
    EXPECT_TRUE(alerts.shown()[1].alert.message.isEmpty());
    EXPECT_TRUE(formatters().empty());
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    // The pop-up is rebuilt after a broken erase as well, since the volume may be gone.
    EXPECT_GT(refreshes(), before + 1);
}

TEST_F(ToolsPage, AnEraseThatFailedOrWroteNothingShowsTheErrorAndStartsNoUtility) {
    struct Failing {
        const char* label;
        int result;
        uint32_t steps;
        bool rangeMessage;
    };
    // Refused fails before the first step, NotFinished after 30. NothingToWrite reports success,
    // but its range is 0, so a good result alone must not count as an erased volume.
    const Failing cases[] = {
        {"Refused", 0, 0, false}, {"NotFinished", 0, 30, false}, {"NothingToWrite", 1, 0, true}};
    for (const Failing& f : cases) {
        SCOPED_TRACE(f.label);
        // The alerts start again from zero in each round, so index 1 is this round's result.
        alerts.clear();
        core.wipeResult = f.result;
        core.wipeSteps = f.steps;
        // Cleared first, so that a message from an earlier round cannot reach this one.
        core.wipeMessages.clear();
        if (f.rangeMessage) core.wipeMessages = {apptest::message("TOB_Q_L_SECTOR_SCAN_SET_RANGE", 0)};
        const size_t before = refreshes();
        eraseAndAnswer(0);
        QTRY_COMPARE_WITH_TIMEOUT(alerts.shown().size(), size_t(2), 30000);
        EXPECT_EQ(alerts.shown()[1].alert.title, QStringLiteral("Erase Failed"));
        EXPECT_EQ(alerts.shown()[1].alert.message,
                  QStringLiteral("The volume was not erased, or not completely: it may be in use by another "
                                 "program. Its data may remain."));
        // The launcher's record is not cleared between rounds, so this covers the earlier ones
        // too.
        EXPECT_TRUE(formatters().empty());
        EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
        EXPECT_GT(refreshes(), before + 1);
    }
}

TEST_F(ToolsPage, ADeviceChangedBetweenConfirmationAndWipeIsRefused) {
    // The click and the answer are separate here, because the device has to change between them.
    page->wipeButton()->click();
    ASSERT_EQ(alerts.shown().size(), 1u);
    // Another card now sits at the same mount point.
    core.volumes[0].m_pszDevicePath = core.keep("/dev/sdw1");
    alerts.answer(0, 0);
    // The refusal comes during the answer itself, before any worker is started, so there is
    // nothing to wait for.
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[1].alert.title, QStringLiteral("Device not found or not selected for Scan. "));
    QTest::qWait(50);
    EXPECT_FALSE(wiped());
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
}

TEST_F(ToolsPage, ADeviceMountedASecondTimeMeanwhileIsRefused) {
    page->wipeButton()->click();
    // The core's list is unchanged. Only the mount table shows that the device now backs two
    // mounts, so it too must be read again after the confirmation.
    root.Mount("/dev/sdz1", "/mnt/again", "vfat");
    alerts.answer(0, 0);
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[1].alert.title, QStringLiteral("Device not found or not selected for Scan. "));
    EXPECT_FALSE(wiped());
}

TEST_F(ToolsPage, FormatStartsTheUtilityOnTheSelectedDevice) {
    page->selectVolume(1);
    page->formatButton()->click();
    EXPECT_EQ(formatters(), std::vector<QString>{QStringLiteral("/dev/sdy1")});
    // Format starts the utility without asking; the questions belong to Erase.
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(ToolsPage, HomeGoesHomeAtTheIdleStatus) {
    page->homeButton()->click();
    EXPECT_EQ(window->carrierView()->currentWidget(), static_cast<QWidget*>(window->homePage()));
}

struct FormatterCase {
    const char* label;
    // The complete paths that count as existing; everything else is reported as missing.
    std::set<QString> installed;
    const char* name; // nullptr: none
    QStringList argv; // program and arguments
};

// The order of preference is gnome-disks, gparted, partitionmanager. They differ in what they are
// given: the partition with an option, the whole disk, and nothing. The rows find programs in
// /usr/bin, /usr/sbin and /bin; the last row shows that /sbin, /usr/local/bin and /opt/bin are not
// searched.
std::vector<FormatterCase> formatterCases() {
    return {
        {"None", {}, nullptr, {}},
        {"GnomeDisksFirst",
         {"/usr/bin/gnome-disks", "/usr/bin/gparted", "/usr/bin/partitionmanager"},
         "gnome-disks",
         {"/usr/bin/gnome-disks", "--block-device", "/dev/sdz1"}},
        {"GpartedGetsTheWholeDisk",
         {"/usr/sbin/gparted", "/usr/bin/partitionmanager"},
         "gparted",
         {"/usr/sbin/gparted", "/dev/sdz"}},
        {"PartitionManagerTakesNoDevice",
         {"/bin/partitionmanager"},
         "partitionmanager",
         {"/bin/partitionmanager"}},
        {"OnlyTheSystemFolders",
         {"/sbin/gnome-disks", "/usr/local/bin/gparted", "/opt/bin/partitionmanager"},
         nullptr,
         {}},
    };
}

class Formatter : public testing::TestWithParam<FormatterCase> {};

// Follows one choice through to the final command line, once for a plain user and once for root
// acting for that user. Both must run the same program with the same arguments.
TEST_P(Formatter, FirstInstalledAsRootAndNot) {
    const FormatterCase& c = GetParam();
    // The file check is passed in as a function, so the result does not depend on the programs
    // installed on the test machine. Both the partition and its disk are given, and the choice
    // takes the one its program needs.
    const auto choice =
        ql::Launcher::chooseFormatter([&](const QString& path) { return c.installed.count(path) > 0; },
                                      QStringLiteral("/dev/sdz1"), QStringLiteral("/dev/sdz"));
    // Without a choice there is no program or argument to compare, so the case ends here.
    if (!c.name) {
        EXPECT_FALSE(choice.has_value());
        return;
    }
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->name, QString::fromLatin1(c.name));
    EXPECT_EQ(QStringList{choice->program} + choice->arguments, c.argv);

    std::vector<std::string> args;
    for (const QString& a : choice->arguments)
        args.push_back(a.toStdString());
    ql::privilege::User user{1000, 1000, "tester", "/home/tester"};
    ql::privilege::DisplayEnvironment display;
    display.display = ":0";
    // Answers no for every path, which again keeps the machine's own files out of the result.
    auto none = [](const std::string&) { return false; };
    // Not root: the program itself.
    std::vector<std::string> plain =
        ql::privilege::commandForUser(user, 1000, display, choice->program.toStdString(), args, none);
    QStringList shown;
    for (const std::string& a : plain)
        shown << QString::fromStdString(a);
    EXPECT_EQ(shown, c.argv);
    // Root working for the user: the same program and arguments, run as that user.
    std::vector<std::string> asRoot =
        ql::privilege::commandForUser(user, 0, display, choice->program.toStdString(), args, none);
    // Fatal, because the next lines read elements 1 and 2, and the last comparison counts back
    // from the end by the length of the plain command.
    ASSERT_GT(asRoot.size(), plain.size());
    EXPECT_EQ(asRoot[1], "-u");
    EXPECT_EQ(asRoot[2], "tester");
    // Compares the tail only. What stands between the user name and the program is left open; the
    // program and its arguments must come last and unchanged.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), asRoot.end() - plain.size()));
}

INSTANTIATE_TEST_SUITE_P(Tools, Formatter, testing::ValuesIn(formatterCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WholeDiskNode, OfAPartitionAndOfADisk) {
    // Not passed to the function under test: it takes effect simply by being alive.
    testsupport::FakeSystemRoot root;
    root.AddBlockDevice("sdz", 8, 16);
    root.AddBlockDevice("sdz1", 8, 17, "sdz");
    root.AddBlockDevice("mmcblk0", 179, 0);
    // Here a "p" separates the disk name from the partition number, so cutting off the digits
    // would leave "mmcblk0p". The parent given as the last argument names the right disk.
    root.AddBlockDevice("mmcblk0p1", 179, 1, "mmcblk0");
    EXPECT_EQ(platform::WholeDiskNodeOf("/dev/sdz1"), "/dev/sdz");
    // A whole disk is its own answer.
    EXPECT_EQ(platform::WholeDiskNodeOf("/dev/sdz"), "/dev/sdz");
    EXPECT_EQ(platform::WholeDiskNodeOf("/dev/mmcblk0p1"), "/dev/mmcblk0");
    // An unknown device, a path that steps out of /dev and a name without /dev/ all give an empty
    // string, not a guess from the name.
    EXPECT_EQ(platform::WholeDiskNodeOf("/dev/sdq1"), "");
    EXPECT_EQ(platform::WholeDiskNodeOf("/dev/../sdz1"), "");
    EXPECT_EQ(platform::WholeDiskNodeOf("sdz1"), "");
}

} // namespace
