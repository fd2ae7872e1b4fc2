// The mount table: mountinfo lines and their escapes, the type of a path (exact mount point, else the
// longest prefix), the device of a mount point (exact only), network and bind entries, and SystemPath.
#include "MountTable.h"
#include "DeviceOpen.h"
#include "FakeSystemRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using platform::MountTable;

// The tests address these lines by position, counted from 1, and not by the number in the first
// column, so a line inserted in the middle shifts what EntryAt finds. The second line has two
// optional fields before the dash and the others have none, so type and source can only be found
// from the dash.
const char kTable[] = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                      "23 22 8:17 / /media/card rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
                      "24 22 8:18 / /media/My\\040Card\\134x rw - fuse.fusefat /dev/sdb2 rw\n"
                      "25 22 0:40 / /mnt/net rw - nfs4 server:/export rw\n"
                      "26 22 8:17 /DCIM /mnt/dcim rw - vfat /dev/sdb1 rw\n"
                      "27 22 0:41 / /mnt/share rw - cifs //server/share rw\n"
                      "malformed line\n"
                      "29 22 8:33 / /media/mac rw - hfsplus /dev/sdc1 rw\n"
                      "30 22 0:5 / /mnt/none rw - vfat none rw\n";

// In the text the escapes are a backslash and three octal digits: \040 becomes a space and \134 a
// backslash, which turns the third line's mount point into "/media/My Card\x".
TEST(MountTable, LinesAreParsedNumberedAndUnescaped) {
    const MountTable table = MountTable::Parse(kTable);
    ASSERT_EQ(8u, table.Entries().size()) << "the malformed line is dropped";
    const platform::MountEntry* blank = table.EntryAt(3);
    ASSERT_NE(nullptr, blank);
    EXPECT_EQ("/media/My Card\\x", blank->mountPoint);
    EXPECT_EQ("fuse.fusefat", blank->type);
    EXPECT_EQ("/dev/sdb2", blank->source);
    EXPECT_EQ(nullptr, table.EntryAt(7)) << "numbers follow the lines, the malformed one included";
    EXPECT_EQ("/media/mac", table.EntryAt(8)->mountPoint);
    EXPECT_EQ("/DCIM", table.EntryAt(5)->root);
}

// The FAT names share one family and the two HFS names another; a type outside both comes back
// unchanged, as ntfs3 and ext4 do.
TEST(MountTable, FamiliesNameTheDesignsTypes) {
    for (const char* fat : {"vfat", "msdos", "fat", "umsdos", "fuse.fusefat"})
        EXPECT_EQ("msdos", platform::FileSystemFamily(fat)) << fat;
    EXPECT_EQ("hfs", platform::FileSystemFamily("hfs"));
    EXPECT_EQ("hfs", platform::FileSystemFamily("hfsplus"));
    EXPECT_EQ("ntfs3", platform::FileSystemFamily("ntfs3"));
    EXPECT_EQ("ext4", platform::FileSystemFamily("ext4"));
}

// Prefixes are compared by whole components, so "/media/cards" is not inside "/media/card" and
// falls to "/". Dots are resolved first: "/media/card/.." is "/media", which only the root mount
// encloses. A relative path has no entry, not even the root's.
TEST(MountTable, EntryOfAPathIsTheExactMountPointElseTheLongestPrefix) {
    const MountTable table = MountTable::Parse(kTable);
    const struct {
        const char* path;
        const char* mountPoint;
    } rows[] = {{"/media/card", "/media/card"},
                {"/media/card/", "/media/card"},
                {"/media/card/DCIM/x", "/media/card"},
                {"/media/cards", "/"},
                {"/media/card/..", "/"},
                {"/media/My Card\\x", "/media/My Card\\x"},
                {"relative", nullptr}};
    for (const auto& row : rows) {
        const platform::MountEntry* e = table.EntryForPath(row.path);
        // A null mountPoint in a row means that no entry is expected. In the other rows "(none)"
        // stands in for a missing entry, so that a mistake fails the comparison instead of
        // dereferencing null.
        if (!row.mountPoint)
            EXPECT_EQ(nullptr, e) << row.path;
        else
            EXPECT_EQ(row.mountPoint, e ? e->mountPoint : "(none)") << row.path;
    }
}

