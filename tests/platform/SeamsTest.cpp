// The platform seams: sysroot confinement, whole-disk names, device-gone mapping, fault and sleep hooks.
#include "DeviceOpen.h"
#include "DeviceSize.h"
#include "DiskAccessApi.h"
#include "FaultHook.h"
#include "Skips.h"
#include "SleepHook.h"
#include "Unmount.h"
#include "WholeDisk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { unsetenv(name_); }

private:
    const char* name_;
};

// A sysroot folder with dev/, sys/dev/block/ and an image file standing for a whole disk.
class Sysroot : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quenlo-sysroot-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root_ = tmpl;
        fs::create_directories(root_ / "dev");
        fs::create_directories(root_ / "sys/block/sdz/device");
        fs::create_directories(root_ / "sys/dev/block");
        std::ofstream(root_ / "sys/block/sdz/size") << "2048\n";
        std::ofstream(root_ / "sys/block/sdz/uevent") << "MAJOR=8\nMINOR=16\nDEVNAME=sdz\nDEVTYPE=disk\n";
        fs::create_symlink("../../block/sdz", root_ / "sys/dev/block/8:16");
        fs::create_directories(root_ / "sys/block/sdz/sdz1");
        std::ofstream(root_ / "sys/block/sdz/sdz1/partition") << "1\n";
        fs::create_symlink("../../block/sdz/sdz1", root_ / "sys/dev/block/8:17");
        std::ofstream image(root_ / "dev/sdz", std::ios::binary);
        std::string sector(512, 'D');
        for (int i = 0; i < 4; ++i)
            image << sector;
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(Sysroot, WholeDiskNameResolvesThroughItsDeviceNumber) {
    ScopedEnv env("QUENLO_SYSROOT", root_.string());
    uint64_t n = platform::WholeDiskNumber(8, 16);
    EXPECT_EQ((8ull << 20) + 16, n);
    EXPECT_EQ("sdz", platform::WholeDiskKernelName(n));
    EXPECT_EQ("", platform::WholeDiskKernelName(platform::WholeDiskNumber(8, 17)))
        << "a partition is no whole disk";
    EXPECT_EQ("", platform::WholeDiskKernelName(platform::WholeDiskNumber(8, 32)));

    std::string name = "/dev/disk" + std::to_string(n);
    int fd = -1;
    ASSERT_EQ(0, OpenDriveRaw(name.c_str(), &fd));
    unsigned char buf[512];
    ASSERT_EQ(0, ReadSector(fd, MakeULarge(1), buf));
    EXPECT_EQ('D', buf[0]);
    CloseDriveRaw(fd);
    EXPECT_EQ(ENOENT, OpenDriveRaw("/dev/disk999999", &fd));
}

TEST(WholeDiskName, OnlyTheExactFormCounts) {
    EXPECT_FALSE(platform::ParseWholeDiskPath("/dev/disk"));
    EXPECT_FALSE(platform::ParseWholeDiskPath("/dev/disk/by-id/x"));
    EXPECT_FALSE(platform::ParseWholeDiskPath("/dev/disk12s1"));
    EXPECT_FALSE(platform::ParseWholeDiskPath("/dev/sda"));
    EXPECT_EQ(8388624u, platform::ParseWholeDiskPath("/dev/disk8388624").value());
}

TEST_F(Sysroot, OpensThatLeaveTheSysrootAreRefused) {
    ScopedEnv env("QUENLO_SYSROOT", root_.string());
    int fd = -1;
    EXPECT_EQ(0, OpenDriveRaw("/dev/sdz", &fd));
    CloseDriveRaw(fd);
    EXPECT_EQ(EACCES, OpenDriveRaw("/dev/../../../../etc/passwd", &fd));
    EXPECT_EQ(-1, fd);
    // A symlink inside the sysroot that points out of it.
    fs::create_symlink("/etc/passwd", root_ / "dev/escape");
    EXPECT_EQ(EACCES, OpenDriveRaw("/dev/escape", &fd));
    EXPECT_EQ(-1, fd);
}

