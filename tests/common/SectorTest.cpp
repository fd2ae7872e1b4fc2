// CDio and CSector: the cache of the last sector, whole-buffer reads, re-targeting and descriptor ownership.
#include "Sector.h"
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

// A temporary image whose sector N is filled with the byte N + 1 (mod 256).
class Image {
public:
    explicit Image(unsigned sectors, size_t sectorSize = 512) {
        char name[] = "/tmp/quenlo-sector-XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        for (unsigned s = 0; s < sectors; ++s) {
            std::string bytes(sectorSize, char(s + 1));
            EXPECT_EQ(ssize_t(sectorSize), write(fd, bytes.data(), bytes.size()));
        }
        close(fd);
    }
    ~Image() { unlink(path_.c_str()); }
    char* path() { return path_.data(); }
    void Fill(unsigned sector, char value) {
        int fd = open(path_.c_str(), O_WRONLY);
        std::string bytes(512, value);
        EXPECT_EQ(512, pwrite(fd, bytes.data(), 512, off_t(sector) * 512));
        close(fd);
    }

private:
    std::string path_;
};

bool IsOpenDescriptor(int fd) {
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

class SectorTest : public ::testing::Test {
protected:
    void SetUp() override { SetSectorSize(512); }
    void TearDown() override { SetSectorSize(512); }
};

TEST_F(SectorTest, RemembersTheLastNonZeroSectorOnly) {
    Image image(16);
    CSector sector(image.path());
    ASSERT_EQ(0, sector.m_Dio.Open());
    ASSERT_EQ(0, sector.ReadSector(MakeULarge(5)));
    EXPECT_EQ(6, sector.m_pBuffer[0]);

    // Sector 5 is remembered: a change behind it is not seen until the cache is forgotten.
    image.Fill(5, 'x');
    ASSERT_EQ(0, sector.ReadSector(MakeULarge(5)));
    EXPECT_EQ(6, sector.m_pBuffer[0]);
    sector.UpdateBufferSize(512);
    ASSERT_EQ(0, sector.ReadSector(MakeULarge(5)));
    EXPECT_EQ('x', sector.m_pBuffer[0]);

    // Sector 0 is never remembered: every read is a real read.
    ASSERT_EQ(0, sector.ReadSector(MakeULarge(0)));
    image.Fill(0, 'y');
    ASSERT_EQ(0, sector.ReadSector(MakeULarge(0)));
    EXPECT_EQ('y', sector.m_pBuffer[0]);

    sector.m_Dio.Close();
}

// The remembered sector promises the medium's bytes: a failed read (the buffer holds what it left), a failed
// write (the buffer holds bytes the medium does not) and Forget() (a writer changed the buffer in place)
// each drop it, so the next read of that sector is a real one.
TEST_F(SectorTest, ForgetsWhatTheBufferNoLongerHolds) {
    Image image(16);
    CSector sector(image.path());
    ASSERT_EQ(0, sector.m_Dio.Open());
    sector.UpdateSectorSize(512);

    ASSERT_EQ(0, sector.ReadSector(MakeULarge(3)));
    setenv("QUENLO_FAULT_READ", "23@1", 1);
    EXPECT_EQ(23, sector.ReadSector(MakeULarge(4)));
    unsetenv("QUENLO_FAULT_READ");
    EXPECT_EQ(0u, sector.m_LastSector.QuadPart) << "a failed read";

    ASSERT_EQ(0, sector.ReadSector(MakeULarge(5)));
    sector.m_pBuffer[0] = 'w';
    EXPECT_NE(0, sector.WriteSector(MakeULarge(5), 0x4000)) << "the source is read-only";
    EXPECT_EQ(0u, sector.m_LastSector.QuadPart) << "a failed write";
    ASSERT_EQ(0, sector.ReadSector(MakeULarge(5)));
    EXPECT_EQ(6, sector.m_pBuffer[0]) << "read again from the medium";

    sector.m_pBuffer[0] = 'c';
    sector.Forget();
    ASSERT_EQ(0, sector.ReadSector(MakeULarge(5)));
    EXPECT_EQ(6, sector.m_pBuffer[0]);
    sector.m_Dio.Close();
}

// Each source counts its positions in its own sector size, and a copy takes it with the descriptor: a
// second source sized otherwise, or the bundle's size changed behind its back, moves none of its reads.
TEST_F(SectorTest, PositionsFollowTheSourcesOwnSectorSize) {
    Image image(64);
    CSector engine(image.path());
    ASSERT_EQ(0, engine.m_Dio.Open());
    engine.UpdateSectorSize(4096);
    CSector copy(engine);
    EXPECT_EQ(4096u, copy.m_Dio.m_dwSectorSize);

    CSector beside(image.path());
    beside.m_Dio.m_bSetsBundleSectorSize = false;
    ASSERT_EQ(0, beside.m_Dio.Open());
    beside.UpdateSectorSize(512);
    EXPECT_EQ(4096u, g_wBytesPerSector) << "a source read beside keeps its size to itself";
    SetSectorSize(1024);

    ASSERT_EQ(0, copy.ReadSector(MakeULarge(2)));
    EXPECT_EQ(17, copy.m_pBuffer[0]) << "4096-byte sector 2 is 512-byte sector 16";
    ASSERT_EQ(0, beside.ReadSector(MakeULarge(2)));
    EXPECT_EQ(3, beside.m_pBuffer[0]);
    beside.m_Dio.Close();
    engine.m_Dio.Close();
}

TEST_F(SectorTest, ABufferLargerThanTheSectorReadsWholeClusters) {
    Image image(32);
    CSector sector(image.path());
    ASSERT_EQ(0, sector.m_Dio.Open());
    sector.UpdateSectorSize(512);
    sector.UpdateBufferSize(4096);
    ASSERT_EQ(0, sector.ReadSector(MakeULarge(8)));
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(9 + i, sector.m_pBuffer[i * 512]) << "sector " << 8 + i;
    sector.m_Dio.Close();
}

TEST_F(SectorTest, NeverReadsPastItsBuffer) {
    Image image(4);
    CSector sector(image.path());
    ASSERT_EQ(0, sector.m_Dio.Open());
    sector.m_Dio.DioSetSectorSize(512);
    sector.UpdateBufferSize(0);
    EXPECT_EQ(EINVAL, sector.ReadSector(MakeULarge(1)));
    EXPECT_EQ(EINVAL, sector.WriteSector(MakeULarge(1), 0x4000));
    sector.m_Dio.Close();
}

TEST_F(SectorTest, RetargetTakesTheOpenedDescriptorAndOwnsIt) {
    Image first(4), second(4);
    CSector engine;
    EXPECT_EQ(ENOENT, engine.m_Dio.Open()) << "the engine's own source has no path";

    int firstFd = -1;
    {
        CSector temp(first.path());
        ASSERT_EQ(0, temp.m_Dio.Open());
        firstFd = temp.m_Dio.m_hDevice;
        engine.Retarget(temp);
    }
    EXPECT_TRUE(IsOpenDescriptor(firstFd)) << "destroying the temporary leaves the descriptor open";
    ASSERT_EQ(0, engine.ReadSector(MakeULarge(2)));
    EXPECT_EQ(3, engine.m_pBuffer[0]);
    EXPECT_EQ(CDio::kDevicePath, engine.m_Dio.m_wKind);

    // A plain copy shares the descriptor and never closes it.
    {
        CSector copy;
        copy = engine;
        EXPECT_EQ(firstFd, copy.m_Dio.m_hDevice);
        CSector other(second.path());
        ASSERT_EQ(0, other.m_Dio.Open());
        int otherFd = other.m_Dio.m_hDevice;
        copy = other;
        EXPECT_TRUE(IsOpenDescriptor(firstFd));
        other.m_Dio.Close();
        EXPECT_FALSE(IsOpenDescriptor(otherFd));
    }
    EXPECT_TRUE(IsOpenDescriptor(firstFd));

    // Re-targeting the engine closes the descriptor it owned.
    {
        CSector temp(second.path());
        ASSERT_EQ(0, temp.m_Dio.Open());
        engine.Retarget(temp);
    }
    EXPECT_FALSE(IsOpenDescriptor(firstFd));
    EXPECT_EQ(0, engine.m_Dio.Close());
    EXPECT_EQ(0, engine.m_Dio.Close()) << "closing a closed source does nothing";
}

TEST_F(SectorTest, PhysicalReadSeeksIn512ByteUnits) {
    char name[] = "/tmp/quenlo-phys-XXXXXX";
    int fd = mkstemp(name);
    const uint64_t sector = 1ull << 24;
    unsigned char marker[16] = "physical-sector";
    if (pwrite(fd, marker, sizeof marker, off_t(sector * 512)) != ssize_t(sizeof marker)) {
        close(fd);
        unlink(name);
        QUENLO_SKIP_FOR_MACHINE(testsupport::MachineLack::kSparse8GiBFile) << "ftruncate refused";
    }
    CDio dio;
    unsigned char buf[16] = {};
    EXPECT_EQ(0, dio.ReadPhysicalSectorNT_Ext(fd, MakeULarge(sector), buf, sizeof buf, 0));
    EXPECT_EQ(0, memcmp(marker, buf, sizeof buf));
    close(fd);
    unlink(name);
}

TEST_F(SectorTest, APhysicalDriveSourceNeverOpens) {
    CSector drive(0, MakeULarge(1));
    EXPECT_EQ(ENODEV, drive.m_Dio.Open());
    EXPECT_FALSE(drive.m_Dio.IsOpen());
}

TEST_F(SectorTest, DevicePathsOutliveTheirCaller) {
    std::string path = "/dev/quenlo-test-path";
    const char* kept;
    {
        CDio dio(path.data());
        kept = dio.m_pszDevicePath;
    }
    path.assign("overwritten");
    EXPECT_STREQ("/dev/quenlo-test-path", kept);
}

} // namespace