TEST(MountTable, DeviceOnlyOfTheExactMountPoint) {
    const MountTable table = MountTable::Parse(kTable);
    EXPECT_EQ("/dev/sdb1", table.DeviceForMountPoint("/media/card"));
    EXPECT_EQ("/dev/sdb1", table.DeviceForMountPoint("/media/card/"));
    EXPECT_EQ("", table.DeviceForMountPoint("/media/card/DCIM")) << "never the device of an enclosing mount";
    EXPECT_EQ("", table.DeviceForMountPoint("/media/elsewhere")) << "never the root disk";
    EXPECT_EQ("", table.DeviceForMountPoint("/mnt/net"));
    // This source starts with a slash like a device path, so a check for a leading slash alone
    // would let it through.
    EXPECT_EQ("", table.DeviceForMountPoint("/mnt/share"));
    EXPECT_EQ("", table.DeviceForMountPoint("/mnt/none")) << "a source that is no path";
}

// A source is compared as a whole string: "/dev/sdb" must not match "/dev/sdb1", nor "/dev/sdb12"
// its shorter neighbour. "none" finds nothing either, although the last line of the table has
// exactly that source.
TEST(MountTable, DeviceNumbersAndTheEntryOfASource) {
    const MountTable table = MountTable::Parse(kTable);
    EXPECT_EQ(8u, table.EntryAt(2)->major);
    EXPECT_EQ(17u, table.EntryAt(2)->minor);
    EXPECT_EQ(0u, table.EntryAt(4)->major) << "an anonymous number";
    EXPECT_EQ(40u, table.EntryAt(4)->minor);
    const struct {
        const char* node;
        const char* mountPoint;
    } rows[] = {{"/dev/sdb1", "/media/card"},                        // the root mount, not the bind of /DCIM
                {"/dev/sdc1", "/media/mac"},  {"/dev/sdb", nullptr}, // never a prefix
                {"/dev/sdb12", nullptr},      {"none", nullptr},     {"", nullptr}};
    for (const auto& row : rows) {
        const platform::MountEntry* e = table.EntryForSource(row.node);
        if (!row.mountPoint)
            EXPECT_EQ(nullptr, e) << row.node;
        else
            EXPECT_EQ(row.mountPoint, e ? e->mountPoint : "(none)") << row.node;
    }
    // With the bind of /DCIM as the only entry of sdb1 there is no root mount to prefer, so the
    // bind itself is the answer.
    const MountTable bindOnly = MountTable::Parse("26 22 8:17 /DCIM /mnt/dcim rw - vfat /dev/sdb1 rw\n");
    ASSERT_NE(nullptr, bindOnly.EntryForSource("/dev/sdb1"));
    EXPECT_EQ("/mnt/dcim", bindOnly.EntryForSource("/dev/sdb1")->mountPoint) << "else the first at all";
}

// Of the nine parsed entries four drop out: the nfs4 and cifs mounts, the bind of /DCIM, and the
// appended second mount of /dev/sdb1, whose first mount stays. The rest keep the table's order.
// "/mnt/none" is listed although DeviceForMountPoint gives no device for it.
TEST(MountTable, ListsSkipNetworkBindAndRepeatedSources) {
    const MountTable table =
        MountTable::Parse(kTable + std::string("31 22 8:17 / /media/again rw - vfat /dev/sdb1 rw\n"));
    std::vector<std::string> points;
    for (const platform::MountEntry* e : table.ListableEntries())
        points.push_back(e->mountPoint);
    EXPECT_EQ((std::vector<std::string>{"/", "/media/card", "/media/My Card\\x", "/media/mac", "/mnt/none"}),
              points);
}

