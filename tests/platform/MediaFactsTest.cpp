// Media facts from a test sysroot's sysfs: the whole disk of a kernel name, removable disks, optical drives
// and disk images, models; and the system disks behind the system's mount points and swap, followed through
// device-mapper and md slaves.
#include "MediaFacts.h"
#include "FakeSystemRoot.h"
#include "MountTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

using platform::MediaFacts;
using platform::MountTable;

// No node is created for these paths, so the answers have to come from the spelling alone. A name
// is one component below "/dev/"; an empty string is the refusal, given for a deeper path, a
// missing name, ".." and a path outside /dev.
TEST(KernelNameOf, OnlyANodeDirectlyUnderDev) {
    EXPECT_EQ("sdb1", platform::KernelNameOf("/dev/sdb1"));
    EXPECT_EQ("mmcblk0p1", platform::KernelNameOf("/dev/mmcblk0p1"));
    EXPECT_EQ("", platform::KernelNameOf("/dev/mapper/vg-root")) << "a link is resolved before";
    EXPECT_EQ("", platform::KernelNameOf("/dev/"));
    EXPECT_EQ("", platform::KernelNameOf("/dev/.."));
    EXPECT_EQ("", platform::KernelNameOf("/home/x/card.img"));
    EXPECT_EQ("", platform::KernelNameOf("sdb1"));
}

// GoogleTest builds a new fixture object for each test, so the devices and mounts one test adds to
// the tree do not reach the next.
class MediaFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.AddBlockDevice("sdb", 8, 16);
        // The fourth argument names the parent disk and makes sdb1 a partition. It gets no
        // attributes of its own, so the facts expected for it have to come from sdb.
        root.AddBlockDevice("sdb1", 8, 17, "sdb");
        root.AddBlockAttribute("sdb", "removable", "1\n");
        // The padding and the newline are there to be trimmed: the rows expect "Card Reader".
        root.AddBlockAttribute("sdb", "device/model", "  Card Reader   \n");
        root.AddBlockDevice("sda", 8, 0);
        root.AddBlockDevice("sda1", 8, 1, "sda");
        root.AddBlockAttribute("sda", "removable", "0\n");
        // A model that is blank once trimmed counts as missing, and device/name answers instead,
        // here "Inner SSD".
        root.AddBlockAttribute("sda", "device/model", "\n");
        root.AddBlockAttribute("sda", "device/name", "Inner SSD\n");
        root.AddBlockDevice("loop0", 7, 0);
        // The backing file is what tells loop0 from loop1. With it the device counts as a disk
        // image and as removable, though no "removable" attribute is written.
        root.AddBlockAttribute("loop0", "loop/backing_file", "/home/tester/card.img\n");
        root.AddBlockDevice("loop1", 7, 1); // attached to nothing
        // No attribute marks this one as optical, yet its row expects it, so a check of
        // device/type alone would miss it.
        root.AddBlockDevice("sr0", 11, 0);
        root.AddBlockDevice("sdc", 8, 32);
        root.AddBlockAttribute("sdc", "device/type", "5\n");
    }
    testsupport::FakeSystemRoot root;
};

