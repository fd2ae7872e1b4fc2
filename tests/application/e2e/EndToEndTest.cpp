// The application on the real core of the build, on image files laid out as a system of their own: a
// FAT volume's row, a whole disk's row, and the erase of a FAT16 card from the tools page to the disk
// utility, with the bytes of the card checked afterwards.
#include "AlertRecorder.h"
#include "AppState.h"
#include "CardSystem.h"
#include "CoreBinding.h"
#include "FakeSystemRoot.h"
#include "FatImageBuilder.h"
#include "LauncherRecorder.h"
#include "MainWindow.h"
#include "QLDataHandler.h"
#include "QLToolHandler.h"
#include "QtPrinters.h"
#include "RealCore.h"
#include "Sha256.h"
#include "Skips.h"
#include "Strings.h"
#include "TempDir.h"
#include "ToolRunner.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testsupport::FatImageBuilder;
using testsupport::FatType;

// Drives the application on the core of the build against card and disk images that a fixture lays
// out under a test sysroot. The listing tests call the data handler and compare its rows with the
// image or the host. The erase tests open the main window, use its tools page and compare the
// card's bytes before and after, while one calls the wipe directly to see it refused. A card is
// inserted before the tools page opens, because its volume list is read straight afterwards.
// Alerts and launches go to recorders that the tests query.
constexpr const char* kMount = apptest::CardSystem::kMount;
// 8 << 20 is 8388608, so with minor 16 the disk is number 8388624 and its row must be named
// "disk8388624".
constexpr uint64_t kDiskNumber = (8ull << 20) + 16; // sdz, 8:16

// Reads a little-endian number by starting at its highest byte: the bytes 00 02 at offset 11 give
// 0x0200, or 512 bytes a sector. The result holds at most four bytes, and b must reach at least to
// at + bytes.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + size_t(i)];
    return v;
}

// Data clusters x cluster size of a FAT boot sector: what the core's wipe writes from byte 0.
uint64_t wipedBytes(const std::vector<uint8_t>& image) {
    const uint32_t bytesPerSector = le(image, 11, 2);
    const uint32_t perCluster = le(image, 13, 1);
    // The root directory is rounded up to whole sectors: 512 entries of 32 bytes fill 32 sectors
    // of 512. On FAT32 the entry count is 0, so this gives (0 + 511) / 512 = 0.
    const uint32_t rootSectors = (le(image, 17, 2) * 32 + bytesPerSector - 1) / bytesPerSector;
    // The 16-bit FAT size is 0 on FAT32, where the 32-bit field at offset 36 holds it.
    const uint32_t fatSize = le(image, 22, 2) ? le(image, 22, 2) : le(image, 36, 4);
    // The 16-bit sector count is 0 when the volume is too large for it; the 32-bit field at offset
    // 32 then counts.
    const uint32_t total = le(image, 19, 2) ? le(image, 19, 2) : le(image, 32, 4);
    // Reserved sectors, the FATs and the root directory are taken off first. The division drops a
    // last partial cluster, which belongs to no data cluster.
    const uint32_t count =
        (total - (le(image, 14, 2) + le(image, 16, 1) * fatSize + rootSectors)) / perCluster;
    // The count is widened before the multiplication so that the byte total cannot wrap at 32
    // bits.
    return uint64_t(count) * perCluster * bytesPerSector;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FatImageBuilder::ToolsAvailable())
            QUENLO_SKIP_FOR_MISSING() << "missing " << FatImageBuilder::MissingTools();
        system = std::make_unique<apptest::CardSystem>();
    }
    // The window goes first, while the card system it was opened on still exists. The application
    // state is shared by the whole process, so its status is set back to idle for the next test.
    void TearDown() override {
        window.reset();
        ql::AppState::shared().setApplicationStatusTo(ql::StatusIdle);
        system.reset();
    }

    void insertCard(FatType type, uint64_t sizeMiB, const std::string& mountPoint = kMount,
                    bool removable = true) {
        image = system->insertCard(type, sizeMiB, apptest::CardSystem::someFiles, mountPoint, removable);
    }

    std::string node() const { return system->cardNode(); }
    testsupport::FakeSystemRoot& rootFs() const { return system->root; }

    // page is borrowed from the window and must not be used once window is reset.
    void openTools() {
        window = std::make_unique<ql::MainWindow>();
        window->show();
        window->goToTool(nullptr);
        page = window->toolHandler();
    }

    apptest::AlertRecorder alerts;
    apptest::LauncherRecorder launcher;
    std::unique_ptr<apptest::CardSystem> system;
    std::string image;
    std::unique_ptr<ql::MainWindow> window;
    ql::QLToolHandler* page = nullptr;
};