class MountTableSysroot : public ::testing::Test {
protected:
    void SetUp() override {
        root_.MakeFolder("/media/card/DCIM");
        // The node is an ordinary file, so the lookups in these tests must not insist on a block
        // device.
        std::ofstream(root_.Host("/dev/sdb1")) << "image";
        // The target is relative to the link's own folder: two levels up from /dev/disk/by-uuid is
        // /dev, which gives /dev/sdb1.
        root_.AddDeviceLink("/dev/disk/by-uuid/1234-ABCD", "../../sdb1");
        root_.Mount("/dev/disk/by-uuid/1234-ABCD", "/media/card", "vfat");
        root_.Mount("server:/export", "/mnt/net", "nfs4");
    }
    testsupport::FakeSystemRoot root_;
};

TEST_F(MountTableSysroot, TypeOfAPathNeedsThePathAndSkipsNetworkStats) {
    const MountTable table = MountTable::Read();
    ASSERT_EQ(2u, table.Entries().size());
    EXPECT_EQ("vfat", table.TypeOfPath("/media/card").value_or("-"));
    EXPECT_EQ("vfat", table.TypeOfPath("/media/card/DCIM").value_or("-"));
    // By prefix alone this path would belong to the vfat mount; the empty answer comes from
    // checking that the path exists.
    EXPECT_FALSE(table.TypeOfPath("/media/card/missing")) << "a path that does not exist";
    // With the folder gone, a lookup that touched the path would fail. A network mount has to be
    // answered without that, since a stat can hang when the server does not reply.
    fs::remove_all(root_.Host("/mnt/net"));
    EXPECT_EQ("nfs4", table.TypeOfPath("/mnt/net").value_or("-")) << "answered from the table alone";
}

// The table names the mount by its by-uuid link. The device comes back as the resolved node, and
// the entry is found by either name.
TEST_F(MountTableSysroot, LinksUnderDevNameTheirKernelNode) {
    const MountTable table = MountTable::Read();
    EXPECT_EQ("/dev/sdb1", table.DeviceForMountPoint("/media/card"));
    ASSERT_NE(nullptr, table.EntryForSource("/dev/sdb1")) << "the node a link source names";
    EXPECT_EQ("/media/card", table.EntryForSource("/dev/sdb1")->mountPoint);
    EXPECT_EQ("/media/card", table.EntryForSource("/dev/disk/by-uuid/1234-ABCD")->mountPoint);
}

// The sysroot prefix is removed only at a component boundary, and the sysroot folder itself
// becomes "/" and not an empty string. The lookups at the end take full host paths, so they must
// strip the prefix before comparing with the table's mount points.
TEST_F(MountTableSysroot, SystemPathUndoesHostPath) {
    const std::string root = root_.Path();
    EXPECT_EQ("/media/card", platform::SystemPath(root + "/media/card"));
    EXPECT_EQ("/", platform::SystemPath(root));
    EXPECT_EQ(root + "x/media", platform::SystemPath(root + "x/media")) << "a sibling folder is outside";
    EXPECT_EQ("/tmp/other", platform::SystemPath("/tmp/other"));
    EXPECT_EQ("/media/card", platform::SystemPath(platform::HostPath("/media/card")));
    const MountTable table = MountTable::Read();
    ASSERT_NE(nullptr, table.EntryForPath(root + "/media/card"));
    EXPECT_EQ("/media/card", table.EntryForPath(root + "/media/card")->mountPoint);
    EXPECT_EQ("/dev/sdb1", table.DeviceForMountPoint(root + "/media/card"));
}

// The variable may be set for the whole test process, so it is cleared first. It is not put back,
// so a later test that needs a sysroot has to set its own.
TEST(SystemPath, WithoutASysrootEveryPathStays) {
    unsetenv("QUENLO_SYSROOT");
    EXPECT_EQ("/tmp/x/media", platform::SystemPath("/tmp/x/media"));
    EXPECT_EQ("relative", platform::SystemPath("relative"));
}

} // namespace
