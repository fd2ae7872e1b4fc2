// Rows from the core's lists at the limits of their fields, a refresh still running, and the free space
// of the save folder through an injected statvfs and through the list when statvfs fails.
#include "FakeSystemRoot.h"
#include "FreeSpace.h"
#include "HandlerFixture.h"

#include <cerrno>
#include <map>

namespace {

using CoreRows = apptest::HandlerFixture;

TEST_F(CoreRows, VolumeFieldsAtTheirLimitsShowUnsigned) {
    // Each number has its top bit set where the sign would be: 0x80000000 must read 2147483648 and
    // not a negative number, and the same goes for the two 64-bit sizes. Each volume is filled in
    // before the next is added, so no reference is used after the list has grown.
    _driveInfo& big = core.addVolume("/media/tester/BIG", "FAT32", "/dev/sdz1");
    big.m_dwFreeBlocks = 0x80000000u;
    big.m_ullFreeBytes = 0x8000000000000000ull;
    big.m_ullTotalBytes = 0xFFFFFFFFFFFFFFFFull;
    big.m_dwSectorsPerCluster = 128;
    big.m_dwBytesPerSector = 4096;
    _driveInfo& full = core.addVolume("/media/tester/FULL", "HFS", "/dev/sdy1", false);
    full.m_dwFreeBlocks = 0xFFFFFFFFu;
    _driveInfo& blank = core.addVolume("/media/tester/BLANK", "FAT16", "");
    // The core's texts are plain pointers that may be null. Building a std::string from a null
    // pointer is undefined, so the row has to test for it first.
    blank.m_pszFileSystem = nullptr;
    blank.m_pszDevicePath = nullptr;

    const std::optional<std::vector<ql::VolumeRow>> rows = handler->getRefreshedVolumeLists();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3u);
    const ql::VolumeRow& row = (*rows)[0];
    const QStringList shown = {row.element(0), row.element(1), row.element(2), row.element(3), row.element(4),
                               row.element(5), row.element(6), row.element(7), row.element(8)};
    EXPECT_EQ(shown, (QStringList{"Ready", "/media/tester/BIG", "FAT32", "-", "128", "4096", "2147483648",
                                  "9223372036854775808", "18446744073709551615"}));
    EXPECT_TRUE(row.removable);
    EXPECT_EQ(row.devicePath, "/dev/sdz1");
    EXPECT_EQ((*rows)[1].element(6), QStringLiteral("4294967295"));
    EXPECT_FALSE((*rows)[1].removable);
    EXPECT_EQ((*rows)[2].fileSystem, "") << "a null text reads empty";
    EXPECT_EQ((*rows)[2].devicePath, "");
    // The columns run from 0 to 8; an index past the last gives an empty text and not an access
    // out of range.
    EXPECT_TRUE(row.element(9).isEmpty());
}

TEST_F(CoreRows, DiskRowsWithTheirLinuxNodeAndModel) {
    testsupport::FakeSystemRoot root;
    // The disk's number packs the device's major and minor numbers: 8 * 2^20 + 16 = 8388624, which
    // is how the row finds sdz. The next disk, 8388625, would be 8:17, for which there is no
    // device here, so its node stays empty.
    root.AddBlockDevice("sdz", 8, 16);
    core.addDisk("disk8388624", "MBR", 0xFFFFFFFFu, "Card Reader");
    core.addDisk("disk8388625", "GPT", 2048, ""); // a partition's number names no whole disk
    const std::optional<std::vector<ql::DiskRow>> rows = handler->getAllDriveLists();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    const ql::DiskRow& disk = (*rows)[0];
    const QStringList shown = {disk.element(0), disk.element(1), disk.element(2),
                               disk.element(3), disk.element(4), disk.element(5)};
    EXPECT_EQ(shown, (QStringList{"Ready", "disk8388624", "MBR", "-", "4294967295", "Card Reader"}));
    EXPECT_EQ(disk.node, "sdz");
    EXPECT_EQ(disk.title(), QStringLiteral("Card Reader (/dev/sdz)"));
    EXPECT_EQ((*rows)[1].model, "");
    EXPECT_EQ((*rows)[1].node, "");
    // With neither a model nor a node to show, the title falls back to the disk's name.
    EXPECT_EQ((*rows)[1].title(), QStringLiteral("disk8388625"));
}

TEST_F(CoreRows, ARefreshStillRunningLeavesTheRowsAsTheyWere) {
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    core.addDisk("disk8388624", "MBR", 64, "Card");
    // Both lists are read once while the core is free, so there are rows that the failed refreshes
    // could lose.
    ASSERT_TRUE(handler->getRefreshedVolumeLists());
    ASSERT_TRUE(handler->getAllDriveLists());
    core.listBusy = true;
    // No value means "not known now", which differs from an empty list. The handler keeps its
    // earlier rows in that case, one of each kind.
    EXPECT_FALSE(handler->getRefreshedVolumeLists().has_value());
    EXPECT_FALSE(handler->getAllDriveLists().has_value());
    EXPECT_EQ(handler->volumeRows().size(), 1u);
    EXPECT_EQ(handler->diskRows().size(), 1u);
    EXPECT_FALSE(handler->isVolumeAvailable()) << "a busy listing counts as absent";
}