TEST_F(EndToEnd, TheVolumeRowOfAFat32Card) {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume");
    insertCard(FatType::Fat32, 40);
    ql::QLDataHandler handler;
    // No value means that the refresh failed, which is different from a list without rows.
    const std::optional<std::vector<ql::VolumeRow>> rows = handler.getRefreshedVolumeLists();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u) << "the card, not the ext4 root";
    const ql::VolumeRow& row = rows->front();
    EXPECT_EQ(row.mountPath, kMount);
    EXPECT_EQ(row.fileSystem, "FAT32");
    EXPECT_EQ(row.devicePath, "/dev/sdz1");
    EXPECT_TRUE(row.removable);
    // The expected geometry is read from the card's own boot sector, so the test does not depend
    // on the cluster size the image was formatted with.
    const std::vector<uint8_t> boot = testsupport::ReadFileBytes(node());
    EXPECT_EQ(row.bytesPerSector, le(boot, 11, 2));
    EXPECT_EQ(row.sectorsPerCluster, le(boot, 13, 1));
    // The sizes are those of the mounted file system, here the folder that stands for the mount point.
    struct statvfs st;
    ASSERT_EQ(::statvfs(rootFs().Host(kMount).c_str(), &st), 0);
    EXPECT_EQ(row.totalBytes, uint64_t(st.f_blocks) * st.f_frsize);
    // Free space on the host can change between two queries, so it is checked for being above zero
    // rather than for an exact number.
    EXPECT_GT(row.freeBytes, 0u);
    EXPECT_EQ(row.element(2), QStringLiteral("FAT32"));
}

TEST_F(EndToEnd, TheDiskRowOfAnMbrDisk) {
    APPTEST_REQUIRE_CORE_EXPORTS("QL_PysicalRefreshVolume");
    const std::string sfdisk = testsupport::FindTool("sfdisk");
    if (sfdisk.empty()) QUENLO_SKIP_FOR_MISSING() << "missing sfdisk (Debian package fdisk)";
    testsupport::TempDir dir;
    const std::string disk = dir.Join("disk.img");
    // truncate() needs an existing file, so an empty one is created first.
    std::ofstream(disk, std::ios::binary).close();
    // 64 << 20 is 67108864 bytes, or 131072 sectors of 512: the number given below as the device's
    // size attribute and expected in the row's blocks.
    ASSERT_EQ(::truncate(disk.c_str(), 64 << 20), 0);
    const std::string layout = dir.Join("layout");
    std::ofstream(layout) << "label: dos\nstart=2048, type=c\n";
    // The shell is needed for the redirection, as sfdisk reads its layout from standard input.
    const testsupport::ToolResult made = testsupport::RunTool(
        {"sh", "-c",
         "'" + sfdisk + "' --quiet --no-reread --no-tell-kernel '" + disk + "' < '" + layout + "'"},
        testsupport::EnvironmentWith({}));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    rootFs().AddDevice("sdz", disk);
    rootFs().AddBlockAttribute("sdz", "size", "131072\n");

    ql::QLDataHandler handler;
    const std::optional<std::vector<ql::DiskRow>> rows = handler.getAllDriveLists();
    ASSERT_TRUE(rows.has_value());
    const ql::DiskRow* card = nullptr;
    // The row is looked up by node name, so the test holds whatever other drives are listed and in
    // whatever order.
    for (const ql::DiskRow& row : *rows)
        if (row.node == "sdz") card = &row;
    ASSERT_NE(card, nullptr) << "the card is listed";
    EXPECT_EQ(card->bsdName, "disk" + std::to_string(kDiskNumber));
    EXPECT_EQ(card->model, "Card Reader");
    EXPECT_EQ(card->blocks, 131072u);
    EXPECT_EQ(card->title(), QStringLiteral("Card Reader (/dev/sdz)"));
}

