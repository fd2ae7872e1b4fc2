// The test sysroot lays out what the platform layer reads: the mount table, device nodes inside the
// sysroot, and sysfs entries that name whole disks and partitions.
#include "FakeSystemRoot.h"

#include "DeviceOpen.h"
#include "MountTable.h"
#include "WholeDisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// Builds a small disk image, presents it as the device sdz inside a test sysroot, and asks the
// platform layer for the disk's name, the mount table and the device's contents. The inner block
// ends the sysroot's life before the last check, which expects its environment variable to be
// gone.
TEST(FakeSystemRoot, PlatformLayerReadsWhatItLaysOut) {
    testsupport::TempDir images;
    const std::string image = images.Join("disk.img");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the device refers to it.
    std::ofstream(image) << std::string(4096, 'D');
    {
        testsupport::FakeSystemRoot root;
        EXPECT_EQ(root.Path(), platform::Sysroot());
        EXPECT_EQ("/dev/sdz", root.AddDevice("sdz", image));
        root.AddBlockDevice("sdz", 8, 16);
        root.AddBlockDevice("sdz1", 8, 17, "sdz");
        EXPECT_EQ("sdz", platform::WholeDiskKernelName(platform::WholeDiskNumber(8, 16)));
        EXPECT_EQ("", platform::WholeDiskKernelName(platform::WholeDiskNumber(8, 17))) << "a partition";

        // The blank in the mount point must come back as part of one path and not split the table
        // entry.
        root.Mount("/dev/sdz", "/media/a b", "vfat");
        const platform::MountTable table = platform::MountTable::Read();
        ASSERT_EQ(1u, table.Entries().size());
        EXPECT_EQ("/media/a b", table.Entries()[0].mountPoint);
        EXPECT_EQ("vfat", table.TypeOfPath("/media/a b").value_or("-"));

        int fd = -1;
        ASSERT_EQ(0, platform::OpenDeviceNode("/dev/sdz", 0, &fd)) << "the node is inside the sysroot";
        char c = 0;
        EXPECT_EQ(1, ::read(fd, &c, 1));
        EXPECT_EQ('D', c);
        ::close(fd);
    }
    EXPECT_EQ(nullptr, std::getenv("QUENLO_SYSROOT"));
}

} // namespace