TEST_F(CoreRows, TheSelectionIsAvailableWhileItsListHoldsIt) {
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1");
    core.addDisk("disk8388624", "MBR", 64, "Card");
    handler->setTheSelectedVolume("/media/tester/CARD");
    EXPECT_TRUE(handler->isVolumeAvailable());
    // The path is a leading part of the listed one, so this fails if the lookup compares prefixes
    // and not whole paths.
    handler->setTheSelectedVolume("/media/tester/CAR");
    EXPECT_FALSE(handler->isVolumeAvailable());
    handler->setTypeOfScanTo(ql::ScanPhysical);
    handler->setTheSelectedVolume("disk8388624");
    EXPECT_TRUE(handler->isVolumeAvailable());
    handler->setTheSelectedVolume("/media/tester/CARD");
    EXPECT_FALSE(handler->isVolumeAvailable()) << "a whole-disk scan looks in the disk list";
}

// statvfs answers from a table of paths; any other path fails with `missing`.
class FreeSpaceTable : public apptest::HandlerFixture {
protected:
    void SetUp() override {
        HandlerFixture::SetUp();
        // The replacement is set on the class, not on the handler, and the lambda holds a pointer
        // to this fixture. TearDown therefore has to take it out again before the fixture is
        // destroyed.
        ql::FreeSpace::setStatVfs([this](const char* path, struct statvfs* result) {
            calls.push_back(path);
            auto it = free.find(path);
            if (it == free.end()) {
                // The caller reads errno to learn why the call failed, so it is set just before
                // the -1, as the real statvfs does.
                errno = missing;
                return -1;
            }
            *result = {};
            // The free space is the number of available blocks times the fragment size, so an
            // entry of 3 stands for 3 * 4096 = 12288 bytes.
            result->f_bavail = it->second;
            result->f_frsize = 4096;
            return 0;
        });
    }
    void TearDown() override {
        ql::FreeSpace::setStatVfs(nullptr);
        HandlerFixture::TearDown();
    }
    std::map<std::string, uint64_t> free;
    int missing = ENOENT;
    std::vector<std::string> calls;
};

TEST_F(FreeSpaceTable, IsThatOfTheNearestExistingAncestor) {
    free["/home/tester"] = 3;
    // The root has an entry too, with less space. Getting 4096 bytes in place of 12288 would mean
    // that the search climbed past the nearest folder that exists.
    free["/"] = 1;
    handler->setSavingLocationPath("/home/tester/Recovered/2024-05-01/");
    EXPECT_EQ(handler->getAvailableSpace(), 3u * 4096);
    // The first attempt uses the path as it was set. The next one drops the trailing slash
    // together with the last folder, so the same folder is not asked for twice.
    EXPECT_EQ(calls, (std::vector<std::string>{"/home/tester/Recovered/2024-05-01/", "/home/tester/Recovered",
                                               "/home/tester"}));
    free["/home/tester"] = 0x20000000000ull; // 2^41 blocks of 4 KiB: beyond 32 bits
    // 2^41 blocks of 2^12 bytes make 2^53 bytes; the block count alone would be lost in a 32-bit
    // product.
    EXPECT_EQ(handler->getAvailableSpace(), 0x20000000000ull * 4096);
}

TEST_F(FreeSpaceTable, WhenStatvfsFailsTheListAnswersAndAnEmptyOrBusyListGivesZero) {
    missing = EACCES;
    handler->setSavingLocationPath("/media/tester/CARD2/Recovered");
    EXPECT_EQ(handler->getAvailableSpace(), 0u) << "no volume listed";
    core.listBusy = true;
    // The volume is added while the list is busy, so the 0 comes from the running refresh and not
    // from a lack of volumes.
    core.addVolume("/media/tester/CARD", "FAT32", "/dev/sdz1").m_ullFreeBytes = 111;
    EXPECT_EQ(handler->getAvailableSpace(), 0u) << "the list is being refreshed";
    core.listBusy = false;
    core.addVolume("/media/tester/CARD2", "FAT32", "/dev/sdy1").m_ullFreeBytes = 222;
    // The mount path is compared as leading text: "/media/tester/CARD" also begins
    // "/media/tester/CARD2/Recovered", and it comes first in the list, so its 111 is returned and
    // not the 222 of CARD2.
    EXPECT_EQ(handler->getAvailableSpace(), 111u) << "the first leading match, as the list gives it";
    handler->setSavingLocationPath("/srv/elsewhere");
    EXPECT_EQ(handler->getAvailableSpace(), 111u) << "no match: the first volume";
}

} // namespace
