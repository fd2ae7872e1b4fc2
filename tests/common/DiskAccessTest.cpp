// The disk-access interface: offsets, zero fill behind the end, 64-bit positions and open errors.
#include "DiskAccessApi.h"
#include "Skips.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A file whose byte i holds (i / 512 + i) & 0xFF: every sector's contents are distinct.
class PatternFile {
public:
    explicit PatternFile(size_t bytes) {
        char name[] = "/tmp/quenlo-disk-XXXXXX";
        // Replaces the X characters in name, so the path can be stored only after this call.
        int fd = mkstemp(name);
        path_ = name;
        std::vector<unsigned char> data(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = Expected(i);
        // An EXPECT, because a fatal googletest assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_EQ(ssize_t(bytes), write(fd, data.data(), bytes));
        close(fd);
    }
    ~PatternFile() { unlink(path_.c_str()); }
    // Adding the sector number shifts the pattern from one sector to the next: offset 0 gives 0
    // and offset 512 gives 1. The plain low byte would be the same in both.
    static unsigned char Expected(uint64_t offset) {
        return static_cast<unsigned char>(offset / 512 + offset);
    }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

class DiskAccess : public ::testing::Test {
protected:
    // The sector size is a setting shared by the read and write calls, not part of a descriptor.
    // It is set before and after each test so that a 4096 left by one cannot move another's
    // offsets.
    void SetUp() override { SetSectorSize(512); }
    void TearDown() override { SetSectorSize(512); }
};

struct ReadCase {
    const char* name;
    uint32_t sectorSize;
    uint64_t sector;
    unsigned long length; // 0: one sector through ReadSector
    // Written out as a number so that it does not depend on the code under test: 3 * 512 = 1536
    // and 10 * 2048 = 20480.
    uint64_t expectedOffset;
};

TEST_F(DiskAccess, ReadsEachSectorAtItsExactOffset) {
    PatternFile file(64 * 1024);
    const ReadCase cases[] = {
        {"sector 3 at 512", 512, 3, 0, 1536},
        {"sector 0 at 512", 512, 0, 0, 0},
        {"ext 4096 bytes at sector 10, size 2048", 2048, 10, 4096, 20480},
        {"sector 7 at 4096", 4096, 7, 0, 28672},
    };
    int fd = -1;
    ASSERT_EQ(0, OpenDriveRaw(file.path(), &fd));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed while the file is open, so the size must be looked up at each call and not kept
        // from the time of opening.
        SetSectorSize(c.sectorSize);
        size_t n = c.length ? c.length : c.sectorSize;
        std::vector<unsigned char> buf(n, 0xEE);
        int rc = c.length ? ReadSector_Ext(fd, MakeULarge(c.sector), buf.data(), c.length)
                          : ReadSector(fd, MakeULarge(c.sector), buf.data());
        ASSERT_EQ(0, rc);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(PatternFile::Expected(c.expectedOffset + i), buf[i]) << "byte " << i;
    }
    EXPECT_EQ(0, CloseDriveRaw(fd));
}

TEST_F(DiskAccess, ReadBehindTheEndZeroFillsAndSucceeds) {
    // Ends 100 bytes into sector 4, which starts at 4 * 512 = 2048.
    PatternFile file(4 * 512 + 100);
    int fd = -1;
    ASSERT_EQ(0, OpenDriveRaw(file.path(), &fd));
    // The filling is not zero, so bytes the call leaves alone cannot pass for its zero fill.
    std::vector<unsigned char> buf(512, 0xEE);
    // Partly behind the end: the 100 real bytes, then zeros.
    ASSERT_EQ(0, ReadSector(fd, MakeULarge(4), buf.data()));
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(PatternFile::Expected(2048 + i), buf[i]);
    for (size_t i = 100; i < 512; ++i)
        ASSERT_EQ(0, buf[i]);
    // Wholly behind the end: all zeros, never another sector's bytes.
    std::fill(buf.begin(), buf.end(), 0xEE);
    ASSERT_EQ(0, ReadSector(fd, MakeULarge(1000), buf.data()));
    for (unsigned char b : buf)
        ASSERT_EQ(0, b);
    CloseDriveRaw(fd);
}

TEST_F(DiskAccess, SectorAbove2To32UsesTheFull64BitProduct) {
    char name[] = "/tmp/quenlo-sparse-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Cut to 32 bits this would be sector 5. The right byte offset is 2 TiB + 2560, which also
    // needs 64 bits.
    const uint64_t sector = (1ull << 32) + 5;
    unsigned char marker[512];
    for (int i = 0; i < 512; ++i)
        marker[i] = static_cast<unsigned char>(i ^ 0x5A);
    // Written with the system call and not with WriteSector, so the read below is checked against
    // an independent position. Some file systems refuse so large an offset, and then the test is
    // skipped.
    if (pwrite(fd, marker, 512, off_t(sector * 512)) != 512) {
        close(fd);
        unlink(name);
        QUENLO_SKIP_FOR_MACHINE(testsupport::MachineLack::kSparse2TiBFile) << "ftruncate refused";
    }
    unsigned char buf[512] = {};
    EXPECT_EQ(0, ReadSector(fd, MakeULarge(sector), buf));
    EXPECT_EQ(0, memcmp(marker, buf, 512));
    // And a write lands at the same place.
    marker[0] ^= 0xFF;
    EXPECT_EQ(0, WriteSector(fd, MakeULarge(sector), marker, 0x4000));
    EXPECT_EQ(0, ReadSector(fd, MakeULarge(sector), buf));
    EXPECT_EQ(marker[0], buf[0]);
    close(fd);
    unlink(name);
}

TEST_F(DiskAccess, OpenAndCloseErrors) {
    // A value none of these calls should leave behind, which proves that a failed open does set
    // the descriptor.
    int fd = 1234;
    EXPECT_EQ(ENOENT, OpenDriveRaw("/nonexistent/quenlo/device", &fd));
    EXPECT_EQ(-1, fd);
    fd = 1234;
    EXPECT_NE(0, OpenImage("/nonexistent/quenlo/dir/image", &fd));
    // A failed OpenImage leaves 0, where OpenDriveRaw leaves -1. As 0 is also a valid descriptor,
    // callers must go by the return code.
    EXPECT_EQ(0, fd);
    EXPECT_EQ(-1, CloseImage(987654));
    EXPECT_EQ(EBADF, CloseDriveRaw(987654));
    fd = 1234;
    EXPECT_EQ(ENODEV, OpenDiscRaw(0, &fd));
    EXPECT_EQ(-1, fd);
}

TEST_F(DiskAccess, OpenImageCreatesAMissingFileAndWritesThroughIt) {
    // A new directory guarantees that the image does not exist yet, whereas mkstemp would already
    // create the file.
    char dir[] = "/tmp/quenlo-img-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/new.img";
    int fd = -1;
    ASSERT_EQ(0, OpenImage(path.c_str(), &fd));
    unsigned char sector[512];
    memset(sector, 0xA5, sizeof sector);
    // Writes at byte 1024 of an empty file. Reading it back through the same descriptor needs an
    // open for both reading and writing.
    EXPECT_EQ(0, WriteSector(fd, MakeULarge(2), sector, 0x2000));
    unsigned char back[512] = {};
    EXPECT_EQ(0, ReadSector(fd, MakeULarge(2), back));
    EXPECT_EQ(0, memcmp(sector, back, 512));
    EXPECT_EQ(0, CloseImage(fd));
    // A read-only descriptor refuses the write with a non-zero code.
    ASSERT_EQ(0, OpenDriveRaw(path.c_str(), &fd));
    EXPECT_NE(0, WriteSector(fd, MakeULarge(0), sector, 0x2000));
    CloseDriveRaw(fd);
    // The file goes first, because rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
}

TEST_F(DiskAccess, EntriesThatDoNothingHereAnswerAsDocumented) {
    unsigned char buf[512] = {};
    EXPECT_EQ(1, ReadDiskGeometry());
    EXPECT_EQ(1, ReadDiskGeometry9x());
    EXPECT_EQ(0, LockVolume9x());
    EXPECT_EQ(0, UnlockVolume9x());
    EXPECT_EQ(0, CloseDiscRaw());
    // Only the return value is checked, so a 0 from this call or the next does not mean that buf
    // was filled.
    EXPECT_EQ(0, ReadSectorImage(0, MakeULarge(0), buf));
    EXPECT_EQ(0, ReadPhysicalSector(0, MakeULarge(0), buf, 1));
}

} // namespace