// The last two rows ask for names that must find nothing: sdz1 was never added, and "../sda" must
// not be followed as a path although sda exists. Both give an empty whole disk and no model.
TEST_F(MediaFactsTest, EachDiskKindIsToldFromItsSysfsFolder) {
    const struct {
        const char* name;
        const char* disk;
        bool removable, optical, image;
        std::optional<std::string> model;
    } rows[] = {
        {"sdb1", "sdb", true, false, false, "Card Reader"},
        {"sdb", "sdb", true, false, false, "Card Reader"},
        {"sda1", "sda", false, false, false, "Inner SSD"},
        {"loop0", "loop0", true, false, true, std::nullopt},
        {"loop1", "loop1", false, false, false, std::nullopt},
        {"sr0", "sr0", false, true, false, std::nullopt},
        {"sdc", "sdc", false, true, false, std::nullopt},
        {"sdz1", "", false, false, false, std::nullopt},
        {"../sda", "", false, false, false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const MediaFacts facts = platform::ReadMediaFacts(row.name);
        EXPECT_EQ(row.disk, facts.wholeDisk);
        EXPECT_EQ(row.removable, facts.removable);
        EXPECT_EQ(row.optical, facts.wholeOptical);
        EXPECT_EQ(row.image, facts.diskImage);
        EXPECT_EQ(row.model, facts.model);
    }
}

// The expected set holds each layer of a stack, not just its bottom: "/home" gives dm-0 and sdd,
// "/var" gives md0, sde and sdf. Partitions appear only as their whole disk, so sdg1 gives sdg.
TEST_F(MediaFactsTest, SystemDisksHoldTheSystemsMountPointsAndSwap) {
    root.AddBlockDevice("sda2", 8, 2, "sda");
    // "/home" on a device-mapper volume over a partition of sdd, "/var" on an md mirror of sde and sdf.
    root.AddBlockDevice("sdd", 8, 48);
    root.AddBlockDevice("sdd1", 8, 49, "sdd");
    root.AddBlockDevice("dm-0", 253, 0);
    // The slave is named by the entry, and its content stays empty. As it is a partition, the walk
    // has to go on from sdd1 to sdd.
    root.AddBlockAttribute("dm-0", "slaves/sdd1", "");
    root.AddBlockDevice("sde", 8, 64);
    root.AddBlockDevice("sdf", 8, 80);
    root.AddBlockDevice("md0", 9, 0);
    root.AddBlockAttribute("md0", "slaves/sde", "");
    root.AddBlockAttribute("md0", "slaves/sdf", "");
    // Swap on a partition of sdg, and a card on sdb1 that is nothing of the system's.
    root.AddBlockDevice("sdg", 8, 96);
    root.AddBlockDevice("sdg1", 8, 97, "sdg");
    root.WriteFile("/proc/swaps", "Filename\tType\tSize\tUsed\tPriority\n/dev/sdg1 partition 1000 0 -2\n");
    root.Mount("/dev/sda2", "/", "ext4");
    root.Mount("/dev/sda1", "/boot/efi", "vfat");
    root.Mount("/dev/dm-0", "/home", "ext4");
    root.Mount("/dev/md0", "/var", "ext4");
    root.Mount("/dev/sdb1", "/media/tester/CARD", "vfat");
    root.Mount("tmpfs", "/tmp", "tmpfs");
    const platform::SystemDisks system = platform::FindSystemDisks(MountTable::Read());
    EXPECT_TRUE(system.rootFound);
    EXPECT_EQ((std::set<std::string>{"sda", "dm-0", "sdd", "md0", "sde", "sdf", "sdg"}), system.disks);
}

// No block device has the number 0:31, so a lookup by number finds nothing. The source
// /dev/nvme0n1p2 then leads to its parent nvme0n1.
TEST_F(MediaFactsTest, AnAnonymousDeviceNumberIsFoundByItsSource) {
    root.AddBlockDevice("nvme0n1", 259, 0);
    root.AddBlockDevice("nvme0n1p2", 259, 2, "nvme0n1");
    // btrfs gives its mounts an anonymous number; the source names the partition.
    root.AddMountInfoLine("30 1 0:31 / / rw - btrfs /dev/nvme0n1p2 rw");
    const platform::SystemDisks system = platform::FindSystemDisks(MountTable::Read());
    EXPECT_TRUE(system.rootFound);
    EXPECT_EQ((std::set<std::string>{"nvme0n1"}), system.disks);
}

// The overlay source is no device node, so nothing stands behind "/". The disk of "/boot" is still
// reported, which means rootFound has to be looked at separately from an empty or filled set.
TEST_F(MediaFactsTest, WithoutADiskBehindRootTheRootIsNotFound) {
    root.Mount("overlay", "/", "overlay");
    root.Mount("/dev/sda1", "/boot", "vfat");
    const platform::SystemDisks system = platform::FindSystemDisks(MountTable::Read());
    EXPECT_FALSE(system.rootFound);
    EXPECT_EQ((std::set<std::string>{"sda"}), system.disks);
}

// Each of the two devices names the other as its slave. The walk must remember what it has
// visited, or it would go from dm-1 to dm-2 and back without end; both are still reported once.
TEST_F(MediaFactsTest, SlavesThatLoopEndTheWalk) {
    root.AddBlockDevice("dm-1", 253, 1);
    root.AddBlockDevice("dm-2", 253, 2);
    root.AddBlockAttribute("dm-1", "slaves/dm-2", "");
    root.AddBlockAttribute("dm-2", "slaves/dm-1", "");
    root.Mount("/dev/dm-1", "/", "ext4");
    const platform::SystemDisks system = platform::FindSystemDisks(MountTable::Read());
    EXPECT_EQ((std::set<std::string>{"dm-1", "dm-2"}), system.disks);
}

} // namespace