// The first real block device node of the machine, or "".
std::string AnyBlockDevice() {
    for (const char* dir : {"/dev", "/dev/block"}) {
        if (DIR* d = opendir(dir)) {
            while (dirent* e = readdir(d)) {
                std::string p = std::string(dir) + "/" + e->d_name;
                struct stat st;
                if (lstat(p.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
                    closedir(d);
                    return p;
                }
            }
            closedir(d);
        }
    }
    return {};
}

// An open that may create its file is checked before anything is created: through a folder link out of
// the sysroot, or through a dangling link, it is refused and nothing appears outside.
TEST_F(Sysroot, ACreatingOpenCreatesNothingOutside) {
    char outsideName[] = "/tmp/quenlo-outside-XXXXXX";
    ASSERT_TRUE(mkdtemp(outsideName));
    const fs::path outside = outsideName;
    fs::create_symlink(outside, root_ / "dev/out");
    fs::create_symlink(outside / "target.img", root_ / "dev/dangling");
    ScopedEnv env("QUENLO_SYSROOT", root_.string());
    int fd = -1;
    EXPECT_EQ(EACCES, OpenImage("/dev/out/new.img", &fd));
    EXPECT_EQ(EACCES, OpenImage("/dev/dangling", &fd));
    EXPECT_TRUE(fs::is_empty(outside)) << "a file was created outside the sysroot";
    ASSERT_EQ(0, OpenImage("/dev/inside.img", &fd));
    CloseImage(fd);
    EXPECT_TRUE(fs::exists(root_ / "dev/inside.img"));
    fs::remove_all(outside);
}

TEST_F(Sysroot, ARealBlockDeviceIsRefused) {
    ScopedEnv env("QUENLO_SYSROOT", root_.string());
    int fd = -1;
    bool tried = false;
    // A number of the experimental range that no driver serves: opening a loop number would make the loop
    // driver create that device on this machine.
    if (mknod((root_ / "dev/blk").c_str(), S_IFBLK | 0600, makedev(62, 99)) == 0) {
        tried = true;
        EXPECT_NE(0, OpenDriveRaw("/dev/blk", &fd));
        EXPECT_EQ(-1, fd);
    }
    std::string real = AnyBlockDevice();
    if (!real.empty()) {
        tried = true;
        fs::create_symlink(real, root_ / "dev/realdisk");
        EXPECT_NE(0, OpenDriveRaw("/dev/realdisk", &fd));
        EXPECT_EQ(-1, fd);
    }
    if (!tried)
        QUENLO_SKIP_FOR_MACHINE(testsupport::MachineLack::kBlockDevice)
            << "mknod refused and none under /dev";
}

TEST(DeviceGone, AFailedReadWhoseNodeHasGoneAnswers6) {
    char name[] = "/tmp/quenlo-gone-XXXXXX";
    int tmp = mkstemp(name);
    ASSERT_GE(tmp, 0);
    std::string sector(4096, 'x');
    ASSERT_EQ(4096, write(tmp, sector.data(), sector.size()));
    close(tmp);
    int fd = -1;
    ASSERT_EQ(0, OpenDriveRaw(name, &fd));
    unsigned char buf[512];
    {
        // An I/O error on a present device stays EIO (a bad sector).
        ScopedEnv fault("QUENLO_FAULT_READ", "5@1");
        EXPECT_EQ(EIO, ReadSector(fd, MakeULarge(0), buf));
        EXPECT_EQ(0, ReadSector(fd, MakeULarge(0), buf));
    }
    EXPECT_EQ(0, ReadSector(fd, MakeULarge(0), buf)) << "no fault while the variable is unset";
    {
        // The same value set again after a read without it counts from 1 again.
        ScopedEnv fault("QUENLO_FAULT_READ", "5@1");
        EXPECT_EQ(EIO, ReadSector(fd, MakeULarge(0), buf));
    }
    unlink(name);
    {
        ScopedEnv fault("QUENLO_FAULT_READ", "5@2+");
        EXPECT_EQ(0, ReadSector(fd, MakeULarge(0), buf));
        EXPECT_EQ(ENXIO, ReadSector(fd, MakeULarge(1), buf));
        EXPECT_EQ(ENXIO, ReadSector(fd, MakeULarge(2), buf));
    }
    {
        ScopedEnv fault("QUENLO_FAULT_READ", "19@1"); // ENODEV always means gone
        EXPECT_EQ(ENXIO, ReadSector(fd, MakeULarge(0), buf));
    }
    {
        ScopedEnv fault("QUENLO_FAULT_READ", "23@1"); // other codes pass unchanged
        EXPECT_EQ(23, ReadSector(fd, MakeULarge(0), buf));
    }
    CloseDriveRaw(fd);
}

// Writes count on their own: reads in between neither advance nor restart the write count.
TEST(FaultHook, WritesFailAtTheirOwnCount) {
    {
        ScopedEnv writes("QUENLO_FAULT_WRITE", "6@3");
        ScopedEnv reads("QUENLO_FAULT_READ", "5@1");
        EXPECT_EQ(0, platform::InjectedWriteFault());
        EXPECT_EQ(5, platform::InjectedReadFault(0, 512));
        EXPECT_EQ(0, platform::InjectedWriteFault());
        EXPECT_EQ(0, platform::InjectedReadFault(0, 512));
        EXPECT_EQ(6, platform::InjectedWriteFault());
        EXPECT_EQ(0, platform::InjectedWriteFault()) << "only the third";
    }
    EXPECT_EQ(0, platform::InjectedWriteFault()) << "unset: no fault, and the count ends";
    {
        ScopedEnv writes("QUENLO_FAULT_WRITE", "5@2+");
        EXPECT_EQ(0, platform::InjectedWriteFault());
        EXPECT_EQ(5, platform::InjectedWriteFault());
        EXPECT_EQ(5, platform::InjectedWriteFault());
    }
    {
        ScopedEnv writes("QUENLO_FAULT_WRITE", "nonsense");
        EXPECT_EQ(0, platform::InjectedWriteFault());
    }
}

// Under a sysroot an unmount is a line of unmount.log; a log that cannot be appended to fails it.
TEST_F(Sysroot, UnmountsAreRecordedInsteadOfMade) {
    ScopedEnv env("QUENLO_SYSROOT", root_.string());
    EXPECT_EQ(0, platform::UnmountExactly("/media/tester/CARD"));
    EXPECT_EQ(0, platform::UnmountExactly("/media/tester/My Card"));
    std::ifstream in(root_ / "unmount.log");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("umount /media/tester/CARD\numount /media/tester/My Card\n", all);
    fs::remove(root_ / "unmount.log");
    fs::create_directory(root_ / "unmount.log");
    EXPECT_EQ(EISDIR, platform::UnmountExactly("/media/tester/CARD"));
}

TEST_F(Sysroot, DeviceBytesOfAnImageAndOfWhatIsNoDevice) {
    int fd = ::open((root_ / "dev/sdz").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(2048u, platform::DeviceBytes(fd));
    ::close(fd);
    fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0u, platform::DeviceBytes(fd));
    ::close(fd);
    EXPECT_EQ(0u, platform::DeviceBytes(-1));
}

// The byte form fails every read that covers the byte, however often it is tried and whatever came before,
// and no read that stops short of it or starts behind it.
TEST(FaultHook, AByteOffsetFailsEveryReadThatCoversIt) {
    char name[] = "/tmp/quenlo-fault-XXXXXX";
    int tmp = mkstemp(name);
    ASSERT_GE(tmp, 0);
    std::string sectors(8 * 512, 'x');
    ASSERT_EQ(ssize_t(sectors.size()), write(tmp, sectors.data(), sectors.size()));
    close(tmp);
    int fd = -1;
    ASSERT_EQ(0, OpenDriveRaw(name, &fd));
    unsigned char buf[1024];
    {
        ScopedEnv fault("QUENLO_FAULT_READ", "5@b1536");
        EXPECT_EQ(EIO, ReadSector(fd, MakeULarge(3), buf));
        EXPECT_EQ(EIO, ReadSector(fd, MakeULarge(3), buf)) << "the re-read fails too";
        EXPECT_EQ(0, ReadSector(fd, MakeULarge(2), buf)) << "bytes 1024-1535 end before it";
        EXPECT_EQ(0, ReadSector(fd, MakeULarge(4), buf));
        EXPECT_EQ(EIO, ReadSector_Ext(fd, MakeULarge(2), buf, sizeof buf)) << "bytes 1024-2047 cover it";
        EXPECT_EQ(EIO, ReadSector(fd, MakeULarge(3), buf));
    }
    {
        ScopedEnv fault("QUENLO_FAULT_READ", "5@b15x"); // not a byte offset: no fault
        EXPECT_EQ(0, ReadSector(fd, MakeULarge(0), buf));
    }
    CloseDriveRaw(fd);
    unlink(name);
}

TEST(SleepHook, RecordsWaitsInsteadOfSleeping) {
    char name[] = "/tmp/quenlo-sleep-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    {
        ScopedEnv log("QUENLO_SLEEP_LOG", name);
        platform::SleepSeconds(10);
        platform::SleepSeconds(3);
    }
    std::ifstream in(name);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("sleep 10\nsleep 3\n", all);
    unlink(name);
}

} // namespace