TEST_F(EndToEnd, EraseOfAFat16CardZeroesItsDataAreaAndHandsItToTheDiskUtility) {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume", "QL_WipeDrive");
    insertCard(FatType::Fat16, 24);
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(node());
    const uint64_t zeroed = wipedBytes(before);
    ASSERT_GT(zeroed, 0u);
    ASSERT_LT(zeroed, before.size()) << "the last sectors stay, as the core's wipe writes";
    // Dividing by the cluster size in bytes undoes the last step of wipedBytes and leaves no
    // remainder; the progress bar is checked against this count.
    const uint32_t clusters = uint32_t(zeroed / (le(before, 13, 1) * le(before, 11, 2)));

    openTools();
    ASSERT_EQ(page->volumeList()->count(), 1);
    EXPECT_EQ(page->volumeList()->itemText(0), QStringLiteral("CARD"));
    ASSERT_TRUE(page->wipeButton()->isEnabled());
    page->wipeButton()->click();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.title, QStringLiteral("Erase Volume "));
    // The erase waits for this answer; its end is seen as the second alert.
    alerts.answer(0, 0);
    // The wait keeps the event loop running, so events that the erase posts to the window are
    // still delivered, for at most two minutes.
    QTRY_COMPARE_WITH_TIMEOUT(alerts.shown().size(), size_t(2), 120000);

    EXPECT_EQ(alerts.shown()[1].alert.title, ql::Strings::get("FORMAT"));
    ASSERT_EQ(launcher.calls().size(), 1u);
    EXPECT_EQ(launcher.calls()[0].argument, QStringLiteral("/dev/sdz1"));
    EXPECT_EQ(ql::AppState::shared().applicationStatus(), ql::StatusIdle);
    EXPECT_EQ(page->progressIndicator()->maximum(), int(clusters)) << "the range is the data clusters";
    // Progress counts from zero, so the last of n clusters reports n - 1.
    EXPECT_EQ(page->progressIndicator()->value(), int(clusters) - 1) << "every write reported";
    EXPECT_EQ(apptest::RealCore::wipesCalled(), 1);

    const std::vector<uint8_t> after = testsupport::ReadFileBytes(node());
    ASSERT_EQ(after.size(), before.size());
    const std::vector<uint8_t> zeros(zeroed, 0);
    // The sizes were asserted equal just before, and zeroed is below that size, so neither
    // comparison runs past the end of a buffer.
    EXPECT_TRUE(std::equal(zeros.begin(), zeros.end(), after.begin())) << "the first " << zeroed << " bytes";
    EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(zeroed), after.end(),
                           before.begin() + std::ptrdiff_t(zeroed)))
        << "every byte after them unchanged";
    std::ifstream log(rootFs().Host("/unmount.log"));
    const std::string unmounted((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(unmounted.find(std::string("umount ") + kMount), std::string::npos) << unmounted;
}

TEST_F(EndToEnd, TheWipeGuardCallsNothingOutsideASysrootOrForANodeThatIsNoFileInsideIt) {
    APPTEST_REQUIRE_CORE_EXPORTS("QL_WipeDrive");
    insertCard(FatType::Fat16, 24);
    testsupport::TempDir elsewhere;
    const std::string outsideImage = elsewhere.Join("card.img");
    fs::copy_file(node(), outsideImage);
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(outsideImage);
    auto wipe = [] {
        char mount[] = "/media/tester/CARD";
        return ql::core::QL_WipeDrive([](_Message1, _DataRecoverd*) {}, mount, nullptr);
    };
    // A value the wipe is not expected to return, so that the 0 checked below must come from the
    // call.
    int result = -1;
    // The node is a link to an image outside the sysroot.
    fs::remove(node());
    fs::create_symlink(outsideImage, node());
    // The guard reports its refusal as a test failure. The macro catches that failure, requires
    // the given text in it, and keeps it from failing this test.
    EXPECT_NONFATAL_FAILURE(result = wipe(), "/dev/sdz1 is not a regular file");
    EXPECT_EQ(result, 0);
    // No sysroot at all.
    const std::string sysroot = rootFs().Path();
    ::unsetenv("QUENLO_SYSROOT");
    // The variable is absent just for this call and is put back at once, before the fixture is
    // torn down.
    EXPECT_NONFATAL_FAILURE(result = wipe(), "QUENLO_SYSROOT is not set");
    ::setenv("QUENLO_SYSROOT", sysroot.c_str(), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(apptest::RealCore::wipesRefused(), 2);
    EXPECT_EQ(apptest::RealCore::wipesCalled(), 0);
    // The counters show that no wipe was called; the unchanged bytes show it on the image itself.
    EXPECT_EQ(testsupport::ReadFileBytes(outsideImage), before);
}

// Each row breaks one condition for erasing: a card at the usual mount point that is not
// removable, or a removable one mounted at /boot/efi.
struct NotOffered {
    const char* label;
    bool removable;
    const char* mountPoint;
};

class EraseNotOffered : public EndToEnd, public testing::WithParamInterface<NotOffered> {};

TEST_P(EraseNotOffered, ForACardOnAFixedDiskOrAtTheBootMountPoint) {
    APPTEST_REQUIRE_CORE_EXPORTS("RefreshVolume");
    insertCard(FatType::Fat16, 24, GetParam().mountPoint, GetParam().removable);
    const std::vector<uint8_t> before = testsupport::ReadFileBytes(node());
    openTools();
    // The volume must still be listed, since an empty list could also leave the buttons disabled
    // and would prove nothing.
    ASSERT_EQ(page->volumeList()->count(), 1) << "the card is listed";
    EXPECT_FALSE(page->wipeButton()->isEnabled());
    EXPECT_FALSE(page->formatButton()->isEnabled());
    page->wipeButton()->click(); // a disabled button does nothing
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(testsupport::ReadFileBytes(node()), before);
    EXPECT_EQ(apptest::RealCore::wipesCalled(), 0);
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(EndToEnd, EraseNotOffered,
                         testing::Values(NotOffered{"NotRemovable", false, apptest::CardSystem::kMount},
                                         NotOffered{"AtBootEfi", true, "/boot/efi"}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
